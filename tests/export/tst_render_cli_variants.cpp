// Logo variants in the window's export and in tarvolin-render: the same variant for every box and
// the same bytes, the renderer's report stating each box's variant and readable share, and both
// summaries naming the products with a low-contrast box.

#include "model/project_file.h"
#include "shell/main_window.h"

#include "scripted_prompter.h"
#include "test_main.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#ifndef TARVOLIN_RENDER_EXE
#    error "tests/CMakeLists.txt passes the path of the built tarvolin-render"
#endif

namespace {

// Returns an empty array when the file cannot be opened, so the byte comparisons below treat an
// unreadable file as empty.
QByteArray read_all(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Without an ink colour, draws a 320 x 240 opaque garment in the base colour with two fold bands;
// with one, draws a 90 x 60 transparent canvas holding only an ink ellipse, used as a logo. The
// path is returned so each call site can keep it.
QString write_image(const QString &path, const QColor &base, const QColor &ink = {})
{
    // A default-constructed QColor is invalid, so leaving out the ink argument picks the garment
    // branch.
    QImage image(ink.isValid() ? 90 : 320, ink.isValid() ? 60 : 240,
                 ink.isValid() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    // The logo canvas starts transparent, so only the ellipse carries colour.
    image.fill(ink.isValid() ? QColor(Qt::transparent) : base);
    QPainter painter(&image);
    if (ink.isValid()) {
        painter.setBrush(ink);
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QRect(5, 5, 80, 50));
    } else {
        // Folds: a darker and a lighter band across the garment.
        painter.fillRect(QRect(0, 60, 320, 12), base.darker(115));
        painter.fillRect(QRect(0, 150, 320, 10), base.lighter(110));
    }
    painter.end();
    // With a null format, QImage picks the encoder from the suffix (.jpg or .png).
    image.save(path, nullptr, 92);
    return path;
}

} // namespace

class TestRenderCliVariants : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void window_and_renderer_choose_and_write_alike();
};

