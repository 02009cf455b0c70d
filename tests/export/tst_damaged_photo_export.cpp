// A photo damaged inside its scan data, exported again and again as the window and the renderer
// export it (the photo decoded on a thread of its own while the export resamples it): every run
// must refuse it, never write a mockup with grey or scrambled rows.
//
// Two things made the refusal a matter of chance. Whether libjpeg noticed a bad code depended on
// how much of the file it held at that moment, so damage at one place was refused and the same
// damage a few hundred bytes on was not: the fixtures put it at places a few hundred bytes apart.
// And a failure in the last strip of the picture (damage only the end of the data shows) was now
// and then lost by the encoder, which wrote the mockup as if all was well: each fixture is
// exported many times, also two at once.

#include "export/mockup_render.h"
#include "imaging/image.h"
#include "test_images.h"
#include "test_main.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <stdexcept>
#include <thread>

Q_DECLARE_METATYPE(PrintSettings)

namespace {

constexpr int RUNS = 40;

QByteArray read_all(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Where the entropy-coded data of the first scan starts: just after the SOS segment.
qsizetype scan_start(const QByteArray &jpeg)
{
    for (qsizetype i = 2; i + 3 < jpeg.size();) {
        if (quint8(jpeg[i]) != 0xFF)
            return -1;
        const auto marker = quint8(jpeg[i + 1]);
        const int length = (quint8(jpeg[i + 2]) << 8) | quint8(jpeg[i + 3]);
        if (marker == 0xDA)
            return i + 2 + length;
        i += 2 + length;
    }
    return -1;
}

// Damaged copies of `sound`, each damaged once, in the middle of its scan data.
QList<QByteArray> damaged_copies(const QByteArray &sound, const QString &damage)
{
    const qsizetype start = scan_start(sound);
    const qsizetype middle = start + (sound.size() - start) / 2;
    QList<QByteArray> copies;
    if (damage == u"bad codes") {
        // Stuffed 0xFF bytes are runs of ones, which no Huffman code is: at eight places 384
        // bytes apart, so that some fall where libjpeg used to decode without checking.
        for (int place = 0; place < 8; ++place) {
            QByteArray bytes = sound;
            const qsizetype at = middle + place * 384;
            for (qsizetype i = at; i < at + 16; i += 2) {
                bytes[i] = '\xFF';
                bytes[i + 1] = '\0';
            }
            copies.append(bytes);
        }
    } else if (damage == u"flipped bits") {
        // Bits that still decode, to wrong pixels, until the decoder is out of step with the
        // data: it ends with data left over, which only the end of the picture shows.
        QByteArray bytes = sound;
        for (qsizetype i = middle; i < middle + 24; ++i)
            bytes[i] = char(quint8(bytes[i]) ^ 0x5A);
        copies.append(bytes);
    } else if (damage == u"marker in the scan") {
        QByteArray bytes = sound;
        bytes[middle] = '\xFF';
        bytes[middle + 1] = '\xC8';
        copies.append(bytes);
    } else if (damage == u"cut with an end marker") {
        copies.append(sound.left(middle) + "\xFF\xD9");
    } else if (damage == u"cut near the end") {
        // The last rows are the ones whose damage was seen only when more rows were asked for.
        copies.append(sound.left(sound.size() - 600) + "\xFF\xD9");
    }
    return copies;
}

} // namespace

class TestDamagedPhotoExport : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    QString logo;
    QByteArray sound;

    QString path(const QString &name) const { return dir.filePath(name); }

    QString write(const QString &name, const QByteArray &bytes) const
    {
        QFile file(path(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return {};
        return path(name);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        imaging::initialise();
        logo = write_solid_image(path("logo.png"), 120, 60, QColor(20, 120, 220, 200));
        // Large enough that the reading thread and the resampling overlap for many strips.
        sound = read_all(write_photo_like_image(path("sound.jpg"), 1600, 1200, 2));
        QVERIFY(scan_start(sound) > 0);
    }

    void damaged_photos_are_refused_every_run_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<double>("scale");
        QTest::addColumn<PrintSettings>("print");
        const PrintSettings fabric { Finish::Fabric, 60, 90 };
        for (const char *damage : { "bad codes", "flipped bits", "marker in the scan",
                                    "cut with an end marker", "cut near the end" }) {
            QTest::addRow("%s, reduced, Flat", damage) << damage << 0.5 << PrintSettings {};
            QTest::addRow("%s, own size, Flat", damage) << damage << 1.0 << PrintSettings {};
            QTest::addRow("%s, reduced, Fabric", damage) << damage << 0.5 << fabric;
        }
    }

    void damaged_photos_are_refused_every_run()
    {
        QFETCH(QString, damage);
        QFETCH(double, scale);
        QFETCH(PrintSettings, print);
        QStringList photos;
        const QList<QByteArray> copies = damaged_copies(sound, damage);
        for (qsizetype i = 0; i < copies.size(); ++i)
            photos.append(write(QStringLiteral("damaged-%1.jpg").arg(i), copies[i]));
        const QString sound_photo = write("sound-beside.jpg", sound);

        mockup::Job job;
        job.scale = scale;
        job.quality = 88;
        job.suffix = QStringLiteral("proof");
        job.placements
                = { PlacementData { 3, QPointF(800, 600), QSizeF(500, 300), 12.0, logo, print } };
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        std::atomic<int> written { 0 };
        // The sentence, or an empty one when the damaged photo was written.
        const auto export_of = [&](mockup::Job mine, const QString &photo, const QString &folder) {
            mine.shirt_path = photo;
            mine.output_dir = folder;
            QDir().mkpath(folder);
            try {
                (void)mockup::render_mockup_file(mine);
            } catch (const std::runtime_error &e) {
                return QString::fromStdString(e.what());
            }
            return QString();
        };
        const auto refused
                = [&](const QString &photo, const QString &message, const QString &folder) {
                      if (message.isEmpty()) {
                          ++written;
                          return true; // counted, and reported below with the count
                      }
                      return message.startsWith("The image file is damaged: " + photo + " (")
                              && QDir(folder).entryList(QDir::Files).isEmpty();
                  };

        for (int run = 0; run < RUNS; ++run) {
            const QString photo = photos[run % photos.size()];
            const QString folder = path(QStringLiteral("%1 %2").arg(tag).arg(run));
            const QString message = export_of(job, photo, folder);
            QVERIFY2(refused(photo, message, folder), qPrintable(message));
        }

        // Two at once beside a sound photo, sharing a run's logos, as the renderer's threads do.
        job.logos = std::make_shared<mockup::LogoCache>();
        for (int run = 0; run < RUNS / 2; ++run) {
            const QString photo = photos[run % photos.size()];
            const QString base = path(QStringLiteral("%1 together %2").arg(tag).arg(run));
            QString beside_message;
            std::thread beside(
                    [&] { beside_message = export_of(job, sound_photo, base + "/sound"); });
            const QString message = export_of(job, photo, base + "/damaged");
            beside.join();
            QVERIFY2(beside_message.isEmpty(), qPrintable(beside_message));
            QVERIFY2(refused(photo, message, base + "/damaged"), qPrintable(message));
        }
        QVERIFY2(written == 0,
                 qPrintable(QStringLiteral("%1 of %2 exports wrote a damaged photo's mockup")
                                    .arg(written.load())
                                    .arg(RUNS + RUNS / 2)));
    }
};

TARVOLIN_TEST_MAIN(TestDamagedPhotoExport)
#include "tst_damaged_photo_export.moc"
