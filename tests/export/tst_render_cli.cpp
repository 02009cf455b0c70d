// tarvolin-render: its command line read by free functions (a table), which products a shard and a
// pattern take, and the built program run as a shell would run it: the same bytes as the window's
// export, its exit statuses and messages, its report, shards that partition a catalogue, and
// SIGTERM in the middle of a run.

#include "export/mockup_geometry.h"
#include "export/render_cli.h"
#include "model/project_file.h"
#include "shell/main_window.h"

#include "scripted_prompter.h"
#include "test_images.h"
#include "test_main.h"
#include "tmpfs_mount.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QDirIterator>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSet>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <unistd.h>

#ifndef TARVOLIN_RENDER_EXE
#    error "tests/CMakeLists.txt passes the path of the built tarvolin-render"
#endif

namespace {

// Tests tarvolin-render at two levels. The free functions of render_cli (argument parsing, shard
// positions, product selection and settings) are called directly with table rows, while the built
// program is started through QProcess by run_render, which collects the exit status and both
// output streams. Projects are written by make_project or make_named_project into a fresh
// temporary folder that init creates and cleanup removes, so each test function starts empty.
// Several tests compare one run with another: the window's export against the program, shards
// against the unsharded run, and a folder's full contents before and after a refused run. Tests
// that need a tmpfs mount, a non-root user or GNU parallel skip or stop early where those are
// missing.
struct Ran
{
    int status = -1;
    QString out;
    QString err;
};

// Waits up to timeout_ms, which is 60 seconds unless given. A run that is still going is killed
// and reaped, then returned with status -1 and err set to (timed out), so a hang fails the
// caller's status check instead of blocking the suite.
Ran run_render(const QStringList &arguments, int timeout_ms = 60000)
{
    QProcess process;
    process.start(QStringLiteral(TARVOLIN_RENDER_EXE), arguments);
    Ran ran;
    if (!process.waitForFinished(timeout_ms)) {
        process.kill();
        process.waitForFinished();
        ran.err = QStringLiteral("(timed out)");
        return ran;
    }
    // A crash is not a normal exit, so its exit code is ignored and status stays -1, which no row
    // expects.
    ran.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    ran.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    ran.err = QString::fromLocal8Bit(process.readAllStandardError());
    return ran;
}

QStringList entries(const QString &folder)
{
    // Names are sorted, so the listings of two folders compare equal when they hold the same
    // names. Hidden files are counted as well.
    return QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden,
                                  QDir::Name);
}

QByteArray read_all(const QString &path)
{
    QFile file(path);
    // A missing or unreadable file gives empty bytes, which fail is_whole_jpeg and differ from any
    // real mockup.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A JPEG written whole starts with SOI and ends with EOI.
bool is_whole_jpeg(const QByteArray &bytes)
{
    return bytes.startsWith("\xFF\xD8") && bytes.endsWith("\xFF\xD9");
}

} // namespace

class TestRenderCli : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void arguments_are_read_or_refused_data();
    void arguments_are_read_or_refused();
    void every_option_reaches_the_settings();
    void shards_partition_the_products_data();
    void shards_partition_the_products();
    void only_and_shard_combine();
    void settings_come_from_the_project_and_are_checked_against_its_products();

    void same_bytes_as_the_window_data();
    void same_bytes_as_the_window();
    void exit_status_and_message_data();
    void exit_status_and_message();
    void full_disk_fails_only_what_does_not_fit();
    void shards_together_write_the_unsharded_files();
    void report_and_skip_existing();
    void clashing_names_are_refused_with_nothing_written_data();
    void clashing_names_are_refused_with_nothing_written();
    void distinct_names_keep_products_apart_in_every_shard();
    void sigterm_finishes_in_flight_products_and_exits_143();

private:
    QString path(const QString &name) const { return dir->filePath(name); }
    // Writes a project of `count` products (`width` x `height`) into the temporary folder, every
    // third one with no boxes unless `all_boxed`; returns the project file's path.
    QString make_project(int count, int width, int height, bool all_boxed = false,
                         double scale = 0.75, int quality = 80,
                         const QString &suffix = QStringLiteral("web"));
    // Writes "named.tarvolin" with these products (paths relative to the temporary folder), each
    // with a box, suffix "web"; returns its path.
    QString make_named_project(const QStringList &products);

    std::unique_ptr<QTemporaryDir> dir;
};

void TestRenderCli::init()
{
    // Each test function gets a new temporary folder, and cleanup removes it again.
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
}

void TestRenderCli::cleanup()
{
    // Resetting the pointer removes the folder and everything the test wrote into it.
    dir.reset();
}

QString TestRenderCli::make_project(int count, int width, int height, bool all_boxed, double scale,
                                    int quality, const QString &suffix)
{
    QDir().mkpath(path(QStringLiteral("photos")));
    Project project;
    project.products_folder = path(QStringLiteral("photos"));
    const QString logo_a = write_photo_like_image(path(QStringLiteral("logo_a.png")), 40, 24, 7);
    const QString logo_b = write_solid_image(path(QStringLiteral("logo_b.png")), 30, 30,
                                             QColor(200, 20, 20, 160));
    project.logo_paths = { logo_a, logo_b };
    for (int i = 0; i < count; ++i) {
        // Names alternate by index with two digits: p00.jpg, p01.png, p02.jpg and so on. Each
        // photo gets its own seed, i + 1, so no two look alike.
        const QString name = QStringLiteral("p%1.%2")
                                     .arg(i, 2, 10, QLatin1Char('0'))
                                     .arg(i % 2 ? QStringLiteral("png") : QStringLiteral("jpg"));
        const QString product = write_photo_like_image(path(QStringLiteral("photos/") + name),
                                                       width, height, i + 1);
        project.shirt_paths.append(product);
        // Unless all_boxed is set, the products at i = 2, 5, 8 and so on get no placements. So 6
        // products give 4 mockups and 20 give 14, the counts that the tests below check.
        if (!all_boxed && i % 3 == 2)
            continue;
        // Each product gets two placements, with points and sizes scaled from the photo's width
        // and height. The second placement's fourth value, 17 + i, differs from product to
        // product.
        project.placements.insert(product,
                                  { PlacementData { 1, QPointF(width * 0.4, height * 0.5),
                                                    QSizeF(width * 0.3, height * 0.25), 0.0, logo_a,
                                                    PrintSettings {} },
                                    PlacementData { 2, QPointF(width * 0.6, height * 0.4),
                                                    QSizeF(width * 0.2, height * 0.3), 17.0 + i,
                                                    logo_b, PrintSettings {} } });
    }
    project.export_scale = scale;
    project.export_quality = quality;
    project.export_suffix = suffix;
    const QString file = path(QStringLiteral("shop.tarvolin"));
    // A failed save only produces a warning. The later load or render then fails the test that
    // needed the file.
    const auto error = project_file::save(project, file);
    if (error)
        qWarning("%s", qPrintable(*error));
    return file;
}

