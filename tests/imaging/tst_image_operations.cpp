// The operations the export is built from: exact-size resampling, rotation onto an enlarged
// transparent canvas, "over" compositing with clipping, flattening and JPEG encoding.

#include "imaging/image.h"
#include "imaging_fixtures.h"
#include "test_images.h"
#include "test_main.h"

#include <QTemporaryDir>
#include <QTest>

#include <vips/vips8>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

using fixtures::Rgba;

namespace {

// Porter-Duff "over" on straight alpha, the formula the compositing must follow.
Rgba over(const Rgba &source, const Rgba &base)
{
    // Both alphas as fractions of 1; ao is the combined coverage of source over base.
    const double as = source.a / 255.0;
    const double ab = base.a / 255.0;
    const double ao = as + ab * (1 - as);
    // Two fully transparent layers give ao = 0; returning transparent black here avoids dividing
    // by zero.
    if (ao <= 0)
        return { 0, 0, 0, 0 };
    const auto channel
            = [&](int cs, int cb) { return int(std::lround((cs * as + cb * ab * (1 - as)) / ao)); };
    return { channel(source.r, base.r), channel(source.g, base.g), channel(source.b, base.b),
             int(std::lround(ao * 255)) };
}

// Every pixel different, alpha included: a swapped, dropped or resampled pixel shows.
QImage numbered(QSize size)
{
    // Pixel (3, 2), for example, gets 3, 2, 3 × 7 + 2 × 13 = 47 and alpha 3 + 3 × 2 = 9. The
    // modulus keeps values in 0..255, and no size used here exceeds 256 on a side, so red and
    // green alone tell pixels apart.
    QImage image(size, QImage::Format_RGBA8888);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixelColor(
                    x, y, QColor(x % 256, y % 256, (x * 7 + y * 13) % 256, (x + 3 * y) % 256));
    return image;
}

// Black with one opaque white rectangle.
imaging::Image block(QSize size, const QRect &rect)
{
    QImage image(size, QImage::Format_RGBA8888);
    image.fill(Qt::black);
    // QRect's right() and bottom() are inclusive, hence <=; QRect(6, 6, 5, 5) fills columns and
    // rows 6 to 10.
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            image.setPixelColor(x, y, Qt::white);
    return imaging::Image::from_qimage(image);
}

QByteArray where(const Centroid &got, double x, double y)
{
    // Four decimals show the size of a miss even inside the 0.05 tolerance the callers allow.
    return QStringLiteral("centre at (%1, %2), want (%3, %4)")
            .arg(got.x, 0, 'f', 4)
            .arg(got.y, 0, 'f', 4)
            .arg(x, 0, 'f', 4)
            .arg(y, 0, 'f', 4)
            .toUtf8();
}

} // namespace

class TestImageOperations : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // imaging::initialise runs before any operation is used.
    void initTestCase() { imaging::initialise(); }
    void resize_hits_the_exact_size_data();
    void resize_hits_the_exact_size();
    void resize_keeps_colours_and_clean_transparent_edges_data();
    void resize_keeps_colours_and_clean_transparent_edges();
    void rotate_enlarges_the_canvas_data();
    void rotate_enlarges_the_canvas();
    void rotate_turns_counter_clockwise_for_a_positive_angle();
    void rotate_leaves_uncovered_pixels_transparent_and_colours_straight();
    void quarter_turns_move_every_pixel_as_it_is_data();
    void quarter_turns_move_every_pixel_as_it_is();
    void a_turn_lands_the_centre_on_the_canvas_centre_data();
    void a_turn_lands_the_centre_on_the_canvas_centre();
    void resize_maps_pixel_centres_onto_pixel_centres_data();
    void resize_maps_pixel_centres_onto_pixel_centres();
    void composite_follows_over_and_clips_at_the_edges_data();
    void composite_follows_over_and_clips_at_the_edges();
    void composite_rounds_to_the_nearest_level_data();
    void composite_rounds_to_the_nearest_level();
    void flatten_drops_alpha_and_keeps_colours();
    void encode_jpeg_makes_a_decodable_file();
    void encode_jpeg_refuses_bad_input();
    void encode_jpeg_writes_no_metadata();
    void qimage_round_trip_keeps_straight_alpha();
    void operations_run_on_many_threads_at_once();
};

