// Output presets through the export: each format's file (size, colours, profile, metadata,
// resolution), transparency against the background, fitted and filled canvases, names that
// collide, the window against tarvolin-render, and the plain export when no preset is ticked.

#include "common/user_messages.h"
#include "export/export_controller.h"
#include "export/mockup_render.h"
#include "export/output_names.h"
#include "export/preset_chooser.h"
#include "imaging/image.h"
#include "model/project.h"
#include "model/project_file.h"

#include "scripted_prompter.h"
#include "test_images.h"
#include "test_main.h"

#include <QColorSpace>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListWidget>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <vips/vips8>

#include <cmath>

#ifndef TARVOLIN_RENDER_EXE
#    error "tests/CMakeLists.txt passes the path of the built tarvolin-render"
#endif

using vips::VImage;

namespace {

// A file that cannot be opened reads as an empty array rather than failing here, so each caller's
// comparison decides the outcome.
QByteArray read_all(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A photo with a wide-gamut profile (Adobe RGB, which Qt writes into the file): its colours differ
// from the same numbers in sRGB.
QString wide_gamut_photo(const QString &path, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    // The gradient keeps every channel in range: red runs from 20 to about 220 across, green from
    // 40 to about 220 down, blue from 200 to about 50 across; at x = width / 2 the pixel is (120,
    // 40 + …, 125).
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(
                    x, y, qRgb(20 + x * 200 / width, 40 + y * 180 / height, 200 - x * 150 / width));
    // setColorSpace only tags the pixels and converts nothing, so the stored numbers stay as
    // computed but now mean Adobe RGB colours.
    image.setColorSpace(QColorSpace(QColorSpace::AdobeRgb));
    image.save(path);
    return path;
}

// A camera's JPEG: photo-like pixels with a maker, a model, a GPS position and editing history.
QString camera_photo(const QString &path, int width, int height)
{
    // Smooth gradients: every codec keeps them within a level or two, so the formats can be
    // compared with each other.
    const VImage xy = VImage::xyz(width, height);
    // xyz gives one band of x and one of y coordinates; for width 1200 the pixel at x = 600 gets
    // 600 * 200 / 1200 + 20 = 120.
    const VImage x = xy.extract_band(0) * (200.0 / width) + 20;
    const VImage y = xy.extract_band(1) * (180.0 / height) + 40;
    // The third band, (x + y) * 0.4, peaks near (220 + 220) * 0.4 = 176, so the cast to uchar
    // never clips. The sRGB interpretation makes the saver write three colour bands, and the final
    // copy gives an image of its own for the metadata set next.
    VImage image = x.bandjoin({ y, (x + y) * 0.4 })
                           .cast(VIPS_FORMAT_UCHAR)
                           .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB))
                           .copy_memory()
                           .copy();
    // These fields must reach the saved JPEG so the tests can show the exports drop them; the
    // "exif-ifd3-" prefix is what the format test treats as GPS.
    image.set("exif-ifd0-Make", "Camerco");
    image.set("exif-ifd0-Model", "Shooter 9");
    image.set("exif-ifd3-GPSLatitudeRef", "N");
    const QByteArray xmp
            = R"(<x:xmpmeta xmlns:x="adobe:ns:meta/"><CreatorTool>Retoucher</CreatorTool></x:xmpmeta>)";
    // The blob-copy call copies the bytes, so the image does not depend on `xmp` staying alive.
    vips_image_set_blob_copy(image.get_image(), "xmp-data", xmp.constData(), size_t(xmp.size()));
    // Q is the JPEG quality; 95 keeps the gradients smooth enough for the cross-format colour
    // comparison.
    image.write_to_file(path.toUtf8().constData(), VImage::option()->set("Q", 95));
    return path;
}

// A cut-out product: transparent, with an opaque red square in the middle.
QString cut_out_photo(const QString &path, int width, int height)
{
    // ARGB32 filled with Qt::transparent gives alpha 0 everywhere outside the square; for 400 x
    // 400 the square covers 100 to 299 on both axes, which the cut-out test's probe at (120, 120)
    // relies on.
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.fillRect(QRect(width / 4, height / 4, width / 2, height / 2), QColor(220, 20, 30));
    painter.end();
    image.save(path);
    return path;
}

// Each caller reads back a file it has just written; libvips opens it by its contents, whatever
// the extension.
VImage read_back(const QString &path)
{
    return VImage::new_from_file(path.toUtf8().constData());
}

