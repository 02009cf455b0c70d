// Decoding every kind of input to 8-bit RGBA: colours, transparency, orientation, size limits and
// damaged files. Every input is generated here, by Qt or by libvips.

#include "imaging/image.h"
#include "imaging_fixtures.h"
#include "test_images.h"
#include "test_main.h"
#include "vips_images.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <vips/vips8>

#include <cstring>

using fixtures::Rgba;

namespace {

// The expected colours for the two halves of most generated inputs. Red, green and blue differ in
// each, so a decoder that swaps or drops a channel fails the comparison.
const Rgba RED { 200, 40, 40, 255 };
const Rgba BLUE { 30, 60, 210, 255 };
// Saturated blue lies outside what CMYK inks print; this one lies inside.
const Rgba INK_BLUE { 70, 100, 150, 255 };

// Reads the PNG colour type, which is the byte at offset 25. The 8-byte signature comes first,
// then IHDR's length and type, then width and height at offsets 16 to 23, bit depth at 24 and
// colour type at 25. In the PNG standard, colour type 3 is indexed and 4 is grey with alpha.
int png_colour_type(const QString &path)
{
    return quint8(fixtures::read_file(path).at(25));
}

// Same IHDR layout as above: the bit depth sits one byte before the colour type, so 16 here means
// 16 bits per sample.
int png_bit_depth(const QString &path)
{
    return quint8(fixtures::read_file(path).at(24));
}

} // namespace

// The _data slots fill Qt Test tables, and each row runs the slot of the same name without the
// suffix once. initTestCase runs before any of them.
class TestImageDecode : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

    // Every generated file lives in the QTemporaryDir, which is removed with the test object.
    // Names only need to be unique within one run, and a row that reuses a name overwrites the
    // earlier file.
    QString path(const QString &name) const { return dir.filePath(name); }

    // Writes the input of one kind, 40 x 20, left half RED and right half BLUE (or the kind's
    // own colours as the table says), and returns its path.
    QString make_input(const QString &kind);

private Q_SLOTS:
    void initTestCase();
    void decodes_each_input_kind_data();
    void decodes_each_input_kind();
    void applies_the_stored_orientation_data();
    void applies_the_stored_orientation();
    void decodes_a_45_megapixel_photo();
    void refuses_a_declared_size_past_the_limits_data();
    void refuses_a_declared_size_past_the_limits();
    void refuses_a_png_chunk_longer_than_the_file();
    void size_limits_data();
    void size_limits();
    void strict_decoding_fails_on_damaged_files_data();
    void strict_decoding_fails_on_damaged_files();
    void lenient_decoding_accepts_a_truncated_jpeg();
    void reports_files_that_are_not_images_data();
    void reports_files_that_are_not_images();
    void never_uses_untrusted_loaders();
    void reads_dimensions_without_decoding();
};

void TestImageDecode::initTestCase()
{
    // Each fixture below is written into this directory, so without it every later write would
    // fail.
    QVERIFY(dir.isValid());
    imaging::initialise();
    imaging::initialise(); // a second call is harmless
}

