// Compositing one mockup on generated images: where each logo lands, how it is fitted and turned,
// what the flattened pixels hold, and what happens to damaged or missing inputs.

#include "export/mockup_render.h"
#include "shell/main_window.h"

#include "scripted_prompter.h"
#include "test_images.h"
#include "test_main.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <numbers>
#include <stdexcept>

namespace {

struct Rgba
{
    int r = 0, g = 0, b = 0, a = 255;
};

// Reads the pixel at (x, y) by calling to_qimage on every probe and indexing row y at x times the
// band count, so it assumes one byte per band, in band order; images with other than four bands
// report alpha 255.
Rgba probe(const imaging::Image &image, int x, int y)
{
    const QImage q = image.to_qimage();
    const uchar *p = q.constScanLine(y) + x * image.bands();
    return { p[0], p[1], p[2], image.bands() == 4 ? p[3] : 255 };
}

// Compares red, green and blue only, each within the tolerance inclusive; alpha is ignored, so
// over()'s translucent result can be given as the wanted colour and only the colour kept after
// flattening is checked.
bool near(const Rgba &got, const Rgba &want, int tolerance)
{
    return std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance
            && std::abs(got.b - want.b) <= tolerance;
}

// Builds the failure text from both colours' red, green and blue, leaving alpha out as near()
// does.
QByteArray text(const Rgba &got, const Rgba &want)
{
    return QStringLiteral("got (%1, %2, %3), want (%4, %5, %6)")
            .arg(got.r)
            .arg(got.g)
            .arg(got.b)
            .arg(want.r)
            .arg(want.g)
            .arg(want.b)
            .toUtf8();
}

// The do/while(false) makes the macro one statement, so it works after an unbraced if; #x and #y
// put the coordinate expressions themselves into the message. QVERIFY2 returns from the enclosing
// function on failure, so the macro belongs in test slots rather than in helpers that return a
// value.
#define EXPECT_PIXEL(image, x, y, want, tolerance) \
    do { \
        const Rgba got_ = probe(image, x, y); \
        QVERIFY2(near(got_, want, tolerance), QByteArray("(" #x ", " #y ") ") + text(got_, want)); \
    } while (false)

// Opaque, because Rgba's alpha defaults to 255; checks with tolerance 0 against these expect solid
// logos on solid products.
const Rgba GREY { 100, 100, 100 };
const Rgba RED { 255, 0, 0 };
const Rgba BLUE { 0, 0, 255 };

// The "over" operator on straight alpha, for one colour channel, rounded.
Rgba over(const Rgba &source, const Rgba &base)
{
    // Worked example: source (255, 0, 0, 128) over opaque blue gives as 0.502 and ao 1, so red 128
    // and blue 127. Over (0, 255, 0, 100), ab is 0.392 and ao = 0.502 + 0.392 × 0.498 = 0.697, so
    // red 128 / 0.697 rounds to 184, green 49.8 / 0.697 to 71, and alpha to 178.
    const double as = source.a / 255.0;
    const double ab = base.a / 255.0;
    const double ao = as + ab * (1.0 - as);
    const auto channel = [&](int cs, int cb) {
        // With both alphas zero, ao is zero and the channel is 0 instead of a division by zero.
        return ao <= 0.0 ? 0 : int(std::lround((cs * as + cb * ab * (1.0 - as)) / ao));
    };
    return { channel(source.r, base.r), channel(source.g, base.g), channel(source.b, base.b),
             int(std::lround(ao * 255.0)) };
}

QString write_rgba_png(const QString &path, const QImage &image)
{
    // Converting to RGBA8888 first makes the PNG carry an alpha channel even for images built in
    // another format; the save is its own statement, so Q_ASSERT, compiled out in release builds,
    // never takes it away.
    const bool saved = image.convertToFormat(QImage::Format_RGBA8888).save(path, "PNG");
    Q_ASSERT(saved);
    return path;
}

QString solid_png(const QString &path, int width, int height, const Rgba &colour)
{
    QImage image(width, height, QImage::Format_RGBA8888);
    image.fill(QColor(colour.r, colour.g, colour.b, colour.a));
    return write_rgba_png(path, image);
}

// Columns below width / 2 take left and the rest take right: 40 columns split into 0..19 and
// 20..39, and an odd width gives right the extra column.
QString halves_png(const QString &path, int width, int height, const Rgba &left, const Rgba &right)
{
    QImage image(width, height, QImage::Format_RGBA8888);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Rgba &c = x < width / 2 ? left : right;
            image.setPixelColor(x, y, QColor(c.r, c.g, c.b, c.a));
        }
    return write_rgba_png(path, image);
}

// The first half of a valid file: what a copy interrupted half-way leaves behind.
QString truncated_copy(const QString &source, const QString &path)
{
    // The open results are not checked and the path is returned either way; keeping bytes.size() /
    // 2, rounded down, leaves a file the tests expect the renderer to reject.
    QFile in(source);
    in.open(QIODevice::ReadOnly);
    const QByteArray bytes = in.readAll();
    QFile out(path);
    out.open(QIODevice::WriteOnly);
    out.write(bytes.left(bytes.size() / 2));
    return path;
}

PlacementData box(QPointF center, QSizeF size, const QString &logo, double rotation = 0.0)
{
    // Every box built here has id 1 and default PrintSettings; only centre, size, rotation and
    // logo differ between the tests that use it.
    return PlacementData { 1, center, size, rotation, logo, PrintSettings {} };
}

} // namespace

// Each slot builds small PNG or JPEG inputs in a fresh temporary directory, then checks pixels
// from render_mockup_image, placements from plan_mockup, or the files that rendering writes.
class TestMockup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls init before each test function and before each data row, so no test sees
    // another's files.
    void init();
    void worked_example_lands_and_clamps();
    void scale_two_doubles_every_size();
    void box_larger_than_the_image_fits_the_whole_image();
    void centre_outside_lies_against_the_nearest_edges();
    void rotation_ninety_turns_clockwise_on_an_enlarged_canvas();
    void turned_logo_larger_than_the_image_starts_at_zero_and_is_cut();
    void tiny_rotations_leave_the_logo_unturned_data();
    void tiny_rotations_leave_the_logo_unturned();
    void very_wide_logo_keeps_one_pixel_row();
    void equal_ratios_fill_the_target();
    void composite_follows_over_on_straight_alpha();
    void transparent_product_areas_keep_their_colours();
    void boxes_without_a_usable_logo_write_the_product_alone();
    void logos_are_composited_in_list_order();
    void damaged_inputs_fail_with_a_clear_error_data();
    void damaged_inputs_fail_with_a_clear_error();
    void writes_stem_suffix_jpg_at_the_quality_asked();
    void written_as_encoded_or_not_at_all_data();
    void written_as_encoded_or_not_at_all();
    void orientation_is_applied_before_the_boxes();
    void a_run_prepares_each_logo_once();
    void logos_made_as_the_photo_streams_equal_logos_made_whole_data();
    void logos_made_as_the_photo_streams_equal_logos_made_whole();
    void a_quarter_turned_line_keeps_every_pixel_data();
    void a_quarter_turned_line_keeps_every_pixel();
    void pixels_land_true_to_the_half_pixel_data();
    void pixels_land_true_to_the_half_pixel();

private:
    QString path(const QString &name) const { return dir->filePath(name); }
    // Builds a job writing into the temporary directory; scale defaults to 1, and quality, suffix
    // and the logo cache keep Job's own defaults.
    mockup::Job job(const QString &product, QList<PlacementData> boxes, double scale = 1.0) const
    {
        mockup::Job j;
        j.shirt_path = product;
        j.placements = std::move(boxes);
        j.output_dir = dir->path();
        j.scale = scale;
        return j;
    }