// The resolution a file states, in dots per inch: JPEG and PNG in fields libvips reads, WebP and
// AVIF in their EXIF block ("300/1 (300, Rational, ...)", or "300000/1000 (...)").
double stated_dpi(const VImage &image, OutputPreset::Format format)
{
    // libvips keeps resolution in pixels per millimetre, so 300 dpi is stored as about 11.811 and
    // 11.811 * 25.4 rounds back to 300.
    if (format == OutputPreset::Format::Jpeg || format == OutputPreset::Format::Png)
        return std::round(image.xres() * 25.4);
    // A field that is absent has type 0; returning -1 then makes the comparison with 300 fail
    // instead of throwing.
    if (image.get_typeof("exif-ifd0-XResolution") == 0)
        return -1;
    const QString text = QString::fromUtf8(image.get_string("exif-ifd0-XResolution"));
    // Only the text before the first space is parsed: "300000/1000 (...)" gives 300000 / 1000 =
    // 300. Text without exactly one slash yields -1.
    const QStringList ratio = text.section(QLatin1Char(' '), 0, 0).split(QLatin1Char('/'));
    return ratio.size() == 2 ? std::round(ratio.at(0).toDouble() / ratio.at(1).toDouble()) : -1;
}

QStringList fields_of(const VImage &image)
{
    QStringList names;
    // libvips returns a null-terminated array the caller owns, hence the g_strfreev below.
    gchar **fields = vips_image_get_fields(image.get_image());
    for (gchar **field = fields; field && *field; ++field)
        names.append(QString::fromUtf8(*field));
    g_strfreev(fields);
    return names;
}

// Loads libvips' built-in sRGB profile, so the exports must embed exactly these bytes. A failed
// load gives an empty array, which no embedded profile equals.
QByteArray srgb_profile()
{
    VipsBlob *blob = nullptr;
    if (vips_profile_load("srgb", &blob, nullptr) != 0)
        return {};
    size_t length = 0;
    const void *data = vips_blob_get(blob, &length);
    QByteArray bytes(static_cast<const char *>(data), qsizetype(length));
    // Drops the reference vips_profile_load handed over; the bytes were copied into the QByteArray
    // first.
    vips_area_unref(VIPS_AREA(blob));
    return bytes;
}

// The mean absolute difference of two pictures' colour bands, per band value.
double mean_difference(const VImage &a, const VImage &b)
{
    // Only the first three bands are compared, so an alpha band on either side is ignored. Float
    // keeps the subtraction from wrapping as it would in uchar. If every red value differs by 3
    // and the others match, the result is 1.0.
    const VImage one = a.extract_band(0, VImage::option()->set("n", 3)).cast(VIPS_FORMAT_FLOAT);
    const VImage two = b.extract_band(0, VImage::option()->set("n", 3)).cast(VIPS_FORMAT_FLOAT);
    return (one - two).abs().avg();
}

// One double per band, so a four-band image yields alpha at index 3.
std::vector<double> pixel(const VImage &image, int x, int y)
{
    return image.getpoint(x, y);
}

OutputPreset preset_named(const QString &name, OutputPreset::Format format, int longest)
{
    OutputPreset preset;
    preset.name = name;
    preset.format = format;
    preset.sizing = OutputPreset::Sizing::LongestSide;
    preset.longest_side = longest;
    // Quality 92 matches job_for's, so a preset file and the plain JPEG are encoded alike. The 300
    // dpi and the (32, 48, 64) background are the values the tests read back.
    preset.quality = 92;
    preset.dpi = 300;
    preset.background = QColor(32, 48, 64);
    preset.pattern = QStringLiteral("{name}_{preset}.{ext}");
    return preset;
}

// A product with one logo box of non-default print settings.
mockup::Job job_for(const QString &photo, const QString &logo, const QString &out)
{
    mockup::Job job;
    job.shirt_path = photo;
    job.output_dir = out;
    // At scale 1.0 the mockup has the photo's own size, so the presets' sizes are worked out from
    // the photo's pixels.
    job.scale = 1.0;
    job.quality = 92;
    job.suffix = QStringLiteral("shop");
    job.placements = { PlacementData {
            1, { 300, 220 }, { 240, 120 }, 12.5, logo, PrintSettings { Finish::Flat, 60, 85 } } };
    return job;
}

struct Run
{
    // -1 stands for a run that timed out or did not exit normally, so a check for status 0 fails
    // in both cases.
    int status = -1;
    QString out;
    QString err;
};

Run run_render(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral(TARVOLIN_RENDER_EXE), arguments);
    Run run;
    // Two minutes per run. On a timeout the process is killed and awaited so QProcess is not
    // destroyed while it runs, and the empty Run is returned.
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    // An exit code is taken only after a normal exit; a crash reports -1 whatever code QProcess
    // holds.
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

