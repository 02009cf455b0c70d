#pragma once

// Real print sizes on a shop's own photos. A product is calibrated by a line drawn across
// something of known length (the chest from armpit to armpit, a ruler on the table); its scale,
// pixels per millimetre, turns every box's size in the photo's pixels into centimetres or inches,
// a typed size back into pixels, and a raster logo's pixels into the resolution it prints at.
// Free functions, no window: the canvas, the print settings panel, the export summary and the
// proof sheets share them.

#include "model/calibration.h"
#include "model/placement.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <optional>

// Pixels per millimetre of a line from `start` to `end` that is `length` `unit`s long; nothing
// for a line shorter than one pixel or a length that is not positive and finite.
[[nodiscard]] std::optional<double> scale_from_line(QPointF start, QPointF end, double length,
                                                    LengthUnit unit);
[[nodiscard]] std::optional<double> pixels_per_mm(const Calibration &calibration);
// Why a calibration cannot be kept, or an empty string.
[[nodiscard]] QString calibration_problem(const Calibration &calibration);

// A box's printed width and height in millimetres: its own sides (a turned box keeps them; its
// bounding box does not count).
[[nodiscard]] QSizeF box_size_mm(QSizeF box_pixels, double px_per_mm);

// Which side of a box the user typed.
enum class BoxSide { Width, Height };

// The box's new size in pixels after `typed_mm` was typed for `side`. With `ratio` (width over
// height to keep), the other side follows it; without, it stays as it is.
[[nodiscard]] QSizeF typed_box_size(QSizeF box_pixels, BoxSide side, double typed_mm,
                                    double px_per_mm, std::optional<double> ratio);

// A quick size: a named print width ("Left chest", 9 cm).
struct QuickSize
{
    QString name;
    double width_mm = 0.0;

    friend bool operator==(const QuickSize &, const QuickSize &) = default;
};
// The shop's usual widths in `unit`: left chest 9 cm / 3.5 in, full front 25 cm / 10 in, full
// back 30 cm / 12 in, pocket 7.5 cm / 3 in.
[[nodiscard]] QList<QuickSize> default_quick_sizes(LengthUnit unit);
// "Left chest 9 cm; Full front 25 cm" and back: the preference's text. Entries that do not
// read ("name number unit") are left out.
[[nodiscard]] QString quick_sizes_text(const QList<QuickSize> &sizes, LengthUnit unit);
[[nodiscard]] QList<QuickSize> quick_sizes_from_text(const QString &text);

// A length in `unit` with at most `decimals` places and no trailing zeros ("9 cm", "3.5 in").
[[nodiscard]] QString length_text(double mm, LengthUnit unit, int decimals = 1);
// "25 x 12.5 cm".
[[nodiscard]] QString size_text(QSizeF mm, LengthUnit unit, int decimals = 1);

// ---- Resolution ----

struct DpiThresholds
{
    static constexpr double DEFAULT_LOW = 150.0;
    static constexpr double DEFAULT_GOOD = 300.0;
    double low = DEFAULT_LOW; // below: the print will look soft
    double good = DEFAULT_GOOD; // at or above: good

    friend bool operator==(const DpiThresholds &, const DpiThresholds &) = default;
};

enum class DpiVerdict { Low, Fair, Good };

// The dots per inch a logo of `logo_pixels` prints at in a box of `box_pixels` on a photo of
// `px_per_mm`: the logo is fitted into the box with its proportions kept (as the mockup fits
// it), and its pixels spread over the printed width. Nothing for an empty logo or box.
[[nodiscard]] std::optional<double> effective_dpi(QSize logo_pixels, QSizeF box_pixels,
                                                  double px_per_mm);
[[nodiscard]] DpiVerdict dpi_verdict(double dpi, const DpiThresholds &thresholds);
// "149 dpi": whole dots per inch, rounded down as the verdict reads them (149.96 is low, shown
// 149).
[[nodiscard]] QString dpi_text(double dpi);
// "low", "fair", "good".
[[nodiscard]] QString verdict_name(DpiVerdict verdict);
// Whether a logo file is vector artwork that prints sharp at any size (EPS).
[[nodiscard]] bool is_vector_logo(const QString &path);

// ---- Positions on a proof ----

// Where a box sits relative to the calibration line, in millimetres: the distance of the box's
// top edge (the highest point of its outline, a turned box included) below the line's midpoint,
// and its centre's horizontal offset from that midpoint (right positive).
struct ProofPosition
{
    double top_mm = 0.0;
    double offset_mm = 0.0;
};
[[nodiscard]] std::optional<ProofPosition> proof_position(const PlacementData &box,
                                                          const Calibration &calibration);

// A box's outline in the photo, turned about its centre.
[[nodiscard]] QRectF turned_bounds(const PlacementData &box);

// ---- Paste at the same print size ----

// `box` from a product of `from_size` pixels at `from_px_per_mm` moved onto one of `to_size` at
// `to_px_per_mm`: its centre at the same fraction of the photo, its sides the same length in
// millimetres (a pinned box's corners scaled about its centre likewise).
[[nodiscard]] PlacementData at_same_print_size(const PlacementData &box, QSizeF from_size,
                                               double from_px_per_mm, QSizeF to_size,
                                               double to_px_per_mm);