void TestImageOperations::resize_hits_the_exact_size_data()
{
    QTest::addColumn<QSize>("from");
    QTest::addColumn<QSize>("to");

    // The factors are not whole numbers and differ per axis, as in 1201 → 997 with 799 → 663, plus
    // sizes that start or end at one pixel.
    QTest::newRow("wide strip down") << QSize(500, 1) << QSize(10, 1);
    QTest::newRow("odd sizes down") << QSize(1201, 799) << QSize(997, 663);
    QTest::newRow("to a few pixels") << QSize(1200, 800) << QSize(37, 25);
    QTest::newRow("up, unequal factors") << QSize(10, 10) << QSize(37, 23);
    QTest::newRow("one pixel up") << QSize(1, 1) << QSize(5, 3);
    QTest::newRow("down to one pixel") << QSize(64, 48) << QSize(1, 1);
}

void TestImageOperations::resize_hits_the_exact_size()
{
    QFETCH(QSize, from);
    QFETCH(QSize, to);
    const auto resized
            = imaging::resize(fixtures::solid(from.width(), from.height(), { 10, 120, 230, 255 }),
                              to.width(), to.height());
    QVERIFY(!resized.is_null());
    QCOMPARE(resized.size(), to);
    QCOMPARE(resized.bands(), 4);
    // A solid input leaves nothing for the filter to change, so the middle pixel must stay within
    // one level of the input colour.
    const auto middle = fixtures::pixel(resized, to.width() / 2, to.height() / 2);
    QVERIFY2(fixtures::close(middle, { 10, 120, 230, 255 }, 1),
             fixtures::describe(middle, { 10, 120, 230, 255 }));
}

void TestImageOperations::resize_keeps_colours_and_clean_transparent_edges_data()
{
    QTest::addColumn<QSize>("to");
    QTest::newRow("shrink") << QSize(7, 7);
    QTest::newRow("enlarge") << QSize(53, 41);
}

void TestImageOperations::resize_keeps_colours_and_clean_transparent_edges()
{
    QFETCH(QSize, to);
    // Transparent black beside opaque white: without premultiplied alpha the black bleeds into
    // the white's edge as a dark fringe.
    QImage halves(20, 20, QImage::Format_RGBA8888);
    halves.fill(Qt::transparent);
    for (int y = 0; y < 20; ++y)
        for (int x = 10; x < 20; ++x)
            halves.setPixelColor(x, y, Qt::white);
    const auto resized
            = imaging::resize(imaging::Image::from_qimage(halves), to.width(), to.height());
    QCOMPARE(resized.size(), to);
    const QImage out = resized.to_qimage();
    // Pixels under alpha 16 are skipped because their colour barely shows. Those from 16 to 239
    // are the resampled edge and are counted, and every pixel checked must stay near white.
    int seen_partial = 0;
    for (int y = 0; y < out.height(); ++y) {
        for (int x = 0; x < out.width(); ++x) {
            const auto p = fixtures::pixel(out, x, y);
            if (p.a < 16)
                continue;
            seen_partial += p.a < 240;
            QVERIFY2(p.r >= 245 && p.g >= 245 && p.b >= 245,
                     qPrintable(QStringLiteral("dark fringe at %1,%2: ").arg(x).arg(y)
                                + fixtures::describe(p, { 255, 255, 255, p.a })));
        }
    }
    QVERIFY(seen_partial > 0); // the edge really was resampled
}

void TestImageOperations::rotate_enlarges_the_canvas_data()
{
    QTest::addColumn<QSize>("from");
    QTest::addColumn<double>("degrees");
    QTest::addColumn<QSize>("to");

    // 900 cos 17° + 600 sin 17° ≈ 860.7 + 175.4 = 1036.1, and 900 sin 17° + 600 cos 17° ≈ 263.1 +
    // 573.8 = 836.9. Every row agrees with rounding the bounding box to the nearest pixel, and the
    // angle's sign does not change the box.
    QTest::newRow("17 degrees") << QSize(900, 600) << 17.0 << QSize(1036, 837);
    QTest::newRow("-17 degrees") << QSize(900, 600) << -17.0 << QSize(1036, 837);
    QTest::newRow("quarter turn") << QSize(900, 600) << 90.0 << QSize(600, 900);
    QTest::newRow("half turn") << QSize(900, 600) << 180.0 << QSize(900, 600);
    QTest::newRow("one pixel") << QSize(1, 1) << 45.0 << QSize(1, 1);
    // 500 × sin 0.37° ≈ 3.2 plus 1 × cos 0.37° ≈ 1.0 gives 4.2, so even a slight tilt makes a
    // 1-pixel strip 4 rows tall.
    QTest::newRow("a thin strip, nearly upright") << QSize(500, 1) << 0.37 << QSize(500, 4);
    // 1001 × cos 16.7° + 667 × sin 16.7° ≈ 1150.4 and 1001 × sin 16.7° + 667 × cos 16.7° ≈ 926.5
    // give 1150 x 927.
    QTest::newRow("odd sizes, odd angle") << QSize(1001, 667) << -163.3 << QSize(1150, 927);
}

