// Drawing boxes on the canvas and the edit tracking behind Undo, driven through real mouse events
// on the view's viewport; moving, resizing and rotating boxes with the mouse; and the geometry
// behind them (the aspect-locked band, the corner resize, the pointer angle, the scene signature).

#include "canvas/canvas_view.h"
#include "canvas/placement_editor.h"
#include "canvas/resizable_rect_item.h"
#include "library/logo_shelf.h"
#include "library/product_browser.h"
#include "shell/main_window.h"

#include "scripted_prompter.h"
#include "test_images.h"
#include "test_main.h"
#include "window_fixture.h"

#include <QAction>
#include <QFileInfo>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QListWidget>
#include <QSignalBlocker>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <memory>

// QTest needs a registered metatype for every column type, so the rubber-band rows can carry an
// optional ratio only after this.
Q_DECLARE_METATYPE(std::optional<double>)

namespace {

// Scene point -> viewport point, the only place where tests touch view coordinates.
QPoint at(CanvasView *view, const QPointF &scene_pos)
{
    // mapFromScene returns whole viewport pixels. At a zoom other than 1, a scene point therefore
    // lands on the nearest pixel, which is why the zoom test maps its press point back to the
    // scene.
    return view->mapFromScene(scene_pos);
}

void press(CanvasView *view, const QPointF &p, Qt::KeyboardModifiers mods = {},
           Qt::MouseButton button = Qt::LeftButton)
{
    // Mouse events go to the viewport, since that is the widget where QGraphicsView receives them.
    QTest::mousePress(view->viewport(), button, mods, at(view, p));
}

// A move with a button held; QTest::mouseMove cannot carry modifiers, mouseEvent can. The event
// loop then runs, as it does between two moves of a real drag (the scene updates item transforms
// there).
void move(CanvasView *view, const QPointF &p, Qt::KeyboardModifiers mods = {})
{
    QTest::mouseEvent(QTest::MouseMove, view->viewport(), Qt::NoButton, mods, at(view, p));
    // Without this step, a second move could reach an item before its transform is refreshed.
    // rotation_follows_moves_delivered_back_to_back leaves it out on purpose to test exactly that
    // case.
    QCoreApplication::processEvents();
}

void release(CanvasView *view, const QPointF &p, Qt::KeyboardModifiers mods = {},
             Qt::MouseButton button = Qt::LeftButton)
{
    QTest::mouseRelease(view->viewport(), button, mods, at(view, p));
}

// Press, two moves and a release, with the same keys held throughout.
void drag(CanvasView *view, const QPointF &from, const QPointF &to, Qt::KeyboardModifiers mods = {},
          Qt::MouseButton button = Qt::LeftButton)
{
    // The midpoint gives two moves: the first starts the band or the box drag, and the second
    // follows it. For example, from (10, 10) to (80, 60) the first move goes to (45, 35).
    press(view, from, mods, button);
    move(view, (from + to) / 2.0, mods);
    move(view, to, mods);
    release(view, to, mods, button);
}

void click(CanvasView *view, const QPointF &p, Qt::KeyboardModifiers mods = {})
{
    // No move happens between press and release, so in draw mode the band never grows, and a box
    // under the point is only selected.
    press(view, p, mods);
    release(view, p, mods);
}

ResizableRectItem *box_with_slot(const MainWindow &w, int slot)
{
    // Returns the first box with that slot in scene_boxes order, or null when none has it; slots
    // may repeat, as in the signature test. Callers check the result with QVERIFY before using it.
    for (ResizableRectItem *box : w.editor().scene_boxes()) {
        if (box->slot_id == slot)
            return box;
    }
    return nullptr;
}

// Scene rectangle a box covers when unrotated: its rectangle moved to its position.
QRectF scene_rect_of(const ResizableRectItem *box)
{
    // Ignores rotation, so it is used only for boxes at 0 degrees. For example, rectangle (-50,
    // -25, 100, 50) at (200, 150) gives (150, 125, 100, 50).
    return box->rect().translated(box->pos());
}

QPointF center_of(const ResizableRectItem *box)
{
    // Goes through the item's full transform, so it stays correct while a box is rotated about its
    // centre.
    return box->mapToScene(box->rect().center());
}

bool near(double a, double b, double tolerance = 1e-6)
{
    // The default tolerance of a millionth absorbs the rounding of angles computed with
    // trigonometry.
    return std::abs(a - b) <= tolerance;
}

// A shown window with products in its list, answering its questions from a script.
struct Canvas : WindowFixture
{
    // The path stored under Qt::UserRole of the current item is what the window treats as the
    // active logo; a 200 x 100 file gives an aspect ratio of 2. The list widget takes ownership of
    // the item.
    void make_active_logo(const QString &path)
    {
        auto *item = new QListWidgetItem(QFileInfo(path).fileName());
        item->setData(Qt::UserRole, path);
        w->logos().logo_list()->addItem(item);
        w->logos().logo_list()->setCurrentItem(item);
    }
};

} // namespace

// QTest runs the slots in the order they are declared. Each _data slot fills the rows for the test
// named after it.
class TestCanvasDrawing : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { install_test_message_filter(); }
    // ---- Geometry ----
    void rubber_band_follows_the_pointer_and_locks_to_the_ratio_data();
    void rubber_band_follows_the_pointer_and_locks_to_the_ratio();
    void corner_resize_data();
    void corner_resize();
    void pointer_angle_about_the_centre_data();
    void pointer_angle_about_the_centre();
    void signature_is_sorted_rounded_and_ignores_other_items();

    // ---- Drawing ----
    void shift_drag_on_empty_canvas_draws_a_box_with_the_next_slot();
    void drawn_box_needs_both_sides_above_five_data();
    void drawn_box_needs_both_sides_above_five();
    void half_pixel_sides_at_a_zoom_are_compared_in_scene_units();
    void shift_drag_keeps_the_active_logo_proportions();
    void shift_is_read_at_every_move_of_the_band();
    void shift_drag_without_logo_draws_a_square_or_collapses();
    void click_in_draw_mode_adds_nothing_and_keeps_draw_mode();
    void press_on_a_box_in_draw_mode_leaves_draw_mode_and_drags_the_box();
    void shift_press_on_a_box_goes_to_the_box();
    void draw_mode_survives_a_product_switch();

    // ---- Edit tracking ----
    void dragging_a_box_records_exactly_one_snapshot();
    void clicks_selection_bands_and_round_trips_record_nothing();
    void ctrl_press_extends_the_selection_and_moves_boxes_together();
    void a_held_snapshot_survives_a_product_switch();

    // ---- Box interaction ----
    void rotate_handle_turns_by_the_swept_angle();
    void rotate_square_of_an_unselected_box_selects_and_rotates_it();
    void rotation_follows_moves_delivered_back_to_back();
    void corner_drag_resizes_freely_or_with_shift_from_the_press_rect();
    void modified_press_on_a_handle_keeps_the_selection();
    void right_button_resize_records_no_snapshot();

    // ---- The band destroyed under the pointer ----
    void undo_during_a_band_drag_data();
    void undo_during_a_band_drag();
    void product_switch_during_a_band_drag();
    void scene_clear_during_a_band_drag();
    void undo_during_a_box_drag();
};

