// Draws the sample material that ships with the source: product photos of garments (a shirt
// silhouette with shading, folds and a woven texture on a studio background) and three logos.
//
//   make_samples <output folder> [--corner-pin-picture <file.jpg> | --variants-picture <file.jpg>
//                                 | --garment-picture <file.jpg>]
//
// writes <output folder>/products/*.{jpg,png,webp} and <output folder>/logos/*.{png,jpg,eps}.
// Everything is drawn procedurally and deterministically, so the files can be made again. With
// --corner-pin-picture it also renders, through the export, the README's picture of a logo
// corner-pinned onto the front of a tote bag shot at an angle (products/tote-angled.jpg); with
// --variants-picture, the README's picture of one logo on a white and a navy tee, each printing
// the variant the export chooses for it (the two variants are written beside the logo); with
// --garment-picture, the README's picture of one tee framed two ways, a box placed on the first
// and pasted relative to the garment onto the second, both as the export renders them.

#include "commands/copy_paste_rules.h"
#include "export/mockup_render.h"
#include "imaging/garment_detect.h"
#include "imaging/image.h"
#include "model/corner_pin.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <QTextStream>

#include <cmath>
#include <cstdio>

namespace {

struct Garment
{
    const char *name;
    QColor color;
    int width;
    int height;
    const char *format; // "jpg", "png" or "webp"
    bool long_sleeves;
    bool creased = false; // creases across the chest, where a print goes
};

// The outline of a T-shirt in a unit box (0..1 on both axes), sleeves short or long.
QPainterPath shirt_outline(bool long_sleeves)
{
    QPainterPath path;
    path.moveTo(0.38, 0.08); // left shoulder at the collar
    path.cubicTo(0.43, 0.15, 0.57, 0.15, 0.62, 0.08); // neckline
    path.lineTo(0.78, 0.13); // right shoulder
    if (long_sleeves) {
        path.lineTo(0.95, 0.62);
        path.lineTo(0.86, 0.65);
        path.lineTo(0.74, 0.32);
    } else {
        path.lineTo(0.93, 0.30);
        path.lineTo(0.82, 0.38);
        path.lineTo(0.74, 0.32);
    }
    path.cubicTo(0.75, 0.52, 0.76, 0.70, 0.77, 0.86); // right side
    path.cubicTo(0.60, 0.88, 0.40, 0.88, 0.23, 0.86); // hem
    path.cubicTo(0.24, 0.70, 0.25, 0.52, 0.26, 0.32); // left side
    if (long_sleeves) {
        path.lineTo(0.14, 0.65);
        path.lineTo(0.05, 0.62);
    } else {
        path.lineTo(0.18, 0.38);
        path.lineTo(0.07, 0.30);
    }
    path.lineTo(0.22, 0.13);
    path.closeSubpath();
    return path;
}

// A fine woven texture and a little grain, applied inside the garment only.
void add_fabric(QImage &image, const QImage &mask, int variant)
{
    QRandomGenerator random(static_cast<quint32>(variant));
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        const auto *mask_line = reinterpret_cast<const QRgb *>(mask.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int coverage = qAlpha(mask_line[x]);
            if (coverage == 0)
                continue;
            const double weave
                    = 0.5 * std::sin(x * 1.9) * std::sin(y * 1.9) + 0.3 * std::sin((x + y) * 0.7);
            const double grain = (static_cast<int>(random.bounded(9)) - 4) * 0.6;
            const int delta = static_cast<int>((weave * 5.0 + grain) * coverage / 255.0);
            const QRgb p = line[x];
            line[x] = qRgb(qBound(0, qRed(p) + delta, 255), qBound(0, qGreen(p) + delta, 255),
                           qBound(0, qBlue(p) + delta, 255));
        }
    }
}

