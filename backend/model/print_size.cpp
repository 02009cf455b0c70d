/*
 * Turns a calibration line into a pixels-per-millimetre scale and uses it to convert box sizes,
 * typed sizes, logo resolutions, proof positions and pasted boxes. It also formats and parses
 * lengths and quick-size lists. Lengths are held in millimetres and reach a unit only through
 * mm_per_unit, with unit_name and unit_named as the text forms. Functions that can meet a
 * degenerate line, scale or box return no value instead of a number.
 */
#include "model/print_size.h"

#include <QFileInfo>
#include <QLineF>
#include <QLocale>
#include <QRegularExpression>
#include <QStringList>
#include <QTransform>

#include <algorithm>
#include <cmath>

double mm_per_unit(LengthUnit unit)
{
    switch (unit) {
    case LengthUnit::Millimetre: return 1.0;
    case LengthUnit::Centimetre: return 10.0;
    case LengthUnit::Inch: return MM_PER_INCH;
    }
    // Reached only for a value outside the three enumerators.
    return 1.0;
}

QString unit_name(LengthUnit unit)
{
    switch (unit) {
    case LengthUnit::Millimetre: return QStringLiteral("mm");
    case LengthUnit::Centimetre: return QStringLiteral("cm");
    case LengthUnit::Inch: return QStringLiteral("in");
    }
    return QStringLiteral("cm");
}

std::optional<LengthUnit> unit_named(const QString &name)
{
    // All three names are accepted, millimetres included, and matching is exact and
    // case-sensitive.
    for (const LengthUnit unit :
         { LengthUnit::Millimetre, LengthUnit::Centimetre, LengthUnit::Inch })
        if (name == unit_name(unit))
            return unit;
    return std::nullopt;
}

std::optional<double> scale_from_line(QPointF start, QPointF end, double length, LengthUnit unit)
{
    const double pixels = QLineF(start, end).length();
    // A NaN fails the isfinite checks. Example: a 500-pixel line measured as 25 cm gives 500 / (25
    // x 10) = 2 pixels per millimetre.
    if (!std::isfinite(pixels) || pixels < 1.0 || !std::isfinite(length) || length <= 0.0)
        return std::nullopt;
    return pixels / (length * mm_per_unit(unit));
}

std::optional<double> pixels_per_mm(const Calibration &calibration)
{
    return scale_from_line(calibration.start, calibration.end, calibration.length,
                           calibration.unit);
}

QString calibration_problem(const Calibration &calibration)
{
    // The checks run in this order and the first one that fails is returned.
    if (!std::isfinite(calibration.length) || calibration.length <= 0.0)
        return QStringLiteral("the measured length must be a positive number");
    if (!std::isfinite(calibration.start.x()) || !std::isfinite(calibration.start.y())
        || !std::isfinite(calibration.end.x()) || !std::isfinite(calibration.end.y()))
        return QStringLiteral("the measured line's ends must be finite numbers");
    if (QLineF(calibration.start, calibration.end).length() < 1.0)
        return QStringLiteral("the measured line must be at least one pixel long");
    return {};
}

QSizeF box_size_mm(QSizeF box_pixels, double px_per_mm)
{
    return box_pixels / px_per_mm;
}

QSizeF typed_box_size(QSizeF box_pixels, BoxSide side, double typed_mm, double px_per_mm,
                      std::optional<double> ratio)
{
    const double typed = typed_mm * px_per_mm;
    QSizeF size = box_pixels;
    // A missing, zero, negative or non-finite ratio leaves the other side as it was. Example: 90
    // mm typed for the width at 2 px/mm gives 180 px, and a ratio of 1.5 then makes the height 120
    // px.
    const bool keep = ratio && std::isfinite(*ratio) && *ratio > 0.0;
    if (side == BoxSide::Width) {
        size.setWidth(typed);
        if (keep)
            size.setHeight(typed / *ratio);
    } else {
        size.setHeight(typed);
        if (keep)
            size.setWidth(typed * *ratio);
    }
    return size;
}

QList<QuickSize> default_quick_sizes(LengthUnit unit)
{
    // The inch sizes are held as inches times 25.4 mm, so length_text shows them back as 3.5, 10,
    // 12 and 3 in.
    if (unit == LengthUnit::Inch)
        return { { QStringLiteral("Left chest"), 3.5 * MM_PER_INCH },
                 { QStringLiteral("Full front"), 10 * MM_PER_INCH },
                 { QStringLiteral("Full back"), 12 * MM_PER_INCH },
                 { QStringLiteral("Pocket"), 3 * MM_PER_INCH } };
    return { { QStringLiteral("Left chest"), 90 },
             { QStringLiteral("Full front"), 250 },
             { QStringLiteral("Full back"), 300 },
             { QStringLiteral("Pocket"), 75 } };
}

QString length_text(double mm, LengthUnit unit, int decimals)
{
    const double value = mm / mm_per_unit(unit);
    QString number = QString::number(value, 'f', decimals);
    // Zeros are stripped only after a decimal point, so "250" keeps its zero. For example, 90 mm
    // in cm at one place reads "9.0", then "9.", then "9".
    if (number.contains(QLatin1Char('.'))) {
        while (number.endsWith(QLatin1Char('0')))
            number.chop(1);
        if (number.endsWith(QLatin1Char('.')))
            number.chop(1);
    }
    // A small negative length such as -0.01 cm rounds to "-0.0", which trims to "-0" and is shown
    // as "0".
    if (number == QLatin1String("-0"))
        number = QStringLiteral("0");
    return number + QLatin1Char(' ') + unit_name(unit);
}