// Paths are relative to `folder`. Files come first in name order, then each subfolder's files
// prefixed with "sub/", so "web/…" entries sort after every top-level file in the expected lists.
QStringList files_under(const QString &folder)
{
    QStringList files;
    const QDir root(folder);
    for (const QString &name : root.entryList(QDir::Files, QDir::Name))
        files.append(name);
    for (const QString &sub : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        for (const QString &name : files_under(root.filePath(sub)))
            files.append(sub + QLatin1Char('/') + name);
    return files;
}

// Ticks the presets named in `names` in the export dialog, chooses "Export All" and accepts.
ScriptedPrompter::DialogScript tick(const QStringList &names)
{
    // The lambda runs later, when the export dialog opens, so it holds its own copy of the names.
    return [names](QDialog *dialog) {
        auto *list = dialog->findChild<QListWidget *>(QStringLiteral("presets_list"));
        // Without the list the dialog is rejected, cancelling the export instead of silently
        // ticking nothing.
        if (!list)
            return int(QDialog::Rejected);
        for (int i = 0; i < list->count(); ++i) {
            QListWidgetItem *item = list->item(i);
            // Items are matched by the name stored under Qt::UserRole, not their visible text.
            // Every item not named is unticked, so tick({}) leaves the list empty.
            item->setCheckState(names.contains(item->data(Qt::UserRole).toString())
                                        ? Qt::Checked
                                        : Qt::Unchecked);
        }
        return int(QDialog::Accepted);
    };
}

} // namespace

// Qt Test runs each slot ending in _data to fill the rows of the slot of the same name, then runs
// that slot once per row.
class TestOutputPresets : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the first test, so every test below works after imaging::initialise.
    void initTestCase() { imaging::initialise(); }
    void every_format_is_srgb_without_photo_metadata_data();
    void every_format_is_srgb_without_photo_metadata();
    void a_wide_gamut_photo_is_converted_to_srgb();
    void a_cut_out_photo_takes_the_background_or_keeps_its_alpha_data();
    void a_cut_out_photo_takes_the_background_or_keeps_its_alpha();
    void fitted_and_filled_canvases();
    void colliding_names_stop_the_run_data();
    void colliding_names_stop_the_run();
    void the_window_and_the_renderer_write_the_same_files();
    void no_preset_ticked_writes_the_plain_mockup();
};

void TestOutputPresets::every_format_is_srgb_without_photo_metadata_data()
{
    // The format is carried as an int and cast back to OutputPreset::Format in the test.
    QTest::addColumn<int>("format");
    QTest::addColumn<double>("tolerance"); // mean difference from the plain JPEG
    QTest::newRow("JPEG") << int(OutputPreset::Format::Jpeg) << 1.0;
    QTest::newRow("PNG") << int(OutputPreset::Format::Png) << 1.0;
    // WebP and AVIF get twice the margin of JPEG and PNG against the plain JPEG.
    QTest::newRow("WebP") << int(OutputPreset::Format::Webp) << 2.0;
    QTest::newRow("AVIF") << int(OutputPreset::Format::Avif) << 2.0;
}

void TestOutputPresets::every_format_is_srgb_without_photo_metadata()
{
    QFETCH(int, format);
    QFETCH(double, tolerance);
    QTemporaryDir dir;
    const QString photo = camera_photo(dir.filePath(QStringLiteral("tee.jpg")), 1200, 900);
    // The fixture carries what must not come out.
    const QStringList source_fields = fields_of(VImage::new_from_file(photo.toUtf8().constData()));
    // These checks prove the fixture really carries the maker and XMP fields, so their absence in
    // the output means something.
    QVERIFY(source_fields.contains(QStringLiteral("exif-ifd0-Make")));
    QVERIFY(source_fields.contains(QStringLiteral("xmp-data")));
    const QString logo = write_solid_image(dir.filePath(QStringLiteral("logo.png")), 300, 150,
                                           QColor(250, 200, 0));

    mockup::Job job = job_for(photo, logo, dir.path());
    // A 1200 x 900 photo at scale 1.0 and 600 on the longest side comes out 600 x 450, as checked
    // below.
    job.presets = { preset_named(QStringLiteral("Small"), OutputPreset::Format(format), 600) };
    // The written path must be the output folder joined with this name, as the comparison below
    // requires.
    job.preset_names = { QStringLiteral("tee_small.")
                         + output_preset::extension_of(OutputPreset::Format(format)) };
    const QStringList paths = mockup::render_preset_files(job);
    QCOMPARE(paths, QStringList { dir.filePath(job.preset_names.first()) });

    const VImage out = read_back(paths.first());
    QCOMPARE(out.width(), 600);
    QCOMPARE(out.height(), 450);
    // Three bands: the camera photo is opaque, so no alpha is written.
    QCOMPARE(out.bands(), 3);
    const QStringList fields = fields_of(out);
    for (const QString &field : fields) {
        QVERIFY2(!field.startsWith(QLatin1String("exif-ifd3-")), qPrintable(field)); // GPS
        QVERIFY2(field != QLatin1String("exif-ifd0-Make")
                         && field != QLatin1String("exif-ifd0-Model"),
                 qPrintable(field));
        QVERIFY2(field != QLatin1String("xmp-data"), qPrintable(field));
    }
    size_t length = 0;
    const void *profile = out.get_blob(VIPS_META_ICC_NAME, &length);
    // The profile must be libvips' sRGB profile byte for byte, whatever the format.
    QCOMPARE(QByteArray(static_cast<const char *>(profile), qsizetype(length)), srgb_profile());
    QCOMPARE(stated_dpi(out, OutputPreset::Format(format)), 300.0);

    // The same colours as the plain JPEG of the same product at the same size.
    job.presets.clear();
    // Half of 1200 gives a 600-wide plain JPEG, the preset file's size, so mean_difference
    // compares the pictures pixel for pixel.
    job.scale = 0.5;
    const QString plain = mockup::render_mockup_file(job);
    const VImage reference = read_back(plain);
    QCOMPARE(reference.width(), 600);
    const double difference = mean_difference(out, reference);
    QVERIFY2(difference < tolerance, qPrintable(QString::number(difference)));
}

