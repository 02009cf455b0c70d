// The one whole-file writer: on a disk that fills up at any point of a write the earlier file stays
// byte for byte, no temporary file is left and the message says the disk is full; a name that is
// not a regular file (a device, a named pipe, a folder, or a link to one) is never replaced; and
// a folder that cannot be made or written says the system's reason.

#include "export/mockup_render.h"
#include "export/render_runner.h"
#include "model/project_file.h"
#include "model/whole_file.h"

#include "test_images.h"
#include "test_main.h"
#include "tmpfs_mount.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <stdexcept>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// Sizes and free space on the test disk are counted in whole blocks of this many bytes, so the
// filler can leave free space at an exact multiple of it.
constexpr qint64 PAGE = 4096;

// A missing or unreadable file reads as an empty array, and that never equals the non-empty bytes
// the tests expect.
QByteArray read_all(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Gives true only when the open, the whole write and the flush all succeed, so a short write on a
// full disk gives false rather than passing unnoticed.
bool write_all(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
            && file.write(bytes) == bytes.size() && file.flush();
}

// Lists every entry, hidden and system ones included, sorted by name, so a leftover temporary
// file, pipe or node shows up when listings are compared.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(
            QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden | QDir::System, QDir::Name);
}

// Gives the space an unprivileged writer may still use, f_bavail blocks times the fragment size,
// or -1 when statvfs fails.
qint64 free_bytes(const QString &folder)
{
    struct statvfs stats
    {
    };
    if (::statvfs(QFile::encodeName(folder).constData(), &stats) != 0)
        return -1;
    return qint64(stats.f_bavail) * qint64(stats.f_frsize);
}

// A project of `products` photos with three boxes each, every field away from its default.
Project busy_project(const QString &root, int products)
{
    Project project;
    project.products_folder = root + QStringLiteral("/photos");
    project.logo_paths
            = { root + QStringLiteral("/logos/crest.png"), QStringLiteral("/elsewhere/mark.svg") };
    for (int i = 0; i < products; ++i) {
        const QString photo = root + QStringLiteral("/photos/tee_%1.jpg").arg(i, 5, 10, QChar('0'));
        project.shirt_paths.append(photo);
        project.placements.insert(
                photo,
                { PlacementData { 1,
                                  { 120.5 + i, 80.25 },
                                  { 40, 30 },
                                  12.5,
                                  project.logo_paths[0],
                                  PrintSettings { Finish::Fabric, 35, 80 } },
                  PlacementData { 2, { 10, 20 }, { 5, 7 }, -90, {}, PrintSettings {} },
                  PlacementData { 4,
                                  { 300, 400 },
                                  { 100, 100 },
                                  0.5,
                                  project.logo_paths[1],
                                  PrintSettings { Finish::Flat, 0, 60 } } });
    }
    project.export_scale = 1.5;
    project.export_quality = 81;
    project.export_suffix = QStringLiteral("shop");
    project.products_sort = QStringLiteral("Type");
    project.products_view = QStringLiteral("Grid");
    project.products_thumbnail_size = 150;
    project.logo_thumbnail_size = 60;
    return project;
}

// Writes the file under test at `path`; returns why it failed, or nothing.
using Write = std::function<std::optional<QString>(const QString &path)>;

// The file system types of what stands under a name, for checking it was left alone.
struct Kind
{
    // The type bits of the name itself, read with lstat, so a link shows as a link; 0 when nothing
    // stands under the name.
    mode_t own = 0;
    // The type bits of what the name leads to, read with stat through any link; 0 when there is
    // nothing, or the link leads nowhere.
    mode_t reached = 0;
    friend bool operator==(const Kind &, const Kind &) = default;
};