    // Held by pointer so init can replace it: assigning a new directory deletes the previous one
    // with its files.
    std::unique_ptr<QTemporaryDir> dir;
};

void TestMockup::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
}

void TestMockup::worked_example_lands_and_clamps()
{
    const QString product = solid_png(path("p.png"), 800, 600, GREY);
    const QString logo = solid_png(path("logo.png"), 150, 50, RED);

    // At scale 0.5 the 800 x 600 product becomes 400 x 300 and the 81 x 41 box becomes 40.5 x 20.5
    // around (150, 100). The 3:1 logo fitted by width is 40 x 13, 13.33 truncated, and its corner
    // (150 − 20, 100 − 6.5) = (130, 93.5) truncates to (130, 93).
    const imaging::Image inside = mockup::render_mockup_image(
            job(product, { box({ 300, 200 }, { 81, 41 }, logo) }, 0.5));
    QCOMPARE(inside.size(), QSize(400, 300));
    QCOMPARE(inside.bands(), 3);
    // 40 x 13 at (130, 93).
    EXPECT_PIXEL(inside, 130, 93, RED, 0);
    EXPECT_PIXEL(inside, 169, 105, RED, 0);
    // One step past each edge must still be grey: columns 129 and 170 bound x 130..169, rows 92
    // and 106 bound y 93..105.
    EXPECT_PIXEL(inside, 129, 99, GREY, 0);
    EXPECT_PIXEL(inside, 170, 99, GREY, 0);
    EXPECT_PIXEL(inside, 150, 92, GREY, 0);
    EXPECT_PIXEL(inside, 150, 106, GREY, 0);

    // (790, 590) halves to (395, 295); a 40 x 13 logo centred there would run past 400 x 300, so
    // the corner becomes (400 − 40, 300 − 13) = (360, 287).
    const imaging::Image clamped = mockup::render_mockup_image(
            job(product, { box({ 790, 590 }, { 81, 41 }, logo) }, 0.5));
    // Clamped to (360, 287): the logo ends exactly at the right and bottom edges.
    EXPECT_PIXEL(clamped, 360, 287, RED, 0);
    EXPECT_PIXEL(clamped, 399, 299, RED, 0);
    EXPECT_PIXEL(clamped, 359, 295, GREY, 0);
    EXPECT_PIXEL(clamped, 380, 286, GREY, 0);
}

void TestMockup::scale_two_doubles_every_size()
{
    const QString product = solid_png(path("p.png"), 200, 150, GREY);
    const QString logo = solid_png(path("logo.png"), 40, 20, RED);
    // At scale 2 the 200 x 150 product becomes 400 x 300, the box doubles to 80 x 40 and its
    // centre to (100, 80), and the 2:1 logo fills it exactly.
    const imaging::Image image
            = mockup::render_mockup_image(job(product, { box({ 50, 40 }, { 40, 20 }, logo) }, 2.0));
    QCOMPARE(image.size(), QSize(400, 300));
    // 80 x 40 centred on (100, 80): from (60, 60) to (139, 99).
    EXPECT_PIXEL(image, 60, 60, RED, 0);
    EXPECT_PIXEL(image, 139, 99, RED, 0);
    EXPECT_PIXEL(image, 59, 80, GREY, 0);
    EXPECT_PIXEL(image, 140, 80, GREY, 0);
    EXPECT_PIXEL(image, 100, 59, GREY, 0);
    EXPECT_PIXEL(image, 100, 100, GREY, 0);
}

void TestMockup::box_larger_than_the_image_fits_the_whole_image()
{
    const QString product = solid_png(path("p.png"), 200, 100, GREY);
    const QString logo = solid_png(path("logo.png"), 30, 30, RED);
    // Target clamped to 200 x 100; the square logo takes the height: 100 x 100 at (50, 0).
    const imaging::Image image
            = mockup::render_mockup_image(job(product, { box({ 100, 50 }, { 1000, 1000 }, logo) }));
    EXPECT_PIXEL(image, 50, 0, RED, 0);
    EXPECT_PIXEL(image, 149, 99, RED, 0);
    EXPECT_PIXEL(image, 49, 50, GREY, 0);
    EXPECT_PIXEL(image, 150, 50, GREY, 0);
}

void TestMockup::centre_outside_lies_against_the_nearest_edges()
{
    const QString product = solid_png(path("p.png"), 200, 100, GREY);
    const QString logo = solid_png(path("logo.png"), 20, 20, RED);
    // Centre (−500, 500) lies left of and below the 200 x 100 product; the 20 x 20 logo is pushed
    // in until it touches x 0 and y 100, giving corner (0, 80).
    const imaging::Image image
            = mockup::render_mockup_image(job(product, { box({ -500, 500 }, { 20, 20 }, logo) }));
    // Wholly on the image, in the bottom-left corner.
    EXPECT_PIXEL(image, 0, 80, RED, 0);
    EXPECT_PIXEL(image, 19, 99, RED, 0);
    EXPECT_PIXEL(image, 20, 90, GREY, 0);
    EXPECT_PIXEL(image, 10, 79, GREY, 0);
}

