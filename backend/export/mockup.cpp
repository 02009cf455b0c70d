#include "shell/main_window.h"

void MainWindow::render_mockup(const QString &, const QList<PlacementData> &, const QString &, double, int, const QString &) const { }

