// The streaming composition used for export, checked against the same picture made with the
// layer's whole-image operations (decode, resize, composite_over, flatten).

#include "imaging/compose.h"
#include "imaging/image.h"
#include "imaging/outputs.h"
#include "imaging/photo_buffers.h"

#include "imaging_fixtures.h"
#include "test_images.h"
#include "test_main.h"
#include "vips_images.h"

#include <QBuffer>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <future>
#include <thread>

namespace {

// The reference: every step a whole image in memory.
imaging::Image reference(const imaging::Composition &composition)
{
    const std::optional<imaging::Image> photo = imaging::decode(composition.photo_path);
    if (!photo)
        return {};
    imaging::Image image
            = imaging::resize(*photo, composition.size.width(), composition.size.height());
    for (const imaging::Layer &layer : composition.layers)
        image = imaging::composite_over(image, layer.image, layer.x, layer.y);
    return imaging::flatten(image);
}

// The largest difference of any channel between two images of the same size and bands, and
// the mean of the differences.
int max_difference(const imaging::Image &a, const imaging::Image &b, double *mean = nullptr)
{
    const QImage qa = a.to_qimage();
    const QImage qb = b.to_qimage();
    // 256 is one more than any two 8-bit channels can differ, so a size or format mismatch fails
    // both the exact check against 0 and the tolerance of 16.
    if (qa.size() != qb.size() || qa.format() != qb.format())
        return 256;
    int worst = 0;
    double total = 0;
    // Only width × bands bytes of each scan line are compared, so any padding QImage keeps at the
    // end of a line is left out of both the maximum and the mean.
    const qsizetype row_bytes = qsizetype(qa.width()) * a.bands();
    for (int y = 0; y < qa.height(); ++y) {
        const uchar *pa = qa.constScanLine(y);
        const uchar *pb = qb.constScanLine(y);
        for (qsizetype i = 0; i < row_bytes; ++i) {
            const int difference = std::abs(int(pa[i]) - int(pb[i]));
            worst = std::max(worst, difference);
            total += difference;
        }
    }
    if (mean)
        *mean = total / double(row_bytes * qa.height());
    return worst;
}

// Colour and alpha vary across the layer, so blending is checked at many alpha levels rather than
// only fully opaque or fully clear pixels.
imaging::Image translucent_logo(int width, int height, int variant)
{
    QImage logo(width, height, QImage::Format_RGBA8888);
    // Alpha rises from 0 at the left column to 255 at the right one: at width 60, x = 59 gives 59
    // * 255 / 59 = 255. The variant adds 30 per step and wraps modulo 256. With variant 1 at width
    // 70, the right column gets 285 % 256 = 29, so each layer has its own pattern.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            logo.setPixelColor(x, y,
                               QColor((x * 7 + variant * 40) % 256, (y * 5) % 256, (x + y) % 256,
                                      (x * 255 / std::max(1, width - 1) + variant * 30) % 256));
    return imaging::Image::from_qimage(logo);
}

QString with_alpha_png(const QString &path, int width, int height)
{
    // Alpha is (x + y) % 256. The top-left pixel is fully transparent and the alpha repeats along
    // diagonals, which exercises a photo that carries transparency.
    QImage image(width, height, QImage::Format_RGBA8888);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelColor(x, y, QColor((x * 3) % 256, (y * 3) % 256, 90, (x + y) % 256));
    image.save(path, "PNG");
    return path;
}

} // namespace

// Each test builds its photos and layers on disk or in memory, runs the export entry points
// (compose_flat, compose_jpeg, compose_for_outputs, decode_photo), and checks pixels, sizes or
// error text.
class TestImagingExportOps : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void streaming_equals_whole_image_steps_data();
    void streaming_equals_whole_image_steps();
    void decoded_photos_keep_their_memory_while_used();
    void resampled_photo_matches_within_rounding();
    void jpeg_has_the_composed_pixels_turned_and_no_metadata();
    void damaged_photo_fails_instead_of_shipping_grey_data();
    void damaged_photo_fails_instead_of_shipping_grey();
    void bad_requests_fail_with_a_sentence();
    void layers_made_on_another_thread_give_the_same_pixels();
    void a_layer_that_cannot_be_made_fails_the_composition_data();
    void a_layer_that_cannot_be_made_fails_the_composition();

