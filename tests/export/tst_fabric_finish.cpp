// The print settings of a box in the rendered mockup: Flat is the plain "over" it always was,
// Fabric lets the photo's shading and folds show through the logo, and the opacity mixes the
// print with the photo. Products and logos are generated; the crease is a Gaussian valley.

#include "export/mockup_render.h"
#include "imaging/fabric.h"

#include "test_main.h"

#include <QFile>
#include <QPainter>
#include <QPainterPath>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

// Registering PrintSettings as a metatype lets QTest::addColumn and QFETCH carry whole print
// settings as one column of a data-driven test.
Q_DECLARE_METATYPE(PrintSettings)

namespace {

// Converting to RGB888 drops alpha and fixes three bytes per pixel, which is the layout
// max_difference and the QImage comparisons below rely on.
QImage rgb_of(const imaging::Image &image)
{
    return image.to_qimage().convertToFormat(QImage::Format_RGB888);
}

// Returns the largest absolute difference of any single channel byte, e.g. pixels (10, 20, 30) and
// (12, 20, 29) give 2. Both images must be RGB888, and b must be at least as large as a; callers
// compare sizes first.
int max_difference(const QImage &a, const QImage &b)
{
    int worst = 0;
    for (int y = 0; y < a.height(); ++y) {
        const uchar *p = a.constScanLine(y);
        const uchar *q = b.constScanLine(y);
        // The loop stops at width * 3 rather than bytesPerLine, so padding bytes at the end of a
        // scanline never count.
        for (int i = 0; i < a.width() * 3; ++i)
            worst = std::max(worst, std::abs(int(p[i]) - int(q[i])));
    }
    return worst;
}

// Mean of the three channels over a rectangle.
double mean_level(const QImage &image, const QRect &rect)
{
    // Sums all three channels of every pixel, both edges of the rectangle included.
    double sum = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            sum += c.red() + c.green() + c.blue();
        }
    // The divisor counts three channels per pixel: a 2 x 1 rectangle of (100, 100, 100) and (50,
    // 50, 50) sums 450 and gives 450 / 6 = 75.
    return sum / (3.0 * rect.width() * rect.height());
}

// A grey product of 400 x 300 with dark horizontal creases (Gaussian valleys) at `creases`.
QImage creased_product(const QList<int> &creases, int level = 170)
{
    // Each crease subtracts 90 * exp(-((y - c) / 5)^2). At level 170 that gives 80 on the crease,
    // about 137 five rows away and about 168 ten rows away; crease depths add where creases are
    // close.
    QImage image(400, 300, QImage::Format_RGB888);
    for (int y = 0; y < image.height(); ++y) {
        double value = level;
        for (const int c : creases)
            value -= 90.0 * std::exp(-std::pow((y - c) / 5.0, 2));
        // The green +4 and blue -6 offsets keep the photo slightly tinted, so a per-channel
        // mistake in the finish shows up.
        const int v = int(std::lround(value));
        for (int x = 0; x < image.width(); ++x)
            image.setPixelColor(x, y, QColor(v, v + 4, v - 6));
    }
    return image;
}

} // namespace

// Every test builds its product and logos as files in a temporary directory, renders them through
// mockup_render and compares the renders pixel by pixel, or byte by byte.
class TestFabricFinish : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt runs init before each test, so each test gets a fresh directory and the fixed file names
    // never see a file left by another test.
    void init();
    void flat_settings_give_todays_bytes_data();
    void flat_settings_give_todays_bytes();
    void fabric_on_an_even_product_equals_flat_data();
    void fabric_on_an_even_product_equals_flat();
    void flat_and_fabric_boxes_keep_their_order_data();
    void flat_and_fabric_boxes_keep_their_order();
    void the_crease_darkens_the_print_more_with_strength();
    void folds_move_the_edge_no_further_than_the_limit();
    void highlights_keep_dark_colours_dark();
    void opacity_mixes_the_print_with_the_photo_data();
    void opacity_mixes_the_print_with_the_photo();

