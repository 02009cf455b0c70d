#include "shell/main_window.h"

void MainWindow::check_for_updates() { }

void MainWindow::on_update_reply() { }

