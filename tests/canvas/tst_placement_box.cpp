// The placement box: handle squares and hit testing, the logo preview's size and place, painting,
// hover cursors, and moving, resizing and rotating with the mouse on the canvas view.

#include "canvas/canvas_view.h"
#include "canvas/placement_editor.h"
#include "canvas/resizable_rect_item.h"
#include "scripted_prompter.h"
#include "shell/main_window.h"
#include "test_images.h"
#include "test_main.h"

#include <QAction>
#include <QGraphicsScene>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using HandleMap = QMap<int, QRectF>;
// Registers the alias so data columns and QFETCH can carry a handle map. The alias is needed
// because the comma inside QMap<int, QRectF> would split the macro's argument in two.
Q_DECLARE_METATYPE(HandleMap)

namespace {

// Short names for the handle ids, used as map keys in the expected rows. QMap sorts by key, and
// the keys check in the squares test expects TL, TR, BL, BR, ROTATE, so these ids rise in that
// order. That order decides which handle wins where squares overlap.
constexpr int TL = ResizableRectItem::HANDLE_TOP_LEFT;
constexpr int TR = ResizableRectItem::HANDLE_TOP_RIGHT;
constexpr int BL = ResizableRectItem::HANDLE_BOTTOM_LEFT;
constexpr int BR = ResizableRectItem::HANDLE_BOTTOM_RIGHT;
constexpr int ROTATE = ResizableRectItem::HANDLE_ROTATE;

// A pointer move with the buttons and keys given: QTest::mouseMove carries no modifiers, and
// hovering has to reach the viewport as a plain move event (offscreen has no real pointer).
void move_pointer(QWidget *viewport, const QPoint &pos, Qt::MouseButtons buttons,
                  Qt::KeyboardModifiers modifiers = {})
{
    // The event's own button is Qt::NoButton because a move changes no button. The held buttons go
    // in the buttons mask, so the scene sees a drag while a button is held and a hover when none
    // is. The global position is mapped from the same point so both positions agree.
    QMouseEvent event(QEvent::MouseMove, QPointF(pos), QPointF(viewport->mapToGlobal(pos)),
                      Qt::NoButton, buttons, modifiers);
    // sendEvent delivers synchronously, so the assertions right after the call already see the box
    // updated.
    QCoreApplication::sendEvent(viewport, &event);
}

// Uses an absolute tolerance only. The 1e-9 default suits angles and offsets of ordinary size;
// callers widen it where whole-pixel rounding of the pointer moves the result.
bool close(double a, double b, double tolerance = 1e-9)
{
    return qAbs(a - b) <= tolerance;
}

} // namespace

// Keeps one window per test function: open_canvas builds it and cleanup destroys it, so no box,
// zoom or preview state carries over between data rows. The pure geometry tests never open it.
class TestPlacementBox : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    // Paths of images written once into the temporary directory in initTestCase and reused by
    // every test.
    QString product, logo_square, logo_wide;
    // Held in a unique_ptr so cleanup can drop the whole window before the next row builds a fresh
    // one.
    std::unique_ptr<MainWindow> window;

    // A shown window with the product on the canvas, for the tests that need one.
    bool open_canvas();
    // A box on the shown product, outside any store, with the canvas at 1:1 and centred on it.
    ResizableRectItem *put_box(const QRectF &rect, const QPointF &pos, double rotation = 0.0);
    // Maps item to scene to viewport. The result is a whole pixel, so a point between pixels is
    // rounded; this is why put_box fixes 1:1 and centres the view.
    QPoint view_point(const ResizableRectItem *box, const QPointF &item_point) const;
    // Mouse events are sent to the viewport widget and the cursor is read from it, because that is
    // where QGraphicsView receives input.
    QWidget *viewport() const { return window->editor().view()->viewport(); }

private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void handle_squares_follow_the_rectangle_data();
    void handle_squares_follow_the_rectangle();
    void handle_at_gives_the_lowest_id_containing_the_point_data();
    void handle_at_gives_the_lowest_id_containing_the_point();
    void shape_and_bounds_take_in_every_handle();
    void angle_is_measured_clockwise_from_straight_up_data();
    void angle_is_measured_clockwise_from_straight_up();
    void resized_rect_follows_the_grabbed_corner_data();
    void resized_rect_follows_the_grabbed_corner();
    void preview_is_fitted_and_centred_data();
    void preview_is_fitted_and_centred();

    void preview_follows_the_rectangle_and_the_logo();
    void live_preview_shows_and_hides_logo_previews();
    void paints_handles_only_when_selected();
    void hover_sets_the_cursor_of_the_handle_under_the_pointer_data();
    void hover_sets_the_cursor_of_the_handle_under_the_pointer();
    void dragging_a_corner_resizes_from_the_press_rectangle_data();
    void dragging_a_corner_resizes_from_the_press_rectangle();
    void a_corner_press_with_ctrl_or_shift_keeps_the_selection_data();
    void a_corner_press_with_ctrl_or_shift_keeps_the_selection();
    void dragging_the_rotate_handle_turns_by_the_swept_angle_data();
    void dragging_the_rotate_handle_turns_by_the_swept_angle();
    void dragging_the_body_moves_the_box_and_its_preview();

    void handle_unit_keeps_handles_at_their_screen_size_data();
    void handle_unit_keeps_handles_at_their_screen_size();
    void handles_and_outline_keep_their_screen_size_at_any_zoom_data();
    void handles_and_outline_keep_their_screen_size_at_any_zoom();
};

void TestPlacementBox::initTestCase()
{
    install_test_message_filter();
    // Every image below lives in this directory, so a failed temporary directory stops the whole
    // run here.
    QVERIFY(dir.isValid());
    // Larger than the viewport, so that the canvas scrolls by whole pixels at 1:1.
    product = write_solid_image(dir.filePath("product.png"), 1600, 1200, QColor(128, 128, 128));
    // A square and a 4:1 logo, so preview fitting is exercised with each side as the limiting one.
    logo_square = write_solid_image(dir.filePath("square.png"), 400, 400, Qt::red);
    logo_wide = write_solid_image(dir.filePath("wide.png"), 400, 100, Qt::blue);
}

// Returns false instead of failing, so each caller wraps it in QVERIFY and the failure is reported
// in the test that needed the canvas.
bool TestPlacementBox::open_canvas()
{
    // Replaces any earlier window, so a test that calls this always starts with an empty scene.
    window = std::make_unique<MainWindow>();
    install_scripted_prompter(*window);
    window->show();
    // Waits for exposure before loading, so the viewport has its real size when the image is
    // placed and when pointer positions are mapped into it; short-circuiting skips the load if the
    // window never appears.
    return QTest::qWaitForWindowExposed(window.get()) && window->load_shirt_image(product);
}

void TestPlacementBox::cleanup()
{
    // Runs after every test function and every data row, so each row starts from a new window.
    window.reset();
}

ResizableRectItem *TestPlacementBox::put_box(const QRectF &rect, const QPointF &pos,
                                             double rotation)
{
    // Gets an empty logo path and slot 1, so there is no preview content unless a test sets a
    // pixmap itself.
    auto *box = new ResizableRectItem(rect, QString(), 1);
    // Z value 1 stacks the box above items left at the default 0.
    box->setZValue(1);
    box->setPen(QPen(QColor("#39FF14"), 2));
    // The brush is fully transparent, so the product shows through the body; the painting test
    // relies on the inside staying grey.
    box->setBrush(QColor(0, 0, 0, 0));
    box->setPos(pos);
    box->setRotation(rotation);
    // The scene takes ownership of the raw pointer, so the box is freed together with the window
    // in cleanup.
    window->editor().scene()->addItem(box);

    // Zooms before centring, because changing the scale moves the visible area. The 1600 x 1200
    // product is larger than the viewport, so the requested centre can actually be reached.
    window->editor().view()->zoom_one_to_one();
    window->editor().view()->centerOn(pos);
    return box;
}

