#pragma once

// The user's print-size preferences, kept in the settings: the unit sizes are shown in, the
// resolution thresholds, the shop's name on proof sheets and the quick sizes. Read by the window
// and by tarvolin-render, which writes the same proof.

#include "model/print_size.h"

#include <QList>
#include <QString>

struct PrintPreferences
{
    LengthUnit unit = LengthUnit::Centimetre; // cm or in
    DpiThresholds thresholds;
    QString shop_name;
    QList<QuickSize> quick_sizes = default_quick_sizes(LengthUnit::Centimetre);

    friend bool operator==(const PrintPreferences &, const PrintPreferences &) = default;
};

// The preferences kept in the settings; a value that does not read keeps its default (a low
// threshold at or above the good one keeps both defaults).
[[nodiscard]] PrintPreferences load_print_preferences();
void save_print_preferences(const PrintPreferences &preferences);
