// Finding the garment in studio photos drawn here: tees, hoodies and bags in many colours (white on
// white, grey on grey, black on black among them), on flat, swept and vignetted backdrops, with
// grain, folds and soft hem shadows, framed closer and further. The box found must lie within 2 %
// of the photo's height of the drawn one on at least 95 % of them; the worst are printed.

#include "imaging/garment_detect.h"

#include "test_main.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <cmath>

namespace {

enum class Shape { Tee, Hoodie, Bag };
enum class Backdrop { Flat, Sweep, Vignette };

struct Scene
{
    const char *name;
    Shape shape;
    QColor garment;
    QColor backdrop;
    Backdrop kind;
    QSize size;
    double scale; // the garment's height against the photo's
    QPointF centre; // as fractions of the photo
};

QPainterPath outline(Shape shape)
{
    QPainterPath path;
    if (shape == Shape::Bag) {
        path.addRoundedRect(QRectF(0.15, 0.30, 0.70, 0.70), 0.03, 0.03);
        QPainterPath handle;
        handle.addEllipse(QRectF(0.32, 0.02, 0.36, 0.40));
        QPainterPath hole;
        hole.addEllipse(QRectF(0.36, 0.06, 0.28, 0.32));
        path = path.united(handle.subtracted(hole));
        return path;
    }
    const bool hood = shape == Shape::Hoodie;
    path.moveTo(0.38, hood ? 0.0 : 0.08);
    if (hood)
        path.cubicTo(0.40, -0.02, 0.60, -0.02, 0.62, 0.0);
    else
        path.cubicTo(0.43, 0.15, 0.57, 0.15, 0.62, 0.08);
    path.lineTo(0.78, 0.13);
    path.lineTo(hood ? 0.97 : 0.93, hood ? 0.70 : 0.30);
    path.lineTo(hood ? 0.86 : 0.82, hood ? 0.72 : 0.38);
    path.lineTo(0.74, 0.32);
    path.cubicTo(0.75, 0.52, 0.76, 0.70, 0.77, 1.0);
    path.lineTo(0.23, 1.0);
    path.cubicTo(0.24, 0.70, 0.25, 0.52, 0.26, 0.32);
    path.lineTo(hood ? 0.14 : 0.18, hood ? 0.72 : 0.38);
    path.lineTo(hood ? 0.03 : 0.07, hood ? 0.70 : 0.30);
    path.lineTo(0.22, 0.13);
    path.closeSubpath();
    return path;
}

// Draws the scene; returns the garment's drawn box in the photo's pixels.
QRectF draw(const Scene &scene, QImage *photo, quint32 seed)
{
    const QSize size = scene.size;
    *photo = QImage(size, QImage::Format_RGB32);
    QPainter painter(photo);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor back = scene.backdrop;
    if (scene.kind == Backdrop::Flat) {
        painter.fillRect(photo->rect(), back);
    } else if (scene.kind == Backdrop::Sweep) {
        QLinearGradient sweep(0, 0, 0, size.height());
        sweep.setColorAt(0, back.lighter(112));
        sweep.setColorAt(1, back.darker(112));
        painter.fillRect(photo->rect(), sweep);
    } else {
        QRadialGradient vignette(QPointF(size.width() / 2.0, size.height() / 2.0),
                                 std::hypot(size.width(), size.height()) / 1.6);
        vignette.setColorAt(0, back.lighter(106));
        vignette.setColorAt(1, back.darker(118));
        painter.fillRect(photo->rect(), vignette);
    }

    const double height = size.height() * scene.scale;
    const double width = height * (scene.shape == Shape::Bag ? 0.8 : 0.9);
    const QPointF origin(scene.centre.x() * size.width() - width / 2,
                         scene.centre.y() * size.height() - height / 2);
    QTransform place;
    place.translate(origin.x(), origin.y());
    place.scale(width, height);
    const QPainterPath garment = place.map(outline(scene.shape));

    // A soft shadow below the hem, on the backdrop.
    QRadialGradient shadow(QPointF(origin.x() + width / 2, origin.y() + height), width * 0.45);
    shadow.setColorAt(0, QColor(0, 0, 0, 50));
    shadow.setColorAt(1, QColor(0, 0, 0, 0));
    painter.save();
    painter.scale(1.0, 0.12);
    painter.translate(0, (origin.y() + height) / 0.12 - (origin.y() + height));
    painter.fillRect(QRectF(origin.x(), origin.y() + height - width * 0.45, width, width * 0.9),
                     shadow);
    painter.restore();

    // The garment, lit from above, with a few folds and its outline's seam.
    QLinearGradient light(0, origin.y(), 0, origin.y() + height);
    light.setColorAt(0, scene.garment.lighter(104));
    light.setColorAt(1, scene.garment.darker(108));
    painter.fillPath(garment, light);
    painter.setClipPath(garment);
    QRandomGenerator random(seed);
    for (int i = 0; i < 6; ++i) {
        const double x = origin.x() + width * (0.2 + 0.6 * random.generateDouble());
        painter.setPen(QPen(scene.garment.darker(115), std::max(1.0, width / 120)));
        painter.drawLine(QPointF(x, origin.y() + height * 0.3),
                         QPointF(x + width * 0.05, origin.y() + height * 0.9));
    }
    painter.setClipping(false);
    painter.setPen(QPen(scene.garment.darker(120), std::max(1.0, width / 200)));
    painter.drawPath(garment);
    painter.end();

    // Grain, as a camera leaves it.
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(photo->scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const int grain = int(random.bounded(7)) - 3;
            line[x] = qRgb(std::clamp(qRed(line[x]) + grain, 0, 255),
                           std::clamp(qGreen(line[x]) + grain, 0, 255),
                           std::clamp(qBlue(line[x]) + grain, 0, 255));
        }
    }
    return garment.boundingRect();
}