void TestRenderCliVariants::window_and_renderer_choose_and_write_alike()
{
    QTemporaryDir dir;
    const auto path = [&dir](const QString &name) { return dir.filePath(name); };
    // write_image does not create folders, so the photos folder must exist first.
    QDir().mkpath(path(QStringLiteral("photos")));
    const QString white
            = write_image(path(QStringLiteral("photos/white.jpg")), QColor(240, 240, 236));
    const QString navy = write_image(path(QStringLiteral("photos/navy.jpg")), QColor(24, 30, 76));
    const QString red = write_image(path(QStringLiteral("photos/red.png")), QColor(196, 24, 36));
    const QString logo = write_image(path(QStringLiteral("crest.png")), {}, QColor(210, 120, 0));
    const QString ink = write_image(path(QStringLiteral("crest-ink.png")), {}, QColor(16, 16, 20));
    const QString light_ink
            = write_image(path(QStringLiteral("crest-white.png")), {}, QColor(250, 250, 250));

    Project project;
    project.products_folder = path(QStringLiteral("photos"));
    project.shirt_paths = { navy, red, white };
    project.logo_paths = { logo };
    // Registers the two extra crest files as variants of the orange crest; the third entry is left
    // empty.
    project.logo_variants.insert(logo, LogoVariants { ink, light_ink, QString() });
    // Every box uses the same 110 x 70 size, the orange crest and flat print settings, so only
    // slot, centre, rotation and pin differ between boxes.
    const auto box = [&](int slot, QPointF center, double rotation, VariantPin pin) {
        PlacementData record { slot,     center, QSizeF(110, 70),
                               rotation, logo,   PrintSettings { Finish::Flat, 25, 95 } };
        record.variant = pin;
        return record;
    };
    project.placements.insert(white, { box(1, { 160, 110 }, 12.5, VariantPin::Automatic) });
    project.placements.insert(red, { box(2, { 150, 120 }, 0, VariantPin::Automatic) });
    // On navy, one box chooses and one is pinned to the dark ink, which hardly reads there.
    project.placements.insert(navy,
                              { box(1, { 100, 90 }, -20, VariantPin::Automatic),
                                box(3, { 220, 160 }, 0, VariantPin::Light) });
    // Scale, quality and suffix are saved into the project file, so the window and the renderer
    // both export with the same settings.
    project.export_scale = 0.75;
    project.export_quality = 83;
    project.export_suffix = QStringLiteral("shop");
    const QString project_path = path(QStringLiteral("shop.tarvolin"));
    // A successful save returns no error, which compares equal to std::nullopt.
    QCOMPARE(project_file::save(project, project_path), std::nullopt);

    const QString window_out = path(QStringLiteral("window"));
    QDir().mkpath(window_out);
    QString summary;
    {
        MainWindow window;
        // The scripted prompter answers the window's prompts from queues: the export dialog is
        // accepted through its Save button, and the output folder comes from the directory queue.
        ScriptedPrompter *prompter = install_scripted_prompter(window);
        window.project = project;
        prompter->dialogs.enqueue([](QDialog *dialog) {
            dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Save)->click();
            return dialog->result();
        });
        prompter->directories.enqueue(window_out);
        window.output_all();
        // Only the final message shown by the prompter is kept as the summary.
        summary = prompter->last_text();
    }
    // Three of three means every product with placements was rendered.
    QVERIFY2(summary.startsWith(QStringLiteral("Export complete. Rendered: 3 / 3")),
             qPrintable(summary));
    QVERIFY2(summary.contains(QStringLiteral("Low contrast: less than 60% of a logo reads on the "
                                             "garment in 1 product:\n  navy.jpg")),
             qPrintable(summary));

    QProcess process;
    const QString cli_out = path(QStringLiteral("cli"));
    const QString report = path(QStringLiteral("report.json"));
    // The renderer takes the saved project file, not the in-memory project, so this also checks
    // that saving kept every setting.
    process.start(QStringLiteral(TARVOLIN_RENDER_EXE),
                  { project_path, QStringLiteral("--out"), cli_out,
                    QStringLiteral("--report=") + report });
    // Waits at most 60 seconds; a hang fails here and does not block the suite.
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 0);
    QVERIFY(QString::fromLocal8Bit(process.readAllStandardOutput())
                    .contains(QStringLiteral("Low contrast: 1 product (see the report).")));

    // Sorting by name lets the two directory listings be compared as ordered lists.
    const QStringList files = QDir(window_out).entryList(QDir::Files, QDir::Name);
    QCOMPARE(files.size(), 3);
    QCOMPARE(QDir(cli_out).entryList(QDir::Files, QDir::Name), files);
    // Each image written by the window must match the renderer's image byte for byte.
    for (const QString &name : files)
        QVERIFY2(read_all(QDir(window_out).filePath(name))
                         == read_all(QDir(cli_out).filePath(name)),
                 qPrintable(name));

    // Per product, per box: the variant, the pin and the shares.
    const QJsonObject root = QJsonDocument::fromJson(read_all(report)).object();
    // Only navy has a low-contrast box, so the report lists just that product.
    QCOMPARE(root.value(QLatin1String("low_contrast_products")).toArray(), QJsonArray { navy });
    QHash<QString, QJsonArray> boxes;
    for (const QJsonValue &entry : root.value(QLatin1String("products")).toArray())
        boxes.insert(entry[QLatin1String("product")].toString(),
                     entry[QLatin1String("variants")].toArray());
    // Formats one box as "box variant pin contrast". The box number follows the box's position
    // within its product, not its slot: red's slot-2 box reports 1, and navy's slot-3 box reports
    // 2.
    const auto variant_of = [&](const QString &product, int i) {
        const QJsonValue line = boxes.value(product).at(i);
        return QStringLiteral("%1 %2 %3 %4")
                .arg(line[QLatin1String("box")].toInt())
                .arg(line[QLatin1String("variant")].toString(),
                     line[QLatin1String("pin")].toString())
                .arg(line[QLatin1String("low_contrast")].toBool() ? QStringLiteral("low")
                                                                  : QStringLiteral("fine"));
    };
    QCOMPARE(variant_of(white, 0), QStringLiteral("1 light Automatic fine"));
    QCOMPARE(variant_of(red, 0), QStringLiteral("1 dark Automatic fine"));
    QCOMPARE(variant_of(navy, 0), QStringLiteral("1 dark Automatic fine"));
    // The pinned box keeps its pin instead of the automatic choice, and is flagged low.
    QCOMPARE(variant_of(navy, 1), QStringLiteral("2 light Light low"));
    const QJsonValue pinned = boxes.value(navy).at(1);
    // None of this box's logo reads on navy, and the dark share is all of it.
    QCOMPARE(pinned[QLatin1String("share")].toDouble(), 0.0);
    QCOMPARE(pinned[QLatin1String("dark_share")].toDouble(), 1.0);
}

TARVOLIN_TEST_MAIN(TestRenderCliVariants)
#include "tst_render_cli_variants.moc"