// Picks the writer by kind string. An unknown kind returns an empty string, which the caller's
// QFileInfo::exists check turns into a failure instead of a decode of nothing. The CMYK JPEG and
// grey-with-alpha PNG kinds are written through libvips; the rest are written through Qt.
QString TestImageDecode::make_input(const QString &kind)
{
    const QImage halves = fixtures::two_halves(40, 20, QColor(RED.r, RED.g, RED.b),
                                               QColor(BLUE.r, BLUE.g, BLUE.b));
    if (kind == "jpeg-colour") {
        halves.save(path("colour.jpg"), "JPEG", 95);
        return path("colour.jpg");
    }
    if (kind == "jpeg-grey") {
        fixtures::two_halves(40, 20, QColor(60, 60, 60), QColor(190, 190, 190))
                .convertToFormat(QImage::Format_Grayscale8)
                .save(path("grey.jpg"), "JPEG", 95);
        return path("grey.jpg");
    }
    // Both CMYK kinds convert RED and INK_BLUE through libvips' built-in "cmyk" output profile.
    // The only difference is strip, which drops the embedded profile from the bare variant, so the
    // decoder must interpret CMYK with no profile at all.
    if (kind == "jpeg-cmyk-profile" || kind == "jpeg-cmyk-bare") {
        const QImage printable = fixtures::two_halves(40, 20, QColor(RED.r, RED.g, RED.b),
                                                      QColor(INK_BLUE.r, INK_BLUE.g, INK_BLUE.b));
        const vips::VImage cmyk = vips_from_qimage(printable).icc_export(
                vips::VImage::option()->set("output_profile", "cmyk"));
        const QString file = path(kind + ".jpg");
        cmyk.jpegsave(file.toUtf8().constData(),
                      vips::VImage::option()->set("Q", 95)->set("strip", kind == "jpeg-cmyk-bare"));
        return file;
    }
    if (kind == "png-colour") {
        halves.convertToFormat(QImage::Format_RGB888).save(path("colour.png"));
        return path("colour.png");
    }
    if (kind == "png-alpha") {
        fixtures::two_halves(40, 20, QColor(RED.r, RED.g, RED.b, 128),
                             QColor(BLUE.r, BLUE.g, BLUE.b, 255))
                .save(path("alpha.png"));
        return path("alpha.png");
    }
    // Index 0 is opaque RED and index 1 is fully transparent black, with columns 0 to 19 using
    // index 0. The result is a palette PNG (colour type 3, checked later) whose transparency the
    // decoder must turn into an alpha band.
    if (kind == "png-palette-transparent") {
        QImage indexed(40, 20, QImage::Format_Indexed8);
        indexed.setColorTable({ qRgba(RED.r, RED.g, RED.b, 255), qRgba(0, 0, 0, 0) });
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 40; ++x)
                indexed.setPixel(x, y, x < 20 ? 0 : 1);
        indexed.save(path("palette.png"));
        return path("palette.png");
    }
    // Band 0 of one grey image supplies the value (60 and 190) and band 0 of another supplies
    // alpha (128 and 255). Joined and tagged B_W, they are saved by libvips as a grey-with-alpha
    // PNG, colour type 4.
    if (kind == "png-grey-alpha") {
        const vips::VImage grey = vips_from_qimage(
                fixtures::two_halves(40, 20, QColor(60, 60, 60), QColor(190, 190, 190)));
        const vips::VImage alpha = vips_from_qimage(
                fixtures::two_halves(40, 20, QColor(128, 128, 128), QColor(255, 255, 255)));
        grey.extract_band(0)
                .bandjoin(alpha.extract_band(0))
                .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_B_W))
                .pngsave(path("grey-alpha.png").toUtf8().constData());
        return path("grey-alpha.png");
    }
    // The 16-bit samples narrow to exact 8-bit values whether the decoder divides by 257 or keeps
    // the high byte. 0x8080 / 257 is 128 and its high byte is 0x80, and 0x2020 gives 32 either
    // way. That lets the table expect 255, 128, 0 and 0, 255, 32 at alpha 128 with tolerance 0.
    if (kind == "png-16") {
        QImage deep(40, 20, QImage::Format_RGBA64);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 40; ++x)
                deep.setPixelColor(x, y,
                                   x < 20 ? QColor::fromRgba64(65535, 0x8080, 0, 65535)
                                          : QColor::fromRgba64(0, 65535, 0x2020, 0x8080));
        deep.save(path("deep.png"));
        return path("deep.png");
    }
    // Each Grayscale16 sample is one quint16, written straight into the scanline. 0xFFFF and
    // 0x4040 narrow to 255 and 64 by either rule above.
    if (kind == "png-grey-16") {
        QImage deep(40, 20, QImage::Format_Grayscale16);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 40; ++x)
                reinterpret_cast<quint16 *>(deep.scanLine(y))[x] = x < 20 ? 0xFFFF : 0x4040;
        deep.save(path("grey16.png"));
        return path("grey16.png");
    }
    // Converting to RGB32 makes every pixel opaque, so this kind covers a WebP with no
    // transparency to keep.
    if (kind == "webp-opaque") {
        halves.convertToFormat(QImage::Format_RGB32).save(path("opaque.webp"), "WEBP", 90);
        return path("opaque.webp");
    }
    if (kind == "webp-alpha") {
        // Quality 100 makes Qt's WebP writer lossless.
        fixtures::two_halves(40, 20, QColor(RED.r, RED.g, RED.b, 128),
                             QColor(BLUE.r, BLUE.g, BLUE.b, 255))
                .save(path("alpha.webp"), "WEBP", 100);
        return path("alpha.webp");
    }
    // An unknown kind returns an empty path.
    return {};
}