QPoint TestPlacementBox::view_point(const ResizableRectItem *box, const QPointF &item_point) const
{
    return window->editor().view()->mapFromScene(box->mapToScene(item_point));
}

// ---- Geometry, without a scene ----

void TestPlacementBox::handle_squares_follow_the_rectangle_data()
{
    QTest::addColumn<QRectF>("rect");
    QTest::addColumn<HandleMap>("squares");

    // Shows how the 8-unit squares are placed: TR at x 100 - 8 = 92, BL at y 50 - 8 = 42. ROTATE
    // is at x 50 - 4 = 46, centred on the top edge, and at y -24, three sides above the top.
    QTest::newRow("100 x 50 at the origin") << QRectF(0, 0, 100, 50)
                                            << HandleMap { { TL, { 0, 0, 8, 8 } },
                                                           { TR, { 92, 0, 8, 8 } },
                                                           { BL, { 0, 42, 8, 8 } },
                                                           { BR, { 92, 42, 8, 8 } },
                                                           { ROTATE, { 46, -24, 8, 8 } } };
    // For a rectangle centred on the origin: TR x = 20 - 8 = 12, BL y = 10 - 8 = 2, ROTATE x = 0 -
    // 4 = -4, and y = -10 - 24 = -34.
    QTest::newRow("centred on the item origin") << QRectF(-20, -10, 40, 20)
                                                << HandleMap { { TL, { -20, -10, 8, 8 } },
                                                               { TR, { 12, -10, 8, 8 } },
                                                               { BL, { -20, 2, 8, 8 } },
                                                               { BR, { 12, 2, 8, 8 } },
                                                               { ROTATE, { -4, -34, 8, 8 } } };
    // On a 10-wide rectangle, the squares span 0..8 and 2..10, so they overlap over 2..8. ROTATE
    // sits at x 5 - 4 = 1.
    QTest::newRow("10 x 10: corner squares overlap") << QRectF(0, 0, 10, 10)
                                                     << HandleMap { { TL, { 0, 0, 8, 8 } },
                                                                    { TR, { 2, 0, 8, 8 } },
                                                                    { BL, { 0, 2, 8, 8 } },
                                                                    { BR, { 2, 2, 8, 8 } },
                                                                    { ROTATE, { 1, -24, 8, 8 } } };
    // Traced with fractions: TR x = 5.5 + 13 - 8 = 10.5, BL y = 2.25 + 7 - 8 = 1.25. ROTATE x =
    // 5.5 + 6.5 - 4 = 8 and y = 2.25 - 24 = -21.75.
    QTest::newRow("fractional") << QRectF(5.5, 2.25, 13, 7)
                                << HandleMap { { TL, { 5.5, 2.25, 8, 8 } },
                                               { TR, { 10.5, 2.25, 8, 8 } },
                                               { BL, { 5.5, 1.25, 8, 8 } },
                                               { BR, { 10.5, 1.25, 8, 8 } },
                                               { ROTATE, { 8, -21.75, 8, 8 } } };
}

void TestPlacementBox::handle_squares_follow_the_rectangle()
{
    QFETCH(QRectF, rect);
    QFETCH(HandleMap, squares);
    // The free function is checked first, then the item must produce the very same map.
    QCOMPARE(handle_rects(rect), squares);

    // The item computes the same squares, and moves its pivot to the rectangle's centre.
    ResizableRectItem box(QRectF(0, 0, 30, 30), QString(), 1);
    // The box starts at 30 x 30, so setRect really changes the geometry before update_handles_pos
    // recomputes the squares.
    box.setRect(rect);
    box.update_handles_pos();
    QCOMPARE(box.handles, squares);
    QCOMPARE(box.handles.keys(), (QList<int> { TL, TR, BL, BR, ROTATE }));
    // The pivot sits at the rectangle's centre, so a later rotation turns the box about its
    // middle.
    QCOMPARE(box.transformOriginPoint(), rect.center());
}

void TestPlacementBox::handle_at_gives_the_lowest_id_containing_the_point_data()
{
    QTest::addColumn<QRectF>("rect");
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<int>("handle"); // 0: none

    const QRectF wide(0, 0, 100, 50);
    QTest::newRow("inside top-left") << wide << QPointF(4, 4) << TL;
    // Containment includes the edges: (8, 8) lies on the far corner of TL's square, which spans
    // 0..8, and still counts.
    QTest::newRow("far edge of top-left") << wide << QPointF(8, 8) << TL;
    QTest::newRow("just past top-left") << wide << QPointF(8.01, 4) << 0;
    // TR's square spans x 92..100, so its near edge at 92 hits and 91.99 misses.
    QTest::newRow("near edge of top-right") << wide << QPointF(92, 0) << TR;
    QTest::newRow("just before top-right") << wide << QPointF(91.99, 0) << 0;
    QTest::newRow("bottom-left corner") << wide << QPointF(0, 50) << BL;
    QTest::newRow("bottom-right corner") << wide << QPointF(100, 50) << BR;
    // ROTATE's square spans (46, -24) to (54, -16); both of its corners hit.
    QTest::newRow("rotate, top-left corner") << wide << QPointF(46, -24) << ROTATE;
    QTest::newRow("rotate, bottom-right corner") << wide << QPointF(54, -16) << ROTATE;
    // y -15.9 lies just below the rotate square's bottom at -16 and above the box top at 0, so it
    // hits nothing.
    QTest::newRow("between rotate and box") << wide << QPointF(50, -15.9) << 0;
    QTest::newRow("middle of the box") << wide << QPointF(50, 25) << 0;
    QTest::newRow("just outside the box") << wide << QPointF(-0.01, 0) << 0;

    const QRectF tiny(0, 0, 10, 10);
    // (5, 5) lies in all four overlapping squares of the 10 x 10 box; the lowest id, TL, wins.
    QTest::newRow("tiny: centre lies in all four") << tiny << QPointF(5, 5) << TL;
    QTest::newRow("tiny: top-right only") << tiny << QPointF(9, 1) << TR;
    QTest::newRow("tiny: bottom-left only") << tiny << QPointF(1, 9) << BL;
    QTest::newRow("tiny: bottom-right only") << tiny << QPointF(9, 9) << BR;
    // (8, 2) is on TL's right edge and also inside TR's square, which spans x 2..10, so the lower
    // id TL is returned.
    QTest::newRow("tiny: shared edge") << tiny << QPointF(8, 2) << TL;
    // (5, -20) falls in the rotate square, which spans x 1..9 and y -24..-16.
    QTest::newRow("tiny: rotate") << tiny << QPointF(5, -20) << ROTATE;
}

