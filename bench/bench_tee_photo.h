#pragma once

// A studio-like photo of a tee for the garment benchmarks: a vignetted backdrop, a soft shadow
// under the hem, the tee lit from above, drawn at a fifth of the size and written as a JPEG at
// full size with grain of its own on every pixel, so the file carries a real photo's entropy.

#include "bench_photo.h"

#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <QRectF>
#include <QString>

#include <algorithm>
#include <cmath>

namespace bench {

// How a tee is framed: its height as a share of the photo's, and its centre as fractions of the
// photo.
struct TeeFraming
{
    double height = 0.7;
    QPointF center { 0.5, 0.5 };
};

// Writes the tee photo to `path`; `drawn` gets the tee's box as fractions of the photo, and
// `grain_key` picks the fabric's grain. False when the file could not be written.
inline bool write_tee_photo(const QString &path, int width, int height,
                            const QColor &garment_colour, const QColor &backdrop, QRectF *drawn,
                            const TeeFraming &framing = {}, quint32 grain_key = 11)
{
    const int scale = 5;
    QImage small(width / scale, height / scale, QImage::Format_RGB32);
    QPainter painter(&small);
    painter.setRenderHint(QPainter::Antialiasing);
    QRadialGradient vignette(QPointF(small.width() / 2.0, small.height() / 2.0),
                             std::hypot(small.width(), small.height()) / 1.6);
    vignette.setColorAt(0, backdrop.lighter(106));
    vignette.setColorAt(1, backdrop.darker(118));
    painter.fillRect(small.rect(), vignette);

    const double tall = small.height() * framing.height, wide = tall * 0.9;
    const QPointF origin(small.width() * framing.center.x() - wide / 2,
                         small.height() * framing.center.y() - tall / 2);
    QPainterPath tee;
    tee.moveTo(0.38, 0.08);
    tee.cubicTo(0.43, 0.15, 0.57, 0.15, 0.62, 0.08);
    tee.lineTo(0.78, 0.13);
    tee.lineTo(0.93, 0.30);
    tee.lineTo(0.82, 0.38);
    tee.lineTo(0.74, 0.32);
    tee.lineTo(0.77, 1.0);
    tee.lineTo(0.23, 1.0);
    tee.lineTo(0.26, 0.32);
    tee.lineTo(0.18, 0.38);
    tee.lineTo(0.07, 0.30);
    tee.lineTo(0.22, 0.13);
    tee.closeSubpath();
    QTransform place;
    place.translate(origin.x(), origin.y());
    place.scale(wide, tall);
    const QPainterPath shape = place.map(tee);

    QRadialGradient shadow(QPointF(origin.x() + wide / 2, origin.y() + tall), wide * 0.45);
    shadow.setColorAt(0, QColor(0, 0, 0, 50));
    shadow.setColorAt(1, QColor(0, 0, 0, 0));
    painter.save();
    painter.scale(1.0, 0.12);
    painter.translate(0, (origin.y() + tall) / 0.12 - (origin.y() + tall));
    painter.fillRect(QRectF(origin.x(), origin.y() + tall - wide * 0.45, wide, wide * 0.9), shadow);
    painter.restore();
    QLinearGradient light(0, origin.y(), 0, origin.y() + tall);
    light.setColorAt(0, garment_colour.lighter(104));
    light.setColorAt(1, garment_colour.darker(108));
    painter.fillPath(shape, light);
    painter.setPen(QPen(garment_colour.darker(120), 1.5));
    painter.drawPath(shape);
    painter.end();
    const QRectF box = shape.boundingRect();
    *drawn = QRectF(box.x() / small.width(), box.y() / small.height(), box.width() / small.width(),
                    box.height() / small.height());

    QRandomGenerator random(grain_key);
    return write_jpeg(path, width, height, [&](int y, JSAMPLE *row) {
        const auto *source = reinterpret_cast<const QRgb *>(
                small.constScanLine(std::min(y / scale, small.height() - 1)));
        for (int x = 0; x < width; ++x) {
            const QRgb pixel = source[std::min(x / scale, small.width() - 1)];
            const int grain = int(random.bounded(9)) - 4;
            row[size_t(x) * 3 + 0] = JSAMPLE(std::clamp(qRed(pixel) + grain, 0, 255));
            row[size_t(x) * 3 + 1] = JSAMPLE(std::clamp(qGreen(pixel) + grain, 0, 255));
            row[size_t(x) * 3 + 2] = JSAMPLE(std::clamp(qBlue(pixel) + grain, 0, 255));
        }
    });
}

} // namespace bench