void TestOutputPresets::a_wide_gamut_photo_is_converted_to_srgb()
{
    QTemporaryDir dir;
    const QString wide = wide_gamut_photo(dir.filePath(QStringLiteral("wide.png")), 400, 300);
    const QString logo
            = write_solid_image(dir.filePath(QStringLiteral("logo.png")), 40, 40, Qt::blue);
    mockup::Job job = job_for(wide, logo, dir.path());
    // The placement from job_for is replaced by one naming no logo and using default print
    // settings.
    job.placements.clear();
    job.placements.append(PlacementData { 1, { 10, 10 }, { 5, 5 }, 0, {}, PrintSettings {} });
    job.presets = { preset_named(QStringLiteral("Same"), OutputPreset::Format::Png, 400) };
    job.preset_names = { QStringLiteral("wide_same.png") };
    QString written;
    // An exception from the render becomes a test failure with its message instead of ending the
    // test run.
    try {
        written = mockup::render_preset_files(job).first();
    } catch (const std::exception &e) {
        QFAIL(e.what());
    }
    const VImage out = read_back(written);

    // What the photo's numbers mean, converted by lcms through its own profile.
    const VImage source = VImage::new_from_file(wide.toUtf8().constData());
    // embedded = true takes the file's own profile as the source, so `expected` is the photo's
    // colours expressed in sRGB.
    const VImage expected = source.icc_transform("srgb", VImage::option()->set("embedded", true));
    const VImage unconverted = source.extract_band(0, VImage::option()->set("n", 3));
    // This guard makes the last check meaningful: if the profile changed nothing, an output that
    // skipped the conversion would also pass.
    QVERIFY(mean_difference(expected, unconverted) > 3.0); // the profile changes the colours
    QVERIFY2(mean_difference(out, expected) < 1.0,
             qPrintable(QString::number(mean_difference(out, expected))));
}

void TestOutputPresets::a_cut_out_photo_takes_the_background_or_keeps_its_alpha_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<bool>("keep");
    QTest::addColumn<int>("bands");
    // JPEG and AVIF come out with three bands even when transparency is to be kept; only PNG and
    // WebP keep the alpha band, and PNG loses it when keep is false.
    QTest::newRow("JPEG: the background") << int(OutputPreset::Format::Jpeg) << true << 3;
    QTest::newRow("PNG kept transparent") << int(OutputPreset::Format::Png) << true << 4;
    QTest::newRow("PNG on the background") << int(OutputPreset::Format::Png) << false << 3;
    QTest::newRow("WebP kept transparent") << int(OutputPreset::Format::Webp) << true << 4;
    QTest::newRow("AVIF: the background") << int(OutputPreset::Format::Avif) << true << 3;
}

void TestOutputPresets::a_cut_out_photo_takes_the_background_or_keeps_its_alpha()
{
    QFETCH(int, format);
    QFETCH(bool, keep);
    QFETCH(int, bands);
    QTemporaryDir dir;
    // In the 400 x 400 cut-out the red square covers 100 to 299, so (5, 5) is transparent, (120,
    // 120) is red product and (200, 200) is where the logo is printed.
    const QString photo = cut_out_photo(dir.filePath(QStringLiteral("mug.png")), 400, 400);
    const QString logo = write_solid_image(dir.filePath(QStringLiteral("logo.png")), 50, 50,
                                           QColor(0, 200, 0));
    mockup::Job job = job_for(photo, logo, dir.path());
    // The placement at the picture's centre puts the green logo on (200, 200) and leaves (120,
    // 120) plain red.
    job.placements = { PlacementData { 1, { 200, 200 }, { 60, 60 }, 0, logo, PrintSettings {} } };
    OutputPreset preset = preset_named(QStringLiteral("Cut"), OutputPreset::Format(format), 400);
    preset.keep_transparency = keep;
    // Quality 100 keeps the lossy formats close to the exact colours the thresholds below expect.
    preset.quality = 100;
    job.presets = { preset };
    job.preset_names = { QStringLiteral("mug_cut.") + output_preset::extension_of(preset.format) };
    // 400 on the longest side keeps the picture 400 x 400, so the probe coordinates are the
    // photo's own.
    const VImage out = read_back(mockup::render_preset_files(job).first());
    QCOMPARE(out.bands(), bands);

    const std::vector<double> corner = pixel(out, 5, 5);
    const std::vector<double> product = pixel(out, 120, 120);
    const std::vector<double> printed = pixel(out, 200, 200);
    if (bands == 4) {
        // Kept alpha: fully transparent in the corner, fully opaque on the product.
        QCOMPARE(corner.at(3), 0.0);
        QCOMPARE(product.at(3), 255.0);
    } else {
        // The preset's background, not the black under the photo's transparent pixels.
        QVERIFY(std::abs(corner.at(0) - 32) <= 3 && std::abs(corner.at(1) - 48) <= 3
                && std::abs(corner.at(2) - 64) <= 3);
    }
    // Still red (red above 180, green below 70), and at the centre the green logo shows through
    // (green above 150, red below 80).
    QVERIFY(product.at(0) > 180 && product.at(1) < 70);
    QVERIFY(printed.at(1) > 150 && printed.at(0) < 80);
}