void TestMockup::rotation_ninety_turns_clockwise_on_an_enlarged_canvas()
{
    const QString product = solid_png(path("p.png"), 200, 100, GREY);
    // Left half red, right half blue: turned clockwise, red is on top and blue below.
    const QString logo = halves_png(path("logo.png"), 40, 20, RED, BLUE);
    // Tolerance 2 allows for resampling on the turned canvas; the probes at rows 38 and 62 lie 12
    // pixels from the centre, well inside each half.
    const imaging::Image image = mockup::render_mockup_image(
            job(product, { box({ 100, 50 }, { 40, 20 }, logo, 90.0) }));
    EXPECT_PIXEL(image, 100, 38, RED, 2);
    EXPECT_PIXEL(image, 100, 62, BLUE, 2);
    // Standing upright: about 20 wide and 40 tall around the centre.
    EXPECT_PIXEL(image, 86, 50, GREY, 0);
    // Columns 86 and 114 lie 14 from the centre and rows 27 and 73 lie 23 from it, beyond the
    // half-sizes 10 and 20, so they must still be product.
    EXPECT_PIXEL(image, 114, 50, GREY, 0);
    EXPECT_PIXEL(image, 100, 27, GREY, 0);
    EXPECT_PIXEL(image, 100, 73, GREY, 0);

    const mockup::Plan plan
            = mockup::plan_mockup(job(product, { box({ 100, 50 }, { 40, 20 }, logo, 90.0) }));
    QCOMPARE(plan.logos.size(), 1);
    // The turned canvas may be up to two pixels larger each way than 20 x 40, so its size is
    // checked within a range rather than exactly.
    const QSize turned = plan.logos.first().image.size();
    QVERIFY2(turned.width() >= 20 && turned.width() <= 22 && turned.height() >= 40
                     && turned.height() <= 42,
             qPrintable(QStringLiteral("%1 x %2").arg(turned.width()).arg(turned.height())));
    // Centred with the enlarged canvas's own size.
    QCOMPARE(plan.logos.first().corner,
             QPoint(int(100 - turned.width() / 2.0), int(50 - turned.height() / 2.0)));
}

void TestMockup::turned_logo_larger_than_the_image_starts_at_zero_and_is_cut()
{
    const QString product = solid_png(path("p.png"), 40, 40, GREY);
    const QString logo = solid_png(path("logo.png"), 40, 40, RED);
    // Turned 45 degrees, the 40 x 40 logo needs a canvas about 56.6 pixels across; centred on (20,
    // 20) its corner would be negative, so the plan puts it at (0, 0) and the render keeps only
    // the part lying over the 40 x 40 product.
    const mockup::Job turned = job(product, { box({ 20, 20 }, { 40, 40 }, logo, 45.0) });
    const mockup::Plan plan = mockup::plan_mockup(turned);
    QVERIFY(plan.logos.first().image.width() > 40);
    QCOMPARE(plan.logos.first().corner, QPoint(0, 0));
    const imaging::Image image = mockup::render_mockup_image(turned);
    QCOMPARE(image.size(), QSize(40, 40));
    // The diamond's centre lies at half the turned canvas, its transparent corner at (0, 0).
    const int centre = plan.logos.first().image.width() / 2;
    // Tolerance 2 allows for the resampled turn; the middle of the diamond is solid red, while (0,
    // 0) lies in the canvas's transparent corner.
    EXPECT_PIXEL(image, centre, centre, RED, 2);
    EXPECT_PIXEL(image, 0, 0, GREY, 0);
}

void TestMockup::tiny_rotations_leave_the_logo_unturned_data()
{
    QTest::addColumn<double>("rotation");
    QTest::addColumn<bool>("turned");
    // Turns of 0.01 degrees either way must leave the pixels as for no turn, while 0.02 must
    // change them, so the cut-off lies between the two.
    QTest::newRow("+0.01") << 0.01 << false;
    QTest::newRow("-0.01") << -0.01 << false;
    QTest::newRow("+0.02") << 0.02 << true;
}

void TestMockup::tiny_rotations_leave_the_logo_unturned()
{
    QFETCH(double, rotation);
    QFETCH(bool, turned);
    // Large enough for a turn of 0.02 degrees about the centre to move the edge between the
    // halves by a visible fraction of a level (0.035 pixel at its ends).
    const QString product = solid_png(path("p.png"), 800, 400, GREY);
    const QString logo = halves_png(path("logo.png"), 400, 200, RED, BLUE);
    const mockup::Plan plan = mockup::plan_mockup(
            job(product, { box({ 400, 200 }, { 400, 200 }, logo, rotation) }));
    const mockup::Plan upright
            = mockup::plan_mockup(job(product, { box({ 400, 200 }, { 400, 200 }, logo, 0.0) }));
    QCOMPARE(plan.logos.size(), 1);
    // Compares whole logo images: an ignored turn gives pixels equal to the upright plan, an
    // applied one must differ somewhere.
    const bool same
            = plan.logos.first().image.to_qimage() == upright.logos.first().image.to_qimage();
    QCOMPARE(!same, turned);
    // Unturned, the 400 x 200 logo fits its 400 x 200 box exactly, so its corner is (400 − 200,
    // 200 − 100).
    if (!turned)
        QCOMPARE(plan.logos.first().corner, QPoint(200, 100));
}

