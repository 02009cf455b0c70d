/*
 * MainWindow's undo members and set_current_shirt each return at once, changing nothing;
 * capture_state gives a default-constructed UndoSnapshot.
 */
#include "shell/main_window.h"

UndoSnapshot MainWindow::capture_state() const { return {}; }

void MainWindow::push_undo_state(const std::optional<UndoSnapshot> &) { }

void MainWindow::restore_state(UndoSnapshot) { }

void MainWindow::undo_last_action() { }

void MainWindow::set_current_shirt(const QString &) { }