private:
    QString path(const QString &name) const { return dir->filePath(name); }
    // Returns an empty path when the image cannot be written, so a failed save reaches the
    // renderer as an empty file name.
    QString save(const QImage &image, const QString &name) const
    {
        const QString file = path(name);
        return image.save(file) ? file : QString();
    }
    // A 200 x 120 logo: two colours, soft transparent corners, so edges and alpha are exercised.
    QString logo(const QColor &left = QColor(200, 60, 60),
                 const QColor &right = QColor(40, 90, 200))
    {
        // ARGB32 filled transparent keeps the pixels outside the rounded clip at alpha 0.
        // Antialiasing gives the curved edge partial alpha.
        QImage image(200, 120, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(0, 0, 200, 120), 18, 18);
        // The clip cuts both colour halves to corners of radius 18.
        painter.setClipPath(shape);
        painter.fillRect(QRect(0, 0, 100, 120), left);
        painter.fillRect(QRect(100, 0, 100, 120), right);
        painter.end();
        // The name is built from both colours' hex without the '#', e.g. (200, 60, 60) gives
        // "c83c3c". Different pairs get different files, and the same pair overwrites its own
        // file.
        return save(image,
                    QStringLiteral("logo-%1-%2.png").arg(left.name().mid(1), right.name().mid(1)));
    }
    // One placement with id 1, 200 x 120 and centred at (200, 150). Unturned on a 400 x 300
    // product it covers x 100..299 and y 90..209.
    mockup::Job job(const QString &product, const QString &logo_path, PrintSettings print,
                    double rotation = 0.0) const
    {
        mockup::Job j;
        j.shirt_path = product;
        j.output_dir = dir->path();
        j.placements = { PlacementData { 1, QPointF(200, 150), QSizeF(200, 120), rotation,
                                         logo_path, print } };
        return j;
    }
    // Fabric settings at the given strength, fully opaque unless an opacity is passed.
    static PrintSettings fabric(int strength, int opacity = 100)
    {
        return PrintSettings { Finish::Fabric, strength, opacity };
    }

    // The pointer lets init replace the directory before each test.
    std::unique_ptr<QTemporaryDir> dir;
};

void TestFabricFinish::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
}

// Each row must write exactly the bytes of the default PrintSettings: Flat at any strength, or
// Fabric at strength 0.
void TestFabricFinish::flat_settings_give_todays_bytes_data()
{
    QTest::addColumn<PrintSettings>("print");
    QTest::newRow("Flat at another strength") << PrintSettings { Finish::Flat, 100, 100 };
    QTest::newRow("Flat at no strength") << PrintSettings { Finish::Flat, 0, 100 };
    QTest::newRow("Fabric at 0 %") << fabric(0);
}