void TestImageOperations::rotate_enlarges_the_canvas()
{
    QFETCH(QSize, from);
    QFETCH(double, degrees);
    QFETCH(QSize, to);
    const auto turned = imaging::rotate(
            fixtures::solid(from.width(), from.height(), { 200, 100, 50, 255 }), degrees);
    QVERIFY(!turned.is_null());
    QCOMPARE(turned.size(), to);
    QCOMPARE(turned.bands(), 4);
    // The export places a logo before it is turned: the size must be known beforehand, exactly.
    QCOMPARE(imaging::rotated_size(from, degrees), to);
}

void TestImageOperations::rotate_turns_counter_clockwise_for_a_positive_angle()
{
    // Top half red, bottom half blue. A counter-clockwise quarter turn brings the top edge to
    // the left.
    QImage stacked(60, 40, QImage::Format_RGBA8888);
    stacked.fill(Qt::blue);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 60; ++x)
            stacked.setPixelColor(x, y, Qt::red);
    const auto image = imaging::Image::from_qimage(stacked);
    const Rgba red { 255, 0, 0, 255 };
    const Rgba blue { 0, 0, 255, 255 };

    // A quarter turn swaps the size to 40 x 60 and brings the red rows to the left 20 columns. The
    // probes at x 5 and 34 sit well inside each side.
    const auto left = imaging::rotate(image, 90);
    QCOMPARE(left.size(), QSize(40, 60));
    QVERIFY(fixtures::close(fixtures::pixel(left, 5, 30), red, 2));
    QVERIFY(fixtures::close(fixtures::pixel(left, 34, 30), blue, 2));

    const auto right = imaging::rotate(image, -90);
    QCOMPARE(right.size(), QSize(40, 60));
    QVERIFY(fixtures::close(fixtures::pixel(right, 5, 30), blue, 2));
    QVERIFY(fixtures::close(fixtures::pixel(right, 34, 30), red, 2));

    // A small positive angle lifts the right end: the top-right corner of the canvas is still
    // covered by the red half when turned counter-clockwise, the top-left is not.
    const auto tilted = imaging::rotate(image, 10);
    const auto near_top_right = fixtures::pixel(tilted, tilted.width() - 8, 8);
    const auto near_top_left = fixtures::pixel(tilted, 8, 2);
    QVERIFY2(near_top_right.a > 200 && near_top_right.r > 200,
             fixtures::describe(near_top_right, red));
    QCOMPARE(near_top_left.a, 0);
}

void TestImageOperations::rotate_leaves_uncovered_pixels_transparent_and_colours_straight()
{
    // Half-transparent paint: premultiplying twice would darken it to half its colour.
    const Rgba paint { 200, 100, 50, 128 };
    const auto turned = imaging::rotate(fixtures::solid(90, 60, paint), 17);
    // 90 cos 17° + 60 sin 17° ≈ 103.6 and 90 sin 17° + 60 cos 17° ≈ 83.7 give 104 x 84. Canvas
    // corner (0, 0) lies outside the turned rectangle, so nothing covers it.
    QCOMPARE(turned.size(), QSize(104, 84));
    const auto corner = fixtures::pixel(turned, 0, 0);
    QCOMPARE(corner.a, 0);
    const auto centre = fixtures::pixel(turned, turned.width() / 2, turned.height() / 2);
    // Untouched interior pixels must keep both paint and alpha.
    QVERIFY2(fixtures::close(centre, paint, 2), fixtures::describe(centre, paint));
}

