// Dragging the corners of a corner-pinned box with the mouse: each corner on its own, Shift
// keeping a parallelogram, a concave or crossing shape refused while dragging (the corner stops),
// one undo step per drag, the logo drawn onto the corners, and back to the rectangle.

#include "canvas/canvas_view.h"
#include "canvas/placement_editor.h"
#include "canvas/resizable_rect_item.h"
#include "commands/box_commands.h"
#include "commands/print_settings_panel.h"
#include "shell/main_window.h"

#include "scripted_prompter.h"
#include "test_images.h"
#include "test_main.h"

#include <QGraphicsPixmapItem>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

namespace {

// Short names for the two handle indices the drags use, top-left and bottom-right.
constexpr int TL = ResizableRectItem::HANDLE_TOP_LEFT;
constexpr int BR = ResizableRectItem::HANDLE_BOTTOM_RIGHT;

// QTest::mouseMove carries no buttons or keys.
void move_pointer(QWidget *viewport, const QPoint &pos, Qt::KeyboardModifiers modifiers = {})
{
    // Button is NoButton but buttons holds LeftButton, so the move reads as a drag with the left
    // button down; the modifiers let Shift be held throughout the drag.
    QMouseEvent event(QEvent::MouseMove, QPointF(pos), QPointF(viewport->mapToGlobal(pos)),
                      Qt::NoButton, Qt::LeftButton, modifiers);
    QCoreApplication::sendEvent(viewport, &event);
}

bool near(QPointF a, QPointF b, double tolerance = 1e-6)
{
    // Checks each axis separately against the tolerance, not the distance between the points.
    return std::abs(a.x() - b.x()) <= tolerance && std::abs(a.y() - b.y()) <= tolerance;
}

double cross(QPointF a, QPointF b)
{
    // The z part of the 2D cross product; it is zero when the two vectors are parallel, which the
    // Shift test uses to check opposite sides.
    return a.x() * b.y() - a.y() * b.x();
}

} // namespace

// init builds a fresh window with one pinned box for every test and cleanup destroys it; the
// product and logo files are written once in initTestCase.
class TestCornerDrag : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void a_drag_stops_at_a_refused_shape_and_is_one_undo_step();
    void shift_keeps_a_parallelogram();
    void the_logo_is_drawn_onto_the_corners();
    void reset_to_rectangle_from_the_panel();

private:
    // The helpers convert between scene points and viewport pixels through the view's current
    // transform.
    QWidget *viewport() const { return window->editor().view()->viewport(); }
    QPoint at(QPointF scene) const { return window->editor().view()->mapFromScene(scene); }
    QPointF scene_of(QPoint view) const { return window->editor().view()->mapToScene(view); }
    // Drags handle `handle` of the box through `scene_points`.
    void drag(int handle, const QList<QPointF> &scene_points, Qt::KeyboardModifiers keys = {});

    // A member, so the product and logo files last for every test of the class.
    QTemporaryDir dir;
    QString product;
    QString logo;
    std::unique_ptr<MainWindow> window;
    // Points into the scene; tests fetch it again from scene_boxes after undo and redo instead of
    // keeping the old pointer.
    ResizableRectItem *box = nullptr;
};

void TestCornerDrag::initTestCase()
{
    install_test_message_filter();
    QVERIFY(dir.isValid());
    // The 1600 x 1200 product leaves room around the box for drags that push corners well past its
    // rectangle.
    product = write_solid_image(dir.filePath("product.png"), 1600, 1200, QColor(128, 128, 128));
    logo = write_solid_image(dir.filePath("logo.png"), 200, 100, Qt::red);
}

// A 200 x 100 box centred on (700, 500) with a logo, pinned, at 1:1.
void TestCornerDrag::init()
{
    // At 1:1 and centred on the box, one scene unit is one pixel around it, so the dragged points
    // land where the test names them.
    window = std::make_unique<MainWindow>();
    install_scripted_prompter(*window);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QVERIFY(window->load_shirt_image(product));
    window->toggle_preview(true);
    window->add_placement_item(QPointF(700, 500), QSizeF(200, 100), logo, 0.0, 1, true);
    box = window->editor().scene_boxes().first();
    window->editor().view()->zoom_one_to_one();
    window->editor().view()->centerOn(QPointF(700, 500));
    window->commands().set_corner_pin(true);
    // Switching corner pinning on starts the corners at the box's own rectangle.
    QVERIFY(box->corners());
    QCOMPARE(*box->corners(), box->rectangle_quad());
}

void TestCornerDrag::cleanup()
{
    box = nullptr;
    window.reset();
}

void TestCornerDrag::drag(int handle, const QList<QPointF> &scene_points,
                          Qt::KeyboardModifiers keys)
{
    // The press lands on the centre of the handle's rectangle, mapped from the item to the scene
    // and then to the viewport.
    const QPoint press = at(box->mapToScene(box->handles.value(handle).center()));
    QTest::mousePress(viewport(), Qt::LeftButton, keys, press);
    for (const QPointF &p : scene_points)
        move_pointer(viewport(), at(p), keys);
    // Releases at the last point, so scene_points must not be empty.
    QTest::mouseRelease(viewport(), Qt::LeftButton, keys, at(scene_points.last()));
}

