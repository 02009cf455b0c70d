#include "canvas/canvas_view.h"
#include "shell/main_window.h"

#include <QGraphicsScene>

void MainWindow::zoom_by(double factor)
{
    view->set_auto_fit(false);
    view->scale(factor, factor);
}

void MainWindow::fit_to_window()
{
    view->set_auto_fit(true);
}

void MainWindow::zoom_one_to_one()
{
    view->set_auto_fit(false);
    view->resetTransform();
    const QRectF rect = scene->sceneRect();
    if (!rect.isNull())
        view->centerOn(rect.center());
}
