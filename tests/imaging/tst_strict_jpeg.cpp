// The strict JPEG decoder (libjpeg driven by the image layer) gives, for every sound file, the
// pixels libvips' own loader gives: the photos cameras write, grey, turned, and 4:4:4.

#include "hostile_samples.h"
#include "imaging/image.h"
#include "test_main.h"
#include "vips_images.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <vips/vips8>

// Each data row is a JPEG that is written under its data tag into the temporary folder and then
// decoded twice: once by the strict path, which is the default, and once by the lenient one. The
// two results must match in size and in every pixel.
class TestStrictJpeg : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

private Q_SLOTS:
    void initTestCase()
    {
        // Every row writes its file into this folder, so nothing can run once it failed to be
        // created.
        QVERIFY(dir.isValid());
        imaging::initialise();
    }

    void sound_files_decode_as_libvips_decodes_them_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        for (const samples::Sample &sample : samples::real_photo_jpegs())
            QTest::newRow(qPrintable(sample.name)) << sample.bytes;

        // A diagonal ramp that wraps every 256 steps, so neighbouring pixels differ and the grey
        // file is not flat.
        QImage grey(333, 217, QImage::Format_Grayscale8);
        for (int y = 0; y < grey.height(); ++y)
            for (int x = 0; x < grey.width(); ++x)
                grey.setPixel(x, y, qRgb((x * 7 + y * 3) % 256, 0, 0));
        QByteArray grey_bytes;
        {
            QBuffer buffer(&grey_bytes);
            buffer.open(QIODevice::WriteOnly);
            grey.save(&buffer, "JPEG", 83);
        }
        QTest::newRow("grey") << grey_bytes;

        QImage colours(301, 199, QImage::Format_RGB32);
        for (int y = 0; y < colours.height(); ++y)
            for (int x = 0; x < colours.width(); ++x)
                colours.setPixel(x, y, qRgb(x % 256, (y * 5) % 256, (x + y) % 256));
        // The orientation tag is set on a copy, leaving the image that vips_from_qimage returned
        // unchanged.
        vips::VImage turned = vips_from_qimage(colours).copy();
        turned.set("orientation", 6);
        void *data = nullptr;
        size_t length = 0;
        // libvips allocates the encoded bytes. They are copied into the QByteArray and then
        // released with g_free.
        vips_image_write_to_buffer(turned.get_image(), ".jpg[Q=91]", &data, &length, nullptr);
        QTest::newRow("turned") << QByteArray(static_cast<const char *>(data), qsizetype(length));
        g_free(data);
        const vips::VImage whole = vips_from_qimage(colours);
        // With subsampling switched off, all three channels keep full resolution, which is what
        // the 4:4:4 row covers.
        vips_image_write_to_buffer(whole.get_image(), ".jpg[Q=97,subsample_mode=off]", &data,
                                   &length, nullptr);
        QTest::newRow("4:4:4") << QByteArray(static_cast<const char *>(data), qsizetype(length));
        g_free(data);
    }

    void sound_files_decode_as_libvips_decodes_them()
    {
        QFETCH(QByteArray, bytes);
        const QString path = dir.filePath(QString::fromLatin1(QTest::currentDataTag()) + ".jpg");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        file.close();

        QString error;
        const std::optional<imaging::Image> strict = imaging::decode(path, &error);
        QVERIFY2(strict, qPrintable(error));
        imaging::DecodeOptions lenient;
        lenient.strict = false; // libvips' own loader
        const std::optional<imaging::Image> loaded = imaging::decode(path, &error, lenient);
        QVERIFY2(loaded, qPrintable(error));
        QCOMPARE(strict->size(), loaded->size());
        // QImage equality compares format, size and every pixel, so one sample that differs fails
        // the row.
        QVERIFY(strict->to_qimage() == loaded->to_qimage());
    }
};

TARVOLIN_TEST_MAIN(TestStrictJpeg)
#include "tst_strict_jpeg.moc"
