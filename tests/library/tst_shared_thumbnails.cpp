/*
 * Tests for the shared thumbnail cache: how a photo's path becomes a URI and a file name, which
 * folders are never shared, settings from the environment, making, reading and replacing
 * thumbnails, failure records, concurrent first writes, the cache's own PNG writer and strict
 * reader, and a window's product list reading from the cache. The helpers build PNGs byte by byte
 * (each chunk with its CRC), write thumbnails the way another program would, and count how often
 * the decoder runs, which is how most tests tell a cache hit from a fresh decode. Each test calls
 * fresh_setup, which gives it its own numbered cache home and photo folder inside the one
 * temporary directory.
 */
#include "common/app_config.h"
#include "library/list_thumbnails.h"
#include "library/product_browser.h"
#include "library/shared_thumbnails.h"
#include "library/thumbnail_png.h"
#include "scripted_prompter.h"
#include "shell/main_window.h"
#include "test_images.h"
#include "test_main.h"

#include <QAction>
#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <atomic>
#include <latch>
#include <memory>
#include <thread>
#include <vector>

namespace {

// The real reduced-size decode, counted.
struct CountingDecoder
{
    // Shared, so every decoder made from this object, and every copy of it the cache keeps, adds
    // to the one count the test reads.
    std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);

    SharedThumbnails::Decoder decoder() const
    {
        // The lambda captures the shared pointer by value, so the counter lives as long as any
        // copy of the decoder does.
        return [calls = calls](const QString &path, int side) {
            ++*calls;
            const QImage image(path);
            // An image already within `side` is returned as it is: a 64 x 64 photo asked for at
            // 200 stays 64 x 64, which the unshared and failure tests rely on.
            if (image.isNull() || (image.width() <= side && image.height() <= side))
                return image;
            // Keeping the aspect ratio truncates the short side: a 600 x 400 photo at side 256
            // becomes 256 x 170, since 400 × 256 / 600 = 170.7.
            return image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        };
    }
};

// Masks out Qt's "current user" permission bits, leaving only owner, group and other, so the
// comparisons with FILE_0600 and FOLDER_0700 don't depend on who runs the test.
QFileDevice::Permissions mode_of(const QString &path)
{
    return QFileInfo(path).permissions()
            & (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
               | QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
               | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther);
}

// The Unix modes 0600 and 0700 as Qt permission flags.
const QFileDevice::Permissions FILE_0600 = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
const QFileDevice::Permissions FOLDER_0700
        = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

// A thumbnail in the standard's form, as another program would write it.
void write_foreign_thumbnail(const QString &file, const QString &uri, const QString &mtime,
                             const QColor &color, QSize size = QSize(256, 128))
{
    // Makes the thumbnail's folder first, since the cache may not have made it yet in a fresh
    // setup.
    QDir().mkpath(QFileInfo(file).absolutePath());
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    // Qt's PNG writer stores these as text chunks, where the cache looks for the tags.
    image.setText(QStringLiteral("Thumb::URI"), uri);
    image.setText(QStringLiteral("Thumb::MTime"), mtime);
    QVERIFY(image.save(file, "PNG"));
}

