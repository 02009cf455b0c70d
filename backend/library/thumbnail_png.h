#pragma once

#include <QByteArray>
#include <QImage>

// Encodes `image` as a PNG, with every text the image carries (QImage::text) as a text chunk:
// eight bits a sample, RGB or, when the image has an alpha channel, RGBA (not premultiplied).
// The rows are stored unfiltered and undeflated. A thumbnail of a photo barely deflates, and
// choosing filters and deflating cost more than decoding the photo at an eighth of its size
// does; reading the file back is quicker too. An empty result for a null image.
[[nodiscard]] QByteArray encode_stored_png(const QImage &image);