// Each row gives an input kind, the RGBA expected at a probe in each half, and the tolerance
// passed to fixtures::close. The tolerance is 0 for the lossless PNG kinds and larger for lossy
// JPEG and WebP. It is largest for the CMYK rows, which pass through a profile conversion and
// back.
void TestImageDecode::decodes_each_input_kind_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<Rgba>("left");
    QTest::addColumn<Rgba>("right");
    QTest::addColumn<int>("tolerance");

    const Rgba grey_dark { 60, 60, 60, 255 };
    const Rgba grey_light { 190, 190, 190, 255 };
    QTest::newRow("JPEG colour") << "jpeg-colour" << RED << BLUE << 8;
    QTest::newRow("JPEG greyscale") << "jpeg-grey" << grey_dark << grey_light << 4;
    // Through a CMYK profile and back: close, not exact.
    QTest::newRow("JPEG CMYK with profile") << "jpeg-cmyk-profile" << RED << INK_BLUE << 12;
    QTest::newRow("JPEG CMYK without profile") << "jpeg-cmyk-bare" << RED << INK_BLUE << 12;
    QTest::newRow("PNG colour") << "png-colour" << RED << BLUE << 0;
    // The expected colour is RED's own at alpha 128. A decoder returning premultiplied values
    // would give about 200 × 128 / 255 ≈ 100 for red and fail at tolerance 0.
    QTest::newRow("PNG with alpha")
            << "png-alpha" << Rgba { RED.r, RED.g, RED.b, 128 } << BLUE << 0;
    QTest::newRow("PNG palette with transparency")
            << "png-palette-transparent" << RED << Rgba { 0, 0, 0, 0 } << 0;
    QTest::newRow("PNG grey with alpha")
            << "png-grey-alpha" << Rgba { 60, 60, 60, 128 } << grey_light << 0;
    QTest::newRow("PNG 16 bits") << "png-16" << Rgba { 255, 128, 0, 255 }
                                 << Rgba { 0, 255, 32, 128 } << 0;
    QTest::newRow("PNG grey 16 bits")
            << "png-grey-16" << Rgba { 255, 255, 255, 255 } << Rgba { 64, 64, 64, 255 } << 0;
    QTest::newRow("WebP opaque") << "webp-opaque" << RED << BLUE << 12;
    QTest::newRow("WebP with alpha")
            << "webp-alpha" << Rgba { RED.r, RED.g, RED.b, 128 } << BLUE << 2;
}