QString TestRenderCli::make_named_project(const QStringList &products)
{
    Project project;
    project.products_folder = path(QStringLiteral("photos"));
    const QString logo = write_solid_image(path(QStringLiteral("logo_n.png")), 20, 12,
                                           QColor(20, 90, 200, 200));
    project.logo_paths = { logo };
    int seed = 0;
    for (const QString &product : products) {
        // The product's folder is made first, so paths such as red/tee.jpg and blue/tee.jpg can
        // share a file name in different folders.
        QDir().mkpath(QFileInfo(path(product)).absolutePath());
        // ++seed gives every photo its own content, even when two products share a name.
        const QString photo = write_photo_like_image(path(product), 48, 36, ++seed);
        project.shirt_paths.append(photo);
        project.placements.insert(
                photo,
                { PlacementData { 2, QPointF(20.5, 17.0), QSizeF(14.0, 9.0), 8.0 + seed, logo,
                                  PrintSettings { Finish::Flat, 40, 85 } } });
    }
    project.export_scale = 1.25;
    project.export_quality = 77;
    project.export_suffix = QStringLiteral("web");
    const QString file = path(QStringLiteral("named.tarvolin"));
    const auto error = project_file::save(project, file);
    if (error)
        qWarning("%s", qPrintable(*error));
    return file;
}

void TestRenderCli::arguments_are_read_or_refused_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error"); // empty: accepted

    // Only the parser runs here, so p.tarvolin never has to exist.
    const QString p = QStringLiteral("p.tarvolin");
    const auto row = [&](const char *name, QStringList args, const QString &error) {
        QTest::newRow(name) << args << error;
    };
    row("project alone", { p }, {});
    row("unknown option", { p, QStringLiteral("--colour=red") },
        QStringLiteral("unknown option '--colour'"));
    row("unknown short", { p, QStringLiteral("-x") }, QStringLiteral("unknown option '-x'"));
    row("no project", { QStringLiteral("--quiet") }, QStringLiteral("no project given"));
    row("two projects", { p, p }, QStringLiteral("one project at a time"));
    row("value missing", { p, QStringLiteral("--out") },
        QStringLiteral("option '--out' needs a value"));
    row("flag with value", { p, QStringLiteral("--quiet=yes") }, QStringLiteral("takes no value"));
    // 0.5 and 4.0 are both accepted as bounds, while 4.01, nan and text are refused with the same
    // opening words.
    row("scale 0", { p, QStringLiteral("--scale"), QStringLiteral("0") },
        QStringLiteral("--scale must be a number from 0.5 to 4.0, not '0'"));
    row("scale 3", { p, QStringLiteral("--scale=3") }, {});
    row("scale 0.5", { p, QStringLiteral("--scale=0.5") }, {});
    row("scale 4.0", { p, QStringLiteral("--scale=4.0") }, {});
    row("scale 4.01", { p, QStringLiteral("--scale=4.01") }, QStringLiteral("--scale must be"));
    row("scale nan", { p, QStringLiteral("--scale=nan") }, QStringLiteral("--scale must be"));
    row("scale text", { p, QStringLiteral("--scale=big") }, QStringLiteral("--scale must be"));
    // Quality must be an integer from 1 to 100. 0 and 101 are out of range, and 9.5 is refused
    // because it is not a whole number.
    row("quality 101", { p, QStringLiteral("--quality=101") },
        QStringLiteral("--quality must be a whole number from 1 to 100, not '101'"));
    row("quality 0", { p, QStringLiteral("--quality=0") }, QStringLiteral("--quality must be"));
    row("quality 1", { p, QStringLiteral("--quality=1") }, {});
    row("quality fraction", { p, QStringLiteral("--quality=9.5") },
        QStringLiteral("--quality must be"));
    // The suffix rows take their expected text from mockup::suffix_problem, so the parser's
    // refusal must carry that function's exact wording.
    row("suffix climbs out", { p, QStringLiteral("--suffix=../x") },
        *mockup::suffix_problem(QStringLiteral("../x"), {}));
    // The value is given with spaces around it, yet the expected refusal is the one for '..', so
    // the surrounding spaces do not keep it from being refused.
    row("suffix dot dot", { p, QStringLiteral("--suffix"), QStringLiteral(" .. ") },
        *mockup::suffix_problem(QStringLiteral(".."), {}));
    row("suffix control", { p, QStringLiteral("--suffix=a\nb") },
        *mockup::suffix_problem(QStringLiteral("a\nb"), {}));
    // An empty suffix is accepted by the parser.
    row("suffix blank", { p, QStringLiteral("--suffix=") }, {});
    // K counts from 1. 0/3 and 4/3 are out of range, 1/0 has no shards, and 3/3 is the last valid
    // one. Words and a minus sign are refused as not K/N at all.
    row("shard 0/3", { p, QStringLiteral("--shard=0/3") },
        QStringLiteral("--shard K/N needs 1 <= K <= N, not '0/3'"));
    row("shard 4/3", { p, QStringLiteral("--shard=4/3") }, QStringLiteral("needs 1 <= K <= N"));
    row("shard 1/0", { p, QStringLiteral("--shard=1/0") }, QStringLiteral("needs 1 <= K <= N"));
    row("shard 3/3", { p, QStringLiteral("--shard=3/3") }, {});
    row("shard words", { p, QStringLiteral("--shard=two") }, QStringLiteral("--shard takes K/N"));
    row("shard negative", { p, QStringLiteral("--shard=-1/3") },
        QStringLiteral("--shard takes K/N"));
    // A class missing its ']' and the empty class '[]' both count as unclosed. A slash is refused,
    // and so is an empty pattern.
    row("glob unclosed", { p, QStringLiteral("--only=p[0-9.jpg") },
        QStringLiteral("'[' that is not closed"));
    row("glob empty class", { p, QStringLiteral("--only=[]") },
        QStringLiteral("'[' that is not closed"));
    row("glob with slash", { p, QStringLiteral("--only=a/*.jpg") },
        QStringLiteral("cannot contain '/'"));
    row("glob empty", { p, QStringLiteral("--only=") }, QStringLiteral("--only needs a pattern"));
    row("glob fine", { p, QStringLiteral("--only=p[0-4]*.jpg") }, {});
    // -j0 uses the short form with the value attached, and the accepted range is 1 to 64.
    row("jobs 0", { p, QStringLiteral("-j0") },
        QStringLiteral("--jobs must be a whole number from 1 to 64"));
    row("jobs 65", { p, QStringLiteral("--jobs=65") }, QStringLiteral("--jobs must be"));
    row("distinct names takes no value", { p, QStringLiteral("--distinct-names=yes") },
        QStringLiteral("option '--distinct-names' takes no value"));
    row("both overwrite modes",
        { p, QStringLiteral("--overwrite"), QStringLiteral("--skip-existing") },
        QStringLiteral("cannot be used together"));
    // --help and --version are accepted without a project path.
    row("help needs no project", { QStringLiteral("--help") }, {});
    row("version needs no project", { QStringLiteral("--version") }, {});
    // After --, an argument that starts with dashes is taken as the project path, not as an
    // option.
    row("dash dash", { QStringLiteral("--"), QStringLiteral("--odd.tarvolin") }, {});
}