// ---------------------------------------------------------------------------------------------
// Geometry

void TestCanvasDrawing::rubber_band_follows_the_pointer_and_locks_to_the_ratio_data()
{
    QTest::addColumn<QPointF>("start");
    QTest::addColumn<QPointF>("current");
    QTest::addColumn<bool>("keep_aspect");
    QTest::addColumn<std::optional<double>>("ratio");
    QTest::addColumn<QRectF>("expected");

    // Without aspect lock the ratio is ignored: the band simply spans start to current, 60 x 40.
    QTest::newRow("free drag") << QPointF(10, 20) << QPointF(70, 60) << false << std::optional(2.0)
                               << QRectF(10, 20, 60, 40);
    // Swapping start and current gives the same rectangle, so a band drawn up and to the left is
    // normalised to a positive width and height.
    QTest::newRow("free drag up and left is normalised")
            << QPointF(70, 60) << QPointF(10, 20) << false << std::optional<double>()
            << QRectF(10, 20, 60, 40);
    // The drag is 60 x 100. At ratio 2 the width allows a height of 60 / 2 = 30, which is less
    // than 100, so the height is cut to 30.
    QTest::newRow("ratio 2, too tall: height shortened")
            << QPointF(100, 100) << QPointF(160, 200) << true << std::optional(2.0)
            << QRectF(100, 100, 60, 30);
    // The drag is 60 left and 10 up. The height allows a width of 10 x 2 = 20 < 60, so the width
    // becomes 20, and the band grows from the start toward the pointer: x = 100 - 20 = 80, y = 100
    // - 10 = 90.
    QTest::newRow("ratio 2, up-left, too wide: width shortened")
            << QPointF(100, 100) << QPointF(40, 90) << true << std::optional(2.0)
            << QRectF(80, 90, 20, 10);
    // With no ratio the band is a square of the shorter side: min(50, 20) = 20.
    QTest::newRow("no logo: a square") << QPointF(0, 0) << QPointF(50, 20) << true
                                       << std::optional<double>() << QRectF(0, 0, 20, 20);
    // A ratio of 0 cannot size a side, so it is treated like having no ratio.
    QTest::newRow("ratio 0 counts as a square") << QPointF(0, 0) << QPointF(50, 20) << true
                                                << std::optional(0.0) << QRectF(0, 0, 20, 20);
    // A zero width counts as 1, so the square is min(1, 30) = 1 on a side.
    QTest::newRow("purely vertical drag collapses to 1 x 1")
            << QPointF(0, 0) << QPointF(0, 30) << true << std::optional<double>()
            << QRectF(0, 0, 1, 1);
    // Both sides count as 1. At ratio 4 the width 1 allows a height of 1 / 4 = 0.25 < 1, so the
    // height is cut to 0.25.
    QTest::newRow("no movement: each axis counts as 1")
            << QPointF(5, 5) << QPointF(5, 5) << true << std::optional(4.0)
            << QRectF(5, 5, 1, 0.25);
    // The drag is 100 left and 10 down. At ratio 0.5 the height allows a width of 5 < 100, so the
    // band is 5 wide, runs left from x = 100 to 95, and reaches 10 down.
    QTest::newRow("down-left keeps the start corner")
            << QPointF(100, 100) << QPointF(0, 110) << true << std::optional(0.5)
            << QRectF(95, 100, 5, 10);
}

void TestCanvasDrawing::rubber_band_follows_the_pointer_and_locks_to_the_ratio()
{
    QFETCH(QPointF, start);
    QFETCH(QPointF, current);
    QFETCH(bool, keep_aspect);
    QFETCH(std::optional<double>, ratio);
    QFETCH(QRectF, expected);
    QCOMPARE(rubber_band_rect(start, current, keep_aspect, ratio), expected);
}

void TestCanvasDrawing::corner_resize_data()
{
    QTest::addColumn<QRectF>("press_rect");
    QTest::addColumn<int>("handle");
    QTest::addColumn<QPointF>("pointer");
    QTest::addColumn<bool>("keep_aspect");
    QTest::addColumn<QRectF>("expected");

    // The press rectangle has ratio 2. Handles 1 to 4 are top-left, top-right, bottom-left and
    // bottom-right, and each resize keeps the opposite corner fixed.
    const QRectF r(0, 0, 100, 50);
    // Handle 4 at (30, 5) would give 30 x 5. The short side is raised to the minimum of 10 and the
    // ratio gives a width of 20.
    QTest::newRow("aspect: shrink to the minimum keeps the ratio")
            << r << 4 << QPointF(30, 5) << true << QRectF(0, 0, 20, 10);
    // The fixed corner is (100, 50). The pointer is 50 and 30 away from it; the width limits at
    // ratio 2, giving 50 x 25, still placed above and to the left of the fixed corner.
    QTest::newRow("aspect: top-left dragged past the fixed corner stays above-left")
            << r << 1 << QPointF(150, 80) << true << QRectF(50, 25, 50, 25);
    // The fixed corner is (0, 50). The pointer is 300 across and 100 up; the height limits, so the
    // width is 200, and the top lands at 50 - 100 = -50.
    QTest::newRow("aspect: top-right grows from the bottom-left corner")
            << r << 2 << QPointF(300, -50) << true << QRectF(0, -50, 200, 100);
    // The fixed corner is (100, 0). The pointer is 40 across and 150 down; the width limits,
    // giving 40 x 20 with the left edge at 60.
    QTest::newRow("aspect: bottom-left, width limits")
            << r << 3 << QPointF(60, 150) << true << QRectF(60, 0, 40, 20);
    // From the fixed corner (0, 0) to (-20, 30), the rectangle is normalised to x -20..0 and
    // height 30.
    QTest::newRow("free: bottom-right past the opposite corner flips")
            << r << 4 << QPointF(-20, 30) << false << QRectF(-20, 0, 20, 30);
    // The 4 x 3 result is raised to 10 on each side.
    QTest::newRow("free: raised to 10 x 10")
            << r << 4 << QPointF(4, 3) << false << QRectF(0, 0, 10, 10);
    // The pointer is 3 x 2 from the fixed corner (100, 50). The minimum grows from the pointer, so
    // the rectangle runs to (107, 58), past the fixed corner.
    QTest::newRow("free: top-left near the far corner grows past it")
            << r << 1 << QPointF(97, 48) << false << QRectF(97, 48, 10, 10);
    // The fixed corner is (0, 50); the pointer is 130 across and 70 up.
    QTest::newRow("free: top-right")
            << r << 2 << QPointF(130, -20) << false << QRectF(0, -20, 130, 70);
    // A zero height gives no ratio, so the aspect lock is ignored and the pointer sets 40 x 30.
    QTest::newRow("aspect without a height falls back to free mode")
            << QRectF(0, 0, 100, 0) << 4 << QPointF(40, 30) << true << QRectF(0, 0, 40, 30);
}

