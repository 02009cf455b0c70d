/*
 * Draws and writes the synthetic pictures that the tests load, and measures where one channel's
 * weight lies in an image. The writers save through QImage::save, which picks the format from the
 * path's extension, and then return the path.
 */
#include "test_images.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPolygonF>
#include <QRandomGenerator>

#include <algorithm>

QImage tee_photo(const QSize &size, const QRectF &garment, const QColor &colour)
{
    QImage photo(size, QImage::Format_RGB32);
    QPainter painter(&photo);
    QLinearGradient sweep(0, 0, 0, size.height());
    sweep.setColorAt(0, QColor(236, 235, 231));
    sweep.setColorAt(1, QColor(219, 218, 214));
    painter.fillRect(photo.rect(), sweep);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    // Ten points of a tee outline in a unit box, clockwise from the left of the collar through the
    // right sleeve, the hem and the left sleeve; each point is scaled into garment.
    const QPointF unit[]
            = { { 0.35, 0.0 }, { 0.65, 0.0 }, { 1.0, 0.18 }, { 0.88, 0.40 }, { 0.8, 0.33 },
                { 0.8, 1.0 },  { 0.2, 1.0 },  { 0.2, 0.33 }, { 0.12, 0.40 }, { 0.0, 0.18 } };
    QPolygonF outline;
    for (const QPointF &p : unit)
        outline << QPointF(garment.x() + p.x() * garment.width(),
                           garment.y() + p.y() * garment.height());
    painter.drawPolygon(outline);
    painter.end();
    return photo;
}

QString write_solid_image(const QString &path, int width, int height, const QColor &color)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(color);
    image.save(path, nullptr, 95);
    return path;
}

QString write_photo_like_image(const QString &path, int width, int height, int variant)
{
    QImage image(width, height, QImage::Format_RGB32);
    // Seeding by variant makes the noise repeat, so the same arguments always produce the same
    // pixels before saving.
    QRandomGenerator random(static_cast<quint32>(variant));
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int noise = static_cast<int>(random.bounded(32));
            // Red ramps across the width and green down the height, and blue is set by variant
            // (168 for variant 1). Noise below 32 is added and wraps modulo 256. max(1, ...) keeps
            // a one-pixel side from dividing by zero.
            line[x] = qRgb((x * 255 / std::max(1, width - 1) + noise) % 256,
                           (y * 255 / std::max(1, height - 1) + noise) % 256,
                           (128 + variant * 40 + noise) % 256);
        }
    }
    image.save(path, nullptr, 90);
    return path;
}

Centroid centroid_of(const QImage &image, int channel)
{
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    double sum = 0;
    double sum_x = 0;
    double sum_y = 0;
    for (int y = 0; y < rgba.height(); ++y) {
        const uchar *line = rgba.constScanLine(y);
        for (int x = 0; x < rgba.width(); ++x) {
            const double value = line[x * 4 + channel];
            sum += value;
            sum_x += value * x;
            sum_y += value * y;
        }
    }
    // An all-zero channel returns the zero centroid instead of dividing by zero.
    if (sum <= 0)
        return {};
    return { sum_x / sum, sum_y / sum, sum / 255.0 };
}