void TestPlacementBox::handle_at_gives_the_lowest_id_containing_the_point()
{
    QFETCH(QRectF, rect);
    QFETCH(QPointF, point);
    QFETCH(int, handle);
    // A 0 in the handle column stands for no handle, which maps to nullopt.
    const std::optional<int> expected = handle ? std::optional(handle) : std::nullopt;

    QCOMPARE(handle_at_point(handle_rects(rect), point), expected);
    // The box is const, so handle_at must work on handles that already exist after construction,
    // without any update call.
    const ResizableRectItem box(rect, QString(), 1);
    QCOMPARE(box.handle_at(point), expected);
}

void TestPlacementBox::shape_and_bounds_take_in_every_handle()
{
    ResizableRectItem box(QRectF(-50, -25, 100, 50), QString(), 1);
    box.setPen(QPen(Qt::green, 2));
    // The outline's half pen width, and the rotate square above, selected or not.
    QCOMPARE(box.boundingRect(), QRectF(-51, -49, 102, 75));

    const QPainterPath shape = box.shape();
    // The rotate square spans x -4..4 and y -49..-41.
    QVERIFY(shape.contains(QPointF(0, -45))); // rotate square
    // (-46, -21) is inside TL's square, which spans -50..-42 by -25..-17.
    QVERIFY(shape.contains(QPointF(-46, -21))); // corner square inside the rectangle
    QVERIFY(shape.contains(QPointF(0, 0)));
    // y -30 is in the gap between the rotate square's bottom (-41) and the box top (-25). So the
    // shape is the union of the parts, not the bounding rectangle.
    QVERIFY(!shape.contains(QPointF(0, -30))); // between the two
    QVERIFY(!shape.contains(QPointF(60, 0)));
}

void TestPlacementBox::angle_is_measured_clockwise_from_straight_up_data()
{
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<double>("angle");
    // Scene y grows downward, so straight up from the centre (10, 10) is the point with the
    // smaller y.
    QTest::newRow("straight up") << QPointF(10, 0) << 0.0;
    QTest::newRow("up and right") << QPointF(20, 0) << 45.0;
    QTest::newRow("right") << QPointF(20, 10) << 90.0;
    QTest::newRow("below") << QPointF(10, 20) << 180.0;
    // Straight left gives 270, but up-left gives -45. The result is not folded into a single
    // 0..360 range; in these rows it runs from above -90 up to 270.
    QTest::newRow("left") << QPointF(0, 10) << 270.0;
    QTest::newRow("up and left") << QPointF(0, 0) << -45.0;
    // A point on the centre itself still gives a defined value, 90, and not NaN.
    QTest::newRow("on the centre") << QPointF(10, 10) << 90.0;
}

void TestPlacementBox::angle_is_measured_clockwise_from_straight_up()
{
    QFETCH(QPointF, point);
    QFETCH(double, angle);
    // On failure, the message prints the angle actually computed.
    QVERIFY2(close(angle_between(QPointF(10, 10), point), angle),
             qPrintable(QString::number(angle_between(QPointF(10, 10), point))));
}

void TestPlacementBox::resized_rect_follows_the_grabbed_corner_data()
{
    QTest::addColumn<QRectF>("press");
    QTest::addColumn<int>("handle");
    QTest::addColumn<QPointF>("pointer");
    QTest::addColumn<bool>("keep_aspect");
    QTest::addColumn<QRectF>("result");

    const QRectF press(0, 0, 100, 50);
    // In this row the fixed corner is (0, 0) and the pointer spans 30 x 5. The scales are 0.3 and
    // 0.1, and the smaller one gives 10 x 5. The short side is then raised to 10, which keeps 2:1
    // and gives 20 x 10.
    QTest::newRow("aspect: shrunk below the minimum")
            << press << BR << QPointF(30, 5) << true << QRectF(0, 0, 20, 10);
    // The fixed corner is BR at (100, 50). The pointer lies beyond it, spanning 50 x 30, so the
    // scales are 0.5 and 0.6. The smaller, 0.5, gives 50 x 25, laid back from the fixed corner
    // rather than flipped.
    QTest::newRow("aspect: dragged past the fixed corner")
            << press << TL << QPointF(150, 80) << true << QRectF(50, 25, 50, 25);
    // The fixed corner is BL at (0, 50), and the spans are 60 x 40. Scales 0.6 and 0.8 give 60 x
    // 30, hung up from y 50.
    QTest::newRow("aspect: top-right, height limits")
            << press << TR << QPointF(60, 10) << true << QRectF(0, 20, 60, 30);
    // The fixed corner is TR at (100, 0), and the spans are 60 x 100. Scales 0.6 and 2.0 give 60 x
    // 30, starting at x 40.
    QTest::newRow("aspect: bottom-left, height limits")
            << press << BL << QPointF(40, 100) << true << QRectF(40, 0, 60, 30);
    // The spans are 300 x 100, so the scales are 3 and 2. The smaller, 2, gives 200 x 100.
    QTest::newRow("aspect: enlarged, width limits")
            << press << BR << QPointF(300, 100) << true << QRectF(0, 0, 200, 100);
    // With zero span both scales are 0, and the minimum raises the box to 20 x 10, keeping 2:1.
    QTest::newRow("aspect: pointer on the fixed corner")
            << press << BR << QPointF(0, 0) << true << QRectF(0, 0, 20, 10);
    // A height of 0 has no ratio to keep, so the free rule runs: 40 x 30 from the fixed corner.
    QTest::newRow("aspect asked of a flat rectangle: free")
            << QRectF(0, 0, 100, 0) << BR << QPointF(40, 30) << true << QRectF(0, 0, 40, 30);
    // Free resizing flips: the rectangle runs from the pointer's x of -20 to the fixed x of 0.
    QTest::newRow("free: flipped across the fixed corner")
            << press << BR << QPointF(-20, 30) << false << QRectF(-20, 0, 20, 30);
    // The spans are 4 x 3, and each side is raised to 10 on its own.
    QTest::newRow("free: raised to the minimum")
            << press << BR << QPointF(4, 3) << false << QRectF(0, 0, 10, 10);
    // The fixed corner is (100, 50) and the spans are 3 x 2. The raised sides grow from the
    // pointer's top-left to (107, 58), past the old corner.
    QTest::newRow("free: grows past the old corner")
            << press << TL << QPointF(97, 48) << false << QRectF(97, 48, 10, 10);
    // A drawn box may be smaller than the minimum; the first resize step raises it.
    QTest::newRow("free: drawn 6 x 7, barely moved")
            << QRectF(0, 0, 6, 7) << BR << QPointF(6, 7) << false << QRectF(0, 0, 10, 10);
    // With a 1:1 drawn box, the minimum raises both sides together, to 10 x 10.
    QTest::newRow("aspect: drawn 6 x 6, barely moved")
            << QRectF(0, 0, 6, 6) << BR << QPointF(6, 6) << true << QRectF(0, 0, 10, 10);
    // The fixed corner is BL at (0, 50), so the rectangle spans x 0..150 and y -20..50.
    QTest::newRow("free: top-right")
            << press << TR << QPointF(150, -20) << false << QRectF(0, -20, 150, 70);
    // The fixed corner is TR at (100, 0), so the rectangle spans x 10..100 and y 0..200.
    QTest::newRow("free: bottom-left")
            << press << BL << QPointF(10, 200) << false << QRectF(10, 0, 90, 200);
}

void TestPlacementBox::resized_rect_follows_the_grabbed_corner()
{
    QFETCH(QRectF, press);
    QFETCH(int, handle);
    QFETCH(QPointF, pointer);
    QFETCH(bool, keep_aspect);
    QFETCH(QRectF, result);
    QCOMPARE(resized_rect(press, handle, pointer, keep_aspect), result);
}

