#pragma once

// Hands a QImage to libvips, so that tests can write what Qt cannot (CMYK, grey with alpha, an
// orientation tag).

#include <QByteArray>
#include <QImage>

#include <vips/vips8>

// The image's colours as a three-band 8-bit sRGB libvips image (alpha dropped).
[[nodiscard]] vips::VImage vips_from_qimage(const QImage &image);

// Every byte of the image's pixels, computed into memory, row after row.
[[nodiscard]] QByteArray bytes_of(const vips::VImage &image);