private:
    // init runs before every test function and every data row, so each gets an empty directory.
    // That is why fixed names such as p.jpg can be reused.
    std::unique_ptr<QTemporaryDir> dir;
};

void TestImagingExportOps::init()
{
    // Replacing the pointer destroys the previous QTemporaryDir, which removes it and the files
    // the last test left.
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
}

void TestImagingExportOps::streaming_equals_whole_image_steps_data()
{
    // "jpeg" (no alpha), "png" (alpha), "grey" (one band), "cmyk" (four bands, no alpha) or
    // "turned" (a JPEG with an orientation tag)
    QTest::addColumn<QString>("photo");
    QTest::addColumn<QSize>("size");
    // Each point places one layer with its top-left corner there. Layer i is translucent_logo(60 +
    // 10 * i, 40, i).
    QTest::addColumn<QList<QPoint>>("corners");
    QTest::newRow("opaque, two overlapping layers")
            << "jpeg" << QSize(300, 200) << QList<QPoint> { { 40, 30 }, { 70, 50 } };
    // (-30, -20) sticks out past the top-left corner. (400, 10) lies wholly to the right of the
    // 300-pixel-wide picture, so it must add nothing.
    QTest::newRow("opaque, layers over every edge")
            << "jpeg" << QSize(300, 200)
            << QList<QPoint> { { -30, -20 }, { 250, 170 }, { 280, -10 }, { 400, 10 } };
    QTest::newRow("alpha photo") << "png" << QSize(300, 200)
                                 << QList<QPoint> { { 10, 10 }, { 260, 150 } };
    // The source is always 300 × 200, so this row halves it, the next one enlarges it by 1.5, and
    // "wider and lower" stretches it unevenly to 420 × 150.
    QTest::newRow("alpha photo resampled")
            << "png" << QSize(150, 100) << QList<QPoint> { { 5, 5 }, { 120, 80 } };
    QTest::newRow("alpha photo enlarged")
            << "png" << QSize(450, 300) << QList<QPoint> { { 5, 5 }, { 400, 270 } };
    QTest::newRow("alpha photo, wider and lower")
            << "png" << QSize(420, 150) << QList<QPoint> { { 30, 20 } };
    QTest::newRow("no layers") << "jpeg" << QSize(300, 200) << QList<QPoint> {};
    // Opaque photos of other colour spaces come to three 8-bit sRGB bands as a decode would.
    QTest::newRow("greyscale photo") << "grey" << QSize(300, 200) << QList<QPoint> { { 40, 30 } };
    QTest::newRow("CMYK photo") << "cmyk" << QSize(300, 200) << QList<QPoint> { { 40, 30 } };
    // Stored on its side with an orientation tag: decoded whole before it is turned upright.
    QTest::newRow("turned photo") << "turned" << QSize(200, 300) << QList<QPoint> { { 40, 30 } };
}

