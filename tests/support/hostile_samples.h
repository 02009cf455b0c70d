#pragma once

// Files that real photos and damaged or hostile files look like, made in memory: the real-photo
// quirks a decoder must accept (bytes after the end marker, an EXIF thumbnail, an MPF second
// image, restart markers, progressive and arithmetic coding, CMYK), the damage it must refuse,
// and files that declare far more pixels than they hold. Shared by the tests and the fuzzing
// seed corpus (fuzz/make_seeds.cpp).

#include <QByteArray>
#include <QList>
#include <QString>

namespace samples {

struct Sample
{
    QString name; // a file name, with the extension the file would have
    QByteArray bytes;
};

// A photo-like 320 x 240 JPEG (gradients and noise), baseline, quality 90.
[[nodiscard]] QByteArray photo_jpeg();

// JPEG files as cameras and editors write them; every one decodes in full.
[[nodiscard]] QList<Sample> real_photo_jpegs();

// JPEG files whose data is damaged; libjpeg decodes each with "Corrupt JPEG data" warnings or
// stops short.
[[nodiscard]] QList<Sample> damaged_jpegs();

// A PNG chunk of `type` holding `data`, with its length and CRC.
[[nodiscard]] QByteArray png_chunk(const QByteArray &type, const QByteArray &data);
// A PNG of a few hundred bytes that declares width x height RGBA pixels.
[[nodiscard]] QByteArray png_declaring(quint32 width, quint32 height);
// A lossless WebP whose header declares width x height (at most 16384 a side) and that holds
// almost nothing after it.
[[nodiscard]] QByteArray webp_declaring(int width, int height);
// A small real JPEG whose frame header is rewritten to declare width x height.
[[nodiscard]] QByteArray jpeg_declaring(quint16 width, quint16 height);

// An EPS of a 200 x 200 point page running `body`.
[[nodiscard]] QByteArray eps_with_body(const QByteArray &body);

} // namespace samples
