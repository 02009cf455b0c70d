#pragma once

// Images the tests generate on the fly, in a temporary folder.

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QSize>
#include <QString>

// Writes a `width` x `height` image filled with `color` (alpha kept for PNG) to `path`, in the
// format its extension names; returns `path`.
QString write_solid_image(const QString &path, int width, int height, const QColor &color);

// A studio photo of `size`: a tee of `colour` drawn with its outline filling `garment` (sleeves
// out to the sides, the body below), on a light backdrop that darkens a little towards the bottom.
[[nodiscard]] QImage tee_photo(const QSize &size, const QRectF &garment, const QColor &colour);

// Writes a photo-like image (gradients and noise) of the given size; returns `path`.
QString write_photo_like_image(const QString &path, int width, int height, int variant = 1);

// Where the weight of one channel (0 red to 3 alpha) of an image lies: its weighted mean position,
// in pixel coordinates with pixel centres on whole numbers, and its total in full-valued pixels.
struct Centroid
{
    double x = 0;
    double y = 0;
    double mass = 0;
};
[[nodiscard]] Centroid centroid_of(const QImage &image, int channel);
