// Slot assignment over a list of records, the store and the selected products; the boxes given
// to products without the slot; the status texts.

#include "commands/logo_assignment_rules.h"

#include "commands/copy_paste_rules.h"

#include <algorithm>

// Counts matching records, not products: a list holding two boxes in the slot returns 2. An empty
// list, or one without the slot, returns 0 and changes nothing.
int assign_logo_to_slot(QList<PlacementData> &records, int slot_id, const QString &logo_path)
{
    int matched = 0;
    // The loop takes each record by reference, so the path is written into the caller's list.
    for (PlacementData &record : records) {
        if (record.slot_id == slot_id) {
            record.logo_path = logo_path;
            ++matched;
        }
    }
    return matched;
}

int assign_logo_to_slot_everywhere(PlacementStore &store, int slot_id, const QString &logo_path)
{
    int products = 0;
    // `value()` on this iterator gives a mutable reference, so each store entry is changed in
    // place. A product counts once, however many of its boxes matched.
    for (auto entry = store.begin(); entry != store.end(); ++entry) {
        if (assign_logo_to_slot(entry.value(), slot_id, logo_path) > 0)
            ++products;
    }
    return products;
}

SelectedProductsAssignment assign_logo_to_slot_on(PlacementStore &store,
                                                  const QStringList &products, int slot_id,
                                                  const QString &logo_path)
{
    // Only `updated` and `lacking` are set here, and each product adds to exactly one of them, so
    // their sum equals `products.size()`. Duplicates are not removed: ["a", "a"] with "a" holding
    // the slot gives `updated` 2.
    SelectedProductsAssignment result;
    for (const QString &product : products) {
        // find(), not operator[]: a product never shown must not gain an empty entry.
        const auto entry = store.find(product);
        if (entry != store.end() && assign_logo_to_slot(entry.value(), slot_id, logo_path) > 0)
            ++result.updated;
        else
            ++result.lacking;
    }
    return result;
}

QString selected_products_status(const SelectedProductsAssignment &result)
{
    // Products given the box end up carrying the logo too, so they join the first count. For
    // example, updated 3, added 2, lacking 1 reads "Assigned logo to 5 selected product(s). Added
    // the box to 2 of them. 1 selected product(s) lacked that slot."
    QString text = QStringLiteral("Assigned logo to %1 selected product(s).")
                           .arg(result.updated + result.added);
    if (result.added != 0)
        text += QStringLiteral(" Added the box to %1 of them.").arg(result.added);
    if (result.lacking != 0)
        text += QStringLiteral(" %1 selected product(s) lacked that slot.").arg(result.lacking);
    if (result.unreadable != 0)
        text += QStringLiteral(" %1 product photo(s) could not be read to add the box.")
                        .arg(result.unreadable);
    return text;
}

QString missing_boxes_name(MissingBoxes choice)
{
    switch (choice) {
    // These strings are what `missing_boxes_named` matches against. Renaming one stops an earlier
    // saved name from being recognised.
    case MissingBoxes::AddRelativeToPhoto: return QStringLiteral("photo");
    case MissingBoxes::AddRelativeToGarment: return QStringLiteral("garment");
    case MissingBoxes::Skip: break;
    }
    // Reached for Skip, which breaks out of the switch, and for any value that is not one of the
    // enumerators.
    return QStringLiteral("skip");
}

std::optional<MissingBoxes> missing_boxes_named(const QString &name)
{
    // The name is found by running every choice through `missing_boxes_name`, so the two
    // directions cannot drift apart. The comparison is case-sensitive: "Photo" gives nothing.
    for (const MissingBoxes choice : { MissingBoxes::Skip, MissingBoxes::AddRelativeToPhoto,
                                       MissingBoxes::AddRelativeToGarment }) {
        if (name == missing_boxes_name(choice))
            return choice;
    }
    return std::nullopt;
}

QStringList products_lacking_slot(const PlacementStore &store, const QStringList &products,
                                  int slot_id)
{
    QStringList lacking;
    for (const QString &product : products) {
        // This check keeps each product once; a repeated name is skipped after its first
        // appearance.
        if (lacking.contains(product))
            continue;
        // `value()` on a missing product returns an empty list without inserting, so an unknown
        // product has no box and counts as lacking.
        const QList<PlacementData> boxes = store.value(product);
        const bool has_slot = std::any_of(boxes.cbegin(), boxes.cend(),
                                          [&](const auto &box) { return box.slot_id == slot_id; });
        if (!has_slot)
            lacking.append(product);
    }
    return lacking;
}

std::optional<PlacementData> added_slot_box(const SlotSource &source, MissingBoxes how,
                                            const QSizeF &photo, const QRectF &garment,
                                            const QString &logo_path)
{
    // Writing `!(x > 0)` rejects zero, negative and NaN sides alike, because NaN fails every
    // comparison. Both the target photo and the source photo must pass.
    if (how == MissingBoxes::Skip || !(photo.width() > 0) || !(photo.height() > 0)
        || !(source.photo.width() > 0) || !(source.photo.height() > 0))
        return std::nullopt;
    // Copied and pasted: the same arithmetic as Paste and Paste Relative to Garment.
    const PlacementData copied
            = denormalize_placement(normalize_placement(source.box, source.photo), source.photo);
    // For AddRelativeToPhoto the box is placed at the same fractions on the target photo. A box at
    // x 100, width 200 on a 1000-pixel-wide source lands at x 200, width 400 on a 2000-pixel-wide
    // photo. `copied` is used only by the garment branch.
    PlacementData box = how == MissingBoxes::AddRelativeToGarment
            ? relative_to_garment(copied, source.garment, garment)
            : denormalize_placement(normalize_placement(source.box, source.photo), photo);
    // The slot and the logo are set after placement, so they override whatever the placement step
    // carried over.
    box.slot_id = source.box.slot_id;
    box.logo_path = logo_path;
    return box;
}

QString all_products_status(int slot_id, int updated, int added, int unreadable)
{
    // As in `selected_products_status`, the count includes the products given the box. Slot 2,
    // updated 4, added 1 reads "Assigned logo to slot 2 across 5 shirt(s), adding the box to 1 of
    // them", with no closing period.
    QString text = QStringLiteral("Assigned logo to slot %1 across %2 shirt(s)")
                           .arg(slot_id)
                           .arg(updated + added);
    if (added != 0)
        text += QStringLiteral(", adding the box to %1 of them").arg(added);
    if (unreadable != 0)
        text += QStringLiteral("; %1 product photo(s) could not be read to add the box")
                        .arg(unreadable);
    return text;
}
