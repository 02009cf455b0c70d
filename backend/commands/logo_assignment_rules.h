#pragma once

// How the slot-wide logo assignments change the placement store and what they report, kept apart
// from the window so they can be checked without a canvas.

#include "model/placement.h"

#include <QString>
#include <QStringList>

// Sets `logo_path` on every record of `slot_id`; returns how many records had that slot.
int assign_logo_to_slot(QList<PlacementData> &records, int slot_id, const QString &logo_path);

// Sets `logo_path` on the records of `slot_id` of every product in the store; returns how many
// products had at least one such record.
int assign_logo_to_slot_everywhere(PlacementStore &store, int slot_id, const QString &logo_path);

struct SelectedProductsAssignment
{
    int updated = 0; // products that had the slot
    int lacking = 0; // products without it, including products the store has no entry for

    friend bool operator==(const SelectedProductsAssignment &, const SelectedProductsAssignment &)
            = default;
};

// Sets `logo_path` on the records of `slot_id` of each of `products`. A product without a store
// entry counts as lacking the slot and is given no entry.
SelectedProductsAssignment assign_logo_to_slot_on(PlacementStore &store,
                                                  const QStringList &products, int slot_id,
                                                  const QString &logo_path);

// "Assigned logo to {n} selected product(s)." and, when some lacked the slot, how many.
[[nodiscard]] QString selected_products_status(const SelectedProductsAssignment &result);
