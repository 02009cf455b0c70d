/*
 * Turns live preview on or off in the window's flag, its action, each scene box and the fabric
 * preview.
 */
#include "canvas/fabric_preview.h"
#include "canvas/resizable_rect_item.h"
#include "shell/main_window.h"

#include <QAction>
#include <QSignalBlocker>

void MainWindow::toggle_preview(bool enabled)
{
    preview_enabled = enabled;
    if (preview_action) {
        // Blocked so checking the action emits no signals.
        const QSignalBlocker blocker(preview_action);
        preview_action->setChecked(enabled);
    }
    for (ResizableRectItem *box : scene_boxes())
        box->set_preview_enabled(enabled);
    if (fabric_preview)
        fabric_preview->canvas_changed();
}
