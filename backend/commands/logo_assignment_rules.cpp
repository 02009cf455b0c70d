// Slot assignment over a list of records, the store and the selected products; the status texts.

#include "commands/logo_assignment_rules.h"

int assign_logo_to_slot(QList<PlacementData> &records, int slot_id, const QString &logo_path)
{
    int matched = 0;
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
    QString text = QStringLiteral("Assigned logo to %1 selected product(s).").arg(result.updated);
    if (result.lacking != 0)
        text += QStringLiteral(" %1 selected product(s) lacked that slot.").arg(result.lacking);
    return text;
}
