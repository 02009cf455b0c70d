// The arithmetic of real print sizes: the scale a measured line gives, box sizes in units and
// back, the resolution a logo prints at and its verdict, proof positions, and a paste that keeps
// the physical size.

#include "model/print_size.h"

#include "test_main.h"

#include <QLineF>
#include <QTest>

#include <cmath>

Q_DECLARE_METATYPE(LengthUnit)
Q_DECLARE_METATYPE(DpiVerdict)

namespace {

bool within_percent(double value, double truth, double percent)
{
    return std::abs(value - truth) <= std::abs(truth) * percent / 100.0;
}

// A ruler of `mm` millimetres drawn at `px_per_mm` from `start`, turned by `degrees`.
Calibration ruler(QPointF start, double degrees, double px_per_mm, double mm, LengthUnit unit)
{
    QLineF line(start, start + QPointF(mm * px_per_mm, 0));
    line.setAngle(-degrees);
    return { line.p1(), line.p2(), mm / mm_per_unit(unit), unit };
}

} // namespace

class PrintSizeTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { install_test_message_filter(); }

    // A ruler drawn at a known scale, in any direction and unit, on photos of any size, reads
    // back boxes (turned or not) within 0.5 % of their true size; a typed size makes a box within
    // one pixel of it.
    void sizes_read_back_data()
    {
        QTest::addColumn<double>("px_per_mm");
        QTest::addColumn<double>("ruler_degrees");
        QTest::addColumn<double>("ruler_mm");
        QTest::addColumn<LengthUnit>("unit");
        QTest::addColumn<QSizeF>("box_mm");
        QTest::addColumn<double>("box_rotation");

        QTest::newRow("small photo, cm ruler, level")
                << 2.4 << 0.0 << 300.0 << LengthUnit::Centimetre << QSizeF(90, 60) << 0.0;
        QTest::newRow("large photo, inch ruler, tilted, turned box")
                << 11.7 << 17.0 << 254.0 << LengthUnit::Inch << QSizeF(254, 127) << 33.0;
        QTest::newRow("mm ruler upright, box on its side")
                << 5.0 << 90.0 << 150.0 << LengthUnit::Millimetre << QSizeF(75, 30) << 90.0;
        QTest::newRow("short ruler, steep, thin box")
                << 3.3 << -61.0 << 25.4 << LengthUnit::Inch << QSizeF(300, 8) << -12.5;
    }
    void sizes_read_back()
    {
        QFETCH(double, px_per_mm);
        QFETCH(double, ruler_degrees);
        QFETCH(double, ruler_mm);
        QFETCH(LengthUnit, unit);
        QFETCH(QSizeF, box_mm);
        QFETCH(double, box_rotation);

        const Calibration line = ruler({ 40, 700 }, ruler_degrees, px_per_mm, ruler_mm, unit);
        QVERIFY(calibration_problem(line).isEmpty());
        const double scale = pixels_per_mm(line).value();
        QVERIFY2(within_percent(scale, px_per_mm, 0.5), qPrintable(QString::number(scale)));

        PlacementData box;
        box.center = { 500, 400 };
        box.size = box_mm * px_per_mm;
        box.rotation = box_rotation;
        const QSizeF read = box_size_mm(box.size, scale);
        QVERIFY(within_percent(read.width(), box_mm.width(), 0.5));
        QVERIFY(within_percent(read.height(), box_mm.height(), 0.5));

        // Typing the true width back keeps proportions (the box's own) and lands within a pixel.
        const QSizeF typed = typed_box_size(QSizeF(10, 10), BoxSide::Width, box_mm.width(), scale,
                                            box_mm.width() / box_mm.height());
        QVERIFY(std::abs(typed.width() - box.size.width()) <= 1.0);
        QVERIFY(std::abs(typed.height() - box.size.height()) <= 1.0);
    }

    void typed_sides()
    {
        // Without a ratio only the typed side changes; with one the other follows it.
        QCOMPARE(typed_box_size({ 100, 50 }, BoxSide::Height, 20, 4, std::nullopt),
                 QSizeF(100, 80));
        QCOMPARE(typed_box_size({ 100, 50 }, BoxSide::Height, 20, 4, 2.0), QSizeF(160, 80));
        QCOMPARE(typed_box_size({ 100, 50 }, BoxSide::Width, 20, 4, 0.5), QSizeF(80, 160));
    }

    void unusable_calibrations_data()
    {
        QTest::addColumn<Calibration>("calibration");
        QTest::newRow("zero length") << Calibration { { 0, 0 }, { 100, 0 }, 0.0 };
        QTest::newRow("negative length") << Calibration { { 0, 0 }, { 100, 0 }, -3.0 };
        QTest::newRow("not a number") << Calibration { { 0, 0 }, { 100, 0 }, std::nan("") };
        QTest::newRow("a point, not a line") << Calibration { { 5, 5 }, { 5.5, 5 }, 10.0 };
        QTest::newRow("infinite end")
                << Calibration { { 0, 0 }, { INFINITY, 0 }, 10.0, LengthUnit::Inch };
    }
    void unusable_calibrations()
    {
        QFETCH(Calibration, calibration);
        QVERIFY(!calibration_problem(calibration).isEmpty());
        QVERIFY(!pixels_per_mm(calibration));
    }

    // Logo pixels over the printed width, around both thresholds, in both units; the logo
    // fitted into the box as the mockup fits it.
    void resolution_data()
    {
        QTest::addColumn<QSize>("logo");
        QTest::addColumn<double>("box_width");
        QTest::addColumn<LengthUnit>("unit");
        QTest::addColumn<double>("dpi");
        QTest::addColumn<DpiVerdict>("verdict");

        // 1500 px across 10 in: 150 dpi exactly is not low.
        QTest::newRow("10 in at 150")
                << QSize(1500, 1500) << 10.0 << LengthUnit::Inch << 150.0 << DpiVerdict::Fair;
        QTest::newRow("10 in at 149.9")
                << QSize(1499, 1499) << 10.0 << LengthUnit::Inch << 149.9 << DpiVerdict::Low;
        QTest::newRow("3.5 in at 300")
                << QSize(1050, 1050) << 3.5 << LengthUnit::Inch << 300.0 << DpiVerdict::Good;
        QTest::newRow("3.5 in at 299.7")
                << QSize(1049, 1049) << 3.5 << LengthUnit::Inch << 299.714 << DpiVerdict::Fair;
        // 25 cm is 9.8425 in.
        QTest::newRow("25 cm, 1476 px")
                << QSize(1476, 1476) << 25.0 << LengthUnit::Centimetre << 149.96 << DpiVerdict::Low;
        QTest::newRow("9 cm, 1063 px")
                << QSize(1063, 1063) << 9.0 << LengthUnit::Centimetre << 300.0 << DpiVerdict::Good;
        // A logo twice as tall as the square box fits by its height: it prints half as wide.
        QTest::newRow("tall logo in square box")
                << QSize(600, 1200) << 4.0 << LengthUnit::Inch << 300.0 << DpiVerdict::Good;
    }
    void resolution()
    {
        QFETCH(QSize, logo);
        QFETCH(double, box_width);
        QFETCH(LengthUnit, unit);
        QFETCH(double, dpi);
        QFETCH(DpiVerdict, verdict);

        for (const double px_per_mm : { 1.7, 6.0 }) {
            const double side = box_width * mm_per_unit(unit) * px_per_mm;
            const std::optional<double> got = effective_dpi(logo, QSizeF(side, side), px_per_mm);
            QVERIFY(got);
            QVERIFY2(std::abs(*got - dpi) < 0.05, qPrintable(QString::number(*got)));
            QCOMPARE(dpi_verdict(*got, {}), verdict);
        }
        QVERIFY(!effective_dpi(QSize(), { 10, 10 }, 2.0));
    }

    void thresholds_and_vector_logos()
    {
        const DpiThresholds shop { 100, 200 };
        QCOMPARE(dpi_verdict(120, shop), DpiVerdict::Fair);
        QCOMPARE(dpi_verdict(99, shop), DpiVerdict::Low);
        QCOMPARE(dpi_verdict(200, shop), DpiVerdict::Good);
        QVERIFY(is_vector_logo("/logos/Acme.EPS"));
        QVERIFY(!is_vector_logo("/logos/acme.eps.png"));
    }

    // The top edge below the line's midpoint, the centre's offset from it; a turned box's top
    // is its outline's highest point.
    void proof_positions_data()
    {
        QTest::addColumn<double>("rotation");
        QTest::addColumn<double>("top_mm");
        QTest::addColumn<double>("offset_mm");
        // Line from (100, 200) to (500, 200), 20 cm: 2 px/mm, midpoint (300, 200). Box centre
        // (340, 400), 200 x 100 px.
        QTest::newRow("level") << 0.0 << 75.0 << 20.0;
        QTest::newRow("quarter turn") << 90.0 << 50.0 << 20.0;
        QTest::newRow("half turn") << 180.0 << 75.0 << 20.0;
    }
    void proof_positions()
    {
        QFETCH(double, rotation);
        QFETCH(double, top_mm);
        QFETCH(double, offset_mm);
        PlacementData box;
        box.center = { 340, 400 };
        box.size = { 200, 100 };
        box.rotation = rotation;
        const auto position
                = proof_position(box, { { 100, 200 }, { 500, 200 }, 20, LengthUnit::Centimetre });
        QVERIFY(position);
        QVERIFY(std::abs(position->top_mm - top_mm) < 1e-6);
        QVERIFY(std::abs(position->offset_mm - offset_mm) < 1e-6);
        QVERIFY(!proof_position(box, {}));
    }

    // Between products shot at different scales and sizes the print keeps its size in mm and its
    // place as a fraction of the photo; the record's other fields come along.
    void same_print_size()
    {
        PlacementData box {
            3, { 600, 300 }, { 240, 120 }, 15.0, "/l.png", { Finish::Fabric, 7, 8 }
        };
        const PlacementData moved
                = at_same_print_size(box, { 1200, 1600 }, 4.0, { 3000, 2000 }, 9.5);
        QVERIFY(within_percent(box_size_mm(moved.size, 9.5).width(), 60.0, 0.5));
        QVERIFY(within_percent(box_size_mm(moved.size, 9.5).height(), 30.0, 0.5));
        QCOMPARE(moved.center, QPointF(1500, 375));
        QCOMPARE(moved.rotation, 15.0);
        QCOMPARE(moved.print, box.print);
        QCOMPARE(moved.slot_id, 3);
        QVERIFY(!moved.corners);

        // Pinned, the corners keep their shape about the centre at the new scale: one still on
        // its rectangle stays on the moved rectangle.
        box.corners = Quad { { { 470, 230 }, { 720, 250 }, { 700, 380 }, { 500, 360 } } };
        const PlacementData pinned
                = at_same_print_size(box, { 1200, 1600 }, 4.0, { 3000, 2000 }, 9.5);
        QVERIFY(pinned.corners);
        QCOMPARE((*pinned.corners)[1], QPointF(1500 + 120 * 9.5 / 4.0, 375 - 50 * 9.5 / 4.0));
        box.corners = rectangle_corners(box.center, box.size, box.rotation);
        const PlacementData rectangle
                = at_same_print_size(box, { 1200, 1600 }, 4.0, { 3000, 2000 }, 9.5);
        QVERIFY(forms_rectangle(*rectangle.corners, rectangle.center, rectangle.size,
                                rectangle.rotation));
    }

    void texts()
    {
        QCOMPARE(length_text(88.9, LengthUnit::Inch), QStringLiteral("3.5 in"));
        QCOMPARE(size_text({ 250, 125 }, LengthUnit::Centimetre), QStringLiteral("25 x 12.5 cm"));
        for (const LengthUnit unit : { LengthUnit::Centimetre, LengthUnit::Inch }) {
            const QList<QuickSize> sizes = default_quick_sizes(unit);
            const QList<QuickSize> read = quick_sizes_from_text(quick_sizes_text(sizes, unit));
            QCOMPARE(read.size(), 4);
            for (qsizetype i = 0; i < read.size(); ++i) {
                QCOMPARE(read.at(i).name, sizes.at(i).name);
                QVERIFY(std::abs(read.at(i).width_mm - sizes.at(i).width_mm) < 0.01);
            }
        }
        // Entries that do not read are left out, the rest kept.
        const QList<QuickSize> mixed
                = quick_sizes_from_text("Sleeve 2 in; nonsense; ; Big back 35.5 cm; Zero 0 cm");
        QCOMPARE(mixed.size(), 2);
        QCOMPARE(mixed.at(1).name, QStringLiteral("Big back"));
        QCOMPARE(mixed.at(1).width_mm, 355.0);
    }
};

TARVOLIN_TEST_MAIN(PrintSizeTest)
#include "tst_print_size.moc"