void TestFabricFinish::flat_settings_give_todays_bytes()
{
    QFETCH(PrintSettings, print);
    // The creased photo is saved as JPEG, so this also covers decoding a lossy product.
    const QString product = save(creased_product({ 120, 180 }), QStringLiteral("tee.jpg"));
    const QString mark = logo();
    // An unreadable output file yields an empty QByteArray, which the isEmpty check on the
    // baseline catches.
    const auto bytes = [&](const PrintSettings &settings) {
        QFile file(mockup::render_mockup_file(job(product, mark, settings, 17.0)));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    // The turn of 17 degrees makes the rotated drawing path part of the byte comparison.
    const QByteArray today = bytes(PrintSettings {});
    QVERIFY(!today.isEmpty());
    QCOMPARE(bytes(print), today);
}

void TestFabricFinish::fabric_on_an_even_product_equals_flat_data()
{
    QTest::addColumn<int>("strength");
    QTest::addColumn<bool>("transparent_product");
    QTest::addColumn<double>("rotation");
    QTest::addColumn<QString>("format");
    QTest::newRow("30 %") << 30 << false << 0.0 << "png";
    QTest::newRow("60 %, turned") << 60 << false << 17.0 << "png";
    QTest::newRow("100 %") << 100 << false << 0.0 << "png";
    QTest::newRow("100 %, product with alpha, turned") << 100 << true << -40.0 << "png";
    // A JPEG photo streams from its decoder in order: the finish must not read it twice.
    QTest::newRow("60 %, JPEG, tall") << 60 << false << 17.0 << "jpg";
}

// An even product has no shading and no folds, so Fabric at any strength must match Flat to within
// 1 per channel.
void TestFabricFinish::fabric_on_an_even_product_equals_flat()
{
    QFETCH(int, strength);
    QFETCH(bool, transparent_product);
    QFETCH(double, rotation);
    QFETCH(QString, format);
    // The JPEG row uses a 2000-row photo, so a second read of the decoder's stream would show.
    QImage even(400, format == QLatin1String("jpg") ? 2000 : 300, QImage::Format_ARGB32);
    // Alpha 180 gives the product row a photo that is partly transparent.
    even.fill(QColor(140, 150, 160, transparent_product ? 180 : 255));
    const QString product = save(even, QStringLiteral("even.") + format);
    const QString mark = logo();
    const QImage flat = rgb_of(mockup::render_mockup_image(job(product, mark, {}, rotation)));
    const QImage printed
            = rgb_of(mockup::render_mockup_image(job(product, mark, fabric(strength), rotation)));
    QCOMPARE(printed.size(), flat.size());
    // The failure message carries the measured difference.
    QVERIFY2(max_difference(printed, flat) <= 1,
             QByteArray::number(max_difference(printed, flat)).constData());
}

void TestFabricFinish::flat_and_fabric_boxes_keep_their_order_data()
{
    // Two boxes on an even product, the first Flat, the second on Fabric (or the other way),
    // where Fabric gives Flat's pixels: whatever rows they share, each is laid in its order.
    // The second logo is enlarged: Flat and not turned, it is resized as the photo reaches it.
    // Both on Fabric and far apart on a tall photo, the rows after the first band are read while
    // it is printed and the second band once the first is let go.
    QTest::addColumn<QPointF>("second_center");
    // With both_fabric false, fabric_first picks which of the two boxes gets Fabric.
    QTest::addColumn<bool>("fabric_first");
    QTest::addColumn<bool>("turned");
    QTest::addColumn<bool>("both_fabric");
    QTest::addColumn<int>("product_height");
    // Centred at (230, 170), the 300 x 180 second box overlaps the first box's 200 x 120 footprint
    // around (200, 150).
    QTest::newRow("on top of each other") << QPointF(230, 170) << false << true << false << 700;
    QTest::newRow("on top of each other, Fabric first")
            << QPointF(230, 170) << true << true << false << 700;
    QTest::newRow("on top of each other, not turned")
            << QPointF(230, 170) << false << false << false << 700;
    QTest::newRow("on top, not turned, Fabric first")
            << QPointF(230, 170) << true << false << false << 700;
    // At (360, 150) the second box spans x 210..510, past the 480-pixel width, on the first box's
    // rows.
    QTest::newRow("side by side in the same rows")
            << QPointF(360, 150) << false << true << false << 700;
    // At (200, 560) the second box spans y 470..650, well below the first box's rows 90..209.
    QTest::newRow("in rows of their own") << QPointF(200, 560) << false << true << false << 700;
    QTest::newRow("in rows of their own, Fabric first")
            << QPointF(200, 560) << true << true << false << 700;
    QTest::newRow("both Fabric, in rows of their own")
            << QPointF(200, 560) << true << true << true << 700;
    // On 2500 rows, centre 2300 puts the second band at y 2210..2390, far below the first.
    QTest::newRow("both Fabric, far apart on a tall photo")
            << QPointF(240, 2300) << true << true << true << 2500;
}

void TestFabricFinish::flat_and_fabric_boxes_keep_their_order()
{
    QFETCH(QPointF, second_center);
    QFETCH(bool, fabric_first);
    QFETCH(bool, turned);
    QFETCH(bool, both_fabric);
    QFETCH(int, product_height);
    // A single colour fill, so wherever Fabric is applied it should reproduce Flat.
    QImage even(480, product_height, QImage::Format_RGB888);
    even.fill(QColor(140, 150, 160));
    const QString product = save(even, QStringLiteral("even-two.jpg"));
    const QString first_logo = logo();
    const QString second_logo = logo(QColor(20, 160, 60), QColor(230, 200, 30));
    // Appends placement 2 after the first. Turned, the first box rotates by 17 degrees and the
    // second by -8.
    const auto two_boxes = [&](const PrintSettings &first, const PrintSettings &second) {
        mockup::Job j = job(product, first_logo, first, turned ? 17.0 : 0.0);
        j.placements.append(PlacementData { 2, second_center, QSizeF(300, 180), turned ? -8.0 : 0.0,
                                            second_logo, second });
        return rgb_of(mockup::render_mockup_image(j));
    };
    const QImage flat = two_boxes({}, {});
    // Only the settings differ from the all-Flat baseline; the placements and logos stay the same.
    const QImage mixed = both_fabric ? two_boxes(fabric(100), fabric(100))
            : fabric_first           ? two_boxes(fabric(100), {})
                                     : two_boxes({}, fabric(100));
    QCOMPARE(mixed.size(), flat.size());
    QVERIFY2(max_difference(mixed, flat) <= 1,
             QByteArray::number(max_difference(mixed, flat)).constData());
}

void TestFabricFinish::the_crease_darkens_the_print_more_with_strength()
{
    const QString product = save(creased_product({ 150 }), QStringLiteral("crease.png"));
    const QString mark = logo();
    // The logo covers x 100..299, y 90..209; the crease runs along y = 150.
    const QRect on_crease(120, 149, 160, 3);
    const QRect away(120, 100, 160, 10);
    // Starting at 1.0 means that even strength 30 must already darken the crease band by more than
    // 3 % relative to the band away from it.
    double previous = 1.0;
    for (const int strength : { 30, 60, 100 }) {
        const QImage out
                = rgb_of(mockup::render_mockup_image(job(product, mark, fabric(strength))));
        // Both bands span the same columns, so the red and blue halves weigh equally and the ratio
        // isolates shading.
        const double ratio = mean_level(out, on_crease) / mean_level(out, away);
        QVERIFY2(ratio < previous - 0.03,
                 QStringLiteral("at %1 %: %2, before %3")
                         .arg(strength)
                         .arg(ratio)
                         .arg(previous)
                         .toUtf8());
        // Shadows darken the print; they never make it black.
        QVERIFY2(ratio > 1.0 - imaging::FABRIC_MAX_DARKENING - 0.01, QByteArray::number(ratio));
        previous = ratio;
    }
    const QImage flat = rgb_of(mockup::render_mockup_image(job(product, mark, {})));
    // Flat covers the photo with the opaque logo, and each logo column is uniform, so the two
    // bands must average exactly the same.
    QCOMPARE(mean_level(flat, on_crease), mean_level(flat, away));
}

void TestFabricFinish::folds_move_the_edge_no_further_than_the_limit()
{
    // A black logo: shading multiplies its colours and leaves them black, so whatever differs
    // from Flat was moved by the folds. A crease just inside its top edge (y = 90) pulls that edge.
    const QString product = save(creased_product({ 93, 150 }), QStringLiteral("folds.png"));
    // The crease at y = 93 lies three rows inside the logo's top edge; the one at 150 crosses its
    // middle.
    const QString mark = logo(Qt::black, Qt::black);
    const QImage flat = rgb_of(mockup::render_mockup_image(job(product, mark, {})));
    const QImage folded = rgb_of(mockup::render_mockup_image(job(product, mark, fabric(100))));

    // For a 200 x 120 box at scale 1.0 the limit is 1.2 pixels, so reach rounds up to 2.
    const double limit = imaging::fold_shift_limit(QSize(200, 120), 1.0);
    QCOMPARE(limit, 1.2);
    const int reach = int(std::ceil(limit));
    const QRect footprint(100, 90, 200, 120);
    // Outer spans x 98..301 and y 88..211, inner x 102..297 and y 92..207. A changed pixel may lie
    // only in the ring between them, or in a 20-pixel corner square where the curve runs inside
    // inner.
    const QRect outer = footprint.adjusted(-reach, -reach, reach, reach);
    const QRect inner = footprint.adjusted(reach, reach, -reach, -reach);
    int moved = 0;
    for (int y = 0; y < flat.height(); ++y)
        for (int x = 0; x < flat.width(); ++x) {
            // Comparing 1 x 1 copies applies the same 1-level tolerance per pixel.
            if (max_difference(folded.copy(x, y, 1, 1), flat.copy(x, y, 1, 1)) <= 1)
                continue;
            ++moved;
            // The logo's corners are rounded (radius 18): their curve lies further in.
            const bool corner = (x < footprint.left() + 20 || x > footprint.right() - 20)
                    && (y < footprint.top() + 20 || y > footprint.bottom() - 20);
            if (!outer.contains(x, y) || (inner.contains(x, y) && !corner))
                QFAIL(qPrintable(QStringLiteral("(%1, %2) moved").arg(x).arg(y)));
        }
    // Requiring more than 20 changed pixels keeps the test from passing when the folds move
    // nothing.
    QVERIFY2(moved > 20, QByteArray::number(moved));
}

void TestFabricFinish::highlights_keep_dark_colours_dark()
{
    // A dark logo over a bright ridge on a mid-grey product: lit, it stays far from light grey.
    QImage photo(400, 300, QImage::Format_RGB888);
    for (int y = 0; y < photo.height(); ++y) {
        // The ridge peaks at 230 on y = 150 and falls to 110 about 50 rows away.
        const int v = int(std::lround(110 + 120 * std::exp(-std::pow((y - 150) / 12.0, 2))));
        for (int x = 0; x < photo.width(); ++x)
            photo.setPixelColor(x, y, QColor(v, v, v));
    }
    const QString product = save(photo, QStringLiteral("ridge.png"));
    const QString mark = logo(QColor(25, 25, 30), QColor(10, 40, 20));
    const QImage out = rgb_of(mockup::render_mockup_image(job(product, mark, fabric(100))));
    // The lit band is rows 148..152 on the ridge top; the shaded band is rows 100..104 on the flat
    // grey.
    const double lit = mean_level(out, QRect(120, 148, 160, 5));
    const double shaded = mean_level(out, QRect(120, 100, 160, 5));
    QVERIFY2(lit > shaded, qPrintable(QStringLiteral("%1 %2").arg(lit).arg(shaded)));
    // The inks average about 25 over both halves ((25 + 25 + 30) / 3 and (10 + 40 + 20) / 3).
    // Brightening may raise that by at most FABRIC_MAX_BRIGHTENING, with 2 levels of slack.
    QVERIFY2(lit < 25 * (1.0 + imaging::FABRIC_MAX_BRIGHTENING) + 2, QByteArray::number(lit));
}

void TestFabricFinish::opacity_mixes_the_print_with_the_photo_data()
{
    QTest::addColumn<PrintSettings>("print");
    QTest::addColumn<double>("share"); // of the opaque print in the result
    // Strength varies across rows but does not enter the expected mix; only opacity sets the
    // share.
    QTest::newRow("Flat, 0 %") << PrintSettings { Finish::Flat, 60, 0 } << 0.0;
    QTest::newRow("Fabric, 0 %") << fabric(80, 0) << 0.0;
    QTest::newRow("Flat, 50 %") << PrintSettings { Finish::Flat, 60, 50 } << 0.5;
    QTest::newRow("Flat, 25 %") << PrintSettings { Finish::Flat, 60, 25 } << 0.25;
}

void TestFabricFinish::opacity_mixes_the_print_with_the_photo()
{
    QFETCH(PrintSettings, print);
    QFETCH(double, share);
    const QString product = save(creased_product({ 150 }), QStringLiteral("mix.png"));
    const QString mark = logo();
    // With no placements the render is the bare photo, the 0 % reference.
    mockup::Job bare_job = job(product, mark, {});
    bare_job.placements.clear();
    const QImage bare = rgb_of(mockup::render_mockup_image(bare_job));
    // The opaque reference uses the same turn of 10 degrees as the tested render, so antialiased
    // edges match too.
    const QImage opaque = rgb_of(mockup::render_mockup_image(job(product, mark, {}, 10.0)));
    const QImage out = rgb_of(mockup::render_mockup_image(job(product, mark, print, 10.0)));
    if (share == 0.0) {
        // At 0 % the print must vanish completely, whatever the finish.
        QCOMPARE(out, bare);
        return;
    }
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x) {
            const QColor a = opaque.pixelColor(x, y), b = bare.pixelColor(x, y);
            const QColor got = out.pixelColor(x, y);
            // Only red is checked, as a linear mix within 1 level. For example, share 0.25 with
            // opaque red 200 and bare red 170 wants 0.25 * 200 + 0.75 * 170 = 177.5.
            const double want = share * a.red() + (1 - share) * b.red();
            if (std::abs(got.red() - want) > 1.0)
                QFAIL(qPrintable(QStringLiteral("(%1, %2): %3, want %4")
                                         .arg(x)
                                         .arg(y)
                                         .arg(got.red())
                                         .arg(want)));
        }
}

TARVOLIN_TEST_MAIN(TestFabricFinish)
#include "tst_fabric_finish.moc"