void TestOutputPresets::fitted_and_filled_canvases()
{
    QTemporaryDir dir;
    const QString photo = camera_photo(dir.filePath(QStringLiteral("bag.jpg")), 600, 400);
    const QString logo
            = write_solid_image(dir.filePath(QStringLiteral("logo.png")), 40, 40, Qt::red);
    mockup::Job job = job_for(photo, logo, dir.path());
    // Exact sizing ignores longest_side, hence the 0.
    OutputPreset inside = preset_named(QStringLiteral("Inside"), OutputPreset::Format::Png, 0);
    inside.sizing = OutputPreset::Sizing::Exact;
    inside.width = 300;
    inside.height = 300;
    OutputPreset fill = inside;
    fill.name = QStringLiteral("Fill");
    // The copy differs from `inside` only in its name and in filling the canvas.
    fill.fit = OutputPreset::Fit::Fill;
    job.presets = { inside, fill };
    // The names carry folders, so each preset's file lands in its own subfolder.
    job.preset_names = { QStringLiteral("inside/bag.png"), QStringLiteral("fill/bag.png") };
    const QStringList paths = mockup::render_preset_files(job);
    QCOMPARE(paths.size(), 2);

    const VImage fitted = read_back(paths.at(0));
    // The 600 x 400 mockup fitted into 300 x 300 becomes 300 x 200 with 50 rows of background
    // above and below: rows 10 and 295 fall in the bands, row 150 in the picture. PNG is lossless,
    // so the background compares exactly.
    QCOMPARE(QSize(fitted.width(), fitted.height()), QSize(300, 300));
    // The 300 x 200 mockup sits in the middle, the background above and below it.
    QCOMPARE(pixel(fitted, 150, 10), (std::vector<double> { 32, 48, 64 }));
    QCOMPARE(pixel(fitted, 150, 295), (std::vector<double> { 32, 48, 64 }));
    QVERIFY(pixel(fitted, 150, 150) != (std::vector<double> { 32, 48, 64 }));

    const VImage filled = read_back(paths.at(1));
    QCOMPARE(QSize(filled.width(), filled.height()), QSize(300, 300));
    // Cropped from a 450 x 300 mockup: the same pixels as its middle.
    const VImage whole = read_back(mockup::render_preset_files([&] {
                                       mockup::Job big = job;
                                       OutputPreset all = fill;
                                       all.sizing = OutputPreset::Sizing::LongestSide;
                                       all.longest_side = 450;
                                       big.presets = { all };
                                       big.preset_names = { QStringLiteral("whole.png") };
                                       return big;
                                   }())
                                           .first());
    // A difference of exactly 0.0: the filled canvas must be that mockup's middle, pixel for
    // pixel.
    QCOMPARE(mean_difference(filled, whole.extract_area(75, 0, 300, 300)), 0.0);
}

void TestOutputPresets::colliding_names_stop_the_run_data()
{
    QTest::addColumn<QStringList>("photos");
    // Only whether this is empty is used; the second preset's pattern is set in the test.
    QTest::addColumn<QString>("second_pattern"); // empty: one preset
    QTest::addColumn<QString>("first_folder");
    QTest::addColumn<bool>("keep_apart");
    QTest::addColumn<QString>("said");
    // Both presets use "{name}_small.{ext}", so tee.jpg gets tee_small.jpg twice in the same
    // folder.
    QTest::newRow("two presets, one name") << QStringList { "tee.jpg" } << "{name}_{preset}.{ext}"
                                           << "" << false
                                           << "the mockups of tee.jpg (Small) and tee.jpg (Other) "
                                              "would both be named tee_small.jpg";
    // Both photos share the stem "a" and both mockups are JPEGs, so both would be a_small.jpg;
    // only this row offers keeping them apart.
    QTest::newRow("a.jpg and a.png") << QStringList { "a.jpg", "a.png" } << ""
                                     << "" << true
                                     << "the mockups of a.jpg (Small) and a.png (Small) would "
                                        "both be named a_small.jpg";
    // The photos' own folder is the output, so tee.jpg's mockup would overwrite the photo
    // tee_small.jpg.
    QTest::newRow("onto a product photo") << QStringList { "tee.jpg", "tee_small.jpg" } << ""
                                          << "" << false << "would replace the product photo";
    // The first preset writes into "small", the second into the output folder itself, so the names
    // no longer meet.
    QTest::newRow("apart by folder") << QStringList { "tee.jpg" } << "{name}_{preset}.{ext}"
                                     << "small" << false << "";
}