void TestPlacementBox::preview_is_fitted_and_centred_data()
{
    QTest::addColumn<QSizeF>("logo");
    QTest::addColumn<QRectF>("rect");
    QTest::addColumn<QRectF>("preview");

    // The scale is min(100/400, 50/400) = 0.125, giving 50 x 50 centred on the rectangle's centre
    // (0, 0).
    QTest::newRow("square logo in a 100 x 50 box")
            << QSizeF(400, 400) << QRectF(-50, -25, 100, 50) << QRectF(-25, -25, 50, 50);
    // The centre moves to (25, 0), so the same 50 x 50 preview starts at x 0.
    QTest::newRow("same box widened to 150 x 50")
            << QSizeF(400, 400) << QRectF(-50, -25, 150, 50) << QRectF(0, -25, 50, 50);
    // The scale is 0.25, giving 100 x 25, centred vertically at y 50 - 12.5.
    QTest::newRow("wide logo in a 100 x 100 box")
            << QSizeF(400, 100) << QRectF(0, 0, 100, 100) << QRectF(0, 37.5, 100, 25);
    // The scale 0.109 gives a 10.9 square, cut down to a whole 10. Centred, x = 5.45 - 5 = 0.45
    // and y = 25 - 5 = 20.
    QTest::newRow("10.9 wide gives 10")
            << QSizeF(100, 100) << QRectF(0, 0, 10.9, 50) << QRectF(0.45, 20, 10, 10);
    // Enlarging is allowed: min(100/20, 100/10) = 5 gives 100 x 50.
    QTest::newRow("small logo enlarged")
            << QSizeF(20, 10) << QRectF(0, 0, 100, 100) << QRectF(0, 25, 100, 50);
    // The scale 0.05 gives a 0.5 square, raised to 1 x 1. Centred on (0.25, 15), it starts at
    // (-0.25, 14.5).
    QTest::newRow("narrower than one unit")
            << QSizeF(10, 10) << QRectF(0, 0, 0.5, 30) << QRectF(-0.25, 14.5, 1, 1);
}

void TestPlacementBox::preview_is_fitted_and_centred()
{
    QFETCH(QSizeF, logo);
    QFETCH(QRectF, rect);
    QFETCH(QRectF, preview);
    const QRectF got = preview_geometry(logo, rect);
    // The size is compared exactly. The offset is compared with a tolerance, because halving
    // fractional sizes such as 10.9 need not be exact in binary.
    QCOMPARE(got.size(), preview.size());
    QVERIFY2(close(got.x(), preview.x()) && close(got.y(), preview.y()),
             qPrintable(QStringLiteral("offset (%1, %2)").arg(got.x()).arg(got.y())));

    // The box shows exactly that.
    QImage image(logo.toSize(), QImage::Format_ARGB32);
    image.fill(Qt::red);
    ResizableRectItem box(rect, QStringLiteral("logo.png"), 1);
    box.set_logo_pixmap(QPixmap::fromImage(image));
    // The item holds a pixmap already scaled to the fitted size, and places it by offset rather
    // than by a transform.
    QCOMPARE(QSizeF(box.logo_item->pixmap().size()), preview.size());
    QCOMPARE(box.logo_item->offset(), got.topLeft());
}

// ---- The box on the canvas ----

void TestPlacementBox::preview_follows_the_rectangle_and_the_logo()
{
    QVERIFY(open_canvas());
    ResizableRectItem *box = put_box(QRectF(-50, -25, 100, 50), QPointF(800, 600));
    // The path is set as well as the pixmap, as a box carrying a logo would have both.
    box->logo_path = logo_square;
    box->set_logo_pixmap(window->get_logo_pixmap(logo_square));
    box->set_preview_enabled(true);

    QGraphicsPixmapItem *preview = box->logo_item;
    QCOMPARE(preview->parentItem(), box);
    // The preview is translucent, stacked behind the box, and neither selectable nor movable. So a
    // press on it reaches the box underneath.
    QCOMPARE(preview->opacity(), 0.8);
    QCOMPARE(preview->zValue(), -1.0);
    QVERIFY(preview->flags() & QGraphicsItem::ItemStacksBehindParent);
    QVERIFY(!(preview->flags() & QGraphicsItem::ItemIsSelectable));
    QVERIFY(!(preview->flags() & QGraphicsItem::ItemIsMovable));
    // The preview stays at the parent's origin; only its offset carries the placement.
    QCOMPARE(preview->pos(), QPointF(0, 0));
    // A 400 x 400 logo in a 100 x 50 box fits at 50 x 50, offset by half of that.
    QCOMPARE(preview->pixmap().size(), QSize(50, 50));
    QCOMPARE(preview->offset(), QPointF(-25, -25));

    // Widen to 150 keeping the left, top and bottom edges: the preview moves with the centre.
    const QPoint press = view_point(box, QPointF(46, 21));
    QTest::mousePress(viewport(), Qt::LeftButton, {}, press);
    // A free resize puts the right edge at the pointer's x of 100, and its y of 25 keeps the
    // bottom edge.
    move_pointer(viewport(), view_point(box, QPointF(100, 25)), Qt::LeftButton);
    QTest::mouseRelease(viewport(), Qt::LeftButton, {}, view_point(box, QPointF(100, 25)));
    QCOMPARE(box->rect(), QRectF(-50, -25, 150, 50));
    QCOMPARE(preview->pixmap().size(), QSize(50, 50));
    // The height is still 50, so the preview stays 50 x 50. Its centre is now (25, 0), so the
    // offset becomes (0, -25).
    QCOMPARE(preview->offset(), QPointF(0, -25));

    // A new logo replaces the preview, scaled from the full-size image.
    box->setRect(QRectF(-50, -50, 100, 100));
    // A 400 x 100 logo in the 100 x 100 box gives 100 x 25, centred at (-50, -12.5).
    box->set_logo_pixmap(window->get_logo_pixmap(logo_wide));
    QCOMPARE(preview->pixmap().size(), QSize(100, 25));
    QCOMPARE(preview->offset(), QPointF(-50, -12.5));
    // nullopt clears the preview to an empty pixmap.
    box->set_logo_pixmap(std::nullopt);
    QVERIFY(preview->pixmap().isNull());
}

