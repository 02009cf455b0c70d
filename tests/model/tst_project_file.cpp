// The project file on its own, with no window: what it writes, what it refuses, and how its paths
// follow a folder that moves.

#include "model/project_file.h"

#include "test_main.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

namespace {

// Reads the whole file as bytes. Any file that cannot be opened, including one that does not
// exist, gives an empty array, so a comparison against it fails on the content instead of stopping
// the test.
QByteArray read_all(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes `bytes` to `path`, first creating any missing parent folders. Tests use it to place files
// at nested paths such as found/deeper/still/logo.png, and to drop hand-made JSON where the loader
// will read it.
void write_all(const QString &path, const QByteArray &bytes)
{
    // This has to come before the open, because QFile does not create missing folders when opening
    // for writing. mkpath also succeeds when the folder already exists, so calling it twice for
    // the same folder is harmless.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // QVERIFY inside a void helper records a failure and returns from the helper, so nothing is
    // written. The calling test function then carries on.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A project under `root`: photos in root/photos, logos in root/logos, one logo outside.
Project sample_project(const QString &root, const QString &outside_logo)
{
    // Every part of the project is set away from its default, so a round trip notices any field
    // the writer drops or the reader leaves out.
    Project p;
    p.products_folder = root + QStringLiteral("/photos");
    // The second photo's name has a space and an accented letter. This checks that non-ASCII paths
    // are stored and resolved unchanged.
    p.shirt_paths
            = { root + QStringLiteral("/photos/b.jpg"), root + QStringLiteral("/photos/a é.png") };
    // The second logo may lie outside `root`. The path tests pass one under /elsewhere, which must
    // stay absolute, and the relocation test passes one under root/x.
    p.logo_paths = { root + QStringLiteral("/logos/one.png"), outside_logo };
    // This product gets three boxes. The first has plain decimals. The second has thirds that have
    // no short decimal form, a height of 1e-7, a negative rotation and an empty logo path. The
    // third has a rotation just under a turn and the outside logo.
    p.placements.insert(
            p.shirt_paths[0],
            { PlacementData {
                      1, { 100.25, 80.5 }, { 40.0, 30.0 }, 0.0, p.logo_paths[0], PrintSettings {} },
              PlacementData { 2,
                              { 1.0 / 3.0, 2.0 / 3.0 },
                              { 0.1, 1e-7 },
                              -135.5,
                              {},
                              PrintSettings { Finish::Fabric, 0, 100 } },
              PlacementData { 3,
                              { 5, 6 },
                              { 7, 8 },
                              359.99,
                              outside_logo,
                              PrintSettings { Finish::Flat, 100, 0 } } });
    // Corner-pinned, from the first box's rectangle.
    PlacementData pinned { 4,    { 100.25, 80.5 }, { 40.0, 30.0 },
                           12.5, p.logo_paths[1],  PrintSettings { Finish::Fabric, 35, 80 } };
    // The corners are deliberately not a rectangle, and they include 1/3. This shows that a free
    // quad is stored as given rather than rebuilt from centre, size and rotation.
    pinned.corners
            = Quad { { { 80.125, 1.0 / 3.0 }, { 121.5, 62 }, { 119, 97.75 }, { 78, 99.5 } } };
    // Appended after the three boxes above, so the pinned box has index 3. The variant pins below
    // rely on that index.
    p.placements[p.shirt_paths[0]].append(pinned);
    // The first logo comes in variants; two boxes pin one each, the others choose.
    p.logo_variants.insert(p.logo_paths[0],
                           LogoVariants { root + QStringLiteral("/logos/one-dark.png"),
                                          root + QStringLiteral("/logos/one-white.png"),
                                          QStringLiteral("/elsewhere/one-mono.png") });
    // Index 0 is the first plain box and index 3 is the corner-pinned one. Boxes 1 and 2 keep
    // their default pin, which the round-trip test treats as Automatic.
    p.placements[p.shirt_paths[0]][0].variant = VariantPin::Dark;
    p.placements[p.shirt_paths[0]][3].variant = VariantPin::Light;
    // An entry with an empty box list still records that the product was shown. The round trip has
    // to keep it rather than drop it as empty.
    p.placements.insert(p.shirt_paths[1], {}); // shown once, no boxes
    // This placement key is not in shirt_paths and names a photo that is never created.
    // missing_files lists it, and relocate_missing never finds it.
    p.placements.insert(root + QStringLiteral("/old/gone.jpg"),
                        { PlacementData { 1,
                                          { 1, 1 },
                                          { 2, 2 },
                                          45,
                                          root + QStringLiteral("/logos/missing.png"),
                                          PrintSettings {} } });
    // The end point's x is 900 plus a third, so the calibration's numbers also need exact writing.
    p.calibrations.insert(p.shirt_paths[0],
                          { { 12.5, 400.25 }, { 1.0 / 3.0 + 900, 371 }, 21.5, LengthUnit::Inch });
    // 0.1 + 0.2 is not exactly 0.3 as a double. A writer that rounded to a short decimal would
    // fail the byte-for-byte and equality checks.
    p.calibrations.insert(p.shirt_paths[1],
                          { { 0, 0 }, { 0, 640 }, 0.1 + 0.2, LengthUnit::Millimetre });
    // The export settings are set here so the plain save can look for them as an exact block:
    // quality 77, scale 2.5 and suffix "shop".
    p.export_scale = 2.5;
    p.export_quality = 77;
    p.export_suffix = QStringLiteral("shop");
    p.products_sort = QStringLiteral("Type");
    p.products_view = QStringLiteral("Grid");
    p.products_thumbnail_size = 200;
    p.logo_thumbnail_size = 40;
    // A preset of the user's with every field away from its default.
    OutputPreset preset;
    // The preset name is also listed in chosen_presets below. That keeps the chosen list valid,
    // since a chosen name must be a built-in preset or one of the project's.
    preset.name = QStringLiteral("Catalogue proof");
    preset.format = OutputPreset::Format::Webp;
    preset.sizing = OutputPreset::Sizing::Exact;
    preset.width = 1200;
    preset.height = 900;
    preset.fit = OutputPreset::Fit::Fill;
    preset.quality = 61;
    // Written as a hex colour string so that a QColor built from text round-trips to an equal
    // colour.
    preset.background = QColor(QStringLiteral("#102030"));
    preset.keep_transparency = true;
    // The pattern holds no "/", and the subfolder stays inside the output folder. The bad-file
    // rows show that the reader refuses a pattern with "/" and a folder that climbs out.
    preset.pattern = QStringLiteral("{preset}-{name}-{width}x{height}.{ext}");
    preset.subfolder = QStringLiteral("proofs/web");
    preset.dpi = 300;
    p.output_presets = { preset };
    // The first name is the project's own preset. The second is a built-in preset's name: the
    // bad-file data shows a project preset using that name is refused.
    p.chosen_presets = { QStringLiteral("Catalogue proof"), QStringLiteral("Etsy") };
    // A garment box the user corrected, with fractions that have no short decimal form.
    p.garments.insert(p.shirt_paths[1],
                      GarmentRecord { QRectF(1.0 / 7.0, 0.125, 0.6, 2.0 / 3.0), true });
    // The caller owns the returned copy. Tests that mutate it take a non-const Project.
    return p;
}

} // namespace

// Tests saving and loading the project file with no window. Each test works in its own
// QTemporaryDir, which is removed when the test function returns.
class TestProjectFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Save, load and save again. The loaded project must equal the original, and the second save
    // must reproduce the first file exactly, so the writer's output depends only on the project's
    // contents.
    void round_trip_keeps_every_field_and_every_byte()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("shop.tarvolin"));
        const Project project = sample_project(dir.path(), QStringLiteral("/elsewhere/logo.png"));
        // save returns std::nullopt on success and a problem text on failure, as the failed-save
        // test shows.
        QCOMPARE(project_file::save(project, file), std::nullopt);
        const QByteArray first = read_all(file);

