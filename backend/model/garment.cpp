// The garment record's checks and the boxes a paste relative to the garment reads.

#include "model/garment.h"

#include <cmath>

// The checks run in order and the first failure is reported. Finiteness comes first because a NaN
// width would pass the `<= 0` test.
QString garment_box_problem(const QRectF &box)
{
    const double values[] = { box.x(), box.y(), box.width(), box.height() };
    for (const double v : values) {
        if (!std::isfinite(v))
            return QStringLiteral("the garment's box must hold finite numbers");
    }
    if (box.width() <= 0 || box.height() <= 0)
        return QStringLiteral("the garment's box must have a positive width and height");
    // A little slack for fractions written with rounding.
    constexpr double slack = 1e-9;
    // For example, a right edge of 1.0000000001 passes, but 1.00001 is refused.
    if (box.left() < -slack || box.top() < -slack || box.right() > 1 + slack
        || box.bottom() > 1 + slack)
        return QStringLiteral("the garment's box must lie within the photo (fractions 0 to 1)");
    return QString();
}

GarmentStore corrected_garments(const GarmentStore &store)
{
    GarmentStore kept;
    for (auto it = store.cbegin(); it != store.cend(); ++it) {
        if (it.value().corrected)
            kept.insert(it.key(), it.value());
    }
    return kept;
}

QRectF garment_in_pixels(const GarmentStore &store, const QString &path, const QSizeF &photo)
{
    const auto found = store.constFind(path);
    // A missing path falls back to the unit box, which gives the whole photo. For example, box
    // (0.25, 0.1, 0.5, 0.8) on a 2000×1000 photo gives (500, 100, 1000, 800).
    const QRectF box = found == store.cend() ? QRectF(0, 0, 1, 1) : found->box;
    return QRectF(box.x() * photo.width(), box.y() * photo.height(), box.width() * photo.width(),
                  box.height() * photo.height());
}

GarmentStore restored_garments(const GarmentStore &snapshot, const GarmentStore &now)
{
    // Starting from the snapshot means its corrected entries always win, and its paths stay. An
    // uncorrected record from `now` replaces the snapshot's entry only where that entry is missing
    // or uncorrected. A corrected record in `now` is not carried over unless the snapshot already
    // holds that path.
    GarmentStore restored = snapshot;
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        if (it.value().corrected)
            continue;
        const auto held = snapshot.constFind(it.key());
        if (held == snapshot.cend() || !held->corrected)
            restored.insert(it.key(), it.value());
    }
    return restored;
}