void TestOutputPresets::colliding_names_stop_the_run()
{
    QFETCH(QStringList, photos);
    QFETCH(QString, second_pattern);
    QFETCH(QString, first_folder);
    QFETCH(bool, keep_apart);
    QFETCH(QString, said);
    QTemporaryDir dir;
    Project project;
    const QString logo
            = write_solid_image(dir.filePath(QStringLiteral("logo.png")), 20, 20, Qt::red);
    for (const QString &name : photos) {
        const QString path = write_solid_image(dir.filePath(name), 80, 60, Qt::gray);
        project.shirt_paths.append(path);
        project.placements.insert(path,
                                  { PlacementData { 1,
                                                    { 40, 30 },
                                                    { 20, 20 },
                                                    0,
                                                    logo,
                                                    PrintSettings { Finish::Flat, 30, 70 } } });
    }
    project.logo_paths = { logo };
    OutputPreset small = preset_named(QStringLiteral("Small"), OutputPreset::Format::Jpeg, 40);
    // The fixed pattern leaves the preset's name out of the file name, which is what makes two
    // presets collide.
    small.pattern = QStringLiteral("{name}_small.{ext}");
    small.subfolder = first_folder;
    QList<OutputPreset> presets { small };
    if (!second_pattern.isEmpty()) {
        OutputPreset other = small;
        other.name = QStringLiteral("Other");
        // Cleared so that in the "apart by folder" row only the first preset moves into a
        // subfolder.
        other.subfolder.clear();
        other.pattern = QStringLiteral("{name}_small.{ext}");
        presets.append(other);
    }
    // The output folder is the one holding the photos, which the "onto a product photo" row
    // depends on.
    const output_names::Verdict verdict = output_names::check_preset_export(
            project, project.shirt_paths, presets, dir.path(), QStringLiteral("mockup"),
            output_names::Naming::Plain, {});
    // contains() is true for any message when `said` is empty, so this check is what catches an
    // unexpected message.
    QCOMPARE(verdict.message.isEmpty(), said.isEmpty());
    QVERIFY2(verdict.message.contains(said), qPrintable(verdict.message));
    QCOMPARE(verdict.can_keep_apart, keep_apart);
    if (keep_apart) {
        const output_names::Verdict apart = output_names::check_preset_export(
                project, project.shirt_paths, presets, dir.path(), QStringLiteral("mockup"),
                output_names::Naming::KeepApart, {});
        QVERIFY(apart.message.isEmpty());
        // preset_names is keyed by photo path with one name per preset; the PNG's mockup takes its
        // extension into the name.
        QCOMPARE(apart.preset_names.value(project.shirt_paths.at(1)),
                 QStringList { QStringLiteral("a_png_small.jpg") });
    }
    // Runs without a collision are not sent through the window.
    if (said.isEmpty())
        return;

    // The window refuses the run the same way, and writes nothing.
    QWidget parent;
    UserMessages messages(&parent);
    ScriptedPrompter *prompter = install_scripted_prompter(messages);
    project.output_presets = presets;
    ExportController exporter(project, messages);
    QStringList names;
    for (const OutputPreset &preset : presets)
        names.append(preset.name);
    prompter->dialogs.enqueue(tick(names));
    const QString out = dir.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));
    // Only the photo row exports into the photos' folder; the others use a fresh "out" folder.
    if (said.contains(QLatin1String("product photo")))
        prompter->directories.enqueue(dir.path());
    else
        prompter->directories.enqueue(out);
    // The snapshot covers the photos' folder and "out" under it, so a file written to either or
    // removed from the photos' folder shows up.
    const QStringList before = files_under(dir.path());
    exporter.output_all(); // "Keep Apart" is not answered: the export is cancelled
    QCOMPARE(files_under(dir.path()), before);
    // The refusal may come as a message or as a question, so both are searched.
    QVERIFY((prompter->texts() + prompter->questions).join(QLatin1Char('\n')).contains(said));
}