// Generates the input and checks the header claims the fixture makes. It then decodes and requires
// 40 x 20 with 4 bands, whatever the source held: grey, palette, CMYK or 16 bits. The probes at x
// 5 and 34 sit well inside each half, away from the seam at x 20 where lossy codecs blur.
void TestImageDecode::decodes_each_input_kind()
{
    QFETCH(QString, kind);
    QFETCH(Rgba, left);
    QFETCH(Rgba, right);
    QFETCH(int, tolerance);

    const QString file = make_input(kind);
    QVERIFY(QFileInfo::exists(file));
    // The fixtures really are what they claim to be.
    if (kind == "png-palette-transparent")
        QCOMPARE(png_colour_type(file), 3);
    if (kind == "png-grey-alpha")
        QCOMPARE(png_colour_type(file), 4);
    // Only png-16 and png-grey-16 match both tests.
    if (kind.startsWith("png-") && kind.endsWith("16"))
        QCOMPARE(png_bit_depth(file), 16);

    QString error;
    const auto image = imaging::decode(file, &error);
    QVERIFY2(image, qPrintable(error));
    QCOMPARE(image->size(), QSize(40, 20));
    QCOMPARE(image->bands(), 4);

    const auto got_left = fixtures::pixel(*image, 5, 10);
    const auto got_right = fixtures::pixel(*image, 34, 10);
    QVERIFY2(fixtures::close(got_left, left, tolerance), fixtures::describe(got_left, left));
    // A fully transparent pixel's colour is not part of the contract, only its alpha.
    const bool transparent = right.a == 0;
    QVERIFY2(fixtures::close(got_right, right, tolerance, true)
                     || (transparent && got_right.a == 0),
             fixtures::describe(got_right, right));
}

// For orientation 6 the stored point (x, y) of the 40 x 20 image is shown at (19 − y, x) in a 20 x
// 40 result. The red quadrant (x 0..19, y 0..9) therefore covers x 10..19, y 0..19, and the probe
// (15, 10) falls inside it. The other rows follow the same tracing for their own turns.
void TestImageDecode::applies_the_stored_orientation_data()
{
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QSize>("shown_size");
    QTest::addColumn<QPoint>("red_probe");
    QTest::addColumn<QList<QPoint>>("blue_probes");

    // Stored 40 x 20 with the top-left quadrant red. "Rotate 90" (6) turns the photo clockwise
    // for display, so that quadrant ends top right; 8 turns it the other way.
    QTest::newRow("upright") << 1 << QSize(40, 20) << QPoint(10, 5)
                             << QList<QPoint> { { 30, 5 }, { 10, 15 }, { 30, 15 } };
    QTest::newRow("rotate 90") << 6 << QSize(20, 40) << QPoint(15, 10)
                               << QList<QPoint> { { 5, 10 }, { 5, 30 }, { 15, 30 } };
    QTest::newRow("rotate 180") << 3 << QSize(40, 20) << QPoint(30, 15)
                                << QList<QPoint> { { 10, 5 }, { 30, 5 }, { 10, 15 } };
    QTest::newRow("rotate 270") << 8 << QSize(20, 40) << QPoint(5, 30)
                                << QList<QPoint> { { 5, 10 }, { 15, 10 }, { 15, 30 } };
}

void TestImageDecode::applies_the_stored_orientation()
{
    QFETCH(int, orientation);
    QFETCH(QSize, shown_size);
    QFETCH(QPoint, red_probe);
    QFETCH(QList<QPoint>, blue_probes);

    QImage stored(40, 20, QImage::Format_RGB32);
    stored.fill(QColor(BLUE.r, BLUE.g, BLUE.b));
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x)
            stored.setPixelColor(x, y, QColor(RED.r, RED.g, RED.b));
    const QString file = path(QStringLiteral("oriented-%1.jpg").arg(orientation));
    // copy() gives libvips a new image header to carry the orientation tag before set() changes
    // its metadata.
    vips::VImage tagged = vips_from_qimage(stored).copy();
    tagged.set("orientation", orientation);
    tagged.jpegsave(file.toUtf8().constData(), vips::VImage::option()->set("Q", 95));

    const auto image = imaging::decode(file);
    QVERIFY(image);
    QCOMPARE(image->size(), shown_size);
    // dimensions must report the displayed shape as well, so a caller sizing from the header sees
    // what decode produces.
    QCOMPARE(imaging::dimensions(file), std::optional<QSize>(shown_size));
    const auto red = fixtures::pixel(*image, red_probe.x(), red_probe.y());
    QVERIFY2(fixtures::close(red, RED, 10), fixtures::describe(red, RED));
    for (const QPoint &p : blue_probes) {
        const auto blue = fixtures::pixel(*image, p.x(), p.y());
        QVERIFY2(fixtures::close(blue, BLUE, 10), fixtures::describe(blue, BLUE));
    }
}

