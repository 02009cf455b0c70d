// What tarvolin-render checks before it renders anything: the output folder (made when missing,
// with the system's reason when it cannot be made or written) and the report's place (its folder,
// and a name that is not a regular file), so a run that could not finish is refused at once and
// writes nothing.

#include "export/render_runner.h"
#include "model/project_file.h"

#include "test_images.h"
#include "test_main.h"
#include "tmpfs_mount.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// Tests the checks that tarvolin-render makes before it renders anything.
// render_runner::output_folder_problem and render_runner::report_problem are called directly on
// places that arrange builds under a fresh temporary folder, and render_runner::run_command_line
// is run in this process with its standard error caught in a file. Each data row names a setup,
// the path to check and the words expected, and an empty expectation means no problem may be
// reported. arrange must run before the check, and a row whose setup cannot be made here, such as
// a tmpfs mount or a device node, is skipped rather than failed.
QStringList entries(const QString &folder)
{
    // QDir::Hidden and QDir::System are included so that dot files, named pipes and device nodes
    // are listed too. Without them, a fifo or device left behind by a check would not change the
    // before and after listings. Sorting by name makes two listings comparable with QCOMPARE.
    return QDir(folder).entryList(
            QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden | QDir::System, QDir::Name);
}

bool write_all(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // This is true only when the file opens, is cut to empty and every byte is written. A short
    // write counts as failure, so arrange reports a setup that it could not make.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
            && file.write(bytes) == bytes.size();
}

// What the whole program printed on its standard error, and its exit status.
struct Ran
{
    // This stays -1 when the capture file cannot be opened and the program is never run, and that
    // fails the caller's status comparison.
    int status = -1;
    QString err;
};

// Runs the command line inside this process, with file descriptor 2 pointed at a temporary file
// for the length of the run, so whatever the program writes to stderr can be read back afterwards.
Ran run_in_process(const QStringList &arguments)
{
    QTemporaryFile captured;
    if (!captured.open())
        return {};
    // Flushing before the swap keeps earlier buffered output out of the capture. The flush after
    // the run makes sure the program's own output reaches the file before the real descriptor is
    // restored.
    std::fflush(stderr);
    // A duplicate of the real stderr is kept so that dup2 can put it back, after which the
    // duplicate is closed.
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(captured.handle(), STDERR_FILENO);
    Ran ran;
    ran.status = render_runner::run_command_line(arguments);
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    // The program wrote through the raw descriptor, not through this QFile, so the file is rewound
    // before its whole contents are read.
    captured.seek(0);
    ran.err = QString::fromLocal8Bit(captured.readAll());
    return ran;
}

} // namespace

class TestRenderChecks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();

    void output_folder_says_why_data();
    void output_folder_says_why();
    void report_place_is_checked_data();
    void report_place_is_checked();
    void a_run_that_cannot_report_renders_nothing_data();
    void a_run_that_cannot_report_renders_nothing();

private:
    QString path(const QString &name) const { return dir->filePath(name); }
    // Sets up what a row names under the temporary folder; false (with a skip) when it cannot be
    // made here. `mount` holds a file system mounted for the row.
    bool arrange(const QString &setup, std::unique_ptr<TmpfsMount> &mount);

    std::unique_ptr<QTemporaryDir> dir;
};

void TestRenderChecks::init()
{
    // Each test function gets a new folder, and replacing the pointer removes the previous one.
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
}

bool TestRenderChecks::arrange(const QString &setup, std::unique_ptr<TmpfsMount> &mount)
{
    // The report's name is encoded once as bytes for the POSIX calls below.
    const QByteArray report = QFile::encodeName(path(QStringLiteral("report.json")));
    if (setup == u"file") {
        // This writes a regular file named out, so an output folder cannot be made there or
        // anywhere below it.
        return write_all(path(QStringLiteral("out")), "a file");
    } else if (setup == u"read-only") {
        QDir().mkpath(path(QStringLiteral("ro")));
        // Mounts a small read-only tmpfs over ro. If the mount fails, mounted is false and the row
        // is skipped.
        mount = std::make_unique<TmpfsMount>(path(QStringLiteral("ro")),
                                             QStringLiteral("ro,size=64k"));
        return mount->mounted;
    } else if (setup == u"fifo") {
        return ::mkfifo(report.constData(), 0600) == 0;
    } else if (setup == u"device") {
        // Puts a character device node where the report goes. If mknod fails here, the row is
        // skipped.
        return ::mknod(report.constData(), S_IFCHR | 0600, makedev(1, 3)) == 0;
    } else if (setup == u"folder") {
        return QDir().mkpath(path(QStringLiteral("report.json")));
    } else if (setup == u"link to fifo") {
        // Makes a named pipe called pipe and a symbolic link report.json that points at it, so the
        // check must follow the link to see what lies behind the name.
        return ::mkfifo(QFile::encodeName(path(QStringLiteral("pipe"))).constData(), 0600) == 0
                && QFile::link(path(QStringLiteral("pipe")), path(QStringLiteral("report.json")));
    } else if (setup == u"earlier report") {
        // Writes an existing regular report, which the check must accept as a file it may replace.
        return write_all(path(QStringLiteral("report.json")), "{}");
    }
    // An empty or unknown setup arranges nothing.
    return true;
}

