#include "shell/main_window.h"

void MainWindow::show_welcome_dialog() { }

