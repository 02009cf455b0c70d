// A logo laid onto four corners: the projective map against Qt's, pixels that must move as they
// are, where the logo's corners land, filtering before a strong reduction, and soft edges on
// premultiplied colours.

#include "imaging/image.h"
#include "imaging/quad_warp.h"
#include "test_main.h"

#include <QImage>
#include <QPolygonF>
#include <QTest>
#include <QTransform>

#include <cmath>

using imaging::Homography;
using Corners = std::array<QPointF, 4>;

Q_DECLARE_METATYPE(Corners)

namespace {

QPolygonF polygon(const Corners &c)
{
    return QPolygonF({ c[0], c[1], c[2], c[3] });
}

// Every pixel different and none fully transparent, so the premultiplied round trip keeps them.
QImage numbered(QSize size)
{
    QImage image(size, QImage::Format_RGBA8888);
    for (int y = 0; y < size.height(); ++y) {
        uchar *p = image.scanLine(y);
        for (int x = 0; x < size.width(); ++x, p += 4) {
            p[0] = uchar(x * 7 + y);
            p[1] = uchar(y * 5 + x * 3);
            p[2] = uchar((x * y) % 256);
            p[3] = uchar(1 + (x * 11 + y * 13) % 255);
        }
    }
    return image;
}

QImage pinned(const QImage &logo, const Corners &corners, QRect area)
{
    return imaging::pinned(imaging::Image::from_qimage(logo), corners, area).to_qimage();
}

} // namespace

class TestQuadWarp : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void map_is_qts_data();
    void map_is_qts();
    void collapsed_corners_have_no_map_data();
    void collapsed_corners_have_no_map();
    void exact_placements_move_pixels_as_they_are();
    void turned_rectangles_match_the_turn_data();
    void turned_rectangles_match_the_turn();
    void corner_marks_land_on_corners_data();
    void corner_marks_land_on_corners();
    void strong_reduction_does_not_alias();
    void corners_far_beyond_the_area_cost_only_the_area();
    void edges_are_soft_and_keep_their_colour();
};

void TestQuadWarp::map_is_qts_data()
{
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<Corners>("corners");
    QTest::newRow("identity") << QSizeF(40, 30)
                              << Corners { { { 0, 0 }, { 40, 0 }, { 40, 30 }, { 0, 30 } } };
    QTest::newRow("moved and scaled")
            << QSizeF(40, 30) << Corners { { { 10, 5 }, { 130, 5 }, { 130, 65 }, { 10, 65 } } };
    QTest::newRow("turned rectangle")
            << QSizeF(200, 100)
            << Corners { { { 50, 0 }, { 223.2, 100 }, { 173.2, 186.6 }, { 0, 86.6 } } };
    QTest::newRow("parallelogram")
            << QSizeF(64, 64) << Corners { { { 0, 0 }, { 100, 20 }, { 130, 90 }, { 30, 70 } } };
    QTest::newRow("trapezoid") << QSizeF(
            300, 200) << Corners { { { 100, 50 }, { 400, 50 }, { 500, 300 }, { 0, 300 } } };
    QTest::newRow("strongly foreshortened")
            << QSizeF(1000, 700)
            << Corners { { { 10, 10 }, { 900, 300 }, { 880, 420 }, { 5, 900 } } };
    QTest::newRow("mirrored") << QSizeF(50, 80)
                              << Corners { { { 50, 0 }, { 0, 0 }, { 0, 80 }, { 60, 90 } } };
}

void TestQuadWarp::map_is_qts()
{
    QFETCH(QSizeF, size);
    QFETCH(Corners, corners);
    const std::optional<Homography> map = imaging::rectangle_to_quad(size, corners);
    QVERIFY(map);
    QTransform qt;
    QVERIFY(QTransform::quadToQuad(QPolygonF(QRectF(QPointF(0, 0), size)).mid(0, 4),
                                   polygon(corners), qt));
    const std::optional<Homography> back = map->inverted();
    QVERIFY(back);
    for (const double fx : { 0.0, 0.25, 0.5, 1.0 }) {
        for (const double fy : { 0.0, 0.3, 1.0 }) {
            const QPointF p(fx * size.width(), fy * size.height());
            const QPointF got = map->map(p);
            const QPointF want = qt.map(p);
            QVERIFY2(std::abs(got.x() - want.x()) < 1e-6 && std::abs(got.y() - want.y()) < 1e-6,
                     qPrintable(QStringLiteral("(%1, %2) went to (%3, %4), Qt says (%5, %6)")
                                        .arg(p.x())
                                        .arg(p.y())
                                        .arg(got.x())
                                        .arg(got.y())
                                        .arg(want.x())
                                        .arg(want.y())));
            const QPointF again = back->map(got);
            QVERIFY(std::abs(again.x() - p.x()) < 1e-6 && std::abs(again.y() - p.y()) < 1e-6);
        }
    }
}

