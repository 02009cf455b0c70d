#pragma once

// A product's calibration: the line measured on its photo and the real length typed for it
// (model/print_size.h turns it into a scale). Apart from print_size.h so that the undo snapshots
// (model/placement.h) can hold calibrations.

#include <QPointF>
#include <QString>

#include <optional>

enum class LengthUnit { Millimetre, Centimetre, Inch };

inline constexpr double MM_PER_INCH = 25.4;

// Millimetres in one `unit`.
[[nodiscard]] double mm_per_unit(LengthUnit unit);
// The unit's short name in the window and the project file ("mm", "cm", "in"), and back; an
// unknown name gives nothing.
[[nodiscard]] QString unit_name(LengthUnit unit);
[[nodiscard]] std::optional<LengthUnit> unit_named(const QString &name);

// A product's calibration: the measured line in the photo's pixels and its real length.
struct Calibration
{
    QPointF start;
    QPointF end;
    double length = 0.0; // in `unit`
    LengthUnit unit = LengthUnit::Centimetre;

    friend bool operator==(const Calibration &, const Calibration &) = default;
};