void TestPlacementBox::live_preview_shows_and_hides_logo_previews()
{
    QVERIFY(open_canvas());
    window->add_placement_item(QPointF(300, 300), QSizeF(100, 50), logo_square, 0, 1);
    window->add_placement_item(QPointF(600, 300), QSizeF(100, 100), logo_wide, 20, 2);
    // The third box has an empty logo path and gets no pixmap, so two of the three show a logo.
    window->add_placement_item(QPointF(900, 300), QSizeF(80, 80), QString(), 0, 3);
    const QList<ResizableRectItem *> boxes = window->editor().scene_boxes();
    QCOMPARE(boxes.size(), 3);
    // The preview starts off, so every logo item is hidden.
    for (ResizableRectItem *box : boxes)
        QVERIFY(!box->logo_item->isVisible());

    QAction *action = window->preview_action();
    QVERIFY(action);
    // The spy lets the last step prove that a change made from the program emits nothing.
    QSignalSpy toggled(action, &QAction::toggled);
    // The action is triggered as a user would do it. This both checks it and turns the editor's
    // preview on.
    action->trigger();
    QVERIFY(window->editor().preview_enabled());
    QVERIFY(action->isChecked());
    int shown = 0;
    for (ResizableRectItem *box : boxes) {
        QVERIFY(box->preview_enabled);
        QVERIFY(box->logo_item->isVisible());
        // Every logo item turns visible, even without a pixmap; only the ones that have a pixmap
        // are counted.
        if (!box->logo_item->pixmap().isNull())
            ++shown;
    }
    QCOMPARE(shown, 2);

    // A box made while the preview is on shows its logo as soon as it has one.
    window->add_placement_item(QPointF(300, 600), QSizeF(60, 60), QString(), 0, 4);
    // Here first() returns the newest box, as its slot id 4 confirms.
    ResizableRectItem *late = window->editor().scene_boxes().first();
    QCOMPARE(late->slot_id, 4);
    // The new box's preview is visible from the start but empty until a logo is set.
    QVERIFY(late->logo_item->isVisible());
    QVERIFY(late->logo_item->pixmap().isNull());
    late->logo_path = logo_square;
    late->set_logo_pixmap(window->get_logo_pixmap(logo_square));
    // The fitted view shows the product below 1:1: the preview is made at its size on the screen
    // and covers the box exactly.
    QVERIFY(window->editor().view()->transform().m11() < 1.0);
    // Below 1:1, the pixmap is narrower than the 60-unit box. The corner check shows that the
    // item's transform stretches it back onto the rectangle, to within 1e-6.
    QVERIFY(late->logo_item->pixmap().width() < 60);
    const QRectF covered = late->logo_item->mapRectToParent(
            QRectF(late->logo_item->offset(), late->logo_item->pixmap().size()));
    QVERIFY2((covered.topLeft() - late->rect().topLeft()).manhattanLength() < 1e-6
                     && (covered.bottomRight() - late->rect().bottomRight()).manhattanLength()
                             < 1e-6,
             qPrintable(QStringLiteral("%1 %2 %3 %4")
                                .arg(covered.x())
                                .arg(covered.y())
                                .arg(covered.width())
                                .arg(covered.height())));
    window->zoom_one_to_one();
    // At 1:1 the preview is rebuilt at the full 60 x 60 and needs no transform. So a zoom change
    // remakes the pixmap.
    QCOMPARE(late->logo_item->pixmap().size(), QSize(60, 60));
    QCOMPARE(late->logo_item->transform(), QTransform());

    // A second trigger turns the preview off and hides every logo item, including the late one.
    action->trigger();
    QVERIFY(!window->editor().preview_enabled());
    QVERIFY(!action->isChecked());
    for (ResizableRectItem *box : window->editor().scene_boxes())
        QVERIFY(!box->logo_item->isVisible());

    // Set from the program, the action follows without announcing anything.
    toggled.clear();
    window->toggle_preview(true);
    QVERIFY(action->isChecked());
    QCOMPARE(toggled.count(), 0);
    for (ResizableRectItem *box : window->editor().scene_boxes())
        QVERIFY(box->logo_item->isVisible());
}

void TestPlacementBox::paints_handles_only_when_selected()
{
    QVERIFY(open_canvas());
    ResizableRectItem *box = put_box(QRectF(-50, -25, 100, 50), QPointF(200, 200));
    // Renders scene rectangle 0..400 onto a 400 x 400 image. The pixels are scene units, whatever
    // the view's zoom.
    const auto render = [this] {
        QImage image(400, 400, QImage::Format_RGB32);
        image.fill(Qt::black);
        QPainter painter(&image);
        window->editor().scene()->render(&painter, QRectF(0, 0, 400, 400), QRectF(0, 0, 400, 400));
        return image;
    };
    // Scene points, with the box unturned at (200, 200).
    const QPoint corner_square(200 - 46, 200 - 21);
    // Above the circle's centre: the line is drawn over its lower half.
    const QPoint rotate_circle(202, 200 - 47);
    // y 168 is -32 in box coordinates, between the rotate square's bottom (-41) and the box top
    // (-25).
    const QPoint stem(200, 200 - 32); // on the line from the box's top to the circle
    const QPoint inside(200, 200);

    const QImage plain = render();
    // While unselected, none of the four points is painted over, so each shows the product's grey.
    for (const QPoint &p : { corner_square, rotate_circle, stem, inside })
        QCOMPARE(plain.pixelColor(p), QColor(128, 128, 128));

    box->setSelected(true);
    const QImage selected = render();
    // White at alpha 200 over the grey product.
    const QColor handle_fill(228, 228, 228);
    for (const QPoint &p : { corner_square, rotate_circle }) {
        const QColor got = selected.pixelColor(p);
        // The check allows 2 for blending rounding. Red equal to blue rules out a tinted fill.
        QVERIFY2(qAbs(got.red() - handle_fill.red()) <= 2 && got.red() == got.blue(),
                 qPrintable(got.name()));
    }
    // A one-unit line at x = 200 falls on one of the two pixel columns beside it.
    QVERIFY(qMin(selected.pixelColor(stem).red(), selected.pixelColor(stem - QPoint(1, 0)).red())
            < 40);
    // The transparent brush leaves the inside grey even while the box is selected.
    QCOMPARE(selected.pixelColor(inside), QColor(128, 128, 128));
}

void TestPlacementBox::hover_sets_the_cursor_of_the_handle_under_the_pointer_data()
{
    QTest::addColumn<double>("rotation");
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<Qt::CursorShape>("cursor");

    // The cursors follow the box's own axes, not the screen's.
    for (const double rotation : { 0.0, 90.0 }) {
        // Builds rows named with the rotation and pushes the rotation as the first column.
        const auto row = [rotation](const char *name) -> QTestData & {
            return QTest::addRow("%s, turned %g", name, rotation) << rotation;
        };
        // The points are in box coordinates. Corner square centres are at (±46, ±21), the rotate
        // square's centre at (0, -45), and (10, 5) is on the body, clear of every square.
        row("top-left") << QPointF(-46, -21) << Qt::SizeFDiagCursor;
        row("bottom-right") << QPointF(46, 21) << Qt::SizeFDiagCursor;
        row("top-right") << QPointF(46, -21) << Qt::SizeBDiagCursor;
        row("bottom-left") << QPointF(-46, 21) << Qt::SizeBDiagCursor;
        row("rotate") << QPointF(0, -45) << Qt::OpenHandCursor;
        row("body") << QPointF(10, 5) << Qt::ArrowCursor;
    }
}

void TestPlacementBox::hover_sets_the_cursor_of_the_handle_under_the_pointer()
{
    QFETCH(double, rotation);
    QFETCH(QPointF, point);
    QFETCH(Qt::CursorShape, cursor);
    QVERIFY(open_canvas());

    ResizableRectItem *box = put_box(QRectF(-50, -25, 100, 50), QPointF(800, 600), rotation);
    // Enter over the body first, so that the arrow row sees a change too.
    move_pointer(viewport(), view_point(box, QPointF(-20, 10)), Qt::NoButton);
    // Each row then starts from the rotate handle's open hand, as the next check confirms.
    move_pointer(viewport(), view_point(box, QPointF(0, -45)), Qt::NoButton);
    QCOMPARE(box->cursor().shape(), Qt::OpenHandCursor);

    move_pointer(viewport(), view_point(box, point), Qt::NoButton);
    QCOMPARE(box->cursor().shape(), cursor);
    // The viewport's cursor must match too, since that is the cursor actually shown.
    QCOMPARE(viewport()->cursor().shape(), cursor);
}

