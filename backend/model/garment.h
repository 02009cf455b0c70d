#pragma once

// Where the garment lies in a product photo: the box a paste relative to the garment measures
// from. Found by the detector (imaging/garment_detect.h) or drawn by the user; a box the user
// corrected is kept in the project file and never replaced by detection again.

#include <QMap>
#include <QRectF>
#include <QSizeF>
#include <QString>

struct GarmentRecord
{
    // The garment's box as fractions of the photo (0 to 1 each way).
    QRectF box;
    // The user drew or corrected it: the project file keeps it and detection leaves it alone.
    bool corrected = false;

    friend bool operator==(const GarmentRecord &, const GarmentRecord &) = default;
};

// Product path -> its garment record.
using GarmentStore = QMap<QString, GarmentRecord>;

// Why `box` cannot be a garment's box (not finite, a side not positive, outside the photo), or an
// empty string.
[[nodiscard]] QString garment_box_problem(const QRectF &box);

// The records of `store` the user corrected: what the project file keeps.
[[nodiscard]] GarmentStore corrected_garments(const GarmentStore &store);

// The garment box `store` holds for `path` in pixels of a photo of `photo` size; the whole photo
// when it holds none (not found, not yet searched).
[[nodiscard]] QRectF garment_in_pixels(const GarmentStore &store, const QString &path,
                                       const QSizeF &photo);

// The garment records Undo or Redo brings back: `snapshot`'s corrections; where the snapshot has
// none, the box detection holds `now` (found after the snapshot was taken, it is still true),
// else the snapshot's found box.
[[nodiscard]] GarmentStore restored_garments(const GarmentStore &snapshot, const GarmentStore &now);