QImage draw_garment(const Garment &garment, int variant)
{
    const int w = garment.width;
    const int h = garment.height;
    QImage image(w, h, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);

    // Studio backdrop: light at the top, a soft floor shadow below.
    QLinearGradient backdrop(0, 0, 0, h);
    backdrop.setColorAt(0.0, QColor(236, 236, 232));
    backdrop.setColorAt(1.0, QColor(206, 206, 200));
    painter.fillRect(image.rect(), backdrop);

    QTransform to_image;
    to_image.scale(w, h);
    const QPainterPath outline = to_image.map(shirt_outline(garment.long_sleeves));

    QRadialGradient shadow(QPointF(0, 0), 1.0);
    shadow.setColorAt(0.0, QColor(0, 0, 0, 60));
    shadow.setColorAt(1.0, QColor(0, 0, 0, 0));
    painter.save();
    painter.translate(w * 0.5, h * 0.88);
    painter.scale(w * 0.42, h * 0.05);
    painter.fillRect(QRectF(-1, -1, 2, 2), shadow);
    painter.restore();

    // Body: the garment colour, darker towards the sides, lighter across the chest.
    const QColor base = garment.color;
    QLinearGradient body(0, 0, w, 0);
    body.setColorAt(0.15, base.darker(135));
    body.setColorAt(0.40, base.lighter(108));
    body.setColorAt(0.60, base);
    body.setColorAt(0.85, base.darker(140));
    painter.fillPath(outline, body);

    // Folds: soft elongated shadows and highlights, clipped to the garment.
    painter.save();
    painter.setClipPath(outline);
    for (int i = 0; i < 5; ++i) {
        const int alpha = 34 + 10 * (i % 2);
        QRadialGradient fold(QPointF(0, 0), 1.0);
        fold.setColorAt(0.0, i % 2 ? QColor(255, 255, 255, alpha) : QColor(0, 0, 0, alpha));
        fold.setColorAt(1.0, QColor(0, 0, 0, 0));
        painter.save();
        painter.translate(w * (0.31 + 0.095 * i), h * (0.64 + 0.03 * (i % 3)));
        painter.rotate(-4 + 2 * i);
        painter.scale(w * 0.035, h * 0.22);
        painter.fillRect(QRectF(-1, -1, 2, 2), fold);
        painter.restore();
    }
    // Creases across the chest: a dark valley with a lit edge beside it, fading at both ends.
    if (garment.creased) {
        const struct
        {
            double x, y, angle, length;
        } creases[] = { { 0.44, 0.30, 14, 0.30 },
                        { 0.56, 0.40, -10, 0.34 },
                        { 0.47, 0.50, 6, 0.36 },
                        { 0.60, 0.26, -24, 0.18 } };
        for (const auto &c : creases) {
            const double length = w * c.length, width = w * 0.045;
            QLinearGradient across(0, -width / 2, 0, width / 2);
            across.setColorAt(0.0, QColor(0, 0, 0, 0));
            across.setColorAt(0.42, QColor(0, 0, 0, 95));
            across.setColorAt(0.52, QColor(0, 0, 0, 60));
            across.setColorAt(0.62, QColor(255, 255, 255, 55));
            across.setColorAt(1.0, QColor(255, 255, 255, 0));
            painter.save();
            painter.translate(w * c.x, h * c.y);
            painter.rotate(c.angle);
            QPainterPath ends;
            ends.addEllipse(QPointF(0, 0), length / 2, width / 2);
            painter.setClipPath(ends, Qt::IntersectClip);
            painter.fillRect(QRectF(-length / 2, -width / 2, length, width), across);
            painter.restore();
        }
    }
    QLinearGradient top_light(0, h * 0.08, 0, h * 0.5);
    top_light.setColorAt(0.0, QColor(255, 255, 255, 40));
    top_light.setColorAt(1.0, QColor(255, 255, 255, 0));
    painter.fillRect(image.rect(), top_light);
    painter.restore();

    // Collar rib and hem stitching.
    QPen rib(base.darker(160), std::max(2.0, w * 0.008));
    painter.setPen(rib);
    QPainterPath collar;
    collar.moveTo(w * 0.38, h * 0.08);
    collar.cubicTo(w * 0.43, h * 0.15, w * 0.57, h * 0.15, w * 0.62, h * 0.08);
    painter.drawPath(collar);
    QPen stitch(base.darker(150), std::max(1.0, w * 0.003), Qt::DashLine);
    painter.setPen(stitch);
    painter.drawLine(QPointF(w * 0.245, h * 0.845), QPointF(w * 0.755, h * 0.845));
    painter.setPen(QPen(base.darker(170), std::max(1.0, w * 0.004)));
    painter.drawPath(outline);
    painter.end();

    QImage mask(w, h, QImage::Format_ARGB32);
    mask.fill(Qt::transparent);
    QPainter mask_painter(&mask);
    mask_painter.setRenderHint(QPainter::Antialiasing);
    mask_painter.fillPath(outline, Qt::black);
    mask_painter.end();
    add_fabric(image, mask, variant);
    return image;
}