void TestCanvasDrawing::corner_resize()
{
    QFETCH(QRectF, press_rect);
    QFETCH(int, handle);
    QFETCH(QPointF, pointer);
    QFETCH(bool, keep_aspect);
    QFETCH(QRectF, expected);
    QCOMPARE(resized_rect(press_rect, handle, pointer, keep_aspect), expected);
}

void TestCanvasDrawing::pointer_angle_about_the_centre_data()
{
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<double>("expected");

    // Centre (100, 100); scene y grows downward.
    QTest::newRow("straight above") << QPointF(100, 40) << 0.0;
    QTest::newRow("to the right") << QPointF(180, 100) << 90.0;
    QTest::newRow("below") << QPointF(100, 130) << 180.0;
    QTest::newRow("to the left") << QPointF(20, 100) << 270.0;
    QTest::newRow("above and to the left") << QPointF(90, 90) << -45.0;
    QTest::newRow("on the centre") << QPointF(100, 100) << 90.0;
}

void TestCanvasDrawing::pointer_angle_about_the_centre()
{
    QFETCH(QPointF, point);
    QFETCH(double, expected);
    QVERIFY2(near(angle_between(QPointF(100, 100), point), expected),
             qPrintable(QString::number(angle_between(QPointF(100, 100), point))));
}

void TestCanvasDrawing::signature_is_sorted_rounded_and_ignores_other_items()
{
    // Rounding is to three decimals, with halves going away from zero: 1.2345 becomes 1.235 and
    // -2.0005 becomes -2.001.
    QCOMPARE(round3(1.23449), 1.234);
    QCOMPARE(round3(1.2345), 1.235);
    QCOMPARE(round3(-2.0005), -2.001);
    // A null scene gives an empty signature rather than a failure.
    QVERIFY(signature_of(nullptr).isEmpty());

    QGraphicsScene scene;
    // A pixmap item and a plain rectangle item are not boxes, so the expected signature leaves
    // them out.
    scene.addItem(new QGraphicsPixmapItem(QPixmap(20, 20)));
    scene.addRect(0, 0, 30, 30);
    // Centre (100.00049, 50) rounds to (100, 50), and rotation 30.12345 rounds to 30.123.
    auto *first = new ResizableRectItem(QRectF(-20, -10, 40, 20), QStringLiteral("b.png"), 2);
    first->setPos(100.00049, 50);
    first->setRotation(30.12345);
    // Rectangle (0, 0, 10, 10) at (5, 5) has its centre at (10, 10).
    auto *second = new ResizableRectItem(QRectF(0, 0, 10, 10), QString(), 1);
    second->setPos(5, 5);
    // Left at position (0, 0), so its centre is (0, 0).
    auto *third = new ResizableRectItem(QRectF(-5, -5, 10, 10), QStringLiteral("a.png"), 2);
    scene.addItem(first);
    scene.addItem(second);
    scene.addItem(third);

    const SceneSignature signature = signature_of(&scene);
    // Each entry holds slot, centre x and y, width, height, rotation and logo path. Slot 1 comes
    // first although it was added second; the two slot 2 boxes tie on slot.
    const SceneSignature expected = {
        { 1, 10.0, 10.0, 10.0, 10.0, 0.0, QString(), QString() },
        { 2, 0.0, 0.0, 10.0, 10.0, 0.0, QStringLiteral("a.png"), QString() },
        { 2, 100.0, 50.0, 40.0, 20.0, 30.123, QStringLiteral("b.png"), QString() },
    };
    QCOMPARE(signature, expected);

    // Below half a thousandth a move goes unseen; at a thousandth it shows.
    first->setPos(100.0001, 50.0004);
    QCOMPARE(signature_of(&scene), expected);
    // 100.001 survives rounding to three decimals and changes the entry.
    first->setPos(100.001, 50);
    QVERIFY(signature_of(&scene) != expected);

    // A resize that moves the rectangle's centre counts even where the position stays.
    first->setPos(100, 50);
    QCOMPARE(signature_of(&scene), expected);
    // The wider rectangle moves the centre in item coordinates from 0 to 10, so the scene centre
    // becomes 110 and the width 60.
    first->setRect(-20, -10, 60, 20);
    QVERIFY(signature_of(&scene) != expected);

    // Pinning a box, and moving one of its corners, count.
    first->setRect(-20, -10, 40, 20);
    QCOMPARE(signature_of(&scene), expected);
    // Pinning the box to its own rectangle moves nothing visible, yet the signature still changes.
    first->set_corners(first->rectangle_quad());
    const SceneSignature pinned = signature_of(&scene);
    QVERIFY(pinned != expected);
    // drag_corner returns true when the corner actually moved.
    QVERIFY(first->drag_corner(ResizableRectItem::HANDLE_BOTTOM_RIGHT, { 25, 12 }, false));
    QVERIFY(signature_of(&scene) != pinned);
}

// ---------------------------------------------------------------------------------------------
// Drawing

void TestCanvasDrawing::shift_drag_on_empty_canvas_draws_a_box_with_the_next_slot()
{
    Canvas c;
    const QString a = c.product(QStringLiteral("a.png"));
    c.list_products({ a });
    QVERIFY(c.show());
    c.select_product(0);
    // With slot 1 still free, the drawn box gets slot 3, one above the highest slot in use.
    c.w->add_placement_item(QPointF(50, 50), QSizeF(40, 40), QString(), 0.0, 2, false);
    CanvasView *view = c.w->editor().view();

    // Shift only at the press: the band then follows the pointer freely.
    press(view, QPointF(200, 100), Qt::ShiftModifier);
    QVERIFY(view->is_draw_mode());
    QVERIFY(view->rubber_band());
    QCOMPARE(view->rubber_band()->pen().style(), Qt::DashLine);
    QCOMPARE(view->rubber_band()->pen().color(), QColor(0, 170, 255));
    move(view, QPointF(250, 120));
    move(view, QPointF(300, 140));
    // Shift was not held during the moves, so the band stays free: (200, 100) to (300, 140) is 100
    // x 40.
    QCOMPARE(view->rubber_band()->rect(), QRectF(200, 100, 100, 40));
    release(view, QPointF(300, 140));

    // The release removes the band but leaves draw mode on for the next box.
    QVERIFY(!view->rubber_band());
    QVERIFY(view->is_draw_mode());
    ResizableRectItem *box = box_with_slot(*c.w, 3);
    QVERIFY(box);
    QCOMPARE(c.w->editor().scene_boxes().size(), 2);
    // The box takes the band's centre and size, is unrotated, has no logo, and becomes the
    // selected box.
    QCOMPARE(center_of(box), QPointF(250, 120));
    QCOMPARE(box->rect().size(), QSizeF(100, 40));
    QCOMPARE(box->rotation(), 0.0);
    QVERIFY(box->logo_path.isEmpty());
    QVERIFY(box->isSelected());
    QCOMPARE(box->pen().color(), c.w->slot_color(3));
    QCOMPARE(c.w->editor().last_selected_item(), box);
    // One snapshot per drawn box, holding the product's boxes before the drawing: only the slot 2
    // box.
    QCOMPARE(c.w->editor().undo_stack().size(), 1);
    QCOMPARE(c.w->editor().undo_stack().last().placements.value(a).size(), 1);

    // Still in draw mode: a plain drag adds the next box.
    drag(view, QPointF(20, 200), QPointF(80, 260));
    QVERIFY(box_with_slot(*c.w, 4));
    QCOMPARE(c.w->editor().undo_stack().size(), 2);
}