void TestImageOperations::quarter_turns_move_every_pixel_as_it_is_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<double>("degrees");
    QTest::addColumn<int>("quarters"); // counter-clockwise

    // quarters counts counter-clockwise quarter turns after reducing the angle modulo 360. -90 and
    // 270 give 3, 450 and -630 give 1, 360 and -720 give 0. Angles within 0.01° of a multiple of
    // 90 must also move every pixel exactly, with no resampling.
    QTest::newRow("4 x 3, -90") << QSize(4, 3) << -90.0 << 3;
    QTest::newRow("4 x 3, 90") << QSize(4, 3) << 90.0 << 1;
    QTest::newRow("4 x 3, 180") << QSize(4, 3) << 180.0 << 2;
    QTest::newRow("4 x 3, -180") << QSize(4, 3) << -180.0 << 2;
    QTest::newRow("a line, 90") << QSize(200, 1) << 90.0 << 1;
    QTest::newRow("a column, -90") << QSize(1, 200) << -90.0 << 3;
    QTest::newRow("a line, 270") << QSize(200, 1) << 270.0 << 3;
    QTest::newRow("odd sizes, 450") << QSize(7, 5) << 450.0 << 1;
    QTest::newRow("odd sizes, -630") << QSize(7, 5) << -630.0 << 1;
    QTest::newRow("a whole turn") << QSize(7, 5) << 360.0 << 0;
    QTest::newRow("two whole turns back") << QSize(7, 5) << -720.0 << 0;
    QTest::newRow("90 and the threshold") << QSize(5, 7) << 90.01 << 1;
    QTest::newRow("-90 less a little") << QSize(5, 7) << -89.995 << 3;
    QTest::newRow("180 less a little") << QSize(5, 7) << 179.992 << 2;
    QTest::newRow("nearly a whole turn") << QSize(5, 7) << 359.995 << 0;
    QTest::newRow("almost nothing") << QSize(5, 7) << 0.004 << 0;
    QTest::newRow("one pixel") << QSize(1, 1) << 90.0 << 1;
}

void TestImageOperations::quarter_turns_move_every_pixel_as_it_is()
{
    QFETCH(QSize, size);
    QFETCH(double, degrees);
    QFETCH(int, quarters);
    const QImage in = numbered(size);
    const auto turned = imaging::rotate(imaging::Image::from_qimage(in), degrees);
    // An even count keeps the size and an odd count swaps width and height.
    const QSize want_size = quarters % 2 == 0 ? size : size.transposed();
    QCOMPARE(turned.size(), want_size);
    QCOMPARE(imaging::rotated_size(size, degrees), want_size);
    QCOMPARE(turned.bands(), 4);

    const QImage out = turned.to_qimage();
    const int w = size.width();
    const int h = size.height();
    for (int y = 0; y < out.height(); ++y) {
        for (int x = 0; x < out.width(); ++x) {
            // Where the pixel now at (x, y) came from, turning counter-clockwise on screen.
            const QPoint from = quarters == 0 ? QPoint(x, y)
                    : quarters == 1           ? QPoint(w - 1 - y, x)
                    : quarters == 2           ? QPoint(w - 1 - x, h - 1 - y)
                                              : QPoint(y, h - 1 - x);
            // For a 4 x 3 input turned once, the output is 3 x 4 and its (0, 0) comes from input
            // (3, 0), the top-right corner a counter-clockwise turn brings to the top left.
            const Rgba want = fixtures::pixel(in, from.x(), from.y());
            const Rgba got = fixtures::pixel(out, x, y);
            // Tolerance 0 across all four channels, including the varying alpha, so any
            // interpolation or swapped pixel fails.
            QVERIFY2(fixtures::close(got, want, 0),
                     QByteArray::number(x) + "," + QByteArray::number(y) + ": "
                             + fixtures::describe(got, want));
        }
    }
}

void TestImageOperations::a_turn_lands_the_centre_on_the_canvas_centre_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<double>("degrees");

    // Odd and even sizes put the expected centre sometimes on a pixel centre and sometimes between
    // two. Lines and columns one pixel thick give the thinnest shapes, and 90.02 lies just past
    // the angles treated as quarter turns.
    QTest::newRow("odd sizes, 45") << QSize(31, 17) << 45.0;
    QTest::newRow("odd sizes, -135") << QSize(31, 17) << -135.0;
    QTest::newRow("odd sizes, 17") << QSize(31, 17) << 17.0;
    QTest::newRow("odd sizes, -1") << QSize(31, 17) << -1.0;
    QTest::newRow("odd sizes, 0.02") << QSize(31, 17) << 0.02;
    QTest::newRow("even sizes, 33.3") << QSize(40, 20) << 33.3;
    QTest::newRow("even and odd, -163.3") << QSize(64, 45) << -163.3;
    QTest::newRow("square, 60") << QSize(33, 33) << 60.0;
    QTest::newRow("a line, 30") << QSize(41, 1) << 30.0;
    QTest::newRow("a line, nearly upright") << QSize(201, 1) << 90.5;
    QTest::newRow("a column, 100") << QSize(1, 25) << 100.0;
    QTest::newRow("just past the threshold") << QSize(9, 5) << 90.02;
}

