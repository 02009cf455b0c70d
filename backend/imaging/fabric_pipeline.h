#pragma once

// Private to the image layer: the printing of layers onto a photo as a lazy libvips image, used by
// compose(). Nothing outside backend/imaging includes this header.

#include "imaging/compose.h"
#include "imaging/vips_image.h"

#include <QRect>

namespace imaging::detail {

// The layers printed onto `photo` in order, each as its finish says. Layers that are all Flat go
// through layers_over() alone, so their pixels are exactly its own, streamed. Otherwise the photo
// is first decoded into memory (a Fabric print reads the photo around each of its pixels and
// under all of it, which a decoder reading each line once cannot serve), runs of Flat layers
// still go through layers_over(), and the others are printed with libvips operations on the part
// of the photo they cover.
[[nodiscard]] vips::VImage print_layers(const vips::VImage &photo, const QList<Layer> &layers);

} // namespace imaging::detail
