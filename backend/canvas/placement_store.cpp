// The placement store and product switching: the current product's boxes live on the canvas and
// reach the store only through save_current_placements().

#include "canvas/canvas_view.h"
#include "canvas/fabric_preview.h"
#include "canvas/resizable_rect_item.h"
#include "shell/main_window.h"

#include <QFileInfo>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QStatusBar>

#include <algorithm>

PlacementData placement_from_item(const ResizableRectItem &item)
{
    const QRectF rect = item.rect();
    return PlacementData { item.slot_id,   item.mapToScene(rect.center()),
                           rect.size(),    item.rotation(),
                           item.logo_path, item.print };
}

QList<ResizableRectItem *> MainWindow::scene_boxes() const
{
    QList<ResizableRectItem *> boxes;
    const QList<QGraphicsItem *> items = scene->items();
    for (QGraphicsItem *item : items) {
        if (item->type() == ResizableRectItem::Type)
            boxes.append(static_cast<ResizableRectItem *>(item));
    }
    return boxes;
}

bool MainWindow::is_live_box(const ResizableRectItem *item) const
{
    if (!item)
        return false;
    // Compared by address only: a box that was destroyed is never dereferenced.
    const QList<QGraphicsItem *> items = scene->items();
    return std::any_of(items.begin(), items.end(), [item](const QGraphicsItem *candidate) {
        return candidate == static_cast<const QGraphicsItem *>(item);
    });
}

void MainWindow::clear_canvas()
{
    // The rubber band goes first, through the view, so the view forgets it before it is destroyed.
    // A snapshot the view holds stays: a product switch does not end the gesture it belongs to.
    view->clear_temp();
    if (fabric_preview)
        fabric_preview->forget();
    scene->clear();
    // Only after the clear: each selected box destroyed by it emits selectionChanged while the
    // others still count as selected, and the handler records one of them as the last selected
    // box just before it is destroyed in turn.
    last_selected_item = nullptr;
}

QList<PlacementData> MainWindow::scene_placements() const
{
    QList<PlacementData> records;
    for (const ResizableRectItem *box : scene_boxes())
        records.append(placement_from_item(*box));
    return records;
}

void MainWindow::save_current_placements()
{
    if (current_image_path.isEmpty())
        return;
    project.placements.insert(current_image_path, sorted_by_slot(scene_placements()));
}

void MainWindow::add_placement_item(const QPointF &center, const QSizeF &size,
                                    const QString &logo_path, double rotation, int slot_id,
                                    bool select, const PrintSettings &print)
{
    const QRectF rect(-size.width() / 2.0, -size.height() / 2.0, size.width(), size.height());
    auto *box = new ResizableRectItem(rect, logo_path, slot_id);
    box->print = print;
    box->setZValue(1);
    QPen pen(slot_color(slot_id), 2);
    pen.setCosmetic(false);
    box->setPen(pen);
    box->setBrush(QColor(0, 0, 0, 0));
    box->setPos(center);
    box->setRotation(rotation);
    if (!logo_path.isEmpty())
        box->set_logo_pixmap(get_logo_pixmap(logo_path));
    else
        box->set_logo_pixmap(std::nullopt);
    box->set_preview_enabled(preview_enabled);
    scene->addItem(box);
    if (select)
        box->setSelected(true);
}

bool MainWindow::load_shirt_image(const QString &path, bool skip_save)
{
    if (!skip_save)
        save_current_placements();

    // A photo decoded ahead is shown as it is; any other is decoded here.
    QString error;
    QString damage;
    std::optional<QPixmap> pixmap = held_product_pixmap(path, &damage);
    if (!pixmap)
        pixmap = image_pixmap(path, &error, &damage);
    if (!pixmap || pixmap->isNull()) {
        // The product that was on the canvas stays current: its boxes are still there and are
        // saved under its own path at the next save, never under the path that failed.
        // A file that has gone needs no more words; any other failure says why after it.
        QString message = QStringLiteral("Failed to load image: %1").arg(path);
        if (!error.isEmpty()
            && (QFileInfo::exists(path) || path.contains(QChar::ReplacementCharacter)))
            message += QStringLiteral("\n\n") + error;
        show_error(message);
        return false;
    }

    current_image_path = path;
    clear_canvas();

    auto *image_item = new QGraphicsPixmapItem(*pixmap);
    image_item->setZValue(0);
    scene->addItem(image_item);
    scene->setSceneRect(image_item->boundingRect());

    for (const PlacementData &record : bottom_first(project.placements.value(path)))
        add_placement_item(record.center, record.size, record.logo_path, record.rotation,
                           record.slot_id, false, record.print);

    view->set_auto_fit(true);
    // A damaged photo is shown as far as it decodes; the status bar says the export will refuse it.
    status->showMessage(damage.isEmpty()
                                ? QStringLiteral("Loaded %1").arg(QFileInfo(path).fileName())
                                : damage);
    product_shown(path, pixmap->size());
    return true;
}
