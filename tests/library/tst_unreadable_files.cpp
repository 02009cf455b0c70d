// Paths that name no regular file (a named pipe, a link to one, a folder, a device, nothing at
// all), given wherever the program reads a file: each is refused at once with a sentence that
// says what it is, and nothing waits on a pipe. Opening a named pipe for reading waits until
// something writes to it; every door is run on a thread of its own with a deadline, and a door
// still waiting fails the test (the pipe is then opened here to let it go).

#include "export/mockup_render.h"
#include "imaging/display_read.h"
#include "imaging/image.h"
#include "imaging/readable_file.h"
#include "library/logo_previews.h"
#include "library/product_loader.h"
#include "library/shared_thumbnails.h"
#include "library/thumbnail_cache.h"
#include "model/project_file.h"
#include "test_images.h"
#include "test_main.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <future>
#include <stdexcept>

namespace {

constexpr int DEADLINE_MS = 5000;

// A decoder that opens the file and reads it, as any reader would: on a pipe it would wait.
QImage reading_decoder(const QString &path)
{
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        (void)file.readAll();
    return {};
}

// Lets whatever waits on the pipe at `fifo` go: opened for reading and writing, it has a writer,
// which then closes.
void release(const QString &fifo)
{
    const int fd = ::open(QFile::encodeName(fifo).constData(), O_RDWR | O_NONBLOCK);
    if (fd >= 0)
        ::close(fd);
}

} // namespace