void TestCanvasDrawing::drawn_box_needs_both_sides_above_five_data()
{
    QTest::addColumn<QPointF>("from");
    QTest::addColumn<QPointF>("to");
    QTest::addColumn<QRectF>("expected"); // null: no box

    // A side of exactly 5 is rejected; both sides must exceed 5.
    QTest::newRow("5 wide: none") << QPointF(100, 100) << QPointF(105, 200) << QRectF();
    QTest::newRow("5 high: none") << QPointF(100, 100) << QPointF(200, 105) << QRectF();
    // 6 x 6 is accepted although a corner resize never goes below 10; drawing has its own, smaller
    // threshold.
    QTest::newRow("6 x 6: a box below the resize minimum")
            << QPointF(100, 100) << QPointF(106, 106) << QRectF(100, 100, 6, 6);
    QTest::newRow("bottom-right to top-left")
            << QPointF(160, 140) << QPointF(100, 100) << QRectF(100, 100, 60, 40);
    QTest::newRow("top-left to bottom-right")
            << QPointF(100, 100) << QPointF(160, 140) << QRectF(100, 100, 60, 40);
}

void TestCanvasDrawing::drawn_box_needs_both_sides_above_five()
{
    QFETCH(QPointF, from);
    QFETCH(QPointF, to);
    QFETCH(QRectF, expected);

    Canvas c;
    c.list_products({ c.product(QStringLiteral("a.png")) });
    QVERIFY(c.show());
    c.select_product(0);
    c.w->enable_draw_mode();
    drag(c.w->editor().view(), from, to);

    // Draw mode stays on whether the band became a box or was rejected.
    QVERIFY(c.w->editor().view()->is_draw_mode());
    QVERIFY(!c.w->editor().view()->rubber_band());
    const QList<ResizableRectItem *> boxes = c.w->editor().scene_boxes();
    if (expected.isNull()) {
        // A rejected band leaves no snapshot, so Undo has nothing to undo.
        QVERIFY(boxes.isEmpty());
        QVERIFY(c.w->editor().undo_stack().isEmpty());
        return;
    }
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(scene_rect_of(boxes.first()), expected);
    // The first box drawn on an empty product gets slot 1.
    QCOMPARE(boxes.first()->slot_id, 1);
}

void TestCanvasDrawing::half_pixel_sides_at_a_zoom_are_compared_in_scene_units()
{
    Canvas c;
    c.list_products({ c.product(QStringLiteral("a.png")) });
    QVERIFY(c.show());
    c.select_product(0);
    CanvasView *view = c.w->editor().view();
    c.w->zoom_by(2.0); // one viewport pixel is half a scene unit
    c.w->enable_draw_mode();

    // 10 and 11 pixels across are 5 and 5.5 scene units.
    const QPoint origin = at(view, QPointF(100, 100));
    const QPointF start = view->mapToScene(origin);
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, origin);
    // 10 pixels at zoom 2 is 5 scene units, not above 5, so no box. Comparing in pixels would have
    // accepted it.
    QTest::mouseMove(view->viewport(), origin + QPoint(10, 200));
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, origin + QPoint(10, 200));
    QVERIFY(c.w->editor().scene_boxes().isEmpty());

    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, origin);
    // 11 pixels is 5.5 scene units, above 5, so a box is drawn; the 200 pixel height is 100 units.
    QTest::mouseMove(view->viewport(), origin + QPoint(11, 200));
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, origin + QPoint(11, 200));
    QCOMPARE(c.w->editor().scene_boxes().size(), 1);
    const ResizableRectItem *box = c.w->editor().scene_boxes().first();
    QCOMPARE(box->rect().width(), 5.5);
    QCOMPARE(scene_rect_of(box).topLeft(), start);
}

void TestCanvasDrawing::shift_drag_keeps_the_active_logo_proportions()
{
    Canvas c;
    c.list_products({ c.product(QStringLiteral("a.png")) });
    c.make_active_logo(
            write_solid_image(c.dir.filePath(QStringLiteral("wide.png")), 200, 100, Qt::red));
    QVERIFY(c.show());
    c.select_product(0);
    // The 200 x 100 logo gives ratio 2, which the band keeps while Shift is held.
    QCOMPARE(c.w->active_logo_aspect_ratio(), std::optional(2.0));
    CanvasView *view = c.w->editor().view();

    press(view, QPointF(100, 100), Qt::ShiftModifier);
    move(view, QPointF(130, 150), Qt::ShiftModifier);
    move(view, QPointF(160, 200), Qt::ShiftModifier);
    // The drag is 60 x 100; at ratio 2 the height is cut to 30.
    QCOMPARE(view->rubber_band()->rect(), QRectF(100, 100, 60, 30));
    release(view, QPointF(160, 200), Qt::ShiftModifier);
    QCOMPARE(c.w->editor().scene_boxes().size(), 1);
    QCOMPARE(scene_rect_of(c.w->editor().scene_boxes().first()), QRectF(100, 100, 60, 30));

    // Up and to the left: the band grows from the start point towards the pointer.
    drag(view, QPointF(300, 250), QPointF(240, 240), Qt::ShiftModifier);
    ResizableRectItem *second = box_with_slot(*c.w, 2);
    QVERIFY(second);
    QCOMPARE(scene_rect_of(second), QRectF(280, 240, 20, 10));
}