void TestMockup::very_wide_logo_keeps_one_pixel_row()
{
    const QString product = solid_png(path("p.png"), 100, 100, GREY);
    const QString logo = solid_png(path("logo.png"), 500, 1, RED);
    // Fitted to 10 wide, the 500 x 1 logo would be 0.02 tall; it is kept one pixel high, and
    // centred on (50, 50) its corner (45, 49.5) truncates to (45, 49).
    const imaging::Image image
            = mockup::render_mockup_image(job(product, { box({ 50, 50 }, { 10, 10 }, logo) }));
    // 10 x 1 at (45, 49).
    EXPECT_PIXEL(image, 45, 49, RED, 0);
    EXPECT_PIXEL(image, 54, 49, RED, 0);
    EXPECT_PIXEL(image, 50, 48, GREY, 0);
    EXPECT_PIXEL(image, 50, 50, GREY, 0);
    EXPECT_PIXEL(image, 44, 49, GREY, 0);
    EXPECT_PIXEL(image, 55, 49, GREY, 0);
}

void TestMockup::equal_ratios_fill_the_target()
{
    const QString product = solid_png(path("p.png"), 200, 100, GREY);
    const QString logo = solid_png(path("logo.png"), 200, 100, RED);
    // Logo and box are both 2:1, so the fit is the box itself, 40 x 20, and the corner (100 − 20,
    // 50 − 10) needs no truncation.
    const mockup::Plan plan
            = mockup::plan_mockup(job(product, { box({ 100, 50 }, { 40, 20 }, logo) }));
    QCOMPARE(plan.logos.first().image.size(), QSize(40, 20));
    QCOMPARE(plan.logos.first().corner, QPoint(80, 40));
}

void TestMockup::composite_follows_over_on_straight_alpha()
{
    // Left half of the product opaque blue, right half half-transparent green; the logo is
    // translucent red over both, and fully transparent in its lower half.
    const Rgba opaque_base { 0, 0, 255, 255 };
    // The opaque left half checks the case where ao is 1, and the alpha 100 right half checks the
    // general division by ao.
    const Rgba translucent_base { 0, 255, 0, 100 };
    QImage product(200, 100, QImage::Format_RGBA8888);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) {
            const Rgba &c = x < 100 ? opaque_base : translucent_base;
            product.setPixelColor(x, y, QColor(c.r, c.g, c.b, c.a));
        }
    const QString product_path = write_rgba_png(path("p.png"), product);
    const Rgba source { 255, 0, 0, 128 };
    QImage logo(100, 50, QImage::Format_RGBA8888);
    logo.fill(QColor(source.r, source.g, source.b, source.a));
    // The lower 25 rows are fully transparent yet carry colour (7, 7, 7); a result equal to the
    // base there shows that transparent logo pixels add no colour.
    for (int y = 25; y < 50; ++y)
        for (int x = 0; x < 100; ++x)
            logo.setPixelColor(x, y, QColor(7, 7, 7, 0));
    const QString logo_path = write_rgba_png(path("logo.png"), logo);

    // The 2:1 logo in a 200 x 100 box over a 200 x 100 product is placed at (0, 0) and doubled, so
    // its top half covers rows 0..49; each probe falls in one quarter, top or bottom logo half
    // over blue or green product.
    const imaging::Image image = mockup::render_mockup_image(
            job(product_path, { box({ 100, 50 }, { 200, 100 }, logo_path) }));
    // The logo covers the whole product: its top half translucent, its lower half clear.
    EXPECT_PIXEL(image, 50, 10, over(source, opaque_base), 1);
    // over() gives (184, 71, 0) here; alpha is left out of the check, so only the colour kept in
    // the three-band output is compared.
    EXPECT_PIXEL(image, 150, 10, over(source, translucent_base), 1);
    EXPECT_PIXEL(image, 50, 90, opaque_base, 0);
    EXPECT_PIXEL(image, 150, 90, translucent_base, 0);
}

void TestMockup::transparent_product_areas_keep_their_colours()
{
    // Fully transparent pixels still hold a colour; flattening keeps it, with no background.
    const Rgba clear_colour { 10, 200, 30, 0 };
    // Left half transparent but coloured (10, 200, 30), right half opaque; columns 10 and 90 lie
    // well inside each half of the 100-wide image.
    const QString product
            = halves_png(path("p.png"), 100, 50, clear_colour, Rgba { 50, 60, 70, 255 });
    // {} is an empty logo path, so the 1 x 1 box draws nothing and the output is the product
    // flattened alone.
    const imaging::Image image
            = mockup::render_mockup_image(job(product, { box({ 1, 1 }, { 1, 1 }, {}) }));
    QCOMPARE(image.bands(), 3);
    EXPECT_PIXEL(image, 10, 10, clear_colour, 0);
    EXPECT_PIXEL(image, 90, 10, (Rgba { 50, 60, 70 }), 0);
}

void TestMockup::boxes_without_a_usable_logo_write_the_product_alone()
{
    const QString product = write_photo_like_image(path("p.png"), 120, 80);
    const imaging::Image plain = mockup::render_mockup_image(job(product, {}));
    // One box has no path and one names a file never written; both are skipped instead of failing,
    // and the result equals a render with no boxes at all.
    const imaging::Image with_boxes = mockup::render_mockup_image(
            job(product,
                { box({ 40, 40 }, { 30, 30 }, {}),
                  box({ 60, 40 }, { 30, 30 }, path("deleted-logo.png")) }));
    QCOMPARE(with_boxes.to_qimage(), plain.to_qimage());
    // A box with no path is left out of the plan entirely rather than listed with an empty logo.
    QCOMPARE(mockup::plan_mockup(job(product, { box({ 40, 40 }, { 30, 30 }, {}) })).logos.size(),
             0);
}

void TestMockup::logos_are_composited_in_list_order()
{
    const QString product = solid_png(path("p.png"), 200, 100, GREY);
    const QString red = solid_png(path("red.png"), 40, 40, RED);
    const QString blue = solid_png(path("blue.png"), 40, 40, BLUE);
    // Overlapping between x 80 and 99.
    const PlacementData first = box({ 80, 50 }, { 40, 40 }, red);
    const PlacementData second = box({ 100, 50 }, { 40, 40 }, blue);
    const imaging::Image red_then_blue
            = mockup::render_mockup_image(job(product, { first, second }));
    EXPECT_PIXEL(red_then_blue, 70, 50, RED, 0);
    EXPECT_PIXEL(red_then_blue, 90, 50, BLUE, 0);
    const imaging::Image blue_then_red
            = mockup::render_mockup_image(job(product, { second, first }));
    EXPECT_PIXEL(blue_then_red, 90, 50, RED, 0);
    EXPECT_PIXEL(blue_then_red, 110, 50, BLUE, 0);
}

