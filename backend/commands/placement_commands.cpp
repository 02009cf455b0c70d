#include "shell/main_window.h"

void MainWindow::enable_draw_mode() { }

void MainWindow::add_placement_from_rect(const QRectF &) { }

void MainWindow::delete_selected() { }

void MainWindow::on_selection_changed() { }