void TestRenderCli::arguments_are_read_or_refused()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
    QString seen;
    // seen receives the error text, which is printed only when an assertion fails.
    const auto options = render_cli::parse_arguments(arguments, &seen);
    if (error.isEmpty()) {
        QVERIFY2(options, qPrintable(seen));
    } else {
        QVERIFY(!options);
        QVERIFY2(seen.contains(error), qPrintable(seen));
    }
}

void TestRenderCli::every_option_reaches_the_settings()
{
    QString error;
    // Options come in a mixed order and in both the --name value and --name=value forms. The whole
    // Options value must then equal the expected one, so a value read into the wrong field fails
    // the test.
    const auto options = render_cli::parse_arguments(
            { QStringLiteral("--out=o"), QStringLiteral("shop.tarvolin"), QStringLiteral("--scale"),
              QStringLiteral("1.5"), QStringLiteral("--quality=70"), QStringLiteral("--suffix"),
              QStringLiteral(" web "), QStringLiteral("--only=*.png"), QStringLiteral("--shard"),
              QStringLiteral("2/5"), QStringLiteral("-j3"), QStringLiteral("--skip-existing"),
              QStringLiteral("--report=r.json"), QStringLiteral("-q"),
              QStringLiteral("--distinct-names") },
            &error);
    QVERIFY2(options, qPrintable(error));
    render_cli::Options expected;
    expected.project_path = QStringLiteral("shop.tarvolin");
    expected.out_dir = QStringLiteral("o");
    expected.scale = 1.5;
    expected.quality = 70;
    // The suffix is kept exactly as typed, including its spaces.
    expected.suffix = QStringLiteral(" web ");
    expected.only_glob = QStringLiteral("*.png");
    expected.shard_index = 2;
    expected.shard_count = 5;
    expected.jobs = 3;
    expected.skip_existing = true;
    expected.report_path = QStringLiteral("r.json");
    expected.quiet = true;
    expected.distinct_names = true;
    QVERIFY(*options == expected);
}

void TestRenderCli::shards_partition_the_products_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("shards");
    // Shard K of N holds the positions p with p % N == K - 1. With 20 in 3, shard 1 holds 0, 3,
    // ..., 18 (7 products), shard 2 holds 1, 4, ..., 19 (7) and shard 3 holds 2, 5, ..., 17 (6).
    QTest::newRow("20 in 1") << 20 << 1;
    QTest::newRow("20 in 3") << 20 << 3;
    QTest::newRow("20 in 7") << 20 << 7;
    // With 2 products in 7 shards, shards 3 to 7 are empty. With 0 products every shard is empty,
    // and the expected list stays empty.
    QTest::newRow("2 in 7: empty shards") << 2 << 7;
    QTest::newRow("0 in 3") << 0 << 3;
}

void TestRenderCli::shards_partition_the_products()
{
    QFETCH(int, count);
    QFETCH(int, shards);
    QList<int> seen;
    // For each shard, the list is fetched twice and must match both times. Every position must
    // leave remainder K - 1 when divided by N, and the list must be in ascending order.
    for (int k = 1; k <= shards; ++k) {
        const QList<int> positions = render_cli::shard_positions(count, k, shards);
        QCOMPARE(render_cli::shard_positions(count, k, shards), positions); // stable
        for (const int position : positions)
            QCOMPARE(position % shards, k - 1);
        QVERIFY(std::is_sorted(positions.begin(), positions.end()));
        seen += positions;
    }
    std::sort(seen.begin(), seen.end());
    QList<int> all(count);
    std::iota(all.begin(), all.end(), 0);
    QCOMPARE(seen, all); // each product in exactly one shard
}