void TestMockup::damaged_inputs_fail_with_a_clear_error_data()
{
    // All three rows run the same checks; the column value picks which input is damaged.
    QTest::addColumn<QString>("damaged"); // "product", "logo" or "garbage logo"
    QTest::newRow("truncated product JPEG") << "product";
    QTest::newRow("truncated logo JPEG") << "logo";
    QTest::newRow("logo that is not an image") << "garbage logo";
}

void TestMockup::damaged_inputs_fail_with_a_clear_error()
{
    QFETCH(QString, damaged);
    QString product = write_photo_like_image(path("p.jpg"), 400, 300);
    QString logo = write_photo_like_image(path("logo.jpg"), 120, 80, 3);
    // A JPEG cut in half for the product or the logo, or, for "garbage logo", a .png file holding
    // plain text.
    if (damaged == QLatin1String("product"))
        product = truncated_copy(product, path("cut.jpg"));
    else if (damaged == QLatin1String("logo"))
        logo = truncated_copy(logo, path("cut-logo.jpg"));
    else {
        QFile file(path("logo.png"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a picture at all");
        logo = file.fileName();
    }

    // MainWindow::render_mockup must throw std::runtime_error for each damaged input; returning
    // normally reaches QFAIL.
    MainWindow w;
    install_scripted_prompter(w);
    const QString out = path("out");
    QVERIFY(QDir().mkpath(out));
    try {
        w.render_mockup(product, { box({ 200, 150 }, { 100, 100 }, logo) }, out, 1.0, 90,
                        QStringLiteral("jpg"));
        QFAIL("a damaged input must not give a mockup");
    } catch (const std::runtime_error &e) {
        const QString message = QString::fromStdString(e.what());
        // The message must contain the path of the damaged file, and for a cut logo it must also
        // contain the word "logo".
        QVERIFY2(message.contains(damaged == QLatin1String("product") ? product : logo),
                 qPrintable(message));
        if (damaged == QLatin1String("logo"))
            QVERIFY2(message.contains(QStringLiteral("logo")), qPrintable(message));
    }
    // After the failure the output directory must hold nothing, not even a partial file.
    QCOMPARE(QDir(out).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
}

void TestMockup::writes_stem_suffix_jpg_at_the_quality_asked()
{
    MainWindow w;
    install_scripted_prompter(w);
    // With export_suffix "sale", the product tee.webp gives the output name tee_sale.jpg.
    w.project.export_suffix = QStringLiteral("sale");
    QImage photo(64, 48, QImage::Format_RGB32);
    photo.fill(QColor(20, 120, 220));
    const QString product = path("tee.webp");
    // The product is read from WebP, so the test is skipped where Qt cannot write one.
    if (!photo.save(product, "WEBP"))
        QSKIP("Qt has no WebP writer here");
    const QString out = path("out");
    QVERIFY(QDir().mkpath(out));

    // Both calls pass "png", at qualities 95 then 10; the listing afterwards holds the single
    // tee_sale.jpg, so the second call replaced the first and the output is still a JPEG.
    w.render_mockup(product, {}, out, 1.0, 95, QStringLiteral("png"));
    w.render_mockup(product, {}, out, 1.0, 10, QStringLiteral("png"));
    QCOMPARE(QDir(out).entryList(QDir::Files), QStringList { QStringLiteral("tee_sale.jpg") });
    QFile written(QDir(out).filePath(QStringLiteral("tee_sale.jpg")));
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QByteArray low_quality = written.readAll();
    // FF D8 FF is the JPEG start-of-image marker followed by the first byte of the next marker.
    QVERIFY(low_quality.startsWith("\xFF\xD8\xFF"));
    const QImage decoded = QImage::fromData(low_quality, "JPEG");
    QCOMPARE(decoded.size(), QSize(64, 48));

    w.render_mockup(product, {}, out, 1.0, 95, QStringLiteral("jpg"));
    // Rewritten at quality 95, the same picture must encode larger than at 10, showing that the
    // quality argument reaches the encoder.
    QVERIFY(QFileInfo(written.fileName()).size() > low_quality.size());
    // Others may read the mockup: it is not left with a temporary file's owner-only mode.
    QVERIFY(QFileInfo(written.fileName()).permissions().testFlag(QFileDevice::ReadOther)
            || QFileInfo(written.fileName()).permissions().testFlag(QFileDevice::ReadGroup));
}

void TestMockup::written_as_encoded_or_not_at_all_data()
{
    QTest::addColumn<bool>("cut"); // the photo's file ends three quarters of the way down
    QTest::newRow("whole photo: the bytes of the mockup written whole") << false;
    QTest::newRow("photo failing after much was written: nothing changes") << true;
}

void TestMockup::written_as_encoded_or_not_at_all()
{
    QFETCH(bool, cut);
    // Tall, so that many strips are encoded and written before the end of the file is reached.
    const QString whole = write_photo_like_image(path("tall.jpg"), 200, 2400);
    // Its right half is half-transparent blue, so the boxes blend with the photo rather than
    // covering it.
    const QString logo = halves_png(path("logo.png"), 60, 40, RED, { 0, 0, 255, 128 });
    // One turned box near the top and one unturned at y 2300, so the second lands in strips
    // produced late in the file.
    const QList<PlacementData> boxes
            = { box({ 100, 200 }, { 80, 60 }, logo, 17.0), box({ 100, 2300 }, { 80, 60 }, logo) };
    const QString out = path("out");
    QVERIFY(QDir().mkpath(out));
    // The reference goes to its own directory through write_whole_file; the default writer used
    // below must match it byte for byte.
    mockup::Job in_memory = job(whole, boxes);
    in_memory.output_dir = path("reference");
    QVERIFY(QDir().mkpath(in_memory.output_dir));
    QFile reference(mockup::render_mockup_file(in_memory, mockup::write_whole_file));
    QVERIFY(reference.open(QIODevice::ReadOnly));

    mockup::Job streamed = job(whole, boxes);
    streamed.output_dir = out;
    if (cut) {
        QFile in(whole);
        QVERIFY(in.open(QIODevice::ReadOnly));
        const QByteArray bytes = in.readAll();
        QFile part(path("cut.jpg"));
        QVERIFY(part.open(QIODevice::WriteOnly));
        // Keeps three quarters of the bytes, so decoding fails only after many strips have been
        // produced.
        part.write(bytes.left(bytes.size() * 3 / 4));
        part.close();
        streamed.shirt_path = part.fileName();
        // An existing cut_mockup.jpg, the name this render would write, must survive the failed
        // render unchanged.
        QFile earlier(QDir(out).filePath(QStringLiteral("cut_mockup.jpg")));
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("an earlier mockup");
        earlier.close();
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, mockup::render_mockup_file(streamed));
        // Hidden is included so that a leftover temporary file whose name starts with a dot is
        // caught too.
        QCOMPARE(QDir(out).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
                 QStringList { QStringLiteral("cut_mockup.jpg") });
        QVERIFY(earlier.open(QIODevice::ReadOnly));
        QCOMPARE(earlier.readAll(), QByteArray("an earlier mockup"));
        return;
    }
    // With no suffix set in the job, the expected file is tall_mockup.jpg, written into out.
    QFile written(mockup::render_mockup_file(streamed));
    QCOMPARE(QFileInfo(written).absolutePath(), QFileInfo(out).absoluteFilePath());
    QVERIFY(written.open(QIODevice::ReadOnly));
    // The streamed file must equal the whole-file reference exactly.
    QVERIFY(written.readAll() == reference.readAll());
    QCOMPARE(QDir(out).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
             QStringList { QStringLiteral("tall_mockup.jpg") });
}

void TestMockup::orientation_is_applied_before_the_boxes()
{
    // A JPEG stored 40 x 20 (left half red, right half blue) with orientation 6 is shown turned a
    // quarter clockwise, 20 x 40 with red on top; boxes are drawn on what is shown.
    QImage stored(40, 20, QImage::Format_RGB32);
    // Columns below 20 are red and the rest blue, each pixel set one by one.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x)
            stored.setPixelColor(x, y, x < 20 ? QColor(255, 0, 0) : QColor(0, 0, 255));
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        // Quality 100 keeps the colours close to pure; the tolerance of 12 used below still allows
        // for JPEG error.
        QVERIFY(stored.save(&buffer, "JPEG", 100));
    }
    // An Exif segment holding only the orientation tag, right after the start-of-image marker.
    const QByteArray tiff = QByteArray::fromHex("4d4d002a00000008" // big-endian, IFD at 8
                                                "0001" // one entry
                                                "011200030000000100060000" // orientation = 6
                                                "00000000"); // no next IFD
    QByteArray app1 = QByteArray("Exif\0\0", 6) + tiff;
    // A segment's length counts its own two length bytes and the payload but not the FF E1 marker,
    // hence the + 2.
    const int length = int(app1.size()) + 2;
    // Prepending the low byte, then the high byte, then the marker leaves the order marker, high,
    // low, as the big-endian length needs.
    app1.prepend(char(length & 0xff));
    app1.prepend(char(length >> 8));
    app1.prepend("\xFF\xE1", 2);
    // Offset 2 falls just after the FF D8 start-of-image marker.
    jpeg.insert(2, app1);
    QFile file(path("turned.jpg"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(jpeg);
    file.close();

    const imaging::Image image = mockup::render_mockup_image(job(file.fileName(), {}));
    // Stored 40 x 20 but shown 20 x 40: the output takes the shown size.
    QCOMPARE(image.size(), QSize(20, 40));
    // Row 5 lies in the top quarter, which must be red; row 35 in the bottom quarter, which must
    // be blue.
    EXPECT_PIXEL(image, 10, 5, RED, 12);
    EXPECT_PIXEL(image, 10, 35, BLUE, 12);
}

void TestMockup::logos_made_as_the_photo_streams_equal_logos_made_whole_data()
{
    // Rows cover enlarging, reducing, turning either way, a quarter turn, product scales of 0.5
    // and 2, and a turned box crossing the bottom of the 900-tall photo at y 890.
    QTest::addColumn<double>("scale");
    QTest::addColumn<QSizeF>("box_size");
    QTest::addColumn<double>("rotation");
    QTest::addColumn<QPointF>("centre");
    QTest::newRow("enlarged") << 1.0 << QSizeF(150, 100) << 0.0 << QPointF(150, 300);
    QTest::newRow("reduced") << 1.0 << QSizeF(70, 40) << 0.0 << QPointF(150, 300);
    QTest::newRow("reduced and turned") << 1.0 << QSizeF(90, 60) << 17.0 << QPointF(150, 500);
    QTest::newRow("enlarged and turned back")
            << 1.0 << QSizeF(200, 130) << -33.0 << QPointF(150, 500);
    QTest::newRow("a quarter turn") << 1.0 << QSizeF(90, 60) << 90.0 << QPointF(150, 500);
    QTest::newRow("half scale, turned") << 0.5 << QSizeF(160, 110) << 17.0 << QPointF(150, 500);
    QTest::newRow("twice the scale") << 2.0 << QSizeF(100, 70) << 0.0 << QPointF(150, 300);
    QTest::newRow("turned across the bottom edge")
            << 1.0 << QSizeF(160, 110) << 25.0 << QPointF(250, 890);
}

void TestMockup::logos_made_as_the_photo_streams_equal_logos_made_whole()
{
    QFETCH(double, scale);
    QFETCH(QSizeF, box_size);
    QFETCH(double, rotation);
    QFETCH(QPointF, centre);
    // A tall photo streams in many strips; the logo has soft, translucent detail everywhere.
    const QString product = write_photo_like_image(path("p.jpg"), 300, 900);
    // Every channel, alpha included, varies with position, so any difference between the two ways
    // of making the logo shows in the compare.
    QImage picture(120, 80, QImage::Format_RGBA8888);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixelColor(
                    x, y,
                    QColor((x * 7) % 256, (y * 5) % 256, (x + y) % 256, (x * 2 + y * 3) % 256));
    const QString logo = write_rgba_png(path("logo.png"), picture);
    // The second box is half the size, unturned, and moved 20 right and 40 up, so each row uses
    // two logo sizes from one file.
    const QList<PlacementData> boxes = { box(centre, box_size, logo, rotation),
                                         box(centre + QPointF(20, -40), box_size * 0.5, logo) };

    // Without a run's cache the logos are made strip by strip; with one, whole beforehand.
    const imaging::Image streamed = mockup::render_mockup_image(job(product, boxes, scale));
    mockup::Job whole = job(product, boxes, scale);
    whole.logos = std::make_shared<mockup::LogoCache>();
    const imaging::Image made_whole = mockup::render_mockup_image(whole);
    QVERIFY(!streamed.is_null());
    QCOMPARE(streamed.size(), made_whole.size());
    // Equal pixels, not a tolerance: both ways must give the same bytes.
    QVERIFY(streamed.to_qimage() == made_whole.to_qimage());
}

void TestMockup::a_run_prepares_each_logo_once()
{
    const QString product = solid_png(path("p.png"), 200, 100, GREY);
    const QString logo = solid_png(path("logo.png"), 40, 20, RED);
    // prepared runs make only when no entry matches the logo, size and number given; the counts
    // below show that a change in size or in number each makes a new entry.
    auto logos = std::make_shared<mockup::LogoCache>();
    int made = 0;
    // The maker counts its calls; it does not need to match the renderer, since the test only
    // checks that the second call returns the same pixels as the first.
    const auto make = [&] {
        ++made;
        return imaging::resize(logos->decoded(logo, 40), 20, 10);
    };
    const imaging::Image first = logos->prepared(logo, QSize(20, 10), 5.0, make);
    const imaging::Image again = logos->prepared(logo, QSize(20, 10), 5.0, make);
    QCOMPARE(made, 1);
    QCOMPARE(again.to_qimage(), first.to_qimage());
    (void)logos->prepared(logo, QSize(20, 10), 6.0, make);
    (void)logos->prepared(logo, QSize(21, 10), 5.0, make);
    // The number 6.0 and the width 21 each miss, giving three makes in all.
    QCOMPARE(made, 3);

    // Two products of one run with the same box get the same pixels as alone.
    mockup::Job shared = job(product, { box({ 100, 50 }, { 40, 20 }, logo, 30.0) });
    shared.logos = logos;
    const imaging::Image alone = mockup::render_mockup_image(job(product, shared.placements));
    QCOMPARE(mockup::render_mockup_image(shared).to_qimage(), alone.to_qimage());
    QCOMPARE(mockup::render_mockup_image(shared).to_qimage(), alone.to_qimage());
}

void TestMockup::a_quarter_turned_line_keeps_every_pixel_data()
{
    QTest::addColumn<double>("rotation");
    QTest::newRow("90") << 90.0;
    QTest::newRow("-90") << -90.0;
    QTest::newRow("180") << 180.0;
    QTest::newRow("270") << 270.0;
    // 0.008 degrees off a quarter turn, this must still copy each pixel exactly, as for −90.
    QTest::newRow("-90 and a little") << -90.008;
}

void TestMockup::a_quarter_turned_line_keeps_every_pixel()
{
    QFETCH(double, rotation);
    // A 20 x 1 line, every pixel its own colour, in a box of its size at (50, 40).
    QImage line(20, 1, QImage::Format_RGBA8888);
    // Green rises and blue falls by 12 per pixel, so all 20 colours differ and a dropped, doubled
    // or blended pixel changes the picture.
    for (int i = 0; i < 20; ++i)
        line.setPixelColor(i, 0, QColor(255, 12 * i, 250 - 12 * i));
    const QString logo = write_rgba_png(path("line.png"), line);
    const QString product = solid_png(path("p.png"), 100, 80, Rgba { 0, 0, 0, 255 });
    const imaging::Image image = mockup::render_mockup_image(
            job(product, { box({ 50, 40 }, { 20, 1 }, logo, rotation) }));

    // Clockwise on screen by the box's rotation: a quarter turn stands the line upright, its
    // first pixel on top (90) or at the bottom (-90, 270); a half turn reverses it. The corner
    // is the box centre less half the turned size, truncated.
    const int quarters = int(std::lround(rotation / 90.0) % 4 + 4) % 4; // clockwise
    // Upright 1 x 20: (50 − 0.5, 40 − 10) = (49.5, 30), truncated to (49, 30). Lying 20 x 1: (50 −
    // 10, 40 − 0.5) = (40, 39.5), truncated to (40, 39).
    const QPoint corner = quarters % 2 == 1 ? QPoint(49, 30) : QPoint(40, 39);
    QImage expected(100, 80, QImage::Format_RGB888);
    expected.fill(Qt::black);
    for (int i = 0; i < 20; ++i) {
        // Quarter 1 runs down from the corner and quarter 3 up; the last branch, taken by the half
        // turn, runs backwards along the row.
        const QPoint at = corner
                + (quarters == 1           ? QPoint(0, i)
                           : quarters == 3 ? QPoint(0, 19 - i)
                                           : QPoint(19 - i, 0));
        expected.setPixelColor(at, line.pixelColor(i, 0));
    }
    // Compares the whole image: each of the 20 pixels exact in its place, and black everywhere
    // else.
    QCOMPARE(image.to_qimage(), expected);
}

void TestMockup::pixels_land_true_to_the_half_pixel_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<double>("rotation");
    QTest::addColumn<QSize>("logo"); // the file's size
    QTest::addColumn<QRect>("mark"); // its opaque part; the rest is transparent
    QTest::addColumn<QSizeF>("box_size");

    // 15 x 9 is odd both ways, so the centre of the whole logo, (7, 4), falls on a pixel.
    const QSize odd(15, 9);
    const QRect whole(0, 0, 15, 9);
    // The mark covers columns 2..6 and rows 1..3; its centre (4, 2) is not the logo's, so a shift
    // or a mirror would move it.
    const QRect off_centre(2, 1, 5, 3);
    QTest::newRow("logo enlarged, upright") << 1.0 << 0.0 << odd << off_centre << QSizeF(45, 27);
    QTest::newRow("logo enlarged unevenly, upright")
            << 1.0 << 0.0 << odd << off_centre << QSizeF(37, 40);
    QTest::newRow("product and logo enlarged") << 2.5 << 0.0 << odd << off_centre << QSizeF(30, 18);
    // Here the mark covers columns 40..50 and rows 30..36 of a 61 x 41 logo reduced to fit a 20 x
    // 14 box.
    QTest::newRow("product enlarged, logo reduced")
            << 1.5 << 0.0 << QSize(61, 41) << QRect(40, 30, 11, 7) << QSizeF(20, 14);
    QTest::newRow("turned 45") << 1.0 << 45.0 << odd << whole << QSizeF(15, 9);
    QTest::newRow("turned -135") << 1.0 << -135.0 << odd << whole << QSizeF(15, 9);
    QTest::newRow("turned 17, enlarged") << 1.0 << 17.0 << odd << off_centre << QSizeF(31, 19);
    QTest::newRow("turned 90, enlarged") << 1.0 << 90.0 << odd << off_centre << QSizeF(30, 18);
    QTest::newRow("product at 1.5, turned 33.3") << 1.5 << 33.3 << odd << whole << QSizeF(21, 13);
}

void TestMockup::pixels_land_true_to_the_half_pixel()
{
    QFETCH(double, scale);
    QFETCH(double, rotation);
    QFETCH(QSize, logo);
    QFETCH(QRect, mark);
    QFETCH(QSizeF, box_size);
    // An opaque black product with a blue block far from the logo, and a red logo with straight
    // alpha: in the mockup, blue weighs where the product's pixels went, red where the logo's.
    QImage product(120, 90, QImage::Format_RGB32);
    product.fill(Qt::black);
    // Columns 90..95, rows 60..64: away from a box centred at (40, 35).
    const QRect block(90, 60, 6, 5);
    for (int y = block.top(); y <= block.bottom(); ++y)
        for (int x = block.left(); x <= block.right(); ++x)
            product.setPixelColor(x, y, Qt::blue);
    const QString product_path = path("p.png");
    QVERIFY(product.save(product_path, "PNG"));
    QImage logo_image(logo, QImage::Format_RGBA8888);
    // Transparent except for the mark, so only the mark adds red.
    logo_image.fill(Qt::transparent);
    for (int y = mark.top(); y <= mark.bottom(); ++y)
        for (int x = mark.left(); x <= mark.right(); ++x)
            logo_image.setPixelColor(x, y, Qt::red);
    const QString logo_path = write_rgba_png(path("logo.png"), logo_image);

    const mockup::Job placed
            = job(product_path, { box({ 40, 35 }, box_size, logo_path, rotation) }, scale);
    // The plan supplies the turned canvas and its corner, which the expected logo position below
    // is built from.
    const mockup::Plan plan = mockup::plan_mockup(placed);
    QCOMPARE(plan.logos.size(), 1);
    const imaging::Image image = mockup::render_mockup_image(placed);
    const QImage out = image.to_qimage();
    // Taken from the output size rather than from scale, so the expected block position follows
    // whatever size was produced.
    const double sx = double(image.width()) / product.width();
    const double sy = double(image.height()) / product.height();

    // Pixel centres onto pixel centres: x goes to (x + 0.5) * s - 0.5.
    const auto resampled = [](QPointF p, double fx, double fy) {
        // At scale 2.5, x 92.5 maps to (92.5 + 0.5) × 2.5 − 0.5 = 232.
        return QPointF((p.x() + 0.5) * fx - 0.5, (p.y() + 0.5) * fy - 0.5);
    };
    // Returns an empty array when both coordinates lie within 0.05 pixel, otherwise a message,
    // which the caller hands to QVERIFY2.
    const auto check = [](const Centroid &got, QPointF want, const char *what) {
        return std::abs(got.x - want.x()) <= 0.05 && std::abs(got.y - want.y()) <= 0.05
                ? QByteArray()
                : QStringLiteral("%1 centre at (%2, %3), want (%4, %5)")
                          .arg(QLatin1String(what))
                          .arg(got.x, 0, 'f', 4)
                          .arg(got.y, 0, 'f', 4)
                          .arg(want.x(), 0, 'f', 4)
                          .arg(want.y(), 0, 'f', 4)
                          .toUtf8();
    };
    // QRectF(90, 60, 6, 5) has centre (93, 62.5); less half a pixel this is (92.5, 62), the mean
    // of columns 90..95 and of rows 60..64 as pixel indices.
    const QPointF block_centre = QRectF(block).center() - QPointF(0.5, 0.5);
    const QByteArray product_fault
            = check(centroid_of(out, 2), resampled(block_centre, sx, sy), "product");
    QVERIFY2(product_fault.isEmpty(), product_fault.constData());

    // The logo: fitted (resampled the same way), then turned clockwise by the box's rotation
    // about its centre onto the centre of its canvas, whose corner the plan gives.
    const QSize fitted
            = mockup::fitted_logo_size(logo, mockup::target_size(box_size, scale, image.size()));
    // For a 15 x 9 logo fitted to 45 x 27, three times larger, the mark centre (4, 2) becomes (4.5
    // × 3 − 0.5, 2.5 × 3 − 0.5) = (13, 7).
    QPointF p = resampled(QRectF(mark).center() - QPointF(0.5, 0.5),
                          double(fitted.width()) / logo.width(),
                          double(fitted.height()) / logo.height());
    const QSize canvas = plan.logos.first().image.size();
    const double radians = rotation * std::numbers::pi / 180.0;
    // The offset from the fitted logo's centre, which in pixel indices lies at (w − 1) / 2 and (h
    // − 1) / 2.
    const QPointF d = p - QPointF((fitted.width() - 1) / 2.0, (fitted.height() - 1) / 2.0);
    // With y pointing down, this rotation by a positive angle turns clockwise on screen; the
    // offset is then placed about the canvas centre and moved by the plan's corner.
    p = QPointF(d.x() * std::cos(radians) - d.y() * std::sin(radians),
                d.x() * std::sin(radians) + d.y() * std::cos(radians))
            + QPointF((canvas.width() - 1) / 2.0, (canvas.height() - 1) / 2.0)
            + plan.logos.first().corner;
    const QByteArray logo_fault = check(centroid_of(out, 0), p, "logo");
    QVERIFY2(logo_fault.isEmpty(), logo_fault.constData());
}

TARVOLIN_TEST_MAIN(TestMockup)
#include "tst_mockup.moc"
