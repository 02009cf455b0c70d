#pragma once

// The splash window shown between the start and the main window: a "Created By:" page with the
// maker's logo, then a loading page with the product's logo and a filling bar.

#include <QDialog>
#include <QPixmap>

class QGraphicsOpacityEffect;
class QLabel;
class QProgressBar;
class QStackedWidget;

class SplashScreen : public QDialog
{
    Q_OBJECT
public:
    SplashScreen(const QPixmap &maker_logo, const QPixmap &product_logo);

    // Shows the splash, lets it paint once and schedules the switch to the loading page.
    void start();
    void switch_to_loading();
    void swap();
    void tick();

    QStackedWidget *stack = nullptr;
    QGraphicsOpacityEffect *stack_effect = nullptr;
    QLabel *created_label = nullptr;
    QLabel *created_logo = nullptr;
    QLabel *loading_logo = nullptr;
    QLabel *loading_label = nullptr;
    QProgressBar *loading_bar = nullptr;
};

// Builds the splash from the two logos in the icon folder, or returns nullptr when either of them
// does not load (then there is no splash).
SplashScreen *make_splash();
