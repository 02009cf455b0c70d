// The shared thumbnail cache, which any program of the user's may write into, faced with PNGs
// small on disk whose text inflates to gigabytes (Qt would keep every byte of it), and with a
// photo replaced by another that kept the old modification time: a thumbnail is read only when
// its text is bounded, and used only when it names the file as it is now, size included.

#include "hostile_samples.h"
#include "library/shared_thumbnails.h"
#include "test_images.h"
#include "test_main.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>

#include <atomic>
#include <memory>

namespace {

// A real 16 x 12 PNG with `chunks` put after its header, where text and profiles go.
QByteArray png_with(const QByteArray &chunks)
{
    QImage image(16, 12, QImage::Format_RGB32);
    image.fill(QColor(40, 160, 90));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    const qsizetype after_header = 8 + 12 + 13; // signature, then IHDR
    return bytes.left(after_header) + chunks + bytes.mid(after_header);
}

// A zlib stream of `size` bytes of one letter: about a thousandth of that on disk.
QByteArray deflated(qsizetype size)
{
    return qCompress(QByteArray(size, 'a'), 9).mid(4); // without Qt's length prefix
}

QByteArray text_chunk(const QByteArray &keyword, qsizetype size)
{
    return samples::png_chunk("tEXt", keyword + '\0' + QByteArray(size, 'b'));
}

QByteArray ztxt_chunk(const QByteArray &keyword, const QByteArray &stream)
{
    return samples::png_chunk("zTXt", keyword + '\0' + '\0' + stream);
}

QByteArray itxt_chunk(const QByteArray &keyword, const QByteArray &stream)
{
    // Compressed, method 0, no language, no translated keyword.
    return samples::png_chunk("iTXt", keyword + '\0' + '\1' + '\0' + '\0' + '\0' + stream);
}

QByteArray iccp_chunk(const QByteArray &stream)
{
    return samples::png_chunk("iCCP", QByteArray("profile") + '\0' + '\0' + stream);
}

QByteArray tag_chunk(const QByteArray &key, const QByteArray &value)
{
    return samples::png_chunk("tEXt", key + '\0' + value);
}

// The photo's tags as this program writes them, in plain text chunks.
QByteArray tags_of(const QString &photo)
{
    return tag_chunk("Thumb::URI", thumbnail_uri(photo).toLatin1())
            + tag_chunk("Thumb::MTime", QByteArray::number(*modification_seconds(photo)))
            + tag_chunk("Thumb::Size", QByteArray::number(QFileInfo(photo).size()));
}

void set_modified(const QString &path, const QDateTime &when)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(when, QFileDevice::FileModificationTime));
}

// The process's peak resident memory so far.
long peak_kilobytes()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

struct CountingDecoder
{
    std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);

    SharedThumbnails::Decoder decoder() const
    {
        return [calls = calls](const QString &path, int side) {
            ++*calls;
            const QImage image(path);
            return image.isNull() ? image : image.scaled(side, side, Qt::KeepAspectRatio);
        };
    }
};

} // namespace