// Both fields keep only the S_IFMT bits, so a change of permissions or size alone does not make
// two results differ.
Kind kind_of(const QString &path)
{
    Kind kind;
    struct stat info
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &info) == 0)
        kind.own = info.st_mode & S_IFMT;
    if (::stat(QFile::encodeName(path).constData(), &info) == 0)
        kind.reached = info.st_mode & S_IFMT;
    return kind;
}

} // namespace

// Qt calls init before each test function and before each of its data rows, so every row starts in
// an empty folder of its own.
class TestWholeFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();

    void full_disk_keeps_the_earlier_file_data();
    void full_disk_keeps_the_earlier_file();
    void only_regular_files_are_replaced_data();
    void only_regular_files_are_replaced();
    void a_link_to_a_regular_file_replaces_that_file();
    void a_cache_writes_unsynced_owner_only_and_follows_no_link();
    void folders_say_the_system_reason_data();
    void folders_say_the_system_reason();

private:
    QString path(const QString &name) const { return dir->filePath(name); }

    // Replaced in init; resetting the pointer destroys the previous QTemporaryDir, which deletes
    // its folder.
    std::unique_ptr<QTemporaryDir> dir;
};

void TestWholeFile::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
}

void TestWholeFile::full_disk_keeps_the_earlier_file_data()
{
    // Kind picks which writer runs, and name is the file name it writes, so each writer meets the
    // full disk under its usual name.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("name");
    QTest::newRow("project") << QStringLiteral("project") << QStringLiteral("shop.tarvolin");
    QTest::newRow("autosave") << QStringLiteral("autosave")
                              << QStringLiteral("autosave-4242.tarvolin");
    // The autosave's record of the project it belongs to: a write small enough to stay in the
    // writer's buffer until the final flush.
    QTest::newRow("autosave origin")
            << QStringLiteral("origin") << QStringLiteral("autosave-4242.tarvolin.origin");
    QTest::newRow("report") << QStringLiteral("report") << QStringLiteral("report.json");
    // A cache's file, written without a sync and renamed by hand.
    QTest::newRow("shared thumbnail")
            << QStringLiteral("thumbnail") << QStringLiteral("0123456789abcdef.png");
    // Written as it is encoded, in the encoder's pieces.
    QTest::newRow("mockup") << QStringLiteral("mockup") << QStringLiteral("tee_mockup.jpg");
}

