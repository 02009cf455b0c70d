#include "main/splash.h"

#include "main/app_config.h"

// Placeholder until the splash is built: the program starts without one.

SplashScreen::SplashScreen(const QPixmap &, const QPixmap &) { }
void SplashScreen::start() { }
void SplashScreen::switch_to_loading() { }
void SplashScreen::swap() { }
void SplashScreen::tick() { }

SplashScreen *make_splash()
{
    return nullptr;
}