void TestRenderCli::only_and_shard_combine()
{
    Project project;
    // Positions in the project are a1.jpg 0, b2.png 1, a3.png 2, c4.jpg 3, a5.jpg 4 and A6.jpg 5.
    for (const char *name : { "a1.jpg", "b2.png", "a3.png", "c4.jpg", "a5.jpg", "A6.jpg" })
        project.shirt_paths.append(QStringLiteral("/photos/") + QLatin1String(name));
    render_cli::Options options;
    // a*.jpg selects a1.jpg and a5.jpg. a3.png has the wrong extension, and A6.jpg is left out
    // because the match is case-sensitive.
    options.only_glob = QStringLiteral("a*.jpg");
    QCOMPARE(render_cli::selected_products(project, options),
             (QStringList { QStringLiteral("/photos/a1.jpg"), QStringLiteral("/photos/a5.jpg") }));
    // The shard is taken by position in the whole project, then the pattern applies: a product
    // lands in the same shard whatever --only says.
    options.shard_index = 2;
    // Shard 2 of 2 holds positions 1, 3 and 5, which are b2.png, c4.jpg and A6.jpg. The pattern
    // [ab]?.* then keeps only b2.png, because c4 starts with c and A6 with a capital letter.
    options.shard_count = 2;
    options.only_glob = QStringLiteral("[ab]?.*");
    QCOMPARE(render_cli::selected_products(project, options),
             (QStringList { QStringLiteral("/photos/b2.png") }));
    // With no pattern, the shard alone decides which products are selected.
    options.only_glob.clear();
    QCOMPARE(render_cli::selected_products(project, options),
             (QStringList { QStringLiteral("/photos/b2.png"), QStringLiteral("/photos/c4.jpg"),
                            QStringLiteral("/photos/A6.jpg") }));
}

void TestRenderCli::settings_come_from_the_project_and_are_checked_against_its_products()
{
    Project project;
    // One product with a 240-character file name, long enough that a 20-character suffix no longer
    // fits after it.
    project.shirt_paths = { QStringLiteral("/photos/") + QString(240, QLatin1Char('x'))
                            + QStringLiteral(".jpg") };
    project.export_scale = 1.255;
    project.export_quality = 64;
    project.export_suffix = QStringLiteral("shop");
    QString error;
    render_cli::Options options;
    // Every option is left unset, so every setting comes from the project.
    auto settings = render_cli::resolve_settings(project, options, &error);
    QVERIFY2(settings, qPrintable(error));
    QCOMPARE(settings->scale, QString::number(1.255, 'f', 2).toDouble()); // as the dialog rounds
    QCOMPARE(settings->quality, 64);
    QCOMPARE(settings->suffix, QStringLiteral("shop"));

    options.scale = 2.0;
    options.quality = 9;
    // Scale and quality from the options replace the project's values. A suffix made only of
    // spaces counts as none and falls back to mockup.
    options.suffix = QStringLiteral("  ");
    settings = render_cli::resolve_settings(project, options, &error);
    QVERIFY2(settings, qPrintable(error));
    QCOMPARE(settings->scale, 2.0);
    QCOMPARE(settings->quality, 9);
    QCOMPARE(settings->suffix, QStringLiteral("mockup"));

    // A suffix that fits alone but not after this product's long name: the dialog's refusal.
    options.suffix = QString(20, QLatin1Char('s'));
    QVERIFY(!render_cli::resolve_settings(project, options, &error));
    // The error must be exactly the text that mockup::suffix_problem gives for this suffix and
    // these product paths.
    QCOMPARE(error, *mockup::suffix_problem(*options.suffix, project.shirt_paths));
}

void TestRenderCli::same_bytes_as_the_window_data()
{
    QTest::addColumn<QStringList>("options"); // for tarvolin-render
    QTest::addColumn<double>("scale"); // what the dialog is given; 0: the project's own
    QTest::addColumn<int>("quality");
    QTest::addColumn<QString>("suffix");
    // 0.0 and 0 mean the dialog is left as it opens, so both sides use the project's own settings.
    QTest::newRow("project's settings") << QStringList {} << 0.0 << 0 << QString();
    // The same overrides go to both the dialog and the program. --jobs=2 shows that rendering in
    // parallel does not change the bytes.
    QTest::newRow("overridden, two jobs")
            << QStringList { QStringLiteral("--scale=1.5"), QStringLiteral("--quality=60"),
                             QStringLiteral("--suffix=shop"), QStringLiteral("--jobs=2") }
            << 1.5 << 60 << QStringLiteral("shop");
}

void TestRenderCli::same_bytes_as_the_window()
{
    QFETCH(QStringList, options);
    QFETCH(double, scale);
    QFETCH(int, quality);
    QFETCH(QString, suffix);

    // Six products, with every third one unboxed, so each side should produce four mockups.
    const QString project_path = make_project(6, 160, 120);
    QString error;
    const std::optional<Project> project = project_file::load(project_path, &error);
    QVERIFY2(project, qPrintable(error));

    // The window's export, with scripted answers.
    const QString window_out = path(QStringLiteral("window"));
    QDir().mkpath(window_out);
    {
        MainWindow window;
        // Answers are queued before output_all runs: first the callback for the export dialog,
        // then the folder to export into.
        ScriptedPrompter *prompter = install_scripted_prompter(window);
        window.project = *project;
        // The callback changes the spin boxes and line edit only when the row gives a scale. It
        // then clicks Save and returns the dialog's result.
        prompter->dialogs.enqueue([&](QDialog *dialog) {
            if (scale > 0) {
                dialog->findChild<QDoubleSpinBox *>()->setValue(scale);
                dialog->findChild<QSpinBox *>()->setValue(quality);
                dialog->findChild<QLineEdit *>()->setText(suffix);
            }
            dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Save)->click();
            return dialog->result();
        });
        prompter->directories.enqueue(window_out);
        window.output_all();
        // The summary must say 4 of 6, because two products have no boxes.
        QVERIFY2(prompter->last_text().startsWith(
                         QStringLiteral("Export complete. Rendered: 4 / 6")),
                 qPrintable(prompter->last_text()));
    }

    // The window is destroyed before the program runs, and the program writes into its own folder,
    // which does not exist yet.
    const QString cli_out = path(QStringLiteral("cli"));
    const Ran ran
            = run_render(QStringList { project_path, QStringLiteral("--out"), cli_out } + options);
    QVERIFY2(ran.status == 0, qPrintable(ran.err));
    const QStringList files = entries(window_out);
    QCOMPARE(files.size(), 4);
    // Both runs must produce the same file names, and each file is then compared byte for byte.
    QCOMPARE(entries(cli_out), files);
    for (const QString &file : files) {
        const QByteArray bytes = read_all(QDir(cli_out).filePath(file));
        QVERIFY(is_whole_jpeg(bytes));
        QVERIFY2(bytes == read_all(QDir(window_out).filePath(file)), qPrintable(file));
    }
}