// 8256 x 5504 is 45,441,024 pixels. The probe at (8000, 5000) near the bottom-right corner reads
// 90 only if decoding reached the last rows. Adding 90 to black and casting to uchar gives a flat
// grey in all three bands.
void TestImageDecode::decodes_a_45_megapixel_photo()
{
    const QString file = path("camera.jpg");
    (vips::VImage::black(8256, 5504, vips::VImage::option()->set("bands", 3)) + 90)
            .cast(VIPS_FORMAT_UCHAR)
            .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB))
            .jpegsave(file.toUtf8().constData(), vips::VImage::option()->set("Q", 70));
    QString error;
    const auto image = imaging::decode(file, &error);
    QVERIFY2(image, qPrintable(error));
    QCOMPARE(image->size(), QSize(8256, 5504));
    QVERIFY(fixtures::close(fixtures::pixel(image->to_qimage(), 8000, 5000), { 90, 90, 90, 255 },
                            2));
    // Removed here so the large file does not stay on disk while the later tests run.
    QFile::remove(file);
}

// Each row is a small file from the fixtures whose header declares a size the limits reject. 40000
// x 40000 is 1.6 billion pixels, 25000 x 20000 is 500 million and 60000 x 60000 is 3.6 billion.
void TestImageDecode::refuses_a_declared_size_past_the_limits_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("declared");

    QTest::newRow("PNG 40000 x 40000")
            << fixtures::png_declaring(40000, 40000) << "bomb.png" << QSize(40000, 40000);
    QTest::newRow("PNG 25000 x 20000")
            << fixtures::png_declaring(25000, 20000) << "wide.png" << QSize(25000, 20000);
    QTest::newRow("JPEG 60000 x 60000")
            << fixtures::jpeg_declaring(60000, 60000) << "bomb.jpg" << QSize(60000, 60000);
}

void TestImageDecode::refuses_a_declared_size_past_the_limits()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, name);
    QFETCH(QSize, declared);

    // Under 2000 bytes the file cannot hold that many pixels, so the refusal must come from the
    // declared size alone.
    QVERIFY(bytes.size() < 2000);
    QVERIFY(fixtures::write_file(path(name), bytes));
    // The header is honest about its size, so the refusal is the layer's own, not a decoder's.
    QCOMPARE(imaging::dimensions(path(name)), std::optional<QSize>(declared));

    QString error;
    QVERIFY(!imaging::decode(path(name), &error));
    QVERIFY2(error.contains("too large"), qPrintable(error));
    // The message must name the file as well as the reason.
    QVERIFY2(error.contains(name), qPrintable(error));
}

// The first file must fail both decode and dimensions, with a message quoting the length the chunk
// claims. The second file, written to the same path, must decode to its 8 x 8 picture.
void TestImageDecode::refuses_a_png_chunk_longer_than_the_file()
{
    // libpng would first allocate the 2 GB the chunk claims.
    const QString file = path("lying-chunk.png");
    QVERIFY(fixtures::write_file(file, fixtures::png_with_lying_chunk(false)));
    QString error;
    QVERIFY(!imaging::decode(file, &error));
    QVERIFY2(error.startsWith("The image file is damaged: "), qPrintable(error));
    QVERIFY2(error.contains("tEXt chunk claims 2147483632 bytes"), qPrintable(error));
    QVERIFY(!imaging::dimensions(file));

    // After the pixels, where libvips does not read, the picture itself is sound.
    QVERIFY(fixtures::write_file(file, fixtures::png_with_lying_chunk(true)));
    const auto image = imaging::decode(file, &error);
    QVERIFY2(image, qPrintable(error));
    QCOMPARE(image->size(), QSize(8, 8));
}