void TestQuadWarp::collapsed_corners_have_no_map_data()
{
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<Corners>("corners");
    QTest::newRow("three on a line")
            << QSizeF(10, 10) << Corners { { { 0, 0 }, { 5, 0 }, { 10, 0 }, { 0, 10 } } };
    QTest::newRow("two the same") << QSizeF(10, 10)
                                  << Corners { { { 0, 0 }, { 0, 0 }, { 10, 10 }, { 0, 10 } } };
    QTest::newRow("all on a line")
            << QSizeF(10, 10) << Corners { { { 0, 0 }, { 1, 1 }, { 2, 2 }, { 3, 3 } } };
    QTest::newRow("not a number") << QSizeF(
            10, 10) << Corners { { { 0, 0 }, { qQNaN(), 0 }, { 10, 10 }, { 0, 10 } } };
    QTest::newRow("empty rectangle")
            << QSizeF(0, 10) << Corners { { { 0, 0 }, { 10, 0 }, { 10, 10 }, { 0, 10 } } };
}

void TestQuadWarp::collapsed_corners_have_no_map()
{
    QFETCH(QSizeF, size);
    QFETCH(Corners, corners);
    QVERIFY(!imaging::rectangle_to_quad(size, corners));
    if (!size.isEmpty())
        QVERIFY(imaging::pinned(imaging::Image::from_qimage(numbered({ 10, 10 })), corners,
                                QRect(0, 0, 12, 12))
                        .is_null());
}

// Corners a whole number of pixels apart at the logo's own size sample every pixel at its centre:
// Catmull-Rom then gives the pixel itself, so the logo comes out as it went in, moved or turned.
void TestQuadWarp::exact_placements_move_pixels_as_they_are()
{
    const QImage logo = numbered({ 23, 17 });
    const QImage moved
            = pinned(logo, { { { 5, 3 }, { 28, 3 }, { 28, 20 }, { 5, 20 } } }, QRect(5, 3, 23, 17));
    QCOMPARE(moved, logo);

    // A quarter turn clockwise: the top-left corner goes to the top right.
    const QImage turned
            = pinned(logo, { { { 17, 0 }, { 17, 23 }, { 0, 23 }, { 0, 0 } } }, QRect(0, 0, 17, 23));
    const imaging::Image rotated = imaging::rotate(imaging::Image::from_qimage(logo), -90);
    QCOMPARE(turned, rotated.to_qimage());

    // Part of the output only: the same pixels, the rest cut off.
    const QImage part = pinned(logo, { { { -5, -3 }, { 18, -3 }, { 18, 14 }, { -5, 14 } } },
                               QRect(0, 0, 10, 10));
    QCOMPARE(part, logo.copy(5, 3, 10, 10));
}

void TestQuadWarp::turned_rectangles_match_the_turn_data()
{
    QTest::addColumn<double>("degrees");
    QTest::newRow("30") << 30.0;
    QTest::newRow("-12.5") << -12.5;
    QTest::newRow("135") << 135.0;
}

// Corners where rotate() puts a logo's corners give the turned logo's pixels: the same filter on
// the same premultiplied colours, at the same 64ths of a pixel, within a level of rounding.
void TestQuadWarp::turned_rectangles_match_the_turn()
{
    QFETCH(double, degrees);
    const QImage logo = numbered({ 41, 29 });
    const imaging::Image turned = imaging::rotate(imaging::Image::from_qimage(logo), degrees);
    const QImage want = turned.to_qimage();
    const double radians = degrees * M_PI / 180.0;
    const double c = std::cos(radians);
    const double s = std::sin(radians);
    Corners corners;
    const QPointF from[4] = { { 0, 0 }, { 41, 0 }, { 41, 29 }, { 0, 29 } };
    for (std::size_t i = 0; i < 4; ++i) {
        const QPointF p = from[i] - QPointF(20.5, 14.5);
        // Counter-clockwise on screen for a positive angle, about the centres.
        corners[i] = QPointF(c * p.x() + s * p.y(), -s * p.x() + c * p.y())
                + QPointF(want.width() / 2.0, want.height() / 2.0);
    }
    const QImage got = pinned(logo, corners, QRect(QPoint(0, 0), want.size()));
    QCOMPARE(got.size(), want.size());
    int worst = 0;
    for (int y = 0; y < want.height(); ++y) {
        const uchar *g = got.constScanLine(y);
        const uchar *w = want.constScanLine(y);
        for (int x = 0; x < want.width(); ++x, g += 4, w += 4) {
            // Premultiplied, as what shows over a photo.
            for (int b = 0; b < 3; ++b)
                worst = std::max(worst, std::abs(g[b] * g[3] - w[b] * w[3]) / 255);
            worst = std::max(worst, std::abs(g[3] - w[3]));
        }
    }
    QVERIFY2(worst <= 1, qPrintable(QStringLiteral("differs by up to %1").arg(worst)));
}

