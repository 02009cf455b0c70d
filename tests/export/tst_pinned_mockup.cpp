// Corner-pinned boxes in the mockup: corners that are the box's own rectangle print as the box
// does, other corners are filled by the logo at the export's scale, and the Fabric finish prints
// a pinned logo too.

#include "export/mockup_render.h"
#include "model/corner_pin.h"

#include "test_images.h"
#include "test_main.h"

#include <QTemporaryDir>
#include <QTest>

#include <cmath>

// Registers Quad as a metatype so it can be a QTest data column and be read back with QFETCH in
// pinned_logo_fills_its_corners.
Q_DECLARE_METATYPE(Quad)

namespace {

// Every box sits in slot 1 and keeps the default print settings; callers set the finish, strength
// and corners afterwards.
PlacementData box(QPointF center, QSizeF size, const QString &logo, double rotation)
{
    PlacementData box;
    box.slot_id = 1;
    box.center = center;
    box.size = size;
    box.rotation = rotation;
    box.logo_path = logo;
    return box;
}

// The mean of the four corners, a point inside any convex quad. For the trapezoid row at scale 1
// it is (146.65, 105.525).
QPointF centroid(const Quad &quad)
{
    return (quad[0] + quad[1] + quad[2] + quad[3]) / 4.0;
}

// Floors each coordinate to find the pixel that holds the point, so (146.65, 105.525) reads pixel
// (146, 105).
QColor at(const QImage &image, QPointF p)
{
    return image.pixelColor(int(std::floor(p.x())), int(std::floor(p.y())));
}

} // namespace

class TestPinnedMockup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void rectangle_corners_print_as_the_box_data();
    void rectangle_corners_print_as_the_box();
    void pinned_logo_fills_its_corners_data();
    void pinned_logo_fills_its_corners();
    void fabric_prints_a_pinned_logo();

private:
    // Renders into the per-test temporary directory; scale defaults to 1, the photo's own size.
    mockup::Job job(const QString &photo, QList<PlacementData> boxes, double scale = 1.0)
    {
        mockup::Job j;
        j.shirt_path = photo;
        j.placements = std::move(boxes);
        j.output_dir = dir->path();
        j.scale = scale;
        return j;
    }

    // Replaced by init before each test function and each data row, so files written under the
    // same name never meet.
    std::unique_ptr<QTemporaryDir> dir;
};

void TestPinnedMockup::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
}

void TestPinnedMockup::rectangle_corners_print_as_the_box_data()
{
    QTest::addColumn<double>("rotation");
    QTest::addColumn<double>("scale");
    QTest::addColumn<int>("strength");
    QTest::newRow("upright") << 0.0 << 1.0 << 0;
    QTest::newRow("turned") << 30.0 << 1.0 << 0;
    QTest::newRow("quarter turn, half size") << 90.0 << 0.5 << 0;
    // A strength above zero switches the box to Fabric, so this row covers the Fabric finish with
    // an unmoved pin.
    QTest::newRow("turned back, Fabric") << -12.5 << 0.75 << 70;
}

// Pinned and never moved, a box prints byte for byte as the rectangle it was made from.
void TestPinnedMockup::rectangle_corners_print_as_the_box()
{
    QFETCH(double, rotation);
    QFETCH(double, scale);
    QFETCH(int, strength);
    const QString photo = write_photo_like_image(dir->filePath("photo.png"), 240, 180);
    const QString logo = write_photo_like_image(dir->filePath("logo.png"), 70, 50, 2);
    PlacementData plain = box({ 117.3, 88.6 }, { 91.5, 47.25 }, logo, rotation);
    plain.print.finish = strength > 0 ? Finish::Fabric : Finish::Flat;
    plain.print.strength = strength;
    PlacementData pinned = plain;
    // These are the box's own unmoved corners, so any difference from the plain render comes from
    // taking the pinned path.
    pinned.corners = rectangle_corners(plain.center, plain.size, plain.rotation);
    const QImage want = mockup::render_mockup_image(job(photo, { plain }, scale)).to_qimage();
    const QImage got = mockup::render_mockup_image(job(photo, { pinned }, scale)).to_qimage();
    // QImage equality compares size, format and every pixel, so this holds only if the two renders
    // match byte for byte.
    QCOMPARE(got, want);
}

void TestPinnedMockup::pinned_logo_fills_its_corners_data()
{
    QTest::addColumn<Quad>("corners");
    QTest::addColumn<double>("scale");
    const Quad bag { { { 60.5, 40.2 }, { 230.7, 60.9 }, { 215.3, 170.4 }, { 80.1, 150.6 } } };
    QTest::newRow("trapezoid") << bag << 1.0;
    QTest::newRow("trapezoid, half size") << bag << 0.5;
    QTest::newRow("twice the size") << bag << 2.0;
    // The first corner lies outside the photo, so only the edge samples that fall on the photo are
    // checked.
    QTest::newRow("a corner off the photo")
            << Quad { { { -40.0, -30.0 }, { 200.0, 20.0 }, { 260.0, 190.0 }, { 30.0, 170.0 } } }
            << 1.0;
}

