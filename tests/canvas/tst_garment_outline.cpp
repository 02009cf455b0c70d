// Correcting the garment's outline on the canvas: which edge the pointer grabs, the box a drag
// leaves (inside the photo, never thinner than a few pixels), and a drag through the editor that
// follows the pointer, records one corrected box at release (one undo step) that a later
// detection leaves alone, while a click inside the garment still reaches the canvas.

#include "canvas/canvas_view.h"
#include "canvas/garment_outline.h"
#include "canvas/placement_editor.h"
#include "common/user_messages.h"
#include "model/project.h"

#include "scripted_prompter.h"
#include "test_main.h"

#include <QGraphicsScene>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// Short names for the edge bit flags; corners are their OR, e.g. L | T.
constexpr int L = GARMENT_LEFT;
constexpr int T = GARMENT_TOP;
constexpr int R = GARMENT_RIGHT;
constexpr int B = GARMENT_BOTTOM;

// QTest::mouseMove carries no buttons or keys.
void move_pointer(QWidget *viewport, const QPoint &pos, Qt::MouseButtons buttons)
{
    // The buttons argument lets the same helper hover (NoButton) or drag (LeftButton).
    QMouseEvent event(QEvent::MouseMove, QPointF(pos), QPointF(viewport->mapToGlobal(pos)),
                      Qt::NoButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &event);
}

// A plain photo of the given size in one colour; only its size matters to the tests.
QPixmap photo(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(200, 60, 40));
    return QPixmap::fromImage(image);
}

GarmentOutline *outline_of(const QGraphicsScene *scene)
{
    // Returns the first scene item whose type is GarmentOutline::Type, or nullptr when the scene
    // has none.
    for (QGraphicsItem *item : scene->items())
        if (item->type() == GarmentOutline::Type)
            return static_cast<GarmentOutline *>(item);
    return nullptr;
}

} // namespace

// Two pure-function tables, edge picking and drag results, plus one end-to-end drag through a
// PlacementEditor.
class TestGarmentOutline : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void edges_under_the_pointer_data();
    void edges_under_the_pointer();
    void box_after_a_drag_data();
    void box_after_a_drag();
    void dragging_the_outline_corrects_the_garment();
};

// The box runs from (100, 50) to (300, 200) with a reach of 5: (304.5, 60) is 4.5 past the right
// edge and grabs it, (94, 120) is 6 left of the left edge and grabs nothing, and (310, 50) lies on
// the top edge's line but 10 beyond its end, so that edge is not grabbed.
void TestGarmentOutline::edges_under_the_pointer_data()
{
    QTest::addColumn<QRectF>("box");
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<double>("reach");
    QTest::addColumn<int>("edges");
    QTest::addColumn<int>("cursor");

    const QRectF box(100, 50, 200, 150); // right 300, bottom 200
    QTest::newRow("inside, away from the edges")
            << box << QPointF(200, 120) << 5.0 << 0 << int(Qt::ArrowCursor);
    QTest::newRow("on the left edge")
            << box << QPointF(100, 120) << 5.0 << L << int(Qt::SizeHorCursor);
    QTest::newRow("just outside the right edge")
            << box << QPointF(304.5, 60) << 5.0 << R << int(Qt::SizeHorCursor);
    QTest::newRow("inside, near the bottom")
            << box << QPointF(150, 196) << 5.0 << B << int(Qt::SizeVerCursor);
    QTest::newRow("beyond the reach outside")
            << box << QPointF(94, 120) << 5.0 << 0 << int(Qt::ArrowCursor);
    QTest::newRow("beside the top edge's line, past its end")
            << box << QPointF(310, 50) << 5.0 << 0 << int(Qt::ArrowCursor);
    // Within reach of two edges, both flags are set; top-left and bottom-right give the falling
    // diagonal cursor, top-right and bottom-left the rising one.
    QTest::newRow("top-left corner")
            << box << QPointF(97, 53) << 5.0 << (L | T) << int(Qt::SizeFDiagCursor);
    QTest::newRow("bottom-right corner")
            << box << QPointF(302, 203) << 5.0 << (R | B) << int(Qt::SizeFDiagCursor);
    QTest::newRow("top-right corner")
            << box << QPointF(299, 51) << 5.0 << (R | T) << int(Qt::SizeBDiagCursor);
    QTest::newRow("bottom-left corner")
            << box << QPointF(101, 199) << 5.0 << (L | B) << int(Qt::SizeBDiagCursor);
    // A box thinner than twice the reach: the nearer side wins.
    QTest::newRow("thin box, nearer the right")
            << QRectF(100, 50, 6, 150) << QPointF(104.5, 120) << 5.0 << R << int(Qt::SizeHorCursor);
    // The 6-pixel box puts both sides within reach: at 104.5 the right side is 1.5 away against
    // 4.5 for the left; at 101 the left side, 1 away, is nearer.
    QTest::newRow("thin box, nearer the left")
            << QRectF(100, 50, 6, 150) << QPointF(101, 120) << 5.0 << L << int(Qt::SizeHorCursor);
    // The reach is in scene units: zoomed out, a wider band.
    QTest::newRow("wide reach") << box << QPointF(130, 120) << 40.0 << L << int(Qt::SizeHorCursor);
    QTest::newRow("no box") << QRectF() << QPointF(0, 0) << 5.0 << 0 << int(Qt::ArrowCursor);
}

