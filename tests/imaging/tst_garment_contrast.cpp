// The contrast rule that picks a logo's light or dark variant: WCAG luminance and contrast, the
// garment's colour under a box (turned, partly off the photo), the readable share of a logo, and
// the choice over many garment colours against the rule worked out independently.

#include "imaging/garment_contrast.h"

#include "test_main.h"

#include <QPainter>
#include <QTest>

#include <cmath>

using namespace garment_contrast;

namespace {

// WCAG 2 written out again, on doubles, for the test's own answers.
double wcag_luminance(const QColor &colour)
{
    const auto channel = [](double c) {
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF())
            + 0.0722 * channel(colour.blueF());
}

// A logo of `ink` on transparency, with a `rim` of another colour around it (a quarter of its
// pixels), as logos with an outline are drawn.
QImage logo(const QColor &ink, const QColor &rim)
{
    QImage image(40, 40, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.fillRect(QRect(0, 0, 40, 20), rim);
    painter.fillRect(QRect(0, 20, 40, 20), ink);
    painter.fillRect(QRect(0, 10, 40, 10), ink); // 30 rows of ink, 10 of rim
    painter.end();
    return image;
}

} // namespace

class TestGarmentContrast : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void luminance_and_contrast_data()
    {
        QTest::addColumn<QColor>("a");
        QTest::addColumn<QColor>("b");
        QTest::addColumn<double>("ratio");
        QTest::newRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
        QTest::newRow("the same colour")
                << QColor(0x33, 0x66, 0x99) << QColor(0x33, 0x66, 0x99) << 1.0;
        QTest::newRow("#767676 on white, the known 4.54")
                << QColor(0x76, 0x76, 0x76) << QColor(Qt::white) << 4.54;
        QTest::newRow("pure red on black") << QColor(Qt::red) << QColor(Qt::black) << 5.25;
    }

    void luminance_and_contrast()
    {
        QFETCH(QColor, a);
        QFETCH(QColor, b);
        QFETCH(double, ratio);
        const double found
                = contrast_ratio(relative_luminance(a.rgb()), relative_luminance(b.rgb()));
        QVERIFY2(std::abs(found - ratio) < 0.01, qPrintable(QString::number(found)));
        QCOMPARE(contrast_ratio(relative_luminance(b.rgb()), relative_luminance(a.rgb())), found);
    }

    void the_garment_is_read_under_the_turned_box_only()
    {
        // Navy with a white diagonal band from the top-left corner down to the bottom right, and
        // a small bright mark (a printed label) the median must ignore.
        QImage photo(200, 200, QImage::Format_RGB32);
        photo.fill(QColor(20, 30, 80));
        QPainter painter(&photo);
        painter.setPen(QPen(Qt::white, 40));
        painter.drawLine(QPointF(0, 0), QPointF(200, 200));
        painter.fillRect(QRect(150, 20, 6, 6), Qt::yellow);
        painter.end();

        // At half size, as the photo is sampled; the box in full-size pixels (400 x 400).
        const QImage half = photo;
        const double scale = 0.5;
        // Along the band, turned 45 degrees: white, though most of its bounding box is navy.
        QCOMPARE(garment_colour(half, scale, { 200, 200 }, { 300, 40 }, 45.0),
                 std::optional(qRgb(255, 255, 255)));
        // The same box upright covers mostly navy.
        QCOMPARE(garment_colour(half, scale, { 200, 200 }, { 300, 40 }, 0.0).value_or(0) & 0xffffff,
                 qRgb(20, 30, 80) & 0xffffff);
        // Over the label, which is a small part of the box: still navy.
        QCOMPARE(garment_colour(half, scale, { 300, 50 }, { 60, 60 }, 0.0),
                 std::optional(qRgb(20, 30, 80)));
        // Half off the photo's right edge: only the photo's pixels count.
        QCOMPARE(garment_colour(half, scale, { 400, 300 }, { 80, 40 }, 0.0),
                 std::optional(qRgb(20, 30, 80)));
        // Wholly off it, or empty: no colour.
        QCOMPARE(garment_colour(half, scale, { 600, 600 }, { 80, 40 }, 30.0), std::nullopt);
        QCOMPARE(garment_colour(half, scale, { 100, 100 }, { 0, 40 }, 0.0), std::nullopt);
    }