QList<Scene> scenes()
{
    using S = Shape;
    using B = Backdrop;
    const QColor white(250, 250, 250), paper(236, 236, 234), grey(128, 128, 130),
            grey_back(140, 140, 140), black(22, 22, 24), black_back(34, 34, 34);
    return {
        { "white tee on white", S::Tee, white, paper, B::Flat, { 800, 1000 }, 0.70, { 0.5, 0.5 } },
        { "white tee on white, swept",
          S::Tee,
          white,
          paper,
          B::Sweep,
          { 900, 900 },
          0.62,
          { 0.5, 0.52 } },
        { "white hoodie on white, vignette",
          S::Hoodie,
          white,
          paper,
          B::Vignette,
          { 800, 1000 },
          0.75,
          { 0.5, 0.5 } },
        { "white bag on white", S::Bag, white, paper, B::Flat, { 1000, 800 }, 0.70, { 0.45, 0.5 } },
        { "grey tee on grey", S::Tee, grey, grey_back, B::Flat, { 800, 1000 }, 0.68, { 0.5, 0.5 } },
        { "grey hoodie on grey, swept",
          S::Hoodie,
          grey,
          grey_back,
          B::Sweep,
          { 800, 800 },
          0.70,
          { 0.5, 0.5 } },
        { "grey bag on grey, vignette",
          S::Bag,
          grey,
          grey_back,
          B::Vignette,
          { 900, 700 },
          0.72,
          { 0.55, 0.5 } },
        { "black tee on black",
          S::Tee,
          black,
          black_back,
          B::Flat,
          { 800, 1000 },
          0.70,
          { 0.5, 0.5 } },
        { "black hoodie on black, swept",
          S::Hoodie,
          black,
          black_back,
          B::Sweep,
          { 1000, 1000 },
          0.66,
          { 0.5, 0.5 } },
        { "black bag on black",
          S::Bag,
          black,
          black_back,
          B::Flat,
          { 800, 800 },
          0.65,
          { 0.5, 0.48 } },
        { "red tee",
          S::Tee,
          QColor(200, 30, 40),
          paper,
          B::Flat,
          { 800, 1000 },
          0.72,
          { 0.5, 0.5 } },
        { "red tee, close",
          S::Tee,
          QColor(200, 30, 40),
          paper,
          B::Sweep,
          { 800, 1000 },
          0.86,
          { 0.5, 0.5 } },
        { "red tee, far and low",
          S::Tee,
          QColor(200, 30, 40),
          paper,
          B::Flat,
          { 800, 1000 },
          0.45,
          { 0.5, 0.62 } },
        { "navy tee",
          S::Tee,
          QColor(25, 35, 80),
          paper,
          B::Vignette,
          { 800, 1000 },
          0.70,
          { 0.5, 0.5 } },
        { "navy hoodie",
          S::Hoodie,
          QColor(25, 35, 80),
          grey_back,
          B::Flat,
          { 900, 900 },
          0.72,
          { 0.5, 0.5 } },
        { "forest hoodie",
          S::Hoodie,
          QColor(30, 90, 50),
          paper,
          B::Sweep,
          { 800, 1000 },
          0.74,
          { 0.48, 0.5 } },
        { "sunflower tee",
          S::Tee,
          QColor(240, 200, 40),
          paper,
          B::Flat,
          { 1000, 1000 },
          0.70,
          { 0.5, 0.5 } },
        { "pastel pink tee",
          S::Tee,
          QColor(245, 200, 210),
          paper,
          B::Vignette,
          { 800, 1000 },
          0.70,
          { 0.5, 0.5 } },
        { "pastel blue hoodie",
          S::Hoodie,
          QColor(190, 215, 240),
          paper,
          B::Flat,
          { 800, 1000 },
          0.70,
          { 0.5, 0.5 } },
        { "mint bag",
          S::Bag,
          QColor(180, 230, 200),
          paper,
          B::Sweep,
          { 1000, 800 },
          0.66,
          { 0.5, 0.5 } },
        { "canvas bag",
          S::Bag,
          QColor(220, 205, 170),
          paper,
          B::Flat,
          { 900, 900 },
          0.70,
          { 0.5, 0.5 } },
        { "black bag on white",
          S::Bag,
          black,
          paper,
          B::Vignette,
          { 900, 900 },
          0.60,
          { 0.5, 0.5 } },
        { "white tee on black",
          S::Tee,
          white,
          black_back,
          B::Flat,
          { 800, 1000 },
          0.70,
          { 0.5, 0.5 } },
        { "orange tee, left",
          S::Tee,
          QColor(240, 120, 30),
          paper,
          B::Flat,
          { 1000, 800 },
          0.70,
          { 0.4, 0.5 } },
        { "purple hoodie, right",
          S::Hoodie,
          QColor(110, 50, 140),
          paper,
          B::Vignette,
          { 1000, 800 },
          0.72,
          { 0.6, 0.5 } },
        { "heather tee",
          S::Tee,
          QColor(170, 170, 175),
          paper,
          B::Sweep,
          { 800, 1000 },
          0.70,
          { 0.5, 0.5 } },
        { "olive tee, small photo",
          S::Tee,
          QColor(110, 120, 60),
          paper,
          B::Flat,
          { 400, 500 },
          0.70,
          { 0.5, 0.5 } },
        { "teal bag, wide photo",
          S::Bag,
          QColor(20, 130, 140),
          grey_back,
          B::Flat,
          { 1200, 700 },
          0.75,
          { 0.5, 0.5 } },
        { "maroon hoodie, close",
          S::Hoodie,
          QColor(110, 20, 40),
          paper,
          B::Vignette,
          { 800, 1000 },
          0.84,
          { 0.5, 0.5 } },
        { "lime tee on grey",
          S::Tee,
          QColor(180, 230, 40),
          grey_back,
          B::Sweep,
          { 800, 1000 },
          0.68,
          { 0.5, 0.5 } },
    };
}

} // namespace

