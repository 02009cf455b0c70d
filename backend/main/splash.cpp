/*
 * Builds the splash dialog as a two-page stack under one opacity effect, and drives it with timers
 * and animations. start() shows it and, after SPLASH_FIRST_PAGE_MS, calls switch_to_loading(),
 * whose sequential group fades the stack out and then in. The end of the fade-out runs swap(),
 * which turns to the loading page and calls tick(), and tick() reschedules itself until the bar
 * reads 100. make_splash_from() builds the dialog only when both logos are non-null.
 */
#include "main/splash.h"

#include "common/app_config.h"

#include <QApplication>
#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QSequentialAnimationGroup>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int LOGO_WIDTH = 480;

QLabel *make_caption(const QString &text, const QString &style)
{
    // Made without a parent: the layout it is added to reparents it into the page.
    auto *label = new QLabel(text);
    label->setStyleSheet(style);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QLabel *make_logo_label(const QPixmap &logo)
{
    auto *label = new QLabel;
    label->setAlignment(Qt::AlignCenter);
    // Only the width is fixed; the height follows the logo's aspect ratio.
    label->setPixmap(logo.scaledToWidth(LOGO_WIDTH, Qt::SmoothTransformation));
    return label;
}

QPropertyAnimation *make_fade(QGraphicsOpacityEffect *effect, double from, double to)
{
    // The effect's opacity is animated by property name, and the group the fade is added to takes
    // ownership of it.
    auto *fade = new QPropertyAnimation(effect, "opacity");
    fade->setDuration(SPLASH_FADE_MS);
    fade->setStartValue(from);
    fade->setEndValue(to);
    fade->setEasingCurve(QEasingCurve::InOutQuad);
    return fade;
}

} // namespace

SplashScreen::SplashScreen(const QPixmap &maker_logo, const QPixmap &product_logo)
{
    setWindowFlags(Qt::FramelessWindowHint | Qt::Dialog);
    // setWindowFlags replaces all the flags, so stay-on-top is combined with the ones set just
    // before.
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground, false);
    setStyleSheet(QStringLiteral("background-color: #2d2d2d;"));

    created_page = new QWidget;
    auto *created_layout = new QVBoxLayout(created_page);
    created_layout->setContentsMargins(0, 0, 0, 0);
    created_label = make_caption(QStringLiteral("Created By:"),
                                 QStringLiteral("color: #dddddd; font-size: 18px;"));
    created_logo = make_logo_label(maker_logo);
    created_layout->addStretch(1);
    created_layout->addWidget(created_label);
    created_layout->addSpacing(12);
    created_layout->addWidget(created_logo);
    created_layout->addStretch(1);

    loading_page = new QWidget;
    auto *loading_layout = new QVBoxLayout(loading_page);
    loading_layout->setContentsMargins(0, 0, 0, 0);
    loading_logo = make_logo_label(product_logo);
    loading_label = make_caption(QStringLiteral("Loading..."),
                                 QStringLiteral("color: #dddddd; font-size: 16px;"));
    loading_bar = new QProgressBar;
    loading_bar->setRange(0, 100);
    loading_bar->setValue(0);
    loading_bar->setTextVisible(false);
    loading_bar->setFixedWidth(220);
    loading_bar->setStyleSheet(
            QStringLiteral("QProgressBar { background-color: #3a3a3a; border: 0px; height: 6px; }"
                           "QProgressBar::chunk { background-color: #ffffff; }"));
    loading_layout->addStretch(1);
    loading_layout->addWidget(loading_logo);
    loading_layout->addSpacing(12);
    loading_layout->addWidget(loading_label);
    loading_layout->addSpacing(8);
    loading_layout->addWidget(loading_bar, 0, Qt::AlignHCenter);
    loading_layout->addStretch(1);

    stack = new QStackedWidget;
    stack->addWidget(created_page);
    stack->addWidget(loading_page);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(stack);
    // One effect on the whole stack, so both pages fade together and the page swap happens out of
    // sight.
    stack_effect = new QGraphicsOpacityEffect(stack);
    stack_effect->setOpacity(1.0);
    stack->setGraphicsEffect(stack_effect);

    resize(864, 486);
}

void SplashScreen::start()
{
    show();
    // The event loop has not started yet: without this the splash would stay blank until it does.
    QApplication::processEvents();
    // Precise timers: a coarse one (Qt's default from 2 s up) may fire 5 % early or late.
    QTimer::singleShot(SPLASH_FIRST_PAGE_MS, Qt::PreciseTimer, this,
                       &SplashScreen::switch_to_loading);
}

void SplashScreen::switch_to_loading()
{
    QPropertyAnimation *fade_out = make_fade(stack_effect, 1.0, 0.0);
    QPropertyAnimation *fade_in = make_fade(stack_effect, 0.0, 1.0);
    // The page changes only once the fade-out has reached opacity 0; fade_in then reveals the
    // loading page.
    connect(fade_out, &QPropertyAnimation::finished, this, &SplashScreen::swap);
    transition = new QSequentialAnimationGroup(this);
    transition->addAnimation(fade_out);
    transition->addAnimation(fade_in);
    transition->start();
}

void SplashScreen::swap()
{
    // Index 1 is loading_page, the second widget added to the stack.
    stack->setCurrentIndex(1);
    tick();
}

void SplashScreen::tick()
{
    // The unclamped value decides whether to go on. With step 8 the bar reads 8, 16 … 96, then 104
    // shows as 100 and the ticks stop: 13 ticks over 1440 ms.
    const int value = loading_bar->value() + SPLASH_BAR_STEP;
    loading_bar->setValue(std::min(value, 100));
    // The timer's context is the splash: a tick still pending when the splash goes away is dropped.
    if (value < 100)
        QTimer::singleShot(SPLASH_TICK_MS, Qt::PreciseTimer, this, &SplashScreen::tick);
}

std::unique_ptr<SplashScreen> make_splash_from(const QPixmap &maker_logo,
                                               const QPixmap &product_logo)
{
    // Either logo null, e.g. an image file that failed to load, means no splash.
    if (maker_logo.isNull() || product_logo.isNull())
        return nullptr;
    return std::make_unique<SplashScreen>(maker_logo, product_logo);
}

std::unique_ptr<SplashScreen> make_splash()
{
    // A QPixmap built from a file that does not load is null, and make_splash_from() turns that
    // into nullptr.
    return make_splash_from(QPixmap(ICON_DIR + QStringLiteral("/halvicor.png")),
                            QPixmap(ICON_DIR + QStringLiteral("/tarvolin.png")));
}