void TestWholeFile::full_disk_keeps_the_earlier_file()
{
    QFETCH(QString, kind);
    QFETCH(QString, name);

    // What is written, and the earlier file it replaces (another size, so a short write shows).
    QByteArray earlier;
    Write write;
    // The product counts make each project file large enough for the 64 KB check below, and the
    // earlier file holds a third of the products, so it is a different size.
    if (kind == u"project" || kind == u"autosave") {
        const int products = kind == u"project" ? 250 : 1200;
        const Project project = busy_project(dir->path(), products);
        earlier = project_file::to_json(busy_project(dir->path(), products / 3), name);
        write = [project](const QString &target) { return project_file::save(project, target); };
    } else if (kind == u"origin") {
        // The origin record is the encoded path of a project, only a few bytes long, so it is the
        // one case left out of the size check.
        const QByteArray bytes = QFile::encodeName(path(QStringLiteral("shop.tarvolin")));
        earlier = QByteArray("/an/earlier/project.tarvolin");
        write = [bytes](const QString &target) {
            return write_whole_file(target, bytes, QStringLiteral("folder"));
        };
    } else if (kind == u"thumbnail") {
        // The fill varies from byte to byte, so a piece written twice or out of place would not
        // compare equal; the earlier file is its first 20000 bytes.
        QByteArray bytes(150 * 1024, Qt::Uninitialized);
        for (qsizetype i = 0; i < bytes.size(); ++i)
            bytes[i] = char((i * 7919) >> 3);
        earlier = bytes.left(20000);
        write = [bytes](const QString &target) {
            WholeFileOptions cache;
            cache.sync = false;
            cache.permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
            cache.follow_links = false;
            return write_whole_file(target, bytes, QStringLiteral("folder"), cache);
        };
    } else if (kind == u"report") {
        render_runner::Run run;
        run.output_dir = path(QStringLiteral("out"));
        run.settings.scale = 2.0;
        run.settings.quality = 88;
        run.settings.suffix = QStringLiteral("shop");
        render_runner::Summary summary;
        // 600 products, of which those with i divisible by 7 (0, 7, 14, ...) are Failed and the
        // rest Written, so the report holds both outcomes and is long.
        for (int i = 0; i < 600; ++i) {
            render_runner::ProductResult result;
            result.product = path(QStringLiteral("photos/tee_%1.jpg").arg(i));
            result.outcome
                    = i % 7 ? render_runner::Outcome::Written : render_runner::Outcome::Failed;
            result.output = path(QStringLiteral("out/tee_%1_shop.jpg").arg(i));
            result.detail = QStringLiteral("The logo could not be read.");
            summary.products.append(result);
            run.products.append(result.product);
        }
        const QByteArray bytes = render_runner::report_json(path(QStringLiteral("shop.tarvolin")),
                                                            Project {}, run, summary);
        earlier = bytes.left(bytes.size() / 2);
        write = [bytes](const QString &target) {
            return write_whole_file(target, bytes, QStringLiteral("folder"));
        };
    } else {
        mockup::Job job;
        job.shirt_path = write_photo_like_image(path(QStringLiteral("tee.png")), 420, 380, 5);
        const QString logo = write_photo_like_image(path(QStringLiteral("logo.png")), 90, 60, 2);
        job.placements = { PlacementData {
                1, { 200, 180 }, { 120, 90 }, 17, logo, PrintSettings { Finish::Flat, 0, 90 } } };
        job.quality = 97;
        job.suffix = QStringLiteral("mockup");
        earlier = QByteArray("\xFF\xD8 an earlier mockup \xFF\xD9");
        // The mockup renderer picks its own file name inside output_dir, so only the folder of the
        // target is passed on, and any exception it throws becomes the returned message.
        write = [job](const QString &target) -> std::optional<QString> {
            // A copy is needed because the captured job is const inside a lambda that is not
            // mutable.
            mockup::Job here = job;
            here.output_dir = QFileInfo(target).absolutePath();
            try {
                (void)mockup::render_mockup_file(here);
            } catch (const std::exception &e) {
                return QString::fromStdString(e.what());
            }
            return std::nullopt;
        };
    }

    // The bytes a roomy disk gets.
    const QString roomy = path(QStringLiteral("roomy"));
    // The roomy folder sits in the test's temporary folder, not on the small disk, and a write
    // there gives the exact bytes a successful write must leave.
    QVERIFY(QDir().mkpath(roomy));
    const QString roomy_target = QDir(roomy).filePath(name);
    const std::optional<QString> fine = write(roomy_target);
    QVERIFY2(!fine, qPrintable(fine.value_or(QString())));
    const QByteArray wanted = read_all(roomy_target);
    QVERIFY(wanted.size() > 0);
    // Every margin below runs up to 64 KB, so the file must be larger than that for each margin to
    // fall inside it.
    if (kind != u"origin")
        QVERIFY2(wanted.size() > 64 * 1024, qPrintable(QString::number(wanted.size())));

    const QString disk = path(QStringLiteral("disk"));
    QVERIFY(QDir().mkpath(disk));
    // Whole pages of the new and earlier bytes together, plus 64 pages of headroom; for example
    // 100000 and 50000 bytes give 147456 + 262144 = 409600.
    const qint64 size = (wanted.size() + earlier.size()) / PAGE * PAGE + 64 * PAGE;
    TmpfsMount mount(disk, QStringLiteral("size=%1").arg(size));
    // If no tmpfs can be mounted the row is skipped rather than failed.
    if (!mount.mounted)
        QSKIP("no tmpfs can be mounted here");
    const QString target = QDir(disk).filePath(name);
    const QString filler = QDir(disk).filePath(QStringLiteral("filler"));

    // Every kilobyte short from none to 64 KB, and sizes either side of a page.
    QList<qint64> margins;
    for (qint64 k = 0; k <= 64; ++k)
        margins.append(k * 1024);
    margins << 1 << 511 << 4095 << 4097 << 12345 << 40000 << 65535;
    for (const qint64 margin : std::as_const(margins)) {
        const QString at = QStringLiteral("%1 bytes short of %2").arg(margin).arg(wanted.size());
        // The filler is removed first so the disk has room again before the earlier file is
        // restored, since a successful round replaced it.
        QFile::remove(filler);
        QVERIFY2(write_all(target, earlier), qPrintable(at));
        // What the disk has left, in whole pages: the pages the new file takes, less the margin.
        const qint64 needed = (wanted.size() + PAGE - 1) / PAGE * PAGE;
        // Because needed is a whole number of pages, any positive margin drops left at least one
        // page below it: 73728 - 1 floors to 69632. So fits holds only for margin 0.
        const qint64 left = std::max<qint64>(0, needed - margin) / PAGE * PAGE;
        // The filler takes all free space but left, and the comparison after it checks that the
        // disk really has exactly that much left.
        QVERIFY2(write_all(filler, QByteArray(free_bytes(disk) - left, 'f')), qPrintable(at));
        QCOMPARE(free_bytes(disk), left);
        const bool fits = needed <= left;

        const std::optional<QString> problem = write(target);
        if (fits) {
            QVERIFY2(!problem, qPrintable(at + QStringLiteral(": ") + problem.value_or(QString())));
            QVERIFY2(read_all(target) == wanted, qPrintable(at));
        } else {
            // The failure must say the disk is full and name the target, and the earlier file must
            // still read the same, byte for byte.
            QVERIFY2(problem, qPrintable(at + QStringLiteral(": reported written")));
            QVERIFY2(problem->contains(QStringLiteral("No space left on device")),
                     qPrintable(at + QStringLiteral(": ") + *problem));
            QVERIFY2(problem->contains(target), qPrintable(*problem));
            QVERIFY2(read_all(target) == earlier, qPrintable(at + QStringLiteral(": replaced")));
        }
        // Only the filler and the target may remain after each round, whether it failed or not, so
        // no temporary file is left behind.
        QStringList left_there { QStringLiteral("filler"), name };
        left_there.sort();
        QCOMPARE(entries(disk), left_there);
    }
}

