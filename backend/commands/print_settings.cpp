// The print settings of the selected boxes: the panel that edits them, and applying an edit to
// every selected box as one undo step.

#include "canvas/fabric_preview.h"
#include "canvas/resizable_rect_item.h"
#include "commands/print_settings_panel.h"
#include "shell/main_window.h"

#include <QGraphicsScene>
#include <QStatusBar>

namespace {

// The selected boxes, the box selected last first: the panel shows its settings.
QList<ResizableRectItem *> selected_boxes(const MainWindow &window)
{
    QList<ResizableRectItem *> boxes;
    const QList<QGraphicsItem *> selected = window.scene->selectedItems();
    for (QGraphicsItem *item : selected) {
        if (item->type() != ResizableRectItem::Type)
            continue;
        auto *box = static_cast<ResizableRectItem *>(item);
        // Putting the last-selected box at the front makes `boxes.first()` the box whose settings
        // the panel shows and `apply_print_edit` records. If that box is not selected, the first
        // box in the scene's selection order leads.
        if (box == window.last_selected_item)
            boxes.prepend(box);
        else
            boxes.append(box);
    }
    return boxes;
}

} // namespace

void MainWindow::show_print_settings()
{
    if (!print_settings_panel) {
        print_settings_panel = new PrintSettingsPanel(this);
        connect(print_settings_panel, &PrintSettingsPanel::edited, this,
                &MainWindow::apply_print_edit);
    }
    refresh_print_settings();
    print_settings_panel->show();
    print_settings_panel->raise();
}

void MainWindow::refresh_print_settings()
{
    if (!print_settings_panel || !scene)
        return;
    const QList<ResizableRectItem *> boxes = selected_boxes(*this);
    // With nothing selected the panel shows `last_print_settings` with a count of 0, which
    // disables its controls.
    print_settings_panel->show_settings(
            boxes.isEmpty() ? last_print_settings : boxes.first()->print, int(boxes.size()));
}

void MainWindow::apply_print_edit(PrintField field, const PrintSettings &edited)
{
    const QList<ResizableRectItem *> boxes = selected_boxes(*this);
    if (boxes.isEmpty()) {
        status->showMessage(QStringLiteral("Select one or more boxes to change how they print."));
        // The panel already shows the rejected value; refreshing puts back what the boxes actually
        // hold.
        refresh_print_settings();
        return;
    }
    if (const QString problem = print_settings_problem(edited); !problem.isEmpty()) {
        show_error(problem);
        refresh_print_settings();
        return;
    }
    bool changes = false;
    // The `||` stops evaluating after the first box that would change. If no box would change, for
    // example opacity set to the value all of them already have, no undo step is pushed.
    for (const ResizableRectItem *box : boxes)
        changes = changes || with_print_field(box->print, field, edited) != box->print;
    if (!changes)
        return;
    // A single snapshot is taken before any box is written, so Undo reverts the edit on every box
    // at once.
    push_undo_state(capture_state());
    for (ResizableRectItem *box : boxes) {
        // Only `field` is replaced; each box keeps its own values in the other fields.
        box->print = with_print_field(box->print, field, edited);
        box->update();
    }
    // Boxes drawn next start from these settings (see `add_placement_from_rect`).
    last_print_settings = boxes.first()->print;
    if (fabric_preview)
        fabric_preview->canvas_changed();
    status->showMessage(
            QStringLiteral("%1 on %2 box(es)")
                    .arg(edited.finish == Finish::Fabric
                                 ? QStringLiteral("Fabric, %1 %, opacity %2 %")
                                           .arg(edited.strength)
                                           .arg(edited.opacity)
                                 : QStringLiteral("Flat, opacity %1 %").arg(edited.opacity))
                    .arg(boxes.size()));
}
