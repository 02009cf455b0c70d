#include "main/splash.h"
#include "main/startup.h"
#include "shell/main_window.h"
#include "test_main.h"

#include <QElapsedTimer>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QProgressBar>
#include <QSettings>
#include <QStackedWidget>
#include <QTest>

#include <algorithm>

namespace {

QPixmap solid_pixmap(int width, int height)
{
    QPixmap pixmap(width, height);
    pixmap.fill(Qt::red);
    return pixmap;
}

struct Sample
{
    qint64 ms;
    double value;
};

// Records when the splash gets hidden.
class HideWatcher : public QObject
{
public:
    HideWatcher(QWidget *widget, const QElapsedTimer &clock) : clock_(clock)
    {
        widget->installEventFilter(this);
    }
    qint64 hidden_at = -1;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Hide && hidden_at < 0)
            hidden_at = clock_.elapsed();
        return false;
    }

private:
    const QElapsedTimer &clock_;
};

MainWindow *find_main_window()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *window = qobject_cast<MainWindow *>(widget))
            return window;
    }
    return nullptr;
}

} // namespace

class SplashTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // The main window opens the welcome dialog on its first turn of the event loop; keep it
        // away so a real modal loop never starts here.
        QSettings(QStringLiteral("Halvicor"), QStringLiteral("Tarvolin"))
                .setValue(QStringLiteral("welcome_skip"), true);
    }

    void cleanup()
    {
        delete find_main_window();
        QSettings(QStringLiteral("Halvicor"), QStringLiteral("Tarvolin"))
                .remove(QStringLiteral("welcome_skip"));
    }

    void builds_both_pages_from_the_two_logos()
    {
        const std::unique_ptr<SplashScreen> splash
                = make_splash_from(solid_pixmap(300, 100), solid_pixmap(600, 150));
        QVERIFY(splash);
        QVERIFY(splash->windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(splash->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(!splash->parent());
        QCOMPARE(splash->size(), QSize(864, 486));
        QCOMPARE(splash->stack->count(), 2);
        QCOMPARE(splash->stack->widget(0), splash->created_page);
        QCOMPARE(splash->stack->widget(1), splash->loading_page);
        QCOMPARE(splash->stack->currentIndex(), 0);
        QCOMPARE(splash->stack->graphicsEffect(), splash->stack_effect);
        QCOMPARE(splash->stack_effect->opacity(), 1.0);
        QCOMPARE(splash->created_label->text(), QStringLiteral("Created By:"));
        QCOMPARE(splash->loading_label->text(), QStringLiteral("Loading..."));
        // Both logos are shown 480 wide, keeping their proportions.
        QCOMPARE(splash->created_logo->pixmap().size(), QSize(480, 160));
        QCOMPARE(splash->loading_logo->pixmap().size(), QSize(480, 120));
        QCOMPARE(splash->loading_bar->minimum(), 0);
        QCOMPARE(splash->loading_bar->maximum(), 100);
        QCOMPARE(splash->loading_bar->value(), 0);
        QVERIFY(!splash->loading_bar->isTextVisible());
        QCOMPARE(splash->loading_bar->width(), 220);
    }

    void no_splash_when_a_logo_is_missing_data()
    {
        QTest::addColumn<bool>("maker_present");
        QTest::addColumn<bool>("product_present");
        QTest::newRow("maker missing") << false << true;
        QTest::newRow("product missing") << true << false;
        QTest::newRow("both missing") << false << false;
    }

    void no_splash_when_a_logo_is_missing()
    {
        QFETCH(bool, maker_present);
        QFETCH(bool, product_present);
        const QPixmap maker = maker_present ? solid_pixmap(40, 20) : QPixmap();
        const QPixmap product = product_present ? solid_pixmap(40, 20) : QPixmap();
        QVERIFY(!make_splash_from(maker, product));
    }

    // One real start: the splash from the icon folder, its pages, fade and bar, and the main
    // window 4000 ms later. Every change is stamped so the whole schedule is checked in one run.
    void start_follows_the_schedule_until_the_main_window_appears()
    {
        QElapsedTimer clock;
        clock.start();
        const std::unique_ptr<SplashScreen> splash = start_application();
        QVERIFY2(splash, "the icon folder holds both logos, so there must be a splash");
        QVERIFY(splash->isVisible());

        QList<Sample> bar;
        QList<Sample> opacity;
        qint64 swapped_at = -1;
        double opacity_at_swap = -1;
        qsizetype samples_at_swap = -1;
        connect(splash->loading_bar, &QProgressBar::valueChanged, this, [&](int value) {
            bar.append({ clock.elapsed(), double(value) });
        });
        connect(splash->stack_effect, &QGraphicsOpacityEffect::opacityChanged, this,
                [&](qreal value) {
                    opacity.append({ clock.elapsed(), value });
                });
        connect(splash->stack, &QStackedWidget::currentChanged, this, [&] {
            swapped_at = clock.elapsed();
            opacity_at_swap = splash->stack_effect->opacity();
            samples_at_swap = opacity.size();
        });
        HideWatcher watcher(splash.get(), clock);

        QTRY_VERIFY_WITH_TIMEOUT(find_main_window() != nullptr, 6000);
        MainWindow *window = find_main_window();
        QVERIFY(window->isVisible());
        QVERIFY(!splash->isVisible());

        // Timers never fire early, so every moment has a tight lower bound; the upper bounds leave
        // room for a loaded machine, and the bar's regular pace is checked on the median step.

        // The first page stays two seconds at full opacity.
        QVERIFY(!opacity.isEmpty());
        QVERIFY2(opacity.first().ms >= 2000 - 5 && opacity.first().ms <= 2000 + 1000,
                 qPrintable(QString::number(opacity.first().ms)));

        // The page turns when the fade out has ended, fully transparent, 300 ms later; the fade in
        // then brings it back to full opacity, the whole cross-fade lasting 600 ms.
        QVERIFY(swapped_at > 0);
        QCOMPARE(opacity_at_swap, 0.0);
        QVERIFY2(swapped_at >= 2300 - 5 && swapped_at <= 2300 + 1000,
                 qPrintable(QString::number(swapped_at)));
        QVERIFY(samples_at_swap > 1 && samples_at_swap < opacity.size());
        for (qsizetype i = 1; i < samples_at_swap; ++i)
            QVERIFY(opacity[i].value <= opacity[i - 1].value);
        for (qsizetype i = samples_at_swap + 1; i < opacity.size(); ++i)
            QVERIFY(opacity[i].value >= opacity[i - 1].value);
        QCOMPARE(opacity.last().value, 1.0);
        QVERIFY2(opacity.last().ms >= 2600 - 5 && opacity.last().ms <= swapped_at + 300 + 1000,
                 qPrintable(QString::number(opacity.last().ms)));

        // Thirteen bar values, 8 to 96 then 100, the first at the swap, then every 120 ms.
        QList<int> values;
        for (const Sample &sample : bar)
            values.append(int(sample.value));
        QCOMPARE(values, (QList<int> { 8, 16, 24, 32, 40, 48, 56, 64, 72, 80, 88, 96, 100 }));
        QVERIFY2(bar.first().ms - swapped_at <= 100,
                 qPrintable(QString::number(bar.first().ms - swapped_at)));
        QList<qint64> steps;
        for (qsizetype k = 1; k < bar.size(); ++k) {
            const qint64 step = bar[k].ms - bar[k - 1].ms;
            QVERIFY2(step >= 120 - 5 && step <= 120 + 1000,
                     qPrintable(QStringLiteral("value %1 came %2 ms after the previous one")
                                        .arg(values[k])
                                        .arg(step)));
            steps.append(step);
        }
        std::sort(steps.begin(), steps.end());
        QVERIFY2(steps[steps.size() / 2] <= 120 + 20,
                 qPrintable(QStringLiteral("median step %1 ms").arg(steps[steps.size() / 2])));

        // The main window appears, and the splash goes, 4000 ms after the splash was shown.
        QVERIFY2(watcher.hidden_at >= 4000 - 5 && watcher.hidden_at <= 4000 + 1000,
                 qPrintable(QString::number(watcher.hidden_at)));
    }

    void closes_with_an_animation_or_a_tick_pending()
    {
        std::unique_ptr<SplashScreen> splash
                = make_splash_from(solid_pixmap(120, 40), solid_pixmap(120, 40));
        QVERIFY(splash);
        splash->start();

        // Mid-fade: the fade out is running when the window appears.
        splash->switch_to_loading();
        QTest::qWait(100);
        MainWindow *window = show_main(splash.get());
        QVERIFY(window->isVisible());
        QVERIFY(!splash->isVisible());

        // The fade and the ticks run on in the closed splash without showing it again.
        QTRY_COMPARE_WITH_TIMEOUT(splash->stack->currentIndex(), 1, 3000);
        QTest::qWait(2 * SPLASH_TICK_MS);
        QVERIFY(!splash->isVisible());
        QVERIFY(splash->loading_bar->value() < 100);

        // A tick still pending when the splash goes away is dropped with it.
        splash.reset();
        QTest::qWait(2 * SPLASH_TICK_MS);
        QVERIFY(window->isVisible());
    }

    void closes_before_the_fade_starts()
    {
        const std::unique_ptr<SplashScreen> splash
                = make_splash_from(solid_pixmap(120, 40), solid_pixmap(120, 40));
        QVERIFY(splash);
        splash->start();
        QVERIFY(splash->isVisible());
        MainWindow *window = show_main(splash.get());
        QVERIFY(window->isVisible());
        QVERIFY(!splash->isVisible());
    }
};

TARVOLIN_TEST_MAIN(SplashTest)
#include "tst_splash.moc"
