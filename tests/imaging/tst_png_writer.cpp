// The output presets' PNG encoder: every kind of picture decodes to its own pixels in libvips and
// in Qt (two decoders of their own), with its profile and resolution; the file is the same
// whatever the number of threads; a refusing sink and a picture that fails to compute write no
// PNG; and the code lengths behind it form complete codes within their limit.

#include "imaging/image.h"
#include "imaging/png_writer.h"
#include "test_main.h"
#include "vips_images.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <random>
#include <vector>

namespace {

using vips::VImage;

enum class Content {
    Noise, // no two neighbours alike: bytes only
    FlatRuns, // long runs across rows and bands of rows, longer than a repeat may be
    Skewed, // byte counts in Fibonacci proportions: the codes must be cut to 15 bits
    Stripes, // runs just under and over the repeat threshold, in every position
};

VImage picture(int width, int height, int bands, Content content)
{
    std::mt19937 random(unsigned(width * 31 + height * 7 + bands));
    std::vector<unsigned char> samples(std::size_t(width) * std::size_t(height)
                                       * std::size_t(bands));
    // For Skewed: symbol k drawn with weight Fib(k), as differences from the row above.
    std::vector<unsigned> fibonacci { 1, 1 };
    while (fibonacci.size() < 26)
        fibonacci.push_back(fibonacci[fibonacci.size() - 1] + fibonacci[fibonacci.size() - 2]);
    std::discrete_distribution<int> skewed(fibonacci.begin(), fibonacci.end());
    const std::size_t row = std::size_t(width) * std::size_t(bands);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const std::size_t y = i / row;
        const std::size_t x = i % row;
        switch (content) {
        case Content::Noise: samples[i] = static_cast<unsigned char>(random()); break;
        case Content::FlatRuns:
            samples[i] = static_cast<unsigned char>(y < std::size_t(height) / 2 ? 200
                                                            : x < row / 3       ? 0
                                                                                : 77);
            break;
        case Content::Skewed:
            samples[i]
                    = static_cast<unsigned char>((y > 0 ? samples[i - row] : 0) + skewed(random));
            break;
        case Content::Stripes:
            samples[i] = static_cast<unsigned char>((x / (5 + y % 7)) % 2 ? 255 : 10);
            break;
        }
    }
    // vips_image_new_from_memory_copy copies the buffer into the new image, so the local samples
    // vector may be freed when picture() returns.
    return VImage(vips_image_new_from_memory_copy(samples.data(), samples.size(), width, height,
                                                  bands, VIPS_FORMAT_UCHAR));
}

// Collects every chunk that write_png hands the sink, and accepts each one. It returns an empty
// array when write_png reports failure, so callers test isEmpty() to detect failure.
QByteArray png_of(const VImage &image, int dpi, std::string_view icc = {})
{
    QByteArray bytes;
    const bool written = imaging::detail::write_png(image, dpi, icc,
                                                    [&bytes](const char *data, qint64 length) {
                                                        bytes.append(data, qsizetype(length));
                                                        return true;
                                                    });
    return written ? bytes : QByteArray();
}

// Returns libvips's built-in "srgb" profile as bytes, or an empty string when it cannot be loaded;
// decodes_to_its_own_pixels treats empty as a failure.
std::string profile_bytes()
{
    VipsBlob *blob = nullptr;
    if (vips_profile_load("srgb", &blob, nullptr) != 0 || !blob)
        return {};
    size_t length = 0;
    const void *data = vips_blob_get(blob, &length);
    std::string profile(static_cast<const char *>(data), length);
    // The std::string above has already copied the bytes, so dropping the blob's reference here
    // leaves the returned profile intact.
    vips_area_unref(VIPS_AREA(blob));
    return profile;
}

double kraft_sum(const std::vector<std::uint8_t> &lengths)
{
    double sum = 0;
    for (const std::uint8_t length : lengths)
        if (length > 0)
            sum += std::ldexp(1.0, -length);
    return sum;
}

} // namespace

class TestPngWriter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { imaging::initialise(); }
    void decodes_to_its_own_pixels_data();
    void decodes_to_its_own_pixels();
    void the_file_does_not_depend_on_the_threads();
    void nothing_is_written_past_a_refusal_or_a_failed_picture();
    void code_lengths_form_complete_codes_within_their_limit_data();
    void code_lengths_form_complete_codes_within_their_limit();
};

void TestPngWriter::decodes_to_its_own_pixels_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("bands");
    QTest::addColumn<int>("content");
    QTest::addColumn<int>("dpi");
    // The rows range from a single pixel to one column 3000 high and one row 9000 wide, and cover
    // every band count from 1 to 4, so both the filters and the grey, grey-alpha, RGB and RGBA
    // colour types are reached.
    QTest::newRow("one grey pixel") << 1 << 1 << 1 << int(Content::Noise) << 72;
    QTest::newRow("grey, odd size") << 37 << 5 << 1 << int(Content::Stripes) << 96;
    QTest::newRow("grey and alpha") << 301 << 211 << 2 << int(Content::Noise) << 150;
    QTest::newRow("RGB noise, many bands of rows") << 640 << 480 << 3 << int(Content::Noise) << 300;
    QTest::newRow("RGB runs across bands of rows")
            << 700 << 900 << 3 << int(Content::FlatRuns) << 72;
    QTest::newRow("RGB stripes") << 333 << 400 << 3 << int(Content::Stripes) << 72;
    QTest::newRow("RGBA skewed counts") << 512 << 300 << 4 << int(Content::Skewed) << 254;
    QTest::newRow("one column, tall") << 1 << 3000 << 4 << int(Content::FlatRuns) << 72;
    QTest::newRow("one row, wide") << 9000 << 1 << 3 << int(Content::Skewed) << 72;
}

