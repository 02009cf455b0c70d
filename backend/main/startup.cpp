#include "main/startup.h"

#include "main/app_config.h"
#include "main/splash.h"
#include "shell/main_window.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QPointer>
#include <QTimer>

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

MainWindow *show_main(SplashScreen *splash)
{
    auto *window = new MainWindow();
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    if (splash)
        splash->close();
    return window;
}

std::unique_ptr<SplashScreen> start_application()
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
    QTimer::singleShot(
            MAIN_WINDOW_DELAY_MS, Qt::PreciseTimer, qApp,
            [splash = QPointer<SplashScreen>(splash.get())] { show_main(splash.data()); });
    return splash;
}

int run_application()
{
    const std::unique_ptr<SplashScreen> splash = start_application();
    return QApplication::exec();
}
