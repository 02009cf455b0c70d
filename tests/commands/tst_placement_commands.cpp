// Creating boxes ("New Placement" and drawn rectangles), deleting the selected boxes with one undo
// step, and the box selected last.

#include "canvas/canvas_view.h"
#include "canvas/placement_editor.h"
#include "canvas/resizable_rect_item.h"
#include "shell/main_window.h"

#include "scripted_prompter.h"
#include "test_images.h"
#include "test_main.h"
#include "window_fixture.h"

#include <QAction>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QListWidget>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

namespace {

QPoint at(CanvasView *view, const QPointF &scene_pos)
{
    return view->mapFromScene(scene_pos);
}

// Presses at `from`, then moves through the midpoint to `to`, processing events after each move so
// the view handles every move before the release. Moves carry Qt::NoButton, as QTest::mouseEvent
// sends them.
void drag(CanvasView *view, const QPointF &from, const QPointF &to, Qt::KeyboardModifiers mods = {})
{
    QTest::mousePress(view->viewport(), Qt::LeftButton, mods, at(view, from));
    for (const QPointF &p : { (from + to) / 2.0, to }) {
        QTest::mouseEvent(QTest::MouseMove, view->viewport(), Qt::NoButton, mods, at(view, p));
        QCoreApplication::processEvents();
    }
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, mods, at(view, to));
}

void click(CanvasView *view, const QPointF &p, Qt::KeyboardModifiers mods = {})
{
    QTest::mouseClick(view->viewport(), Qt::LeftButton, mods, at(view, p));
}

// Sorted, so comparisons do not depend on the order in which scene_boxes() returns the boxes.
QList<int> slots_of(const MainWindow &w)
{
    QList<int> slots;
    for (const ResizableRectItem *box : w.editor().scene_boxes())
        slots.append(box->slot_id);
    std::sort(slots.begin(), slots.end());
    return slots;
}

// Returns the first box whose slot_id matches, or nullptr when no box has that slot.
ResizableRectItem *box_with_slot(const MainWindow &w, int slot)
{
    for (ResizableRectItem *box : w.editor().scene_boxes()) {
        if (box->slot_id == slot)
            return box;
    }
    return nullptr;
}

// Looks up a tool action by its exact visible text and returns nullptr when none matches.
QAction *action_named(const MainWindow &w, const QString &text)
{
    for (QAction *action : w.tool_actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

// A shown window with one product on the canvas at one scene unit per pixel.
struct Canvas : WindowFixture
{
    QString product_path = product(QStringLiteral("a.png"));

    // Lists the product before showing the window. With `with_product` false, nothing is selected
    // on the canvas, which the refusal test depends on.
    bool show(bool with_product = true)
    {
        list_products({ product_path });
        if (!WindowFixture::show())
            return false;
        if (with_product)
            select_product(0);
        return true;
    }

    // Boxes 1 to `count` in a row, none selected.
    void add_boxes(int count)
    {
        // Slot n sits at (60n, 100) with a 40 x 30 size and the trailing false. The tests' clicks
        // at (60,100), (120,100) and (180,100) therefore land on slots 1, 2 and 3, and (300,250)
        // lands on empty canvas.
        for (int slot = 1; slot <= count; ++slot)
            w->add_placement_item(QPointF(60.0 * slot, 100), QSizeF(40, 30), QString(), 0.0, slot,
                                  false);
    }
};

} // namespace

class TestPlacementCommands : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Installs the message filter once, before any test runs.
    void initTestCase() { install_test_message_filter(); }
    void new_placement_without_a_product_is_refused();
    void new_placement_draws_several_boxes_with_the_next_slots();
    void drawn_rectangle_becomes_a_selected_box();
    void next_slot_leaves_gaps_data();
    void next_slot_leaves_gaps();
    void delete_with_nothing_selected_does_nothing();
    void deleting_three_boxes_is_one_undo_step();
    void deleting_the_last_selected_box_forgets_it();
    void clicking_the_empty_canvas_keeps_the_last_selected_box();
};

void TestPlacementCommands::new_placement_without_a_product_is_refused()
{
    Canvas c;
    QVERIFY(c.show(false));
    // Sets a sentinel status message so the test can show that the refused command leaves the
    // status bar as it was.
    c.w->statusBar()->showMessage(QStringLiteral("before"));

    // No product is selected, so the action must answer with a single Information message and not
    // enter draw mode.
    action_named(*c.w, QStringLiteral("New Placement"))->trigger();
    QCOMPARE(c.prompter->texts(),
             QStringList { QStringLiteral("Load and select a shirt image first.") });
    QCOMPARE(c.prompter->messages.last().kind, Prompter::MessageKind::Information);
    QVERIFY(!c.w->editor().view()->is_draw_mode());
    QCOMPARE(c.w->statusBar()->currentMessage(), QStringLiteral("before"));
}