void TestImageOperations::a_turn_lands_the_centre_on_the_canvas_centre()
{
    QFETCH(QSize, size);
    QFETCH(double, degrees);
    // An opaque block is symmetric about its centre: after the turn its weight lies wherever
    // that centre landed.
    const auto turned = imaging::rotate(
            fixtures::solid(size.width(), size.height(), { 200, 100, 50, 255 }), degrees);
    QCOMPARE(turned.size(), imaging::rotated_size(size, degrees));
    const Centroid got = centroid_of(turned.to_qimage(), 3);
    // In pixel coordinates the centre of a w-pixel canvas is (w − 1) / 2; for width 34 it is 16.5,
    // halfway between pixels 16 and 17.
    const double want_x = (turned.width() - 1) / 2.0;
    const double want_y = (turned.height() - 1) / 2.0;
    QVERIFY2(std::abs(got.x - want_x) <= 0.05 && std::abs(got.y - want_y) <= 0.05,
             where(got, want_x, want_y));
    // Nothing of the logo is lost but slivers of its corners (a thin line gains a little from
    // the filter's overshoot).
    const double area = double(size.width()) * size.height();
    // For 31 x 17 the area is 527, so at least about 516.5 pixels' worth must remain.
    QVERIFY2(got.mass >= 0.98 * area,
             qPrintable(QStringLiteral("%1 of %2 pixels").arg(got.mass).arg(area)));
}

void TestImageOperations::resize_maps_pixel_centres_onto_pixel_centres_data()
{
    QTest::addColumn<QSize>("from");
    QTest::addColumn<QRect>("white");
    QTest::addColumn<QSize>("to");
    QTest::addColumn<bool>("opaque"); // three bands, resampled in floating point

    // The white rectangle's centre is the feature tracked through the resize, from enlargement by
    // unequal factors down to a reduction.
    const QRect square(6, 6, 5, 5);
    QTest::newRow("twice") << QSize(20, 20) << square << QSize(40, 40) << false;
    QTest::newRow("two and a half, one and a half")
            << QSize(20, 30) << QRect(5, 8, 5, 5) << QSize(50, 45) << false;
    QTest::newRow("odd factors") << QSize(19, 13) << QRect(4, 3, 3, 5) << QSize(47, 29) << false;
    QTest::newRow("a little") << QSize(40, 40) << QRect(10, 20, 7, 3) << QSize(43, 41) << false;
    QTest::newRow("a 1-pixel line, large factor")
            << QSize(9, 7) << QRect(3, 0, 1, 7) << QSize(70, 30) << false;
    QTest::newRow("up one way, down the other")
            << QSize(20, 40) << QRect(6, 10, 5, 9) << QSize(50, 17) << false;
    QTest::newRow("down") << QSize(60, 45) << QRect(20, 10, 9, 9) << QSize(30, 15) << false;
    QTest::newRow("twice, opaque") << QSize(20, 20) << square << QSize(40, 40) << true;
    QTest::newRow("up one way, down the other, opaque")
            << QSize(40, 20) << QRect(10, 6, 9, 5) << QSize(17, 50) << true;
}

void TestImageOperations::resize_maps_pixel_centres_onto_pixel_centres()
{
    QFETCH(QSize, from);
    QFETCH(QRect, white);
    QFETCH(QSize, to);
    QFETCH(bool, opaque);
    imaging::Image image = block(from, white);
    // flatten leaves three bands, taking the opaque path the data column describes.
    if (opaque)
        image = imaging::flatten(image);
    const auto resized = imaging::resize(image, to.width(), to.height());
    QCOMPARE(resized.size(), to);
    const Centroid got = centroid_of(resized.to_qimage(), 0);
    const QPointF centre = QRectF(white).center() - QPointF(0.5, 0.5); // in pixel coordinates
    // Pixel i covers i to i + 1 with its centre at i + 0.5, so scaling that centre and shifting
    // back gives the target. For "twice", the 5 x 5 square at 6 has its centre at pixel 8, and (8
    // + 0.5) × 40 / 20 − 0.5 = 16.5.
    const double want_x = (centre.x() + 0.5) * to.width() / from.width() - 0.5;
    const double want_y = (centre.y() + 0.5) * to.height() / from.height() - 0.5;
    QVERIFY2(std::abs(got.x - want_x) <= 0.05 && std::abs(got.y - want_y) <= 0.05,
             where(got, want_x, want_y));
}