void TestRenderChecks::output_folder_says_why_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("folder"); // under the temporary folder
    QTest::addColumn<QString>("said"); // empty: fine; %1 is the folder

    // Two levels below out are missing. The check must create all of them and report nothing, and
    // the test then confirms the folder exists.
    QTest::newRow("missing, made") << QString() << QStringLiteral("out/a/b") << QString();
    QTest::newRow("a file") << QStringLiteral("file") << QStringLiteral("out")
                            << QStringLiteral("the output folder %1 is not a folder");
    // out is a file, so creating out/mockups fails, and the system's reason follows the colon.
    QTest::newRow("under a file") << QStringLiteral("file") << QStringLiteral("out/mockups")
                                  << QStringLiteral(
                                             "cannot create the output folder %1: not a directory");
    QTest::newRow("on a read-only file system")
            << QStringLiteral("read-only") << QStringLiteral("ro")
            << QStringLiteral("cannot write into the output folder %1: read-only file system");
    // This uses the same read-only mount as the row above. A folder that already exists fails the
    // write test, while a folder that still has to be made fails on creation, and each case has
    // its own wording.
    QTest::newRow("made on a read-only file system")
            << QStringLiteral("read-only") << QStringLiteral("ro/new/deeper")
            << QStringLiteral("cannot create the output folder %1: read-only file system");
}

void TestRenderChecks::output_folder_says_why()
{
    QFETCH(QString, setup);
    QFETCH(QString, folder);
    QFETCH(QString, said);
    // Declared inside the test so that a mounted tmpfs is unmounted when the function returns,
    // after the check has run.
    std::unique_ptr<TmpfsMount> mount;
    if (!arrange(setup, mount))
        QSKIP("this file system cannot be made here");
    const QString out = path(folder);
    const std::optional<QString> problem = render_runner::output_folder_problem(out);
    // When said is empty, the expected text is empty too, so any reported problem fails the row.
    // Otherwise %1 becomes the full path of the folder.
    QCOMPARE(problem.value_or(QString()), said.isEmpty() ? QString() : said.arg(out));
    if (said.isEmpty())
        QVERIFY(QFileInfo(out).isDir());
}

void TestRenderChecks::report_place_is_checked_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("report"); // under the temporary folder
    QTest::addColumn<QString>("said"); // empty: fine; %1 the report, %2 its folder

    QTest::newRow("new") << QString() << QStringLiteral("report.json") << QString();
    QTest::newRow("an earlier report is replaced")
            << QStringLiteral("earlier report") << QStringLiteral("report.json") << QString();
    // Nothing is made for none, so the report's folder is missing, and %2 is that folder's
    // absolute path.
    QTest::newRow("folder missing")
            << QString() << QStringLiteral("none/report.json")
            << QStringLiteral("Cannot write the report %1: the folder %2 does not exist");
    QTest::newRow("folder is a file")
            << QStringLiteral("file") << QStringLiteral("out/report.json")
            << QStringLiteral("Cannot write the report %1: %2 is not a folder");
    QTest::newRow("read-only file system")
            << QStringLiteral("read-only") << QStringLiteral("ro/report.json")
            << QStringLiteral("Cannot write the report %1: cannot write into the folder %2: "
                              "read-only file system");
    // In the pipe, device and folder rows, %1 appears twice, standing both for the report and for
    // what already occupies its name.
    QTest::newRow("named pipe") << QStringLiteral("fifo") << QStringLiteral("report.json")
                                << QStringLiteral("Cannot write the report %1: %1 is a named "
                                                  "pipe, not a regular file, so it is not "
                                                  "replaced.");
    QTest::newRow("device") << QStringLiteral("device") << QStringLiteral("report.json")
                            << QStringLiteral("Cannot write the report %1: %1 is a device, not a "
                                              "regular file, so it is not replaced.");
    QTest::newRow("folder") << QStringLiteral("folder") << QStringLiteral("report.json")
                            << QStringLiteral("Cannot write the report %1: %1 is a folder, not a "
                                              "regular file, so it is not replaced.");
    // report.json is itself a symbolic link, but the message names what the link leads to.
    QTest::newRow("link to a named pipe")
            << QStringLiteral("link to fifo") << QStringLiteral("report.json")
            << QStringLiteral("Cannot write the report %1: %1 is a link to a named pipe, not to "
                              "a regular file, so it is not replaced.");
}

