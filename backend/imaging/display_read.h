#pragma once

// Decoding for the screen: Qt's readers where they serve (they are the fastest way to a pixmap),
// the image layer's own decoder where they do not (EPS, formats without a Qt plugin) or where
// they would disagree with the export (orientation outside JPEG, CMYK colours, cut-off files).

#include <QImage>
#include <QString>

namespace imaging {

// The whole image, stored orientation applied, ready for QPixmap::fromImage. A null image on
// failure, with a sentence for the user in `error` when asked.
[[nodiscard]] QImage read_for_display(const QString &path, QString *error = nullptr);

// The image fitted in max_side x max_side, proportions kept and orientation applied, decoded at
// reduced size where the format allows it (JPEG's DCT scaling, shrink-on-load). Images already
// inside the square keep their size. A null image on failure.
[[nodiscard]] QImage read_thumbnail(const QString &path, int max_side);

} // namespace imaging
