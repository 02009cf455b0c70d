#pragma once

// Decoding for the screen with the export's own decoder, so that the canvas accepts and refuses
// the same files as the export and sees the same size, orientation and colours; and thumbnails,
// decoded at reduced size.

#include "imaging/image.h"

#include <QImage>
#include <QString>

namespace imaging {

struct DisplayOptions
{
    // Which size cap applies: a logo's is lower than a photo's, as in the export.
    Role role = Role::Photo;
    // The longest side wanted; a larger picture is brought down to it while it is decoded (a
    // logo inside a box never needs more). 0: the picture's own size.
    int max_side = 0;
    // Stops an EPS render once the result is no longer wanted (DecodeOptions::stop).
    const std::atomic_bool *stop = nullptr;
};

// The whole image, stored orientation applied, in a format QPixmap takes without converting it
// (RGB32, or ARGB32_Premultiplied with transparency), so that showing it holds one copy. A null
// image on failure, with a sentence for the user in `error` when asked.
//
// A file whose data is damaged (a JPEG with corrupt data, a file cut short) but still decodes in
// part is shown as far as it decodes, and `damage` gets the sentence the export fails with.
[[nodiscard]] QImage read_for_display(const QString &path, QString *error = nullptr,
                                      const DisplayOptions &options = {},
                                      QString *damage = nullptr);

// The image fitted in max_side x max_side, proportions kept and orientation applied, decoded at
// reduced size where the format allows it (JPEG's DCT scaling, shrink-on-load). Images already
// inside the square keep their size. A null image on failure.
[[nodiscard]] QImage read_thumbnail(const QString &path, int max_side);

} // namespace imaging