void TestImageOperations::composite_follows_over_and_clips_at_the_edges_data()
{
    QTest::addColumn<QPoint>("offset");

    // Base 20 x 16, source 6 x 4.
    QTest::newRow("inside") << QPoint(5, 5);
    QTest::newRow("on the top-left corner") << QPoint(0, 0);
    QTest::newRow("on the bottom-right corner") << QPoint(14, 12);
    QTest::newRow("past the left and top") << QPoint(-3, -2);
    QTest::newRow("past the right and bottom") << QPoint(17, 14);
    QTest::newRow("just outside right") << QPoint(20, 3);
    QTest::newRow("just outside top-left") << QPoint(-6, -4);
    QTest::newRow("far away") << QPoint(1000, -1000);
}

// The 6 x 4 source is translucent paint with its bottom-right pixel fully transparent. Every base
// pixel must be either the over() blend or left exactly as it was.
void TestImageOperations::composite_follows_over_and_clips_at_the_edges()
{
    QFETCH(QPoint, offset);
    const Rgba base_colour { 10, 200, 30, 200 };
    const Rgba source_colour { 240, 20, 100, 100 };
    const QRect base_rect(0, 0, 20, 16);
    const QRect source_rect(offset, QSize(6, 4));

    // One fully transparent source pixel must leave the base alone.
    QImage source(6, 4, QImage::Format_RGBA8888);
    source.fill(QColor(source_colour.r, source_colour.g, source_colour.b, source_colour.a));
    source.setPixelColor(5, 3, QColor(255, 255, 255, 0));

    const auto result
            = imaging::composite_over(fixtures::solid(20, 16, base_colour),
                                      imaging::Image::from_qimage(source), offset.x(), offset.y());
    // The result keeps the base's size: parts of the source outside it are clipped, not added.
    QCOMPARE(result.size(), QSize(20, 16));
    QCOMPARE(result.bands(), 4);
    const QImage out = result.to_qimage();
    const Rgba blended = over(source_colour, base_colour);
    int covered = 0;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 20; ++x) {
            const bool under_source
                    = source_rect.contains(x, y) && QPoint(x, y) != offset + QPoint(5, 3);
            covered += under_source;
            const Rgba want = under_source ? blended : base_colour;
            const auto got = fixtures::pixel(out, x, y);
            QVERIFY2(fixtures::close(got, want, 1),
                     qPrintable(QStringLiteral("at %1,%2: ").arg(x).arg(y)
                                + fixtures::describe(got, want)));
        }
    }
    // Blended pixels must equal the clipped overlap, less one when the transparent pixel lands on
    // the base. At offset (−3, −2) the overlap is columns 0..2 and rows 0..1, 6 pixels; the
    // transparent pixel falls at (2, 1), inside, so 5 are covered. std::max holds the count at
    // zero when there is no overlap.
    QCOMPARE(
            covered,
            std::max(0, int((base_rect & source_rect).width() * (base_rect & source_rect).height()))
                    - (base_rect.contains(offset + QPoint(5, 3)) ? 1 : 0));
}

void TestImageOperations::composite_rounds_to_the_nearest_level_data()
{
    QTest::addColumn<Rgba>("source");
    QTest::addColumn<Rgba>("base");
    QTest::addColumn<Rgba>("want");
    // Worked by hand from the formula; the base is opaque in the first rows, as a photo is.
    QTest::newRow("half over opaque")
            << Rgba { 255, 0, 0, 128 } << Rgba { 0, 0, 255, 255 } << Rgba { 128, 0, 127, 255 };
    // An opaque source replaces any base, and a transparent one leaves the base unchanged, alpha
    // included.
    QTest::newRow("opaque source replaces")
            << Rgba { 10, 20, 30, 255 } << Rgba { 200, 100, 50, 90 } << Rgba { 10, 20, 30, 255 };
    QTest::newRow("transparent source leaves the base")
            << Rgba { 200, 100, 50, 0 } << Rgba { 10, 20, 30, 40 } << Rgba { 10, 20, 30, 40 };
    // 6430000 / 56500 = 113.8, 6710000 / 56500 = 118.8, 3480000 / 56500 = 61.6; alpha 221.6.
    QTest::newRow("translucent over translucent")
            << Rgba { 240, 20, 100, 100 } << Rgba { 10, 200, 30, 200 }
            << Rgba { 114, 119, 62, 222 };
    QTest::newRow("over a transparent base keeps the source")
            << Rgba { 50, 60, 70, 80 } << Rgba { 0, 0, 0, 0 } << Rgba { 50, 60, 70, 80 };
    // (1 * 1 + 254 * 254) / 255 = 253.02; (254 * 1 + 1 * 254) / 255 = 1.99.
    QTest::newRow("nearly transparent")
            << Rgba { 1, 254, 0, 1 } << Rgba { 254, 1, 0, 255 } << Rgba { 253, 2, 0, 255 };
}

