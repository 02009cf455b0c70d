#pragma once

// Small helpers shared by the image layer's tests: probe pixels, generated pictures, and
// hand-made file headers.

#include "imaging/image.h"

#include "hostile_samples.h"

#include <QBuffer>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QString>
#include <QtEndian>

#include <cstdlib>

namespace fixtures {

struct Rgba
{
    int r = 0, g = 0, b = 0, a = 255;
};

inline Rgba pixel(const QImage &image, int x, int y)
{
    const QImage rgba = image.format() == QImage::Format_RGBA8888
            ? image
            : image.convertToFormat(QImage::Format_RGBA8888);
    const uchar *p = rgba.constScanLine(y) + x * 4;
    return { p[0], p[1], p[2], p[3] };
}

inline Rgba pixel(const imaging::Image &image, int x, int y)
{
    const QImage q = image.to_qimage();
    if (image.bands() == 3) {
        const uchar *p = q.constScanLine(y) + x * 3;
        return { p[0], p[1], p[2], 255 };
    }
    return pixel(q, x, y);
}

inline bool close(const Rgba &got, const Rgba &want, int tolerance, bool check_alpha = true)
{
    return std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance
            && std::abs(got.b - want.b) <= tolerance
            && (!check_alpha || std::abs(got.a - want.a) <= tolerance);
}

inline QByteArray describe(const Rgba &got, const Rgba &want)
{
    return QStringLiteral("got (%1, %2, %3, %4), want (%5, %6, %7, %8)")
            .arg(got.r)
            .arg(got.g)
            .arg(got.b)
            .arg(got.a)
            .arg(want.r)
            .arg(want.g)
            .arg(want.b)
            .arg(want.a)
            .toUtf8();
}

// Left half one colour, right half another: enough to see turns and flips.
inline QImage two_halves(int width, int height, const QColor &left, const QColor &right,
                         QImage::Format format = QImage::Format_ARGB32)
{
    QImage image(width, height, format);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelColor(x, y, x < width / 2 ? left : right);
    return image;
}

inline imaging::Image solid(int width, int height, const Rgba &colour)
{
    QImage image(width, height, QImage::Format_RGBA8888);
    image.fill(QColor(colour.r, colour.g, colour.b, colour.a));
    return imaging::Image::from_qimage(image);
}

inline bool write_file(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

inline QByteArray read_file(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A PNG chunk with its length and CRC; a few hundred bytes that declare a width x height RGBA
// PNG (what a decoder bomb looks like); a small real JPEG that declares width x height.
using samples::jpeg_declaring;
using samples::png_chunk;
using samples::png_declaring;

// A valid 8 x 8 RGBA PNG with a text chunk that claims 2 GB while holding a few bytes, placed
// before or after the pixel data.
inline QByteArray png_with_lying_chunk(bool after_pixels)
{
    QByteArray header(13, '\0');
    qToBigEndian<quint32>(8, header.data());
    qToBigEndian<quint32>(8, header.data() + 4);
    header[8] = 8;
    header[9] = 6;
    QByteArray rows;
    for (int y = 0; y < 8; ++y)
        rows += '\0' + QByteArray(32, '\x7f'); // filter type "none", then the row
    const QByteArray pixels = png_chunk("IDAT", qCompress(rows).mid(4));
    QByteArray text = png_chunk("tEXt", QByteArray("Comment\0hello", 13));
    qToBigEndian<quint32>(0x7FFFFFF0u, text.data());
    const QByteArray start = QByteArray("\x89PNG\r\n\x1a\n", 8) + png_chunk("IHDR", header);
    return start + (after_pixels ? pixels + text : text + pixels) + png_chunk("IEND", {});
}

} // namespace fixtures

Q_DECLARE_METATYPE(fixtures::Rgba)
