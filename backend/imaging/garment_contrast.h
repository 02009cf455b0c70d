#pragma once

// How well a logo reads on the garment under its box: the garment's colour (the median of the
// photo under the box, in linear light), and the share of a logo's opaque pixels that stand out
// from it by at least the WCAG contrast for graphics (3:1). The light or dark variant of a logo is
// chosen by these shares. Pure functions on pixels already decoded (at reduced size), so they run
// on any thread.

#include <QImage>
#include <QPointF>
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

// The garment's colour under a box of `size` centred at `center`, turned by `rotation` degrees
// clockwise, all in the photo's pixels, read from `photo` (the photo brought down to `scale` of
// its size): each channel's median in linear light over the photo's pixels whose centres lie in
// the turned box, back in sRGB. Only pixels of the photo count: no value when none lies under the
// box.
[[nodiscard]] std::optional<QRgb> garment_colour(const QImage &photo, double scale, QPointF center,
                                                 QSizeF size, double rotation);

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