void TestPlacementBox::dragging_a_corner_resizes_from_the_press_rectangle_data()
{
    QTest::addColumn<int>("handle");
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<QList<QPointF>>("pointers"); // in the press rectangle's coordinates
    QTest::addColumn<QList<bool>>("shift_held");
    QTest::addColumn<QList<QRectF>>("rects");

    // The press rectangle is (0, 0, 100, 50) in the box's own coordinates.
    QTest::newRow("free, flipped") << BR << Qt::LeftButton << QList<QPointF> { { -20, 30 } }
                                   << QList<bool> { false } << QList<QRectF> { { -20, 0, 20, 30 } };
    // Each step is computed from the press rectangle, not the previous one. With Shift, (30, 5)
    // gives 20 x 10; without Shift, (4, 3) gives 10 x 10; with Shift again, (30, 5) gives 20 x 10
    // once more.
    QTest::newRow("Shift pressed, then released mid-drag")
            << BR << Qt::LeftButton << QList<QPointF> { { 30, 5 }, { 4, 3 }, { 30, 5 } }
            << QList<bool> { true, false, true }
            << QList<QRectF> { { 0, 0, 20, 10 }, { 0, 0, 10, 10 }, { 0, 0, 20, 10 } };
    // TL with Shift past the fixed corner (100, 50) gives 50 x 25. Then free at (97, 48), the box
    // is raised to 10 x 10 from the pointer.
    QTest::newRow("top-left past the fixed corner")
            << TL << Qt::LeftButton << QList<QPointF> { { 150, 80 }, { 97, 48 } }
            << QList<bool> { true, false }
            << QList<QRectF> { { 50, 25, 50, 25 }, { 97, 48, 10, 10 } };
    QTest::newRow("top-right") << TR << Qt::LeftButton << QList<QPointF> { { 150, -20 } }
                               << QList<bool> { false } << QList<QRectF> { { 0, -20, 150, 70 } };
    QTest::newRow("bottom-left") << BL << Qt::LeftButton << QList<QPointF> { { 10, 200 } }
                                 << QList<bool> { false } << QList<QRectF> { { 10, 0, 90, 200 } };
    // The other buttons resize as well. Here the spans are 150 x 80, free.
    QTest::newRow("right button") << BR << Qt::RightButton << QList<QPointF> { { 150, 80 } }
                                  << QList<bool> { false } << QList<QRectF> { { 0, 0, 150, 80 } };
    // TL is dragged to (-10, -10) against the fixed corner (100, 50), giving 110 x 60.
    QTest::newRow("middle button")
            << TL << Qt::MiddleButton << QList<QPointF> { { -10, -10 } } << QList<bool> { false }
            << QList<QRectF> { { -10, -10, 110, 60 } };
}

void TestPlacementBox::dragging_a_corner_resizes_from_the_press_rectangle()
{
    QFETCH(int, handle);
    QFETCH(Qt::MouseButton, button);
    QFETCH(QList<QPointF>, pointers);
    QFETCH(QList<bool>, shift_held);
    QFETCH(QList<QRectF>, rects);
    QVERIFY(open_canvas());

    ResizableRectItem *box = put_box(QRectF(0, 0, 100, 50), QPointF(700, 500));
    QVERIFY(!box->isSelected());
    // The press lands on the centre of the grabbed handle's square.
    const QPoint press = view_point(box, box->handles.value(handle).center());
    // At 1:1, the press pixel maps back exactly to that centre, so no rounding leaks into the
    // expected rectangles.
    QCOMPARE(window->editor().view()->mapToScene(press),
             box->mapToScene(box->handles.value(handle).center()));

    QTest::mousePress(viewport(), button, {}, press);
    // A press on a handle of an unselected box selects it and records the handle and the press
    // rectangle.
    QVERIFY(box->isSelected());
    QCOMPARE(box->handle_selected, std::optional(handle));
    QCOMPARE(box->mouse_press_rect, std::optional(QRectF(0, 0, 100, 50)));
    for (int i = 0; i < pointers.size(); ++i) {
        // The box's own coordinates are the scene's shifted by its position: the pivot moves
        // with every step, but an unturned box does not move on screen.
        move_pointer(viewport(), window->editor().view()->mapFromScene(box->pos() + pointers[i]),
                     button, shift_held[i] ? Qt::ShiftModifier : Qt::NoModifier);
        // After every step, the rectangle, the pivot and the handle squares are all in step.
        QCOMPARE(box->rect(), rects[i]);
        QCOMPARE(box->transformOriginPoint(), rects[i].center());
        QCOMPARE(box->handles, handle_rects(rects[i]));
    }
    QTest::mouseRelease(viewport(), button, {},
                        window->editor().view()->mapFromScene(box->pos() + pointers.last()));
    // The release clears both pieces of drag state.
    QCOMPARE(box->handle_selected, std::nullopt);
    QCOMPARE(box->mouse_press_rect, std::nullopt);
    QCOMPARE(box->rect(), rects.last());
    // Resizing changes only the rectangle; the position stays where put_box set it.
    QCOMPARE(box->pos(), QPointF(700, 500));
}

void TestPlacementBox::a_corner_press_with_ctrl_or_shift_keeps_the_selection_data()
{
    QTest::addColumn<Qt::KeyboardModifier>("key");
    QTest::addColumn<QRectF>("resized");
    // With Ctrl the resize is free: 150 x 80.
    QTest::newRow("Ctrl") << Qt::ControlModifier << QRectF(0, 0, 150, 80);
    // Shift still held at the move keeps the proportions.
    QTest::newRow("Shift") << Qt::ShiftModifier << QRectF(0, 0, 150, 75);
}

void TestPlacementBox::a_corner_press_with_ctrl_or_shift_keeps_the_selection()
{
    QFETCH(Qt::KeyboardModifier, key);
    QFETCH(QRectF, resized);
    QVERIFY(open_canvas());
    // The other box is placed first. The second put_box then centres the view on the box being
    // dragged.
    ResizableRectItem *other = put_box(QRectF(0, 0, 60, 60), QPointF(560, 500));
    ResizableRectItem *box = put_box(QRectF(0, 0, 100, 50), QPointF(700, 500));
    other->setSelected(true);

    // (96, 46) is the centre of BR's square, which spans 92..100 by 42..50.
    QTest::mousePress(viewport(), Qt::LeftButton, key, view_point(box, QPointF(96, 46)));
    QCOMPARE(box->handle_selected, std::optional(BR));
    // A press with the modifier grabs the handle but leaves the selection as it was.
    QVERIFY(other->isSelected());
    QVERIFY(!box->isSelected());
    // The key is held during the move as well, so Shift still keeps the proportions.
    move_pointer(viewport(), view_point(box, QPointF(150, 80)), Qt::LeftButton, key);
    QTest::mouseRelease(viewport(), Qt::LeftButton, key, view_point(box, QPointF(150, 80)));
    QCOMPARE(box->rect(), resized);
    QVERIFY(other->isSelected());
    // Only the grabbed box changes; the selected one keeps its rectangle and its place.
    QCOMPARE(other->rect(), QRectF(0, 0, 60, 60));
    QCOMPARE(other->pos(), QPointF(560, 500));
}