QString size_text(QSizeF mm, LengthUnit unit, int decimals)
{
    QString width = length_text(mm.width(), unit, decimals);
    // Drops the space and the unit name from the width, so the unit appears once, after the
    // height.
    width.chop(unit_name(unit).size() + 1);
    return width + QStringLiteral(" x ") + length_text(mm.height(), unit, decimals);
}

QString quick_sizes_text(const QList<QuickSize> &sizes, LengthUnit unit)
{
    QStringList entries;
    for (const QuickSize &size : sizes)
        entries.append(size.name + QLatin1Char(' ') + length_text(size.width_mm, unit, 2));
    return entries.join(QStringLiteral("; "));
}

QList<QuickSize> quick_sizes_from_text(const QString &text)
{
    static const QRegularExpression entry(
            QStringLiteral("^\\s*(.*\\S)\\s+([0-9]+(?:\\.[0-9]+)?)\\s*(mm|cm|in)\\s*$"));
    QList<QuickSize> sizes;
    for (const QString &part : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch match = entry.match(part);
        if (!match.hasMatch())
            continue;
        const double value = match.captured(2).toDouble();
        // A width of zero matches the pattern and is left out here.
        if (value <= 0.0)
            continue;
        // The pattern admits only mm, cm or in, so unit_named gives a value.
        sizes.append({ match.captured(1), value * mm_per_unit(*unit_named(match.captured(3))) });
    }
    return sizes;
}

std::optional<double> effective_dpi(QSize logo_pixels, QSizeF box_pixels, double px_per_mm)
{
    // The negated comparison also rejects a NaN scale.
    if (logo_pixels.isEmpty() || box_pixels.isEmpty() || !(px_per_mm > 0.0))
        return std::nullopt;
    // Photo pixels per logo pixel once the logo is fitted into the box.
    const double fit = std::min(box_pixels.width() / logo_pixels.width(),
                                box_pixels.height() / logo_pixels.height());
    // Example: a 1000 x 500 logo in a 200 x 200 box fits at min(0.2, 0.4) = 0.2. At 2 px/mm that
    // gives 25.4 x 2 / 0.2 = 254 dpi.
    return MM_PER_INCH * px_per_mm / fit;
}

DpiVerdict dpi_verdict(double dpi, const DpiThresholds &thresholds)
{
    // A logo exactly at a threshold meets it, whatever rounding the division above left.
    const double rounded = dpi * (1.0 + 1e-9);
    // With the nudge, 299.9999999999 counts as 300 and reaches Good. Fair covers everything from
    // low up to, but not including, good.
    if (rounded < thresholds.low)
        return DpiVerdict::Low;
    return rounded >= thresholds.good ? DpiVerdict::Good : DpiVerdict::Fair;
}

QString dpi_text(double dpi)
{
    // Applies the same nudge as dpi_verdict before rounding down, so the shown number and the
    // verdict agree: 149.96 shows as 149 and is Low against 150.
    return QStringLiteral("%1 dpi").arg(std::floor(dpi * (1.0 + 1e-9)), 0, 'f', 0);
}

QString verdict_name(DpiVerdict verdict)
{
    switch (verdict) {
    case DpiVerdict::Low: return QStringLiteral("low");
    case DpiVerdict::Fair: return QStringLiteral("fair");
    case DpiVerdict::Good: return QStringLiteral("good");
    }
    return {};
}

bool is_vector_logo(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    // The suffix after the last dot is lowered first, so "logo.EPS" counts; a name without a
    // suffix does not.
    return suffix == QLatin1String("eps") || suffix == QLatin1String("epsf")
            || suffix == QLatin1String("ps");
}

QRectF turned_bounds(const PlacementData &box)
{
    const QRectF rect(box.center.x() - box.size.width() / 2, box.center.y() - box.size.height() / 2,
                      box.size.width(), box.size.height());
    // An unturned box is its own bounds. Otherwise its corners are turned about the centre and the
    // axis-aligned rectangle around them is returned, so a 100 x 50 box at 90 degrees gives 50 x
    // 100.
    if (box.rotation == 0.0)
        return rect;
    QTransform turn;
    turn.translate(box.center.x(), box.center.y());
    turn.rotate(box.rotation);
    turn.translate(-box.center.x(), -box.center.y());
    return turn.mapRect(rect);
}

std::optional<ProofPosition> proof_position(const PlacementData &box,
                                            const Calibration &calibration)
{
    const std::optional<double> scale = pixels_per_mm(calibration);
    if (!scale)
        return std::nullopt;
    const QPointF middle = (calibration.start + calibration.end) / 2.0;
    // Photo y grows downward, so a positive top_mm lies below the midpoint. Example: a bounds top
    // at y 300, a midpoint at y 200 and 2 px/mm give 50 mm.
    return ProofPosition { (turned_bounds(box).top() - middle.y()) / *scale,
                           (box.center.x() - middle.x()) / *scale };
}

PlacementData at_same_print_size(const PlacementData &box, QSizeF from_size, double from_px_per_mm,
                                 QSizeF to_size, double to_px_per_mm)
{
    PlacementData moved = box;
    moved.center = QPointF(box.center.x() / from_size.width() * to_size.width(),
                           box.center.y() / from_size.height() * to_size.height());
    // Example: a 100-pixel side at 2 px/mm is 50 mm long and becomes 200 pixels at 4 px/mm.
    moved.size = box.size / from_px_per_mm * to_px_per_mm;
    // A pinned box's corners keep their shape about its centre, scaled as its sides are.
    if (box.corners) {
        const double scale = to_px_per_mm / from_px_per_mm;
        // Each corner keeps its offset from the old centre, scaled by the ratio of the two print
        // scales and placed about the new centre, so the photos' differing proportions do not bend
        // the shape.
        for (QPointF &corner : *moved.corners)
            corner = moved.center + (corner - box.center) * scale;
    }
    return moved;
}
