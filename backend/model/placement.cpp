/*
 * Helpers over placement records: slot colours and numbering, a copy of a record, the two orders a
 * product's boxes are kept and drawn in, and the names and checks of print settings and variant
 * pins. Each function is free and holds no state. The name functions pair up, so a name written by
 * one reads back through the other.
 */
#include "model/placement.h"

#include <algorithm>

QColor slot_color_of(int slot_id, const QList<QColor> &colors)
{
    if (colors.isEmpty())
        return QColor();
    // A slot of 0 or below takes the first colour, and higher slots wrap around the list: with
    // three colours, slot 4 gets index 3 % 3 = 0, which is slot 1's colour.
    const int index = std::max(0, slot_id - 1) % static_cast<int>(colors.size());
    return colors.at(index);
}

int next_slot_after(const std::set<int> &slot_ids)
{
    // The set is ordered, so its last element is the highest, and gaps are not reused: {1, 3}
    // gives 4.
    return slot_ids.empty() ? 1 : *slot_ids.rbegin() + 1;
}

PlacementData clone_placement(const PlacementData &placement)
{
    PlacementData copy;
    copy.slot_id = placement.slot_id;
    copy.center = placement.center;
    copy.size = placement.size;
    copy.rotation = placement.rotation;
    // A detached string, so the copy shares not even Qt's implicitly shared buffer.
    copy.logo_path = QString(placement.logo_path.constData(), placement.logo_path.size());
    copy.print = placement.print;
    copy.corners = placement.corners;
    copy.variant = placement.variant;
    return copy;
}

QList<PlacementData> sorted_by_slot(QList<PlacementData> records)
{
    std::stable_sort(
            records.begin(), records.end(),
            [](const PlacementData &a, const PlacementData &b) { return a.slot_id < b.slot_id; });
    return records;
}

QList<PlacementData> bottom_first(const QList<PlacementData> &records)
{
    // Reversing first and then sorting stably turns each slot's boxes around while keeping the
    // slots ascending: slot 1 A, slot 1 B, slot 2 C becomes B, A, C.
    return sorted_by_slot(QList<PlacementData>(records.crbegin(), records.crend()));
}

QString print_settings_problem(const PrintSettings &settings)
{
    // Strength is checked before opacity, so only the first value out of range is named.
    if (settings.strength < 0 || settings.strength > 100)
        return QStringLiteral("The fabric strength must lie between 0 and 100 %, not %1 %.")
                .arg(settings.strength);
    if (settings.opacity < 0 || settings.opacity > 100)
        return QStringLiteral("The opacity must lie between 0 and 100 %, not %1 %.")
                .arg(settings.opacity);
    return QString();
}

QString finish_name(Finish finish)
{
    return finish == Finish::Fabric ? QStringLiteral("Fabric") : QStringLiteral("Flat");
}

std::optional<Finish> finish_named(const QString &name)
{
    if (name == QLatin1String("Flat"))
        return Finish::Flat;
    if (name == QLatin1String("Fabric"))
        return Finish::Fabric;
    return std::nullopt;
}

QString variant_pin_name(VariantPin pin)
{
    switch (pin) {
    case VariantPin::Light: return QStringLiteral("Light");
    case VariantPin::Dark: return QStringLiteral("Dark");
    case VariantPin::Automatic: break;
    }
    return QStringLiteral("Automatic");
}

std::optional<VariantPin> variant_pin_named(const QString &name)
{
    // Matching goes through variant_pin_name, so only the exact, case-sensitive names read back.
    for (const VariantPin pin : { VariantPin::Automatic, VariantPin::Light, VariantPin::Dark }) {
        if (name == variant_pin_name(pin))
            return pin;
    }
    return std::nullopt;
}