void TestRenderCli::exit_status_and_message_data()
{
    QTest::addColumn<QString>("setup"); // what to break
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");

    // Each setup breaks one thing. In these rows, status 2 is a refusal before anything is
    // written, and status 1 is a product that failed while the others were written, as the file
    // counts below confirm.
    QTest::newRow("fine") << QString() << QStringList {} << 0 << QString();
    QTest::newRow("unknown option") << QString() << QStringList { QStringLiteral("--frobnicate") }
                                    << 2 << QStringLiteral("unknown option '--frobnicate'");
    QTest::newRow("scale 0") << QString() << QStringList { QStringLiteral("--scale=0") } << 2
                             << QStringLiteral("--scale must be");
    QTest::newRow("quality 101") << QString() << QStringList { QStringLiteral("--quality=101") }
                                 << 2 << QStringLiteral("--quality must be");
    QTest::newRow("hostile suffix")
            << QString() << QStringList { QStringLiteral("--suffix=../../x") } << 2
            << QStringLiteral("The file name suffix cannot contain");
    QTest::newRow("missing project") << QStringLiteral("missing") << QStringList {} << 2
                                     << QStringLiteral("Cannot open the project");
    QTest::newRow("corrupt project") << QStringLiteral("corrupt") << QStringList {} << 2
                                     << QStringLiteral("Cannot open the project");
    QTest::newRow("output folder is a file") << QStringLiteral("out is file") << QStringList {} << 2
                                             << QStringLiteral("is not a folder");
    QTest::newRow("output folder under a file")
            << QStringLiteral("out under file") << QStringList {} << 2
            << QStringLiteral("cannot create the output folder");
    QTest::newRow("read-only output folder")
            << QStringLiteral("read-only out") << QStringList {} << 2
            << QStringLiteral("cannot write into the output folder");
    // Only p01.png is damaged, so it fails with status 1 while the other two products render.
    QTest::newRow("damaged photo") << QStringLiteral("damaged photo") << QStringList {} << 1
                                   << QStringLiteral("Failed to render p01.png: ");
}

void TestRenderCli::exit_status_and_message()
{
    QFETCH(QString, setup);
    QFETCH(QStringList, options);
    QFETCH(int, status);
    QFETCH(QString, message);

    // Three products, all boxed, so a clean run writes three mockups.
    QString project = make_project(3, 64, 48, true);
    QString out = path(QStringLiteral("out"));
    if (setup == u"missing") {
        project = path(QStringLiteral("nothing.tarvolin"));
    } else if (setup == u"corrupt") {
        QFile file(project);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The project file is cut off partway through, so loading it fails.
        file.write("{\"format\": \"tarvolin-project\", \"version\": 1, \"products\": [tr");
    } else if (setup == u"out is file" || setup == u"out under file") {
        QFile file(out);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // out stays an empty regular file. For the deeper row, the output folder is placed below
        // that file.
        if (setup == u"out under file")
            out += QStringLiteral("/deeper");
    } else if (setup == u"read-only out") {
        // Root writes past the folder's permissions, so this row could not fail the way it
        // expects.
        if (::geteuid() == 0)
            QSKIP("root writes into a read-only folder");
        QVERIFY(QDir().mkpath(out));
        // The owner may list and enter the folder but not write into it.
        QVERIFY(QFile::setPermissions(out, QFile::ReadOwner | QFile::ExeOwner));
    } else if (setup == u"damaged photo") {
        QFile file(path(QStringLiteral("photos/p01.png")));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The photo's bytes are replaced with a short string, so the file no longer holds the
        // image that make_project wrote.
        file.write("\x89PNG\r\n\x1a\n broken");
    }

    const Ran ran = run_render(QStringList { project, QStringLiteral("--out=") + out } + options);
    QCOMPARE(ran.status, status);
    if (message.isEmpty()) {
        QVERIFY2(ran.err.isEmpty(), qPrintable(ran.err));
    } else {
        QVERIFY2(ran.err.contains(message), qPrintable(ran.err));
        // Refusals carry the program's name as a prefix, while failures of a single product start
        // with Failed to render.
        QVERIFY2(ran.err.startsWith(QStringLiteral("tarvolin-render: "))
                         || ran.err.startsWith(QStringLiteral("Failed to render")),
                 qPrintable(ran.err));
    }
    // A refused run writes nothing on stdout.
    if (status == 2)
        QVERIFY2(ran.out.isEmpty(), qPrintable(ran.out));
    // Whatever happened, the output folder holds whole mockups and nothing else.
    if (QFileInfo(out).isDir()) {
        const QStringList files = entries(out);
        // A clean run leaves 3 files, one failed product leaves 2, and a refusal leaves none. An
        // out that is not a folder skips this block through the isDir check.
        QCOMPARE(files.size(), status == 0 ? 3 : status == 1 ? 2 : 0); // one failed, or none
        for (const QString &file : files) {
            QVERIFY2(file.endsWith(QStringLiteral("_web.jpg")), qPrintable(file));
            QVERIFY(is_whole_jpeg(read_all(QDir(out).filePath(file))));
        }
    }
}

void TestRenderCli::full_disk_fails_only_what_does_not_fit()
{
    // Two small products fit on the disk; a large one at scale 4 does not.
    QString project_path = make_project(2, 64, 48, true);
    QString error;
    std::optional<Project> project = project_file::load(project_path, &error);
    QVERIFY2(project, qPrintable(error));
    // A 400 x 400 photo is inserted at index 1, between the two small ones, with the first
    // product's placements copied to it.
    const QString big = write_photo_like_image(path(QStringLiteral("photos/big.png")), 400, 400, 3);
    project->shirt_paths.insert(1, big);
    project->placements.insert(big, project->placements.value(project->shirt_paths.first()));
    // The project file is saved again, so the program reads all three products.
    QVERIFY(!project_file::save(*project, project_path));

    const QString out = path(QStringLiteral("out"));
    QDir().mkpath(out);
    // A 128k tmpfs is mounted over out, and the test is skipped where it cannot be mounted.
    TmpfsMount disk(out, QStringLiteral("size=128k"));
    if (!disk.mounted)
        QSKIP("no tmpfs can be mounted here");
    const Ran ran = run_render({ project_path, QStringLiteral("--out=") + out,
                                 QStringLiteral("--scale=4"), QStringLiteral("-q") });
    QCOMPARE(ran.status, 1);
    QVERIFY2(
            ran.err.startsWith(QStringLiteral("Failed to render big.png: No space left on device")),
            qPrintable(ran.err));
    // Only the two small mockups remain, so the large one left no partial file behind, and both
    // survivors must be whole.
    QCOMPARE(entries(out),
             (QStringList { QStringLiteral("p00_web.jpg"), QStringLiteral("p01_web.jpg") }));
    for (const QString &file : entries(out))
        QVERIFY(is_whole_jpeg(read_all(QDir(out).filePath(file))));
}