// A one-pixel source placed at (1, 1) on a 3 x 2 base must match the expected blend to the level.
// Its neighbour (0, 1) must keep the base exactly, which also catches placement off by one.
void TestImageOperations::composite_rounds_to_the_nearest_level()
{
    QFETCH(Rgba, source);
    QFETCH(Rgba, base);
    QFETCH(Rgba, want);
    const auto result = imaging::composite_over(fixtures::solid(3, 2, base),
                                                fixtures::solid(1, 1, source), 1, 1);
    QVERIFY2(fixtures::close(fixtures::pixel(result, 1, 1), want, 0),
             fixtures::describe(fixtures::pixel(result, 1, 1), want));
    QVERIFY2(fixtures::close(fixtures::pixel(result, 0, 1), base, 0),
             fixtures::describe(fixtures::pixel(result, 0, 1), base));
}

void TestImageOperations::flatten_drops_alpha_and_keeps_colours()
{
    QImage image(3, 1, QImage::Format_RGBA8888);
    image.setPixelColor(0, 0, QColor(12, 34, 56, 0));
    image.setPixelColor(1, 0, QColor(200, 100, 50, 128));
    image.setPixelColor(2, 0, QColor(1, 2, 3, 255));
    const auto flat = imaging::flatten(imaging::Image::from_qimage(image));
    QCOMPARE(flat.bands(), 3);
    QCOMPARE(flat.size(), QSize(3, 1));
    // A 3-band image converts to an RGB888 QImage, not a format with alpha.
    QCOMPARE(flat.to_qimage().format(), QImage::Format_RGB888);
    // Nothing is blended against a background: a transparent pixel keeps its stored colour.
    QVERIFY(fixtures::close(fixtures::pixel(flat, 0, 0), { 12, 34, 56, 255 }, 0));
    QVERIFY(fixtures::close(fixtures::pixel(flat, 1, 0), { 200, 100, 50, 255 }, 0));
    QVERIFY(fixtures::close(fixtures::pixel(flat, 2, 0), { 1, 2, 3, 255 }, 0));
}

void TestImageOperations::encode_jpeg_makes_a_decodable_file()
{
    QTemporaryDir dir;
    const auto photo = imaging::decode(write_photo_like_image(dir.filePath("p.png"), 300, 200));
    QVERIFY(photo);

    QString error;
    // The fine encode takes the flattened 3-band photo and the coarse one the 4-band photo, so
    // encode_jpeg accepts both. Quality 10 must produce fewer bytes than 95.
    const auto fine = imaging::encode_jpeg(imaging::flatten(*photo), 95, &error);
    QVERIFY2(fine, qPrintable(error));
    const auto coarse = imaging::encode_jpeg(*photo, 10);
    QVERIFY(coarse);
    QVERIFY(coarse->size() < fine->size());
    // 0xFF 0xD8 is the JPEG start-of-image marker.
    QVERIFY(fine->startsWith("\xFF\xD8"));

    QVERIFY(fixtures::write_file(dir.filePath("out.jpg"), *fine));
    const auto decoded = imaging::decode(dir.filePath("out.jpg"));
    QVERIFY(decoded);
    QCOMPARE(decoded->size(), QSize(300, 200));
    const auto want = fixtures::pixel(*photo, 150, 100);
    const auto got = fixtures::pixel(*decoded, 150, 100);
    QVERIFY2(fixtures::close(got, want, 24), fixtures::describe(got, want));
}

