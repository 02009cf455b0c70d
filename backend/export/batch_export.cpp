#include "shell/main_window.h"

void MainWindow::output_all() { }

