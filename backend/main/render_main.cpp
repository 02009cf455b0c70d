// tarvolin-render: renders a saved project's mockups without a window (render_runner.h).

#include "export/render_runner.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <cstring>
#include <memory>

int main(int argc, char *argv[])
{
    // Proof sheets draw text into a PDF, which needs Qt's graphical part (without a display).
    bool proof = false;
    for (int i = 1; i < argc; ++i)
        proof = proof || std::strncmp(argv[i], "--proof", 7) == 0;
    if (proof && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const std::unique_ptr<QCoreApplication> app = proof
            ? std::make_unique<QGuiApplication>(argc, argv)
            : std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tarvolin-render"));
    return render_runner::run_command_line(QCoreApplication::arguments().mid(1));
}