    void blocks_are_the_means_of_their_pixels()
    {
        // 1030 x 700 gives blocks of 3 (1030 / 512, rounded up): 344 x 234 of them, the last
        // column one pixel wide and the last row one pixel high.
        QImage photo(1030, 700, QImage::Format_RGB32);
        for (int y = 0; y < photo.height(); ++y)
            for (int x = 0; x < photo.width(); ++x)
                photo.setPixel(x, y,
                               qRgb((x * 7 + y * 3) % 256, (x + y * 11) % 256, (x * y) % 256));
        QCOMPARE(sample_block(photo.size()), 3);
        QCOMPARE(block_grid(photo.size()), QSize(344, 234));
        const imaging::Image decoded = imaging::Image::from_qimage(photo);
        const QRect blocks(340, 230, 4, 4);
        const QImage means = block_means(decoded, 3, blocks.adjusted(0, 0, 5, 5)); // cut at 344
        QCOMPARE(means.size(), blocks.size());
        for (int by = blocks.top(); by <= blocks.bottom(); ++by)
            for (int bx = blocks.left(); bx <= blocks.right(); ++bx) {
                int sums[3] = {}, count = 0;
                for (int y = by * 3; y < std::min(700, by * 3 + 3); ++y)
                    for (int x = bx * 3; x < std::min(1030, bx * 3 + 3); ++x, ++count) {
                        const QRgb pixel = photo.pixel(x, y);
                        sums[0] += qRed(pixel);
                        sums[1] += qGreen(pixel);
                        sums[2] += qBlue(pixel);
                    }
                const QRgb want = qRgb((sums[0] + count / 2) / count, (sums[1] + count / 2) / count,
                                       (sums[2] + count / 2) / count);
                QCOMPARE(means.pixel(bx - blocks.left(), by - blocks.top()), want);
            }
        QVERIFY(block_means(decoded, 3, QRect(400, 0, 5, 5)).isNull()); // beyond the grid
    }

    void a_boxs_blocks_give_the_whole_photos_colour_data()
    {
        QTest::addColumn<QPointF>("center");
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<double>("rotation");
        QTest::newRow("upright, inside") << QPointF(700, 500) << QSizeF(400, 300) << 0.0;
        QTest::newRow("turned 31 degrees") << QPointF(640, 420) << QSizeF(500, 180) << 31.0;
        QTest::newRow("half off the top-left corner")
                << QPointF(20, 30) << QSizeF(300, 200) << 12.0;
        QTest::newRow("half off the bottom-right corner")
                << QPointF(1590, 1015) << QSizeF(260, 120) << -40.0;
        QTest::newRow("smaller than a block") << QPointF(801.3, 402.7) << QSizeF(2.5, 2.0) << 0.0;
        QTest::newRow("wholly off the photo") << QPointF(2000, 1500) << QSizeF(100, 100) << 45.0;
    }

    void a_boxs_blocks_give_the_whole_photos_colour()
    {
        // The window reads the whole photo's blocks once; the export reads only those under its
        // boxes. On a noisy photo, any block read differently would change the medians.
        QFETCH(QPointF, center);
        QFETCH(QSizeF, size);
        QFETCH(double, rotation);
        QImage photo(1600, 1030, QImage::Format_RGB32);
        quint32 state = 12345;
        for (int y = 0; y < photo.height(); ++y)
            for (int x = 0; x < photo.width(); ++x) {
                state = state * 1664525u + 1013904223u;
                const int noise = int(state >> 26);
                photo.setPixel(
                        x, y,
                        qRgb(40 + noise, 60 + (x * 90) / 1600 + noise / 2, 120 + (y * 100) / 1030));
            }
        const imaging::Image decoded = imaging::Image::from_qimage(photo);
        const int block = sample_block(photo.size());
        const QSize grid = block_grid(photo.size());
        const double scale = 1.0 / block;
        const QImage whole = block_means(decoded, block, QRect(QPoint(0, 0), grid));
        const std::optional<QRgb> from_whole
                = garment_colour(whole, QPoint(0, 0), grid, scale, center, size, rotation);
        const QRect under = blocks_under(grid, scale, center, size, rotation);
        const std::optional<QRgb> from_part
                = garment_colour(block_means(decoded, block, under), under.topLeft(), grid, scale,
                                 center, size, rotation);
        QCOMPARE(from_part, from_whole);
        QCOMPARE(from_whole.has_value(), !under.isEmpty());
    }

    void the_readable_share_counts_opaque_ink_only()
    {
        const QImage two_tone = logo(Qt::black, Qt::white); // 3/4 black, 1/4 white
        QCOMPARE(readable_share(two_tone, qRgb(255, 255, 255)), std::optional(0.75));
        QCOMPARE(readable_share(two_tone, qRgb(0, 0, 0)), std::optional(0.25));
        QImage faint(10, 10, QImage::Format_ARGB32);
        faint.fill(QColor(0, 0, 0, 100)); // under the opaque threshold
        QCOMPARE(readable_share(faint, qRgb(255, 255, 255)), std::nullopt);
    }

