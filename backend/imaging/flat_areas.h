#pragma once

// Private to the image layer: resampling that skips the flat areas of a picture.
//
// A logo is mostly flat colour and clear background. Resampling such an area with any of the
// layer's filters gives the same pixel all over it, so those areas are filled with that pixel and
// only the rest is resampled. The result is the resampled image, pixel for pixel.

#include <vips/vips8>

#include <functional>

namespace imaging::detail {

// The rectangle of source pixels an output rectangle is made from, in the source's coordinates.
// It may reach beyond the source.
using Footprint = std::function<VipsRect(const VipsRect &output)>;

// What lies beyond the source's edges for the resampling: copies of its edge pixels, or clear
// pixels (alpha 0).
enum class Beyond { EdgeCopies, Clear };

// `made`, resampled from `source` (8-bit, 3 or 4 bands, in memory), as a lazy image equal to it
// pixel for pixel: where an output tile's footprint holds one colour only (clear pixels count as
// one colour whatever their red, green and blue), the tile is filled with the pixel `made` gives
// for that colour. Every filter the layer resamples with (premultiplied when there is alpha) maps
// such an area to one pixel; a footprint must be wide enough for the filter's reach.
[[nodiscard]] vips::VImage with_flat_areas_filled(const vips::VImage &made,
                                                  const vips::VImage &source, Footprint footprint,
                                                  Beyond beyond);

// Footprints of the layer's resampling, by axis, for an output [lo, hi) pixel span.
struct Span
{
    double lo;
    double hi;
};

// A reduction by `shrink` (> 1) with Lanczos3 after libvips' integer box shrink.
[[nodiscard]] Span reduced_span(int lo, int hi, double shrink);

// An enlargement (or a size kept) by `scale` >= 1 with the bicubic filter, output pixel x taken
// from input (x - offset) / scale.
[[nodiscard]] Span enlarged_span(int lo, int hi, double scale, double offset);

// The source pixels resample_to() reads for the output span [lo, hi) of an axis scaled by
// `scale` (output size over input size), while the other axis is scaled by `other`.
[[nodiscard]] Span resampled_span(int lo, int hi, double scale, double other);

} // namespace imaging::detail