void TestPngWriter::decodes_to_its_own_pixels()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, bands);
    QFETCH(int, content);
    QFETCH(int, dpi);
    // The content column travels as an int, and this cast turns it back into the enum.
    const VImage image = picture(width, height, bands, Content(content));
    const std::string icc = profile_bytes();
    QVERIFY(!icc.empty());
    const QByteArray png = png_of(image, dpi, icc);
    QVERIFY(!png.isEmpty());

    // libvips (through libpng or libspng), with every warning a failure.
    const VImage decoded
            = VImage::new_from_buffer(png.constData(), size_t(png.size()), "",
                                      VImage::option()->set("fail_on", VIPS_FAIL_ON_WARNING));
    QCOMPARE(decoded.width(), width);
    QCOMPARE(decoded.height(), height);
    QCOMPARE(decoded.bands(), bands);
    QCOMPARE(decoded.format(), VIPS_FORMAT_UCHAR);
    QVERIFY(bytes_of(decoded) == bytes_of(image));
    // A colour profile in colour pictures only: decoders drop one in a grey picture.
    QCOMPARE(decoded.get_typeof(VIPS_META_ICC_NAME) != 0, bands >= 3);
    if (bands >= 3) {
        size_t profile_length = 0;
        const void *profile = decoded.get_blob(VIPS_META_ICC_NAME, &profile_length);
        QCOMPARE(std::string(static_cast<const char *>(profile), profile_length), icc);
    }
    // libvips reports resolution in pixels per millimetre, and multiplying by 25.4 gives dots per
    // inch. For example, 300 dpi is stored as 11811 pixels per metre, which reads back as 11.811
    // per mm; 11.811 × 25.4 = 299.9994, which rounds to 300.
    QCOMPARE(std::lround(decoded.xres() * 25.4), long(dpi));
    QCOMPARE(std::lround(decoded.yres() * 25.4), long(dpi));

    // Qt's own reader, pixel by pixel.
    QBuffer buffer;
    buffer.setData(png);
    QImageReader reader(&buffer, "png");
    const QImage qt = reader.read();
    QVERIFY2(!qt.isNull(), qPrintable(reader.errorString()));
    QCOMPARE(qt.size(), QSize(width, height));
    // Converting to RGBA8888 gives every picture, grey or colour, four bytes per pixel in R, G, B,
    // A order, so one comparison covers all band counts.
    const QImage rgba = qt.convertToFormat(QImage::Format_RGBA8888);
    const QByteArray samples = bytes_of(image);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // This finds the pixel's first sample in the interleaved buffer. For width 37 with one
            // band, (3, 2) is at 2 × 37 + 3 = 77.
            const auto *at = reinterpret_cast<const unsigned char *>(samples.constData())
                    + (std::size_t(y) * std::size_t(width) + std::size_t(x)) * std::size_t(bands);
            const unsigned char *got = rgba.constScanLine(y) + 4 * x;
            const bool grey = bands < 3;
            // A grey value is expected in all three colour channels, and a picture without alpha
            // should read as fully opaque, 255.
            const int alpha = bands == 2 ? at[1] : bands == 4 ? at[3] : 255;
            const int expected[4] = { at[0], grey ? at[0] : at[1], grey ? at[0] : at[2], alpha };
            for (int c = 0; c < 4; ++c)
                if (got[c] != expected[c])
                    QFAIL(qPrintable(QStringLiteral("Qt reads %1 at (%2, %3) band %4, not %5")
                                             .arg(got[c])
                                             .arg(x)
                                             .arg(y)
                                             .arg(c)
                                             .arg(expected[c])));
        }
    }
}

void TestPngWriter::the_file_does_not_depend_on_the_threads()
{
    const VImage image = picture(900, 700, 3, Content::Skewed);
    const int before = vips_concurrency_get();
    QByteArray first;
    // Each thread count runs five times, and every file produced is compared with the first one
    // written, which used one thread.
    for (const int threads : { 1, 2, 3, 8 }) {
        vips_concurrency_set(threads);
        // Run again and again: bands finished out of order must still be written in order.
        for (int run = 0; run < 5; ++run) {
            const QByteArray png = png_of(image, 72);
            QVERIFY(!png.isEmpty());
            if (first.isEmpty())
                first = png;
            QVERIFY2(png == first,
                     qPrintable(QStringLiteral("%1 threads, run %2").arg(threads).arg(run)));
        }
    }
    vips_concurrency_set(before);
}

