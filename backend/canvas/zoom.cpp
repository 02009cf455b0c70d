/*
 * MainWindow's zoom commands, each handing straight to the canvas view: by factor, fit,
 * one-to-one.
 */
#include "canvas/canvas_view.h"
#include "shell/main_window.h"

#include <QGraphicsScene>

void MainWindow::zoom_by(double factor)
{
    view->zoom_by(factor);
}

void MainWindow::fit_to_window()
{
    view->set_auto_fit(true);
}

void MainWindow::zoom_one_to_one()
{
    view->zoom_one_to_one();
}