void TestQuadWarp::corner_marks_land_on_corners_data()
{
    QTest::addColumn<QSize>("logo");
    QTest::addColumn<Corners>("corners");
    QTest::addColumn<double>("tolerance");
    QTest::newRow("trapezoid, enlarged")
            << QSize(60, 40)
            << Corners { { { 30.3, 20.7 }, { 170.2, 35.1 }, { 190.6, 150.4 }, { 12.5, 130.9 } } }
            << 0.5;
    // Reduced, a mark is a fraction of a pixel of the copy that lies between the logo's edge and
    // the first pixel's centre: only a reduction that sees transparency beyond the edge, not
    // copies of the edge, keeps it there.
    QTest::newRow("foreshortened, reduced")
            << QSize(400, 300)
            << Corners { { { 20.5, 10.25 }, { 150.75, 30.5 }, { 140.1, 120.8 }, { 15.3, 100.6 } } }
            << 0.5;
    QTest::newRow("reduced to a seventh")
            << QSize(900, 700)
            << Corners { { { 40.3, 30.6 }, { 170.9, 42.2 }, { 160.4, 140.5 }, { 35.8, 120.1 } } }
            << 0.5;
    QTest::newRow("reduced across, enlarged down")
            << QSize(500, 30)
            << Corners { { { 12.6, 20.2 }, { 200.3, 35.7 }, { 190.1, 160.9 }, { 20.4, 140.3 } } }
            << 0.5;
    QTest::newRow("parallelogram, near size")
            << QSize(120, 80)
            << Corners { { { 10.4, 10.6 }, { 130.2, 30.3 }, { 150.7, 110.1 }, { 30.9, 90.4 } } }
            << 0.5;
    QTest::newRow("mirrored")
            << QSize(80, 60)
            << Corners { { { 150.2, 20.3 }, { 40.6, 10.1 }, { 30.4, 120.7 }, { 160.5, 100.2 } } }
            << 0.5;
}

// Each corner of the logo carries a one-pixel mark of its own colour; the mark's weight in the
// output is centred where the map puts the mark's centre, within `tolerance` across and down.
void TestQuadWarp::corner_marks_land_on_corners()
{
    QFETCH(QSize, logo);
    QFETCH(Corners, corners);
    QFETCH(double, tolerance);
    QImage picture(logo, QImage::Format_RGBA8888);
    picture.fill(QColor(128, 128, 128, 255));
    const QPoint marks[4] = { { 0, 0 },
                              { logo.width() - 1, 0 },
                              { logo.width() - 1, logo.height() - 1 },
                              { 0, logo.height() - 1 } };
    // Red, green and blue marks; the fourth is black.
    const QColor colours[4] = { Qt::red, Qt::green, Qt::blue, Qt::black };
    for (int i = 0; i < 4; ++i)
        picture.setPixelColor(marks[i], colours[i]);

    const QRect area(0, 0, 220, 180);
    const QImage out = pinned(picture, corners, area);
    QCOMPARE(out.size(), area.size());
    const std::optional<Homography> map = imaging::rectangle_to_quad(QSizeF(logo), corners);
    QVERIFY(map);
    // Near its corner only: the ringing of the other marks reaches far on an enlarged logo.
    const double reach = 3.0
            + 2.0 * double(imaging::landing_size(corners).width())
                    / std::min(logo.width(), imaging::landing_size(corners).width());
    for (int i = 0; i < 4; ++i) {
        const QPointF want = map->map(QPointF(marks[i]) + QPointF(0.5, 0.5));
        // How far the pixel's colour is from a grey toward the mark's, by alpha.
        double weight = 0;
        double sx = 0;
        double sy = 0;
        for (int y = 0; y < out.height(); ++y) {
            const uchar *p = out.constScanLine(y);
            for (int x = 0; x < out.width(); ++x, p += 4) {
                if (std::hypot(x + 0.5 - want.x(), y + 0.5 - want.y()) > reach)
                    continue;
                double w = 0;
                if (i < 3)
                    w = std::max(0.0, p[i] - (p[(i + 1) % 3] + p[(i + 2) % 3]) / 2.0);
                else
                    w = std::max(0.0, 128.0 - (p[0] + p[1] + p[2]) / 3.0);
                w *= p[3] / 255.0;
                weight += w;
                sx += w * (x + 0.5);
                sy += w * (y + 0.5);
            }
        }
        QVERIFY2(weight > 0, qPrintable(QStringLiteral("mark %1 not found").arg(i)));
        const QPointF got(sx / weight, sy / weight);
        QVERIFY2(std::abs(got.x() - want.x()) <= tolerance
                         && std::abs(got.y() - want.y()) <= tolerance,
                 qPrintable(QStringLiteral("mark %1 at (%2, %3), its corner's place (%4, %5)")
                                    .arg(i)
                                    .arg(got.x())
                                    .arg(got.y())
                                    .arg(want.x())
                                    .arg(want.y())));
    }
}