void TestImageOperations::encode_jpeg_refuses_bad_input()
{
    const auto image = fixtures::solid(4, 4, { 1, 2, 3, 255 });
    // Quality must lie in 1..100: 0, 101 and −5 are refused with the value in the message, while 1
    // and 100 are accepted. A default-constructed image is refused with a non-empty error.
    for (int quality : { 0, 101, -5 }) {
        QString error;
        QVERIFY(!imaging::encode_jpeg(image, quality, &error));
        QVERIFY2(error.contains(QString::number(quality)), qPrintable(error));
    }
    QString error;
    QVERIFY(!imaging::encode_jpeg(imaging::Image(), 90, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(imaging::encode_jpeg(image, 1));
    QVERIFY(imaging::encode_jpeg(image, 100));
}

void TestImageOperations::encode_jpeg_writes_no_metadata()
{
    // A camera photo, upright after decoding, with EXIF and a CMYK colour profile attached.
    QTemporaryDir dir;
    const QByteArray source = dir.filePath("camera.jpg").toUtf8();
    vips::VImage photo
            = (vips::VImage::black(40, 20, vips::VImage::option()->set("bands", 3)) + 90)
                      .cast(VIPS_FORMAT_UCHAR)
                      .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB))
                      .icc_export(vips::VImage::option()->set("output_profile", "cmyk"));
    // Orientation 6 makes the 40 x 20 pixels decode as 20 x 40.
    photo.set("orientation", 6);
    photo.jpegsave(source.constData());
    const auto decoded = imaging::decode(QString::fromUtf8(source));
    QVERIFY(decoded);
    QCOMPARE(decoded->size(), QSize(20, 40));

    const auto bytes = imaging::encode_jpeg(*decoded, 90);
    QVERIFY(bytes);
    const vips::VImage written
            = vips::VImage::new_from_buffer(bytes->constData(), size_t(bytes->size()), "");
    // The re-encoded file must carry the turn in its pixels (width 20), be sRGB, and write no
    // orientation, EXIF or ICC profile. libvips reports orientation 1 and GType 0 when those
    // fields are absent.
    QCOMPARE(written.width(), 20);
    QCOMPARE(written.interpretation(), VIPS_INTERPRETATION_sRGB);
    QCOMPARE(vips_image_get_orientation(written.get_image()), 1);
    QCOMPARE(vips_image_get_typeof(written.get_image(), "exif-data"), GType(0));
    QCOMPARE(vips_image_get_typeof(written.get_image(), "icc-profile-data"), GType(0));
}

void TestImageOperations::qimage_round_trip_keeps_straight_alpha()
{
    QImage premultiplied(2, 1, QImage::Format_ARGB32_Premultiplied);
    // setPixelColor on a premultiplied format stores premultiplied values: 200 × 128 / 255 ≈ 100.4
    // is kept as 100 and restored as 100 × 255 / 128 ≈ 199.2. That is why straight alpha is only
    // required within 2 levels.
    premultiplied.setPixelColor(0, 0, QColor(200, 100, 50, 128));
    premultiplied.setPixelColor(1, 0, QColor(0, 0, 0, 0));
    const auto image = imaging::Image::from_qimage(premultiplied);
    QCOMPARE(image.bands(), 4);
    QCOMPARE(image.to_qimage().format(), QImage::Format_RGBA8888);
    const auto p = fixtures::pixel(image, 0, 0);
    QVERIFY2(fixtures::close(p, { 200, 100, 50, 128 }, 2),
             fixtures::describe(p, { 200, 100, 50, 128 }));
    // Null and zero-sized inputs give null results rather than failing.
    QVERIFY(imaging::Image::from_qimage(QImage()).is_null());
    QVERIFY(imaging::Image().to_qimage().isNull());
    QVERIFY(imaging::resize(imaging::Image(), 3, 3).is_null());
    QVERIFY(imaging::resize(image, 0, 3).is_null());
    QVERIFY(imaging::rotate(imaging::Image(), 3).is_null());
    QVERIFY(imaging::flatten(imaging::Image()).is_null());
}

void TestImageOperations::operations_run_on_many_threads_at_once()
{
    QTemporaryDir dir;
    const QString file = write_photo_like_image(dir.filePath("shared.png"), 400, 300);
    // Runs the export's chain: decode, resize, turn, composite, flatten and encode. It returns the
    // composited pixels if encoding succeeded, and a null QImage otherwise, which never equals the
    // non-null reference.
    const auto work = [&file]() -> QImage {
        const auto decoded = imaging::decode(file);
        if (!decoded)
            return {};
        const auto logo = imaging::rotate(imaging::resize(*decoded, 120, 90), 23);
        const auto placed = imaging::composite_over(*decoded, logo, 50, 40);
        const auto bytes = imaging::encode_jpeg(imaging::flatten(placed), 85);
        return bytes ? placed.to_qimage() : QImage();
    };
    // The reference comes from this thread before any worker starts.
    const QImage reference = work();
    QVERIFY(!reference.isNull());

    // The workers add to matches concurrently, hence the atomic. All are joined before the count
    // is read, which also keeps the captured file and reference alive while they run.
    std::atomic<int> matches { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 3; ++i)
                matches += work() == reference;
        });
    }
    for (auto &thread : threads)
        thread.join();
    // 4 threads × 3 runs each: all 12 results must equal the reference pixel for pixel.
    QCOMPARE(matches.load(), 12);
}

TARVOLIN_TEST_MAIN(TestImageOperations)
#include "tst_image_operations.moc"