void TestOutputPresets::the_window_and_the_renderer_write_the_same_files()
{
    QTemporaryDir dir;
    Project project;
    const QString logo = write_solid_image(dir.filePath(QStringLiteral("logo.png")), 120, 60,
                                           QColor(10, 120, 240));
    // Two products: a 640 x 480 camera photo and a 500 x 400 cut-out, both with the same rotated
    // logo box.
    for (const QString &name : { QStringLiteral("red tee.jpg"), QStringLiteral("mug.png") }) {
        const QString path = name.endsWith(QLatin1String(".png"))
                ? cut_out_photo(dir.filePath(name), 500, 400)
                : camera_photo(dir.filePath(name), 640, 480);
        project.shirt_paths.append(path);
        project.placements.insert(path,
                                  { PlacementData { 2,
                                                    { 250, 200 },
                                                    { 200, 100 },
                                                    -20,
                                                    logo,
                                                    PrintSettings { Finish::Fabric, 80, 90 } } });
    }
    project.logo_paths = { logo };
    // At 0.75 the mockups are 480 x 360 and 375 x 300; 300 on the longest side then gives 300 x
    // 225 and 300 x 240, the sizes in the WebP names below.
    project.export_scale = 0.75;
    project.export_suffix = QStringLiteral("sale");
    OutputPreset web = preset_named(QStringLiteral("Small web"), OutputPreset::Format::Webp, 300);
    web.subfolder = QStringLiteral("web");
    web.pattern = QStringLiteral("{name}-{width}x{height}.{ext}");
    OutputPreset square = preset_named(QStringLiteral("Square"), OutputPreset::Format::Jpeg, 0);
    square.sizing = OutputPreset::Sizing::Exact;
    square.width = 256;
    square.height = 256;
    // With the "sale" suffix and the preset name "Square" this gives "<name>_sale_square.jpg".
    square.pattern = QStringLiteral("{name}_{suffix}_{preset}.{ext}");
    project.output_presets = { web, square };
    const QString project_path = dir.filePath(QStringLiteral("shop.tarvolin"));

    QWidget parent;
    UserMessages messages(&parent);
    ScriptedPrompter *prompter = install_scripted_prompter(messages);
    ExportController exporter(project, messages);
    exporter.project_file = [&] { return project_path; };
    // "Transparent PNG" is not among the project's presets; it is ticked from the list's built-in
    // entries.
    const QStringList ticked { QStringLiteral("Small web"), QStringLiteral("Square"),
                               QStringLiteral("Transparent PNG") };
    prompter->dialogs.enqueue(tick(ticked));
    const QString window_out = dir.filePath(QStringLiteral("window"));
    QVERIFY(QDir().mkpath(window_out));
    prompter->directories.enqueue(window_out);
    exporter.output_all();
    // In the list's order: the built-in ones first.
    QCOMPARE(project.chosen_presets,
             (QStringList { QStringLiteral("Transparent PNG"), QStringLiteral("Small web"),
                            QStringLiteral("Square") }));
    QCOMPARE(kept_presets(), project.output_presets);
    const QString summary = prompter->last_text();
    // Each product counts once in "Rendered", while each preset reports one file per product.
    QVERIFY2(summary.contains(QLatin1String("Rendered: 2 / 2")), qPrintable(summary));
    QVERIFY2(summary.contains(QLatin1String("Small web: 2 files")), qPrintable(summary));
    QVERIFY2(summary.contains(QLatin1String("Transparent PNG: 2 files")), qPrintable(summary));

    // In files_under's order: top-level names sorted, then the "web" subfolder. The built-in
    // preset's name becomes "transparent-png" in the file names.
    const QStringList expected {
        QStringLiteral("mug_sale_square.jpg"),     QStringLiteral("mug_transparent-png.png"),
        QStringLiteral("red tee_sale_square.jpg"), QStringLiteral("red tee_transparent-png.png"),
        QStringLiteral("web/mug-300x240.webp"),    QStringLiteral("web/red tee-300x225.webp")
    };
    QCOMPARE(files_under(window_out), expected);
    // The cut-out product keeps its transparency in the transparent PNG, at the export scale.
    const VImage kept
            = read_back(QDir(window_out).filePath(QStringLiteral("mug_transparent-png.png")));
    // 500 x 400 at the export scale of 0.75, the cut-out's alpha band kept.
    QCOMPARE(QSize(kept.width(), kept.height()), QSize(375, 300));
    QCOMPARE(kept.bands(), 4);

    // The renderer, from the saved project, with the presets named on its command line.
    QCOMPARE(project_file::save(project, project_path), std::nullopt);
    const QString render_out = dir.filePath(QStringLiteral("render"));
    const QString report = dir.filePath(QStringLiteral("report.json"));
    const Run run
            = run_render({ project_path, QStringLiteral("--out"), render_out,
                           QStringLiteral("--preset"), QStringLiteral("Small web"),
                           QStringLiteral("--preset=Square"), QStringLiteral("--preset"),
                           QStringLiteral("Transparent PNG"), QStringLiteral("--report"), report });
    QVERIFY2(run.status == 0, qPrintable(run.err));
    QCOMPARE(files_under(render_out), expected);
    for (const QString &name : expected)
        QVERIFY2(read_all(QDir(window_out).filePath(name))
                         == read_all(QDir(render_out).filePath(name)),
                 qPrintable(name));

    // The report lists every file of every preset for each product.
    const QJsonObject root = QJsonDocument::fromJson(read_all(report)).object();
    // One entry per preset named on the command line.
    QCOMPARE(root.value(QLatin1String("presets")).toArray().size(), 3);
    const QJsonArray files = root.value(QLatin1String("products"))
                                     .toArray()
                                     .at(0)
                                     .toObject()
                                     .value(QLatin1String("files"))
                                     .toArray();
    // The first product is "red tee.jpg", the first of shirt_paths, with one file for each of the
    // three presets.
    QCOMPARE(files.size(), 3);
    QCOMPARE(files.at(0).toObject().value(QLatin1String("preset")).toString(),
             QStringLiteral("Small web"));
    // Paths in the report are absolute, under the --out folder.
    QCOMPARE(files.at(0).toObject().value(QLatin1String("path")).toString(),
             QDir(render_out).filePath(QStringLiteral("web/red tee-300x225.webp")));

    // Without --preset, the presets the project has ticked; an unknown one is refused.
    const Run again = run_render(
            { project_path, QStringLiteral("--out"), dir.filePath(QStringLiteral("again")) });
    QVERIFY2(again.status == 0, qPrintable(again.err));
    QCOMPARE(files_under(dir.filePath(QStringLiteral("again"))), expected);
    const Run unknown
            = run_render({ project_path, QStringLiteral("--preset"), QStringLiteral("Nope"),
                           QStringLiteral("--out"), dir.filePath(QStringLiteral("none")) });
    // An unknown preset ends the run with exit status 2 and names the preset on standard error.
    QCOMPARE(unknown.status, 2);
    QVERIFY2(unknown.err.contains(QLatin1String("there is no preset 'Nope'")),
             qPrintable(unknown.err));
    const Run listed = run_render({ project_path, QStringLiteral("--list-presets") });
    QCOMPARE(listed.status, 0);
    // Each line is the preset's name, a tab, then its format, size and origin; the project's own
    // presets are marked "(the project's)", the built-in ones "(built in)".
    QVERIFY(listed.out.contains(
            QLatin1String("Amazon main image\tJPG, 2000 px on the longest side (built in)")));
    QVERIFY(listed.out.contains(
            QLatin1String("Square\tJPG, 256 x 256 px, fitted inside (the project's)")));
}

