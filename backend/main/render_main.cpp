// tarvolin-render: renders a saved project's mockups without a window (render_runner.h).

#include "export/render_runner.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tarvolin-render"));
    return render_runner::run_command_line(QCoreApplication::arguments().mid(1));
}