        QString error;
        // On failure load returns std::nullopt and fills `error`, which is printed as the failure
        // message.
        const std::optional<Project> opened = project_file::load(file, &error);
        QVERIFY2(opened, qPrintable(error));
        // Relies on Project's operator== comparing every field, including doubles exactly.
        QVERIFY(*opened == project);

        QCOMPARE(project_file::save(*opened, file), std::nullopt);
        // Identical bytes need a stable key order and number formatting. Hash-order iteration or
        // locale-dependent formatting would break this check.
        QCOMPARE(read_all(file), first);
        // Numbers survive exactly, including ones with no short decimal form.
        QCOMPARE(opened->placements.value(project.shirt_paths[0]).at(1).center.x(), 1.0 / 3.0);

        // Without presets or calibrations the file reads as it did before there were any.
        Project plain = project;
        // Stripping every optional section in turn shows the writer leaves out an empty section's
        // key entirely rather than writing an empty list.
        plain.output_presets.clear();
        plain.chosen_presets.clear();
        plain.calibrations.clear();
        plain.logo_variants.clear();
        // A non-Automatic pin on any box would write a "variant" key, so every box is reset before
        // checking the text.
        for (QList<PlacementData> &boxes : plain.placements) {
            for (PlacementData &box : boxes)
                box.variant = VariantPin::Automatic;
        }
        plain.garments.clear();
        // A box only found by detection is found again: it is not written.
        plain.garments.insert(project.shirt_paths[0],
                              GarmentRecord { QRectF(0.25, 0.5, 0.5, 0.375), false });
        QCOMPARE(project_file::save(plain, file), std::nullopt);
        const QByteArray text = read_all(file);
        // These searches are on the raw bytes, so a key name appearing anywhere, even inside a
        // path, would also fail them.
        QVERIFY(!text.contains("presets"));
        QVERIFY(!text.contains("calibrations"));
        QVERIFY(!text.contains("variant"));
        QVERIFY(!text.contains("garments"));
        plain.garments.clear();
        // The expected text pins the writer's layout: four-space indentation, keys in alphabetical
        // order inside "export", and a trailing comma. "format": "jpg" is written even though the
        // sample never sets a format.
        QVERIFY(text.contains(R"("export": {
        "format": "jpg",
        "quality": 77,
        "scale": 2.5,
        "suffix": "shop"
    },)"));
        // The reloaded file must equal `plain` only after the detection-only garment box was
        // cleared, since the writer never stored it.
        QVERIFY(*project_file::load(file, &error) == plain);
    }

    // Paths inside the project file's folder are written relative to it, and paths outside stay
    // absolute. Moving the whole folder therefore keeps every inside reference working.
    void paths_under_the_folder_are_relative_and_follow_it()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("shop.tarvolin"));
        const Project project = sample_project(dir.path(), QStringLiteral("/elsewhere/logo.png"));
        // An empty optional converts to false, so `!save` means the save succeeded.
        QVERIFY(!project_file::save(project, file));
        const QByteArray text = read_all(file);
        // The photo, the logo, a variant file and the box's pin each appear in relative or named
        // form. No absolute form of the temporary folder is found anywhere in the file.
        QVERIFY(text.contains("\"photos/b.jpg\""));
        QVERIFY(text.contains("\"logos/one.png\""));
        // The dark-garment variant is the white file; the light-garment variant, checked further
        // down, is the dark file.
        QVERIFY(text.contains("\"for_dark_garments\": \"logos/one-white.png\""));
        QVERIFY(text.contains("\"variant\": \"Dark\""));
        // A path outside the project folder is kept as written, absolute.
        QVERIFY(text.contains("\"/elsewhere/logo.png\""));
        QVERIFY(!text.contains(dir.path().toUtf8()));

        // The same bytes in another folder name that folder's files.
        QTemporaryDir moved;
        // The file is copied byte for byte under a different name into a different temporary
        // folder, so only its location changes.
        write_all(moved.filePath(QStringLiteral("copy.tarvolin")), text);
        const std::optional<Project> opened
                = project_file::load(moved.filePath(QStringLiteral("copy.tarvolin")), nullptr);
        QVERIFY(opened);
        // Relative paths resolve against the folder of the file being read, not the one it was
        // saved from.
        QCOMPARE(opened->shirt_paths.first(), moved.filePath(QStringLiteral("photos/b.jpg")));
        QCOMPARE(opened->logo_paths.last(), QStringLiteral("/elsewhere/logo.png"));
        QCOMPARE(opened->placements.value(opened->shirt_paths.first()).first().logo_path,
                 moved.filePath(QStringLiteral("logos/one.png")));
        // The variants map is keyed by the resolved logo path. Looking it up by the moved path
        // shows the keys were resolved too.
        const LogoVariants variants
                = opened->logo_variants.value(moved.filePath(QStringLiteral("logos/one.png")));
        QCOMPARE(variants.for_light_garments, moved.filePath(QStringLiteral("logos/one-dark.png")));
        // A variant outside the folder stays absolute, just like the outside logo.
        QCOMPARE(variants.single_colour, QStringLiteral("/elsewhere/one-mono.png"));
    }

    // Each row gives a path, the project folder, and the text stored for it. The row "sibling with
    // the same prefix" keeps /ab/c.jpg absolute, because sharing the string prefix "/a" does not
    // put it inside /a. The row "parent" stays absolute rather than becoming ../x/c.jpg.
    void stored_paths_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("stored");
        QTest::newRow("inside") << "/a/b/c.jpg"
                                << "/a"
                                << "b/c.jpg";
        QTest::newRow("beside") << "/a/c.jpg"
                                << "/a"
                                << "c.jpg";
        QTest::newRow("parent") << "/x/c.jpg"
                                << "/a"
                                << "/x/c.jpg";
        QTest::newRow("sibling with the same prefix") << "/ab/c.jpg"
                                                      << "/a"
                                                      << "/ab/c.jpg";
        QTest::newRow("the folder itself") << "/a"
                                           << "/a"
                                           << ".";
        QTest::newRow("empty") << ""
                               << "/a"
                               << "";
    }
    // Checks both directions on every row. stored_path must give the expected text, and
    // resolved_path must turn that text back into the original, including "." back into the folder
    // and empty back into empty.
    void stored_paths()
    {
        QFETCH(QString, path);
        QFETCH(QString, base);
        QFETCH(QString, stored);
        QCOMPARE(project_file::stored_path(path, base), stored);
        QCOMPARE(project_file::resolved_path(stored, base), path);
    }

    // Each row holds file bytes and a piece of the expected error. The piece is matched with
    // contains, so a short phrase is enough. An empty piece, as in the suffix-with-a-slash row,
    // only requires that the file is refused.
    void bad_files_are_refused_with_a_reason_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");
        // `head` opens an object with the format name and version 1 and ends after a comma. Each
        // row appends one more key and closes the object itself.
        const QByteArray head = R"({"format": "tarvolin-project", "version": 1, )";
        QTest::newRow("not JSON") << QByteArray("PK\x03\x04 zip")
                                  << "it is not a Tarvolin project, or it is damaged";
        // The list and the object are never closed. Like empty bytes, this reaches the "damaged"
        // wording, not the "not a project" wording.
        QTest::newRow("truncated") << QByteArray(head + R"("products": ["a.jpg")")
                                   << "it is not a Tarvolin project, or it is damaged";
        QTest::newRow("empty") << QByteArray() << "it is not a Tarvolin project, or it is damaged";
        // Valid JSON of the wrong shape, and an object naming another format, get the shorter
        // reason without "damaged".
        QTest::newRow("an array") << QByteArray("[1, 2]") << "it is not a Tarvolin project";
        QTest::newRow("another format") << QByteArray(R"({"format": "other", "version": 1})")
                                        << "it is not a Tarvolin project";
        QTest::newRow("newer version")
                << QByteArray(R"({"format": "tarvolin-project", "version": 2})")
                << "it was saved by a newer version of Tarvolin (project format 2";
        // A version given as the text "1" is not a number and is reported as missing. The reader
        // therefore checks the JSON type, not just the value.
        QTest::newRow("version as text")
                << QByteArray(R"({"format": "tarvolin-project", "version": "1"})")
                << "its format version is missing";
        QTest::newRow("products not a list") << QByteArray(head + R"("products": "a.jpg"})")
                                             << "the product list must be a list of file paths";
        QTest::newRow("product twice") << QByteArray(head + R"("products": ["/a.jpg", "/a.jpg"]})")
                                       << "the product list names /a.jpg twice";
        // The message quotes the box by its 1-based position and the product, plus the offending
        // numbers.
        QTest::newRow("negative size") << QByteArray(
                head
                + R"("placements": [{"product": "/a.jpg", "boxes": [{"slot": 1, "center": [1, 1], "size": [-5, 4]}]}]})")
                                       << "box 1 of /a.jpg: size must be positive, not -5 by 4";
        // 1e999 overflows a double. The JSON reader rejects it before any field checks run, so the
        // reason is the parser's "illegal number" under the damaged wording.
        QTest::newRow("infinite centre") << QByteArray(
                head
                + R"("placements": [{"product": "/a.jpg", "boxes": [{"slot": 1, "center": [1e999, 1], "size": [5, 4]}]}]})")
                                         << "damaged (illegal number";
        QTest::newRow("size as text") << QByteArray(
                head
                + R"("placements": [{"product": "/a.jpg", "boxes": [{"slot": 1, "center": [1, 1], "size": "big"}]}]})")
                                      << "box 1 of /a.jpg: size must be a pair of numbers";
        // Slots must be whole numbers from 1 to 1000000. Zero, a fraction and an absent slot each
        // get their own message.
        QTest::newRow("slot zero") << QByteArray(
                head
                + R"("placements": [{"product": "/a.jpg", "boxes": [{"slot": 0, "center": [1, 1], "size": [5, 4]}]}]})")
                                   << "box 1 of /a.jpg: slot must lie between 1 and 1000000, not 0";
        QTest::newRow("slot fraction") << QByteArray(
                head
                + R"("placements": [{"product": "/a.jpg", "boxes": [{"slot": 1.5, "center": [1, 1], "size": [5, 4]}]}]})")
                                       << "box 1 of /a.jpg: slot must be a whole number";
        QTest::newRow("box without slot") << QByteArray(
                head
                + R"("placements": [{"product": "/a.jpg", "boxes": [{"center": [1, 1], "size": [5, 4]}]}]})")
                                          << "box 1 of /a.jpg has no slot";
        QTest::newRow("quality 101") << QByteArray(head + R"("export": {"quality": 101}})")
                                     << "the JPEG quality must lie between 1 and 100, not 101";
        QTest::newRow("scale 9") << QByteArray(head + R"("export": {"scale": 9}})")
                                 << "the export scale must lie between 0.5 and 4, not 9";
        QTest::newRow("suffix with a slash")
                << QByteArray(head + R"("export": {"suffix": "../../etc"}})") << "";
        // Inside "print", finish names, the strength range 0 to 100, a whole-number opacity and
        // the object type are each checked separately. The messages are prefixed "print:".
        QTest::newRow("unknown finish") << QByteArray(
                head
                + R"("placements": [{"product": "/a.jpg", "boxes": [{"slot": 1, "center": [1, 1], "size": [5, 4], "print": {"finish": "Gloss"}}]}]})")
                                        << "box 1 of /a.jpg: print: finish must be \"Flat\" or "
                                           "\"Fabric\", not \"Gloss\"";
        QTest::newRow("strength 101") << QByteArray(
                head
                + R"("placements": [{"product": "/a.jpg", "boxes": [{"slot": 1, "center": [1, 1], "size": [5, 4], "print": {"strength": 101}}]}]})")
                                      << "box 1 of /a.jpg: print: strength must lie between 0 and "
                                         "100, not 101";
        QTest::newRow("opacity fraction") << QByteArray(
                head
                + R"("placements": [{"product": "/a.jpg", "boxes": [{"slot": 1, "center": [1, 1], "size": [5, 4], "print": {"opacity": 0.5}}]}]})")
                                          << "box 1 of /a.jpg: print: opacity must be a whole "
                                             "number";
        QTest::newRow("print as text") << QByteArray(
                head
                + R"("placements": [{"product": "/a.jpg", "boxes": [{"slot": 1, "center": [1, 1], "size": [5, 4], "print": "Fabric"}]}]})")
                                       << "box 1 of /a.jpg: print must be an object";
        // Corners must be exactly four number pairs forming a convex quad. Listing a rectangle's
        // corners in crossing order, or pulling one corner inward, is refused.
        QTest::newRow("three corners") << QByteArray(
                head
                + R"("placements": [{"product": "/a.jpg", "boxes": [{"slot": 1, "center": [1, 1], "size": [5, 4], "corners": [[0, 0], [5, 0], [5, 4]]}]}]})")
                                       << "box 1 of /a.jpg: corners must be a list of four pairs "
                                          "of numbers";
        QTest::newRow("a corner as text") << QByteArray(
                head
                + R"("placements": [{"product": "/a.jpg", "boxes": [{"slot": 1, "center": [1, 1], "size": [5, 4], "corners": [[0, 0], [5, 0], "5, 4", [0, 4]]}]}]})")
                                          << "box 1 of /a.jpg: corners must be a pair of numbers";
        QTest::newRow("crossing corners") << QByteArray(
                head
                + R"("placements": [{"product": "/a.jpg", "boxes": [{"slot": 1, "center": [1, 1], "size": [5, 4], "corners": [[0, 0], [5, 0], [0, 4], [5, 4]]}]}]})")
                                          << "box 1 of /a.jpg: corners must make a convex shape "
                                             "that does not cross itself";
        QTest::newRow("concave corners") << QByteArray(
                head
                + R"("placements": [{"product": "/a.jpg", "boxes": [{"slot": 1, "center": [1, 1], "size": [5, 4], "corners": [[0, 0], [5, 0], [1, 1], [0, 4]]}]}]})")
                                         << "box 1 of /a.jpg: corners must make a convex shape";
        // Calibration units are limited to "mm", "cm" and "in". The measured length must be
        // positive, the line at least a pixel long, and each product calibrated at most once.
        QTest::newRow("calibration in feet") << QByteArray(
                head
                + R"("calibrations": [{"product": "/a.jpg", "start": [0, 0], "end": [90, 0], "length": 1, "unit": "ft"}]})")
                                             << "the calibration of /a.jpg: unit must be \"mm\", "
                                                "\"cm\" or \"in\", not \"ft\"";
        QTest::newRow("calibration of no length") << QByteArray(
                head
                + R"("calibrations": [{"product": "/a.jpg", "start": [0, 0], "end": [90, 0], "length": 0, "unit": "cm"}]})")
                                                  << "the calibration of /a.jpg: the measured "
                                                     "length must be a positive number";
        // Start and end are the same point. This row gives no unit, so only the pixel-length
        // wording is checked.
        QTest::newRow("calibration line a point") << QByteArray(
                head
                + R"("calibrations": [{"product": "/a.jpg", "start": [4, 4], "end": [4, 4], "length": 3}]})")
                                                  << "at least one pixel long";
        QTest::newRow("calibration without end") << QByteArray(
                head + R"("calibrations": [{"product": "/a.jpg", "start": [4, 4], "length": 3}]})")
                                                 << "the calibration of /a.jpg: end must be a "
                                                    "pair of numbers";
        QTest::newRow("calibration twice") << QByteArray(
                head
                + R"("calibrations": [{"product": "/a.jpg", "start": [0, 0], "end": [9, 0], "length": 3}, {"product": "/a.jpg", "start": [0, 0], "end": [9, 0], "length": 3}]})")
                                           << "\"calibrations\" names /a.jpg twice";
        QTest::newRow("unknown sort") << QByteArray(head + R"("list": {"sort": "Size"}})")
                                      << "the sort order must be \"Filename\" or \"Type\"";
        QTest::newRow("suffix with a lone surrogate")
                << QByteArray(head + R"("export": {"suffix": "sale\ud83d"}})")
                << "lone surrogate (U+D83D)";
        QTest::newRow("presets not a list")
                << QByteArray(head + R"("export": {"presets": {"name": "Web"}}})")
                << "the output presets must be a list";
        QTest::newRow("preset without a name")
                << QByteArray(head + R"("export": {"presets": [{"format": "png"}]}})")
                << "A preset needs a name";
        QTest::newRow("preset of an unknown format")
                << QByteArray(head + R"("export": {"presets": [{"name": "X", "format": "gif"}]}})")
                << "the preset's format must be";
        // Both the file-name pattern and the subfolder are refused if they would write outside the
        // output folder.
        QTest::newRow("preset pattern leaving the folder") << QByteArray(
                head + R"("export": {"presets": [{"name": "X", "pattern": "../{name}.{ext}"}]}})")
                                                           << "cannot contain \"/\"";
        QTest::newRow("preset folder leaving the output folder") << QByteArray(
                head + R"("export": {"presets": [{"name": "X", "folder": "a/../../b"}]}})")
                                                                 << "must lie inside the output";
        QTest::newRow("preset named as a built-in one")
                << QByteArray(head + R"("export": {"presets": [{"name": "Etsy"}]}})")
                << "the name of a built-in preset";
        QTest::newRow("chosen preset unknown")
                << QByteArray(head + R"("export": {"chosen_presets": ["Amazon"]}})")
                << "the chosen preset \"Amazon\" is neither built in nor one of the project's";
        // Variant pins accept only the three names given in the message. Variants must name a
        // listed logo, at most once, and hold at least one file given as text.
        QTest::newRow("unknown variant pin") << QByteArray(
                head
                + R"("placements": [{"product": "/a.jpg", "boxes": [{"slot": 1, "center": [1, 1], "size": [5, 4], "variant": "Navy"}]}]})")
                                             << "box 1 of /a.jpg: variant must be \"Automatic\", "
                                                "\"Light\" or \"Dark\", not \"Navy\"";
        QTest::newRow("variants of a logo not in the list") << QByteArray(
                head
                + R"("logos": ["/l.png"], "logo_variants": [{"logo": "/m.png", "for_dark_garments": "/w.png"}]})")
                                                            << "\"logo_variants\" names /m.png, "
                                                               "which is not in the logo list";
        QTest::newRow("variants of a logo twice") << QByteArray(
                head
                + R"("logos": ["/l.png"], "logo_variants": [{"logo": "/l.png", "for_dark_garments": "/w.png"}, {"logo": "/l.png", "single_colour": "/s.png"}]})")
                                                  << "\"logo_variants\" names /l.png twice";
        QTest::newRow("variants without a file") << QByteArray(
                head + R"("logos": ["/l.png"], "logo_variants": [{"logo": "/l.png"}]})")
                                                 << "the variants of /l.png names no variant file";
        QTest::newRow("variant file as a number") << QByteArray(
                head
                + R"("logos": ["/l.png"], "logo_variants": [{"logo": "/l.png", "for_light_garments": 7}]})")
                                                  << "the variants of /l.png: for_light_garments "
                                                     "must be text";
        QTest::newRow("rotation as text") << QByteArray(
                head
                + R"("placements": [{"product": "/a.jpg", "boxes": [{"slot": 1, "center": [1, 1], "size": [5, 4], "rotation": "45"}]}]})")
                                          << "box 1 of /a.jpg: rotation must be a finite number";
        // Garment boxes are fractions of the photo. Origin 0.5 plus width 0.75 reaches past 1, so
        // the box does not fit.
        QTest::newRow("garment box reaching past the photo") << QByteArray(
                head
                + R"("garments": [{"product": "/a.jpg", "origin": [0.5, 0.25], "size": [0.75, 0.5]}]})")
                                                             << "the garment's box of /a.jpg: the "
                                                                "garment's box must lie within the "
                                                                "photo";
        QTest::newRow("garment box without a width") << QByteArray(
                head
                + R"("garments": [{"product": "/a.jpg", "origin": [0.5, 0.25], "size": [0, 0.5]}]})")
                                                     << "the garment's box of /a.jpg: the "
                                                        "garment's box must have a positive width";
        QTest::newRow("garment box of one number") << QByteArray(
                head
                + R"("garments": [{"product": "/a.jpg", "origin": [0.5], "size": [0.2, 0.5]}]})")
                                                   << "the garment's box of /a.jpg: origin must be "
                                                      "a pair of numbers";
        QTest::newRow("garment box twice") << QByteArray(
                head
                + R"("garments": [{"product": "/a.jpg", "origin": [0, 0], "size": [1, 1]}, {"product": "/a.jpg", "origin": [0, 0], "size": [1, 1]}]})")
                                           << "\"garments\" names /a.jpg twice";
        QTest::newRow("garment box of no product")
                << QByteArray(head + R"("garments": [{"origin": [0, 0], "size": [1, 1]}]})")
                << "every entry of \"garments\" must name its product";
        QTest::newRow("infinite rotation") << QByteArray(
                head
                + R"("placements": [{"product": "/a.jpg", "boxes": [{"slot": 1, "center": [1, 1], "size": [5, 4], "rotation": -1e999}]}]})")
                                           << "damaged (illegal number";
    }
    // Every refusal message has the same frame: the fixed prefix with the file's path, the reason,
    // and a closing full stop.
    void bad_files_are_refused_with_a_reason()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("bad.tarvolin"));
        write_all(file, bytes);
        QString error;
        QVERIFY(!project_file::load(file, &error));
        const QString expected_start = QStringLiteral("Cannot open the project %1: ").arg(file);
        QVERIFY2(error.startsWith(expected_start), qPrintable(error));
        QVERIFY2(error.contains(reason), qPrintable(error));
        QVERIFY2(error.endsWith(QLatin1Char('.')), qPrintable(error));
    }

    // Rotations within ±MAX_ROTATION load exactly and save back as the same bytes. Larger ones are
    // reduced to [0, 360) and so save differently. Worked example: 1000001 minus 2777 × 360
    // (999720) leaves 281.
    void rotations_beyond_reason_are_brought_into_a_turn_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<double>("loaded");
        QTest::addColumn<bool>("same_bytes"); // saved again as it was read
        // Whatever the window makes is kept exactly, a few turns either way included.
        QTest::newRow("none") << QByteArray("0") << 0.0 << true;
        QTest::newRow("ordinary") << QByteArray("-135.5") << -135.5 << true;
        QTest::newRow("nearly a turn") << QByteArray("359.99") << 359.99 << true;
        QTest::newRow("two turns and a bit") << QByteArray("740.25") << 740.25 << true;
        QTest::newRow("fraction of a degree")
                << QByteArray("0.30000000000000004") << 0.30000000000000004 << true;
        QTest::newRow("at the limit") << QByteArray("1000000") << 1e6 << true;
        QTest::newRow("at the negative limit") << QByteArray("-1000000") << -1e6 << true;
        // Beyond it: the angle the turns leave, in [0, 360).
        QTest::newRow("just beyond") << QByteArray("1000001") << 281.0 << false;
        // std::fmod(-10000030, 360) is -310, since 27777 × 360 is 9999720. Adding 360 gives 50,
        // which is the expected angle.
        QTest::newRow("far beyond, negative") << QByteArray("-10000030") << 50.0 << false;
        QTest::newRow("whole turns") << QByteArray("36000000") << 0.0 << false;
        QTest::newRow("largest double") << QByteArray("1.7976931348623157e308")
                                        << std::fmod(1.7976931348623157e308, 360.0) << false;
        // The value lies just past the negative limit. fmod keeps the negative sign, so 360 is
        // added to land in [0, 360).
        QTest::newRow("tiny negative beyond")
                << QByteArray("-1.0000000000000002e6")
                << 360.0 + std::fmod(-1.0000000000000002e6, 360.0) << false;
    }
    // Saves a one-box project, swaps the written rotation text for the row's value, reloads, and
    // checks the angle and whether a fresh write matches the edited bytes.
    void rotations_beyond_reason_are_brought_into_a_turn()
    {
        QFETCH(QByteArray, stored);
        QFETCH(double, loaded);
        QFETCH(bool, same_bytes);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("p.tarvolin"));
        Project project;
        project.placements.insert(dir.filePath(QStringLiteral("a.jpg")),
                                  { PlacementData { 3,
                                                    { 12.5, 7 },
                                                    { 20, 10 },
                                                    77.0,
                                                    {},
                                                    PrintSettings { Finish::Fabric, 20, 90 } } });
        QVERIFY(!project_file::save(project, file));
        const QByteArray saved = read_all(file);
        // A whole-valued double is written without a decimal point, so the text "77" can be found
        // and replaced.
        QVERIFY(saved.contains("\"rotation\": 77"));
        const QByteArray bytes
                = QByteArray(saved).replace("\"rotation\": 77", "\"rotation\": " + stored);
        write_all(file, bytes);

        QString error;
        const std::optional<Project> opened = project_file::load(file, &error);
        QVERIFY2(opened, qPrintable(error));
        const double rotation
                = opened->placements.value(dir.filePath(QStringLiteral("a.jpg"))).value(0).rotation;
        QCOMPARE(rotation, loaded);
        // Every loaded rotation lies within ±MAX_ROTATION. A reduced one must also lie in [0,
        // 360).
        QVERIFY(rotation >= -project_file::MAX_ROTATION && rotation <= project_file::MAX_ROTATION);
        if (!same_bytes)
            QVERIFY2(rotation >= 0 && rotation < 360, qPrintable(QString::number(rotation)));
        // to_json gives the bytes save would write. It equals the edited file only when the
        // rotation was kept unchanged.
        QCOMPARE(project_file::to_json(*opened, file) == bytes, same_bytes);
    }

    // Each row is built at or just past one of the project_file limits. An empty reason means the
    // bytes must load.
    void limits_no_shop_meets_are_refused_data()
    {
        using namespace project_file;
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason"); // empty: read
        const QByteArray head = R"({"format": "tarvolin-project", "version": 1, )";
        // Builds a JSON array of `count` copies of `item`, each "@" replaced by the item's index.
        // This keeps paths distinct, since a product named twice is refused. The reserve guesses
        // 12 extra bytes per item for the index and comma.
        const auto list = [](int count, const QByteArray &item) {
            QByteArray out = "[";
            out.reserve(qsizetype(count) * (item.size() + 12) + 2);
            for (int i = 0; i < count; ++i) {
                if (i)
                    out += ',';
                out += QByteArray(item).replace("@", QByteArray::number(i));
            }
            return out + "]";
        };
        const QByteArray box = R"({"slot": 1, "center": [1, 1], "size": [2, 2]})";
        const QByteArray box_with_logo
                = R"({"slot": 1, "center": [1, 1], "size": [2, 2], "logo": "/l.png"})";
        // `products` entries of `placements`, each with `boxes` boxes.
        const auto placements = [&](int products, int boxes, const QByteArray &one) {
            // Every placement entry names "/p<i>.jpg" and holds `boxes` copies of `one`. All boxes
            // use slot 1, so a product may hold several boxes with the same slot.
            return head + R"("placements": )"
                    + list(products, R"({"product": "/p@.jpg", "boxes": )" + list(boxes, one) + "}")
                    + "}";
        };

        // A list exactly at the limit loads. One more entry gives a message stating both the count
        // and the limit.
        QTest::newRow("products at the limit")
                << QByteArray(head + R"("products": )" + list(MAX_PRODUCTS, R"("/p@.jpg")") + "}")
                << QString();
        QTest::newRow("one product too many")
                << QByteArray(head + R"("products": )" + list(MAX_PRODUCTS + 1, R"("/p@.jpg")")
                              + "}")
                << "the product list has 100001 products, more than the 100000 a project can hold";
        QTest::newRow("one logo too many")
                << QByteArray(head + R"("logos": )" + list(MAX_LOGOS + 1, R"("/l@.png")") + "}")
                << "the logo list has 10001 logos, more than the 10000 a project can hold";
        QTest::newRow("boxes on one product at the limit")
                << placements(1, MAX_BOXES_PER_PRODUCT, box) << QString();
        QTest::newRow("one box too many on one product")
                << placements(1, MAX_BOXES_PER_PRODUCT + 1, box)
                << "/p0.jpg has 1001 boxes, more than the 1000 a product can hold";
        QTest::newRow("products with boxes, one too many")
                << placements(MAX_PRODUCTS + 1, 0, box)
                << "\"placements\" has 100001 products, more than the 100000 a project can hold";
        // Each product holds 1000 boxes, which is at the per-product limit, so only the
        // project-wide total is exceeded. The message names 250000 boxes in all.
        QTest::newRow("one box too many in all") << placements(MAX_BOXES / 1000 + 1, 1000, box)
                                                 << "the project has more than 250000 boxes in all";
        // 100,000 products listed, 100,000 with boxes, 200,001 boxes with a logo.
        QTest::newRow("one path too many in all")
                << QByteArray(head + R"("products": )" + list(MAX_PRODUCTS, R"("/p@.jpg")") + ", "
                              + placements(MAX_PRODUCTS, 2, box_with_logo).mid(head.size()))
                           .replace(R"("/p99999.jpg", "boxes": [)",
                                    R"("/p99999.jpg", "boxes": [)" + box_with_logo + ",")
                << "the project names more than 400000 files in all";
        // Counted before parsing: junk the reader would ignore is refused all the same. The head
        // holds one object and two commas, the list one more opening.
        QTest::newRow("lists and objects beyond any project")
                << QByteArray(head + R"("extra": )" + list(MAX_CONTAINERS + 1, "[]") + "}")
                << "it holds 1250003 lists and objects, more than the 1250000 of any project";
        // The zeros, together with the values the head and the surrounding list bring, total
        // 5000001. That is one past the limit the message states.
        QTest::newRow("values beyond any project")
                << QByteArray(head + R"("extra": )" + list(MAX_VALUES - 2, "0") + "}")
                << "it holds 5000001 values, more than the 5000000 of any project";
        // Commas, brackets and escaped quotes inside texts are not values.
        // The text is /a",[{,,,...\.jpg: an escaped quote, then an escaped backslash at its end.
        QTest::newRow("punctuation inside texts") << QByteArray(
                head + "\"products\": [\"/a\\\",[{" + QByteArray(MAX_VALUES, ',') + "\\\\.jpg\"]}")
                                                  << QString();
    }
    // Works on bytes in memory through from_json. The made-up file path is only there to give
    // relative paths a folder.
    void limits_no_shop_meets_are_refused()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        QString error;
        const std::optional<Project> opened
                = project_file::from_json(bytes, QStringLiteral("/p/x.tarvolin"), &error);
        if (reason.isEmpty()) {
            QVERIFY2(opened, qPrintable(error));
        } else {
            QVERIFY(!opened);
            QVERIFY2(error.contains(reason), qPrintable(error));
        }
    }

    // An absent "print" object gives PrintSettings {}. A partial object fills each missing field
    // from that default: finish only gives Fabric with 60 and 100, and opacity only gives Flat, 60
    // and 40.
    void missing_print_settings_are_flat_60_100()
    {
        const QByteArray bytes = R"({"format": "tarvolin-project", "version": 1, "placements": [
            {"product": "/a.jpg", "boxes": [
                {"slot": 1, "center": [1, 1], "size": [5, 4]},
                {"slot": 2, "center": [1, 1], "size": [5, 4], "print": {"finish": "Fabric"}},
                {"slot": 3, "center": [1, 1], "size": [5, 4], "print": {"opacity": 40}}]}]})";
        QString error;
        const std::optional<Project> opened
                = project_file::from_json(bytes, QStringLiteral("/p/x.tarvolin"), &error);
        QVERIFY2(opened, qPrintable(error));
        const QList<PlacementData> boxes = opened->placements.value(QStringLiteral("/a.jpg"));
        QCOMPARE(boxes.size(), 3);
        QVERIFY(boxes[0].print == PrintSettings {});
        QVERIFY((boxes[1].print == PrintSettings { Finish::Fabric, 60, 100 }));
        QVERIFY((boxes[2].print == PrintSettings { Finish::Flat, 60, 40 }));
    }

    // resize grows the file to 100 MiB without writing its contents. The refusal quoted as "100
    // MB" must therefore come from the file's size, before its bytes are read.
    void oversized_and_missing_files_are_refused_before_reading()
    {
        QTemporaryDir dir;
        const QString big = dir.filePath(QStringLiteral("big.tarvolin"));
        QFile file(big);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(100LL * 1024 * 1024)); // sparse: no 100 MB written
        file.close();
        QString error;
        QVERIFY(!project_file::load(big, &error));
        QVERIFY2(error.contains(QLatin1String("the file is 100 MB, larger than any project")),
                 qPrintable(error));
        // A path that does not exist is reported in the same frame and ends with this reason.
        QVERIFY(!project_file::load(dir.filePath(QStringLiteral("none.tarvolin")), &error));
        QVERIFY2(error.endsWith(QLatin1String(": the file does not exist.")), qPrintable(error));
    }

    // A save whose target folder does not exist returns a problem text. The file written earlier
    // in the same directory keeps its bytes.
    void a_failed_save_keeps_the_old_file()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("p.tarvolin"));
        Project project;
        QVERIFY(!project_file::save(project, file));
        const QByteArray before = read_all(file);
        const std::optional<QString> problem = project_file::save(
                project, dir.filePath(QStringLiteral("no/such/folder/p.tarvolin")));
        QVERIFY(problem);
        QVERIFY2(problem->contains(QLatin1String("The folder does not exist")),
                 qPrintable(*problem));
        QCOMPARE(read_all(file), before);
    }

    // Files are created under other folders. missing_files then lists each absent path, and
    // relocate_missing searches `found` by file name. The order in the expected list is: photos, a
    // placement key not in the photo list, then each logo followed by its variants, then box logos
    // not in the logo list.
    void missing_files_are_found_again_by_name()
    {
        QTemporaryDir dir;
        const QString root = dir.path();
        Project project = sample_project(root, root + QStringLiteral("/x/logo.png"));
        // Everything but one photo exists, under other folders.
        write_all(root + QStringLiteral("/photos/b.jpg"), "x");
        // Only the file name matters to the search. This photo sits two folders deep and is still
        // found.
        write_all(root + QStringLiteral("/found/deep/a é.png"), "x");
        write_all(root + QStringLiteral("/found/one.png"), "x");
        write_all(root + QStringLiteral("/found/one-white.png"), "x");
        write_all(root + QStringLiteral("/found/logo.png"), "x");
        write_all(root + QStringLiteral("/found/deeper/still/logo.png"), "x");

        // b.jpg exists, so it is not listed. The variant outside the root is listed because it
        // does not exist.
        const QStringList missing = project_file::missing_files(project);
        QCOMPARE(missing,
                 (QStringList { root + QStringLiteral("/photos/a é.png"),
                                root + QStringLiteral("/old/gone.jpg"),
                                root + QStringLiteral("/logos/one.png"),
                                root + QStringLiteral("/logos/one-dark.png"),
                                root + QStringLiteral("/logos/one-white.png"),
                                QStringLiteral("/elsewhere/one-mono.png"),
                                root + QStringLiteral("/x/logo.png"),
                                root + QStringLiteral("/logos/missing.png") }));

        // Four paths are replaced: the accented photo, one.png, one-white.png and logo.png.
        // one-dark, one-mono, gone.jpg and missing.png have no file of their name under `found`.
        QCOMPARE(project_file::relocate_missing(project, root + QStringLiteral("/found")), 4);
        // The variants follow their logo and their own files.
        QCOMPARE(project.logo_variants.value(root + QStringLiteral("/found/one.png"))
                         .for_dark_garments,
                 root + QStringLiteral("/found/one-white.png"));
        QCOMPARE(project.shirt_paths.last(), root + QStringLiteral("/found/deep/a é.png"));
        QVERIFY(project.placements.contains(root + QStringLiteral("/found/deep/a é.png")));
        // Its calibration follows it.
        QCOMPARE(project.calibrations.value(root + QStringLiteral("/found/deep/a é.png")).unit,
                 LengthUnit::Millimetre);
        QVERIFY(!project.calibrations.contains(root + QStringLiteral("/photos/a é.png")));
        // So does its garment box.
        QCOMPARE(project.garments.value(root + QStringLiteral("/found/deep/a é.png")).box,
                 QRectF(1.0 / 7.0, 0.125, 0.6, 2.0 / 3.0));
        QVERIFY(!project.garments.contains(root + QStringLiteral("/photos/a é.png")));
        // The shallowest file of a name wins.
        QCOMPARE(project.logo_paths.last(), root + QStringLiteral("/found/logo.png"));
        // The first box used one.png. The last, pinned, box used the project's second logo, so
        // both now point at the found copies.
        const QList<PlacementData> boxes = project.placements.value(project.shirt_paths.first());
        QCOMPARE(boxes.first().logo_path, root + QStringLiteral("/found/one.png"));
        QCOMPARE(boxes.last().logo_path, root + QStringLiteral("/found/logo.png"));
        // After relocation only the four files with no match remain missing, in the same relative
        // order as before.
        QCOMPARE(project_file::missing_files(project),
                 (QStringList { root + QStringLiteral("/old/gone.jpg"),
                                root + QStringLiteral("/logos/one-dark.png"),
                                QStringLiteral("/elsewhere/one-mono.png"),
                                root + QStringLiteral("/logos/missing.png") }));
    }
};

TARVOLIN_TEST_MAIN(TestProjectFile)
#include "tst_project_file.moc"