// A one-pixel checkerboard taken to a tenth of its size is a flat grey: sampled without
// reducing first, it would come out as a pattern of black and white.
void TestQuadWarp::strong_reduction_does_not_alias()
{
    QImage board(512, 512, QImage::Format_RGBA8888);
    for (int y = 0; y < board.height(); ++y)
        for (int x = 0; x < board.width(); ++x)
            board.setPixelColor(x, y, (x + y) % 2 ? Qt::white : Qt::black);
    const Corners corners { { { 4, 6 }, { 56, 2 }, { 60, 58 }, { 2, 50 } } };
    const QImage out = pinned(board, corners, QRect(0, 0, 64, 64));
    int lowest = 255;
    int highest = 0;
    // Well inside the shape, away from its soft edges.
    for (int y = 14; y < 44; ++y) {
        for (int x = 14; x < 46; ++x) {
            const QColor c = out.pixelColor(x, y);
            QCOMPARE(c.alpha(), 255);
            lowest = std::min(lowest, c.red());
            highest = std::max(highest, c.red());
        }
    }
    QVERIFY2(lowest >= 100 && highest <= 155,
             qPrintable(QStringLiteral("greys from %1 to %2").arg(lowest).arg(highest)));
}

// A corner a million pixels away asks for a copy of the logo held to what the area can show; the
// part of the logo inside the area is still drawn.
void TestQuadWarp::corners_far_beyond_the_area_cost_only_the_area()
{
    QImage logo(64, 64, QImage::Format_RGBA8888);
    logo.fill(QColor(0, 160, 0));
    const Corners corners { { { 10, 10 }, { 1e6, 40 }, { 9e5, 8e5 }, { 20, 90 } } };
    const imaging::Image out
            = imaging::pinned(imaging::Image::from_qimage(logo), corners, QRect(0, 0, 120, 100));
    QVERIFY(!out.is_null());
    QCOMPARE(out.to_qimage().pixelColor(40, 50), QColor(0, 160, 0));
    QCOMPARE(out.to_qimage().pixelColor(2, 2).alpha(), 0);
}

// The shape's edges are partly transparent, as a turned logo's are, and the colour of the
// transparent pixels around the logo never reaches them: sampling is on premultiplied colours.
void TestQuadWarp::edges_are_soft_and_keep_their_colour()
{
    QImage logo(40, 40, QImage::Format_RGBA8888);
    logo.fill(QColor(255, 0, 0, 0)); // transparent red
    for (int y = 8; y < 32; ++y)
        for (int x = 8; x < 32; ++x)
            logo.setPixelColor(x, y, QColor(0, 0, 255));
    const Corners corners { { { 3.3, 5.1 }, { 70.6, 9.4 }, { 66.2, 61.7 }, { 8.8, 58.2 } } };
    const QImage out = pinned(logo, corners, QRect(0, 0, 72, 66));
    int partial = 0;
    int opaque = 0;
    for (int y = 0; y < out.height(); ++y) {
        for (int x = 0; x < out.width(); ++x) {
            const QColor c = out.pixelColor(x, y);
            if (c.alpha() == 0)
                continue;
            QVERIFY2(
                    c.red() <= 2,
                    qPrintable(
                            QStringLiteral("(%1, %2) is reddened: %3").arg(x).arg(y).arg(c.red())));
            (c.alpha() == 255 ? opaque : partial) += 1;
        }
    }
    QVERIFY(opaque > 500);
    QVERIFY(partial > 40);
}

TARVOLIN_TEST_MAIN(TestQuadWarp)
#include "tst_quad_warp.moc"
