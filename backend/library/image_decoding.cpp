// Decoding product and logo images for the screen, the logo pixmap cache that placement boxes
// share, and the active logo's proportions for aspect-locked drawing. A file that does not decode
// gives no pixmap; the callers decide what that means, so nothing here shows a message.
//
// A logo whose preview takes long to make (larger than the preview, or EPS) is decoded on a
// worker thread (library/logo_previews.h): the boxes that show it get their preview when it
// arrives. The export reads every logo itself, whole.

#include "canvas/resizable_rect_item.h"
#include "imaging/display_read.h"
#include "imaging/image.h"
#include "library/logo_previews.h"
#include "shell/main_window.h"

#include <QImage>
#include <QImageReader>
#include <QStatusBar>

namespace {

// A box shows its logo at the box's size on the screen; this many pixels a side are plenty, and
// keep a large logo's preview (cached for the whole run) at 16 MB at most.
constexpr int LOGO_PREVIEW_SIDE = 2048;
// Logos with more pixels than a square of this side are decoded on the worker: a 1200 x 1200 PNG
// already took 90 to 170 ms on the GUI thread (bench_huge_logo).
constexpr int LOGO_SYNC_SIDE = 1024;

// The export's own decoder, so the canvas accepts the files the export accepts, applies the
// stored orientation the same way (a box drawn on the screen lands where the export puts it) and
// refuses a size past the cap from the header, before allocating.
std::optional<QPixmap> decode_for_display(const QString &path,
                                          const imaging::DisplayOptions &options,
                                          QString *error = nullptr, QString *damage = nullptr)
{
    QImage image = imaging::read_for_display(path, error, options, damage);
    if (image.isNull())
        return std::nullopt;
    // Moved in: the image is in a format the pixmap keeps as it is, so it holds the only copy.
    QPixmap pixmap = QPixmap::fromImage(std::move(image));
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

std::optional<QPixmap> MainWindow::image_pixmap(const QString &path, QString *error,
                                                QString *damage) const
{
    return decode_for_display(path, {}, error, damage);
}

std::optional<QPixmap> MainWindow::logo_preview_pixmap(const QString &path) const
{
    return decode_for_display(path, { imaging::Role::Logo, LOGO_PREVIEW_SIDE });
}

LogoPreviews &MainWindow::logo_previews()
{
    if (!logo_previews_) {
        logo_previews_ = new LogoPreviews(
                [](const QString &path, QString *error) {
                    return imaging::read_for_display(path, error,
                                                     { imaging::Role::Logo, LOGO_PREVIEW_SIDE });
                },
                this);
        connect(logo_previews_, &LogoPreviews::decoded, this, &MainWindow::on_logo_preview_decoded);
    }
    return *logo_previews_;
}

void MainWindow::on_logo_preview_decoded(const QString &path, const QImage &image,
                                         const QString &error)
{
    // A failure is not remembered, as on the GUI thread: the next ask reads the file again. The
    // box keeps its logo path; the status bar says why it shows no preview.
    if (image.isNull()) {
        if (!error.isEmpty())
            status->showMessage(error);
        return;
    }
    const QPixmap pixmap = QPixmap::fromImage(image);
    if (pixmap.isNull())
        return;
    logo_pixmap_cache.insert(path, pixmap);
    for (ResizableRectItem *box : scene_boxes()) {
        if (box->logo_path == path)
            box->set_logo_pixmap(pixmap);
    }
}

std::optional<QPixmap> MainWindow::get_logo_pixmap(const QString &path)
{
    const auto cached = logo_pixmap_cache.constFind(path);
    if (cached != logo_pixmap_cache.constEnd())
        return cached.value();
    // Only the header is read here; the decode goes to the worker.
    if (logo_decodes_in_background(imaging::dimensions(path), imaging::is_postscript(path),
                                   LOGO_SYNC_SIDE)) {
        logo_previews().request(path);
        return std::nullopt;
    }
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
