#pragma once

// How a layer is printed onto the photo beneath it. Flat lays it over the photo as it is. Fabric
// lets the photo show through, as ink on cloth would (docs/fabric-finish.md):
//  - shading: the print darkens where the photo is darker than its own mean brightness under the
//    print and brightens where it is lighter, by multiplying the print's colours (dark colours
//    stay dark under a highlight; a shadow never takes more than FABRIC_MAX_DARKENING of them);
//  - folds: the print is moved along the photo's creases, at most fold_shift_limit() pixels, by a
//    map made from the photo's brightness smoothed over fold_smoothing() pixels;
//  - texture: a share (FABRIC_TEXTURE) of the photo's finer detail shows through the print.
// `fabric` scales all three from nothing (0) to the full effect (1). `opacity` then mixes the
// printed layer with what lies beneath it.

#include <QSize>

namespace imaging {

struct PrintFinish
{
    double fabric = 0.0; // 0 to 1
    double opacity = 1.0; // 0 to 1

    // Whether the layer goes plainly "over" the photo.
    [[nodiscard]] bool is_flat() const { return fabric <= 0.0 && opacity >= 1.0; }
};

// At full strength, the print moves at most this share of its shorter side along the folds.
inline constexpr double FABRIC_FOLD_SHIFT = 0.01;
// The brightness is smoothed over this share of the print's shorter side (at least one pixel)
// before it shades or moves the print, so that the photo's noise does not.
inline constexpr double FABRIC_SMOOTHING = 0.01;
// At full strength, the share of the photo's fine texture added to the shading.
inline constexpr double FABRIC_TEXTURE = 0.5;
// At full strength, the print's colours are multiplied by at least 1 - this and at most 1 + that.
inline constexpr double FABRIC_MAX_DARKENING = 0.7;
inline constexpr double FABRIC_MAX_BRIGHTENING = 0.6;
// A photo darker than this on average (0 to 255) counts as this dark: a nearly black garment
// shades by its folds, not by its noise.
inline constexpr double FABRIC_MIN_MEAN = 16.0;

// How far, in pixels, a print of `print` size moves at most at strength `fabric` (0 to 1).
[[nodiscard]] double fold_shift_limit(QSize print, double fabric);
// Over how many pixels (a Gaussian's sigma) the brightness is smoothed for a print of that size.
[[nodiscard]] double fold_smoothing(QSize print);

} // namespace imaging