// The logo covers its corners' shape and nothing beyond it, wherever the export's scale puts it.
void TestPinnedMockup::pinned_logo_fills_its_corners()
{
    QFETCH(Quad, corners);
    QFETCH(double, scale);
    const QString photo
            = write_solid_image(dir->filePath("photo.png"), 300, 220, QColor(90, 90, 90));
    const QString logo = write_solid_image(dir->filePath("logo.png"), 64, 48, QColor(0, 0, 255));
    // The centre, size and rotation do not match the corners, so the logo's place can only come
    // from the corners.
    PlacementData pinned = box({ 150, 110 }, { 100, 75 }, logo, 10);
    pinned.corners = corners;
    const QImage out = mockup::render_mockup_image(job(photo, { pinned }, scale)).to_qimage();
    Quad quad = corners;
    // The corners are photo pixels, and the export's scale multiplies them. At 0.5, (60.5, 40.2)
    // becomes (30.25, 20.1).
    for (QPointF &p : quad)
        p *= scale;
    const QPointF middle = centroid(quad);
    QCOMPARE(at(out, middle), QColor(0, 0, 255));
    const QRectF photo_rect(0, 0, out.width(), out.height());
    for (int i = 0; i < 4; ++i) {
        const QPointF a = quad[std::size_t(i)];
        const QPointF b = quad[std::size_t((i + 1) % 4)];
        const QPointF half = (a + b) / 2.0;
        // The side turned a quarter turn and scaled to length 1. It is flipped to point toward the
        // centroid, so positive steps go inward.
        QPointF normal(b.y() - a.y(), a.x() - b.x());
        normal /= std::hypot(normal.x(), normal.y());
        if (QPointF::dotProduct(normal, middle - half) < 0)
            normal = -normal;
        // Two pixels either side of each side's middle, where those lie on the photo.
        for (const double along : { 0.3, 0.5, 0.7 }) {
            const QPointF on = a + along * (b - a);
            // Two pixels either side keeps the samples off the blended pixels along the edge.
            const QPointF inside = on + 2.0 * normal;
            const QPointF outside = on - 2.0 * normal;
            if (photo_rect.contains(inside))
                QCOMPARE(at(out, inside), QColor(0, 0, 255));
            if (photo_rect.contains(outside))
                QCOMPARE(at(out, outside), QColor(90, 90, 90));
        }
    }
}

void TestPinnedMockup::fabric_prints_a_pinned_logo()
{
    const QString photo = write_photo_like_image(dir->filePath("photo.png"), 260, 200);
    const QString logo = write_solid_image(dir->filePath("logo.png"), 64, 48, QColor(40, 160, 220));
    PlacementData flat = box({ 130, 100 }, { 120, 90 }, logo, 0);
    flat.corners = Quad { { { 70.2, 50.4 }, { 190.6, 65.3 }, { 180.1, 150.8 }, { 60.9, 140.2 } } };
    PlacementData fabric = flat;
    fabric.print.finish = Finish::Fabric;
    fabric.print.strength = 100;
    fabric.print.opacity = 90;
    // The photo rendered with no boxes, the reference for the area outside the print.
    const QImage bare = mockup::render_mockup_image(job(photo, {})).to_qimage();
    const QImage printed_flat = mockup::render_mockup_image(job(photo, { flat })).to_qimage();
    const QImage printed = mockup::render_mockup_image(job(photo, { fabric })).to_qimage();
    // The photo beyond the print untouched; the print itself shaded by the photo.
    QCOMPARE(printed.copy(0, 0, 260, 40), bare.copy(0, 0, 260, 40));
    QCOMPARE(printed.copy(0, 160, 260, 40), bare.copy(0, 160, 260, 40));
    int differing = 0;
    // The 60 × 40 block (2400 pixels) lies wholly inside the corners. More than half of it must
    // differ from the Flat print to show that Fabric shading reaches a pinned logo.
    for (int y = 80; y < 120; ++y)
        for (int x = 100; x < 160; ++x)
            differing += printed.pixelColor(x, y) != printed_flat.pixelColor(x, y);
    // The count goes in the failure message, so a near miss shows how close it came.
    QVERIFY2(differing > 1200, qPrintable(QString::number(differing)));
}

TARVOLIN_TEST_MAIN(TestPinnedMockup)
#include "tst_pinned_mockup.moc"