void TestPlacementBox::dragging_the_rotate_handle_turns_by_the_swept_angle_data()
{
    QTest::addColumn<double>("start_rotation");
    QTest::addColumn<QPointF>("press_at"); // in the box's own coordinates
    QTest::addColumn<QPointF>("pointer"); // from the box's centre, in scene coordinates
    QTest::addColumn<double>("rotation");
    QTest::addColumn<double>("tolerance");

    // The rotate square of (-50, -25, 100, 50) spans x -4..4, y -49..-41.
    QTest::newRow("pressed straight above, moved right")
            << 0.0 << QPointF(0, -45) << QPointF(80, 0) << 90.0 << 1e-9;
    // (4, -46) lies 4.97 degrees right of straight up: whole pixels cannot hit 5 exactly.
    QTest::newRow("pressed 5 degrees right, moved right")
            << 0.0 << QPointF(4, -46) << QPointF(80, 0) << 85.0 << 0.05;
    // Turned, the square's centre falls between pixels; the press lands up to a degree off.
    QTest::newRow("turned 30, moved straight down")
            << 30.0 << QPointF(0, -45) << QPointF(0, 80) << 180.0 << 1.0;
    // Straight left measures 270, so a sweep from straight up to it turns the box by 270 rather
    // than by -90.
    QTest::newRow("moved past straight left")
            << 0.0 << QPointF(0, -45) << QPointF(-80, 0) << 270.0 << 1e-9;
}

void TestPlacementBox::dragging_the_rotate_handle_turns_by_the_swept_angle()
{
    QFETCH(double, start_rotation);
    QFETCH(QPointF, press_at);
    QFETCH(QPointF, pointer);
    QFETCH(double, rotation);
    QFETCH(double, tolerance);
    QVERIFY(open_canvas());

    ResizableRectItem *box = put_box(QRectF(-50, -25, 100, 50), QPointF(800, 600), start_rotation);
    // The rectangle is centred on the item origin, so the centre is the box's position, and it is
    // also the pivot.
    const QPointF centre = box->mapToScene(box->rect().center());
    QCOMPARE(centre, QPointF(800, 600));
    const QPoint press = view_point(box, press_at);
    // The target is given from the centre in scene coordinates, so it does not depend on the
    // starting turn.
    const QPoint target = window->editor().view()->mapFromScene(centre + pointer);
    // Where the pointer really is, in whole pixels.
    const double swept = angle_between(centre, window->editor().view()->mapToScene(target))
            - angle_between(centre, window->editor().view()->mapToScene(press));

    // The square is not painted on an unselected box, but a press there selects and grabs it.
    QVERIFY(!box->isSelected());
    QTest::mousePress(viewport(), Qt::LeftButton, {}, press);
    QVERIFY(box->isSelected());
    QCOMPARE(box->handle_selected, std::optional(ROTATE));
    QCOMPARE(box->rotation(), start_rotation); // no jump at the press
    move_pointer(viewport(), target, Qt::LeftButton);
    QTest::mouseRelease(viewport(), Qt::LeftButton, {}, target);

    // First, a tight check: the rotation equals the start plus the sweep measured between the
    // actual pixels.
    QVERIFY2(close(box->rotation(), start_rotation + swept),
             qPrintable(QString::number(box->rotation(), 'g', 12)));
    // Then a check against the row's nominal angle, within that row's tolerance.
    QVERIFY2(close(box->rotation(), rotation, tolerance),
             qPrintable(QString::number(box->rotation(), 'g', 12)));
    // Turned about its centre: the centre stays where it was.
    QVERIFY(close(box->mapToScene(box->rect().center()).x(), 800, 1e-9));
    QVERIFY(close(box->mapToScene(box->rect().center()).y(), 600, 1e-9));
    // Rotating changes neither the rectangle nor the drag state once released.
    QCOMPARE(box->rect(), QRectF(-50, -25, 100, 50));
    QCOMPARE(box->handle_selected, std::nullopt);
}

void TestPlacementBox::dragging_the_body_moves_the_box_and_its_preview()
{
    QVERIFY(open_canvas());
    // The box is turned 30, so the move is checked on a rotated box.
    ResizableRectItem *box = put_box(QRectF(-50, -25, 100, 50), QPointF(800, 600), 30);
    // The preview pixmap is set without enabling the preview; its offset is still computed and
    // must not move.
    box->set_logo_pixmap(window->get_logo_pixmap(logo_square));
    const QRectF handles_before = box->handles.value(ROTATE);
    const QPointF preview_before = box->logo_item->offset();

    // (10, 5) is on the body, clear of every square, so the press starts a move and grabs no
    // handle.
    const QPoint press = view_point(box, QPointF(10, 5));
    QTest::mousePress(viewport(), Qt::LeftButton, {}, press);
    QCOMPARE(box->handle_selected, std::nullopt);
    move_pointer(viewport(), press + QPoint(15, 10), Qt::LeftButton);
    move_pointer(viewport(), press + QPoint(30, 20), Qt::LeftButton);
    QTest::mouseRelease(viewport(), Qt::LeftButton, {}, press + QPoint(30, 20));

    // Nothing alters the proposed position.
    QCOMPARE(box->pos(), QPointF(830, 620));
    QCOMPARE(box->rotation(), 30.0);
    // The handles and the preview live in box coordinates, so moving leaves them unchanged.
    QCOMPARE(box->handles.value(ROTATE), handles_before);
    QCOMPARE(box->logo_item->offset(), preview_before);
    // The scene's placement list has one record for this box. Its centre equals the position,
    // because the rectangle is centred on the origin.
    const QList<PlacementData> records = window->scene_placements();
    QCOMPARE(records.size(), 1);
    QVERIFY(close(records.first().center.x(), 830, 1e-9));
    QVERIFY(close(records.first().center.y(), 620, 1e-9));
}

// Expands to the test program's entry for this class. moc's output is included just after it.
TARVOLIN_TEST_MAIN(TestPlacementBox)
#include "tst_placement_box.moc"

// ---- Handles and outlines at any zoom ----

void TestPlacementBox::handle_unit_keeps_handles_at_their_screen_size_data()
{
    QTest::addColumn<double>("view_scale");
    QTest::addColumn<double>("unit");

    // Zoomed in, the unit stays 1, so the 8-unit squares show at 16 pixels.
    QTest::newRow("2:1, drawn as they are") << 2.0 << 1.0;
    QTest::newRow("1:1") << 1.0 << 1.0;
    // At 1:2 the unit is 2, so a square of 16 scene units shows as 8 pixels.
    QTest::newRow("1:2") << 0.5 << 2.0;
    QTest::newRow("1:7, a 4000 x 5000 photo fitted") << 1.0 / 7.0 << 7.0;
    QTest::newRow("1:8") << 0.125 << 8.0;
    // A scale of 0 gives a unit of 1 rather than a division by zero.
    QTest::newRow("no scale at all") << 0.0 << 1.0;
}

void TestPlacementBox::handle_unit_keeps_handles_at_their_screen_size()
{
    QFETCH(double, view_scale);
    QFETCH(double, unit);
    QVERIFY(close(handle_unit(view_scale), unit));

    // Every length of the handles grows with the unit: the squares and the rotate handle's
    // distance above the box (three sides to the top of its square).
    const QMap<int, QRectF> squares = handle_rects(QRectF(0, 0, 400, 300), unit);
    // At unit 1 this is the 8 of the squares tested above.
    const double s = ResizableRectItem::HANDLE_SIZE * unit;
    QCOMPARE(squares.value(TL), QRectF(0, 0, s, s));
    QCOMPARE(squares.value(BR), QRectF(400 - s, 300 - s, s, s));
    // The rotate square is centred on x 200, half of 400, with its top at -3 × s.
    QCOMPARE(squares.value(ROTATE), QRectF(200 - s / 2, -3 * s, s, s));
}

