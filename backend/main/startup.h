#pragma once

#include <QString>

#include <memory>

class MainWindow;
class SplashScreen;

// Delay between the start (the splash shown) and the main window.
inline constexpr int MAIN_WINDOW_DELAY_MS = 4000;

// Everything main() does once the QApplication exists, up to the event loop: the Windows identity,
// the icon, the splash (shown and painted) and the timer that shows the main window. Returns the
// splash, or nullptr when its logos are missing; the caller keeps it while the event loop runs.
// `project_path`, when not empty, is opened in the window once it is shown.
[[nodiscard]] std::unique_ptr<SplashScreen> start_application(const QString &project_path = {});

// Reads the command line (`tarvolin [PROJECT.tarvolin]`), then start_application() and the event
// loop; returns the loop's exit code.
int run_application();

// Creates and shows the main window and closes `splash` when there is one. Once the window is up
// and no other dialog is open, it offers to recover work left by a crash, else opens
// `project_path` when there is one.
MainWindow *show_main(SplashScreen *splash, const QString &project_path = {});