void TestImagingExportOps::streaming_equals_whole_image_steps()
{
    QFETCH(QString, photo);
    QFETCH(QSize, size);
    QFETCH(QList<QPoint>, corners);
    imaging::Composition composition;
    // Only "png" writes an alpha PNG. Every other kind starts as a 300 × 200 JPEG, which the
    // blocks below may re-encode.
    composition.photo_path = photo == QLatin1String("png")
            ? with_alpha_png(dir->filePath(QStringLiteral("p.png")), 300, 200)
            : write_photo_like_image(dir->filePath(QStringLiteral("p.jpg")), 300, 200);
    if (photo == QLatin1String("turned")) {
        const QImage colours(composition.photo_path);
        composition.photo_path = dir->filePath(QStringLiteral("turned.jpg"));
        // copy() gives an image of its own, so setting the orientation tag changes only this
        // image's metadata. The stored 300 × 200 photo is shown as 200 × 300, matching the row's
        // size.
        vips::VImage tagged = vips_from_qimage(colours).copy();
        tagged.set("orientation", 6);
        tagged.jpegsave(composition.photo_path.toUtf8().constData(),
                        vips::VImage::option()->set("Q", 95));
    }
    if (photo == QLatin1String("grey") || photo == QLatin1String("cmyk")) {
        const QImage colours(composition.photo_path);
        composition.photo_path = dir->filePath(photo + QStringLiteral(".jpg"));
        if (photo == QLatin1String("grey"))
            QVERIFY(colours.convertToFormat(QImage::Format_Grayscale8)
                            .save(composition.photo_path, "JPEG", 95));
        else
            vips_from_qimage(colours)
                    .icc_export(vips::VImage::option()->set("output_profile", "cmyk"))
                    .jpegsave(composition.photo_path.toUtf8().constData(),
                              vips::VImage::option()->set("Q", 95));
    }
    composition.size = size;
    // The layer list is rebuilt from the row's points in order, so later layers cover earlier ones
    // where they overlap.
    for (qsizetype i = 0; i < corners.size(); ++i)
        composition.layers.append({ translucent_logo(60 + 10 * int(i), 40, int(i)),
                                    corners.at(i).x(), corners.at(i).y() });

    QString error;
    const std::optional<imaging::Image> streamed = imaging::compose_flat(composition, &error);
    QVERIFY2(streamed, qPrintable(error));
    QCOMPARE(streamed->bands(), 3);
    QCOMPARE(streamed->size(), size);
    // Every row must match the whole-image reference exactly, with no channel differing at all.
    QCOMPARE(max_difference(*streamed, reference(composition)), 0);

    // The photo decoded whole first (as the choice of a logo variant needs it) composes alike,
    // also for outputs, where a transparent photo keeps its alpha.
    imaging::PhotoBuffers buffers(1);
    const std::optional<imaging::Image> decoded
            = imaging::decode_photo(composition.photo_path, &error, &buffers);
    QVERIFY2(decoded, qPrintable(error));
    // from_memory keeps the path but also carries the decoded photo, so compose_flat has both and
    // must give the same pixels.
    imaging::Composition from_memory = composition;
    from_memory.photo = *decoded;
    const std::optional<imaging::Image> composed = imaging::compose_flat(from_memory, &error);
    QVERIFY2(composed, qPrintable(error));
    QCOMPARE(max_difference(*composed, *streamed), 0);
    // Both compositions are marked for outputs. Band counts are compared with each other instead
    // of fixed at 3, because a transparent photo keeps its alpha here.
    composition.for_outputs = from_memory.for_outputs = true;
    const std::optional<imaging::Image> outputs = imaging::compose_for_outputs(composition, &error);
    const std::optional<imaging::Image> outputs_from_memory
            = imaging::compose_for_outputs(from_memory, &error);
    QVERIFY2(outputs && outputs_from_memory, qPrintable(error));
    QCOMPARE(outputs_from_memory->bands(), outputs->bands());
    QCOMPARE(outputs_from_memory->to_qimage(), outputs->to_qimage());
}