void TestWholeFile::only_regular_files_are_replaced_data()
{
    // Setup says what to place under the target's name, and said is the wording the refusal must
    // contain.
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("said");

    QTest::newRow("named pipe") << QStringLiteral("fifo") << QStringLiteral("is a named pipe");
    QTest::newRow("device") << QStringLiteral("device") << QStringLiteral("is a device");
    QTest::newRow("folder") << QStringLiteral("folder") << QStringLiteral("is a folder");
    QTest::newRow("link to a named pipe")
            << QStringLiteral("link fifo") << QStringLiteral("is a link to a named pipe");
    QTest::newRow("link to a device")
            << QStringLiteral("link device") << QStringLiteral("is a link to a device");
    QTest::newRow("link to a folder")
            << QStringLiteral("link folder") << QStringLiteral("is a link to a folder");
}

void TestWholeFile::only_regular_files_are_replaced()
{
    QFETCH(QString, setup);
    QFETCH(QString, said);

    const QString target = path(QStringLiteral("report.json"));
    const QString aside = path(QStringLiteral("aside"));
    // For the link rows the special file is made at aside and the target becomes a link to it;
    // otherwise it is made at the target itself.
    const QString made = setup.startsWith(QStringLiteral("link ")) ? aside : target;
    const QByteArray name = QFile::encodeName(made);
    if (setup.endsWith(QStringLiteral("fifo"))) {
        QVERIFY(::mkfifo(name.constData(), 0600) == 0);
    } else if (setup.endsWith(QStringLiteral("device"))) {
        // A device of our own, the same kind as /dev/null; only root may make one.
        if (::mknod(name.constData(), S_IFCHR | 0600, makedev(1, 3)) != 0)
            QSKIP("no device node can be made here");
    } else {
        // The folder gets a file inside, so the test can check afterwards that its contents were
        // kept.
        QVERIFY(QDir().mkpath(made));
        QVERIFY(write_all(QDir(made).filePath(QStringLiteral("inside")), "kept"));
    }
    if (made != target)
        QVERIFY(QFile::link(aside, target));
    // Taken before the writes, so any change to what stands under the name, or any new entry in
    // the folder, is caught.
    const Kind before = kind_of(target);
    const QStringList folder_before = entries(dir->path());

    // Whole, and piece by piece.
    const std::optional<QString> whole
            = write_whole_file(target, QByteArray("{\"report\": 1}"), QStringLiteral("folder"));
    // The piecewise writer must refuse already at the first write, and commit must give back the
    // same message that failure() reports.
    WholeFileWriter writer(target, QStringLiteral("folder"));
    const bool wrote = writer.write("{", 1);
    const std::optional<QString> pieces = writer.commit();

    // The one-call write and the piecewise write must each name the kind of file, the target and
    // the words "not replaced".
    for (const std::optional<QString> &problem : { whole, pieces }) {
        QVERIFY(problem);
        QVERIFY2(problem->contains(said) && problem->contains(target)
                         && problem->contains(QStringLiteral("not replaced")),
                 qPrintable(*problem));
    }
    QVERIFY(!wrote);
    QCOMPARE(writer.failure(), pieces);
    // Both kinds must match the earlier ones, so a link is still a link and still leads to the
    // same kind of file.
    QVERIFY(kind_of(target) == before);
    QCOMPARE(entries(dir->path()), folder_before);
    if (setup.endsWith(QStringLiteral("folder")))
        QCOMPARE(read_all(QDir(made).filePath(QStringLiteral("inside"))), QByteArray("kept"));
}

