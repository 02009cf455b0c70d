#pragma once

// Private to the image layer: one layer printed onto rows of the photo, the pixel work of the
// Fabric finish (fabric_print.cpp). The reading thread of fabric_reader.cpp prepares a band's
// layers once and the pipeline's threads print them onto the strips they are asked for.

#include "imaging/compose.h"
#include "imaging/vips_image.h"

#include <QPoint>
#include <QRect>

#include <cstdint>
#include <functional>
#include <memory>

namespace imaging::detail {

// Where row `y` of the photo starts (its pixel at x = 0).
using RowOf = std::function<const uchar *(int y)>;
// Where pixel (x, y) of what is being printed on lies.
using PixelOf = std::function<uchar *(int x, int y)>;

// Where a pixel takes the print from is counted in SUBPIXELS-ths of a pixel; its shading in
// GAIN_UNIT-ths.
inline constexpr int SUBPIXEL_BITS = 7;
inline constexpr int SUBPIXELS = 1 << SUBPIXEL_BITS;
inline constexpr int GAIN_BITS = 12;
inline constexpr int GAIN_UNIT = 1 << GAIN_BITS;
// A bilinear sum of a byte times its weights: the weights of a sample add up to SUBPIXELS^2.
inline constexpr int WEIGHTS = SUBPIXELS * SUBPIXELS;
// A full coverage (alpha 255 with all the weights) in the same units.
inline constexpr std::uint32_t WHOLE = 255u * WEIGHTS;

// A layer ready to be printed onto any rows of the photo, in any order, from any thread.
//
// Flat: "over", the integer blend of layering.cpp. Otherwise the print is taken from where the
// folds move it (bilinear, on premultiplied colours, so that moved edges stay clean), shaded,
// mixed by the opacity and laid over what lies beneath, in one pass per pixel. The fabric's
// brightness is read from the photo before any layer: a print underneath is not fabric.
class PreparedPrint
{
public:
    // `bounds`: the rows of the photo that `photo_row` gives, at the photo's width.
    PreparedPrint(const Layer &layer, const QRect &bounds, const RowOf &photo_row, int bands);
    ~PreparedPrint();
    PreparedPrint(const PreparedPrint &) = delete;
    PreparedPrint &operator=(const PreparedPrint &) = delete;

    // Prints onto rows [top, bottom) and columns [left, right) of what `target` gives (the
    // photo's pixels, or what earlier layers made of them), reading the photo through
    // `photo_row`.
    void print_rows(int top, int bottom, int left, int right, const PixelOf &target,
                    const RowOf &photo_row, int bands) const;

private:
    // The photo's brightness around the print, smoothed, and its mean under the print.
    class SmoothedBrightness;

    template<int BANDS>
    void print_fabric(int top, int bottom, int left, int right, const PixelOf &target,
                      const RowOf &photo_row) const;

    static constexpr auto TEXTURE = float(FABRIC_TEXTURE);

    vips::VImage print; // in memory, 4 bands
    QPoint at;
    PrintFinish finish;
    QRect area; // what it may write: its rectangle and the folds' margin, on the photo
    double strength = 0.0;
    int mix = GAIN_UNIT; // the opacity
    int border = 0; // the print's transparent border, when not Flat
    float reach = 0.0f; // the folds' largest shift, in pixels
    std::unique_ptr<const SmoothedBrightness> smooth; // when the strength is above 0
    float mean = 128.0f;
    float gain_scale = 0.0f;
    float low = 1.0f;
    float high = 1.0f;
    float steepness = 0.0f;
};

} // namespace imaging::detail
