#include "main/startup.h"

#include "common/app_config.h"
#include "main/splash.h"
#include "shell/main_window.h"
#include "shell/project_session.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QIcon>
#include <QPointer>
#include <QTimer>

#include <functional>

#ifdef Q_OS_WIN
#    include <windows.h>
#endif

namespace {

void register_windows_identity()
{
#ifdef Q_OS_WIN
    // Resolved at run time: the shell function may be missing on old systems, and a failure must
    // not stop the program.
    using SetAppId = HRESULT(WINAPI *)(PCWSTR);
    if (HMODULE shell = LoadLibraryW(L"shell32.dll")) {
        auto set_id = reinterpret_cast<SetAppId>(
                GetProcAddress(shell, "SetCurrentProcessExplicitAppUserModelID"));
        if (set_id)
            set_id(L"Halvicor.Tarvolin");
    }
#endif
}

} // namespace

namespace {

// Runs `step` once no modal dialog (the welcome dialog, say) is open, so questions come one at a
// time.
void when_no_dialog_is_open(QObject *context, std::function<void()> step)
{
    QTimer::singleShot(0, context, [context, step = std::move(step)]() mutable {
        if (QApplication::activeModalWidget()) {
            QTimer::singleShot(200, context, [context, step = std::move(step)]() mutable {
                when_no_dialog_is_open(context, std::move(step));
            });
            return;
        }
        step();
    });
}

} // namespace

MainWindow *show_main(SplashScreen *splash, const QString &project_path)
{
    auto *window = new MainWindow();
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    if (splash)
        splash->close();
    when_no_dialog_is_open(window, [window, project_path] {
        if (!window->project_session()->offer_recovery() && !project_path.isEmpty())
            window->project_session()->open_project(project_path);
    });
    return window;
}

std::unique_ptr<SplashScreen> start_application(const QString &project_path)
{
    register_windows_identity();

    const QString icon_file
            = resource_path({ QStringLiteral("icons"), QStringLiteral("tarvolin1.ico") });
    if (QFileInfo::exists(icon_file))
        QApplication::setWindowIcon(QIcon(icon_file));

    std::unique_ptr<SplashScreen> splash = make_splash();
    if (splash)
        splash->start();

    // Started after the splash has been shown and painted, so the 4000 ms count from then. Without
    // a splash nothing is on screen until the window appears.
    QTimer::singleShot(MAIN_WINDOW_DELAY_MS, Qt::PreciseTimer, qApp,
                       [splash = QPointer<SplashScreen>(splash.get()), project_path] {
                           show_main(splash.data(), project_path);
                       });
    return splash;
}

int run_application()
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Product mockups for printed goods."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("project"),
                                 QStringLiteral("A project (.tarvolin) to open."),
                                 QStringLiteral("[PROJECT]"));
    parser.process(QCoreApplication::arguments());
    const QStringList positional = parser.positionalArguments();
    const QString project_path = positional.isEmpty() ? QString() : positional.first();
    const std::unique_ptr<SplashScreen> splash = start_application(project_path);
    return QApplication::exec();
}