// Checks both the edge flags and the cursor chosen from them.
void TestGarmentOutline::edges_under_the_pointer()
{
    QFETCH(QRectF, box);
    QFETCH(QPointF, point);
    QFETCH(double, reach);
    QFETCH(int, edges);
    QFETCH(int, cursor);
    QCOMPARE(garment_edges_at(box, point, reach), edges);
    QCOMPARE(int(garment_edge_cursor(edges)), cursor);
}

// A row's delta moves only the grabbed edges: for L, -30 moves the left side from 100 to 70 and
// the y part is ignored; for R | T, (60, -20) puts the right side at 360 and the top at 30.
void TestGarmentOutline::box_after_a_drag_data()
{
    QTest::addColumn<QRectF>("start");
    QTest::addColumn<int>("edges");
    QTest::addColumn<QPointF>("delta");
    QTest::addColumn<QRectF>("photo");
    QTest::addColumn<QRectF>("expected");

    const QRectF photo(0, 0, 640, 480);
    const QRectF start(100, 50, 200, 150);
    QTest::newRow("left edge out")
            << start << L << QPointF(-30, 17) << photo << QRectF(70, 50, 230, 150);
    QTest::newRow("bottom edge down, across movement ignored")
            << start << B << QPointF(25, 40) << photo << QRectF(100, 50, 200, 190);
    QTest::newRow("corner, both edges")
            << start << (R | T) << QPointF(60, -20) << photo << QRectF(100, 30, 260, 170);
    // Clamped to the 640-pixel photo, the right side stops at 640, leaving a width of 540.
    QTest::newRow("right edge stops at the photo")
            << start << R << QPointF(900, 0) << photo << QRectF(100, 50, 540, 150);
    QTest::newRow("top-left corner stops at the photo")
            << start << (L | T) << QPointF(-500, -500) << photo << QRectF(0, 0, 300, 200);
    // The left side pushed past the right side stops MIN_GARMENT_SIDE short of it; the top side
    // past the bottom side does the same.
    QTest::newRow("left edge past the right stops a few pixels short")
            << start << L << QPointF(400, 0) << photo
            << QRectF(300 - MIN_GARMENT_SIDE, 50, MIN_GARMENT_SIDE, 150);
    QTest::newRow("top edge past the bottom stops a few pixels short")
            << start << T << QPointF(0, 1000) << photo
            << QRectF(100, 200 - MIN_GARMENT_SIDE, 200, MIN_GARMENT_SIDE);
    // The box is first clipped to the photo, giving (0, 400) to (160, 480), and only then is the
    // right side moved 10 to 170.
    QTest::newRow("a box over the border is brought inside first")
            << QRectF(-40, 400, 200, 200) << R << QPointF(10, 0) << photo
            << QRectF(0, 400, 170, 80);
    // With the photo at (120, 80) to (420, 280), the left side wants 30 but stops at 120, and the
    // bottom wants 290 but stops at 280.
    QTest::newRow("a photo offset from the origin")
            << QRectF(130, 90, 100, 100) << (L | B) << QPointF(-100, 100)
            << QRectF(120, 80, 300, 200) << QRectF(120, 90, 110, 190);
    QTest::newRow("no edge moves nothing") << start << 0 << QPointF(50, 50) << photo << start;
    // A photo narrower than the smallest side: the box keeps the photo's width.
    QTest::newRow("photo thinner than the smallest side")
            << QRectF(0, 10, 5, 50) << L << QPointF(3, 0) << QRectF(0, 0, 5, 100)
            << QRectF(0, 10, 5, 50);
}

void TestGarmentOutline::box_after_a_drag()
{
    QFETCH(QRectF, start);
    QFETCH(int, edges);
    QFETCH(QPointF, delta);
    QFETCH(QRectF, photo);
    QFETCH(QRectF, expected);
    QCOMPARE(garment_dragged(start, edges, delta, photo), expected);
}

