#include "shell/main_window.h"

void MainWindow::add_logos() { }

std::optional<QString> MainWindow::active_logo_path() const { return std::nullopt; }

void MainWindow::update_logo_thumbnail_size(int) { }

