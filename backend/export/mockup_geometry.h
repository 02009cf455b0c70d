#pragma once

// The arithmetic of a mockup: how large the product becomes, how each logo is fitted into its box,
// where it lands, and what the output file is called. Whole pixels throughout: every fraction is
// computed exactly first and then truncated toward zero.

#include <QPoint>
#include <QPointF>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <optional>

#include "model/mockup_names.h"

namespace mockup {

// A scale this close to 1.0 leaves the product at its decoded size.
inline constexpr double SCALE_EPSILON = 0.001;
// A rotation this small (degrees, either sign, bounds included) leaves the logo unturned.
inline constexpr double ROTATION_EPSILON = 0.01;
// The product's size after the export scale: both sides truncated, never below one pixel.
[[nodiscard]] QSize scaled_base_size(QSize decoded, double scale);

// The box a logo is fitted into: the box's sides times the scale, truncated, at least 1, and no
// larger than the base.
[[nodiscard]] QSize target_size(QSizeF box, double scale, QSize base);

// The logo's size fitted into `target` with its aspect ratio kept. When the logo is relatively
// wider than the target it takes the target's width, otherwise (equal ratios included) its height.
// Needs a logo of at least 1 x 1.
[[nodiscard]] QSize fitted_logo_size(QSize logo, QSize target);

// Whether a box's rotation turns its logo.
[[nodiscard]] bool rotation_turns_logo(double rotation);

// Top-left corner of a logo of `logo` pixels centred on the box centre, before clamping.
[[nodiscard]] QPoint paste_corner(QPointF box_center, double scale, QSize logo);

// Moves the corner so that the logo lies on the base wherever it fits; on an axis where the logo
// is larger than the base the corner is 0 and the overflow falls off the far edge.
[[nodiscard]] QPoint clamp_corner(QPoint corner, QSize logo, QSize base);

} // namespace mockup
