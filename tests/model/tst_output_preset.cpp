// Output presets on their own: which presets are refused and why, their file form, the file-name
// tokens, and where each preset's picture comes from (its geometry).

#include "export/preset_geometry.h"
#include "model/output_preset.h"

#include "test_main.h"

#include <QJsonDocument>
#include <QTest>

#include <cmath>

namespace {

// A preset with default values and only a name set; the "the default" row requires it to have no
// problem, so every other default has to be acceptable.
OutputPreset usable()
{
    OutputPreset preset;
    preset.name = QStringLiteral("Mine");
    return preset;
}

} // namespace

// Covers checking single presets and lists, the JSON round trip and its refusals, file names,
// picture geometry, and the order in which pictures are made.
class TestOutputPreset : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row changes one field of usable(); reason is a fragment that the problem text must
    // contain, not the whole message, and an empty reason means the preset must be accepted.
    void unusable_presets_say_why_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("reason"); // empty: usable
        // The field "" matches no branch of the test, so usable() is checked unchanged.
        QTest::newRow("the default") << ""
                                     << ""
                                     << "";
        QTest::newRow("no name") << "name"
                                 << ""
                                 << "needs a name";
        QTest::newRow("name with spaces around") << "name"
                                                 << " Web "
                                                 << "begins or ends";
        QTest::newRow("name with a tab") << "name"
                                         << "a\tb"
                                         << "control characters";
        // U+202E, a bidirectional override character, shows nothing by itself, so a name holding
        // it must be refused.
        QTest::newRow("name with a direction mark") << "name"
                                                    << "a\u202Eb"
                                                    << "invisible";
        // All six tokens in one pattern are accepted: name, suffix, preset, width, height and ext.
        QTest::newRow("every token") << "pattern"
                                     << "{name}-{suffix}-{preset}-{width}x{height}.{ext}"
                                     << "";
        QTest::newRow("no {name}") << "pattern"
                                   << "photo.{ext}"
                                   << "must contain {name}";
        QTest::newRow("unknown token") << "pattern"
                                       << "{name}_{date}.{ext}"
                                       << "unknown token {date}";
        QTest::newRow("a folder in the name") << "pattern"
                                              << "out/{name}.{ext}"
                                              << "cannot contain \"/\"";
        QTest::newRow("a backslash") << "pattern"
                                     << "a\\{name}.{ext}"
                                     << "cannot contain \"\\\"";
        // The extension has to come from the {ext} token, so a pattern ending in a fixed .jpg is
        // refused.
        QTest::newRow("a fixed extension") << "pattern"
                                           << "{name}.jpg"
                                           << "must end in \".{ext}\"";
        // A relative subfolder may contain "/", unlike the pattern.
        QTest::newRow("a folder") << "folder"
                                  << "shop/large"
                                  << "";
        QTest::newRow("an absolute folder") << "folder"
                                            << "/etc"
                                            << "inside the output folder";
        QTest::newRow("a folder going up") << "folder"
                                           << "a/../.."
                                           << "\"..\" is not a folder name";
        QTest::newRow("an empty folder part") << "folder"
                                              << "a//b"
                                              << "\"\" is not a folder name";
        // 0 and 101 sit just outside the quality range given in the message.
        QTest::newRow("quality 0") << "quality"
                                   << "0"
                                   << "between 1 and 100";
        QTest::newRow("quality 101") << "quality"
                                     << "101"
                                     << "between 1 and 100";
        QTest::newRow("dpi 0") << "dpi"
                               << "0"
                               << "resolution";
        // The longest-side limits are probed just below and just above; the limits themselves are
        // not tried here.
        QTest::newRow("longest side 15") << "longest"
                                         << "15"
                                         << "longest side";
        QTest::newRow("longest side 20001") << "longest"
                                            << "20001"
                                            << "longest side";
        QTest::newRow("exact width 15") << "width"
                                        << "15"
                                        << "width and height";
    }

    void unusable_presets_say_why()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, reason);
        OutputPreset preset = usable();
        // The longest-side and width rows also set the matching sizing, so the field under test is
        // the one that sizing uses.
        if (field == QLatin1String("name"))
            preset.name = value;
        else if (field == QLatin1String("pattern"))
            preset.pattern = value;
        else if (field == QLatin1String("folder"))
            preset.subfolder = value;
        else if (field == QLatin1String("quality"))
            preset.quality = value.toInt();
        else if (field == QLatin1String("dpi"))
            preset.dpi = value.toInt();
        else if (field == QLatin1String("longest")) {
            preset.sizing = OutputPreset::Sizing::LongestSide;
            preset.longest_side = value.toInt();
        } else if (field == QLatin1String("width")) {
            preset.sizing = OutputPreset::Sizing::Exact;
            preset.width = value.toInt();
        }
        const std::optional<QString> problem = output_preset::problem(preset);
        if (reason.isEmpty()) {
            // value_or gives an empty text when there is no problem, and the problem itself
            // otherwise.
            QVERIFY2(!problem, qPrintable(problem.value_or(QString())));
        } else {
            QVERIFY(problem);
            QVERIFY2(problem->contains(reason), qPrintable(*problem));
        }
    }

    void built_in_presets_are_usable_and_lists_refuse_shared_names()
    {
        for (const OutputPreset &preset : output_preset::built_in())
            QVERIFY2(!output_preset::problem(preset), qPrintable(preset.name));
        // Five built-in presets, each of which must pass problem() on its own.
        QCOMPARE(output_preset::built_in().size(), 5);
        QVERIFY(!output_preset::list_problem({ usable() }));
        // The same name twice in one list is refused, and so is a user preset named after a
        // built-in one, such as Etsy.
        QVERIFY(output_preset::list_problem({ usable(), usable() })->contains("Two presets"));
        OutputPreset etsy = usable();
        etsy.name = QStringLiteral("Etsy");
        QVERIFY(output_preset::list_problem({ etsy })->contains("built-in"));
        // The user's own come first when looked up.
        QCOMPARE(output_preset::find(QStringLiteral("Mine"), { usable() })->name,
                 QStringLiteral("Mine"));
        // With an empty user list the lookup falls back to the built-in presets, where Web is the
        // WebP preset.
        QCOMPARE(output_preset::find(QStringLiteral("Web"), {})->format,
                 OutputPreset::Format::Webp);
        QVERIFY(!output_preset::find(QStringLiteral("Nope"), { usable() }));
    }

    void every_field_survives_the_file_form()
    {
        using P = OutputPreset;
        // Runs once per sizing; fields that a sizing does not use are still given values, and the
        // whole preset must compare equal after the trip through JSON.
        for (const auto sizing :
             { P::Sizing::ExportScale, P::Sizing::LongestSide, P::Sizing::Exact }) {
            OutputPreset preset;
            preset.name = QStringLiteral("Print ready");
            preset.format = P::Format::Avif;
            preset.sizing = sizing;
            preset.longest_side = sizing == P::Sizing::LongestSide ? 1234 : 2000;
            preset.width = sizing == P::Sizing::Exact ? 640 : 2000;
            preset.height = sizing == P::Sizing::Exact ? 480 : 2000;
            preset.fit = sizing == P::Sizing::Exact ? P::Fit::Fill : P::Fit::Inside;
            preset.quality = 33;
            preset.background = QColor(0x12, 0x34, 0x56);
            preset.keep_transparency = true;
            preset.pattern = QStringLiteral("{name}@{width}.{ext}");
            preset.subfolder = QStringLiteral("avif");
            preset.dpi = 150;
            QString error;
            // from_json returns an empty optional and sets the error text when it refuses an
            // object.
            const auto back = output_preset::from_json(output_preset::to_json(preset), &error);
            QVERIFY2(back, qPrintable(error));
            QCOMPARE(*back, preset);
        }
    }

    void file_form_refusals_data()
    {
        // Each object holds a name and one malformed field; the error text must state that field's
        // rule.
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("reason");
        QTest::newRow("size unknown")
                << QByteArray(R"({"name": "A", "size": "huge"})") << "size must be";
        QTest::newRow("fit unknown")
                << QByteArray(R"({"name": "A", "fit": "stretch"})") << "fit must be";
        QTest::newRow("colour by name")
                << QByteArray(R"({"name": "A", "background": "white"})") << "#rrggbb";
        QTest::newRow("quality as text")
                << QByteArray(R"({"name": "A", "quality": "90"})") << "whole number";
        // 99.5 is a valid JSON number but not a whole one, so it is refused like a number written
        // as text.
        QTest::newRow("fractional side")
                << QByteArray(R"({"name": "A", "size": "longest", "longest_side": 99.5})")
                << "whole number";
        QTest::newRow("transparency as number")
                << QByteArray(R"({"name": "A", "keep_transparency": 1})") << "true or false";
    }

    void file_form_refusals()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, reason);
        QString error;
        QVERIFY(!output_preset::from_json(QJsonDocument::fromJson(json).object(), &error));
        QVERIFY2(error.contains(reason), qPrintable(error));
    }

    void tokens_and_names_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("expected");
        // "Amazon  main-image!" becomes amazon-main-image in {preset}: lower case, the two spaces
        // turned into one hyphen, and the "!" dropped.
        QTest::newRow("default") << "{name}_{preset}.{ext}"
                                 << ""
                                 << "tee red_amazon-main-image.webp";
        // {width}x{height} comes from the size passed in, 2000 by 1500, and {ext} from the WebP
        // format.
        QTest::newRow("all tokens") << "{name}-{suffix}-{width}x{height}.{ext}"
                                    << ""
                                    << "tee red-sale-2000x1500.webp";
        QTest::newRow("twice, in a folder") << "{name}{name}.{ext}"
                                            << "web/large"
                                            << "web/large/tee redtee red.webp";
        // file_name keeps unknown or unclosed braces as literal text, although problem() would
        // refuse such a pattern.
        QTest::newRow("unknown braces kept") << "{name}{x}{.{ext}"
                                             << ""
                                             << "tee red{x}{.webp";
    }

    void tokens_and_names()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, folder);
        QFETCH(QString, expected);
        OutputPreset preset;
        preset.name = QStringLiteral("Amazon  main-image!");
        preset.format = OutputPreset::Format::Webp;
        preset.pattern = pattern;
        preset.subfolder = folder;
        QCOMPARE(preset_geometry::file_name(preset, QStringLiteral("tee red"),
                                            QStringLiteral("sale"), QSize(2000, 1500)),
                 expected);
        // A name with no usable characters falls back to the word preset.
        QCOMPARE(output_preset::file_name_part(QStringLiteral("  ++ ")), QStringLiteral("preset"));
    }

    void geometry_data()
    {
        QTest::addColumn<int>("sizing");
        QTest::addColumn<int>("fit");
        QTest::addColumn<QSize>("target"); // longest side in width for LongestSide
        QTest::addColumn<QSize>("photo");
        QTest::addColumn<double>("export_scale");
        QTest::addColumn<QSize>("mockup");
        QTest::addColumn<QSize>("canvas");
        QTest::addColumn<QPoint>("offset");
        using S = OutputPreset::Sizing;
        using F = OutputPreset::Fit;
        const int scale = int(S::ExportScale), longest = int(S::LongestSide), exact = int(S::Exact);
        const int inside = int(F::Inside), fill = int(F::Fill);
        // 4001 by 2999 at scale 0.5 gives 2000.5 by 1499.5, and the expected 2000 by 1499 shows
        // that halves are dropped here.
        QTest::newRow("export scale, as the plain mockup")
                << scale << inside << QSize() << QSize(4001, 2999) << 0.5 << QSize(2000, 1499)
                << QSize(2000, 1499) << QPoint();
        // The longest side 5000 becomes 2000, a scale of 0.4, so 4000 by 5000 becomes 1600 by
        // 2000.
        QTest::newRow("longest side, portrait")
                << longest << inside << QSize(2000, 0) << QSize(4000, 5000) << 1.0
                << QSize(1600, 2000) << QSize(1600, 2000) << QPoint();
        // Small photos are enlarged too: 1000 by 333 at scale 2 becomes 2000 by 666.
        QTest::newRow("longest side, enlarging")
                << longest << inside << QSize(2000, 0) << QSize(1000, 333) << 1.0
                << QSize(2000, 666) << QSize(2000, 666) << QPoint();
        // Inside uses the smaller ratio, 2048/5000 = 0.4096, giving 1638 by 2048, centred with
        // (2048 - 1638) / 2 = 205 pixels on the left.
        QTest::newRow("square, fitted inside a portrait")
                << exact << inside << QSize(2048, 2048) << QSize(4000, 5000) << 1.0
                << QSize(1638, 2048) << QSize(2048, 2048) << QPoint(205, 0);
        // Fill uses the larger ratio, 2048/4000 = 0.512, giving 2048 by 2560, and the offset (2048
        // - 2560) / 2 = -256 crops equally from top and bottom.
        QTest::newRow("square, filled by a portrait")
                << exact << fill << QSize(2048, 2048) << QSize(4000, 5000) << 1.0
                << QSize(2048, 2560) << QSize(2048, 2048) << QPoint(0, -256);
        // The height limits the scale to 0.1, giving 300 by 200, centred with (1000 - 300) / 2 =
        // 350.
        QTest::newRow("wide, fitted inside a landscape")
                << exact << inside << QSize(1000, 200) << QSize(3000, 2000) << 1.0
                << QSize(300, 200) << QSize(1000, 200) << QPoint(350, 0);
        // A one-pixel margin gives offset 0, so an odd margin leaves its extra pixel on the right.
        QTest::newRow("odd margin") << exact << inside << QSize(101, 100) << QSize(100, 100) << 1.0
                                    << QSize(100, 100) << QSize(101, 100) << QPoint(0, 0);
    }

    void geometry()
    {
        QFETCH(int, sizing);
        QFETCH(int, fit);
        QFETCH(QSize, target);
        QFETCH(QSize, photo);
        QFETCH(double, export_scale);
        QFETCH(QSize, mockup);
        QFETCH(QSize, canvas);
        QFETCH(QPoint, offset);
        OutputPreset preset;
        preset.sizing = OutputPreset::Sizing(sizing);
        preset.fit = OutputPreset::Fit(fit);
        preset.longest_side = target.width();
        preset.width = target.width();
        preset.height = target.height();
        // The result carries the scale applied to the photo, the mockup size, the canvas it is
        // drawn on, and where the mockup is placed on that canvas.
        const preset_geometry::Geometry g = preset_geometry::of(preset, photo, export_scale);
        QCOMPARE(g.mockup, mockup);
        QCOMPARE(g.canvas, canvas);
        QCOMPARE(g.offset, offset);
        // The logos are placed at the scale the mockup's size comes from, to within a pixel.
        QVERIFY(std::abs(g.scale * photo.width() - mockup.width()) < 1.0);
        QVERIFY(std::abs(g.scale * photo.height() - mockup.height()) < 1.0);
    }

    void the_largest_mockup_is_the_source()
    {
        const QList<preset_geometry::Geometry> list { { 1.0, QSize(10, 10), {}, {} },
                                                      { 1.0, QSize(20, 5), {}, {} },
                                                      { 1.0, QSize(11, 10), {}, {} },
                                                      { 1.0, QSize(10, 11), {}, {} } };
        // Areas 100, 100, 110 and 110: the largest area wins, and the tie goes to the earlier
        // entry, index 2; an empty list gives -1.
        QCOMPARE(preset_geometry::source_of(list), 2);
        QCOMPARE(preset_geometry::source_of({}), -1);
    }

    // Each row: the presets' mockup sizes, then the steps as (preset, made from) pairs.
    void pictures_are_made_largest_first_from_twice_their_size_data()
    {
        // In each pair, x is the preset's index and y the preset its picture is made from, where
        // -1 stands for the composite.
        QTest::addColumn<QList<QSize>>("sizes");
        QTest::addColumn<QList<QPoint>>("steps");
        // The largest, preset 4, comes first; preset 1 shares preset 0's equal size, and preset 3
        // at 800 by 1000 is exactly half of preset 0.
        QTest::newRow("the five built-in presets, 4000 x 5000") << QList<QSize> {
            { 1600, 2000 }, { 1600, 2000 }, { 1638, 2048 }, { 800, 1000 }, { 4000, 5000 }
        } << QList<QPoint> { { 4, -1 }, { 2, -1 }, { 0, -1 }, { 1, 0 }, { 3, 0 } };
        QTest::newRow("one preset")
                << QList<QSize> { { 1000, 800 } } << QList<QPoint> { { 0, -1 } };
        // Preset 1 is half of preset 0 yet still comes from the composite, while each later half
        // is made from the one before it.
        QTest::newRow("a chain of halves")
                << QList<QSize> { { 4000, 4000 }, { 2000, 2000 }, { 1000, 1000 }, { 500, 500 } }
                << QList<QPoint> { { 0, -1 }, { 1, -1 }, { 2, 1 }, { 3, 2 } };
        QTest::newRow("a little smaller: from the composite")
                << QList<QSize> { { 2048, 2048 }, { 2000, 2000 }, { 1100, 1100 } }
                << QList<QPoint> { { 0, -1 }, { 1, -1 }, { 2, -1 } };
        QTest::newRow("equal sizes share one picture")
                << QList<QSize> { { 1000, 1000 }, { 3000, 3000 }, { 1000, 1000 } }
                << QList<QPoint> { { 1, -1 }, { 0, -1 }, { 2, 0 } };
        // The width halves but 600 is more than half of 1000, so the smaller picture comes from
        // the composite.
        QTest::newRow("twice as wide but not twice as high: from the composite")
                << QList<QSize> { { 3000, 1000 }, { 1500, 600 } }
                << QList<QPoint> { { 0, -1 }, { 1, -1 } };
    }

    void pictures_are_made_largest_first_from_twice_their_size()
    {
        QFETCH(QList<QSize>, sizes);
        QFETCH(QList<QPoint>, steps);
        QList<preset_geometry::Geometry> geometries;
        // Each geometry gets scale 1 and the same size in both size fields.
        for (const QSize size : sizes)
            geometries.append({ 1.0, size, size, {} });
        QList<QPoint> got;
        // Steps come out in the order the pictures are made, each naming its preset and the
        // picture it is made from.
        for (const preset_geometry::Making &step : preset_geometry::making_order(geometries))
            got.append(QPoint(step.preset, step.from));
        QCOMPARE(got, steps);
    }
};

TARVOLIN_TEST_MAIN(TestOutputPreset)

#include "tst_output_preset.moc"