void TestCanvasDrawing::shift_is_read_at_every_move_of_the_band()
{
    Canvas c;
    c.list_products({ c.product(QStringLiteral("a.png")) });
    QVERIFY(c.show());
    c.select_product(0);
    CanvasView *view = c.w->editor().view();

    press(view, QPointF(100, 100), Qt::ShiftModifier);
    move(view, QPointF(150, 120), Qt::ShiftModifier);
    // With Shift and no logo, 50 x 20 becomes a square of 20.
    QCOMPARE(view->rubber_band()->rect(), QRectF(100, 100, 20, 20));
    move(view, QPointF(150, 120));
    // The same point without Shift frees the band again.
    QCOMPARE(view->rubber_band()->rect(), QRectF(100, 100, 50, 20));
    move(view, QPointF(150, 120), Qt::ShiftModifier);
    QCOMPARE(view->rubber_band()->rect(), QRectF(100, 100, 20, 20));
    // The release carries no Shift, yet the box keeps the band's last 20 x 20; the release does
    // not reshape the band.
    release(view, QPointF(150, 120));
    QCOMPARE(scene_rect_of(c.w->editor().scene_boxes().first()), QRectF(100, 100, 20, 20));
}

void TestCanvasDrawing::shift_drag_without_logo_draws_a_square_or_collapses()
{
    Canvas c;
    c.list_products({ c.product(QStringLiteral("a.png")) });
    QVERIFY(c.show());
    c.select_product(0);
    CanvasView *view = c.w->editor().view();

    // A straight vertical drag collapses to 1 x 1, which is below the drawing threshold, so there
    // is no box and no snapshot.
    drag(view, QPointF(200, 50), QPointF(200, 80), Qt::ShiftModifier);
    QVERIFY(c.w->editor().scene_boxes().isEmpty());
    QVERIFY(c.w->editor().undo_stack().isEmpty());

    // 50 x 20 with Shift and no logo becomes a 20 x 20 square.
    drag(view, QPointF(0, 0), QPointF(50, 20), Qt::ShiftModifier);
    QCOMPARE(c.w->editor().scene_boxes().size(), 1);
    QCOMPARE(scene_rect_of(c.w->editor().scene_boxes().first()), QRectF(0, 0, 20, 20));
}

void TestCanvasDrawing::click_in_draw_mode_adds_nothing_and_keeps_draw_mode()
{
    Canvas c;
    c.list_products({ c.product(QStringLiteral("a.png")) });
    QVERIFY(c.show());
    c.select_product(0);
    c.w->enable_draw_mode();

    click(c.w->editor().view(), QPointF(200, 150));
    QVERIFY(c.w->editor().scene_boxes().isEmpty());
    QVERIFY(c.w->editor().view()->is_draw_mode());
    QVERIFY(!c.w->editor().view()->rubber_band());
    QVERIFY(c.w->editor().undo_stack().isEmpty());
}

void TestCanvasDrawing::press_on_a_box_in_draw_mode_leaves_draw_mode_and_drags_the_box()
{
    Canvas c;
    const QString logo
            = write_solid_image(c.dir.filePath(QStringLiteral("logo.png")), 100, 100, Qt::blue);
    c.list_products({ c.product(QStringLiteral("a.png")) });
    QVERIFY(c.show());
    c.select_product(0);
    // With the preview on, the logo picture covers the middle of the box, so the press below lands
    // on the preview first.
    c.w->toggle_preview(true);
    c.w->add_placement_item(QPointF(200, 150), QSizeF(100, 60), logo, 0.0, 1, false);
    ResizableRectItem *box = c.w->editor().scene_boxes().first();
    QVERIFY(box->logo_item->isVisible());
    QVERIFY(!box->logo_item->pixmap().isNull());
    CanvasView *view = c.w->editor().view();
    c.w->enable_draw_mode();

    // The press lands on the visible preview, in the middle of the box.
    press(view, QPointF(200, 150));
    // A press on a box switches draw mode off and selects the box instead of starting a band.
    QVERIFY(!view->is_draw_mode());
    QVERIFY(!view->rubber_band());
    QVERIFY(box->isSelected());
    move(view, QPointF(220, 160));
    move(view, QPointF(240, 170));
    release(view, QPointF(240, 170));
    // The box follows the pointer's offset of (40, 20).
    QCOMPARE(center_of(box), QPointF(240, 170));
    QCOMPARE(c.w->editor().scene_boxes().size(), 1);
    // That press took no snapshot, and none was held from before.
    QVERIFY(c.w->editor().undo_stack().isEmpty());
}

void TestCanvasDrawing::shift_press_on_a_box_goes_to_the_box()
{
    Canvas c;
    c.list_products({ c.product(QStringLiteral("a.png")) });
    QVERIFY(c.show());
    c.select_product(0);
    c.w->add_placement_item(QPointF(200, 150), QSizeF(100, 60), QString(), 0.0, 1, false);
    ResizableRectItem *box = c.w->editor().scene_boxes().first();

    // Shift on a box is a box press, not a new drawing: the box moves and one snapshot is
    // recorded.
    drag(c.w->editor().view(), QPointF(200, 150), QPointF(230, 150), Qt::ShiftModifier);
    QVERIFY(!c.w->editor().view()->is_draw_mode());
    QCOMPARE(c.w->editor().scene_boxes().size(), 1);
    QVERIFY(box->isSelected());
    QCOMPARE(center_of(box), QPointF(230, 150));
    QCOMPARE(c.w->editor().undo_stack().size(), 1);
}

void TestCanvasDrawing::draw_mode_survives_a_product_switch()
{
    Canvas c;
    c.list_products({ c.product(QStringLiteral("a.png")), c.product(QStringLiteral("b.png")) });
    QVERIFY(c.show());
    c.select_product(0);
    c.w->enable_draw_mode();
    c.select_product(1);
    QVERIFY(c.w->editor().view()->is_draw_mode());
    drag(c.w->editor().view(), QPointF(10, 10), QPointF(60, 60));
    QCOMPARE(c.w->editor().scene_boxes().size(), 1);
    // The drawn box belongs to the second product, now on the canvas.
    QCOMPARE(c.w->editor().current_image_path(), c.w->project.shirt_paths.at(1));
}

// ---------------------------------------------------------------------------------------------
// Edit tracking

void TestCanvasDrawing::dragging_a_box_records_exactly_one_snapshot()
{
    Canvas c;
    const QString a = c.product(QStringLiteral("a.png"));
    c.list_products({ a });
    QVERIFY(c.show());
    c.select_product(0);
    c.w->add_placement_item(QPointF(100, 100), QSizeF(60, 40), QString(), 0.0, 1, false);
    ResizableRectItem *box = c.w->editor().scene_boxes().first();
    CanvasView *view = c.w->editor().view();

    press(view, QPointF(100, 100));
    // The press holds the state from before the edit; only the release decides whether to record
    // it.
    QVERIFY(view->holds_pre_edit_state());
    for (int step = 1; step <= 5; ++step)
        move(view, QPointF(100 + 10 * step, 100 + 4 * step));
    // Moves never push snapshots, however many there are.
    QVERIFY(c.w->editor().undo_stack().isEmpty());
    release(view, QPointF(150, 120));

    QCOMPARE(center_of(box), QPointF(150, 120));
    QVERIFY(!view->holds_pre_edit_state());
    QCOMPARE(c.w->editor().undo_stack().size(), 1);
    const QList<PlacementData> before = c.w->editor().undo_stack().last().placements.value(a);
    QCOMPARE(before.size(), 1);
    // The recorded snapshot has the centre from before the drag.
    QCOMPARE(before.first().center, QPointF(100, 100));

    c.w->undo_last_action();
    QCOMPARE(center_of(c.w->editor().scene_boxes().first()), QPointF(100, 100));
}

