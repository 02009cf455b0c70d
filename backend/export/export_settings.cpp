#include "shell/main_window.h"

std::optional<ExportSettings> MainWindow::get_export_settings() { return std::nullopt; }