// The photo rows accept 14204 x 10652 (about 151.3 million pixels) and refuse 16383 x 16383 (about
// 268.4 million) and 20000 x 20000. A side of exactly MAX_SIDE passes while MAX_SIDE + 1 fails
// even at height 1. Logos accept 45 megapixels but not the largest camera. Zero or negative sides
// fail, and 2^40 × 2^40 overflows a 64-bit product, so that row requires a refusal rather than a
// wrapped result.
void TestImageDecode::size_limits_data()
{
    QTest::addColumn<qint64>("width");
    QTest::addColumn<qint64>("height");
    QTest::addColumn<bool>("logo");
    QTest::addColumn<bool>("acceptable");

    QTest::newRow("one pixel") << 1LL << 1LL << false << true;
    QTest::newRow("45 megapixels") << 8256LL << 5504LL << false << true;
    QTest::newRow("largest camera") << 14204LL << 10652LL << false << true;
    QTest::newRow("longest side") << qint64(imaging::MAX_SIDE) << 5333LL << false << true;
    QTest::newRow("side past the limit") << qint64(imaging::MAX_SIDE) + 1 << 1LL << false << false;
    QTest::newRow("20000 x 20000") << 20000LL << 20000LL << false << false;
    QTest::newRow("WebP's largest") << 16383LL << 16383LL << false << false;
    QTest::newRow("empty") << 0LL << 5LL << false << false;
    QTest::newRow("negative") << 5LL << -1LL << false << false;
    QTest::newRow("overflowing product") << (1LL << 40) << (1LL << 40) << false << false;
    QTest::newRow("A2 artwork at 300 dpi as logo") << 4961LL << 7016LL << true << true;
    QTest::newRow("45 megapixels as logo") << 8256LL << 5504LL << true << true;
    QTest::newRow("largest camera as logo") << 14204LL << 10652LL << true << false;
    QTest::newRow("logo side past the limit")
            << qint64(imaging::LOGO_MAX_SIDE) + 1 << 1LL << true << false;
}

void TestImageDecode::size_limits()
{
    QFETCH(qint64, width);
    QFETCH(qint64, height);
    QFETCH(bool, logo);
    QFETCH(bool, acceptable);
    QCOMPARE(imaging::size_is_acceptable(width, height,
                                         logo ? imaging::Role::Logo : imaging::Role::Photo),
             acceptable);
}

// JPEG, PNG and WebP files each cut to half their length, plus a PNG with 16 bytes flipped in its
// middle.
void TestImageDecode::strict_decoding_fails_on_damaged_files_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("damage");

    QTest::newRow("JPEG cut in half") << "photo.jpg"
                                      << "cut";
    QTest::newRow("PNG cut in half") << "photo.png"
                                     << "cut";
    QTest::newRow("WebP cut in half") << "photo.webp"
                                      << "cut";
    QTest::newRow("PNG with a damaged pixel stream") << "photo.png"
                                                     << "flip";
}

void TestImageDecode::strict_decoding_fails_on_damaged_files()
{
    QFETCH(QString, name);
    QFETCH(QString, damage);

    const QString file = path("damaged-" + name);
    write_photo_like_image(file, 300, 200);
    QByteArray bytes = fixtures::read_file(file);
    // Halving drops the end of the compressed data and the format's closing marker or chunk.
    if (damage == "cut") {
        bytes.truncate(bytes.size() / 2);
    } else {
        // Past the header, inside the compressed rows: the chunk checksum no longer matches.
        for (qsizetype i = bytes.size() / 2; i < bytes.size() / 2 + 16; ++i)
            bytes[i] = char(bytes[i] ^ 0x5A);
    }
    QVERIFY(fixtures::write_file(file, bytes));

    QString error;
    QVERIFY(!imaging::decode(file, &error));
    // Strict failures share one form: a fixed prefix, the full path, then the decoder's detail in
    // parentheses.
    QVERIFY2(error.startsWith("The image file is damaged: " + file + " ("), qPrintable(error));
    // The detail is this file's own decoder's, not an earlier failure's (the JPEG row runs first).
    if (!name.endsWith(".jpg"))
        QVERIFY2(!error.contains("JPEG", Qt::CaseInsensitive) && !error.contains("input file"),
                 qPrintable(error));
}