    void the_choice_data()
    {
        QTest::addColumn<double>("light_share"); // of the variant for light garments
        QTest::addColumn<double>("dark_share");
        QTest::addColumn<QColor>("garment");
        QTest::addColumn<int>("variant");
        QTest::addColumn<bool>("low");
        const int for_light = int(Variant::ForLightGarments);
        const int for_dark = int(Variant::ForDarkGarments);
        QTest::newRow("dark ink reads more")
                << 0.9 << 0.1 << QColor(Qt::white) << for_light << false;
        QTest::newRow("white ink reads more")
                << 0.2 << 0.95 << QColor(Qt::black) << for_dark << false;
        QTest::newRow("tie on a light grey")
                << 0.5 << 0.5 << QColor(0x80, 0x80, 0x80) << for_light << true;
        QTest::newRow("tie on a dark grey")
                << 0.7 << 0.7 << QColor(0x70, 0x70, 0x70) << for_dark << false;
        QTest::newRow("just under the warning")
                << 0.599 << 0.1 << QColor(Qt::white) << for_light << true;
        QTest::newRow("at the warning") << 0.6 << 0.1 << QColor(Qt::white) << for_light << false;
    }

    void the_choice()
    {
        QFETCH(double, light_share);
        QFETCH(double, dark_share);
        QFETCH(QColor, garment);
        QFETCH(int, variant);
        QFETCH(bool, low);
        const Choice choice = choose(light_share, dark_share, garment.rgb());
        QCOMPARE(int(choice.variant), variant);
        QCOMPARE(choice.low_contrast, low);
        QCOMPARE(choice.for_light_share, light_share);
        QCOMPARE(choice.for_dark_share, dark_share);
    }

    void forty_garments_choose_as_the_rule_says()
    {
        // Whites, greys, blacks, navies, reds, pastels and neons, against two pairs of logos:
        // near-black and near-white ink, and softer inks with a mid-tone rim.
        QList<QColor> garments;
        for (int grey = 0; grey <= 255; grey += 32)
            garments.append(QColor(grey, grey, grey));
        for (int hue = 0; hue < 360; hue += 30) {
            garments.append(QColor::fromHsv(hue, 255, 255)); // neons
            garments.append(QColor::fromHsv(hue, 60, 250)); // pastels
            garments.append(QColor::fromHsv(hue, 200, 90)); // deep colours, navies among them
        }
        QVERIFY(garments.size() >= 40);
        const QList<std::pair<QImage, QImage>> pairs {
            { logo(QColor(20, 20, 20), QColor(20, 20, 20)),
              logo(QColor(245, 245, 245), QColor(245, 245, 245)) },
            // Softer inks with a mid-tone rim: on mid-tone garments neither reads.
            { logo(QColor(90, 90, 100), QColor(150, 150, 150)),
              logo(QColor(190, 190, 180), QColor(120, 120, 120)) },
        };
        int warned = 0;
        for (const auto &[for_light, for_dark] : pairs) {
            for (const QColor &garment : garments) {
                // The test's own answer: shares by the WCAG formula, then the rule.
                const auto share = [&](const QImage &image) {
                    int opaque = 0, readable = 0;
                    for (int y = 0; y < image.height(); ++y)
                        for (int x = 0; x < image.width(); ++x) {
                            const QColor pixel = image.pixelColor(x, y);
                            if (pixel.alpha() < 128)
                                continue;
                            ++opaque;
                            const double a = wcag_luminance(pixel), b = wcag_luminance(garment);
                            if ((std::max(a, b) + 0.05) / (std::min(a, b) + 0.05) >= 3.0)
                                ++readable;
                        }
                    return double(readable) / opaque;
                };
                const double light = share(for_light), dark = share(for_dark);
                const Variant expected = light != dark
                        ? (light > dark ? Variant::ForLightGarments : Variant::ForDarkGarments)
                        : (wcag_luminance(garment) > 0.179 ? Variant::ForLightGarments
                                                           : Variant::ForDarkGarments);
                const Choice choice
                        = choose(*readable_share(for_light, garment.rgb()),
                                 *readable_share(for_dark, garment.rgb()), garment.rgb());
                QCOMPARE(choice.variant, expected);
                QCOMPARE(choice.low_contrast, std::max(light, dark) < 0.6);
                warned += choice.low_contrast ? 1 : 0;
            }
        }
        // Mid-tone garments defeat both of the softer pair; some garments read well.
        QVERIFY(warned > 0);
        QVERIFY(warned < garments.size());
    }
};

TARVOLIN_TEST_MAIN(TestGarmentContrast)

#include "tst_garment_contrast.moc"
