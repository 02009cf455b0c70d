#include "export/mockup_geometry.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <limits>

namespace mockup {

namespace {

// Drops the fractional part, toward zero, within the range of int.
int truncated(double value)
{
    if (!std::isfinite(value))
        return 0;
    constexpr double lowest = std::numeric_limits<int>::min();
    constexpr double highest = std::numeric_limits<int>::max();
    return static_cast<int>(std::trunc(std::clamp(value, lowest, highest)));
}

} // namespace

QSize scaled_base_size(QSize decoded, double scale)
{
    if (std::abs(scale - 1.0) <= SCALE_EPSILON)
        return decoded;
    // A one-pixel side at half scale would truncate to nothing, which no image can be.
    return { std::max(1, truncated(decoded.width() * scale)),
             std::max(1, truncated(decoded.height() * scale)) };
}

QSize target_size(QSizeF box, double scale, QSize base)
{
    const int width = std::max(1, truncated(box.width() * scale));
    const int height = std::max(1, truncated(box.height() * scale));
    return { std::min(width, base.width()), std::min(height, base.height()) };
}

QSize fitted_logo_size(QSize logo, QSize target)
{
    const double logo_ratio = double(logo.width()) / double(logo.height());
    const double target_ratio = double(target.width()) / double(target.height());
    if (logo_ratio > target_ratio)
        return { target.width(), std::max(1, truncated(target.width() / logo_ratio)) };
    return { std::max(1, truncated(target.height() * logo_ratio)), target.height() };
}

bool rotation_turns_logo(double rotation)
{
    return std::abs(rotation) > ROTATION_EPSILON;
}

QPoint paste_corner(QPointF box_center, double scale, QSize logo)
{
    const double cx = box_center.x() * scale;
    const double cy = box_center.y() * scale;
    return { truncated(cx - logo.width() / 2.0), truncated(cy - logo.height() / 2.0) };
}

QPoint clamp_corner(QPoint corner, QSize logo, QSize base)
{
    // max() last: where the logo is larger than the base, 0 wins over the negative upper bound.
    return { std::max(0, std::min(corner.x(), base.width() - logo.width())),
             std::max(0, std::min(corner.y(), base.height() - logo.height())) };
}

} // namespace mockup
