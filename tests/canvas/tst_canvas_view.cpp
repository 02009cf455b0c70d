// The canvas view: its settings, fitting the product while the view changes size until the user
// zooms, wheel and toolbar zoom, "1:1", and the Escape and Delete keys it handles itself.

#include "canvas/canvas_view.h"
#include "canvas/placement_editor.h"
#include "canvas/resizable_rect_item.h"
#include "library/product_browser.h"
#include "shell/main_window.h"

#include "scripted_prompter.h"
#include "test_images.h"
#include "test_main.h"
#include "window_fixture.h"

#include <QAction>
#include <QGraphicsScene>
#include <QListWidget>
#include <QSignalBlocker>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <cmath>
#include <memory>

namespace {

// The factor one wheel event is expected to scale the view by, however large its delta; zooming
// out divides by it, so two notches in and two out land back on the start.
constexpr double WHEEL_STEP = 1.15;

// Looks the action up by its exact visible text, such as "1:1" or "Zoom In", and returns nullptr
// when no action in the window's tool list has that text.
QAction *action_named(const MainWindow &w, const QString &text)
{
    for (QAction *action : w.tool_actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

// One wheel event on the viewport, as a mouse wheel or a touchpad sends it.
void wheel(CanvasView *view, QPoint angle_delta)
{
    // The event sits at the viewport's centre and goes straight to the viewport with sendEvent, so
    // the view handles it synchronously and the scale can be read on the next line.
    const QPointF pos = view->viewport()->rect().center();
    QWheelEvent event(pos, view->viewport()->mapToGlobal(pos), QPoint(), angle_delta, Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(view->viewport(), &event);
}

double scale_of(const CanvasView *view)
{
    // The transform's horizontal scale factor, which the tests read as the zoom level.
    return view->transform().m11();
}

bool near(double a, double b)
{
    // Relative tolerance against b, and absolute once |b| is below 1: for b = 1.15 the allowed gap
    // is 1.15e-9, for b = 0.3 it is 1e-9.
    return std::abs(a - b) <= 1e-9 * std::max(1.0, std::abs(b));
}

// Whether the whole scene rectangle is visible and touches the viewport on one axis (give or take
// the margin fitInView keeps).
bool fits(const CanvasView *view)
{
    // The scene rectangle mapped into viewport pixels, so it can be compared with the viewport's
    // own rectangle.
    const QRectF shown = view->mapFromScene(view->sceneRect()).boundingRect();
    const QRectF port = view->viewport()->rect();
    // One pixel of slack on each side absorbs rounding in the mapping.
    const bool inside = port.adjusted(-1, -1, 1, 1).contains(shown);
    // One axis within 8 pixels counts as filling it: in a 700-pixel-wide viewport a shown width of
    // 694 passes, 690 does not.
    const bool touches = shown.width() >= port.width() - 8 || shown.height() >= port.height() - 8;
    return inside && touches;
}

// A focusable scene item that records the keys it receives.
class KeySink : public QGraphicsRectItem
{
public:
    // A 10 x 10 rectangle at the scene origin; the focusable flag lets scene()->setFocusItem give
    // it keyboard focus.
    KeySink() : QGraphicsRectItem(0, 0, 10, 10) { setFlag(ItemIsFocusable); }
    QList<int> keys;

protected:
    // Only records the key, so the Escape test can tell whether the view passed the key on to the
    // scene or kept it.
    void keyPressEvent(QKeyEvent *event) override { keys.append(event->key()); }
};

struct Canvas : WindowFixture
{
    // Puts a product of the given size on the canvas, as the product list does.
    void show_product(int width, int height)
    {
        // The file name carries the size, so products of different sizes get separate files in the
        // fixture's directory, e.g. "p800x600.png".
        const QString path = write_solid_image(
                dir.filePath(QStringLiteral("p%1x%2.png").arg(width).arg(height)), width, height,
                Qt::darkCyan);
        // With the list's signals blocked, adding and selecting the item runs no connected
        // handler; the image is loaded once, by the explicit call at the end.
        const QSignalBlocker blocker(w->products().shirt_list());
        w->project.shirt_paths.append(path);
        auto *item = new QListWidgetItem(path);
        // The path goes under Qt::UserRole as well as being the item's text.
        item->setData(Qt::UserRole, path);
        w->products().shirt_list()->addItem(item);
        w->products().shirt_list()->setCurrentItem(item);
        w->load_shirt_image(path);
    }
};

} // namespace

// Each test builds its own Canvas, so no zoom, auto-fit or draw-mode state carries over from one
// test to the next.
class TestCanvasView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { install_test_message_filter(); }
    void view_settings();
    void without_a_product_only_the_zoom_acts();
    void wheel_zooms_one_step_per_event_data();
    void wheel_zooms_one_step_per_event();
    void wheel_up_then_down_restores_the_scale();
    void zoom_in_then_zoom_out_restores_the_scale();
    void view_refits_on_resize_until_a_zoom();
    void fit_to_window_fits_again_and_resumes_auto_fit();
    void one_to_one_shows_the_centre_at_full_size();
    void escape_leaves_draw_mode_and_otherwise_reaches_the_scene();
    void delete_in_draw_mode_deletes_and_stays_in_draw_mode();
};

// Checks the view's state right after the window is shown: auto-fit on, draw mode off, no rubber
// band, and the view showing the editor's scene.
void TestCanvasView::view_settings()
{
    Canvas c;
    QVERIFY(c.show());
    const CanvasView *view = c.w->editor().view();
    QCOMPARE(view->renderHints(), QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    QCOMPARE(view->dragMode(), QGraphicsView::RubberBandDrag);
    QCOMPARE(view->viewportUpdateMode(), QGraphicsView::FullViewportUpdate);
    QCOMPARE(view->backgroundBrush().color(), QColor(QStringLiteral("#202225")));
    QCOMPARE(view->transformationAnchor(), QGraphicsView::AnchorViewCenter);
    QCOMPARE(view->scene(), c.w->editor().scene());
    QVERIFY(view->is_auto_fit());
    QVERIFY(!view->is_draw_mode());
    QVERIFY(!view->rubber_band());
}

// With no product loaded, fitting leaves the identity transform, yet one wheel notch still scales
// by WHEEL_STEP and turns auto-fit off; "1:1" then returns to identity without turning auto-fit
// back on.
void TestCanvasView::without_a_product_only_the_zoom_acts()
{
    Canvas c;
    QVERIFY(c.show());
    CanvasView *view = c.w->editor().view();

    c.w->fit_to_window();
    QVERIFY(view->transform().isIdentity());
    wheel(view, QPoint(0, 120));
    QVERIFY(near(scale_of(view), WHEEL_STEP));
    QVERIFY(!view->is_auto_fit());
    action_named(*c.w, QStringLiteral("1:1"))->trigger();
    QVERIFY(view->transform().isIdentity());
    QVERIFY(!view->is_auto_fit());
}

// One event per row: any positive vertical delta gives WHEEL_STEP and any negative one its
// inverse, whatever its size (1, 8, 120 or 960). In the (40, -30) row the larger horizontal part
// is ignored and the view zooms out; with no vertical part it does not zoom.
void TestCanvasView::wheel_zooms_one_step_per_event_data()
{
    QTest::addColumn<QPoint>("delta");
    QTest::addColumn<double>("factor");
    QTest::newRow("one notch away") << QPoint(0, 120) << WHEEL_STEP;
    QTest::newRow("one notch towards") << QPoint(0, -120) << 1.0 / WHEEL_STEP;
    QTest::newRow("small touchpad delta up") << QPoint(0, 8) << WHEEL_STEP;
    QTest::newRow("small touchpad delta down") << QPoint(0, -1) << 1.0 / WHEEL_STEP;
    QTest::newRow("large delta is still one step") << QPoint(0, 960) << WHEEL_STEP;
    QTest::newRow("diagonal counts its vertical part") << QPoint(40, -30) << 1.0 / WHEEL_STEP;
    QTest::newRow("horizontal only: no zoom") << QPoint(120, 0) << 1.0;
}

void TestCanvasView::wheel_zooms_one_step_per_event()
{
    QFETCH(QPoint, delta);
    QFETCH(double, factor);
    Canvas c;
    QVERIFY(c.show());
    c.show_product(800, 600);
    CanvasView *view = c.w->editor().view();
    const double fitted = scale_of(view);

    wheel(view, delta);
    QVERIFY2(near(scale_of(view), fitted * factor), qPrintable(QString::number(scale_of(view))));
    // Auto-fit survives only the horizontal-only row, whose factor is exactly 1.0.
    QCOMPARE(view->is_auto_fit(), factor == 1.0);
}

// Two notches in give fitted x 1.15 x 1.15; two out divide that back. Auto-fit stays off even
// though the scale equals the fitted one again.
void TestCanvasView::wheel_up_then_down_restores_the_scale()
{
    Canvas c;
    QVERIFY(c.show());
    c.show_product(800, 600);
    CanvasView *view = c.w->editor().view();
    const double fitted = scale_of(view);

    wheel(view, QPoint(0, 120));
    wheel(view, QPoint(0, 120));
    QVERIFY(near(scale_of(view), fitted * WHEEL_STEP * WHEEL_STEP));
    wheel(view, QPoint(0, -120));
    wheel(view, QPoint(0, -120));
    QVERIFY(near(scale_of(view), fitted));
    QVERIFY(!view->is_auto_fit());
}

// The toolbar steps by 1.2, not the wheel's 1.15: one Zoom Out after Zoom In returns to the fitted
// scale, a second gives fitted / 1.2.
void TestCanvasView::zoom_in_then_zoom_out_restores_the_scale()
{
    Canvas c;
    QVERIFY(c.show());
    c.show_product(800, 600);
    CanvasView *view = c.w->editor().view();
    const double fitted = scale_of(view);

    action_named(*c.w, QStringLiteral("Zoom In"))->trigger();
    QVERIFY(near(scale_of(view), fitted * 1.2));
    QVERIFY(!view->is_auto_fit());
    action_named(*c.w, QStringLiteral("Zoom Out"))->trigger();
    QVERIFY(near(scale_of(view), fitted));
    action_named(*c.w, QStringLiteral("Zoom Out"))->trigger();
    QVERIFY(near(scale_of(view), fitted / 1.2));
}

// While auto-fit is on, a smaller window refits; after one wheel zoom, a larger window leaves the
// transform exactly as the zoom set it.
void TestCanvasView::view_refits_on_resize_until_a_zoom()
{
    Canvas c;
    QVERIFY(c.show());
    c.show_product(800, 600);
    CanvasView *view = c.w->editor().view();
    QVERIFY(fits(view));
    const double large = scale_of(view);

    c.w->resize(900, 600);
    // The resize reaches the view through queued layout events, so the check waits for the smaller
    // scale instead of reading it at once.
    QTRY_VERIFY(scale_of(view) < large);
    QVERIFY(fits(view));

    wheel(view, QPoint(0, 120));
    const QTransform zoomed = view->transform();
    const QSize small = view->viewport()->size();
    c.w->resize(1200, 800);
    // Waiting for the viewport to grow makes sure the resize has reached the view before the
    // transform is compared, so the equality means "not refitted" rather than "not yet resized".
    QTRY_VERIFY(view->viewport()->width() > small.width());
    QCOMPARE(view->transform(), zoomed);
}

// Two notches leave the product bigger than the viewport; Fit to Window must restore the very
// transform fitted at this window size and turn auto-fit on, which the resize that follows
// confirms.
void TestCanvasView::fit_to_window_fits_again_and_resumes_auto_fit()
{
    Canvas c;
    QVERIFY(c.show());
    c.show_product(800, 600);
    CanvasView *view = c.w->editor().view();
    const QTransform fitted = view->transform();

    wheel(view, QPoint(0, 120));
    wheel(view, QPoint(0, 120));
    QVERIFY(!fits(view));
    action_named(*c.w, QStringLiteral("Fit to Window"))->trigger();
    QVERIFY(view->is_auto_fit());
    QCOMPARE(view->transform(), fitted);

    // Auto-fit is back: a resize refits again.
    c.w->resize(900, 600);
    QTRY_VERIFY(scale_of(view) < fitted.m11());
    QVERIFY(fits(view));
}

// A 1600 x 1200 product in a 900 x 600 window cannot fit at full size, so the fitted scale is
// below 1 before "1:1" is pressed.
void TestCanvasView::one_to_one_shows_the_centre_at_full_size()
{
    Canvas c;
    QVERIFY(c.show());
    c.w->resize(900, 600);
    c.show_product(1600, 1200);
    CanvasView *view = c.w->editor().view();
    QVERIFY(view->viewport()->width() < 1600 && view->viewport()->height() < 1200);
    QVERIFY(scale_of(view) < 1.0);

    action_named(*c.w, QStringLiteral("1:1"))->trigger();
    QVERIFY(view->transform().isIdentity());
    QVERIFY(!view->is_auto_fit());
    // At identity, the viewport's centre must map to within a pixel of (800, 600), the middle of
    // the 1600 x 1200 product.
    const QPointF centre = view->mapToScene(view->viewport()->rect().center());
    QVERIFY2(std::abs(centre.x() - 800) <= 1 && std::abs(centre.y() - 600) <= 1,
             qPrintable(QStringLiteral("%1, %2").arg(centre.x()).arg(centre.y())));
}

// The window must be active and the sink the scene's focus item, otherwise a key sent to the view
// would reach no item and the sink's empty list would prove nothing.
void TestCanvasView::escape_leaves_draw_mode_and_otherwise_reaches_the_scene()
{
    Canvas c;
    QVERIFY(c.show());
    c.show_product(800, 600);
    CanvasView *view = c.w->editor().view();
    auto *sink = new KeySink;
    c.w->editor().scene()->addItem(sink);
    view->setFocus();
    c.w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(c.w.get()));
    c.w->editor().scene()->setFocusItem(sink);

    // In draw mode, with a band being drawn: Escape ends both, and the scene never sees it.
    c.w->enable_draw_mode();
    // Pressing at scene (100, 100) and moving 40 pixels in draw mode starts a rubber band for
    // Escape to cancel.
    const QPoint start = view->mapFromScene(QPointF(100, 100));
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, start);
    QTest::mouseMove(view->viewport(), start + QPoint(40, 40));
    QVERIFY(view->rubber_band());
    QTest::keyClick(view, Qt::Key_Escape);
    QVERIFY(!view->is_draw_mode());
    QVERIFY(!view->rubber_band());
    // The release comes after Escape; because the band was cancelled, it must not add a box.
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, start + QPoint(40, 40));
    QVERIFY(c.w->editor().scene_boxes().isEmpty());
    QVERIFY(sink->keys.isEmpty());

