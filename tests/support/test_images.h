#pragma once

// Images the tests generate on the fly, in a temporary folder.

#include <QColor>
#include <QImage>
#include <QString>

// Writes a `width` x `height` image filled with `color` (alpha kept for PNG) to `path`, in the
// format its extension names; returns `path`.
QString write_solid_image(const QString &path, int width, int height, const QColor &color);

// Writes a photo-like image (gradients and noise) of the given size; returns `path`.
QString write_photo_like_image(const QString &path, int width, int height, int variant = 1);