void TestPngWriter::nothing_is_written_past_a_refusal_or_a_failed_picture()
{
    const VImage image = picture(800, 600, 3, Content::Noise);
    // The sink refuses its third write: no more is asked of it.
    int writes = 0;
    const bool written = imaging::detail::write_png(
            image, 72, {}, [&writes](const char *, qint64) { return ++writes < 3; });
    QVERIFY(!written);
    QCOMPARE(writes, 3);

    // A JPEG cut short, read as it is needed: its rows fail while the PNG is being made.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("cut.jpg"));
    // The picture is noise, the same one as above because the seed comes from the size.
    picture(800, 600, 3, Content::Noise).jpegsave(path.toUtf8().constData());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    // Halving the file leaves a JPEG whose later rows are missing.
    QVERIFY(file.resize(file.size() / 2));
    file.close();
    for (int run = 0; run < 10; ++run) {
        // Sequential access decodes rows only as write_png pulls them, and VIPS_FAIL_ON_TRUNCATED
        // turns the missing rows into an error raised during the write, caught below as
        // vips::VError.
        const VImage cut = VImage::new_from_file(path.toUtf8().constData(),
                                                 VImage::option()
                                                         ->set("fail_on", VIPS_FAIL_ON_TRUNCATED)
                                                         ->set("access", VIPS_ACCESS_SEQUENTIAL));
        bool failed = false;
        QByteArray bytes;
        try {
            (void)imaging::detail::write_png(cut, 72, {},
                                             [&bytes](const char *data, qint64 length) {
                                                 bytes.append(data, qsizetype(length));
                                                 return true;
                                             });
        } catch (const vips::VError &) {
            failed = true;
        }
        // Clears libvips's error buffer so that the message from one run does not carry into the
        // next.
        vips_error_clear();
        QVERIFY2(failed, qPrintable(QStringLiteral("run %1 wrote a whole PNG").arg(run)));
        // IEND is the chunk that ends every PNG; its absence shows the sink never received a
        // finished file.
        QVERIFY(!bytes.contains("IEND"));
    }
}

void TestPngWriter::code_lengths_form_complete_codes_within_their_limit_data()
{
    // Each row gives a count for each symbol and the longest code length allowed.
    QTest::addColumn<QList<uint>>("counts");
    QTest::addColumn<int>("limit");
    // Huffman codes built on Fibonacci counts form the deepest tree possible: 30 symbols would
    // need codes up to 29 bits, so a limit of 15 forces the lengths to be cut.
    QList<uint> fibonacci { 1, 1 };
    while (fibonacci.size() < 30)
        fibonacci.append(fibonacci[fibonacci.size() - 1] + fibonacci[fibonacci.size() - 2]);
    // 256 equal counts should give every symbol length 8, since 256 × 2^-8 = 1.
    QList<uint> uniform(256, 9);
    // The list has 286 entries, the size of deflate's literal/length alphabet. Only four symbols
    // are used, and one of them outweighs the rest by about 200,000 to 1.
    QList<uint> sparse(286, 0);
    sparse[0] = 1000000;
    sparse[17] = 1;
    sparse[256] = 1;
    sparse[285] = 3;
    // Two used symbols each get length 1: {0, 1, 0, 1}.
    QTest::newRow("two symbols") << QList<uint> { 0, 5, 0, 1 } << 15;
    QTest::newRow("uniform") << uniform << 15;
    QTest::newRow("Fibonacci, cut to 15") << fibonacci << 15;
    // 19 symbols with a 7-bit limit match the size and limit of deflate's code-length alphabet;
    // 2^7 = 128 codes leave room for all 19.
    QTest::newRow("Fibonacci, cut to 7") << fibonacci.mid(0, 19) << 7;
    QTest::newRow("one heavy, a few rare") << sparse << 15;
}

void TestPngWriter::code_lengths_form_complete_codes_within_their_limit()
{
    QFETCH(QList<uint>, counts);
    QFETCH(int, limit);
    const std::vector<std::uint32_t> given(counts.begin(), counts.end());
    const std::vector<std::uint8_t> lengths = imaging::detail::limited_code_lengths(given, limit);
    QCOMPARE(lengths.size(), given.size());
    QCOMPARE(kraft_sum(lengths), 1.0);
    for (std::size_t i = 0; i < given.size(); ++i) {
        // A symbol has a code exactly when it was counted.
        QCOMPARE(lengths[i] > 0, given[i] > 0);
        QVERIFY(lengths[i] <= limit);
        // A symbol counted more often never has the longer code.
        for (std::size_t j = 0; j < given.size(); ++j)
            if (given[i] > given[j] && given[j] > 0)
                QVERIFY(lengths[i] <= lengths[j]);
    }
    // A single used symbol still gets length 1, which makes its Kraft sum 0.5 rather than 1. That
    // is why it is checked here instead of in the table, whose rows must all reach 1.0.
    QCOMPARE(imaging::detail::limited_code_lengths({ 0, 4, 0 }, 15),
             (std::vector<std::uint8_t> { 0, 1, 0 }));
}

TARVOLIN_TEST_MAIN(TestPngWriter)
#include "tst_png_writer.moc"