void TestRenderChecks::report_place_is_checked()
{
    QFETCH(QString, setup);
    QFETCH(QString, report);
    QFETCH(QString, said);
    std::unique_ptr<TmpfsMount> mount;
    if (!arrange(setup, mount))
        QSKIP("this file system or file cannot be made here");
    const QString target = path(report);
    // Taken before the check, so the comparison afterwards shows that no probe file or folder was
    // left behind.
    const QStringList before = entries(dir->path());
    const std::optional<QString> problem = render_runner::report_problem(target);
    QCOMPARE(problem.value_or(QString()),
             said.isEmpty() ? QString() : said.arg(target, QFileInfo(target).absolutePath()));
    QCOMPARE(entries(dir->path()), before); // only looked at
}

void TestRenderChecks::a_run_that_cannot_report_renders_nothing_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("report");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("said");

    // The fine row requires status 0, nothing on stderr, exactly one mockup and a report file.
    QTest::newRow("fine") << QString() << QStringLiteral("out") << QStringLiteral("report.json")
                          << 0 << QString();
    QTest::newRow("report onto a named pipe")
            << QStringLiteral("fifo") << QStringLiteral("out") << QStringLiteral("report.json") << 2
            << QStringLiteral("is a named pipe, not a regular file");
    QTest::newRow("report onto a device")
            << QStringLiteral("device") << QStringLiteral("out") << QStringLiteral("report.json")
            << 2 << QStringLiteral("is a device, not a regular file");
    QTest::newRow("report into a missing folder")
            << QString() << QStringLiteral("out") << QStringLiteral("gone/report.json") << 2
            << QStringLiteral("does not exist");
    // Here the report's place is fine, but the output folder under the read-only mount cannot be
    // made.
    QTest::newRow("output on a read-only file system")
            << QStringLiteral("read-only") << QStringLiteral("ro/out")
            << QStringLiteral("report.json") << 2
            << QStringLiteral("cannot create the output folder");
}

void TestRenderChecks::a_run_that_cannot_report_renders_nothing()
{
    QFETCH(QString, setup);
    QFETCH(QString, out);
    QFETCH(QString, report);
    QFETCH(int, status);
    QFETCH(QString, said);

    // A project with one product and one placement is built and saved before arrange, so no setup
    // can stop the project file from being written.
    QVERIFY(QDir().mkpath(path(QStringLiteral("photos"))));
    const QString photo = write_photo_like_image(path(QStringLiteral("photos/tee.png")), 96, 80, 3);
    const QString logo
            = write_solid_image(path(QStringLiteral("logo.png")), 30, 20, QColor(200, 30, 60));
    Project project;
    project.shirt_paths = { photo };
    project.logo_paths = { logo };
    project.placements.insert(
            photo,
            { PlacementData {
                    2, { 48, 40 }, { 40, 30 }, 30, logo, PrintSettings { Finish::Flat, 0, 80 } } });
    // The suffix decides the expected output name: tee.png with suffix shop becomes tee_shop.jpg.
    project.export_suffix = QStringLiteral("shop");
    project.export_quality = 90;
    const QString project_path = path(QStringLiteral("shop.tarvolin"));
    // save returns an error message only on failure, so an empty optional means success.
    QVERIFY(!project_file::save(project, project_path));

    std::unique_ptr<TmpfsMount> mount;
    if (!arrange(setup, mount))
        QSKIP("this file system or file cannot be made here");
    // The quiet flag is passed, and the fine row then expects stderr to stay empty.
    const Ran ran
            = run_in_process({ project_path, QStringLiteral("--out=") + path(out),
                               QStringLiteral("--report=") + path(report), QStringLiteral("-q") });
    QVERIFY2(ran.status == status, qPrintable(ran.err));
    if (said.isEmpty()) {
        QVERIFY2(ran.err.isEmpty(), qPrintable(ran.err));
        QCOMPARE(entries(path(out)), QStringList { QStringLiteral("tee_shop.jpg") });
        QVERIFY(QFileInfo(path(report)).isFile());
    } else {
        QVERIFY2(ran.err.startsWith(QStringLiteral("tarvolin-render: ")) && ran.err.contains(said),
                 qPrintable(ran.err));
        // A refused run must leave the output folder empty or absent. entryList on a folder that
        // does not exist gives an empty list.
        QVERIFY(entries(path(out)).isEmpty());
    }
}

TARVOLIN_TEST_MAIN(TestRenderChecks)

#include "tst_render_checks.moc"
