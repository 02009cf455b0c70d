#include "shell/main_window.h"

void MainWindow::load_shirts() { }

void MainWindow::on_shirt_selected(QListWidgetItem *, QListWidgetItem *) { }

void MainWindow::apply_sort() { }

void MainWindow::update_products_thumbnail_size(int) { }

void MainWindow::update_products_view_mode(const QString &) { }

