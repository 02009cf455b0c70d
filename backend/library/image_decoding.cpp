#include "shell/main_window.h"

std::optional<double> MainWindow::active_logo_aspect_ratio() const { return std::nullopt; }

std::optional<QPixmap> MainWindow::logo_preview_pixmap(const QString &) const { return std::nullopt; }

std::optional<QPixmap> MainWindow::image_pixmap(const QString &) const { return std::nullopt; }

std::optional<QPixmap> MainWindow::get_logo_pixmap(const QString &) { return std::nullopt; }