void TestCanvasDrawing::clicks_selection_bands_and_round_trips_record_nothing()
{
    Canvas c;
    c.list_products({ c.product(QStringLiteral("a.png")) });
    QVERIFY(c.show());
    c.select_product(0);
    c.w->add_placement_item(QPointF(100, 100), QSizeF(60, 40), QString(), 0.0, 1, false);
    ResizableRectItem *box = c.w->editor().scene_boxes().first();
    CanvasView *view = c.w->editor().view();

    click(view, QPointF(100, 100));
    QVERIFY(box->isSelected());
    click(view, QPointF(300, 250)); // empty canvas
    QVERIFY(!box->isSelected());
    // The last selected box is remembered after a click on empty canvas deselects it.
    QCOMPARE(c.w->editor().last_selected_item(), box);

    // Qt's selection band over the box selects it and changes nothing.
    drag(view, QPointF(50, 60), QPointF(160, 140));
    QVERIFY(box->isSelected());

    // Out and back again.
    press(view, QPointF(100, 100));
    move(view, QPointF(140, 130));
    move(view, QPointF(100, 100));
    release(view, QPointF(100, 100));
    // The box ends where it started, so its state equals the held one and no snapshot is pushed.
    QCOMPARE(center_of(box), QPointF(100, 100));

    QVERIFY(c.w->editor().undo_stack().isEmpty());
    QVERIFY(!view->holds_pre_edit_state());
}

void TestCanvasDrawing::ctrl_press_extends_the_selection_and_moves_boxes_together()
{
    Canvas c;
    c.list_products({ c.product(QStringLiteral("a.png")) });
    QVERIFY(c.show());
    c.select_product(0);
    c.w->add_placement_item(QPointF(100, 100), QSizeF(60, 40), QString(), 0.0, 1, false);
    c.w->add_placement_item(QPointF(250, 100), QSizeF(60, 40), QString(), 0.0, 2, false);
    ResizableRectItem *one = box_with_slot(*c.w, 1);
    ResizableRectItem *two = box_with_slot(*c.w, 2);
    CanvasView *view = c.w->editor().view();

    click(view, QPointF(100, 100));
    // Ctrl adds the second box to the selection without removing the first.
    click(view, QPointF(250, 100), Qt::ControlModifier);
    QVERIFY(one->isSelected());
    QVERIFY(two->isSelected());
    QVERIFY(c.w->editor().undo_stack().isEmpty());

    // Ctrl, or Shift on a selected box, leaves the selection to Qt: both boxes move.
    drag(view, QPointF(250, 100), QPointF(260, 150), Qt::ControlModifier);
    // Both selected boxes move by the same (10, 50).
    QCOMPARE(center_of(one), QPointF(110, 150));
    QCOMPARE(center_of(two), QPointF(260, 150));
    QCOMPARE(c.w->editor().undo_stack().size(), 1);
    // Shift on an already selected box also keeps both selected, and both move by (0, 10).
    drag(view, QPointF(110, 150), QPointF(110, 160), Qt::ShiftModifier);
    QVERIFY(!view->is_draw_mode());
    QCOMPARE(center_of(one), QPointF(110, 160));
    QCOMPARE(center_of(two), QPointF(260, 160));
    QCOMPARE(c.w->editor().undo_stack().size(), 2);

    // A plain press selects only the box it lands on, so it moves alone.
    drag(view, QPointF(110, 160), QPointF(110, 200));
    QVERIFY(one->isSelected());
    QVERIFY(!two->isSelected());
    QCOMPARE(center_of(one), QPointF(110, 200));
    QCOMPARE(center_of(two), QPointF(260, 160));
    // Each of the three drags recorded one snapshot.
    QCOMPARE(c.w->editor().undo_stack().size(), 3);
}

void TestCanvasDrawing::a_held_snapshot_survives_a_product_switch()
{
    // A Shift-drag draws a box on A and leaves its press's snapshot held, draw mode on. On B, a
    // press on a box leaves draw mode without a snapshot of its own; its release still records
    // the held one, so the move can be undone.
    Canvas c;
    const QString a = c.product(QStringLiteral("a.png"));
    const QString b = c.product(QStringLiteral("b.png"));
    c.list_products({ a, b });
    QVERIFY(c.show());
    const PlacementData on_b { 1,   QPointF(100, 100), QSizeF(60, 40),
                               0.0, QString(),         PrintSettings {} };
    // B's box is put into the project directly, so setting it up records no snapshot.
    c.w->project.placements.insert(b, { on_b });
    c.select_product(0);
    CanvasView *view = c.w->editor().view();
    drag(view, QPointF(200, 100), QPointF(260, 160), Qt::ShiftModifier);
    QCOMPARE(c.w->editor().scene_boxes().size(), 1);
    QVERIFY(view->is_draw_mode());
    QVERIFY(view->holds_pre_edit_state());
    QCOMPARE(c.w->editor().undo_stack().size(), 1);

    c.select_product(1);
    QVERIFY(view->holds_pre_edit_state());
    drag(view, QPointF(100, 100), QPointF(150, 130));
    QVERIFY(!view->is_draw_mode());
    QCOMPARE(center_of(box_with_slot(*c.w, 1)), QPointF(150, 130));
    QVERIFY(!view->holds_pre_edit_state());
    QCOMPARE(c.w->editor().undo_stack().size(), 2);

    // Back to before the drawing: A without its box, B's box where it was.
    c.w->undo_last_action();
    QCOMPARE(c.w->editor().current_image_path(), a);
    QVERIFY(c.w->editor().scene_boxes().isEmpty());
    QCOMPARE(c.w->project.placements.value(b), QList<PlacementData> { on_b });
}

// ---------------------------------------------------------------------------------------------
// Box interaction

