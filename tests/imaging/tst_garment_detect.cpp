// Finding the garment in studio photos drawn here: tees, hoodies and bags in many colours (white on
// white, grey on grey, black on black among them), on flat, swept and vignetted backdrops, with
// grain, folds and soft hem shadows, framed closer and further. The box found must lie within 2 %
// of the photo's height of the drawn one on at least 95 % of them; the worst are printed.

#include "imaging/garment_detect.h"

#include "test_main.h"

#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <cmath>

namespace {

// Picks the path outline() builds: a bag is a rounded body with a handle ring, while tee and
// hoodie share one body path, the hoodie with longer sleeves and a hood.
enum class Shape { Tee, Hoodie, Bag };
// How paint_backdrop() fills the frame: one colour, a top-to-bottom gradient from lighter to
// darker, or a radial gradient that darkens away from the centre.
enum class Backdrop { Flat, Sweep, Vignette };
// Every photo has a soft shadow under the hem; a drop shadow also falls beside and below the
// garment, offset and blurred, as from a softbox high on one side.
enum class Shadow { Hem, Drop };

// One studio photo to draw: scenes() lists them, draw() renders one and returns where the garment
// lies, and the test compares that with what find_garment() reports.
struct Scene
{
    const char *name;
    Shape shape;
    QColor garment;
    QColor backdrop;
    Backdrop kind;
    QSize size;
    // For a scene with scale 0.70 and size 800 x 1000 the garment is 700 pixels high; the tee is
    // then 630 wide (0.9 of its height), a bag 560 (0.8).
    double scale; // the garment's height against the photo's
    QPointF centre; // as fractions of the photo
    // Left out by most scenes; only Drop adds the offset, blurred silhouette on top of the hem
    // shadow.
    Shadow shadow = Shadow::Hem;
};

// Builds the outline in a unit square, x and y from 0 to 1 with the hem at y = 1; draw() stretches
// it to the garment's width and height, so only the proportions here matter.
QPainterPath outline(Shape shape)
{
    QPainterPath path;
    if (shape == Shape::Bag) {
        // The bag's body spans the lower 70 % of the height; the handle ring above it overlaps the
        // body's top edge, so the union is one piece.
        path.addRoundedRect(QRectF(0.15, 0.30, 0.70, 0.70), 0.03, 0.03);
        QPainterPath handle;
        handle.addEllipse(QRectF(0.32, 0.02, 0.36, 0.40));
        QPainterPath hole;
        hole.addEllipse(QRectF(0.36, 0.06, 0.28, 0.32));
        // Subtracting the inner ellipse leaves a ring about 0.04 wide; the hole stays open, so
        // backdrop and shadow show through it.
        path = path.united(handle.subtracted(hole));
        return path;
    }
    const bool hood = shape == Shape::Hoodie;
    // Traced clockwise from the left end of the neckline: right shoulder, right sleeve, right side
    // down to the hem, across the hem, then the mirror image back up.
    path.moveTo(0.38, 0.08);
    path.cubicTo(0.43, 0.15, 0.57, 0.15, 0.62, 0.08);
    path.lineTo(0.78, 0.13);
    // The sleeve's outer tip: a short tee sleeve ends at 0.30 of the height, a hoodie's long
    // sleeve drops to 0.70 and juts wider.
    path.lineTo(hood ? 0.97 : 0.93, hood ? 0.70 : 0.30);
    path.lineTo(hood ? 0.86 : 0.82, hood ? 0.72 : 0.38);
    // The armpit, where the sleeve's underside meets the body; the side then curves slightly
    // outward down to the hem.
    path.lineTo(0.74, 0.32);
    path.cubicTo(0.75, 0.52, 0.76, 0.70, 0.77, 1.0);
    path.lineTo(0.23, 1.0);
    path.cubicTo(0.24, 0.70, 0.25, 0.52, 0.26, 0.32);
    // Mirror of the right sleeve about x = 0.5 (0.07 = 1 − 0.93, 0.14 = 1 − 0.86), so both sides
    // stay symmetric if either is changed.
    path.lineTo(hood ? 0.14 : 0.18, hood ? 0.72 : 0.38);
    path.lineTo(hood ? 0.03 : 0.07, hood ? 0.70 : 0.30);
    path.lineTo(0.22, 0.13);
    path.closeSubpath();
    if (hood) {
        // The hood lies behind the neck and rises above the shoulders.
        QPainterPath cowl;
        // The cowl starts at y = 0, so a hoodie's top reaches the unit square's top while a tee's
        // top stays at the neckline's 0.08.
        cowl.addEllipse(QRectF(0.32, 0.0, 0.36, 0.26));
        path = path.united(cowl);
    }
    return path;
}

void paint_backdrop(QPainter *painter, QSize size, const QColor &back, Backdrop kind)
{
    const QRect all(QPoint(0, 0), size);
    if (kind == Backdrop::Flat) {
        painter->fillRect(all, back);
    } else if (kind == Backdrop::Sweep) {
        QLinearGradient sweep(0, 0, 0, size.height());
        sweep.setColorAt(0, back.lighter(112));
        sweep.setColorAt(1, back.darker(112));
        painter->fillRect(all, sweep);
    } else {
        // The radius is the diagonal over 1.6, while a corner lies half the diagonal from the
        // centre, 0.8 of the radius: e.g. 800 x 1000 gives about 800 and 640, so the corners never
        // reach the full darker(118) colour.
        QRadialGradient vignette(QPointF(size.width() / 2.0, size.height() / 2.0),
                                 std::hypot(size.width(), size.height()) / 1.6);
        vignette.setColorAt(0, back.lighter(106));
        vignette.setColorAt(1, back.darker(118));
        painter->fillRect(all, vignette);
    }
}

// Grain, as a camera leaves it.
void add_grain(QImage *photo, QRandomGenerator *random)
{
    // Adds one offset from −3 to 3 to all three channels of each pixel, clamped to 0–255, so the
    // grain shifts brightness without tinting.
    for (int y = 0; y < photo->height(); ++y) {
        // Reads each row as QRgb, so the image must hold 32 bits per pixel; qRgb also writes alpha
        // 255 over whatever was there.
        auto *line = reinterpret_cast<QRgb *>(photo->scanLine(y));
        for (int x = 0; x < photo->width(); ++x) {
            const int grain = int(random->bounded(7)) - 3;
            line[x] = qRgb(std::clamp(qRed(line[x]) + grain, 0, 255),
                           std::clamp(qGreen(line[x]) + grain, 0, 255),
                           std::clamp(qBlue(line[x]) + grain, 0, 255));
        }
    }
}

// What draw() returns: the box the detector must find and the outline its mask is scored against.
struct Drawn
{
    // Outline plus seam stroke, clipped to the photo, so a garment cut off at the frame is
    // measured only to the frame's edge.
    QRectF box; // what shows of the garment, in the photo's pixels
    // Not clipped: overlap() rasterises it at the mask's size, and the part outside the photo
    // falls off the raster.
    QPainterPath garment; // its outline, in the photo's pixels
};

// Draws the scene into `photo`, its grain drawn from `grain_key`.
Drawn draw(const Scene &scene, QImage *photo, quint32 grain_key)
{
    // Paints in order: backdrop, hem shadow, optional drop shadow, garment, folds, seam, grain.
    // Each layer covers the ones before it, so the garment hides most of its drop shadow.
    const QSize size = scene.size;
    *photo = QImage(size, QImage::Format_RGB32);
    QPainter painter(photo);
    painter.setRenderHint(QPainter::Antialiasing);
    paint_backdrop(&painter, size, scene.backdrop, scene.kind);

    // E.g. 800 x 1000 at scale 0.70, centred: height 700, tee width 630, origin (400 − 315, 500 −
    // 350) = (85, 150).
    const double height = size.height() * scene.scale;
    const double width = height * (scene.shape == Shape::Bag ? 0.8 : 0.9);
    const QPointF origin(scene.centre.x() * size.width() - width / 2,
                         scene.centre.y() * size.height() - height / 2);
    QTransform place;
    place.translate(origin.x(), origin.y());
    // Translate then scale maps the unit outline's (0, 0)–(1, 1) onto origin to origin + (width,
    // height).
    place.scale(width, height);
    const QPainterPath garment = place.map(outline(scene.shape));

    // A soft shadow below the hem, on the backdrop.
    QRadialGradient shadow(QPointF(origin.x() + width / 2, origin.y() + height), width * 0.45);
    shadow.setColorAt(0, QColor(0, 0, 0, 50));
    shadow.setColorAt(1, QColor(0, 0, 0, 0));
    painter.save();
    // The vertical squash by 0.12 plus this translation keeps the hem line where it is: a point at
    // the hem's y maps to 0.12 × (hem + hem / 0.12 − hem) = hem. The gradient's circle becomes an
    // ellipse 0.9 × width wide and about 0.11 × width high, e.g. 567 by 68 pixels for a 630-wide
    // tee.
    painter.scale(1.0, 0.12);
    painter.translate(0, (origin.y() + height) / 0.12 - (origin.y() + height));
    painter.fillRect(QRectF(origin.x(), origin.y() + height - width * 0.45, width, width * 0.9),
                     shadow);
    painter.restore();
    if (scene.shadow == Shadow::Drop) {
        // The garment's silhouette drawn small and brought back up smoothly: a blur of about 2 %
        // of the garment's height, offset down and to the right by as much.
        const int shrink = std::max(4, int(height / 60));
        // QSize division rounds, so the scaled-back image is stretched with IgnoreAspectRatio to
        // fill the photo exactly.
        QImage soft(size / shrink, QImage::Format_ARGB32_Premultiplied);
        soft.fill(Qt::transparent);
        QPainter silhouette(&soft);
        silhouette.setRenderHint(QPainter::Antialiasing);
        silhouette.scale(1.0 / shrink, 1.0 / shrink);
        // The translation is applied in photo pixels, after the scale, so the offset is 2 % of the
        // garment's height whatever `shrink` is.
        silhouette.translate(height * 0.02, height * 0.02);
        silhouette.fillPath(garment, QColor(0, 0, 0, 70));
        silhouette.end();
        painter.drawImage(photo->rect(),
                          soft.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }

    // The garment, lit from above, with a few folds and its outline's seam.
    QLinearGradient light(0, origin.y(), 0, origin.y() + height);
    // A faint top-to-bottom gradient, so the garment is not one flat colour a detector could match
    // trivially.
    light.setColorAt(0, scene.garment.lighter(104));
    light.setColorAt(1, scene.garment.darker(108));
    painter.fillPath(garment, light);
    // Clipping keeps the folds inside the outline; it is turned off again before the seam, which
    // must straddle the edge.
    painter.setClipPath(garment);
    // Seeded by `grain_key`, then passed on to add_grain(), so folds and grain both follow from
    // the key and a scene redraws the same each run.
    QRandomGenerator random(grain_key);
    for (int i = 0; i < 6; ++i) {
        // Each fold starts within the middle 60 % of the width, then runs down and a little to the
        // right from 30 % to 90 % of the height.
        const double x = origin.x() + width * (0.2 + 0.6 * random.generateDouble());
        painter.setPen(QPen(scene.garment.darker(115), std::max(1.0, width / 120)));
        painter.drawLine(QPointF(x, origin.y() + height * 0.3),
                         QPointF(x + width * 0.05, origin.y() + height * 0.9));
    }
    painter.setClipping(false);
    const QPen seam(scene.garment.darker(120), std::max(1.0, width / 200));
    painter.setPen(seam);
    // Half the seam's width lies outside the outline, which is why the returned box is the outline
    // united with the seam's stroke.
    painter.drawPath(garment);
    painter.end();

    add_grain(photo, &random);
    // What shows of the garment: its outline with the seam drawn along it, inside the photo.
    QPainterPathStroker stroker(seam);
    // For "navy tee cut off at the hem" (800 x 1000, scale 0.92, centre 0.58) the garment runs
    // from y = 120 to 1040, so the box is cut at the photo's bottom, 1000.
    return { garment.united(stroker.createStroke(garment))
                     .boundingRect()
                     .intersected(QRectF(photo->rect())),
             garment };
}

// The share of the pixels either region covers that both cover.
double overlap(const QImage &found, const QPainterPath &drawn, QSize photo)
{
    // Renders the drawn outline at the mask's own resolution, scaling photo pixels down to mask
    // pixels, so both are compared pixel for pixel.
    QImage truth(found.size(), QImage::Format_Grayscale8);
    truth.fill(0);
    QPainter painter(&truth);
    painter.scale(double(found.width()) / photo.width(), double(found.height()) / photo.height());
    painter.fillPath(drawn, Qt::white);
    painter.end();
    int both = 0, either = 0;
    for (int y = 0; y < found.height(); ++y)
        for (int x = 0; x < found.width(); ++x) {
            // Counts a pixel as covered when above half intensity in each image; the result is
            // intersection over union.
            const bool a = found.constScanLine(y)[x] > 127, b = truth.constScanLine(y)[x] > 127;
            both += a && b ? 1 : 0;
            either += a || b ? 1 : 0;
        }
    // Neither region covering anything gives 0, not a division by zero, so an empty mask scores as
    // a miss.
    return either == 0 ? 0.0 : double(both) / either;
}

// Thirty-six scenes: same-tone pairs of garment and backdrop, colours on each backdrop kind,
// off-centre, close, far and cut-off framings, and five drop shadows.
QList<Scene> scenes()
{
    using S = Shape;
    using B = Backdrop;
    // Each garment colour is paired with a backdrop only 12 to 14 levels away per channel, the
    // hardest cases for telling garment from backdrop.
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
        { "white hoodie on white, drop shadow",
          S::Hoodie,
          white,
          paper,
          B::Flat,
          { 800, 1000 },
          0.72,
          { 0.48, 0.5 },
          Shadow::Drop },
        { "grey tee on grey, drop shadow",
          S::Tee,
          grey,
          grey_back,
          B::Vignette,
          { 900, 900 },
          0.66,
          { 0.5, 0.5 },
          Shadow::Drop },
        { "black tee on black, vignette, drop shadow",
          S::Tee,
          black,
          black_back,
          B::Vignette,
          { 800, 1000 },
          0.70,
          { 0.5, 0.5 },
          Shadow::Drop },
        { "mustard bag, swept, drop shadow",
          S::Bag,
          QColor(210, 160, 40),
          paper,
          B::Sweep,
          { 1000, 800 },
          0.68,
          { 0.5, 0.5 },
          Shadow::Drop },
        { "navy tee cut off at the hem",
          S::Tee,
          QColor(25, 35, 80),
          paper,
          B::Flat,
          { 800, 1000 },
          0.92,
          { 0.5, 0.58 } },
        { "red hoodie, large photo",
          S::Hoodie,
          QColor(200, 30, 40),
          grey_back,
          B::Vignette,
          { 2400, 3000 },
          0.70,
          { 0.5, 0.5 },
          Shadow::Drop },
    };
}

} // namespace

