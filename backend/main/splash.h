#pragma once

// The splash window shown between the start and the main window: a "Created By:" page with the
// maker's logo, then a loading page with the product's logo and a filling bar. Its timings are
// fixed; nothing in it waits for real work.

#include <QDialog>
#include <QPixmap>

#include <memory>

class QGraphicsOpacityEffect;
class QLabel;
class QProgressBar;
class QSequentialAnimationGroup;
class QStackedWidget;

// How long the "Created By:" page stays before the cross-fade starts.
inline constexpr int SPLASH_FIRST_PAGE_MS = 2000;
// Each half of the cross-fade (out, then in).
inline constexpr int SPLASH_FADE_MS = 300;
// The loading bar advances by this step at this interval until it is full.
inline constexpr int SPLASH_BAR_STEP = 8;
inline constexpr int SPLASH_TICK_MS = 120;

class SplashScreen : public QDialog
{
    Q_OBJECT
public:
    // Both pixmaps must be non-null; make_splash_from() checks that.
    SplashScreen(const QPixmap &maker_logo, const QPixmap &product_logo);

    // Shows the splash, lets it paint once and schedules the switch to the loading page.
    void start();
    // Starts the cross-fade to the loading page.
    void switch_to_loading();
    // Turns to the loading page (the stack is fully faded out by now) and starts the bar.
    void swap();
    // Advances the bar by one step and schedules the next step until the bar is full.
    void tick();

    QStackedWidget *stack = nullptr;
    QGraphicsOpacityEffect *stack_effect = nullptr;
    QWidget *created_page = nullptr;
    QWidget *loading_page = nullptr;
    QLabel *created_label = nullptr;
    QLabel *created_logo = nullptr;
    QLabel *loading_logo = nullptr;
    QLabel *loading_label = nullptr;
    QProgressBar *loading_bar = nullptr;
    // The fade out then in; owned by the splash so it lives as long as it runs.
    QSequentialAnimationGroup *transition = nullptr;
};

// Builds the splash from the two logos, or returns nullptr when either of them is null: a missing
// logo means no splash at all, never a half-empty one.
[[nodiscard]] std::unique_ptr<SplashScreen> make_splash_from(const QPixmap &maker_logo,
                                                             const QPixmap &product_logo);

// Builds the splash from "halvicor.png" and "tarvolin.png" in the icon folder (nullptr when either
// does not load).
[[nodiscard]] std::unique_ptr<SplashScreen> make_splash();