// Cut to two thirds, the JPEG keeps its header and part of its scan data. Strict decoding refuses
// it, while strict = false still returns an image of the declared 300 x 200. Both calls pass no
// error pointer, which decode accepts.
void TestImageDecode::lenient_decoding_accepts_a_truncated_jpeg()
{
    const QString file = write_photo_like_image(path("lenient.jpg"), 300, 200);
    QByteArray bytes = fixtures::read_file(file);
    bytes.truncate(bytes.size() * 2 / 3);
    QVERIFY(fixtures::write_file(file, bytes));

    QVERIFY(!imaging::decode(file));
    imaging::DecodeOptions lenient;
    lenient.strict = false;
    const auto image = imaging::decode(file, nullptr, lenient);
    QVERIFY(image);
    QCOMPARE(image->size(), QSize(300, 200));
}

void TestImageDecode::reports_files_that_are_not_images_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message_start");

    QTest::newRow("missing") << "nowhere.png"
                             << "The image file could not be found";
    QTest::newRow("directory") << "folder.png"
                               << "This is not an image file";
    QTest::newRow("text named JPEG") << "notes.jpg"
                                     << "The file is not an image";
    QTest::newRow("empty file") << "empty.png"
                                << "The file is not an image";
}

// Each row builds all three fixtures again; mkpath and the writes just repeat on an existing path.
// The "missing" file is never created. Every case must report the full path and also give no
// dimensions.
void TestImageDecode::reports_files_that_are_not_images()
{
    QFETCH(QString, name);
    QFETCH(QString, message_start);

    // A directory whose name ends in .png must be reported as not an image file, not opened.
    QDir(dir.path()).mkpath("folder.png");
    fixtures::write_file(path("notes.jpg"), "shopping list: shirts, ink\n");
    fixtures::write_file(path("empty.png"), {});

    QString error;
    QVERIFY(!imaging::decode(path(name), &error));
    QVERIFY2(error.startsWith(message_start), qPrintable(error));
    QVERIFY2(error.contains(path(name)), qPrintable(error));
    QVERIFY(!imaging::dimensions(path(name)));
}

// The SVG is a well-formed drawing, yet decode must refuse it with the same message it gives a
// text file.
void TestImageDecode::never_uses_untrusted_loaders()
{
    // libvips could read this through librsvg or ImageMagick, neither of which is made to face
    // files from strangers.
    fixtures::write_file(path("logo.svg"),
                         "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='20'>"
                         "<rect width='40' height='20' fill='red'/></svg>");
    QString error;
    QVERIFY(!imaging::decode(path("logo.svg"), &error));
    QVERIFY2(error.startsWith("The file is not an image"), qPrintable(error));
}

// A cut PNG shows that dimensions needs only the header while decode needs every row.
void TestImageDecode::reads_dimensions_without_decoding()
{
    const QString file = write_photo_like_image(path("header-only.png"), 123, 45);
    QCOMPARE(imaging::dimensions(file), std::optional<QSize>(QSize(123, 45)));

    // Only the header is read: a file whose rows are cut off still reports its size.
    QByteArray bytes = fixtures::read_file(file);
    bytes.truncate(bytes.size() / 2);
    QVERIFY(fixtures::write_file(file, bytes));
    QCOMPARE(imaging::dimensions(file), std::optional<QSize>(QSize(123, 45)));
    QVERIFY(!imaging::decode(file));
}

TARVOLIN_TEST_MAIN(TestImageDecode)
#include "tst_image_decode.moc"