// The first point (830, 580) is accepted, taking the bottom-right corner from (100, 50) to (130,
// 80) relative to the centre (700, 500). The next two points would make the shape concave and then
// crossing; both are refused, so the corner stays at the first point and the three others keep the
// rectangle's corners.
void TestCornerDrag::a_drag_stops_at_a_refused_shape_and_is_one_undo_step()
{
    const qsizetype undo_depth = window->editor().undo_stack().size();
    // Out, then past the diagonal (concave), then across the top side (crossing).
    drag(BR, { { 830, 580 }, { 650, 480 }, { 760, 420 } });
    const Quad rectangle = box->rectangle_quad();
    // Going through the view and back rounds to whole pixels, as the drag did, so the expected
    // corner matches what the box received.
    const QPointF kept = scene_of(at({ 830, 580 })) - QPointF(700, 500);
    QVERIFY(near((*box->corners())[2], kept));
    for (const int i : { 0, 1, 3 })
        QCOMPARE((*box->corners())[std::size_t(i)], rectangle[std::size_t(i)]);
    QCOMPARE(window->editor().undo_stack().size(), undo_depth + 1);
    const PlacementData record = window->editor().scene_placements().first();
    // The stored placement keeps corners in scene coordinates, the box's relative corner plus
    // (700, 500), while centre and size stay as added.
    QVERIFY(record.corners && near((*record.corners)[2], kept + QPointF(700, 500)));
    QCOMPARE(record.center, QPointF(700, 500));
    QCOMPARE(record.size, QSizeF(200, 100));

    // Undo brings back the rectangle quad with corner pinning still on; redo restores the dragged
    // corner.
    window->undo_last_action();
    box = window->editor().scene_boxes().first();
    QVERIFY(box->corners());
    QCOMPARE(*box->corners(), box->rectangle_quad());
    window->redo_last_action();
    box = window->editor().scene_boxes().first();
    QVERIFY(near((*box->corners())[2], kept));
}

// With Shift, moving the top-left corner to (580, 430), i.e. (-120, -70) from the centre, keeps
// the bottom-right fixed and moves the two neighbouring corners, so both pairs of opposite sides
// stay parallel.
void TestCornerDrag::shift_keeps_a_parallelogram()
{
    drag(TL, { { 560, 420 }, { 580, 430 } }, Qt::ShiftModifier);
    const Quad q = *box->corners();
    QVERIFY(near(q[0], scene_of(at({ 580, 430 })) - QPointF(700, 500)));
    QCOMPARE(q[2], box->rectangle_quad()[2]); // the opposite corner stays
    QVERIFY(std::abs(cross(q[1] - q[0], q[2] - q[3])) < 1e-6);
    QVERIFY(std::abs(cross(q[3] - q[0], q[2] - q[1])) < 1e-6);
    QVERIFY(q[0] != box->rectangle_quad()[0]);
}

// The plain preview is the logo's rectangle laid onto the corners, as the export lays it.
void TestCornerDrag::the_logo_is_drawn_onto_the_corners()
{
    // Two drags give a quad that is no longer a rectangle; each pixmap corner, taken in order
    // top-left, top-right, bottom-right, bottom-left, must map to the stored corner with the same
    // index.
    drag(BR, { { 850, 610 } });
    drag(TL, { { 640, 470 } });
    QGraphicsPixmapItem *preview = box->logo_item;
    QVERIFY(preview->isVisible());
    const QSizeF pixmap = preview->pixmap().size();
    QVERIFY(!pixmap.isEmpty());
    const QPointF corners[4] = {
        { 0, 0 }, { pixmap.width(), 0 }, { pixmap.width(), pixmap.height() }, { 0, pixmap.height() }
    };
    const PlacementData record = window->editor().scene_placements().first();
    for (std::size_t i = 0; i < 4; ++i) {
        const QPointF drawn = preview->mapToScene(corners[i]);
        QVERIFY2(near(drawn, (*record.corners)[i], 1e-6),
                 qPrintable(QStringLiteral("corner %1 drawn at (%2, %3)")
                                    .arg(i)
                                    .arg(drawn.x())
                                    .arg(drawn.y())));
    }
}

// The panel's rectangle button clears the corners on both the box and the stored placement as one
// undo step; a second click finds nothing to clear and adds no step, and undo brings back the
// dragged corners.
void TestCornerDrag::reset_to_rectangle_from_the_panel()
{
    drag(BR, { { 850, 610 } });
    const Quad moved = *box->corners();
    window->show_print_settings();
    PrintSettingsPanel *panel = window->commands().print_settings_panel();
    QVERIFY(panel && panel->rectangle_button->isEnabled());
    const qsizetype undo_depth = window->editor().undo_stack().size();
    panel->rectangle_button->click();
    QVERIFY(!box->corners());
    QVERIFY(!window->editor().scene_placements().first().corners);
    QCOMPARE(window->editor().undo_stack().size(), undo_depth + 1);
    // Nothing to reset twice.
    panel->rectangle_button->click();
    QCOMPARE(window->editor().undo_stack().size(), undo_depth + 1);

    window->undo_last_action();
    box = window->editor().scene_boxes().first();
    QVERIFY(box->corners());
    for (std::size_t i = 0; i < 4; ++i)
        QVERIFY(near((*box->corners())[i], moved[i]));
}

TARVOLIN_TEST_MAIN(TestCornerDrag)
#include "tst_corner_drag.moc"