class TestSharedThumbnailBounds : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

    SharedThumbnailSettings settings(const QString &name) const
    {
        SharedThumbnailSettings s;
        s.cache_home = dir.filePath(name);
        s.failure_folder = QStringLiteral("tarvolin-test");
        return s;
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(dir.isValid()); }

    void current_when_every_recorded_tag_matches_data()
    {
        QTest::addColumn<QString>("mtime");
        QTest::addColumn<QString>("size"); // "-": not recorded
        QTest::addColumn<bool>("current");
        QTest::newRow("all match") << "1700000123"
                                   << "48211" << true;
        QTest::newRow("fractions of a second") << "1700000123.75"
                                               << "48211" << true;
        QTest::newRow("size not recorded") << "1700000123"
                                           << "-" << true;
        QTest::newRow("other size") << "1700000123"
                                    << "48210" << false;
        QTest::newRow("size that is no number") << "1700000123"
                                                << "48211 bytes" << false;
        QTest::newRow("empty size") << "1700000123"
                                    << "" << false;
        QTest::newRow("other time") << "1700000124"
                                    << "48211" << false;
    }

    void current_when_every_recorded_tag_matches()
    {
        QFETCH(QString, mtime);
        QFETCH(QString, size);
        QFETCH(bool, current);
        const QString uri = QStringLiteral("file:///photos/tee%20blue.jpg");
        QHash<QString, QString> text { { "Thumb::URI", uri }, { "Thumb::MTime", mtime } };
        if (size != u"-")
            text.insert("Thumb::Size", size);
        QCOMPARE(thumbnail_is_current(text, uri, 1700000123, 48211), current);
        QVERIFY(!thumbnail_is_current(text, uri + "x", 1700000123, 48211));
    }

    void text_is_bounded_once_inflated_data()
    {
        QTest::addColumn<QByteArray>("chunks");
        QTest::addColumn<bool>("accepted");
        // 125 chunks of 15 KB each that inflate to 15 MB: a 1.9 MB file, 1.9 GB of text.
        const QByteArray bomb = deflated(15 << 20);
        QVERIFY(bomb.size() < 16 * 1024);
        QByteArray many;
        for (int i = 0; i < 125; ++i)
            many += ztxt_chunk("Comment" + QByteArray::number(i), bomb);
        QTest::newRow("zTXt bombs") << many << false;
        QTest::newRow("one zTXt bomb") << ztxt_chunk("Comment", bomb) << false;
        QTest::newRow("iTXt bomb") << itxt_chunk("Title", bomb) << false;
        QTest::newRow("iCCP bomb") << iccp_chunk(bomb) << false;
        QByteArray plain;
        for (int i = 0; i < 20; ++i)
            plain += text_chunk("Note" + QByteArray::number(i), 60'000);
        QTest::newRow("plain text over 1 MB in all") << plain << false;
        QTest::newRow("damaged zTXt stream") << ztxt_chunk("Comment", bomb.left(100)) << false;
        QTest::newRow("zTXt of 600 KB") << ztxt_chunk("Comment", deflated(600'000)) << true;
        QTest::newRow("iTXt of 300 KB and texts of 240 KB")
                << itxt_chunk("Title", deflated(300'000)) + text_chunk("A", 60'000)
                        + text_chunk("B", 60'000) + text_chunk("C", 60'000)
                        + text_chunk("D", 60'000)
                << true;
    }

    void text_is_bounded_once_inflated()
    {
        QFETCH(QByteArray, chunks);
        QFETCH(bool, accepted);
        const QByteArray bytes = png_with(chunks);
        QVERIFY(bytes.size() <= 2 * 1024 * 1024);
        const long peak_before = peak_kilobytes();
        const auto png = read_thumbnail_png(bytes);
        // Refused before the text is inflated and kept: no more memory than a few buffers.
        QVERIFY(peak_kilobytes() - peak_before < 64 * 1024);
        QCOMPARE(png.has_value(), accepted);
        if (accepted)
            QCOMPARE(png->image.size(), QSize(16, 12));
    }

    // A bomb planted as the photo's current thumbnail, its tags right: passed over, and made
    // again from the photo.
    void a_planted_bomb_is_made_again_from_the_photo()
    {
        const SharedThumbnails shared(settings("bomb"));
        const QString photo = write_photo_like_image(dir.filePath("tee.jpg"), 300, 200, 3);
        QVERIFY(QDir().mkpath(QFileInfo(shared.thumbnail_path(photo)).absolutePath()));
        QByteArray chunks = tags_of(photo);
        const QByteArray bomb = deflated(15 << 20);
        for (int i = 0; i < 125; ++i)
            chunks += ztxt_chunk("Comment" + QByteArray::number(i), bomb);
        QFile planted(shared.thumbnail_path(photo));
        QVERIFY(planted.open(QIODevice::WriteOnly));
        planted.write(png_with(chunks));
        planted.close();
        QVERIFY(planted.size() <= 2 * 1024 * 1024);

        CountingDecoder counting;
        const QImage made = shared.thumbnail(photo, 96, counting.decoder());
        QCOMPARE(counting.calls->load(), 1);
        QCOMPARE(made.width(), 96); // the photo's 3:2
        QVERIFY(made.height() >= 63 && made.height() <= 64);
        QVERIFY(QFileInfo(shared.thumbnail_path(photo)).size() < 400 * 1024); // replaced
        QCOMPARE(shared.find(photo, *modification_seconds(photo)).state,
                 SharedThumbnails::State::Current);
    }

    void a_photo_replaced_with_its_old_time_is_made_again_data()
    {
        QTest::addColumn<bool>("failed_first"); // the first photo did not decode
        QTest::newRow("thumbnail") << false;
        QTest::newRow("failure record") << true;
    }

    void a_photo_replaced_with_its_old_time_is_made_again()
    {
        QFETCH(bool, failed_first);
        const SharedThumbnails shared(settings(failed_first ? "replaced-failed" : "replaced"));
        const QString photo = dir.filePath(failed_first ? "replaced-failed.png" : "replaced.png");
        const QDateTime when = QDateTime::fromSecsSinceEpoch(1'700'000'321);
        if (failed_first) {
            QFile broken(photo);
            QVERIFY(broken.open(QIODevice::WriteOnly));
            broken.write("\x89PNG not really");
        } else {
            write_solid_image(photo, 120, 80, QColor(200, 20, 20));
        }
        set_modified(photo, when);
        CountingDecoder counting;
        QCOMPARE(shared.thumbnail(photo, 64, counting.decoder()).isNull(), failed_first);
        QCOMPARE(counting.calls->load(), 1);
        (void)shared.thumbnail(photo, 64, counting.decoder());
        QCOMPARE(counting.calls->load(), 1); // from the cache

        // Another picture under the same name, with the old modification time.
        const qint64 old_size = QFileInfo(photo).size();
        write_solid_image(photo, 90, 90, QColor(20, 20, 200));
        set_modified(photo, when);
        QCOMPARE(*modification_seconds(photo), when.toSecsSinceEpoch());
        QVERIFY(QFileInfo(photo).size() != old_size);

        const QImage made = shared.thumbnail(photo, 64, counting.decoder());
        QCOMPARE(counting.calls->load(), 2);
        QCOMPARE(made.size(), QSize(64, 64));
        QCOMPARE(made.pixelColor(32, 32), QColor(20, 20, 200));
        (void)shared.thumbnail(photo, 64, counting.decoder());
        QCOMPARE(counting.calls->load(), 2); // the new one is kept
    }
};

TARVOLIN_TEST_MAIN(TestSharedThumbnailBounds)
#include "tst_shared_thumbnail_bounds.moc"