void TestOutputPresets::no_preset_ticked_writes_the_plain_mockup()
{
    QTemporaryDir dir;
    Project project;
    const QString logo
            = write_solid_image(dir.filePath(QStringLiteral("logo.png")), 60, 60, Qt::red);
    const QString photo = camera_photo(dir.filePath(QStringLiteral("tee.jpg")), 500, 400);
    project.shirt_paths = { photo };
    project.logo_paths = { logo };
    project.placements.insert(photo,
                              { PlacementData { 1,
                                                { 200, 150 },
                                                { 80, 80 },
                                                30,
                                                logo,
                                                PrintSettings { Finish::Fabric, 15, 55 } } });
    project.export_quality = 81;
    // The project has a preset, but leaving it unticked must give the plain export.
    project.output_presets
            = { preset_named(QStringLiteral("Unticked"), OutputPreset::Format::Png, 100) };

    QWidget parent;
    UserMessages messages(&parent);
    ScriptedPrompter *prompter = install_scripted_prompter(messages);
    ExportController exporter(project, messages);
    // An empty list unticks every preset before the dialog is accepted.
    prompter->dialogs.enqueue(tick({}));
    const QString out = dir.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));
    prompter->directories.enqueue(out);
    exporter.output_all();
    QCOMPARE(files_under(out), QStringList { QStringLiteral("tee_mockup.jpg") });

    // Only photo, placements, output folder and quality are set; everything else stays at the
    // Job's defaults, yet its bytes must equal the window's file.
    mockup::Job job;
    job.shirt_path = photo;
    job.placements = project.placements.value(photo);
    job.output_dir = dir.filePath(QStringLiteral("direct"));
    QVERIFY(QDir().mkpath(job.output_dir));
    job.quality = 81;
    QCOMPARE(read_all(QDir(out).filePath(QStringLiteral("tee_mockup.jpg"))),
             read_all(mockup::render_mockup_file(job)));
    // The summary of a plain export says nothing about presets.
    QVERIFY(!prompter->last_text().contains(QLatin1String("preset")));
}

TARVOLIN_TEST_MAIN(TestOutputPresets)

#include "tst_output_presets.moc"