void TestRenderCli::shards_together_write_the_unsharded_files()
{
    // Twenty products with every third one unboxed, which gives the 14 mockups checked below.
    const QString project = make_project(20, 48, 36);
    const QString whole = path(QStringLiteral("whole"));
    QVERIFY(run_render({ project, QStringLiteral("--out=") + whole, QStringLiteral("-q") }).status
            == 0);
    const QStringList expected = entries(whole);
    QCOMPARE(expected.size(), 14); // 20 products, every third without boxes

    // For 1, 3 and 7 shards, each shard writes into its own folder. A name that turns up in two
    // shards, or bytes that differ from the whole run, fail the test.
    for (const int n : { 1, 3, 7 }) {
        QSet<QString> seen;
        for (int k = 1; k <= n; ++k) {
            const QString out = path(QStringLiteral("shard_%1_%2").arg(k).arg(n));
            const Ran ran = run_render({ project, QStringLiteral("--out=") + out,
                                         QStringLiteral("--shard=%1/%2").arg(k).arg(n) });
            QVERIFY2(ran.status == 0, qPrintable(ran.err));
            for (const QString &file : entries(out)) {
                QVERIFY2(!seen.contains(file), qPrintable(file)); // never rendered twice
                seen.insert(file);
                QVERIFY(read_all(QDir(out).filePath(file)) == read_all(QDir(whole).filePath(file)));
            }
        }
        // Together, the shards must write every file of the whole run and nothing more.
        QCOMPARE(seen, QSet<QString>(expected.begin(), expected.end()));
    }

    // The same through GNU parallel, all shards into one folder, where it is installed.
    const QString parallel = QStandardPaths::findExecutable(QStringLiteral("parallel"));
    if (parallel.isEmpty()) {
        qInfo("GNU parallel is not installed: the run through it is not checked");
        return;
    }
    const QString together = path(QStringLiteral("parallel"));
    QProcess process;
    // --will-cite silences parallel's citation notice. The {} in --shard={}/4 is replaced by each
    // of 1 to 4 listed after :::, so four runs write into one shared folder.
    process.start(parallel,
                  { QStringLiteral("--will-cite"), QStringLiteral(TARVOLIN_RENDER_EXE), project,
                    QStringLiteral("--out=") + together, QStringLiteral("-q"),
                    QStringLiteral("--shard={}/4"), QStringLiteral(":::"), QStringLiteral("1"),
                    QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4") });
    QVERIFY(process.waitForFinished(60000));
    // Exit code 0 from parallel requires every shard run to succeed.
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(entries(together), expected);
}

void TestRenderCli::report_and_skip_existing()
{
    const QString project = make_project(4, 48, 36);
    // p01's garment box, corrected by the user, is kept in the project; the others have none.
    const QRectF garment(0.125, 0.0625, 0.6875, 0.8125);
    {
        QString error;
        std::optional<Project> stored = project_file::load(project, &error);
        QVERIFY2(stored, qPrintable(error));
        // Index 1 is p01.png, and the report below lists this box with corrected set to true.
        stored->garments.insert(stored->shirt_paths.at(1), GarmentRecord { garment, true });
        QCOMPARE(project_file::save(*stored, project), std::nullopt);
    }
    const QString out = path(QStringLiteral("out"));
    const QString report = path(QStringLiteral("report.json"));
    // -j2 renders two products at a time, yet stdout and the report must still cover all four.
    const Ran first = run_render({ project, QStringLiteral("--out=") + out,
                                   QStringLiteral("--report=") + report, QStringLiteral("-j2") });
    QVERIFY2(first.status == 0, qPrintable(first.err));
    // Not a terminal: one line per product.
    QCOMPARE(first.out.count(QStringLiteral("\n[")) + int(first.out.startsWith(u'[')), 4);

    QJsonObject root = QJsonDocument::fromJson(read_all(report)).object();
    // p02 has no boxes, so 3 are written and 1 is skipped.
    QCOMPARE(root.value(QStringLiteral("written")).toInt(), 3);
    QCOMPARE(root.value(QStringLiteral("skipped")).toInt(), 1);
    QCOMPARE(root.value(QStringLiteral("failed")).toInt(), 0);
    QJsonArray products = root.value(QStringLiteral("products")).toArray();
    QCOMPARE(products.size(), 4);
    // The products array follows project order, so index 2 is p02, skipped for having no boxes.
    QCOMPARE(products.at(2)[QStringLiteral("outcome")].toString(), QStringLiteral("skipped"));
    QCOMPARE(products.at(2)[QStringLiteral("reason")].toString(), QStringLiteral("no boxes"));
    const QString first_output = products.at(0)[QStringLiteral("output")].toString();
    QCOMPARE(products.at(0)[QStringLiteral("outcome")].toString(), QStringLiteral("written"));
    QCOMPARE(QFileInfo(first_output).fileName(), QStringLiteral("p00_web.jpg"));
    QVERIFY(QFileInfo::exists(first_output));
    // The stored garment box, as fractions of the photo; a product without one lists none.
    QCOMPARE(products.at(1)[QStringLiteral("garment")].toObject(),
             (QJsonObject { { QStringLiteral("left"), garment.left() },
                            { QStringLiteral("top"), garment.top() },
                            { QStringLiteral("width"), garment.width() },
                            { QStringLiteral("height"), garment.height() },
                            { QStringLiteral("corrected"), true } }));
    for (const int i : { 0, 2, 3 })
        QVERIFY(!products.at(i).toObject().contains(QStringLiteral("garment")));

    // A mockup deleted, one damaged by hand: --skip-existing writes only the missing one, leaves
    // the other as it is, and reports both.
    QVERIFY(QFile::remove(QDir(out).filePath(QStringLiteral("p01_web.jpg"))));
    {
        QFile file(QDir(out).filePath(QStringLiteral("p03_web.jpg")));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("mine");
    }
    QFile::remove(path(QStringLiteral("photos/p00.jpg"))); // fails if it is rendered again
    const Ran second = run_render({ project, QStringLiteral("--out=") + out, QStringLiteral("-q"),
                                    QStringLiteral("--skip-existing"),
                                    QStringLiteral("--report=") + report });
    // Expected outcome: p01 is written again, p00 and p03 are skipped because their mockups exist,
    // and p02 is skipped for having no boxes, giving 1 written and 3 skipped. p00's photo is gone,
    // so rendering it would have failed the run.
    QVERIFY2(second.status == 0, qPrintable(second.err));
    // With -q, stdout stays empty.
    QVERIFY2(second.out.isEmpty(), qPrintable(second.out));
    QCOMPARE(read_all(QDir(out).filePath(QStringLiteral("p03_web.jpg"))), QByteArray("mine"));
    QVERIFY(is_whole_jpeg(read_all(QDir(out).filePath(QStringLiteral("p01_web.jpg")))));
    root = QJsonDocument::fromJson(read_all(report)).object();
    QCOMPARE(root.value(QStringLiteral("written")).toInt(), 1);
    QCOMPARE(root.value(QStringLiteral("skipped")).toInt(), 3);
    products = root.value(QStringLiteral("products")).toArray();
    QCOMPARE(products.at(0)[QStringLiteral("reason")].toString(),
             QStringLiteral("the mockup exists"));

    // Without --skip-existing (the window's way) the missing photo now fails, as the window says.
    const Ran third = run_render({ project, QStringLiteral("--out=") + out, QStringLiteral("-q"),
                                   QStringLiteral("--report=") + report });
    // p00's photo is missing, so the run exits with status 1, and the error stored in the report
    // must also appear on stderr.
    QCOMPARE(third.status, 1);
    QVERIFY2(third.err.startsWith(QStringLiteral("Failed to render p00.jpg: ")),
             qPrintable(third.err));
    root = QJsonDocument::fromJson(read_all(report)).object();
    QCOMPARE(root.value(QStringLiteral("failed")).toInt(), 1);
    products = root.value(QStringLiteral("products")).toArray();
    QCOMPARE(products.at(0)[QStringLiteral("outcome")].toString(), QStringLiteral("failed"));
    QVERIFY(third.err.contains(products.at(0)[QStringLiteral("error")].toString()));
}

void TestRenderCli::clashing_names_are_refused_with_nothing_written_data()
{
    QTest::addColumn<QStringList>("products"); // relative to the temporary folder
    QTest::addColumn<QString>("out");
    QTest::addColumn<QStringList>("options"); // "@" stands for the temporary folder
    QTest::addColumn<QStringList>("said");

    const auto row = [](const char *name, QStringList products, const char *out,
                        QStringList options, QStringList said) {
        QTest::newRow(name) << products << QString::fromUtf8(out) << options << said;
    };
    // The message must name both products, say that nothing was written, and point to
    // --distinct-names.
    row("a.jpg and a.png", { "photos/a.jpg", "photos/a.png", "photos/b.jpg" }, "out", {},
        { "the mockups of a.jpg and a.png would both be named a_web.jpg", "Nothing was written.",
          "With --distinct-names" });
    // For products in different folders, the message shows each one with its folder.
    row("two folders' tee.jpg", { "red/tee.jpg", "blue/tee.jpg" }, "out", {},
        { "/red/tee.jpg and ", "/blue/tee.jpg would both be named tee_web.jpg" });
    // Shard 2/2 holds only a.png, yet its clash with a.jpg from shard 1 is still refused.
    row("a shard refuses what the run together would share", { "photos/a.jpg", "photos/a.png" },
        "out", { "--shard=2/2" }, { "a.jpg and a.png would both be named a_web.jpg" });
    // The output goes into photos, where a_web.jpg is itself a product, so a.jpg's mockup would
    // overwrite it.
    row("a mockup onto a photo", { "photos/a.jpg", "photos/a_web.jpg" }, "photos", {},
        { "the mockup of a.jpg would replace the product photo " });
    // With --distinct-names, b.png's mockup is named b_png_web.jpg, which is a product photo in
    // this project.
    row("names kept apart onto a photo", { "photos/b.jpg", "photos/b.png", "photos/b_png_web.jpg" },
        "photos", { "--distinct-names" },
        { "the mockup of b.png would replace the product photo " });
    // The report path is the project file itself.
    row("the report onto the project", { "photos/a.jpg" }, "out", { "--report=@/named.tarvolin" },
        { "the report would replace the project file " });
    // The report path detours through .., so the clash is found only when both paths are compared
    // after normalising.
    row("the report onto a mockup", { "photos/a.jpg", "photos/b.jpg" }, "out",
        { "--report=@/out/../out/b_web.jpg" }, { "the report would replace the mockup of b.jpg" });
}

void TestRenderCli::clashing_names_are_refused_with_nothing_written()
{
    QFETCH(QStringList, products);
    QFETCH(QString, out);
    QFETCH(QStringList, options);
    QFETCH(QStringList, said);

    const QString project = make_named_project(products);
    // Every file and folder with its bytes, before and after.
    const auto snapshot = [&] {
        QMap<QString, QByteArray> files;
        QDirIterator it(dir->path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            files.insert(file, it.fileInfo().isDir() ? QByteArray("folder") : read_all(file));
        }
        return files;
    };
    const auto before = snapshot();
    QStringList arguments { project, QStringLiteral("--out=") + path(out), QStringLiteral("-j2") };
    for (const QString &option : options)
        arguments.append(QString(option).replace(QLatin1Char('@'), dir->path()));
    const Ran ran = run_render(arguments);
    QCOMPARE(ran.status, 2);
    QVERIFY2(ran.out.isEmpty(), qPrintable(ran.out));
    QVERIFY2(ran.err.startsWith(QStringLiteral("tarvolin-render: Exporting would overwrite")),
             qPrintable(ran.err));
    for (const QString &words : said)
        QVERIFY2(ran.err.contains(words), qPrintable(ran.err));
    // Nothing anywhere under the folder may have been created, changed or removed.
    QCOMPARE(snapshot(), before);
}

void TestRenderCli::distinct_names_keep_products_apart_in_every_shard()
{
    // A project without shared names: the flag changes no name.
    const QString plain = make_project(3, 48, 36, true);
    const QString plain_out = path(QStringLiteral("plain"));
    const Ran unshared = run_render({ plain, QStringLiteral("--out=") + plain_out,
                                      QStringLiteral("--distinct-names"), QStringLiteral("-q") });
    QVERIFY2(unshared.status == 0, qPrintable(unshared.err));
    QCOMPARE(entries(plain_out),
             (QStringList { QStringLiteral("p00_web.jpg"), QStringLiteral("p01_web.jpg"),
                            QStringLiteral("p02_web.jpg") }));

    // Order matters here: a.jpg is 0, b.jpg 1, a.png 2, red/tee.jpg 3 and blue/tee.jpg 4.
    const QString project
            = make_named_project({ QStringLiteral("photos/a.jpg"), QStringLiteral("photos/b.jpg"),
                                   QStringLiteral("photos/a.png"), QStringLiteral("red/tee.jpg"),
                                   QStringLiteral("blue/tee.jpg") });
    // Shared names gain their extension, and tee.jpg also gains its folder's name, while b.jpg
    // shares nothing and keeps b_web.jpg. The list is sorted by name to match entries.
    const QStringList expected { QStringLiteral("a_jpg_web.jpg"), QStringLiteral("a_png_web.jpg"),
                                 QStringLiteral("b_web.jpg"),
                                 QStringLiteral("tee_jpg_blue_web.jpg"),
                                 QStringLiteral("tee_jpg_red_web.jpg") };
    const QString whole = path(QStringLiteral("whole"));
    const QString report = path(QStringLiteral("whole.json"));
    const Ran ran = run_render({ project, QStringLiteral("--out=") + whole,
                                 QStringLiteral("--distinct-names"), QStringLiteral("-q"),
                                 QStringLiteral("--report=") + report });
    QVERIFY2(ran.status == 0, qPrintable(ran.err));
    QCOMPARE(entries(whole), expected);
    const QJsonArray reported = QJsonDocument::fromJson(read_all(report))
                                        .object()
                                        .value(QStringLiteral("products"))
                                        .toArray();
    // Entry 2 of the report is a.png, so the report follows project order rather than file-name
    // order.
    QCOMPARE(QFileInfo(reported.at(2)[QStringLiteral("output")].toString()).fileName(),
             QStringLiteral("a_png_web.jpg"));

    // Each shard names its products as the whole run does, whatever products the others hold.
    const QString shards = path(QStringLiteral("shards"));
    // Both shards write into one folder. Shard 1 holds positions 0, 2 and 4 (a.jpg, a.png,
    // blue/tee.jpg), and shard 2 holds 1 and 3 (b.jpg, red/tee.jpg). So red/tee.jpg gets its
    // distinct name even though the product it clashes with is rendered elsewhere.
    for (const QString &shard : { QStringLiteral("1/2"), QStringLiteral("2/2") }) {
        const Ran part = run_render({ project, QStringLiteral("--out=") + shards,
                                      QStringLiteral("--shard=") + shard,
                                      QStringLiteral("--distinct-names"), QStringLiteral("-q") });
        QVERIFY2(part.status == 0, qPrintable(part.err));
    }
    QCOMPARE(entries(shards), expected);
    // Each shard's bytes must match those of the whole run.
    for (const QString &file : expected) {
        const QByteArray bytes = read_all(QDir(shards).filePath(file));
        QVERIFY(is_whole_jpeg(bytes));
        QVERIFY2(bytes == read_all(QDir(whole).filePath(file)), qPrintable(file));
    }
}

void TestRenderCli::sigterm_finishes_in_flight_products_and_exits_143()
{
    // Sixty boxed products of 480 x 360, rendered with two jobs, so the run lasts long enough to
    // be stopped partway.
    const int count = 60;
    const QString project = make_project(count, 480, 360, true);
    const QString out = path(QStringLiteral("out"));
    QDir().mkpath(out);
    QProcess process;
    process.start(QStringLiteral(TARVOLIN_RENDER_EXE),
                  { project, QStringLiteral("--out=") + out, QStringLiteral("--jobs=2") });
    QVERIFY(process.waitForStarted());
    // Wait for the first whole mockup, then stop the run.
    QElapsedTimer clock;
    clock.start();
    // Becomes true once any file ending in _web.jpg is listed.
    const auto any_mockup = [&] {
        const QStringList files = entries(out);
        return std::any_of(files.begin(), files.end(),
                           [](const QString &f) { return f.endsWith(QStringLiteral("_web.jpg")); });
    };
    // Polls every 2 ms for at most 30 seconds, while the program is still running.
    while (!any_mockup() && clock.elapsed() < 30000 && process.state() == QProcess::Running)
        QTest::qWait(2);
    // If the run has already ended, stopping it partway cannot be tested, so the test fails here.
    QVERIFY(process.state() == QProcess::Running);
    ::kill(pid_t(process.processId()), SIGTERM);
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    // 143 is 128 plus SIGTERM's signal number 15. The program must return it through a normal
    // exit, not by being killed.
    QCOMPARE(process.exitCode(), 143);
    QVERIFY(process.readAllStandardError().contains("Stopped by SIGTERM"));

    const QStringList files = entries(out);
    // At least one mockup and fewer than all 60 show that the run really stopped early.
    QVERIFY2(!files.isEmpty() && files.size() < count, qPrintable(files.join(u' ')));
    for (const QString &file : files) {
        QVERIFY2(file.endsWith(QStringLiteral("_web.jpg")), qPrintable(file)); // no temporary file
        QVERIFY2(is_whole_jpeg(read_all(QDir(out).filePath(file))), qPrintable(file));
    }
}

TARVOLIN_TEST_MAIN(TestRenderCli)

#include "tst_render_cli.moc"