void TestCanvasDrawing::rotate_handle_turns_by_the_swept_angle()
{
    Canvas c;
    c.list_products({ c.product(QStringLiteral("a.png")) });
    QVERIFY(c.show());
    c.select_product(0);
    // The last argument leaves the box selected, so its handles can be pressed at once.
    c.w->add_placement_item(QPointF(200, 150), QSizeF(100, 50), QString(), 0.0, 1, true);
    ResizableRectItem *box = c.w->editor().scene_boxes().first();
    CanvasView *view = c.w->editor().view();

    // The rotate square spans y -49 to -41 above the centre; press straight above the centre.
    QCOMPARE(box->handles.value(ResizableRectItem::HANDLE_ROTATE), QRectF(-4, -49, 8, 8));
    press(view, QPointF(200, 105));
    QCOMPARE(box->handle_selected, std::optional(ResizableRectItem::HANDLE_ROTATE));
    move(view, QPointF(260, 120));
    // Sweeping from straight above (0) to straight right (90) turns the box by 90 degrees.
    move(view, QPointF(300, 150));
    QVERIFY2(near(box->rotation(), 90.0), qPrintable(QString::number(box->rotation())));
    release(view, QPointF(300, 150));
    QVERIFY(!box->handle_selected);
    // Rotation turns about the centre, so the centre stays put; the release records one snapshot.
    QCOMPARE(center_of(box), QPointF(200, 150));
    QCOMPARE(c.w->editor().undo_stack().size(), 1);

    // Back to 0, then press off-centre in the square: no jump, the swept angle is added.
    box->setRotation(0.0);
    const QPointF off_centre(203, 106);
    // (203, 106) is 3 right and 44 above the centre, about 3.9 degrees clockwise from up.
    const double press_angle = angle_between(QPointF(200, 150), off_centre);
    QVERIFY(press_angle > 3.0);
    press(view, off_centre);
    move(view, QPointF(203, 107));
    // A move to almost the same angle barely turns the box; setting the rotation to the pointer's
    // angle would jump it to about 3.9.
    QVERIFY(std::abs(box->rotation()) < 0.2);
    move(view, QPointF(300, 150));
    release(view, QPointF(300, 150));
    QVERIFY2(near(box->rotation(), 90.0 - press_angle),
             qPrintable(QString::number(box->rotation())));
    QCOMPARE(center_of(box), QPointF(200, 150));
}

void TestCanvasDrawing::rotate_square_of_an_unselected_box_selects_and_rotates_it()
{
    Canvas c;
    c.list_products({ c.product(QStringLiteral("a.png")) });
    QVERIFY(c.show());
    c.select_product(0);
    c.w->add_placement_item(QPointF(200, 150), QSizeF(100, 50), QString(), 0.0, 1, false);
    ResizableRectItem *box = c.w->editor().scene_boxes().first();
    QVERIFY(!box->isSelected());

    // An unselected box's rotate square still takes the press. Sweeping from straight above to
    // straight below turns it by 180 degrees.
    drag(c.w->editor().view(), QPointF(200, 105), QPointF(200, 250));
    QVERIFY(box->isSelected());
    QVERIFY2(near(box->rotation(), 180.0), qPrintable(QString::number(box->rotation())));
}

void TestCanvasDrawing::rotation_follows_moves_delivered_back_to_back()
{
    Canvas c;
    c.list_products({ c.product(QStringLiteral("a.png")) });
    QVERIFY(c.show());
    c.select_product(0);
    c.w->add_placement_item(QPointF(200, 150), QSizeF(100, 50), QString(), 0.0, 1, true);
    ResizableRectItem *box = c.w->editor().scene_boxes().first();
    CanvasView *view = c.w->editor().view();

    // Two moves queued together reach the box before the scene has refreshed its transform.
    press(view, QPointF(200, 105));
    // No processEvents runs between these two moves, unlike `move`.
    QTest::mouseEvent(QTest::MouseMove, view->viewport(), Qt::NoButton, {},
                      at(view, QPointF(300, 150)));
    QTest::mouseEvent(QTest::MouseMove, view->viewport(), Qt::NoButton, {},
                      at(view, QPointF(300, 150)));
    release(view, QPointF(300, 150));
    QVERIFY2(near(box->rotation(), 90.0), qPrintable(QString::number(box->rotation())));
}

void TestCanvasDrawing::corner_drag_resizes_freely_or_with_shift_from_the_press_rect()
{
    Canvas c;
    c.list_products({ c.product(QStringLiteral("a.png")) });
    QVERIFY(c.show());
    c.select_product(0);
    // Rectangle (-50, -25, 100, 50) at (200, 150): scene (150, 125) to (250, 175).
    c.w->add_placement_item(QPointF(200, 150), QSizeF(100, 50), QString(), 0.0, 1, false);
    ResizableRectItem *box = c.w->editor().scene_boxes().first();
    CanvasView *view = c.w->editor().view();

    // Bottom-right square: the corner goes to the pointer itself.
    press(view, QPointF(248, 173));
    QCOMPARE(box->handle_selected, std::optional(ResizableRectItem::HANDLE_BOTTOM_RIGHT));
    move(view, QPointF(280, 200));
    // The fixed corner stays at (150, 125) and the opposite corner goes to (280, 200), giving 130
    // x 75.
    QCOMPARE(scene_rect_of(box), QRectF(150, 125, 130, 75));
    // Shift from now on: computed from the press rectangle, ratio 2, minimum 10.
    move(view, QPointF(180, 130), Qt::ShiftModifier);
    // Computed from the 100 x 50 press rectangle, not the current 130 x 75. The pointer is 30 x 5
    // from the fixed corner, which becomes 20 x 10 at ratio 2 with a minimum side of 10.
    QCOMPARE(scene_rect_of(box), QRectF(150, 125, 20, 10));
    // Shift released again: free mode, flipped past the fixed corner and normalised.
    move(view, QPointF(130, 155));
    // The pointer is 20 left of and 30 below the fixed corner (150, 125), so the width runs from
    // 130 to 150.
    QCOMPARE(scene_rect_of(box), QRectF(130, 125, 20, 30));
    release(view, QPointF(130, 155));
    QVERIFY(!box->handle_selected);
    QVERIFY(!box->mouse_press_rect);
    // After the release the press rectangle is cleared and the rotation origin is moved to the new
    // centre, so the next rotation turns about the resized box.
    QCOMPARE(box->transformOriginPoint(), box->rect().center());
    QCOMPARE(c.w->editor().undo_stack().size(), 1);
    // The snapshot keeps the 100 x 50 size from before the press.
    QCOMPARE(c.w->editor()
                     .undo_stack()
                     .last()
                     .placements.value(c.w->editor().current_image_path())
                     .first()
                     .size,
             QSizeF(100, 50));
}

void TestCanvasDrawing::modified_press_on_a_handle_keeps_the_selection()
{
    Canvas c;
    c.list_products({ c.product(QStringLiteral("a.png")) });
    QVERIFY(c.show());
    c.select_product(0);
    c.w->add_placement_item(QPointF(100, 100), QSizeF(60, 40), QString(), 0.0, 1, true);
    c.w->add_placement_item(QPointF(250, 150), QSizeF(100, 50), QString(), 0.0, 2, false);
    ResizableRectItem *one = box_with_slot(*c.w, 1);
    ResizableRectItem *two = box_with_slot(*c.w, 2);

    // Ctrl on the bottom-right square of the unselected box: no selection change, still a resize.
    drag(c.w->editor().view(), QPointF(298, 173), QPointF(320, 200), Qt::ControlModifier);
    QVERIFY(one->isSelected());
    QVERIFY(!two->isSelected());
    QCOMPARE(scene_rect_of(two), QRectF(200, 125, 120, 75));
}

