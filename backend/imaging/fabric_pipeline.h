#pragma once

// Private to the image layer: the printing of layers onto a photo as a lazy libvips image, used by
// compose(). Nothing outside backend/imaging includes this header.

#include "imaging/compose.h"
#include "imaging/vips_image.h"

#include <QRect>

#include <functional>
#include <vector>

namespace imaging::detail {

// The mean brightness (0 to 255, Rec. 709 weights on the sRGB values) of `photo` inside each of
// `rects`, from a copy of the photo file decoded at an eighth of `size` or less (cheap for a
// JPEG, which decodes at that scale directly). The photo is brought to `size` as compose() brings
// it. No value when the file cannot be read so.
[[nodiscard]] std::optional<std::vector<double>>
mean_brightness_in(const QString &photo_path, QSize size, const std::vector<QRect> &rects);

// The layers printed onto `photo` in order, each as its finish says; a run of Flat layers goes
// through layers_over() unchanged, so layers that are all Flat give exactly its pixels. `means`
// gives the photo's mean brightness under each rectangle asked for (called only when a layer is
// not Flat, once, with every such layer's rectangle); when it gives nothing, the means are read
// from `photo` itself, which suits a photo held in memory (a file streamed in order would be read
// twice).
[[nodiscard]] vips::VImage
print_layers(const vips::VImage &photo, const QList<Layer> &layers,
             const std::function<std::vector<double>(const std::vector<QRect> &)> &means);

} // namespace imaging::detail
