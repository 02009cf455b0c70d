#pragma once

// The document a user works on: which photos and logos, every product's boxes, and the choices
// that shape the list and the export. It needs no window: the window edits it through its
// operations, and a command-line program or a test can load, change and save it on its own.

#include "model/garment.h"
#include "model/logo_variants.h"
#include "model/output_preset.h"
#include "model/placement.h"
#include "model/print_size.h"

#include <QString>
#include <QStringList>

struct Project
{
    // The folder the products were loaded from; empty until one is loaded.
    QString products_folder;
    // Product photos, in the list's order; keys of `placements`.
    QStringList shirt_paths;
    // Logo files, in the order they were added (the logo list's rows).
    QStringList logo_paths;
    // The variants of logos of that list (model/logo_variants.h); a logo without any has no entry.
    LogoVariantMap logo_variants;
    // Every product's boxes. The current product's latest boxes are on the canvas and reach this
    // store when the window saves them.
    PlacementStore placements;
    // Product path -> the measured line that gives its photo a print scale (model/print_size.h).
    // A product without one shows sizes in pixels. Changed only through
    // PlacementEditor::set_calibration.
    QMap<QString, Calibration> calibrations;

    // The export settings.
    double export_scale = 1.0;
    int export_quality = 95;
    QString export_format = QStringLiteral("jpg");
    QString export_suffix = QStringLiteral("mockup");
    // The user's own output presets, and the presets an export writes (by name, built-in or the
    // user's own). None chosen: the export writes the plain JPEG above, as it always has.
    QList<OutputPreset> output_presets;
    QStringList chosen_presets;

    // The product list's sort key ("Filename" or "Type") and view ("List" or "Grid"), and the
    // thumbnail sizes of the two lists.
    QString products_sort = QStringLiteral("Filename");
    QString products_view = QStringLiteral("List");
    int products_thumbnail_size = 96;
    int logo_thumbnail_size = 96;

    // Product path -> where its garment lies (model/garment.h): found by detection or corrected by
    // the user. Only corrected boxes are saved. Changed only through PlacementEditor::set_garment.
    GarmentStore garments;

    friend bool operator==(const Project &, const Project &) = default;
};
