#include "shell/main_window.h"

void MainWindow::show_assignment_feedback(const QString &) { }

void MainWindow::assign_active_logo() { }

void MainWindow::assign_active_logo_selection_to_all_shirts() { }

void MainWindow::assign_active_logo_to_selected_products() { }

