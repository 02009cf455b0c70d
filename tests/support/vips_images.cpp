/*
 * Copies a QImage into libvips as packed 8-bit RGB, and reads a libvips image's computed pixels
 * back as bytes.
 */
#include "vips_images.h"

#include <cstring>
#include <vector>

vips::VImage vips_from_qimage(const QImage &image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    // QImage pads its scan lines, so rows are copied one by one into a buffer packed at width * 3
    // bytes per row.
    std::vector<uchar> packed(size_t(rgb.width()) * rgb.height() * 3);
    for (int y = 0; y < rgb.height(); ++y)
        std::memcpy(packed.data() + size_t(y) * rgb.width() * 3, rgb.constScanLine(y),
                    size_t(rgb.width()) * 3);
    VipsImage *copy = vips_image_new_from_memory_copy(packed.data(), packed.size(), rgb.width(),
                                                      rgb.height(), 3, VIPS_FORMAT_UCHAR);
    // This copy only tags the interpretation as sRGB.
    return vips::VImage(copy).copy(
            vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

QByteArray bytes_of(const vips::VImage &image)
{
    const vips::VImage memory = image.copy_memory();
    return QByteArray(static_cast<const char *>(memory.data()),
                      qsizetype(VIPS_IMAGE_SIZEOF_LINE(memory.get_image())) * memory.height());
}
