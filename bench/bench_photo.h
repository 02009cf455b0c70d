#pragma once

// Photo-like JPEGs for the benchmarks, written with libjpeg so that making them costs nothing of
// what is measured.

#include <QColor>
#include <QFile>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QString>

#include <jpeglib.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace bench {

// Writes a width x height RGB JPEG at quality 90; `fill_row(y, row)` fills row y (3 bytes a pixel).
inline bool write_jpeg(const QString &path, int width, int height,
                       const std::function<void(int, JSAMPLE *)> &fill_row)
{
    FILE *file = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!file)
        return false;
    jpeg_compress_struct cinfo {};
    jpeg_error_mgr jerr {};
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> row(size_t(width) * 3);
    for (int y = 0; y < height; ++y) {
        fill_row(y, row.data());
        JSAMPROW pointer = row.data();
        jpeg_write_scanlines(&cinfo, &pointer, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return std::fclose(file) == 0;
}

// Gradients with noise and a coarse check pattern: the size and entropy of a real photo.
inline bool write_noisy_photo(const QString &path, int width, int height)
{
    QRandomGenerator random(7);
    return write_jpeg(path, width, height, [&](int y, JSAMPLE *row) {
        for (int x = 0; x < width; ++x) {
            const int noise = int(random.bounded(40)) - 20;
            row[size_t(x) * 3 + 0] = JSAMPLE(std::clamp(x * 255 / width + noise, 0, 255));
            row[size_t(x) * 3 + 1] = JSAMPLE(std::clamp(y * 255 / height + noise, 0, 255));
            row[size_t(x) * 3 + 2]
                    = JSAMPLE(std::clamp(128 + ((x / 97 + y / 61) % 2) * 60 + noise, 0, 255));
        }
    });
}

// A 1200 x 800 PNG logo with a transparent background and soft edges: an ellipse of `colour`
// ringed in white, with the word "Tarvolin" across it when `with_text`.
inline bool write_logo(const QString &path, const QColor &colour, bool with_text = true)
{
    QImage logo(1200, 800, QImage::Format_ARGB32);
    logo.fill(Qt::transparent);
    QPainter painter(&logo);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(colour);
    painter.setPen(QPen(Qt::white, 24));
    painter.drawEllipse(QRect(60, 60, 1080, 680));
    if (with_text) {
        painter.setFont(QFont(QStringLiteral("Sans"), 120, QFont::Bold));
        painter.drawText(logo.rect(), Qt::AlignCenter, QStringLiteral("Tarvolin"));
    }
    painter.end();
    return logo.save(path, "PNG");
}

} // namespace bench
