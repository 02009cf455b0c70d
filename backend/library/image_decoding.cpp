// Decoding product and logo images for the screen, the logo pixmap cache that placement boxes
// share, and the active logo's proportions for aspect-locked drawing. A file that does not decode
// gives no pixmap; the callers decide what that means, so nothing here shows a message.

#include "imaging/display_read.h"
#include "imaging/image.h"
#include "shell/main_window.h"

#include <QImage>
#include <QImageReader>

namespace {

// Qt's readers first; the image layer when they cannot (EPS, a format without a Qt plugin, a
// file cut short). read_for_display also applies the stored orientation, so a box drawn on the
// screen lands where the export puts it, and refuses absurd declared sizes before allocating.
std::optional<QPixmap> decode_for_display(const QString &path)
{
    const QImage image = imaging::read_for_display(path);
    if (image.isNull())
        return std::nullopt;
    QPixmap pixmap = QPixmap::fromImage(image);
    if (pixmap.isNull())
        return std::nullopt;
    return pixmap;
}

std::optional<double> ratio_of(const QSize &size)
{
    if (size.height() <= 0)
        return std::nullopt;
    return static_cast<double>(size.width()) / size.height();
}

} // namespace

std::optional<QPixmap> MainWindow::image_pixmap(const QString &path) const
{
    return decode_for_display(path);
}

std::optional<QPixmap> MainWindow::logo_preview_pixmap(const QString &path) const
{
    return decode_for_display(path);
}

std::optional<QPixmap> MainWindow::get_logo_pixmap(const QString &path)
{
    const auto cached = logo_pixmap_cache.constFind(path);
    if (cached != logo_pixmap_cache.constEnd())
        return cached.value();
    std::optional<QPixmap> pixmap = logo_preview_pixmap(path);
    // Failures are not remembered: a logo file that is fixed or put back is read at the next ask.
    if (pixmap && !pixmap->isNull())
        logo_pixmap_cache.insert(path, *pixmap);
    return pixmap;
}

std::optional<double> MainWindow::active_logo_aspect_ratio() const
{
    const std::optional<QString> path = active_logo_path();
    if (!path || path->isEmpty())
        return std::nullopt;

    // The header is enough, and the canvas asks on every move of a Shift-locked drag.
    if (const std::optional<QSize> size = imaging::dimensions(*path))
        return ratio_of(*size);

    QImageReader reader(*path);
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    return ratio_of(image.size());
}