    // Outside draw mode Escape goes on to the scene and changes nothing in the view.
    const QTransform before = view->transform();
    // Outside draw mode the same key reaches the sink exactly once and leaves the zoom untouched.
    QTest::keyClick(view, Qt::Key_Escape);
    QCOMPARE(sink->keys, QList<int> { Qt::Key_Escape });
    QVERIFY(!view->is_draw_mode());
    QCOMPARE(view->transform(), before);
}

// Two boxes, slots 1 and 2, added with the last argument true and false respectively; Delete
// removes only slot 1, keeps draw mode on, and leaves exactly one command on the undo stack.
void TestCanvasView::delete_in_draw_mode_deletes_and_stays_in_draw_mode()
{
    Canvas c;
    QVERIFY(c.show());
    c.show_product(800, 600);
    CanvasView *view = c.w->editor().view();
    c.w->add_placement_item(QPointF(100, 100), QSizeF(40, 40), QString(), 0.0, 1, true);
    c.w->add_placement_item(QPointF(200, 100), QSizeF(40, 40), QString(), 0.0, 2, false);
    c.w->enable_draw_mode();

    view->setFocus();
    QTest::keyClick(view, Qt::Key_Delete);
    QVERIFY(view->is_draw_mode());
    QCOMPARE(c.w->editor().scene_boxes().size(), 1);
    QCOMPARE(c.w->editor().scene_boxes().first()->slot_id, 2);
    QCOMPARE(c.w->editor().undo_stack().size(), 1);
}

TARVOLIN_TEST_MAIN(TestCanvasView)
#include "tst_canvas_view.moc"
