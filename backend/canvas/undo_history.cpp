// The undo history: snapshots of every product's boxes, taken before a change and restored by
// Undo; Redo brings back what Undo took back (canvas/redo_history.h) until a new change.

#include "canvas/canvas_view.h"
#include "shell/main_window.h"

#include <QListWidget>
#include <QSignalBlocker>

namespace {

constexpr qsizetype UNDO_LIMIT = 50;

void append_limited(QList<UndoSnapshot> &stack, UndoSnapshot state)
{
    stack.append(std::move(state));
    while (stack.size() > UNDO_LIMIT)
        stack.removeFirst();
}

} // namespace

UndoSnapshot MainWindow::capture_state() const
{
    UndoSnapshot state;
    state.current_image_path = current_image_path;
    for (auto it = project.placements.cbegin(); it != project.placements.cend(); ++it) {
        QList<PlacementData> copies;
        copies.reserve(it.value().size());
        for (const PlacementData &record : it.value())
            copies.append(clone_placement(record));
        state.placements.insert(it.key(), copies);
    }
    // The store's entry for the current product may be stale: its latest boxes are on the canvas.
    if (!current_image_path.isEmpty())
        state.placements.insert(current_image_path, scene_placements());
    return state;
}

void MainWindow::push_undo_state(const std::optional<UndoSnapshot> &state)
{
    if (!state)
        return;
    append_limited(undo_stack, *state);
    // A new change: what was undone before it can no longer be redone.
    redo_history.clear();
    Q_EMIT document_changed();
}

void MainWindow::undo_last_action()
{
    if (undo_stack.isEmpty()) {
        show_info(QStringLiteral("Nothing to undo."));
        return;
    }
    redo_history.record(capture_state());
    restore_state(undo_stack.takeLast());
    Q_EMIT document_changed();
}

void MainWindow::redo_last_action()
{
    std::optional<UndoSnapshot> state = redo_history.take();
    if (!state) {
        show_info(QStringLiteral("Nothing to redo."));
        return;
    }
    // Not through push_undo_state: that is a new change, and would forget the other redo steps.
    append_limited(undo_stack, capture_state());
    restore_state(std::move(*state));
    Q_EMIT document_changed();
}

void MainWindow::clear_history()
{
    undo_stack.clear();
    redo_history.clear();
}

void MainWindow::restore_state(UndoSnapshot state)
{
    // A gesture under way (Undo pressed mid-drag) must not record, at its release, the state it
    // saw at its press: that would bring back what this Undo takes away.
    view->forget_pre_edit();
    project.placements = std::move(state.placements);
    const QString on_canvas = current_image_path;
    if (state.current_image_path.isEmpty()) {
        current_image_path.clear();
        clear_canvas();
        return;
    }
    if (project.shirt_paths.contains(state.current_image_path))
        set_current_shirt(state.current_image_path);
    // When the product fails to load, now or after its placeholder was shown, the canvas shows
    // the product it showed before and that product stays current: the next save writes these
    // boxes under their own product, never over the snapshot's entry for the one that failed.
    // When that is the very product on the canvas (its file went while it was shown), no product
    // is current: its boxes there are those from before the Undo, and saving them would silently
    // undo it.
    if (!switch_product(state.current_image_path, true) && on_canvas == state.current_image_path)
        current_image_path.clear();
}

void MainWindow::set_current_shirt(const QString &path)
{
    const qsizetype row = project.shirt_paths.indexOf(path);
    if (row < 0)
        return;
    const QSignalBlocker blocker(shirt_list);
    shirt_list->setCurrentRow(static_cast<int>(row));
}