// The front of the tote bag in tote_bag(): its corners in Quad order (the bag's top-left corner
// first), in pixels of a 1200 x 1000 picture. The right side is further from the camera.
const Quad TOTE_FRONT { { { 250, 300 }, { 800, 405 }, { 790, 835 }, { 265, 935 } } };

// A point of the front at fractions (u across, v down), through the same foreshortening the
// photo was drawn with.
QPointF on_front(double u, double v)
{
    QTransform onto;
    QTransform::quadToQuad(
            QPolygonF(QRectF(0, 0, 1, 1)).mid(0, 4),
            QPolygonF({ TOTE_FRONT[0], TOTE_FRONT[1], TOTE_FRONT[2], TOTE_FRONT[3] }), onto);
    return onto.map(QPointF(u, v));
}

// A canvas tote bag standing on a table, turned away from the camera on its right.
QImage draw_tote(int variant)
{
    const int w = 1200;
    const int h = 1000;
    QImage image(w, h, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient wall(0, 0, 0, h * 0.78);
    wall.setColorAt(0.0, QColor(232, 228, 220));
    wall.setColorAt(1.0, QColor(210, 204, 194));
    painter.fillRect(QRectF(0, 0, w, h * 0.78), wall);
    QLinearGradient table(0, h * 0.78, 0, h);
    table.setColorAt(0.0, QColor(150, 118, 86));
    table.setColorAt(1.0, QColor(122, 92, 64));
    painter.fillRect(QRectF(0, h * 0.78, w, h * 0.22), table);

    const QPolygonF front({ TOTE_FRONT[0], TOTE_FRONT[1], TOTE_FRONT[2], TOTE_FRONT[3] });
    const QPolygonF side({ TOTE_FRONT[1], QPointF(862, 392), QPointF(853, 808), TOTE_FRONT[2] });
    // The shadow on the table.
    QRadialGradient shadow(QPointF(0, 0), 1.0);
    shadow.setColorAt(0.0, QColor(0, 0, 0, 90));
    shadow.setColorAt(1.0, QColor(0, 0, 0, 0));
    painter.save();
    painter.translate(620, 900);
    painter.scale(420, 45);
    painter.fillRect(QRectF(-1, -1, 2, 2), shadow);
    painter.restore();

    // Handles: two straps rising from the top edge.
    const QColor canvas(222, 206, 172);
    painter.setPen(QPen(canvas.darker(125), 26, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    for (const auto &[a, b] : { std::pair(0.22, 0.44), std::pair(0.58, 0.80) }) {
        const QPointF from = on_front(a, 0.0);
        const QPointF to = on_front(b, 0.0);
        QPainterPath strap(from);
        strap.cubicTo(from + QPointF(-10, -230), to + QPointF(10, -230), to);
        painter.drawPath(strap);
    }
    painter.setPen(Qt::NoPen);
    QLinearGradient side_light(TOTE_FRONT[1], QPointF(862, 392));
    side_light.setColorAt(0.0, canvas.darker(150));
    side_light.setColorAt(1.0, canvas.darker(125));
    painter.setBrush(side_light);
    painter.drawPolygon(side);
    QLinearGradient front_light(TOTE_FRONT[0], TOTE_FRONT[1]);
    front_light.setColorAt(0.0, canvas.lighter(106));
    front_light.setColorAt(0.6, canvas);
    front_light.setColorAt(1.0, canvas.darker(118));
    painter.setBrush(front_light);
    painter.drawPolygon(front);

    // Soft sags of the cloth, and the hem along the top.
    painter.save();
    QPainterPath clip;
    clip.addPolygon(front);
    painter.setClipPath(clip);
    for (int i = 0; i < 4; ++i) {
        QRadialGradient sag(QPointF(0, 0), 1.0);
        sag.setColorAt(0.0, i % 2 ? QColor(255, 255, 255, 36) : QColor(0, 0, 0, 40));
        sag.setColorAt(1.0, QColor(0, 0, 0, 0));
        painter.save();
        painter.translate(on_front(0.18 + 0.22 * i, 0.55 + 0.08 * (i % 2)));
        painter.rotate(4 - 3 * i);
        painter.scale(40, 300);
        painter.fillRect(QRectF(-1, -1, 2, 2), sag);
        painter.restore();
    }
    painter.restore();
    painter.setPen(QPen(canvas.darker(140), 3, Qt::DashLine));
    painter.drawLine(on_front(0.02, 0.06), on_front(0.98, 0.06));
    painter.setPen(QPen(canvas.darker(160), 3));
    painter.setBrush(Qt::NoBrush);
    painter.drawPolygon(front);
    painter.end();

    QImage mask(w, h, QImage::Format_ARGB32);
    mask.fill(Qt::transparent);
    QPainter mask_painter(&mask);
    mask_painter.setRenderHint(QPainter::Antialiasing);
    mask_painter.setPen(Qt::NoPen);
    mask_painter.setBrush(Qt::black);
    mask_painter.drawPolygon(front);
    mask_painter.drawPolygon(side);
    mask_painter.end();
    add_fabric(image, mask, variant);
    return image;
}

// The star logo pinned onto the middle of the tote's front, printed with the Fabric finish, as
// the export renders it.
bool write_corner_pin_picture(const QDir &samples, const QString &path)
{
    PlacementData box;
    box.slot_id = 1;
    box.logo_path = samples.filePath(QStringLiteral("logos/star-goods.png"));
    box.corners = Quad { on_front(0.22, 0.2), on_front(0.78, 0.2), on_front(0.78, 0.76),
                         on_front(0.22, 0.76) };
    box.center = ((*box.corners)[0] + (*box.corners)[2]) / 2.0;
    box.size = QSizeF(300, 300);
    box.print = PrintSettings { Finish::Fabric, 55, 100 };
    mockup::Job job;
    job.shirt_path = samples.filePath(QStringLiteral("products/tote-angled.jpg"));
    job.placements = { box };
    try {
        const QImage picture = mockup::render_mockup_image(job).to_qimage();
        QImageWriter writer(path, "jpg");
        writer.setQuality(88);
        return writer.write(picture);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return false;
    }
}

bool save(const QImage &image, const QString &path, const char *format, int quality);

// Two mockups side by side on white, 12 px apart, saved as the README's JPEG.
bool save_side_by_side(const QImage &left, const QImage &right, const QString &path)
{
    const int gap = 12;
    QImage picture(left.width() + gap + right.width(), std::max(left.height(), right.height()),
                   QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.drawImage(0, 0, left);
    painter.drawImage(left.width() + gap, 0, right);
    painter.end();
    return save(picture, path, "jpg", 88);
}

QImage draw_star_logo(int size, bool transparent, const QColor &outline, const QColor &ink);

// One logo with a variant for light garments (dark ink) and one for dark garments (white ink),
// on a white and on a navy tee, each box left to choose: the two mockups side by side, as the
// export renders them.
bool write_variants_picture(const QDir &samples, const QString &path)
{
    const QString logo = samples.filePath(QStringLiteral("logos/star-goods.png"));
    const QString for_light = samples.filePath(QStringLiteral("logos/star-goods-ink.png"));
    const QString for_dark = samples.filePath(QStringLiteral("logos/star-goods-white.png"));
    if (!save(draw_star_logo(300, true, QColor(40, 40, 40), QColor(30, 30, 30)), for_light, "png",
              0)
        || !save(draw_star_logo(300, true, QColor(250, 250, 250), QColor(250, 250, 250)), for_dark,
                 "png", 0))
        return false;
    QList<QImage> mockups;
    for (const char *name : { "products/tee-white.jpg", "products/tee-navy.webp" }) {
        mockup::Job job;
        job.shirt_path = samples.filePath(QString::fromLatin1(name));
        const std::optional<QSize> size = imaging::dimensions(job.shirt_path);
        if (!size)
            return false;
        PlacementData box;
        box.slot_id = 1;
        box.logo_path = logo;
        box.center = QPointF(size->width() * 0.5, size->height() * 0.36);
        box.size = QSizeF(size->width() * 0.46, size->width() * 0.2);
        job.placements = { box };
        job.variants.insert(logo, LogoVariants { for_light, for_dark, QString() });
        job.scale = 360.0 / size->width();
        try {
            mockups.append(mockup::render_mockup_image(job).to_qimage());
        } catch (const std::exception &e) {
            std::fprintf(stderr, "%s\n", e.what());
            return false;
        }
    }
    return save_side_by_side(mockups[0], mockups[1], path);
}

// The red tee as a photo framed further away: smaller, lower and to the left, on the same
// backdrop carried on around it.
QImage framed_further(const QImage &tee)
{
    const double scale = 0.62;
    const QSize size(1600, 1400);
    const QRectF placed(QPointF(300, 420), QSizeF(tee.size()) * scale);
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient backdrop(0, placed.top(), 0, placed.bottom());
    backdrop.setColorAt(0.0, QColor(236, 236, 232));
    backdrop.setColorAt(1.0, QColor(206, 206, 200));
    painter.fillRect(image.rect(), backdrop);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(placed, tee);
    painter.end();
    return image;
}

// A print placed on the chest of a tee framed close, pasted relative to the garment onto the same
// tee framed further away (the garment found in each photo), the two mockups side by side with
// the garment's box found outlined.
bool write_garment_picture(const QDir &samples, const QString &path)
{
    const QString close = samples.filePath(QStringLiteral("products/tee-red.jpg"));
    const QString further = samples.filePath(QStringLiteral("products/tee-red-further.jpg"));
    const QImage close_photo(close);
    if (close_photo.isNull() || !save(framed_further(close_photo), further, "jpg", 90))
        return false;
    const auto garment_of = [](const QString &photo) -> std::optional<QRectF> {
        const QImage image(photo);
        const std::optional<garment_detect::Found> found = garment_detect::find_garment(image);
        if (!found)
            return std::nullopt;
        const QRectF &f = found->box;
        return QRectF(f.x() * image.width(), f.y() * image.height(), f.width() * image.width(),
                      f.height() * image.height());
    };
    const std::optional<QRectF> close_garment = garment_of(close);
    const std::optional<QRectF> further_garment = garment_of(further);
    if (!close_garment || !further_garment) {
        std::fprintf(stderr, "the garment was not found in the picture's photos\n");
        return false;
    }
    PlacementData box;
    box.slot_id = 1;
    box.logo_path = samples.filePath(QStringLiteral("logos/star-goods.png"));
    box.center = QPointF(close_photo.width() * 0.5, close_photo.height() * 0.36);
    box.size = QSizeF(close_photo.width() * 0.4, close_photo.width() * 0.18);
    box.rotation = -4.0;
    const PlacementData pasted = relative_to_garment(box, *close_garment, *further_garment);
    QList<QImage> mockups;
    const struct
    {
        QString photo;
        PlacementData box;
        QRectF garment;
    } products[] = { { close, box, *close_garment }, { further, pasted, *further_garment } };
    for (const auto &product : products) {
        mockup::Job job;
        job.shirt_path = product.photo;
        job.placements = { product.box };
        const std::optional<QSize> size = imaging::dimensions(product.photo);
        if (!size)
            return false;
        job.scale = 450.0 / size->height();
        try {
            QImage shown = mockup::render_mockup_image(job).to_qimage().convertToFormat(
                    QImage::Format_RGB32);
            QPainter painter(&shown);
            painter.setPen(QPen(QColor(20, 120, 220), 2, Qt::DashLine));
            painter.drawRect(QRectF(product.garment.topLeft() * job.scale,
                                    product.garment.size() * job.scale));
            painter.end();
            mockups.append(shown);
        } catch (const std::exception &e) {
            std::fprintf(stderr, "%s\n", e.what());
            return false;
        }
    }
    return save_side_by_side(mockups[0], mockups[1], path);
}

bool save(const QImage &image, const QString &path, const char *format, int quality)
{
    QImageWriter writer(path, format);
    writer.setQuality(quality);
    if (!writer.write(image)) {
        std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(path),
                     qPrintable(writer.errorString()));
        return false;
    }
    return true;
}

QImage draw_star_logo(int size, bool transparent, const QColor &outline = QColor(40, 40, 40),
                      const QColor &ink = QColor(30, 30, 30))
{
    QImage image(size * 9 / 4, size, QImage::Format_ARGB32);
    image.fill(transparent ? QColor(Qt::transparent) : QColor(Qt::white));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath star;
    const QPointF c(size * 0.5, size * 0.5);
    for (int i = 0; i < 10; ++i) {
        const double r = (i % 2 ? 0.2 : 0.45) * size;
        const double a = -M_PI / 2 + i * M_PI / 5;
        const QPointF p(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
        i == 0 ? star.moveTo(p) : star.lineTo(p);
    }
    star.closeSubpath();
    painter.fillPath(star, QColor(255, 140, 0));
    painter.setPen(QPen(outline, size * 0.03));
    painter.drawPath(star);
    painter.setPen(ink);
    QFont font(QStringLiteral("sans-serif"));
    font.setPixelSize(size * 0.24);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRectF(size * 0.95, 0, size * 1.3, size), Qt::AlignVCenter | Qt::AlignLeft,
                     QStringLiteral("STAR\nGOODS"));
    return image;
}

QImage draw_badge_logo(int size)
{
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(QColor(20, 60, 120));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, size * 0.04));
    painter.drawEllipse(QRectF(size * 0.1, size * 0.1, size * 0.8, size * 0.8));
    QFont font(QStringLiteral("sans-serif"));
    font.setPixelSize(size * 0.22);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, QStringLiteral("EST\n2026"));
    return image;
}

