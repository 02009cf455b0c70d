#pragma once

// A logo's variants: the same design as other files, one made for light garments (dark ink), one
// for dark garments (light ink), and optionally one in a single colour. The logo list shows the
// logo once; a box assigned it prints the variant its pin names, or, unpinned, the one that reads
// best on the garment under it (export/variant_choice.h).

#include <QMap>
#include <QString>

struct LogoVariants
{
    QString for_light_garments; // empty: the logo's own file
    QString for_dark_garments; // empty: the logo's own file
    QString single_colour; // kept with the logo; empty: none

    // Whether there is a choice to make: a variant for light or for dark garments given.
    [[nodiscard]] bool chooses() const
    {
        return !for_light_garments.isEmpty() || !for_dark_garments.isEmpty();
    }
    [[nodiscard]] bool is_empty() const { return !chooses() && single_colour.isEmpty(); }

    friend bool operator==(const LogoVariants &, const LogoVariants &) = default;
};

// Logo path (a row of the logo list) -> its variants. Logos without variants have no entry.
using LogoVariantMap = QMap<QString, LogoVariants>;

// The file printed for `logo` when the variant for light (`for_light` true) or for dark garments
// is wanted: that variant's file, or the logo's own when it has none.
[[nodiscard]] inline QString variant_file(const QString &logo, const LogoVariantMap &variants,
                                          bool for_light)
{
    const LogoVariants found = variants.value(logo);
    const QString &file = for_light ? found.for_light_garments : found.for_dark_garments;
    return file.isEmpty() ? logo : file;
}
