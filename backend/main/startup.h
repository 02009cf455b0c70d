#pragma once

class MainWindow;
class SplashScreen;

// Delay between the start (the splash shown) and the main window.
inline constexpr int MAIN_WINDOW_DELAY_MS = 4000;

// Everything main() does once the QApplication exists: the Windows identity, the icon, the splash
// and the timer that shows the main window. Returns the event loop's exit code.
int run_application();

// Creates and shows the main window and closes `splash` when there is one.
MainWindow *show_main(SplashScreen *splash);