void TestCanvasDrawing::right_button_resize_records_no_snapshot()
{
    Canvas c;
    c.list_products({ c.product(QStringLiteral("a.png")) });
    QVERIFY(c.show());
    c.select_product(0);
    c.w->add_placement_item(QPointF(200, 150), QSizeF(100, 50), QString(), 0.0, 1, false);
    ResizableRectItem *box = c.w->editor().scene_boxes().first();

    // The right button resizes just as the left does, yet the undo stack stays empty.
    drag(c.w->editor().view(), QPointF(248, 173), QPointF(280, 200), {}, Qt::RightButton);
    QCOMPARE(scene_rect_of(box), QRectF(150, 125, 130, 75));
    QVERIFY(c.w->editor().undo_stack().isEmpty());
}

// ---------------------------------------------------------------------------------------------
// The band destroyed under the pointer

void TestCanvasDrawing::undo_during_a_band_drag_data()
{
    QTest::addColumn<bool>("with_product");
    QTest::newRow("undo shows the product again") << true;
    QTest::newRow("undo to no product clears the canvas") << false;
}

void TestCanvasDrawing::undo_during_a_band_drag()
{
    QFETCH(bool, with_product);
    Canvas c;
    const QString a = c.product(QStringLiteral("a.png"));
    c.list_products({ a });
    QVERIFY(c.show());
    // Without a selected product, the drawing below happens on a canvas with no product picture.
    if (with_product)
        c.select_product(0);
    CanvasView *view = c.w->editor().view();

    // One drawn box, so there is something to undo.
    drag(view, QPointF(10, 10), QPointF(80, 60), Qt::ShiftModifier);
    QCOMPARE(c.w->editor().undo_stack().size(), 1);

    // Draw mode is still on after the Shift drawing, so this press starts a band.
    press(view, QPointF(100, 100));
    move(view, QPointF(150, 150));
    QVERIFY(view->rubber_band());
    // Undo removes the drawn box and the band under the pointer together.
    c.w->undo_action()->trigger();
    QVERIFY(!view->rubber_band());
    QVERIFY(c.w->editor().scene_boxes().isEmpty());

    // The later move and release find no band, so nothing is drawn and draw mode stays on.
    move(view, QPointF(200, 200));
    release(view, QPointF(200, 200));
    QVERIFY(c.w->editor().scene_boxes().isEmpty());
    QVERIFY(view->is_draw_mode());
    QCOMPARE(c.w->editor().current_image_path(), with_product ? a : QString());
    // Only the product picture is left, or nothing when no product was shown.
    QCOMPARE(c.w->editor().scene()->items().size(), with_product ? 1 : 0);

    // The next drag draws normally.
    drag(view, QPointF(100, 100), QPointF(150, 150));
    QCOMPARE(c.w->editor().scene_boxes().size(), 1);
}

void TestCanvasDrawing::product_switch_during_a_band_drag()
{
    Canvas c;
    const QString a = c.product(QStringLiteral("a.png"));
    const QString b = c.product(QStringLiteral("b.png"));
    c.list_products({ a, b });
    QVERIFY(c.show());
    c.select_product(0);
    CanvasView *view = c.w->editor().view();
    c.w->enable_draw_mode();

    press(view, QPointF(100, 100));
    move(view, QPointF(150, 150));
    // Switching products mid-band removes the band, so the release draws on neither product and
    // records nothing.
    c.w->products().shirt_list()->setCurrentRow(1);
    QCOMPARE(c.w->editor().current_image_path(), b);
    QVERIFY(!view->rubber_band());
    move(view, QPointF(180, 180));
    release(view, QPointF(180, 180));

    QVERIFY(c.w->editor().scene_boxes().isEmpty());
    QVERIFY(c.w->project.placements.value(a).isEmpty());
    QVERIFY(c.w->editor().undo_stack().isEmpty());
}

void TestCanvasDrawing::scene_clear_during_a_band_drag()
{
    // Whoever clears the scene, the band tells the view it is gone.
    Canvas c;
    c.list_products({ c.product(QStringLiteral("a.png")) });
    QVERIFY(c.show());
    c.select_product(0);
    CanvasView *view = c.w->editor().view();
    c.w->enable_draw_mode();

    press(view, QPointF(100, 100));
    move(view, QPointF(150, 150));
    QVERIFY(view->rubber_band());
    // Clearing the scene deletes the band item; the view must not keep using it at the next move.
    c.w->editor().scene()->clear();
    QVERIFY(!view->rubber_band());
    move(view, QPointF(180, 180));
    release(view, QPointF(180, 180));
    QVERIFY(c.w->editor().scene_boxes().isEmpty());
    QVERIFY(c.w->editor().scene()->items().isEmpty());

    // Leaving draw mode afterwards has nothing left to remove.
    view->set_draw_mode(false);
    QVERIFY(!view->rubber_band());
}

void TestCanvasDrawing::undo_during_a_box_drag()
{
    // The box under the pointer is destroyed while it is the scene's mouse grabber.
    Canvas c;
    c.list_products({ c.product(QStringLiteral("a.png")) });
    QVERIFY(c.show());
    c.select_product(0);
    CanvasView *view = c.w->editor().view();
    // Two boxes, one snapshot each; the second is centred at (200, 100), where the press below
    // lands.
    c.w->add_placement_from_rect(QRectF(80, 80, 40, 40));
    c.w->add_placement_from_rect(QRectF(180, 80, 40, 40));
    QCOMPARE(c.w->editor().undo_stack().size(), 2);

    press(view, QPointF(200, 100));
    move(view, QPointF(220, 120));
    // Undo removes the second box while it holds the mouse grab.
    c.w->undo_action()->trigger();
    QCOMPARE(c.w->editor().scene_boxes().size(), 1);
    move(view, QPointF(240, 140));
    release(view, QPointF(240, 140));
    QCOMPARE(c.w->editor().scene_boxes().size(), 1);
    QCOMPARE(c.w->editor().scene_boxes().size(), 1);
    // The remaining box is the first, still at its centre of (100, 100).
    QCOMPARE(center_of(c.w->editor().scene_boxes().first()), QPointF(100, 100));
    QVERIFY(!view->holds_pre_edit_state());
    // The release records nothing: the snapshot from before the Undo would bring the undone box
    // back at the next Undo.
    QCOMPARE(c.w->editor().undo_stack().size(), 1);
}

TARVOLIN_TEST_MAIN(TestCanvasDrawing)
#include "tst_canvas_drawing.moc"
