#pragma once

// Placement records: one logo position on one product image, and the size-independent form that
// the copy buffer holds.

#include "model/calibration.h"
#include "model/corner_pin.h"
#include "model/garment.h"

#include <QColor>
#include <QList>
#include <QMap>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <optional>
#include <set>

// How a box's logo is printed onto the photo. Flat lays it over the photo as it is; Fabric lets
// the photo's shading, folds and fine texture show through it (imaging/fabric.h), by `strength`.
// `opacity` then mixes the printed logo with the photo.
enum class Finish { Flat, Fabric };

struct PrintSettings
{
    static constexpr int DEFAULT_STRENGTH = 60; // percent
    static constexpr int DEFAULT_OPACITY = 100; // percent

    Finish finish = Finish::Flat;
    int strength = DEFAULT_STRENGTH; // 0 to 100: how much of the fabric shows, for Fabric only
    int opacity = DEFAULT_OPACITY; // 0 to 100

    // Whether the logo is simply laid over the photo, pixel for pixel as a Flat box.
    [[nodiscard]] bool prints_flat() const
    {
        return (finish == Finish::Flat || strength <= 0) && opacity >= 100;
    }

    friend bool operator==(const PrintSettings &, const PrintSettings &) = default;
};

// Why a setting cannot be kept (outside 0 to 100), or an empty string.
[[nodiscard]] QString print_settings_problem(const PrintSettings &settings);

// The finish's name in the project file and the window ("Flat", "Fabric"), and back; an unknown
// name gives nothing.
[[nodiscard]] QString finish_name(Finish finish);
[[nodiscard]] std::optional<Finish> finish_named(const QString &name);

// Which of its logo's variants a box prints, when its logo has variants (model/logo_variants.h):
// Automatic lets the garment under the box decide by contrast; Light and Dark pin the variant made
// for light or for dark garments.
enum class VariantPin { Automatic, Light, Dark };

// The pin's name in the project file and the window ("Automatic", "Light", "Dark"), and back; an
// unknown name gives nothing.
[[nodiscard]] QString variant_pin_name(VariantPin pin);
[[nodiscard]] std::optional<VariantPin> variant_pin_named(const QString &name);

struct PlacementData
{
    int slot_id = 0;
    QPointF center; // scene coordinates (pixels of the product image)
    QSizeF size; // before rotation
    double rotation = 0.0; // degrees, clockwise on screen, about the centre
    QString logo_path; // empty: no logo assigned
    PrintSettings print;
    // Corner-pinned: where the logo's corners go (scene coordinates, Quad order), a convex shape;
    // `center`, `size` and `rotation` stay the rectangle it was made from. None: the rectangle.
    std::optional<Quad> corners = std::nullopt;
    VariantPin variant = VariantPin::Automatic;

    friend bool operator==(const PlacementData &, const PlacementData &) = default;
};

struct NormalizedPlacement
{
    int slot_id = 0;
    double center_x = 0.0; // fractions of the canvas width / height
    double center_y = 0.0;
    double width = 0.0;
    double height = 0.0;
    double rotation = 0.0; // degrees, not scaled
    QString logo_path; // always empty when made by copying
    PrintSettings print;
    // Corner-pinned: `corners` as fractions of the canvas width / height, or none when they are
    // still the box's rectangle (which the canvas's proportions would turn into another shape).
    bool pinned = false;
    std::optional<Quad> corners = std::nullopt;
    VariantPin variant = VariantPin::Automatic;

    friend bool operator==(const NormalizedPlacement &, const NormalizedPlacement &) = default;
};

// Product path -> that product's boxes.
using PlacementStore = QMap<QString, QList<PlacementData>>;

// The placement model before a recorded change: which product was on the canvas and every
// product's boxes. A snapshot owns its records; nothing else refers to them.
struct UndoSnapshot
{
    QString current_image_path; // empty: no product was current
    PlacementStore placements;
    QMap<QString, Calibration> calibrations; // every product's, as Project keeps them
    GarmentStore garments; // every product's garment record, as Project keeps them
};

// Slot colours cycle over these three, slot 1 first.
inline const QColor SLOT_COLORS[3] = { QColor("#39FF14"), QColor("#FF2B2B"), QColor("#2D6BFF") };

// The colour of a slot: index max(0, slot_id - 1) modulo 3 of `colors`.
[[nodiscard]] QColor slot_color_of(int slot_id, const QList<QColor> &colors);

// One above the highest of `slot_ids`, or 1 when there is none.
[[nodiscard]] int next_slot_after(const std::set<int> &slot_ids);

// A record with the same values that shares nothing with `placement`.
[[nodiscard]] PlacementData clone_placement(const PlacementData &placement);

// `records` in slot order, records of one slot in their given order: the order the store keeps.
[[nodiscard]] QList<PlacementData> sorted_by_slot(QList<PlacementData> records);

// The order in which `records` (a product's boxes, each slot's topmost first) go onto the canvas,
// each added above the ones before: by slot, the boxes of one slot from the last listed to the
// first. Read back topmost first and put in slot order, the canvas gives the same list again.
[[nodiscard]] QList<PlacementData> bottom_first(const QList<PlacementData> &records);