// A vector logo in Encapsulated PostScript: a green leaf with a dark outline.
bool write_eps_logo(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QTextStream out(&file);
    out << "%!PS-Adobe-3.0 EPSF-3.0\n"
           "%%BoundingBox: 0 0 200 120\n"
           "%%Title: Leaf logo\n"
           "%%EndComments\n"
           "newpath 20 60 moveto 60 120 140 120 180 60 curveto\n"
           "140 0 60 0 20 60 curveto closepath\n"
           "gsave 0.18 0.62 0.30 setrgbcolor fill grestore\n"
           "4 setlinewidth 0.08 0.25 0.12 setrgbcolor stroke\n"
           "newpath 30 60 moveto 170 60 lineto 3 setlinewidth 0.9 0.97 0.9 setrgbcolor stroke\n"
           "%%EOF\n";
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    const bool picture = argc == 4 && qstrcmp(argv[2], "--corner-pin-picture") == 0;
    const bool variants_picture = argc == 4 && qstrcmp(argv[2], "--variants-picture") == 0;
    const bool garment_picture = argc == 4 && qstrcmp(argv[2], "--garment-picture") == 0;
    if (argc != 2 && !picture && !variants_picture && !garment_picture) {
        std::fprintf(stderr,
                     "usage: make_samples <output folder> [--corner-pin-picture <file.jpg> | "
                     "--variants-picture <file.jpg> | --garment-picture <file.jpg>]\n");
        return 2;
    }
    const QDir root(QString::fromLocal8Bit(argv[1]));
    if (!root.mkpath(QStringLiteral("products")) || !root.mkpath(QStringLiteral("logos"))) {
        std::fprintf(stderr, "cannot create the output folders\n");
        return 1;
    }

    const Garment garments[] = {
        { "tee-white", QColor(238, 238, 236), 1200, 1500, "jpg", false },
        { "tee-black", QColor(42, 42, 46), 1200, 1500, "jpg", false },
        { "tee-red", QColor(186, 36, 42), 1200, 1500, "jpg", false },
        { "tee-navy", QColor(30, 44, 92), 900, 1200, "webp", false },
        { "longsleeve-heather", QColor(150, 152, 156), 900, 1200, "png", true },
        { "longsleeve-forest", QColor(38, 92, 58), 1200, 1500, "jpg", true },
        { "tee-sunflower", QColor(240, 190, 40), 900, 1200, "webp", false },
        { "tee-creased", QColor(214, 216, 220), 1200, 1500, "jpg", false, true },
    };
    int variant = 1;
    bool ok = true;
    for (const Garment &garment : garments) {
        const QImage image = draw_garment(garment, variant++);
        const QString path = root.filePath(
                QStringLiteral("products/%1.%2")
                        .arg(QLatin1String(garment.name), QLatin1String(garment.format)));
        ok &= save(image, path, garment.format, qstrcmp(garment.format, "png") == 0 ? 0 : 85);
    }

    ok &= save(draw_star_logo(300, true), root.filePath(QStringLiteral("logos/star-goods.png")),
               "png", 0);
    ok &= save(draw_badge_logo(400), root.filePath(QStringLiteral("logos/badge-2026.jpg")), "jpg",
               92);
    ok &= write_eps_logo(root.filePath(QStringLiteral("logos/leaf.eps")));
    ok &= save(draw_tote(variant++), root.filePath(QStringLiteral("products/tote-angled.jpg")),
               "jpg", 85);
    if (ok && picture)
        ok &= write_corner_pin_picture(root, QString::fromLocal8Bit(argv[3]));
    if (ok && variants_picture)
        ok &= write_variants_picture(root, QString::fromLocal8Bit(argv[3]));
    if (ok && garment_picture)
        ok &= write_garment_picture(root, QString::fromLocal8Bit(argv[3]));
    return ok ? 0 : 1;
}