void TestImagingExportOps::decoded_photos_keep_their_memory_while_used()
{
    // A pool that keeps one buffer: the second photo must not be decoded into the memory the
    // first still reads, and a buffer given back serves the next photo.
    imaging::PhotoBuffers buffers(1);
    const QString first = write_photo_like_image(dir->filePath(QStringLiteral("a.jpg")), 320, 240);
    const QString second = with_alpha_png(dir->filePath(QStringLiteral("b.png")), 320, 240);
    // Reference pixels are decoded without a pool, so they cannot share memory with the pooled
    // decodes below.
    const QImage first_pixels = imaging::decode_photo(first)->to_qimage();
    const QImage second_pixels = imaging::decode_photo(second)->to_qimage();
    // Three rounds, so a buffer given back in one round is reused in the next.
    for (int round = 0; round < 3; ++round) {
        std::optional<imaging::Image> a = imaging::decode_photo(first, nullptr, &buffers);
        std::optional<imaging::Image> b = imaging::decode_photo(second, nullptr, &buffers);
        QVERIFY(a && b);
        QCOMPARE(a->to_qimage(), first_pixels);
        QCOMPARE(b->to_qimage(), second_pixels);
        // Releasing the first photo while b still lives lets again take the freed buffer. b must
        // stay unchanged, which fails if again was decoded into b's memory.
        a.reset();
        const std::optional<imaging::Image> again = imaging::decode_photo(first, nullptr, &buffers);
        QVERIFY(again);
        QCOMPARE(b->to_qimage(), second_pixels);
        QCOMPARE(again->to_qimage(), first_pixels);
    }
    // Pixels outlive their pool.
    std::optional<imaging::Image> kept;
    {
        // The default-constructed pool is destroyed before kept is read.
        imaging::PhotoBuffers short_lived;
        kept = imaging::decode_photo(first, nullptr, &short_lived);
    }
    QVERIFY(kept);
    QCOMPARE(kept->to_qimage(), first_pixels);
}

void TestImagingExportOps::resampled_photo_matches_within_rounding()
{
    // An opaque photo is resampled in 8 bits with libvips' fixed-point kernels, the reference in
    // floating point: on a noisy photo a rare pixel differs by several levels, the picture as a
    // whole by well under one.
    imaging::Composition composition;
    composition.photo_path
            = write_photo_like_image(dir->filePath(QStringLiteral("p.jpg")), 400, 300);
    composition.size = QSize(200, 150);
    composition.layers.append({ translucent_logo(50, 30, 2), 20, 20 });
    const std::optional<imaging::Image> streamed = imaging::compose_flat(composition);
    QVERIFY(streamed);
    double mean = 0;
    const int difference = max_difference(*streamed, reference(composition), &mean);
    // At most 16 levels in any channel and under half a level on average, per the comment above.
    QVERIFY2(difference <= 16 && mean < 0.5,
             qPrintable(QStringLiteral("max %1, mean %2").arg(difference).arg(mean)));

    // Enlarging 400 × 300 to 801 × 599 uses non-integer factors (2.0025 and about 1.997). Only the
    // resulting size is checked.
    composition.size = QSize(801, 599);
    const std::optional<imaging::Image> enlarged = imaging::compose_flat(composition);
    QVERIFY(enlarged);
    QCOMPARE(enlarged->size(), QSize(801, 599));
}