void TestPlacementCommands::new_placement_draws_several_boxes_with_the_next_slots()
{
    Canvas c;
    // Stores slots 1 and 2 for the product before show(), so they are on the canvas when it is
    // selected.
    c.w->project.placements.insert(c.product_path,
                                   { PlacementData { 1, QPointF(50, 50), QSizeF(40, 30), 0.0,
                                                     QString(), PrintSettings {} },
                                     PlacementData { 2, QPointF(120, 50), QSizeF(40, 30), 0.0,
                                                     QString(), PrintSettings {} } });
    QVERIFY(c.show());
    QCOMPARE(slots_of(*c.w), QList<int>({ 1, 2 }));

    action_named(*c.w, QStringLiteral("New Placement"))->trigger();
    QVERIFY(c.w->editor().view()->is_draw_mode());
    QCOMPARE(c.w->statusBar()->currentMessage(),
             QStringLiteral("Draw a rectangle for the logo placement."));
    QVERIFY(c.prompter->messages.isEmpty());

    // Each drag draws one box, and draw mode stays on, so the second drag draws again without
    // retriggering the action. The new boxes take slots 3 and 4, and each adds one undo step,
    // giving a stack size of 2.
    drag(c.w->editor().view(), QPointF(50, 150), QPointF(120, 200));
    drag(c.w->editor().view(), QPointF(200, 150), QPointF(260, 220));
    QCOMPARE(slots_of(*c.w), QList<int>({ 1, 2, 3, 4 }));
    QVERIFY(c.w->editor().view()->is_draw_mode());
    QCOMPARE(c.w->editor().undo_stack().size(), 2);
    // Compares the pen colour of the box drawn last with that of the one drawn before it.
    QCOMPARE(box_with_slot(*c.w, 4)->pen().color(), QColor(QStringLiteral("#39FF14")));
    QCOMPARE(box_with_slot(*c.w, 3)->pen().color(), QColor(QStringLiteral("#2D6BFF")));
}

void TestPlacementCommands::drawn_rectangle_becomes_a_selected_box()
{
    Canvas c;
    QVERIFY(c.show());
    c.add_boxes(2);
    box_with_slot(*c.w, 1)->setSelected(true);
    box_with_slot(*c.w, 2)->setSelected(true);

    // Boxes 1 and 2 are already selected. The rect (10,20,30,40) has its centre at (25,40), so the
    // box is placed there and its local rect is centred on the origin: (-15,-20,30,40).
    c.w->add_placement_from_rect(QRectF(10, 20, 30, 40));
    ResizableRectItem *box = box_with_slot(*c.w, 3);
    QVERIFY(box);
    QCOMPARE(box->mapToScene(box->rect().center()), QPointF(25, 40));
    QCOMPARE(box->rect(), QRectF(-15, -20, 30, 40));
    QCOMPARE(box->rotation(), 0.0);
    QVERIFY(box->logo_path.isEmpty());
    QVERIFY(box->isSelected());
    QCOMPARE(box->zValue(), 1.0);
    // Drawing adds the new box to the existing selection instead of replacing it, so three boxes
    // are selected.
    QCOMPARE(c.w->editor().scene()->selectedItems().size(), 3);
    QCOMPARE(c.w->editor().last_selected_item(),
             static_cast<ResizableRectItem *>(c.w->editor().scene()->selectedItems().last()));

    // The snapshot was taken before the box existed.
    QCOMPARE(c.w->editor().undo_stack().size(), 1);
    // The single undo snapshot still holds only the two earlier boxes for this product.
    QCOMPARE(c.w->editor().undo_stack().last().placements.value(c.product_path).size(), 2);
    QVERIFY(c.prompter->messages.isEmpty());
}

// Three boxes, one deleted, then a new one added. The next slot is one past the highest remaining
// slot, and gaps are not reused. Deleting 1 leaves {2,3}, giving 4; deleting 2 leaves {1,3},
// giving 4; deleting 3 leaves {1,2}, giving 3.
void TestPlacementCommands::next_slot_leaves_gaps_data()
{
    QTest::addColumn<int>("deleted");
    QTest::addColumn<int>("next");
    QTest::newRow("first deleted") << 1 << 4;
    QTest::newRow("middle deleted") << 2 << 4;
    QTest::newRow("highest deleted") << 3 << 3;
}

void TestPlacementCommands::next_slot_leaves_gaps()
{
    QFETCH(int, deleted);
    QFETCH(int, next);
    Canvas c;
    QVERIFY(c.show());
    c.add_boxes(3);
    box_with_slot(*c.w, deleted)->setSelected(true);
    c.w->delete_selected();
    c.w->add_placement_from_rect(QRectF(200, 200, 20, 20));
    QVERIFY(box_with_slot(*c.w, next));
    // Two boxes remain after the delete, plus the new one.
    QCOMPARE(c.w->editor().scene_boxes().size(), 3);
}