void TestPlacementBox::handles_and_outline_keep_their_screen_size_at_any_zoom_data()
{
    QTest::addColumn<double>("zoom");
    QTest::addColumn<int>("handle");
    QTest::addColumn<Qt::CursorShape>("cursor");

    // The zooms are below, at and above 1:1, so both branches of the unit are exercised.
    for (const double zoom : { 0.125, 1.0, 2.0 }) {
        const auto row = [zoom](const char *name) -> QTestData & {
            return QTest::addRow("zoom %g, %s", zoom, name) << zoom;
        };
        // Three corners and the rotate handle are checked; bottom-left follows the same rule as
        // the others.
        row("top-left") << TL << Qt::SizeFDiagCursor;
        row("bottom-right") << BR << Qt::SizeFDiagCursor;
        row("top-right") << TR << Qt::SizeBDiagCursor;
        row("rotate") << ROTATE << Qt::OpenHandCursor;
    }
}

// Everything is checked in screen pixels on the viewport: the handle is found, hovered, grabbed
// and drawn where a handle of 8 pixels at 1:1 (or 8 scene units when zoomed in) would be.
void TestPlacementBox::handles_and_outline_keep_their_screen_size_at_any_zoom()
{
    QFETCH(double, zoom);
    QFETCH(int, handle);
    QFETCH(Qt::CursorShape, cursor);
    QVERIFY(open_canvas());

    // A box of 200 x 120 screen pixels whatever the zoom.
    const QSizeF size(200 / zoom, 120 / zoom);
    // The rectangle is centred on the item origin. put_box sets 1:1 first, and zoom_by then scales
    // from there.
    ResizableRectItem *box = put_box(QRectF(QPointF(-size.width() / 2, -size.height() / 2), size),
                                     QPointF(800, 600));
    window->zoom_by(zoom);
    // The view is centred again, because zooming moves the visible area.
    window->editor().view()->centerOn(QPointF(800, 600));
    // The box is selected so its handles are painted for the colour check.
    box->setSelected(true);

    // At zoom 0.125 this is 8 pixels; at zoom 2 it is 16, because the unit never drops below 1.
    const double side = ResizableRectItem::HANDLE_SIZE * std::max(1.0, zoom); // on the screen
    const QPointF top_left = window->editor().view()->mapFromScene(
            QPointF(800, 600) - QPointF(size.width() / 2, size.height() / 2));
    // The box always covers 200 x 120 pixels on screen.
    const QPointF bottom_right = top_left + QPointF(200, 120);
    // A point inside the handle's square on the screen, two pixels from its inner corner, and
    // one as far beyond that corner.
    QPointF inside, beyond;
    switch (handle) {
    case TL:
        // TL's inner corner is at top_left + (side, side); the two points sit 2 pixels either side
        // of it.
        inside = top_left + QPointF(side - 2, side - 2);
        beyond = top_left + QPointF(side + 2, side + 2);
        break;
    case TR:
        // TR's square spans x right - side..right and y top..top + side, so its inner corner is
        // (right - side, top + side).
        inside = QPointF(bottom_right.x() - side + 2, top_left.y() + side - 2);
        beyond = QPointF(bottom_right.x() - side - 2, top_left.y() + side + 2);
        break;
    case BR:
        inside = bottom_right - QPointF(side - 2, side - 2);
        beyond = bottom_right - QPointF(side + 2, side + 2);
        break;
    default: {
        // The rotate square's bottom lies two sides above the box's top edge.
        const double centre_x = (top_left.x() + bottom_right.x()) / 2;
        // The rotate square spans x centre ± side/2 and y top - 3 × side..top - 2 × side. This
        // point is near its lower-right corner.
        inside = QPointF(centre_x + side / 2 - 2, top_left.y() - 2 * side - 2);
        // This point lies 2 pixels below the square's bottom, in the gap above the box.
        beyond = QPointF(centre_x, top_left.y() - 2 * side + 2);
        break;
    }
    }

    // Starts from a fixed point, so the hover sequence is the same for every row.
    move_pointer(viewport(), QPoint(400, 20), Qt::NoButton);
    move_pointer(viewport(), beyond.toPoint(), Qt::NoButton);
    // The point just beyond must not show the handle's cursor, so the square is no larger on
    // screen than side.
    QVERIFY(viewport()->cursor().shape() != cursor);
    move_pointer(viewport(), inside.toPoint(), Qt::NoButton);
    QCOMPARE(viewport()->cursor().shape(), cursor);

    // Drawn there: the handle's white fill over the grey product, and the slot colour (green) two
    // pixels wide across the box's left edge (summed over the pixels it may cover in part).
    const QImage shown = window->editor().view()->grab().toImage();
    // The grab covers the whole view, so viewport positions are shifted by the viewport's place
    // inside it.
    const QPoint offset = viewport()->pos();
    // The rotate fill is sampled right of the centre in the square's upper half. This keeps it off
    // the stem line at the centre x and off the line drawn over the lower half.
    const QPointF fill = handle == ROTATE
            ? QPointF((top_left.x() + bottom_right.x()) / 2 + side / 4, top_left.y() - 2.5 * side)
            : inside;
    const QColor fill_colour = shown.pixelColor(fill.toPoint() + offset);
    QVERIFY2(fill_colour.red() > 200 && fill_colour.blue() > 200, qPrintable(fill_colour.name()));
    const QPoint edge
            = offset + QPoint(qRound(top_left.x()), qRound((top_left.y() + bottom_right.y()) / 2));
    double outline = 0;
    for (int dx = -3; dx <= 2; ++dx)
        outline += std::max(0, shown.pixelColor(edge + QPoint(dx, 0)).green() - 128) / 127.0;
    // The upper bound grows with zoom above 1, up to 4.6 at zoom 2.
    QVERIFY2(outline > 1.7 && outline < 2.3 * std::max(1.0, zoom),
             qPrintable(QString::number(outline)));

    // Grabbed there: the corner follows the pointer, the rotate handle turns the box.
    const QRectF before = box->rect();
    const QPoint press = inside.toPoint();
    // TL is dragged left and down, the other corners right and down. The rotate target is right of
    // the box and above its bottom-right corner, which sweeps more than 45 degrees from straight
    // up.
    const QPoint to = handle == ROTATE ? bottom_right.toPoint() + QPoint(60, -60)
                                       : press + QPoint(handle == TL ? -30 : 30, 20);
    QTest::mousePress(viewport(), Qt::LeftButton, {}, press);
    QTest::mouseMove(viewport(), to);
    QTest::mouseRelease(viewport(), Qt::LeftButton, {}, to);
    if (handle == ROTATE) {
        QVERIFY2(box->rotation() > 45, qPrintable(QString::number(box->rotation())));
    } else {
        QVERIFY(box->rect() != before);
        const QPointF corner = handle == TL ? box->rect().topLeft()
                : handle == TR              ? box->rect().topRight()
                                            : box->rect().bottomRight();
        // The corner lands on the pointer itself, within 2 pixels of rounding, even though the
        // press was side - 2 pixels from the corner.
        QVERIFY((window->editor().view()->mapFromScene(box->mapToScene(corner)) - to)
                        .manhattanLength()
                <= 2);
    }
}