void TestImagingExportOps::jpeg_has_the_composed_pixels_turned_and_no_metadata()
{
    // Stored 40 x 20, red left and blue right, with orientation 6: shown 20 x 40, red on top.
    QImage stored = fixtures::two_halves(40, 20, QColor(255, 0, 0), QColor(0, 0, 255),
                                         QImage::Format_RGB32);
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        // Quality 100 keeps the two halves close to pure red and blue before they are turned.
        QVERIFY(stored.save(&buffer, "JPEG", 100));
    }
    const QByteArray tiff = QByteArray::fromHex("4d4d002a000000080001011200030000000100060000"
                                                "00000000");
    // The length-taking QByteArray constructor keeps the two NUL bytes after "Exif". The char *
    // form would stop at the first one.
    QByteArray app1 = QByteArray("Exif\0\0", 6) + tiff;
    // The segment length counts its own two bytes plus the payload but not the FF E1 marker.
    // Prepending low byte, then high byte, then marker leaves marker, high, low in that order.
    const int length = int(app1.size()) + 2;
    app1.prepend(char(length & 0xff));
    app1.prepend(char(length >> 8));
    app1.prepend("\xFF\xE1", 2);
    // Offset 2 is just after the JPEG start-of-image marker, where application segments go.
    jpeg.insert(2, app1);
    const QString path = dir->filePath(QStringLiteral("turned.jpg"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(jpeg);
    file.close();

    imaging::Composition composition;
    composition.photo_path = path;
    // The requested size is the upright one, 20 × 40, not the stored 40 × 20.
    composition.size = QSize(20, 40);
    // The green square covers x 7 to 12 and y 17 to 22, so pixel (10, 20) checked below lies
    // inside it.
    composition.layers.append({ fixtures::solid(6, 6, { 0, 255, 0, 255 }), 7, 17 });
    QString error;
    const std::optional<QByteArray> bytes = imaging::compose_jpeg(composition, 95, &error);
    QVERIFY2(bytes, qPrintable(error));
    QBuffer buffer(const_cast<QByteArray *>(&*bytes));
    QImageReader reader(&buffer, "JPEG");
    reader.setAutoTransform(true); // a leftover orientation tag would turn it again
    const QImage out = reader.read();
    QCOMPARE(out.size(), QSize(20, 40));
    // Red near the top and blue near the bottom prove the picture was turned once. The wider
    // tolerance of 40 is for the small green square, whose colour JPEG compression blends with its
    // neighbours.
    QVERIFY(fixtures::close(fixtures::pixel(out, 10, 4), { 255, 0, 0, 255 }, 16));
    QVERIFY(fixtures::close(fixtures::pixel(out, 10, 35), { 0, 0, 255, 255 }, 16));
    QVERIFY(fixtures::close(fixtures::pixel(out, 10, 20), { 0, 255, 0, 255 }, 40));
    // Not even the Exif identifier may appear in the output, so no orientation tag or other
    // metadata is carried over.
    QVERIFY(!bytes->contains("Exif"));
}

void TestImagingExportOps::damaged_photo_fails_instead_of_shipping_grey_data()
{
    QTest::addColumn<QString>("format");
    QTest::newRow("JPEG") << "jpg";
    QTest::newRow("PNG") << "png";
}

void TestImagingExportOps::damaged_photo_fails_instead_of_shipping_grey()
{
    QFETCH(QString, format);
    // Writes a 600 × 400 photo whose suffix follows the data row.
    const QString whole
            = write_photo_like_image(dir->filePath(QStringLiteral("whole.") + format), 600, 400);
    QFile in(whole);
    QVERIFY(in.open(QIODevice::ReadOnly));
    const QByteArray bytes = in.readAll();
    const QString cut = dir->filePath(QStringLiteral("cut.") + format);
    QFile out(cut);
    QVERIFY(out.open(QIODevice::WriteOnly));
    // Keeping the first half leaves the file's start intact, so the failure has to come from the
    // missing image data rather than an unrecognisable file.
    out.write(bytes.left(bytes.size() / 2));
    out.close();

    imaging::Composition composition;
    composition.photo_path = cut;
    composition.size = QSize(600, 400);
    composition.layers.append({ fixtures::solid(10, 10, { 0, 255, 0, 255 }), 5, 5 });
    QString error;
    // Each of the three entry points must fail, and its error must name the damaged file.
    QVERIFY(!imaging::compose_jpeg(composition, 90, &error));
    QVERIFY2(error.contains(cut), qPrintable(error));
    error.clear();
    QVERIFY(!imaging::compose_flat(composition, &error));
    QVERIFY2(error.contains(cut), qPrintable(error));
    error.clear();
    imaging::PhotoBuffers buffers;
    QVERIFY(!imaging::decode_photo(cut, &error, &buffers));
    QVERIFY2(error.contains(cut), qPrintable(error));
}

void TestImagingExportOps::bad_requests_fail_with_a_sentence()
{
    imaging::Composition composition;
    // A file that does not exist must fail with an error naming its path.
    composition.photo_path = dir->filePath(QStringLiteral("missing.jpg"));
    composition.size = QSize(10, 10);
    QString error;
    QVERIFY(!imaging::compose_jpeg(composition, 90, &error));
    QVERIFY2(error.contains(composition.photo_path), qPrintable(error));

    composition.photo_path = write_photo_like_image(dir->filePath(QStringLiteral("p.jpg")), 30, 20);
    error.clear();
    // Quality 0 is refused even though the photo now exists.
    QVERIFY(!imaging::compose_jpeg(composition, 0, &error));
    QVERIFY(!error.isEmpty());
    // A zero width is refused by compose_flat as well.
    composition.size = QSize(0, 10);
    error.clear();
    QVERIFY(!imaging::compose_flat(composition, &error));
    QVERIFY(!error.isEmpty());
}

void TestImagingExportOps::layers_made_on_another_thread_give_the_same_pixels()
{
    // A photo tall enough to take many strips; the second layer lies far down, the first at
    // the top, so the photo reaches the first before the thread making them is done.
    imaging::Composition composition;
    composition.photo_path
            = write_photo_like_image(dir->filePath(QStringLiteral("p.jpg")), 300, 900);
    composition.size = QSize(300, 900);
    composition.layers
            = { { translucent_logo(80, 50, 1), 10, 5 }, { translucent_logo(90, 60, 2), 200, 820 } };
    const std::optional<imaging::Image> ready = imaging::compose_flat(composition);
    QVERIFY(ready);

    imaging::Composition later = composition;
    // Each layer gets a promise. Its pixels arrive through the shared future, while the image
    // itself is emptied.
    std::vector<std::promise<imaging::Image>> promises(later.layers.size());
    for (std::size_t i = 0; i < promises.size(); ++i) {
        imaging::Layer &layer = later.layers[qsizetype(i)];
        layer.pending = promises[i].get_future().share();
        // The size is recorded before the image is cleared, since it is the only source of the
        // layer's size until the future is ready.
        layer.size = layer.image.size();
        layer.image = {};
    }
    // The 50 ms delay lets compose_flat begin before any layer exists, so it has to wait on the
    // futures.
    std::thread maker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        for (std::size_t i = 0; i < promises.size(); ++i)
            promises[i].set_value(composition.layers.at(qsizetype(i)).image);
    });
    QString error;
    const std::optional<imaging::Image> streamed = imaging::compose_flat(later, &error);
    // The thread is joined before any check, because a failing QVERIFY2 returns early and
    // destroying a joinable std::thread calls std::terminate.
    maker.join();
    QVERIFY2(streamed, qPrintable(error));
    QCOMPARE(max_difference(*streamed, *ready), 0);
}