void TestPlacementCommands::delete_with_nothing_selected_does_nothing()
{
    Canvas c;
    QVERIFY(c.show());
    c.add_boxes(2);
    c.w->statusBar()->showMessage(QStringLiteral("before"));

    // Both the toolbar action and the Delete key are tried with nothing selected. Neither may
    // change the boxes, the undo stack, the status bar or the prompter.
    action_named(*c.w, QStringLiteral("Delete Selected"))->trigger();
    // Focus is needed so the key click reaches the view.
    c.w->editor().view()->setFocus();
    QTest::keyClick(c.w->editor().view(), Qt::Key_Delete);
    QCOMPARE(c.w->editor().scene_boxes().size(), 2);
    QVERIFY(c.w->editor().undo_stack().isEmpty());
    QCOMPARE(c.w->statusBar()->currentMessage(), QStringLiteral("before"));
    QVERIFY(c.prompter->messages.isEmpty());
}

void TestPlacementCommands::deleting_three_boxes_is_one_undo_step()
{
    Canvas c;
    QVERIFY(c.show());
    c.add_boxes(4);
    for (int slot : { 1, 2, 4 })
        box_with_slot(*c.w, slot)->setSelected(true);
    // Records kept so that, after undo, each restored placement can be checked without depending
    // on order.
    const QList<PlacementData> before = c.w->scene_placements();

    action_named(*c.w, QStringLiteral("Delete Selected"))->trigger();
    QCOMPARE(slots_of(*c.w), QList<int> { 3 });
    // Three boxes deleted together make one undo step, not three.
    QCOMPARE(c.w->editor().undo_stack().size(), 1);
    QCOMPARE(c.w->statusBar()->currentMessage(), QStringLiteral("Deleted placement"));
    QVERIFY(!c.w->editor().last_selected_item());

    // One undo brings back all four boxes, none of them selected, with records equal to those
    // before the delete.
    c.w->undo_last_action();
    QCOMPARE(slots_of(*c.w), QList<int>({ 1, 2, 3, 4 }));
    QVERIFY(c.w->editor().scene()->selectedItems().isEmpty());
    QCOMPARE(c.w->scene_placements().size(), before.size());
    for (const PlacementData &record : before)
        QVERIFY(c.w->scene_placements().contains(record));
}

void TestPlacementCommands::deleting_the_last_selected_box_forgets_it()
{
    Canvas c;
    QVERIFY(c.show());
    c.add_boxes(3);
    // Selecting by a real click is what sets last_selected_item here.
    click(c.w->editor().view(), QPointF(120, 100)); // box 2
    ResizableRectItem *two = box_with_slot(*c.w, 2);
    QCOMPARE(c.w->editor().last_selected_item(), two);

    c.w->delete_selected();
    QVERIFY(!c.w->editor().last_selected_item());
    QCOMPARE(slots_of(*c.w), QList<int>({ 1, 3 }));

    // With another box selected alongside, whichever remains named is still on the canvas.
    click(c.w->editor().view(), QPointF(60, 100));
    click(c.w->editor().view(), QPointF(180, 100), Qt::ControlModifier);
    QCOMPARE(c.w->editor().scene()->selectedItems().size(), 2);
    box_with_slot(*c.w, 1)->setSelected(false);
    QCOMPARE(c.w->editor().last_selected_item(), box_with_slot(*c.w, 3));
    box_with_slot(*c.w, 1)->setSelected(true);
    c.w->delete_selected();
    QVERIFY(c.w->editor().scene_boxes().isEmpty());
    QVERIFY(!c.w->editor().last_selected_item());
}

void TestPlacementCommands::clicking_the_empty_canvas_keeps_the_last_selected_box()
{
    Canvas c;
    QVERIFY(c.show());
    c.add_boxes(2);
    click(c.w->editor().view(), QPointF(60, 100));
    ResizableRectItem *one = box_with_slot(*c.w, 1);
    QCOMPARE(c.w->editor().last_selected_item(), one);

    // A click on empty canvas clears the selection but keeps the remembered box. A later click on
    // box 2 replaces it.
    click(c.w->editor().view(), QPointF(300, 250));
    QVERIFY(c.w->editor().scene()->selectedItems().isEmpty());
    QCOMPARE(c.w->editor().last_selected_item(), one);

    click(c.w->editor().view(), QPointF(120, 100));
    QCOMPARE(c.w->editor().last_selected_item(), box_with_slot(*c.w, 2));
}

TARVOLIN_TEST_MAIN(TestPlacementCommands)
#include "tst_placement_commands.moc"