class TestGarmentDetect : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void the_drawn_garment_is_found()
    {
        const QList<Scene> all = scenes();
        QVERIFY(all.size() >= 30);
        struct Miss
        {
            double error;
            QString name;
        };
        QList<Miss> results;
        int within = 0;
        for (int i = 0; i < all.size(); ++i) {
            QImage photo;
            const QRectF drawn = draw(all.at(i), &photo, quint32(i + 1));
            const auto found = garment_detect::find_garment(photo);
            double error = 1.0;
            if (found) {
                const QRectF box(found->box.x() * photo.width(), found->box.y() * photo.height(),
                                 found->box.width() * photo.width(),
                                 found->box.height() * photo.height());
                error = std::max({ std::abs(box.left() - drawn.left()),
                                   std::abs(box.right() - drawn.right()),
                                   std::abs(box.top() - drawn.top()),
                                   std::abs(box.bottom() - drawn.bottom()) })
                        / photo.height();
            }
            results.append({ error, QString::fromLatin1(all.at(i).name) });
            if (qEnvironmentVariableIsSet("GARMENT_DUMP")) {
                QPainter mark(&photo);
                mark.setPen(QPen(Qt::green, 3));
                mark.drawRect(drawn);
                if (found) {
                    mark.setPen(QPen(Qt::magenta, 3));
                    mark.drawRect(QRectF(found->box.x() * photo.width(),
                                         found->box.y() * photo.height(),
                                         found->box.width() * photo.width(),
                                         found->box.height() * photo.height()));
                }
                mark.end();
                photo.save(QStringLiteral("/tmp/garment_%1.png").arg(i));
            }
            within += error <= 0.02 ? 1 : 0;
        }
        std::sort(results.begin(), results.end(),
                  [](const Miss &a, const Miss &b) { return a.error > b.error; });
        for (int i = 0; i < 5; ++i)
            qInfo("worst %d: %s, %.2f %% of the photo's height", i + 1,
                  qPrintable(results.at(i).name), results.at(i).error * 100);
        qInfo("within 2 %%: %d of %d", within, int(all.size()));
        QVERIFY(within * 100 >= 95 * int(all.size()));
    }

    void a_plain_photo_has_no_garment()
    {
        QImage plain(400, 500, QImage::Format_RGB32);
        plain.fill(QColor(236, 236, 234));
        QCOMPARE(garment_detect::find_garment(plain).has_value(), false);
        QCOMPARE(garment_detect::find_garment(QImage()).has_value(), false);
    }
};

TARVOLIN_TEST_MAIN(TestGarmentDetect)

#include "tst_garment_detect.moc"
