// Proof sheets: a page per product, whose text (read back with pdftotext) holds the sizes,
// positions, finishes and resolutions the window shows, the shop's name and the sign-off; the
// same PDF from tarvolin-render --proof; and files that may not take the proof refused.

#include "export/proof_sheet.h"

#include "model/print_preferences.h"
#include "model/project_file.h"

#include "test_images.h"
#include "test_main.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#ifndef TARVOLIN_RENDER_EXE
#    error "tests/CMakeLists.txt passes the path of the built tarvolin-render"
#endif

namespace {

QString run(const QString &program, const QStringList &arguments,
            const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment(),
            int *status = nullptr)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
    }
    if (status)
        *status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return QString::fromUtf8(process.readAllStandardOutput())
            + QString::fromUtf8(process.readAllStandardError());
}

// The PDF's text, pages apart (pdftotext ends each page with a form feed).
QStringList pages_of(const QString &pdf)
{
    QStringList pages = run(QStringLiteral("pdftotext"),
                            { QStringLiteral("-layout"), pdf, QStringLiteral("-") })
                                .split(QLatin1Char('\f'));
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

// A shop of two products on photos of different sizes: the first calibrated in inches (a 20 in
// line of 1000 px: 1.9685 px/mm) with a Fabric box at 300 dpi and a turned Flat one at 100 dpi;
// the second not calibrated, with one box.
struct Shop
{
    Shop()
    {
        a = write_photo_like_image(dir.filePath(QStringLiteral("a.jpg")), 1200, 900, 1);
        b = write_photo_like_image(dir.filePath(QStringLiteral("b.jpg")), 500, 700, 2);
        sharp = write_solid_image(dir.filePath(QStringLiteral("sharp.png")), 1500, 750,
                                  QColor(200, 30, 30));
        soft = write_solid_image(dir.filePath(QStringLiteral("soft.png")), 300, 300,
                                 QColor(30, 30, 200));
        project.shirt_paths = { a, b };
        project.logo_paths = { sharp, soft };
        // At 1.9685 px/mm, 250 px are 5 in: the 1500 px logo prints at 300 dpi; 150 px are 3 in,
        // the 300 px logo 100 dpi.
        project.placements.insert(
                a,
                { { 1, { 600, 400 }, { 250, 125 }, 0.0, sharp, { Finish::Fabric, 45, 85 } },
                  { 2, { 300, 600 }, { 150, 150 }, 30.0, soft, { Finish::Flat, 60, 70 } } });
        project.placements.insert(b, { { 4, { 250, 300 }, { 100, 80 }, 0.0, soft, {} } });
        project.calibrations.insert(a, { { 100, 200 }, { 1100, 200 }, 20, LengthUnit::Inch });
    }
    QTemporaryDir dir;
    QString a, b, sharp, soft;
    Project project;
};

proof::ProofOptions options()
{
    proof::ProofOptions chosen;
    chosen.shop_name = QStringLiteral("Kestrel Print Co");
    chosen.unit = LengthUnit::Inch;
    chosen.thresholds = { 140, 280 };
    chosen.date = QDate(2026, 3, 14);
    return chosen;
}

} // namespace

class ProofSheetTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        install_test_message_filter();
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QSKIP("pdftotext (poppler-utils) is not installed");
    }

    void a_page_per_product_with_what_the_window_shows()
    {
        Shop shop;
        const QString pdf = shop.dir.filePath(QStringLiteral("proof.pdf"));
        QCOMPARE(proof::write_proof_sheets(shop.project, shop.project.shirt_paths, options(), pdf),
                 std::nullopt);
        const QStringList pages = pages_of(pdf);
        QCOMPARE(pages.size(), 2);
        const auto holds = [&](int page, const QString &text) {
            // pdftotext may space words differently; compare with runs of spaces made one.
            QString simple = pages.at(page);
            simple.replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "));
            return simple.contains(text);
        };
        const QList<PlacementData> boxes = shop.project.placements.value(shop.a);
        const Calibration calibration = shop.project.calibrations.value(shop.a);
        for (const PlacementData &box : boxes)
            for (const QString &line : proof::box_lines(box, calibration, options()))
                QVERIFY2(holds(0, line), qPrintable(line + QStringLiteral("\n") + pages.at(0)));
        // The values themselves, worked out apart from the code.
        for (const char *text :
             { "Kestrel Print Co - proof: a.jpg", "Slot 1: sharp.png", "Print size: 5 x 2.5 in",
               "Fabric (strength 45 %, opacity 85 %)", "Resolution: 300 dpi (good)",
               "Slot 2: soft.png", "Print size: 3 x 3 in", "Resolution: 100 dpi (low)",
               "top edge 2.75 in below the line's midpoint, 0 in right of it",
               "Approved by:", "Proof prepared by Kestrel Print Co" })
            QVERIFY2(holds(0, QString::fromUtf8(text)), text);
        // The turned box's top is its outline's highest point, 600 - 75 (cos 30 + sin 30) px:
        // 297.55 px, 5.95 in below the line; its centre 300 px, 6 in, left of the midpoint.
        QVERIFY2(holds(0, "top edge 5.95 in below the line's midpoint, 6 in left of it"),
                 qPrintable(pages.at(0)));
        QVERIFY(holds(1, "Slot 4: soft.png"));
        QVERIFY(holds(1, "Size: 100 x 80 px (the photo is not calibrated)"));
        QVERIFY(!holds(1, "dpi"));
    }

    void the_renderer_writes_the_same_proof()
    {
        Shop shop;
        const QString project_path = shop.dir.filePath(QStringLiteral("shop.tarvolin"));
        QCOMPARE(project_file::save(shop.project, project_path), std::nullopt);
        // The renderer reads the shop's preferences from the settings, as the window keeps them.
        PrintPreferences preferences;
        preferences.shop_name = QStringLiteral("Kestrel Print Co");
        preferences.unit = LengthUnit::Inch;
        preferences.thresholds = { 140, 280 };
        save_print_preferences(preferences);
        QCOMPARE(load_print_preferences(), preferences);
        QTemporaryDir config;
        QDir(config.path()).mkpath(QStringLiteral("Halvicor"));
        {
            QSettings settings(QStringLiteral("Halvicor"), QStringLiteral("Tarvolin"));
            settings.sync();
            QVERIFY(QFile::copy(settings.fileName(),
                                config.filePath(QStringLiteral("Halvicor/Tarvolin.conf"))));
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));

        const QString by_renderer = shop.dir.filePath(QStringLiteral("renderer.pdf"));
        int status = -1;
        const QString said = run(QStringLiteral(TARVOLIN_RENDER_EXE),
                                 { project_path, QStringLiteral("--proof"), by_renderer },
                                 environment, &status);
        QVERIFY2(status == 0, qPrintable(said));
        const QString by_window = shop.dir.filePath(QStringLiteral("window.pdf"));
        proof::ProofOptions same = options();
        same.date = QDate::currentDate();
        QCOMPARE(proof::write_proof_sheets(shop.project, shop.project.shirt_paths, same, by_window),
                 std::nullopt);
        QCOMPARE(pages_of(by_renderer), pages_of(by_window));

        // --only picks the pages.
        QVERIFY(QFile::remove(by_renderer));
        run(QStringLiteral(TARVOLIN_RENDER_EXE),
            { project_path, QStringLiteral("--only=b.*"),
              QStringLiteral("--proof=") + by_renderer },
            environment, &status);
        QCOMPARE(status, 0);
        QCOMPARE(pages_of(by_renderer).size(), 1);
    }

    // A proof never lands on what it is made from, and a proof that cannot be made leaves
    // nothing behind, an earlier proof included.
    void refused_proofs_write_nothing()
    {
        Shop shop;
        const QString project_path = shop.dir.filePath(QStringLiteral("shop.tarvolin"));
        QCOMPARE(project_file::save(shop.project, project_path), std::nullopt);
        const QByteArray photo = [&] {
            QFile file(shop.a);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();
        int status = -1;
        const QString said = run(QStringLiteral(TARVOLIN_RENDER_EXE),
                                 { project_path, QStringLiteral("--proof"), shop.a },
                                 QProcessEnvironment::systemEnvironment(), &status);
        QCOMPARE(status, 2);
        QVERIFY2(said.contains(QStringLiteral("is a file the proof is made from")),
                 qPrintable(said));
        QFile kept(shop.a);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), photo);
        QVERIFY(proof::proof_path_problem(shop.project, project_path, project_path));

        const QString pdf = shop.dir.filePath(QStringLiteral("earlier.pdf"));
        QCOMPARE(proof::write_proof_sheets(shop.project, { shop.b }, options(), pdf), std::nullopt);
        const QByteArray earlier = [&] {
            QFile file(pdf);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();
        QVERIFY(QFile::remove(shop.a));
        const std::optional<QString> problem
                = proof::write_proof_sheets(shop.project, shop.project.shirt_paths, options(), pdf);
        QVERIFY(problem);
        QVERIFY2(problem->contains(QStringLiteral("the mockup of a.jpg cannot be made")),
                 qPrintable(*problem));
        QFile still(pdf);
        QVERIFY(still.open(QIODevice::ReadOnly));
        QCOMPARE(still.readAll(), earlier);
    }
};

TARVOLIN_TEST_MAIN(ProofSheetTest)
#include "tst_proof_sheet.moc"
