#pragma once

// Laying a picture onto any convex quadrilateral: the projective map (homography) that takes a
// rectangle's corners onto four points, and the pass that resamples a logo through it.

#include "imaging/image.h"

#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSizeF>

#include <array>
#include <optional>

namespace imaging {

// A projective map of the plane: (x, y) goes to ((m0 x + m1 y + m2) / w, (m3 x + m4 y + m5) / w)
// with w = m6 x + m7 y + m8.
struct Homography
{
    std::array<double, 9> m = { 1, 0, 0, 0, 1, 0, 0, 0, 1 };

    [[nodiscard]] QPointF map(QPointF p) const;
    // The map back; nothing when it has none (the points it was made from were collapsed).
    [[nodiscard]] std::optional<Homography> inverted() const;
};

// The map taking the rectangle (0, 0)-(size) onto `corners`: its top-left, top-right,
// bottom-right and bottom-left corners onto corners 0 to 3. Nothing when three of the corners lie
// on a line or the size is empty.
[[nodiscard]] std::optional<Homography> rectangle_to_quad(QSizeF size,
                                                          const std::array<QPointF, 4> &corners);

// The sides of the picture a rectangle makes when laid onto `corners`: the longer of each pair
// of opposite sides, rounded up, at least one pixel.
[[nodiscard]] QSize landing_size(const std::array<QPointF, 4> &corners);

// The copy of a logo that a resize to about `wanted` makes for the pass below: the logo with a
// transparent margin on the sides it reduces, resized as a whole, so that the reduction sees
// transparency beyond the logo's edges (as the sampling does) instead of copies of its edge
// pixels, which would hold a detail on the edge up to half a pixel of the copy inward. `margin` is
// in the logo's pixels on each side, `size` the copy's, `logo` where the logo's rectangle lies in
// the copy.
struct Resampling
{
    QSize margin;
    QSize size;
    QRectF logo;
};
[[nodiscard]] Resampling resampling_with_margin(QSize logo, QSize wanted);

// `image` laid onto `corners` (coordinates of the output, whose pixel (x, y) covers x to x + 1):
// its outer corners land on them. The part of the output inside `area` is returned, 4 bands,
// straight alpha, transparent outside the quadrilateral. The image is first brought to
// landing_size() as resize() does, a reduced side with the margin resampling_with_margin() gives
// (held to the larger of the image and twice the area in pixels, for corners far beyond the
// output), so that a strong reduction does not alias (the map alone does not filter) and an
// enlarged logo's edges stay as soft as a turned logo's; each output pixel's centre is then taken
// back through the map and sampled bicubically on premultiplied colours as rotate() samples
// (Catmull-Rom, the position taken to the nearest 64th of a pixel, the colours divided by the
// alpha the filter gave before it is clipped), pixels beyond the image transparent, which softens
// the edges over about a pixel as a turn's are: corners where rotate() puts a turned logo's give
// its pixels within a level. A null image when `area` is empty, the corners are not a usable
// shape, or libvips fails.
[[nodiscard]] Image pinned(const Image &image, const std::array<QPointF, 4> &corners, QRect area);

} // namespace imaging