void TestImagingExportOps::a_layer_that_cannot_be_made_fails_the_composition_data()
{
    QTest::addColumn<QString>("outcome");
    QTest::newRow("made null") << "null";
    QTest::newRow("made at another size") << "other size";
    QTest::newRow("never made") << "abandoned";
}

void TestImagingExportOps::a_layer_that_cannot_be_made_fails_the_composition()
{
    QFETCH(QString, outcome);
    imaging::Composition composition;
    composition.photo_path
            = write_photo_like_image(dir->filePath(QStringLiteral("p.jpg")), 120, 80);
    composition.size = QSize(120, 80);
    // Only the shared future leaves the block. Its promise is destroyed at the closing brace.
    std::shared_future<imaging::Image> made;
    {
        // In the "abandoned" row the promise is destroyed without a value, so the future holds a
        // broken_promise error and get() throws.
        std::promise<imaging::Image> promise;
        made = promise.get_future().share();
        if (outcome == QLatin1String("null"))
            promise.set_value({});
        else if (outcome == QLatin1String("other size"))
            promise.set_value(translucent_logo(31, 20, 0));
        // "abandoned": the promise goes without a value.
    }
    // The image stays empty, the layer sits at (10, 10), and its pixels come from made with a
    // declared size of 30 × 20.
    composition.layers.append({ {}, 10, 10, made, QSize(30, 20) });
    QString error;
    QVERIFY(!imaging::compose_flat(composition, &error));
    QVERIFY(!error.isEmpty());
    error.clear();
    // A shared future can be read again, so compose_jpeg sees the same outcome and must fail as
    // well.
    QVERIFY(!imaging::compose_jpeg(composition, 90, &error));
    QVERIFY(!error.isEmpty());
}

TARVOLIN_TEST_MAIN(TestImagingExportOps)
#include "tst_imaging_export_ops.moc"
