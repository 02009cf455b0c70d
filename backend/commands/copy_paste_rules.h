#pragma once

// The arithmetic of copying boxes as fractions of one product image and pasting them onto
// another, kept apart from the window so it can be checked case by case.

#include "model/placement.h"

#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>
#include <set>

// A pasted box is never smaller than this on either side, however small the target image.
inline constexpr double PASTE_MIN_SIDE = 10.0;

// Why the canvas cannot serve as the unit of a copy ("Nothing to copy." for a null rectangle,
// "Invalid canvas size." for a non-positive side), or nothing when it can.
[[nodiscard]] std::optional<QString> copy_canvas_problem(const QRectF &canvas);

// The box as fractions of a canvas of `canvas` size, with its print settings and a pinned box's
// corners; the logo stays behind.
[[nodiscard]] NormalizedPlacement normalize_placement(const PlacementData &placement,
                                                      const QSizeF &canvas);

// The box a copied record becomes on a canvas of `canvas` size, with the record's own slot
// number (see pasted_slot_ids for the number it finally gets). A pinned box still on its
// rectangle is pinned on the pasted rectangle.
[[nodiscard]] PlacementData denormalize_placement(const NormalizedPlacement &record,
                                                  const QSizeF &canvas);

// The slot numbers that pasted records with the `wanted` numbers get on a canvas whose boxes hold
// `taken`: a free number is kept; a taken one is replaced by the next number, counting up from
// one above the highest taken number, that nothing holds yet. Earlier records of the same paste
// count as taken for later ones.
[[nodiscard]] QList<int> pasted_slot_ids(const QList<int> &wanted, std::set<int> taken);

// `box`, on a photo whose garment lies in `from_garment` (the photo's pixels), moved onto a photo
// whose garment lies in `to_garment` (that photo's pixels): its centre at the same
// fractions of the garment's box, its sides (never below PASTE_MIN_SIDE) and a pinned box's
// corners about its centre scaled by the ratio of the garments' widths, its rotation kept.
[[nodiscard]] PlacementData
relative_to_garment(const PlacementData &box, const QRectF &from_garment, const QRectF &to_garment);