void TestWholeFile::a_link_to_a_regular_file_replaces_that_file()
{
    // As an editor saves through a link: the link stays and the file it leads to is replaced.
    const QString real = path(QStringLiteral("real.json"));
    const QString link = path(QStringLiteral("link.json"));
    QVERIFY(write_all(real, "earlier"));
    QVERIFY(QFile::link(real, link));
    // Nullopt means the write succeeded.
    QCOMPARE(write_whole_file(link, "later", QStringLiteral("folder")), std::nullopt);
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(read_all(real), QByteArray("later"));
    // Only these two names may remain, so the link was not replaced by a regular file and no
    // temporary file was left.
    QCOMPARE(entries(dir->path()),
             (QStringList { QStringLiteral("link.json"), QStringLiteral("real.json") }));
}

void TestWholeFile::a_cache_writes_unsynced_owner_only_and_follows_no_link()
{
    // Cache writes skip the sync, give the file owner-only permissions and refuse to write through
    // a link.
    WholeFileOptions cache;
    cache.sync = false;
    cache.permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    cache.follow_links = false;

    const QString thumbnail = path(QStringLiteral("thumb.png"));
    QVERIFY(write_all(thumbnail, "older"));
    // The earlier file is also readable by others, so the 0600 checked below shows the permissions
    // come from the options and are not kept from the file being replaced.
    QVERIFY(QFile::setPermissions(
            thumbnail, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther));
    QCOMPARE(write_whole_file(thumbnail, "newer", QStringLiteral("folder"), cache), std::nullopt);
    QCOMPARE(read_all(thumbnail), QByteArray("newer"));
    struct stat info
    {
    };
    QVERIFY(::stat(QFile::encodeName(thumbnail).constData(), &info) == 0);
    // Masking with 0777 keeps only the permission bits.
    QCOMPARE(info.st_mode & 0777, mode_t(0600));

    // A link planted under a thumbnail's name is left, and what it leads to untouched.
    const QString victim = path(QStringLiteral("victim.txt"));
    const QString planted = path(QStringLiteral("planted.png"));
    QVERIFY(write_all(victim, "user's file"));
    QVERIFY(QFile::link(victim, planted));
    const std::optional<QString> problem
            = write_whole_file(planted, "png", QStringLiteral("folder"), cache);
    // With follow_links off, a link under the name is refused with "is a link" instead of the file
    // it leads to being written.
    QVERIFY(problem && problem->contains(QStringLiteral("is a link")));
    QCOMPARE(read_all(victim), QByteArray("user's file"));
    QVERIFY(QFileInfo(planted).isSymLink());
}

