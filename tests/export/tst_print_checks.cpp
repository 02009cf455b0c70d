// The resolution check of a box whose logo has variants: the files it may print are the pinned
// variant's, or both for an Automatic box, and the lowest resolution among them is the one shown
// and warned about (a dark variant half the size of the light one must not pass unseen).

#include "export/print_checks.h"

#include "hostile_samples.h"
#include "test_images.h"
#include "test_main.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// 2 px/mm: a 254 px box is 5 in wide.
const Calibration TWO_PX_PER_MM { { 0, 0 }, { 508, 0 }, 10, LengthUnit::Inch };

} // namespace

class TestPrintChecks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void the_lowest_printed_variant_counts_data()
    {
        QTest::addColumn<QString>("light");
        QTest::addColumn<QString>("dark");
        QTest::addColumn<int>("pin");
        QTest::addColumn<double>("dpi"); // -1: a vector print
        QTest::addColumn<QString>("reason");
        // The logo's own file is 500 px (100 dpi), light.png 1500 px (300 dpi), dark.png 300 px
        // (60 dpi); an empty variant is the logo's own file.
        QTest::newRow("no variants") << QString() << QString() << int(VariantPin::Automatic)
                                     << 100.0 << "logo.png prints at 100 dpi, under 150 dpi";
        QTest::newRow("automatic: the lower of both")
                << "light.png"
                << "dark.png" << int(VariantPin::Automatic) << 60.0
                << "dark.png prints at 60 dpi, under 150 dpi";
        QTest::newRow("pinned light") << "light.png"
                                      << "dark.png" << int(VariantPin::Light) << 300.0 << QString();
        QTest::newRow("pinned dark") << "light.png"
                                     << "dark.png" << int(VariantPin::Dark) << 60.0
                                     << "dark.png prints at 60 dpi, under 150 dpi";
        QTest::newRow("automatic, only a light variant: the logo itself for dark garments")
                << "light.png" << QString() << int(VariantPin::Automatic) << 100.0
                << "logo.png prints at 100 dpi, under 150 dpi";
        QTest::newRow("automatic, a vector dark variant: the raster one counts")
                << "light.png"
                << "mark.eps" << int(VariantPin::Automatic) << 300.0 << QString();
        QTest::newRow("pinned to a vector variant")
                << "light.png"
                << "mark.eps" << int(VariantPin::Dark) << -1.0 << QString();
    }

    void the_lowest_printed_variant_counts()
    {
        QFETCH(QString, light);
        QFETCH(QString, dark);
        QFETCH(int, pin);
        QFETCH(double, dpi);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString logo
                = write_solid_image(dir.filePath(QStringLiteral("logo.png")), 500, 500, Qt::blue);
        write_solid_image(dir.filePath(QStringLiteral("light.png")), 1500, 1500, Qt::black);
        write_solid_image(dir.filePath(QStringLiteral("dark.png")), 300, 300, Qt::white);
        {
            QFile eps(dir.filePath(QStringLiteral("mark.eps")));
            QVERIFY(eps.open(QIODevice::WriteOnly));
            eps.write(samples::eps_with_body("0 0 moveto"));
        }
        LogoVariantMap variants;
        if (!light.isEmpty() || !dark.isEmpty()) {
            LogoVariants &v = variants[logo];
            v.for_light_garments = light.isEmpty() ? QString() : dir.filePath(light);
            v.for_dark_garments = dark.isEmpty() ? QString() : dir.filePath(dark);
        }
        PlacementData box { 3,    { 300, 260 }, { 254, 254 },
                            12.5, logo,         PrintSettings { Finish::Fabric, 40, 85 } };
        box.variant = VariantPin(pin);
        const DpiThresholds thresholds;
        const std::optional<print_check::BoxFacts> facts
                = print_check::box_facts(box, TWO_PX_PER_MM, thresholds, variants);
        QVERIFY(facts);
        if (dpi < 0) {
            QVERIFY(facts->vector);
            QVERIFY(!facts->dpi);
        } else {
            QVERIFY(!facts->vector);
            QVERIFY(facts->dpi);
            QVERIFY2(qAbs(*facts->dpi - dpi) < 0.01, qPrintable(QString::number(*facts->dpi)));
        }
        QCOMPARE(print_check::low_resolution_reason(box, TWO_PX_PER_MM, thresholds, variants),
                 reason);
        // The summary's line says the same.
        PlacementStore store;
        store.insert(dir.filePath(QStringLiteral("tee.jpg")), { box });
        const QStringList lines = print_check::low_resolution_boxes(
                store, { { dir.filePath(QStringLiteral("tee.jpg")), TWO_PX_PER_MM } }, thresholds,
                variants);
        QCOMPARE(lines.size(), reason.isEmpty() ? 0 : 1);
        if (!reason.isEmpty())
            QCOMPARE(lines.first(), QStringLiteral("tee.jpg, slot 3: ") + reason);
    }
};

TARVOLIN_TEST_MAIN(TestPrintChecks)

#include "tst_print_checks.moc"
