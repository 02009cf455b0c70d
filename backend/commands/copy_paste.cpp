#include "shell/main_window.h"

void MainWindow::copy_selected_placements() { }

void MainWindow::paste_placements() { }

