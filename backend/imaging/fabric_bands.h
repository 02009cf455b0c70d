#pragma once

// Private to the image layer: which rows of the photo the Fabric printer holds together. A print
// that is not Flat needs the rows around it as a whole (their mean brightness and smoothed map),
// so the rows it reaches are read as one band and every layer sharing a row with them is printed
// there in its order; the other rows stream through (fabric_reader.cpp).

#include "imaging/compose.h"

#include <QList>
#include <QRect>

#include <vector>

namespace imaging::detail {

// Where a layer lies on the photo, at the size it is printed.
[[nodiscard]] QRect rect_of(const Layer &layer);

// Whether `rect` has a row in [top, bottom).
[[nodiscard]] bool rows_meet(const QRect &rect, int top, int bottom);

// A run of whole rows of the photo [top, bottom) that prints which are not Flat reach, with
// every layer that has a row in it, in their order. These rows are read together and held
// while they are printed; the rows outside every band stream through untouched.
struct Band
{
    int top = 0;
    int bottom = 0;
    QList<Layer> layers;
};

// The bands of `layers` on a photo of `bounds`, from the top: each print that is not Flat
// reaches its rectangle, the margin its folds may move it by and the reach of the smoothing
// around that (within the photo); a Flat layer sharing a row with a band widens it to all its
// rows, and bands that meet or touch become one. Layers with nothing to print are left out.
[[nodiscard]] std::vector<Band> bands_of(const QList<Layer> &layers, const QRect &bounds);

} // namespace imaging::detail
