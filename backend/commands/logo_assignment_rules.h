#pragma once

// How the slot-wide logo assignments change the placement store and what they report, kept apart
// from the window so they can be checked without a canvas.

#include "model/placement.h"

#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <optional>

// Sets `logo_path` on every record of `slot_id`; returns how many records had that slot.
int assign_logo_to_slot(QList<PlacementData> &records, int slot_id, const QString &logo_path);

// Sets `logo_path` on the records of `slot_id` of every product in the store; returns how many
// products had at least one such record.
int assign_logo_to_slot_everywhere(PlacementStore &store, int slot_id, const QString &logo_path);

struct SelectedProductsAssignment
{
    int updated = 0; // products that had the slot
    int lacking = 0; // products left without it, including products the store has no entry for
    int added = 0; // products without it that were given the box (see MissingBoxes)
    int unreadable = 0; // products that were to be given the box but whose photo could not be read

    friend bool operator==(const SelectedProductsAssignment &, const SelectedProductsAssignment &)
            = default;
};

// Sets `logo_path` on the records of `slot_id` of each of `products`. A product without a store
// entry counts as lacking the slot and is given no entry.
SelectedProductsAssignment assign_logo_to_slot_on(PlacementStore &store,
                                                  const QStringList &products, int slot_id,
                                                  const QString &logo_path);

// "Assigned logo to {n} selected product(s)." (those given the box included), then how many were
// given the box, how many lacked the slot and how many photos could not be read, when any.
[[nodiscard]] QString selected_products_status(const SelectedProductsAssignment &result);

// What a slot-wide assignment does with a product that has no box in the slot: skips it (as it
// always did), or gives it a copy of the box naming the slot, placed as Paste or as Paste
// Relative to Garment would place it, with the logo on it.
enum class MissingBoxes { Skip, AddRelativeToPhoto, AddRelativeToGarment };

// The name a choice is kept under in the settings, and back; nothing for an unknown name.
[[nodiscard]] QString missing_boxes_name(MissingBoxes choice);
[[nodiscard]] std::optional<MissingBoxes> missing_boxes_named(const QString &name);

// The products of `products` that have no box in `slot_id` in `store` (no entry counts as none),
// in their given order, each once.
[[nodiscard]] QStringList products_lacking_slot(const PlacementStore &store,
                                                const QStringList &products, int slot_id);

// Where the box naming the slot lies: the box itself, its photo's size and the garment's box on
// that photo (its pixels; the whole photo when it has none).
struct SlotSource
{
    PlacementData box;
    QSizeF photo;
    QRectF garment;
};

// The box a product without the slot is given: `source`'s box on a photo of `photo` size whose
// garment lies in `garment` (its pixels), at the same fractions of the photo
// (AddRelativeToPhoto) or of the garment's box (AddRelativeToGarment), its slot kept and
// `logo_path` on it. Nothing for Skip, or a photo with a side that is not positive.
[[nodiscard]] std::optional<PlacementData> added_slot_box(const SlotSource &source,
                                                          MissingBoxes how, const QSizeF &photo,
                                                          const QRectF &garment,
                                                          const QString &logo_path);

// "Assigned logo to slot {slot} across {n} shirt(s)" ({n} counting those given the box), then how
// many were given the box and how many photos could not be read, when any.
[[nodiscard]] QString all_products_status(int slot_id, int updated, int added, int unreadable);