class TestUnreadableFiles : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    QString fifo;
    QString sound_photo;
    QString logo;

    QString path(const QString &name) const { return dir.filePath(name); }

    // Runs `door` on a thread of its own; false when it was still running at the deadline. A door
    // still waiting then is let go by opening the pipes it may wait on (`pipes`, else the test's
    // own); one that still does not finish is left behind.
    bool finishes_quickly(const std::function<void()> &door, QStringList pipes = {})
    {
        if (pipes.isEmpty())
            pipes = { fifo };
        auto task = std::make_shared<std::packaged_task<void()>>(door);
        std::future<void> done = task->get_future();
        std::thread thread([task] { (*task)(); });
        if (done.wait_for(std::chrono::milliseconds(DEADLINE_MS)) == std::future_status::ready) {
            thread.join();
            return true;
        }
        for (int i = 0;
             i < 100 && done.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready;
             ++i)
            for (const QString &pipe : pipes)
                release(pipe);
        if (done.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready)
            thread.join();
        else
            thread.detach();
        return false;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        imaging::initialise();
        fifo = path("pipe.jpg");
        QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
        QVERIFY(QFile::link(fifo, path("link-to-pipe.png")));
        QVERIFY(QDir().mkpath(path("folder.jpg")));
        sound_photo = write_photo_like_image(path("sound.jpg"), 320, 200, 4);
        QVERIFY(QFile::link(sound_photo, path("link-to-sound.jpg")));
        QVERIFY(QFile::link(path("nowhere.jpg"), path("dangling.jpg")));
        logo = write_solid_image(path("logo.png"), 40, 30, QColor(200, 30, 60, 180));
    }

    void why_a_path_cannot_be_read_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("reason"); // empty: it can be read
        QTest::newRow("named pipe") << fifo << "it is a named pipe, not a regular file";
        QTest::newRow("link to a named pipe")
                << path("link-to-pipe.png") << "it is a named pipe, not a regular file";
        QTest::newRow("folder") << path("folder.jpg") << "it is a folder, not a file";
        QTest::newRow("device") << "/dev/null"
                                << "it is a device, not a regular file";
        QTest::newRow("missing") << path("gone.jpg") << "there is no such file";
        QTest::newRow("dangling link") << path("dangling.jpg") << "there is no such file";
        QTest::newRow("regular file") << sound_photo << "";
        QTest::newRow("link to a regular file") << path("link-to-sound.jpg") << "";
    }

    void why_a_path_cannot_be_read()
    {
        QFETCH(QString, file);
        QFETCH(QString, reason);
        std::optional<QString> got;
        QVERIFY(finishes_quickly([&] { got = unreadable_reason(file); }));
        QCOMPARE(got.value_or(QString()), reason);
    }

    void every_door_refuses_at_once_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("words"); // what the sentence says of it
        QTest::newRow("named pipe") << fifo << "named pipe";
        QTest::newRow("link to a named pipe") << path("link-to-pipe.png") << "named pipe";
        QTest::newRow("folder") << path("folder.jpg") << "folder";
        QTest::newRow("device") << "/dev/null"
                                << "device";
        QTest::newRow("missing") << path("gone.jpg") << "";
    }

    void every_door_refuses_at_once()
    {
        QFETCH(QString, file);
        QFETCH(QString, words);
        // Each door's sentence, or "(none)" when it took the file.
        QList<std::pair<QString, QString>> sentences;
        const auto door = [&](const QString &name, const std::function<QString()> &run) {
            QString sentence;
            if (!finishes_quickly([&] { sentence = run(); }))
                QFAIL(qPrintable(name + " waited on " + file));
            sentences.append({ name, sentence });
        };

        // The image layer: decode, size, EPS detection, the canvas, thumbnails.
        door("decode", [&] {
            QString error;
            return imaging::decode(file, &error) ? QStringLiteral("(none)") : error;
        });
        door("dimensions", [&] {
            QString error;
            return imaging::accepted_dimensions(file, imaging::Role::Logo, &error)
                    ? QStringLiteral("(none)")
                    : error;
        });
        door("EPS detection",
             [&] { return imaging::is_postscript(file) ? QStringLiteral("(none)") : QString(); });
        door("canvas", [&] {
            QString error;
            return imaging::read_for_display(file, &error).isNull() ? error
                                                                    : QStringLiteral("(none)");
        });
        door("thumbnail", [&] {
            return imaging::read_thumbnail(file, 64).isNull() ? QString()
                                                              : QStringLiteral("(none)");
        });
        // The export, the file as the photo and as a logo (a box whose logo file is missing is
        // exported without it, as before).
        for (const bool as_photo : { true, false }) {
            if (!as_photo && words.isEmpty())
                continue;
            mockup::Job job;
            job.shirt_path = as_photo ? file : sound_photo;
            job.output_dir = path(QStringLiteral("out-%1-%2")
                                          .arg(QString::fromLatin1(QTest::currentDataTag()))
                                          .arg(as_photo));
            job.placements = { PlacementData { 2, QPointF(160, 100), QSizeF(80, 60), 0.0,
                                               as_photo ? logo : file, PrintSettings {} } };
            QVERIFY(QDir().mkpath(job.output_dir));
            door(as_photo ? "export of the photo" : "export of the logo", [&] {
                try {
                    (void)mockup::render_mockup_file(job);
                } catch (const std::runtime_error &e) {
                    return QString::fromStdString(e.what());
                }
                return QStringLiteral("(none)");
            });
            QVERIFY(QDir(job.output_dir).entryList(QDir::Files).isEmpty());
        }
        door("project", [&] {
            QString error;
            return project_file::load(file, &error) ? QStringLiteral("(none)") : error;
        });

        for (const auto &[name, sentence] : sentences) {
            QVERIFY2(sentence != u"(none)", qPrintable(name + " took " + file));
            // EPS detection and thumbnails only say no.
            if (name == u"EPS detection" || name == u"thumbnail")
                continue;
            const QString shown = name == u"project" ? QDir::toNativeSeparators(file) : file;
            const bool says = sentence.contains(shown)
                    && (words.isEmpty() ? sentence.contains("could not be found")
                                        || sentence.contains("does not exist")
                                        : sentence.contains(words));
            QVERIFY2(says, qPrintable(name + ": " + sentence));
        }
    }

    void the_workers_never_wait_on_a_pipe_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("named pipe") << fifo;
        QTest::newRow("link to a named pipe") << path("link-to-pipe.png");
    }

    void the_workers_never_wait_on_a_pipe()
    {
        // Each worker is given a decoder that reads whatever it is handed: the worker must not
        // hand it a pipe.
        QFETCH(QString, file);
        const FileStamp stamp = *file_stamp(file);

        ThumbnailCache thumbnails(64,
                                  [](const QString &path, int) { return reading_decoder(path); });
        QSignalSpy thumbnail_done(&thumbnails, &ThumbnailCache::decoded);
        thumbnails.request(file, stamp);
        const bool thumbnail_quick = thumbnail_done.wait(DEADLINE_MS);
        release(fifo);
        QVERIFY(thumbnail_quick);
        QVERIFY(thumbnails.find(file, stamp).value_or(QImage(1, 1, QImage::Format_RGB32)).isNull());

        LogoPreviews previews([](const QString &path, QString *, const std::atomic<bool> *) {
            return reading_decoder(path);
        });
        QSignalSpy preview_done(&previews, &LogoPreviews::decoded);
        previews.request(file);
        const bool preview_quick = preview_done.wait(DEADLINE_MS);
        release(fifo);
        QVERIFY(preview_quick);
        const QString error = preview_done.first().at(2).toString();
        QVERIFY2(error.contains(file) && error.contains("named pipe"), qPrintable(error));

        ProductLoader photos([](const QString &path) { return reading_decoder(path); });
        QSignalSpy photo_done(&photos, &ProductLoader::finished);
        photos.request(file);
        const bool photo_quick = photo_done.wait(DEADLINE_MS);
        release(fifo);
        QVERIFY(photo_quick);
        QCOMPARE(photo_done.first().at(1).toBool(), false);
    }

    void a_pipe_planted_in_the_shared_cache_is_passed_over_data()
    {
        QTest::addColumn<bool>("linked"); // the thumbnail a link to a pipe, or the pipe itself
        QTest::newRow("pipe") << false;
        QTest::newRow("link to a pipe") << true;
    }

    void a_pipe_planted_in_the_shared_cache_is_passed_over()
    {
        QFETCH(bool, linked);
        SharedThumbnailSettings settings;
        settings.cache_home = path(linked ? "cache-linked" : "cache");
        settings.failure_folder = QStringLiteral("tarvolin-test");
        const SharedThumbnails shared(settings);
        // Both the thumbnail and the failure record of the photo are pipes.
        for (const QString &planted :
             { shared.thumbnail_path(sound_photo), shared.failure_path(sound_photo) }) {
            QVERIFY(QDir().mkpath(QFileInfo(planted).absolutePath()));
            const QByteArray name = QFile::encodeName(planted);
            if (linked)
                QVERIFY(QFile::link(fifo, planted));
            else
                QVERIFY(::mkfifo(name.constData(), 0600) == 0);
        }
        QImage made;
        QVERIFY(finishes_quickly(
                [&] { made = shared.thumbnail(sound_photo, 64); },
                { shared.thumbnail_path(sound_photo), shared.failure_path(sound_photo) }));
        QCOMPARE(made.size(), QSize(64, 40)); // made from the photo itself
        // Kept in place of the pipe, as a regular file.
        QVERIFY(QFileInfo(shared.thumbnail_path(sound_photo)).isFile());
        QCOMPARE(shared.find(sound_photo, *modification_seconds(sound_photo)).state,
                 SharedThumbnails::State::Current);
    }
};

TARVOLIN_TEST_MAIN(TestUnreadableFiles)
#include "tst_unreadable_files.moc"