// The editor is built on its own, with no main window; switching product shows a 400 x 300 photo,
// and at 1:1 scene units are pixels of that photo.
void TestGarmentOutline::dragging_the_outline_corrects_the_garment()
{
    using Source = PlacementEditor::GarmentSource;
    Project project;
    project.shirt_paths = { QStringLiteral("/shop/tee.jpg"), QStringLiteral("/shop/bag.jpg") };
    UserMessages messages { nullptr };
    install_scripted_prompter(messages);
    auto editor = std::make_unique<PlacementEditor>(project, messages);
    const QString tee = project.shirt_paths.first();
    editor->product_switcher = [&](const QString &path) {
        editor->show_product(path, photo(400, 300), QString());
        return true;
    };
    CanvasView *view = editor->view();
    view->resize(700, 560);
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view));
    editor->show_product(tee, photo(400, 300), QString());
    view->zoom_one_to_one();
    view->centerOn(QPointF(200, 150));
    QWidget *viewport = view->viewport();
    const auto at = [&](QPointF scene) { return view->mapFromScene(scene); };

    // Garment boxes are fractions of the photo: on 400 x 300 this one runs from (100, 75) to (300,
    // 225).
    const QRectF found(0.25, 0.25, 0.5, 0.5); // (100, 75) to (300, 225) in pixels
    QCOMPARE(editor->set_garment({ tee }, found, Source::Detection), std::nullopt);
    editor->set_garment_shown(true);
    GarmentOutline *outline = outline_of(editor->scene());
    QVERIFY(outline);
    QCOMPARE(outline->look(), GarmentOutline::Look::Found);

    // The pointer changes over an edge.
    move_pointer(viewport, at({ 150, 150 }), Qt::NoButton);
    QCOMPARE(viewport->cursor().shape(), Qt::ArrowCursor);
    move_pointer(viewport, at({ 101, 150 }), Qt::NoButton);
    QCOMPARE(viewport->cursor().shape(), Qt::SizeHorCursor);

    // A click inside the garment still reaches the canvas: Shift draws a box there.
    QSignalSpy drawn(editor.get(), &PlacementEditor::box_drawn);
    // A Shift drag from (150, 120) to (250, 200) inside the garment emits box_drawn with a 100 x
    // 80 box and leaves both the garment record and the undo stack untouched.
    QTest::mousePress(viewport, Qt::LeftButton, Qt::ShiftModifier, at({ 150, 120 }));
    move_pointer(viewport, at({ 250, 200 }), Qt::LeftButton);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::ShiftModifier, at({ 250, 200 }));
    QCOMPARE(drawn.size(), 1);
    QCOMPARE(drawn.first().first().toRectF(), QRectF(150, 120, 100, 80));
    // Draw mode is switched off before the outline drags that follow.
    view->set_draw_mode(false);
    QCOMPARE(editor->garment_of(tee), (GarmentRecord { found, false }));
    QVERIFY(editor->undo_stack().isEmpty());

    // The left edge follows the drag live; the record changes only at release.
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, at({ 101, 150 }));
    move_pointer(viewport, at({ 81, 160 }), Qt::LeftButton);
    QCOMPARE(editor->garment_outline(), QRectF(80, 75, 220, 150));
    QCOMPARE(editor->garment_of(tee), (GarmentRecord { found, false }));
    move_pointer(viewport, at({ 61, 140 }), Qt::LeftButton);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, at({ 61, 140 }));
    // Released at 61, the left edge sits at 60: 60 / 400 = 0.15 and a width of 240 / 400 = 0.6,
    // now stored as corrected.
    const QRectF corrected(0.15, 0.25, 0.6, 0.5);
    QCOMPARE(editor->garment_of(tee), (GarmentRecord { corrected, true }));
    QCOMPARE(editor->undo_stack().size(), 1);
    QCOMPARE(outline_of(editor->scene())->look(), GarmentOutline::Look::Corrected);

    // The bottom-right corner dragged past the photo stops at its border.
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, at({ 299, 224 }));
    move_pointer(viewport, at({ 520, 410 }), Qt::LeftButton);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, at({ 520, 410 }));
    const QRectF to_corner(0.15, 0.25, 0.85, 0.75);
    QCOMPARE(editor->garment_of(tee), (GarmentRecord { to_corner, true }));
    QCOMPARE(editor->undo_stack().size(), 2);

    // A later detection result does not replace the correction.
    QCOMPARE(editor->set_garment({ tee }, QRectF(0.1, 0.05, 0.3, 0.4), Source::Detection),
             std::nullopt);
    // The corrected record stands, and the outline stays at (60, 75) to (400, 300) in pixels.
    QCOMPARE(editor->garment_of(tee), (GarmentRecord { to_corner, true }));
    QCOMPARE(editor->garment_outline(), QRectF(60, 75, 340, 225));

    // Each drag is one undo step; the first takes the outline back to the box found.
    editor->undo_last_action();
    QCOMPARE(editor->garment_of(tee), (GarmentRecord { corrected, true }));
    editor->undo_last_action();
    QCOMPARE(editor->garment_of(tee), (GarmentRecord { found, false }));
    QCOMPARE(editor->garment_outline(), QRectF(100, 75, 200, 150));
    QCOMPARE(outline_of(editor->scene())->look(), GarmentOutline::Look::Found);

    // A click on an edge that moves nothing records nothing.
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, at({ 200, 76 }));
    QCOMPARE(editor->garment_of(tee), (GarmentRecord { found, false }));
    QCOMPARE(editor->undo_stack().size(), 0);
}

TARVOLIN_TEST_MAIN(TestGarmentOutline)
#include "tst_garment_outline.moc"
