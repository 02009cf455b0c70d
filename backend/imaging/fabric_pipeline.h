#pragma once

// Private to the image layer: the printing of layers onto a photo as a lazy libvips image, used by
// compose(). Nothing outside backend/imaging includes this header.

#include "imaging/compose.h"
#include "imaging/vips_image.h"

#include <QRect>

namespace imaging::detail {

// The layers printed onto `photo` in order, each as its finish says. Layers that are all Flat go
// through layers_over() alone, so their pixels are exactly its own, streamed. Otherwise the photo
// still streams, read once and in order by a thread of its own a little ahead of the rows asked
// for: the bands of rows that prints which are not Flat reach (their rectangle, the folds' margin
// and the smoothing around it) are held in memory while they are printed, with every layer that
// shares a row with them in its order; Flat layers elsewhere go through layers_over(). The image
// is meant to be evaluated once: its rows are let go as they are handed on.
[[nodiscard]] vips::VImage print_layers(const vips::VImage &photo, const QList<Layer> &layers);

// "Over" on straight alpha of `count` pixels of `s` (3 or 4 bands) onto `d` (3 or 4 bands), as
// layers_over() blends them (layering.cpp).
void over_row(uchar *d, int d_bands, const uchar *s, int s_bands, int count);

} // namespace imaging::detail