// Scores the detector against the drawn scenes, and checks that a cut-out and photos without a
// garment are handled.
class TestGarmentDetect : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Draws every scene, runs find_garment() on it, and records how far the box's edges are and
    // how much the mask overlaps the outline.
    void the_drawn_garment_is_found()
    {
        const QList<Scene> all = scenes();
        QVERIFY(all.size() >= 36);
        // One scene's result: edge error as a fraction of the photo's height, mask overlap from 0
        // to 1, and the scene's name.
        struct Miss
        {
            double error;
            double overlap;
            QString name;
        };
        QList<Miss> results;
        int within = 0;
        int close_masks = 0;
        for (int i = 0; i < all.size(); ++i) {
            QImage photo;
            // Keys start at 1 and differ per scene, so each scene gets its own folds and grain.
            const Drawn scene = draw(all.at(i), &photo, quint32(i + 1));
            const QRectF drawn = scene.box;
            const auto found = garment_detect::find_garment(photo);
            // A scene where nothing is found keeps an error of 1.0 and an overlap of 0, failing
            // both counts below.
            double error = 1.0;
            double shared = 0.0;
            if (found) {
                shared = overlap(found->mask, scene.garment, photo.size());
                // find_garment() returns the box in fractions of the photo; multiplying by width
                // and height brings it to pixels like the drawn box.
                const QRectF box(found->box.x() * photo.width(), found->box.y() * photo.height(),
                                 found->box.width() * photo.width(),
                                 found->box.height() * photo.height());
                // The worst of the four edges, divided by the height even for horizontal edges: on
                // a 1000 x 800 photo, 10 pixels off is 1.25 %.
                error = std::max({ std::abs(box.left() - drawn.left()),
                                   std::abs(box.right() - drawn.right()),
                                   std::abs(box.top() - drawn.top()),
                                   std::abs(box.bottom() - drawn.bottom()) })
                        / photo.height();
            }
            results.append({ error, shared, QString::fromLatin1(all.at(i).name) });
            // GARMENT_DUMP=<folder> keeps each photo with both boxes drawn, and the mask found.
            if (qEnvironmentVariableIsSet("GARMENT_DUMP")) {
                const QString folder = qEnvironmentVariable("GARMENT_DUMP");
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
                photo.save(QStringLiteral("%1/garment_%2.png").arg(folder).arg(i));
                if (found)
                    found->mask.save(QStringLiteral("%1/garment_mask_%2.png").arg(folder).arg(i));
                qInfo("%d %s: %.2f %%, overlap %.3f", i, all.at(i).name, error * 100, shared);
            }
            // 2 % of a 1000-pixel-high photo is 20 pixels; any edge further out misses.
            within += error <= 0.02 ? 1 : 0;
            // The mask is the garment's own region, not its box nor its shadow (a bag's handle
            // hole with a shadow in it may be taken in).
            close_masks += shared >= 0.85 ? 1 : 0;
        }
        // Worst first, so the next loop prints the five largest errors; that needs at least five
        // scenes, which the count check above ensures.
        std::sort(results.begin(), results.end(),
                  [](const Miss &a, const Miss &b) { return a.error > b.error; });
        for (int i = 0; i < 5; ++i)
            qInfo("worst %d: %s, %.2f %% of the photo's height, mask overlap %.3f", i + 1,
                  qPrintable(results.at(i).name), results.at(i).error * 100, results.at(i).overlap);
        const auto least = std::min_element(
                results.begin(), results.end(),
                [](const Miss &a, const Miss &b) { return a.overlap < b.overlap; });
        qInfo("least mask overlap: %s, %.3f", qPrintable(least->name), least->overlap);
        qInfo("within 2 %%: %d of %d; mask overlap at least 0.85: %d", within, int(all.size()),
              close_masks);
        // Integer form of 95 %: with 36 scenes, 3420 must be reached, so at least 35 must pass and
        // at most one may miss.
        QVERIFY(within * 100 >= 95 * int(all.size()));
        QVERIFY(close_masks * 100 >= 95 * int(all.size()));
    }

    // A black tee cut out on transparency: searched as on white, it is found where it is drawn
    // (with the alpha dropped, transparent pixels turn black and the tee vanishes).
    void a_cut_out_on_transparency_is_found()
    {
        // ARGB32 filled with transparency: every pixel away from the tee has alpha 0.
        QImage photo(600, 800, QImage::Format_ARGB32);
        photo.fill(Qt::transparent);
        QPainter painter(&photo);
        painter.setRenderHint(QPainter::Antialiasing);
        QTransform place;
        place.translate(120, 150);
        place.scale(360, 400);
        // Tee outline in a 360 x 400 box at (120, 150): drawn bounds x about 145 to 455, y 182 to
        // 550, since a tee's top is the neckline at 0.08.
        const QPainterPath tee = place.map(outline(Shape::Tee));
        painter.fillPath(tee, QColor(6, 6, 8));
        painter.end();
        const auto found = garment_detect::find_garment(photo);
        QVERIFY(found);
        // No seam is drawn here, so the outline's own bounds are the expected box.
        const QRectF drawn = tee.boundingRect();
        const QRectF box(found->box.x() * photo.width(), found->box.y() * photo.height(),
                         found->box.width() * photo.width(), found->box.height() * photo.height());
        const double error = std::max(
                { std::abs(box.left() - drawn.left()), std::abs(box.right() - drawn.right()),
                  std::abs(box.top() - drawn.top()), std::abs(box.bottom() - drawn.bottom()) });
        // Tolerance is 2 % of 800, 16 pixels, on every edge.
        QVERIFY2(error <= 0.02 * photo.height(), qPrintable(QString::number(error)));
    }

    // Photos where nothing can be told from the backdrop give no box, so the caller falls back
    // to the whole photo.
    void no_garment_is_found_data()
    {
        QTest::addColumn<QImage>("photo");
        const QColor paper(236, 236, 234);
        // One generator for all rows: each add_grain() call draws width × height values, so adding
        // or reordering rows changes the grain of every later one.
        QRandomGenerator random(7);
        const auto backdrop = [&](QSize size, const QColor &colour, Backdrop kind) {
            QImage photo(size, QImage::Format_RGB32);
            QPainter painter(&photo);
            paint_backdrop(&painter, size, colour, kind);
            painter.end();
            return photo;
        };
        // A grained backdrop with nothing on it; its gradient-free fill is the plainest case.
        QImage flat = backdrop({ 400, 500 }, paper, Backdrop::Flat);
        add_grain(&flat, &random);
        QTest::newRow("flat backdrop") << flat;
        QImage vignette = backdrop({ 600, 500 }, QColor(140, 140, 140), Backdrop::Vignette);
        add_grain(&vignette, &random);
        QTest::newRow("vignetted backdrop") << vignette;
        // A soft shadow on a sweep with nothing casting it: the shadow is no garment.
        QImage shadow = backdrop({ 500, 600 }, paper, Backdrop::Sweep);
        {
            QPainter painter(&shadow);
            QRadialGradient soft(QPointF(250, 420), 160);
            soft.setColorAt(0, QColor(0, 0, 0, 60));
            soft.setColorAt(1, QColor(0, 0, 0, 0));
            painter.scale(1.0, 0.25);
            painter.fillRect(QRectF(90, 420 / 0.25 - 160, 320, 320), soft);
        }
        add_grain(&shadow, &random);
        QTest::newRow("soft shadow alone") << shadow;
        // No backdrop at the border: a busy scene, or fabric filling the frame.
        QImage busy(500, 500, QImage::Format_RGB32);
        {
            QPainter painter(&busy);
            // Four hundred rectangles 20 to 79 pixels wide at random places, in saturated colours,
            // so no uniform border exists to take as backdrop.
            for (int i = 0; i < 400; ++i)
                painter.fillRect(QRectF(random.bounded(480), random.bounded(480),
                                        20 + random.bounded(60), 20 + random.bounded(60)),
                                 QColor::fromHsv(int(random.bounded(360)),
                                                 60 + int(random.bounded(190)),
                                                 60 + int(random.bounded(190))));
        }
        add_grain(&busy, &random);
        QTest::newRow("busy scene") << busy;
        // A flat green with dark diagonal threads every 9 pixels, standing for fabric that fills
        // the frame.
        QImage fabric = backdrop({ 400, 400 }, QColor(30, 90, 50), Backdrop::Flat);
        {
            QPainter painter(&fabric);
            painter.setPen(QPen(QColor(30, 90, 50).darker(130), 3));
            for (int x = 0; x < 400; x += 9)
                painter.drawLine(x, 0, x + 40, 400);
        }
        add_grain(&fabric, &random);
        QTest::newRow("fabric filling the frame") << fabric;
        // Twelve pixels square, a size the row name calls too small to search.
        QImage tiny(12, 12, QImage::Format_RGB32);
        tiny.fill(Qt::red);
        QTest::newRow("too small to search") << tiny;
        QTest::newRow("null") << QImage();
    }
    void no_garment_is_found()
    {
        QFETCH(QImage, photo);
        const auto found = garment_detect::find_garment(photo);
        // Prints the box before the check fails, so a failing row shows what was taken for a
        // garment.
        if (found)
            qInfo("found %g %g %g %g", found->box.x(), found->box.y(), found->box.width(),
                  found->box.height());
        QVERIFY(!found);
    }
};

TARVOLIN_TEST_MAIN(TestGarmentDetect)

#include "tst_garment_detect.moc"