void TestWholeFile::folders_say_the_system_reason_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("made"); // what make_folder() says
    QTest::addColumn<QString>("writing"); // what writing_refused_reason() says of the folder
    QTest::addColumn<QString>("sentence"); // what writing a file into it says

    // All empty means nothing is refused; a "-" in writing means writing_refused_reason is not
    // asked.
    QTest::newRow("fine") << QStringLiteral("fine") << QString() << QString() << QString();
    QTest::newRow("under a file") << QStringLiteral("under file")
                                  << QStringLiteral("not a directory") << QStringLiteral("-")
                                  << QStringLiteral("is not a folder");
    QTest::newRow("read-only file system")
            << QStringLiteral("read-only") << QStringLiteral("read-only file system")
            << QStringLiteral("read-only file system")
            << QStringLiteral("is on a read-only file system");
}

void TestWholeFile::folders_say_the_system_reason()
{
    QFETCH(QString, setup);
    QFETCH(QString, made);
    QFETCH(QString, writing);
    QFETCH(QString, sentence);

    // The folder is two levels deep, so make_folder has to create its parent as well.
    QString folder = path(QStringLiteral("out/deeper"));
    std::unique_ptr<TmpfsMount> mount;
    if (setup == u"under file") {
        // "out" becomes a regular file, so nothing can be made under it.
        QVERIFY(write_all(path(QStringLiteral("out")), "a file"));
    } else if (setup == u"read-only") {
        QVERIFY(QDir().mkpath(path(QStringLiteral("ro"))));
        // A 64 KB tmpfs mounted read-only; the row is skipped when that mount fails.
        mount = std::make_unique<TmpfsMount>(path(QStringLiteral("ro")),
                                             QStringLiteral("ro,size=64k"));
        if (!mount->mounted)
            QSKIP("no read-only file system can be mounted here");
        folder = path(QStringLiteral("ro/new"));
    }

    const std::optional<QString> make = make_folder(folder);
    QCOMPARE(make.value_or(QString()), made);
    if (made.isEmpty())
        QVERIFY(QFileInfo(folder).isDir());
    // When making the folder failed, the write goes into its parent instead: the file "out", or
    // the read-only mount.
    const QString existing = made.isEmpty() ? folder : QFileInfo(folder).absolutePath();
    if (writing != u"-")
        QCOMPARE(writing_refused_reason(existing).value_or(QString()), writing);

    // The description passed here must appear in the message, next to the system's reason.
    const std::optional<QString> problem = write_whole_file(
            QDir(existing).filePath(QStringLiteral("a.jpg")), "x", QStringLiteral("output folder"));
    if (sentence.isEmpty()) {
        QCOMPARE(problem, std::nullopt);
    } else {
        QVERIFY(problem);
        QVERIFY2(problem->contains(sentence) && problem->contains(QStringLiteral("output folder")),
                 qPrintable(*problem));
    }
}

TARVOLIN_TEST_MAIN(TestWholeFile)

#include "tst_whole_file.moc"
