/*
 * Reads and writes the print preferences in the platform settings under fixed keys. Loading starts
 * from the defaults and takes each stored value only when it reads as valid, so a missing or
 * damaged entry leaves just that default in place. Saving writes every field, with the quick sizes
 * as text in millimetres.
 */
#include "model/print_preferences.h"

#include <QSettings>

#include <cmath>

namespace {

QSettings settings()
{
    return QSettings(QStringLiteral("Halvicor"), QStringLiteral("Tarvolin"));
}

const QString UNIT_KEY = QStringLiteral("print/unit");
const QString LOW_KEY = QStringLiteral("print/dpi_low");
const QString GOOD_KEY = QStringLiteral("print/dpi_good");
const QString SHOP_KEY = QStringLiteral("print/shop_name");
const QString QUICK_KEY = QStringLiteral("print/quick_sizes");

// The widths are kept to a hundredth of a millimetre: a list that reads back as the unit's usual
// one is that list, exactly.
QList<QuickSize> as_kept(QList<QuickSize> sizes, LengthUnit unit)
{
    // A list counts as the usual one only if it has the same length, the same names in order, and
    // widths within 0.01 mm. In that case the defaults themselves are returned, so the loaded
    // preferences compare equal to fresh ones.
    const QList<QuickSize> usual = default_quick_sizes(unit);
    if (sizes.size() != usual.size())
        return sizes;
    for (qsizetype i = 0; i < sizes.size(); ++i)
        if (sizes.at(i).name != usual.at(i).name
            || std::abs(sizes.at(i).width_mm - usual.at(i).width_mm) > 0.01)
            return sizes;
    return usual;
}

} // namespace

PrintPreferences load_print_preferences()
{
    const QSettings stored = settings();
    PrintPreferences preferences;
    const std::optional<LengthUnit> unit = unit_named(stored.value(UNIT_KEY).toString());
    // A stored "mm" is a unit name but is not taken here; only centimetres or inches are.
    if (unit == LengthUnit::Centimetre || unit == LengthUnit::Inch)
        preferences.unit = *unit;
    // This is set after the unit so that the default quick sizes belong to the loaded unit.
    preferences.quick_sizes = default_quick_sizes(preferences.unit);
    bool low_ok = false, good_ok = false;
    const double low = stored.value(LOW_KEY).toDouble(&low_ok);
    const double good = stored.value(GOOD_KEY).toDouble(&good_ok);
    // Both values must read, be finite and satisfy 0 < low < good; a stored 300 and 150 leave the
    // defaults 150 and 300.
    if (low_ok && good_ok && std::isfinite(low) && std::isfinite(good) && low > 0 && low < good)
        preferences.thresholds = { low, good };
    preferences.shop_name = stored.value(SHOP_KEY).toString().trimmed();
    // A key that is present but empty gives an empty list, not the defaults.
    if (stored.contains(QUICK_KEY))
        preferences.quick_sizes = as_kept(quick_sizes_from_text(stored.value(QUICK_KEY).toString()),
                                          preferences.unit);
    return preferences;
}

void save_print_preferences(const PrintPreferences &preferences)
{
    QSettings stored = settings();
    stored.setValue(UNIT_KEY, unit_name(preferences.unit));
    stored.setValue(LOW_KEY, preferences.thresholds.low);
    stored.setValue(GOOD_KEY, preferences.thresholds.good);
    stored.setValue(SHOP_KEY, preferences.shop_name);
    // In millimetres, which every size of the list is exact in.
    stored.setValue(QUICK_KEY, quick_sizes_text(preferences.quick_sizes, LengthUnit::Millimetre));
}
