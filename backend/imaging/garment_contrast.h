#pragma once

// How well a logo reads on the garment under its box: the garment's colour (the median of the
// photo under the box, in linear light), and the share of a logo's opaque pixels that stand out
// from it by at least the WCAG contrast for graphics (3:1). The light or dark variant of a logo is
// chosen by these shares. Pure functions on pixels already decoded, so they run on any thread.
//
// The photo is read in square blocks, each the mean of its pixels: the window (over the whole
// photo, once per product) and the export (over the blocks under its boxes only, from the photo it
// decodes for the mockup) read the same blocks of the same pixels, so they choose alike.

#include "imaging/image.h"

#include <QImage>
#include <QPointF>
#include <QRect>
#include <QRgb>
#include <QSizeF>

#include <optional>

namespace garment_contrast {

// The WCAG contrast a graphic needs against what is around it.
inline constexpr double GRAPHICS_CONTRAST = 3.0;
// The relative luminance at which black and white give the same contrast: above it, dark ink
// reads better.
inline constexpr double EQUAL_CONTRAST_LUMINANCE = 0.179;
// Below this share of a logo's pixels at GRAPHICS_CONTRAST, the box is marked low-contrast.
inline constexpr double LOW_CONTRAST_SHARE = 0.60;
// A pixel of a logo at least this opaque counts as ink.
inline constexpr int OPAQUE_ALPHA = 128;

// The WCAG relative luminance of an 8-bit sRGB colour, 0 (black) to 1 (white).
[[nodiscard]] double relative_luminance(QRgb colour);
// The WCAG contrast ratio of two relative luminances, 1 to 21, whichever is the lighter.
[[nodiscard]] double contrast_ratio(double a, double b);

// The photo is read in blocks of the fewest pixels a side that bring its longer side to at most
// this many blocks.
inline constexpr int SAMPLE_SIDE = 512;

// The side of the blocks a photo of `size` is read in.
[[nodiscard]] int sample_block(QSize size);
// How many blocks a photo of `size` has each way (the last ones cut by its edges).
[[nodiscard]] QSize block_grid(QSize size);

// Each pixel the mean of one `block` x `block` square of `photo` (8-bit, three or four bands; the
// alpha band is not read), rounded, for the blocks in `blocks` (in blocks, within the photo's
// grid); a block cut by the photo's edge is the mean of the pixels it has. A null image when
// `blocks` holds none.
[[nodiscard]] QImage block_means(const imaging::Image &photo, int block, QRect blocks);

// The blocks (of a grid of `grid` blocks, `scale` of them per photo pixel) that garment_colour()
// reads for the box; empty when the box lies wholly off the photo.
[[nodiscard]] QRect blocks_under(QSize grid, double scale, QPointF center, QSizeF size,
                                 double rotation);

// The garment's colour under a box of `size` centred at `center`, turned by `rotation` degrees
// clockwise, all in the photo's pixels, read from `photo` (the photo brought down to `scale` of
// its size): each channel's median in linear light over the photo's pixels whose centres lie in
// the turned box, back in sRGB. Only pixels of the photo count: no value when none lies under the
// box.
[[nodiscard]] std::optional<QRgb> garment_colour(const QImage &photo, double scale, QPointF center,
                                                 QSizeF size, double rotation);
// The same, read from `sample`: the part of a photo of `grid` blocks (as brought down by
// block_means(), `scale` blocks per photo pixel) whose top-left block is `origin`. The sample must
// hold every block blocks_under() names for the box; the result is then the one the whole grid
// gives.
[[nodiscard]] std::optional<QRgb> garment_colour(const QImage &sample, QPoint origin, QSize grid,
                                                 double scale, QPointF center, QSizeF size,
                                                 double rotation);

// The share (0 to 1) of `logo`'s opaque pixels whose contrast with `garment` is at least
// GRAPHICS_CONTRAST; no value for a logo with no opaque pixel.
[[nodiscard]] std::optional<double> readable_share(const QImage &logo, QRgb garment);

// A logo's variants: dark ink made for light garments, light ink made for dark garments.
enum class Variant { ForLightGarments, ForDarkGarments };

struct Choice
{
    Variant variant = Variant::ForLightGarments;
    double for_light_share = 0;
    double for_dark_share = 0;
    // Even the chosen variant has less than LOW_CONTRAST_SHARE of its pixels readable.
    bool low_contrast = false;
};

// The variant with the larger readable share wins. On equal shares, the dark ink (the variant for
// light garments) on a garment whose luminance is above EQUAL_CONTRAST_LUMINANCE, the light ink
// otherwise.
[[nodiscard]] Choice choose(double for_light_share, double for_dark_share, QRgb garment);

} // namespace garment_contrast