quint32 png_crc(const QByteArray &bytes)
{
    // CRC-32 over a chunk's type and data, one bit at a time: `0u - (crc & 1u)` is all ones when
    // the low bit is set and zero otherwise, so the polynomial is XORed in only then.
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        crc ^= static_cast<uchar>(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xFFFFFFFFu;
}

// A zlib stream (qCompress puts the length in front of one).
QByteArray deflated(const QByteArray &bytes)
{
    // qCompress puts a 4-byte length in front; dropping it leaves the bare zlib stream that zTXt
    // and IDAT carry.
    return qCompress(bytes, 9).mid(4);
}

QByteArray chunk(const QByteArray &type, const QByteArray &data)
{
    // Chunk layout: a big-endian length counting the data only, the type, the data, then a CRC
    // over type and data. An IEND with no data is 12 bytes: length 0, "IEND" and its CRC.
    QByteArray out(4, '\0');
    qToBigEndian<quint32>(quint32(data.size()), out.data());
    out += type + data;
    QByteArray crc(4, '\0');
    qToBigEndian<quint32>(png_crc(type + data), crc.data());
    return out + crc;
}

// A PNG of `width` x `height` grey pixels, with `extra` chunks before its pixel data.
QByteArray png_bytes(quint32 width, quint32 height, const QByteArray &extra = {})
{
    // The 13-byte IHDR: width, height, bit depth 8, colour type 0 (grey); compression, filter and
    // interlace stay 0.
    QByteArray header(13, '\0');
    qToBigEndian<quint32>(width, header.data());
    qToBigEndian<quint32>(height, header.data() + 4);
    header[8] = 8; // bits
    header[9] = 0; // grey
    QByteArray raw;
    // Each row is filter byte 0 then grey 0x80 pixels; rows and width are capped at 64, so a PNG
    // that declares 20000 x 20000 still takes only a few kilobytes to build.
    for (quint32 y = 0; y < std::min<quint32>(height, 64); ++y)
        raw += QByteArray(1, '\0') + QByteArray(int(std::min<quint32>(width, 64)), '\x80');
    // Extra chunks go between IHDR and IDAT, before the pixel data.
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + extra
            + chunk("IDAT", deflated(raw)) + chunk("IEND", {});
}

// A zTXt chunk whose text inflates to `inflated` bytes.
QByteArray ztxt(const QByteArray &key, qsizetype inflated)
{
    // zTXt data is the keyword, a null, compression method 0, then the stream; a run of one letter
    // compresses to a small fraction of its size.
    return chunk("zTXt",
                 key + QByteArray(1, '\0') + QByteArray(1, '\0')
                         + deflated(QByteArray(inflated, 'A')));
}

QColor centre_colour(const QImage &image)
{
    // The centre pixel is clear of the edges, where smooth scaling blends colours.
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

} // namespace

class SharedThumbnailsTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;
    // Raised by each fresh_setup, so every test gets cache-N and photos-N folders that no other
    // test has written to.
    int round = 0;

    // A fresh cache home and a folder of photos outside it, both writable for thumbnails.
    struct Setup
    {
        SharedThumbnailSettings settings;
        QString photos;
    };
    Setup fresh_setup()
    {
        ++round;
        Setup setup;
        setup.settings.cache_home = dir.filePath(QStringLiteral("cache-%1").arg(round));
        // The same versioned failure folder that from_environment gives.
        setup.settings.failure_folder = QStringLiteral("tarvolin-%1").arg(APP_VERSION);
        setup.photos = dir.filePath(QStringLiteral("photos-%1").arg(round));
        QDir().mkpath(setup.photos);
        // Only the cache home is made: the test of modes relies on the cache making thumbnails/
        // and its subfolders itself.
        QDir().mkpath(setup.settings.cache_home);
        return setup;
    }

private Q_SLOTS:
    void initTestCase()
    {
        install_test_message_filter();
        QVERIFY(dir.isValid());
    }

    void uri_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("uri");
        // The URIs the desktop's own functions give for these paths.
        QTest::newRow("plain") << "/home/jens/photos/me.png"
                               << "file:///home/jens/photos/me.png";
        // Non-ASCII is encoded as UTF-8 and then percent-escaped, so é becomes %C3%A9; a space
        // becomes %20.
        QTest::newRow("space and accent") << "/home/a b/é.jpg"
                                          << "file:///home/a%20b/%C3%A9.jpg";
        QTest::newRow("reserved") << "/x/[1];#?%.jpg"
                                  << "file:///x/%5B1%5D%3B%23%3F%25.jpg";
        // These characters are left as they are, unescaped.
        QTest::newRow("kept") << "/x/a&b=c+d,e@f:g$h!i'(j)*~_-.jpg"
                              << "file:///x/a&b=c+d,e@f:g$h!i'(j)*~_-.jpg";
        QTest::newRow("unsafe") << "/x/\"<>\\^`{|}.jpg"
                                << "file:///x/%22%3C%3E%5C%5E%60%7B%7C%7D.jpg";
        // Dot segments are resolved before the URI is formed.
        QTest::newRow("cleaned") << "/x/./y/../z.jpg"
                                 << "file:///x/z.jpg";
    }

    void uri()
    {
        QFETCH(QString, path);
        QFETCH(QString, uri);
        QCOMPARE(thumbnail_uri(path), uri);
    }

    void file_name_is_md5_of_uri()
    {
        // The name is the lowercase hex MD5 of the URI string, followed by ".png".
        QCOMPARE(thumbnail_file_name(QStringLiteral("file:///home/jens/photos/me.png")),
                 QStringLiteral("c6ee772d9e49320e97ec29a7eb5b1697.png"));
    }

    void unshared_folders_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("folders");
        QTest::addColumn<bool>("inside");
        const QStringList tmp = { "/tmp", "/home/u/.cache" };
        QTest::newRow("in tmp") << "/tmp/shoot/a.jpg" << tmp << true;
        QTest::newRow("tmp itself") << "/tmp" << tmp << true;
        // A shared prefix is not enough: /tmpfiles is not inside /tmp, so matching is by whole
        // path component.
        QTest::newRow("name starts alike") << "/tmpfiles/a.jpg" << tmp << false;
        QTest::newRow("in cache") << "/home/u/.cache/x/a.jpg" << tmp << true;
        QTest::newRow("beside cache") << "/home/u/.cachex/a.jpg" << tmp << false;
        // The path is cleaned first, so climbing into .cache through ".." counts as inside.
        QTest::newRow("dots") << "/home/u/photos/../.cache/a.jpg" << tmp << true;
        QTest::newRow("photos") << "/home/u/photos/a.jpg" << tmp << false;
        // With no folders listed, nothing is unshared.
        QTest::newRow("none") << "/tmp/a.jpg" << QStringList() << false;
    }

    void unshared_folders()
    {
        QFETCH(QString, path);
        QFETCH(QStringList, folders);
        QFETCH(bool, inside);
        QCOMPARE(is_inside_any(path, folders), inside);
    }

    void settings_from_environment()
    {
        // Saved so the value can be put back at the end for the tests that follow.
        const QByteArray saved = qgetenv("XDG_CACHE_HOME");
        // The trailing slash is expected to be dropped in cache_home.
        qputenv("XDG_CACHE_HOME", "/somewhere/cache/");
        SharedThumbnailSettings settings = SharedThumbnailSettings::from_environment();
        QCOMPARE(settings.cache_home, QStringLiteral("/somewhere/cache"));
        // The cache home itself and the temporary folders are never given shared thumbnails.
        QVERIFY(settings.unshared_folders.contains(QStringLiteral("/somewhere/cache")));
        QVERIFY(settings.unshared_folders.contains(QDir::tempPath()));
        QVERIFY(settings.unshared_folders.contains(QStringLiteral("/tmp")));
        QCOMPARE(settings.failure_folder, QStringLiteral("tarvolin-%1").arg(APP_VERSION));
        // A relative value is not to be used.
        qputenv("XDG_CACHE_HOME", "relative/cache");
        settings = SharedThumbnailSettings::from_environment();
        // A relative value falls back to ~/.cache, as the XDG base directory rules require.
        QCOMPARE(settings.cache_home, QDir::homePath() + QStringLiteral("/.cache"));
        qputenv("XDG_CACHE_HOME", saved);

        // Uses the fallback settings from above, whose unshared list still holds the temporary
        // folder.
        const SharedThumbnails shared(settings);
        QVERIFY(!shared.may_write(QDir::tempPath() + QStringLiteral("/a.jpg")));
        QVERIFY(!shared.may_write(settings.cache_home + QStringLiteral("/a.jpg")));
    }

    void made_once_then_read()
    {
        const Setup setup = fresh_setup();
        const QString photo = write_photo_like_image(setup.photos + "/a b.jpg", 600, 400);
        const SharedThumbnails shared(setup.settings);
        CountingDecoder counting;

        // The stored thumbnail is 256 x 170; scaled to the 200 asked for it gives 200 x 132, since
        // 170 × 200 / 256 = 132.8.
        const QImage first = shared.thumbnail(photo, 200, counting.decoder());
        QCOMPARE(first.size(), QSize(200, 132)); // from the 256 x 170 thumbnail
        QCOMPARE(counting.calls->load(), 1);

        // Written in the standard's place and form, private to the user.
        const QString file = setup.settings.cache_home + "/thumbnails/large/"
                + thumbnail_file_name(thumbnail_uri(photo));
        QCOMPARE(shared.thumbnail_path(photo), file);
        // Reads the file's bytes in place; a file that can't be opened gives an empty array, which
        // the reader refuses, so the QVERIFY below fails.
        const auto png = read_thumbnail_png([&] {
            QFile in(file);
            return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
        }());
        QVERIFY(png);
        QCOMPARE(png->image.size(), QSize(256, 170));
        QCOMPARE(png->text.value("Thumb::URI"), thumbnail_uri(photo));
        // MTime is in whole seconds and Size in bytes, both as decimal text.
        QCOMPARE(png->text.value("Thumb::MTime"),
                 QString::number(QFileInfo(photo).lastModified().toSecsSinceEpoch()));
        QCOMPARE(png->text.value("Thumb::Size"), QString::number(QFileInfo(photo).size()));
        QCOMPARE(mode_of(file), FILE_0600);
        QCOMPARE(mode_of(setup.settings.cache_home + "/thumbnails"), FOLDER_0700);
        QCOMPARE(mode_of(setup.settings.cache_home + "/thumbnails/large"), FOLDER_0700);
        // Nothing else is left beside it (no temporary file).
        QCOMPARE(QDir(setup.settings.cache_home + "/thumbnails/large").entryList(QDir::Files),
                 QStringList { QFileInfo(file).fileName() });

        // A second session reads it without decoding.
        const QImage second
                = SharedThumbnails(setup.settings).thumbnail(photo, 200, counting.decoder());
        // The counter carries over from the first session, so still 1 means the new
        // SharedThumbnails decoded nothing.
        QCOMPARE(counting.calls->load(), 1);
        QCOMPARE(second.size(), QSize(200, 132));
    }

    // The first thumbnails of a fresh cache are written by several workers at once, each making
    // the cache's folders: none may lose its thumbnail because another made a folder first.
    void first_writes_at_once_all_land()
    {
        constexpr int WORKERS = 6;
        QImage thumbnail(16, 16, QImage::Format_RGB32);
        thumbnail.fill(Qt::darkCyan);
        // Repeated with a fresh cache each time, since a race between folder makers need not show
        // in a single try.
        for (int attempt = 0; attempt < 10; ++attempt) {
            const Setup setup = fresh_setup();
            const SharedThumbnails shared(setup.settings);
            QStringList photos;
            for (int i = 0; i < WORKERS; ++i)
                photos.append(setup.photos + QStringLiteral("/%1.jpg").arg(i));
            // Holds every worker until all have arrived, so their first stores, and the folder
            // making in them, overlap as much as possible.
            std::latch start(WORKERS);
            std::atomic<int> stored { 0 };
            std::vector<std::thread> workers;
            for (const QString &photo : std::as_const(photos)) {
                // `photo` is copied per thread; the rest is captured by reference and outlives the
                // threads, which are joined below.
                workers.emplace_back([&, photo] {
                    start.arrive_and_wait();
                    // The photo files are never created; the test relies on store and find working
                    // from the path and the mtime 1000 passed in.
                    stored += shared.store(photo, 1000, thumbnail) ? 1 : 0;
                });
            }
            for (std::thread &worker : workers)
                worker.join();
            QCOMPARE(stored.load(), WORKERS);
            for (const QString &photo : std::as_const(photos))
                QCOMPARE(shared.find(photo, 1000).state, SharedThumbnails::State::Current);
        }
    }

    void existing_thumbnail_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("decodes");
        // `decodes` is true when the thumbnail already there must not be used and the photo is
        // decoded again.
        QTest::newRow("current") << "current" << false;
        // An MTime of "<seconds>.25" still counts as matching the file's whole-second time.
        QTest::newRow("fractional mtime") << "fraction" << false;
        QTest::newRow("stale mtime") << "stale" << true;
        QTest::newRow("other file's uri") << "uri" << true;
        QTest::newRow("no tags") << "untagged" << true;
        QTest::newRow("corrupt") << "corrupt" << true;
        QTest::newRow("cut short") << "truncated" << true;
        // A 512 x 256 thumbnail is larger than the 256 of the large size and is not used.
        QTest::newRow("larger than 256") << "large" << true;
    }

    // A thumbnail already in the cache is used as it is when it describes the file as it is now,
    // and made again and replaced otherwise.
    void existing_thumbnail()
    {
        QFETCH(QString, kind);
        QFETCH(bool, decodes);
        const Setup setup = fresh_setup();
        const QString photo = write_solid_image(setup.photos + "/p.jpg", 300, 300, Qt::blue);
        const SharedThumbnails shared(setup.settings);
        const QString file = shared.thumbnail_path(photo);
        const QString uri = thumbnail_uri(photo);
        const qint64 mtime = *modification_seconds(photo);

        if (kind == "current")
            write_foreign_thumbnail(file, uri, QString::number(mtime), Qt::red);
        else if (kind == "fraction")
            write_foreign_thumbnail(file, uri, QString::number(mtime) + ".25", Qt::red);
        else if (kind == "stale")
            write_foreign_thumbnail(file, uri, QString::number(mtime - 60), Qt::red);
        else if (kind == "uri")
            write_foreign_thumbnail(file, uri + "x", QString::number(mtime), Qt::red);
        else if (kind == "untagged")
            write_foreign_thumbnail(file, QString(), QString(), Qt::red);
        else if (kind == "large")
            write_foreign_thumbnail(file, uri, QString::number(mtime), Qt::red, QSize(512, 256));
        else {
            // Corrupt and cut-short start from a thumbnail that would be current, so only the
            // damage can make it unusable.
            write_foreign_thumbnail(file, uri, QString::number(mtime), Qt::red);
            QFile out(file);
            if (kind == "corrupt") {
                QVERIFY(out.open(QIODevice::WriteOnly));
                out.write("\x89PNG\r\n\x1a\nthis is no longer a PNG file");
            } else {
                // Halving the file cuts into its chunks, so the PNG ends early.
                QVERIFY(out.resize(out.size() / 2));
            }
        }

        CountingDecoder counting;
        const QImage shown = shared.thumbnail(photo, 200, counting.decoder());
        QCOMPARE(counting.calls->load(), decodes ? 1 : 0);
        if (!decodes) {
            // The red 256 x 128 thumbnail scaled to 200 is 200 x 100; a red centre shows the
            // cache's image was used, not the blue photo.
            QCOMPARE(shown.size(), QSize(200, 100));
            QCOMPARE(centre_colour(shown), QColor(Qt::red));
            return;
        }
        // The 300 x 300 photo is decoded to a 256 x 256 thumbnail and shown at 200 x 200.
        QCOMPARE(shown.size(), QSize(200, 200));
        // Replaced by a current one: the next look-up decodes nothing.
        const SharedThumbnails::Lookup now = shared.find(photo, mtime);
        QCOMPARE(now.state, SharedThumbnails::State::Current);
        // The stored image is the new square one, not the thumbnail that was planted.
        QCOMPARE(now.image.size(), QSize(256, 256));
        QCOMPARE(mode_of(file), FILE_0600);
    }

    void failure_is_recorded_until_the_file_changes()
    {
        const Setup setup = fresh_setup();
        const QString broken = setup.photos + "/broken.jpg";
        {
            QFile out(broken);
            QVERIFY(out.open(QIODevice::WriteOnly));
            // Text that no image reader takes, so the decoder returns a null image.
            out.write("not a JPEG");
        }
        const SharedThumbnails shared(setup.settings);
        CountingDecoder counting;
        QVERIFY(shared.thumbnail(broken, 200, counting.decoder()).isNull());
        QCOMPARE(counting.calls->load(), 1);

        // Failure records live under thumbnails/fail/<failure folder>/, named like thumbnails.
        const QString record = setup.settings.cache_home + "/thumbnails/fail/tarvolin-"
                + APP_VERSION + "/" + thumbnail_file_name(thumbnail_uri(broken));
        QCOMPARE(shared.failure_path(broken), record);
        QVERIFY(QFileInfo::exists(record));
        QCOMPARE(mode_of(record), FILE_0600);
        QCOMPARE(mode_of(setup.settings.cache_home + "/thumbnails/fail"), FOLDER_0700);
        QCOMPARE(mode_of(QFileInfo(record).absolutePath()), FOLDER_0700);
        // A failed decode leaves a record but no thumbnail.
        QVERIFY(!QFileInfo::exists(shared.thumbnail_path(broken)));

        // Known to fail: not decoded again.
        QVERIFY(shared.thumbnail(broken, 200, counting.decoder()).isNull());
        QCOMPARE(counting.calls->load(), 1);

        // Fixed, with a new modification time: decoded, and given a thumbnail.
        write_solid_image(broken, 100, 50, Qt::green);
        QFile touched(broken);
        QVERIFY(touched.open(QIODevice::ReadWrite));
        // Moved 90 seconds ahead so the time differs in whole seconds from the one recorded, even
        // if the rewrite landed within the same second.
        QVERIFY(touched.setFileTime(QDateTime::currentDateTime().addSecs(90),
                                    QFileDevice::FileModificationTime));
        touched.close();
        // 100 x 50 fits within both 256 and 200, so it comes back unscaled.
        QCOMPARE(shared.thumbnail(broken, 200, counting.decoder()).size(), QSize(100, 50));
        QCOMPARE(counting.calls->load(), 2);
        QVERIFY(QFileInfo::exists(shared.thumbnail_path(broken)));
    }

    void unshared_files_are_never_written()
    {
        Setup setup = fresh_setup();
        // The photo folder itself is unshared, so nothing for its files is read from or written to
        // the cache.
        setup.settings.unshared_folders = { setup.photos };
        const QString photo = write_solid_image(setup.photos + "/p.png", 64, 64, Qt::gray);
        const QString broken = setup.photos + "/b.png";
        // An empty file, which no decoder takes.
        QFile(broken).open(QIODevice::WriteOnly);
        const SharedThumbnails shared(setup.settings);
        CountingDecoder counting;
        QVERIFY(!shared.may_write(photo));
        QCOMPARE(shared.thumbnail(photo, 200, counting.decoder()).size(), QSize(64, 64));
        QVERIFY(shared.thumbnail(broken, 200, counting.decoder()).isNull());
        QVERIFY(shared.thumbnail(photo, 200, counting.decoder()).size() == QSize(64, 64));
        // Three decodes for three calls: with no cache for these files the photo is decoded again,
        // and the failure is not remembered.
        QCOMPARE(counting.calls->load(), 3);
        // Not even the thumbnails folder is made.
        QVERIFY(!QFileInfo::exists(setup.settings.cache_home + "/thumbnails"));
    }

    // The cache's own PNG writer: what it writes reads back, through the reader other programs
    // use (libpng, which checks every chunk's CRC), with the same pixels and texts.
    void stored_png_round_trip_data()
    {
        QTest::addColumn<QImage>("image");
        // Each pixel's colour comes from x, y and x × y, so misplaced rows or columns would change
        // pixels; 205 gives an odd row width.
        QImage photo(205, 256, QImage::Format_RGB32);
        for (int y = 0; y < photo.height(); ++y) {
            for (int x = 0; x < photo.width(); ++x)
                photo.setPixel(x, y, qRgb(x, y, (x * y) & 0xFF));
        }
        QImage logo(7, 3, QImage::Format_ARGB32);
        for (int y = 0; y < logo.height(); ++y) {
            for (int x = 0; x < logo.width(); ++x)
                logo.setPixel(x, y, qRgba(x * 30, y * 80, 200, x * 40));
        }
        QImage dot(1, 1, QImage::Format_RGB32);
        dot.fill(qRgb(1, 2, 3));
        QTest::newRow("opaque, odd width") << photo;
        QTest::newRow("transparency kept unpremultiplied") << logo;
        QTest::newRow("one pixel") << dot;
    }

    void stored_png_round_trip()
    {
        QFETCH(QImage, image);
        image.setText("Thumb::URI", "file:///photos/a%20b.jpg");
        image.setText("Thumb::MTime", "1700000000");
        image.setText("Title",
                      QString::fromUtf8("T\u00e9e \u2013 \u65e5\u672c")); // not Latin-1: iTXt
        const QByteArray bytes = encode_stored_png(image);
        QBuffer buffer;
        buffer.setData(bytes);
        QImageReader reader(&buffer, "png");
        const QImage read = reader.read();
        QVERIFY2(!read.isNull(), qPrintable(reader.errorString()));
        // Both sides are compared in one format, with alpha only when the source has it, so the
        // format the reader picks doesn't matter.
        const QImage::Format format
                = image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32;
        QCOMPARE(read.convertToFormat(format), image.convertToFormat(format));
        for (const QString &key : image.textKeys())
            QCOMPARE(read.text(key), image.text(key));
        // The cache's own strict reader takes it too.
        QVERIFY(read_thumbnail_png(bytes, 256));
    }

    void hostile_png_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("plain") << png_bytes(64, 48) << true;
        QTest::newRow("small text") << png_bytes(64, 48, ztxt("Thumb::URI", 2000)) << true;
        // Declared sizes above 256 are refused; the pixel data here is far smaller than declared.
        QTest::newRow("declares 20000 x 20000") << png_bytes(20000, 20000) << false;
        // One pixel wider than the 256 allowed.
        QTest::newRow("declares 257 wide") << png_bytes(257, 10) << false;
        // About 50 KB of chunk that would inflate to 50 MB.
        QTest::newRow("text bomb") << png_bytes(16, 16, ztxt("Comment", 50'000'000)) << false;
        // Cut to 60 bytes, past the 33 of signature and IHDR, so a later chunk runs past the end
        // of the data.
        QTest::newRow("chunk past the end") << png_bytes(16, 16).left(60) << false;
        QTest::newRow("not a PNG") << QByteArray("GIF89a") << false;
        // Three megabytes of zeros after IEND push the file over 2 MB.
        QTest::newRow("over 2 MB") << png_bytes(16, 16) + QByteArray(3 << 20, '\0') << false;
    }

    void hostile_png()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, accepted);
        const auto png = read_thumbnail_png(bytes);
        QCOMPARE(png.has_value(), accepted);
        if (accepted)
            QVERIFY(!png->image.isNull());
    }

    // The product list of a window takes a thumbnail from the shared cache as it is: a folder
    // opened a second time (a new window, as in a new session) shows what the cache holds.
    void product_list_uses_the_shared_cache()
    {
        const Setup setup = fresh_setup();
        const QString a = write_photo_like_image(setup.photos + "/a.jpg", 300, 200);
        const QString b = write_photo_like_image(setup.photos + "/b.jpg", 300, 200, 2);
        // One cache object shared by both windows, as a session would share it.
        const auto shared = std::make_shared<const SharedThumbnails>(setup.settings);
        {
            MainWindow w;
            ScriptedPrompter *prompter = install_scripted_prompter(w);
            w.products().set_shared_thumbnails(shared);
            prompter->directories.enqueue(setup.photos);
            // The folder queued on the scripted prompter is the one opened when the first tool
            // action runs.
            w.tool_actions().at(0)->trigger();
            QVERIFY(w.wait_for_thumbnails());
        }
        QCOMPARE(shared->find(a, *modification_seconds(a)).state, SharedThumbnails::State::Current);
        QCOMPARE(shared->find(b, *modification_seconds(b)).state, SharedThumbnails::State::Current);

        // What the second window shows for b comes from the cache, not from the photo.
        write_foreign_thumbnail(shared->thumbnail_path(b), thumbnail_uri(b),
                                QString::number(*modification_seconds(b)), Qt::red, QSize(256, 64));
        MainWindow w;
        ScriptedPrompter *prompter = install_scripted_prompter(w);
        w.products().set_shared_thumbnails(shared);
        prompter->directories.enqueue(setup.photos);
        w.tool_actions().at(0)->trigger();
        QVERIFY(w.wait_for_thumbnails());
        // The test expects the items in name order: item 0 is a and item 1 is b.
        const QIcon icon = w.products().shirt_list()->item(1)->icon();
        // 256 x 64 fitted into 96 x 96 is 96 x 24.
        QCOMPARE(icon.actualSize(QSize(96, 96)), QSize(96, 24));
        QCOMPARE(centre_colour(icon.pixmap(QSize(96, 24)).toImage()), QColor(Qt::red));
        const QSize from_photo
                = w.products().shirt_list()->item(0)->icon().actualSize(QSize(96, 96));
        QCOMPARE(from_photo.width(), 96);
        // One pixel of slack: the 3:2 photo goes through the 256 x 170 thumbnail, and 170 × 96 /
        // 256 = 63.75 rather than exactly 64.
        QVERIFY(qAbs(from_photo.height() - 64) <= 1);
    }
};

TARVOLIN_TEST_MAIN(SharedThumbnailsTest)
#include "tst_shared_thumbnails.moc"
