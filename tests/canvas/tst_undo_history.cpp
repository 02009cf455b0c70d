// The undo history: deep snapshots with the current product's boxes read from the canvas, the
// limit of 50, and Undo across products, with the product list following and the view refitted.

#include "canvas/canvas_view.h"
#include "canvas/placement_editor.h"
#include "canvas/resizable_rect_item.h"
#include "commands/box_commands.h"
#include "library/product_browser.h"
#include "shell/main_window.h"
#include "shell/project_session.h"

#include "placement_text.h"
#include "scripted_prompter.h"
#include "test_images.h"
#include "test_main.h"
#include "window_fixture.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QListWidget>
#include <QSignalBlocker>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

namespace {

// Maps a scene point to viewport pixels through the view's current transform, so a drag lands on
// the same scene point whatever the zoom or scroll.
QPoint at(CanvasView *view, const QPointF &scene_pos)
{
    return view->mapFromScene(scene_pos);
}

// Presses at `from`, moves through the midpoint and then to `to`, and releases there. Events are
// processed after each move so the view sees two separate moves. The tests pass Shift to draw a
// new box, which takes the box count from 1 to 2. Without modifiers a drag starting on a box moves
// it, so a box centred at (100, 100) dragged to (150, 130) ends centred there.
void drag(CanvasView *view, const QPointF &from, const QPointF &to, Qt::KeyboardModifiers mods = {})
{
    QTest::mousePress(view->viewport(), Qt::LeftButton, mods, at(view, from));
    for (const QPointF &p : { (from + to) / 2.0, to }) {
        QTest::mouseEvent(QTest::MouseMove, view->viewport(), Qt::NoButton, mods, at(view, p));
        QCoreApplication::processEvents();
    }
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, mods, at(view, to));
}

// The box `add_box` places, 40 by 30 with no rotation and default print settings. A record built
// with the same slot and center therefore compares equal to what the canvas reports for that box.
PlacementData record(int slot, QPointF center, QString logo = QString())
{
    return PlacementData { slot, center, QSizeF(40, 30), 0.0, std::move(logo), PrintSettings {} };
}

// A shown window with products in its list, answering its questions from a script.
struct Canvas : WindowFixture
{
    // Puts a box straight on the canvas without a history entry: after it, Undo finds nothing to
    // take back, so only drawn, pasted or moved boxes count as changes in these tests.
    void add_box(int slot, QPointF center)
    {
        w->add_placement_item(center, QSizeF(40, 30), QString(), 0.0, slot, false);
    }
};

} // namespace

class TestUndoHistory : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { install_test_message_filter(); }
    void undo_with_an_empty_history_says_so();
    void snapshot_copies_the_store_and_reads_the_current_product_from_the_canvas();
    void snapshot_without_a_current_product_holds_the_store_only();
    void history_keeps_the_newest_fifty();
    void fifty_one_changes_then_fifty_undos();
    void undo_of_a_drawn_box();
    void undo_across_products_moves_the_list_and_drops_unsaved_boxes();
    void undo_twice_across_a_move_on_another_product();
    void undo_refits_the_view();
    void undo_of_a_box_drawn_without_a_product_clears_the_canvas();
    void failed_restore_keeps_the_product_on_the_canvas_current();
    void failed_restore_of_the_product_on_the_canvas_keeps_the_snapshot();
    void set_current_shirt_moves_the_row_without_switching();

    void redo_brings_back_what_undo_took_until_a_new_change_data();
    void redo_brings_back_what_undo_took_until_a_new_change();
    void redo_across_products_and_back_to_the_saved_state();
    void redo_history_keeps_the_newest_fifty();
};

// The box added here is not in the history, so Undo only shows the information message and leaves
// the box and the current product as they were.
void TestUndoHistory::undo_with_an_empty_history_says_so()
{
    Canvas c;
    const QString a = c.product(QStringLiteral("a.png"));
    c.list_products({ a });
    QVERIFY(c.show());
    c.select_product(0);
    c.add_box(1, QPointF(50, 50));

    c.w->undo_action()->trigger();
    QCOMPARE(c.prompter->texts(), QStringList { QStringLiteral("Nothing to undo.") });
    QCOMPARE(c.prompter->messages.last().kind, Prompter::MessageKind::Information);
    QCOMPARE(c.prompter->messages.last().title, QStringLiteral("Tarvolin"));
    QCOMPARE(c.w->editor().scene_boxes().size(), 1);
    QCOMPARE(c.w->editor().current_image_path(), a);
}

// The snapshot copies the stored list for a as it stands, and takes b, the current product, from
// the canvas. The stale stored entry for b is ignored.
void TestUndoHistory::snapshot_copies_the_store_and_reads_the_current_product_from_the_canvas()
{
    Canvas c;
    const QString a = c.product(QStringLiteral("a.png"));
    const QString b = c.product(QStringLiteral("b.png"));
    c.list_products({ a, b });
    QVERIFY(c.show());
    c.w->project.placements.insert(a, { record(1, QPointF(10, 10), QStringLiteral("old.png")) });
    c.select_product(1);
    c.add_box(2, QPointF(100, 100));
    c.add_box(1, QPointF(200, 100));
    c.w->project.placements.insert(b, { record(7, QPointF(99, 99)) }); // stale: the canvas is newer

    const UndoSnapshot state = c.w->capture_state();
    QCOMPARE(state.current_image_path, b);
    QCOMPARE(state.placements.value(a), c.w->project.placements.value(a));
    // Sorting by slot puts slot 1 at (200, 100) before slot 2, whatever order the snapshot lists
    // them in.
    QCOMPARE(sorted_by_slot(state.placements.value(b)),
             QList<PlacementData>({ record(1, QPointF(200, 100)), record(2, QPointF(100, 100)) }));
    // Unsorted, the snapshot's list for b matches `scene_placements`, so both read the canvas in
    // the same order.
    QCOMPARE(state.placements.value(b), c.w->scene_placements());
    // Nothing was saved on the way.
    QCOMPARE(c.w->project.placements.value(b), QList<PlacementData> { record(7, QPointF(99, 99)) });

    // An in-place change of a stored record (as the slot-wide assignment makes) stays out of the
    // snapshot, and the other way round.
    c.w->project.placements[a][0].logo_path = QStringLiteral("new.png");
    // Edits made to the store after the snapshot must not reach it: the snapshot still holds (10,
    // 10) and old.png. Edits to a copy of the snapshot must not reach the store or the snapshot it
    // was copied from.
    c.w->project.placements[a][0].center = QPointF(1, 1);
    QCOMPARE(state.placements.value(a).first(),
             record(1, QPointF(10, 10), QStringLiteral("old.png")));
    UndoSnapshot copy = state;
    copy.placements[a][0].logo_path = QStringLiteral("other.png");
    QCOMPARE(c.w->project.placements.value(a).first().logo_path, QStringLiteral("new.png"));
    QCOMPARE(state.placements.value(a).first().logo_path, QStringLiteral("old.png"));
}

// With no product shown, the snapshot has an empty path and only the store's entries. The slot 5
// box on the canvas belongs to no product and is left out.
void TestUndoHistory::snapshot_without_a_current_product_holds_the_store_only()
{
    Canvas c;
    QVERIFY(c.show());
    const QString a = c.product(QStringLiteral("a.png"));
    c.w->project.placements.insert(a, { record(1, QPointF(10, 10)) });
    c.add_box(5, QPointF(30, 30)); // a box on the canvas that belongs to no product

    const UndoSnapshot state = c.w->capture_state();
    QVERIFY(state.current_image_path.isEmpty());
    QCOMPARE(state.placements.keys(), QStringList { a });
    QCOMPARE(state.placements.value(a), QList<PlacementData> { record(1, QPointF(10, 10)) });
}

// An empty optional pushes nothing. Of 51 pushes only the newest 50 stay: the one named "1" is
// dropped, leaving "2" at the bottom and "51" on top.
void TestUndoHistory::history_keeps_the_newest_fifty()
{
    Canvas c;
    QVERIFY(c.show());
    c.w->push_undo_state(std::nullopt);
    QVERIFY(c.w->editor().undo_stack().isEmpty());

    for (int i = 1; i <= 51; ++i)
        c.w->push_undo_state(UndoSnapshot { QString::number(i), {}, {}, {} });
    QCOMPARE(c.w->editor().undo_stack().size(), 50);
    QCOMPARE(c.w->editor().undo_stack().first().current_image_path, QStringLiteral("2"));
    QCOMPARE(c.w->editor().undo_stack().last().current_image_path, QStringLiteral("51"));
}

// Each drawn box pushes the state before it, and the limit keeps 50 of the 51. The state before
// the first box is lost, so the canvas can only go back to one box.
void TestUndoHistory::fifty_one_changes_then_fifty_undos()
{
    Canvas c;
    c.list_products({ c.product(QStringLiteral("a.png"), 120, 90) });
    QVERIFY(c.show());
    c.select_product(0);

    for (int i = 0; i < 51; ++i)
        c.w->add_placement_from_rect(QRectF(i, i, 20, 20));
    QCOMPARE(c.w->editor().scene_boxes().size(), 51);
    QCOMPARE(c.w->editor().undo_stack().size(), 50);

    // Undo k restores the state before change 52 - k, which held 51 - k boxes.
    for (int k = 1; k <= 50; ++k) {
        c.w->undo_last_action();
        QCOMPARE(c.w->editor().scene_boxes().size(), 51 - k);
    }
    // The canvas holds the first drawn box alone here, and the next slot number follows from what
    // was restored.
    QCOMPARE(c.w->next_slot_id(), 2);
    QVERIFY(c.prompter->messages.isEmpty());
    // The 51st Undo finds the history empty, shows the message and keeps the last box.
    c.w->undo_last_action();
    QCOMPARE(c.prompter->last_text(), QStringLiteral("Nothing to undo."));
    QCOMPARE(c.w->editor().scene_boxes().size(), 1);
}

// A Shift-drag on an empty part of the canvas draws a box and records the state before it. Undo
// restores the one box as it was, writes it to the store for a, leaves nothing selected and
// empties the history.
void TestUndoHistory::undo_of_a_drawn_box()
{
    Canvas c;
    const QString a = c.product(QStringLiteral("a.png"));
    c.list_products({ a });
    QVERIFY(c.show());
    c.select_product(0);
    c.add_box(1, QPointF(50, 50));
    const QList<PlacementData> before = c.w->scene_placements();

    drag(c.w->editor().view(), QPointF(200, 100), QPointF(260, 160), Qt::ShiftModifier);
    QCOMPARE(c.w->editor().scene_boxes().size(), 2);
    c.w->undo_last_action();

    QCOMPARE(c.w->scene_placements(), before);
    QCOMPARE(c.w->project.placements.value(a), before);
    QVERIFY(!c.w->editor().scene_boxes().first()->isSelected());
    QVERIFY(c.w->editor().undo_stack().isEmpty());
    QCOMPARE(c.w->statusBar()->currentMessage(), QStringLiteral("Loaded a.png"));
}

// The only history entry is the state before the box was drawn on a, when a was current and empty.
// The box added on b afterwards is in no snapshot.
void TestUndoHistory::undo_across_products_moves_the_list_and_drops_unsaved_boxes()
{
    Canvas c;
    const QString a = c.product(QStringLiteral("a.png"));
    const QString b = c.product(QStringLiteral("b.png"));
    c.list_products({ a, b });
    QVERIFY(c.show());
    c.w->project.placements.insert(b, { record(1, QPointF(60, 60)) });
    c.w->commands().set_copy_buffer(
            { NormalizedPlacement { 3, 0.5, 0.5, 0.1, 0.1, 0.0, QString(), PrintSettings {} } });
    c.w->toggle_preview(true);
    c.select_product(0);

    drag(c.w->editor().view(), QPointF(200, 100), QPointF(260, 160), Qt::ShiftModifier);
    QCOMPARE(c.w->editor().scene_boxes().size(), 1);
    c.select_product(1);
    // A box on B that no snapshot saw: Undo must not save it anywhere.
    c.add_box(2, QPointF(150, 150));
    QCOMPARE(c.w->editor().scene_boxes().size(), 2);

    // Restoring a moves the list's row without `currentItemChanged` firing, so the list does not
    // start a switch of its own.
    QSignalSpy row_changes(c.w->products().shirt_list(), &QListWidget::currentItemChanged);
    c.w->undo_last_action();
    QCOMPARE(c.w->editor().current_image_path(), a);
    QCOMPARE(c.w->products().shirt_list()->currentRow(), 0);
    QVERIFY(c.w->products().shirt_list()->item(0)->isSelected());
    QCOMPARE(row_changes.count(), 0);
    QVERIFY(c.w->editor().scene_boxes().isEmpty());
    // The box on b that no snapshot saw is dropped, and b keeps its earlier stored record. The
    // copy buffer and the preview toggle are outside the snapshot and stay as they were.
    QCOMPARE(c.w->project.placements.value(a), QList<PlacementData>());
    QCOMPARE(c.w->project.placements.value(b), QList<PlacementData> { record(1, QPointF(60, 60)) });
    QCOMPARE(c.w->statusBar()->currentMessage(), QStringLiteral("Loaded a.png"));
    // Nothing but the model and the canvas changed.
    QCOMPARE(c.w->commands().copy_buffer().size(), 1);
    QVERIFY(c.w->editor().preview_enabled());
}

// Two entries: the drawn box on a, then a move of b's stored box. Drawing ends with draw mode
// still on, so it is turned off for the second drag to move the box rather than draw another.
void TestUndoHistory::undo_twice_across_a_move_on_another_product()
{
    Canvas c;
    const QString a = c.product(QStringLiteral("a.png"));
    const QString b = c.product(QStringLiteral("b.png"));
    c.list_products({ a, b });
    QVERIFY(c.show());
    c.w->project.placements.insert(b, { record(1, QPointF(100, 100)) });
    c.select_product(0);

    drag(c.w->editor().view(), QPointF(200, 100), QPointF(260, 160), Qt::ShiftModifier);
    QCOMPARE(c.w->editor().scene_boxes().size(), 1);
    QVERIFY(c.w->editor().view()->is_draw_mode());
    c.w->editor().view()->set_draw_mode(false);
    c.select_product(1);
    drag(c.w->editor().view(), QPointF(100, 100), QPointF(150, 130));
    QCOMPARE(c.w->scene_placements().first().center, QPointF(150, 130));
    QCOMPARE(c.w->editor().undo_stack().size(), 2);

    // The first Undo takes back the move and stays on b. The second goes back to a as it was
    // before its box was drawn, and b keeps its original record.
    c.w->undo_last_action();
    QCOMPARE(c.w->editor().current_image_path(), b);
    QCOMPARE(c.w->products().shirt_list()->currentRow(), 1);
    QCOMPARE(c.w->scene_placements(), QList<PlacementData> { record(1, QPointF(100, 100)) });

    c.w->undo_last_action();
    QCOMPARE(c.w->editor().current_image_path(), a);
    QCOMPARE(c.w->products().shirt_list()->currentRow(), 0);
    QVERIFY(c.w->editor().scene_boxes().isEmpty());
    QCOMPARE(c.w->project.placements.value(b),
             QList<PlacementData> { record(1, QPointF(100, 100)) });
}

// A 1600 by 1200 photo is fitted with a scale below 1. Zooming twice by 1.2 ends auto-fit. Undo
// turns auto-fit back on and gives back exactly the fitted transform.
void TestUndoHistory::undo_refits_the_view()
{
    Canvas c;
    c.list_products({ c.product(QStringLiteral("a.png"), 1600, 1200) });
    QVERIFY(c.show());
    c.w->products().shirt_list()->setCurrentRow(0);
    const QTransform fitted = c.w->editor().view()->transform();
    QVERIFY(fitted.m11() < 1.0);

    c.w->add_placement_from_rect(QRectF(100, 100, 50, 50));
    c.w->zoom_by(1.2);
    c.w->zoom_by(1.2);
    QVERIFY(!c.w->editor().view()->is_auto_fit());
    c.w->undo_last_action();
    QVERIFY(c.w->editor().view()->is_auto_fit());
    QCOMPARE(c.w->editor().view()->transform(), fitted);
}

// No product is selected, yet a Shift-drag still draws a box and records a snapshot whose path is
// empty. Restoring that snapshot clears the whole scene, stores nothing and leaves no row current.
void TestUndoHistory::undo_of_a_box_drawn_without_a_product_clears_the_canvas()
{
    Canvas c;
    c.list_products({ c.product(QStringLiteral("a.png")) });
    QVERIFY(c.show());
    CanvasView *view = c.w->editor().view();

    drag(view, QPointF(0, 0), QPointF(60, 40), Qt::ShiftModifier);
    QCOMPARE(c.w->editor().scene_boxes().size(), 1);
    QVERIFY(c.w->editor().current_image_path().isEmpty());
    QVERIFY(c.w->editor().last_selected_item());
    QCOMPARE(c.w->editor().undo_stack().size(), 1);

    c.w->undo_last_action();
    QVERIFY(c.w->editor().scene()->items().isEmpty());
    QVERIFY(c.w->editor().current_image_path().isEmpty());
    QVERIFY(!c.w->editor().last_selected_item());
    QVERIFY(c.w->project.placements.isEmpty());
    QCOMPARE(c.w->products().shirt_list()->currentRow(), -1);
}

// The snapshot to restore is a, empty, from before the drawn box, but a's file is removed first.
void TestUndoHistory::failed_restore_keeps_the_product_on_the_canvas_current()
{
    Canvas c;
    const QString a = c.product(QStringLiteral("a.png"));
    const QString b = c.product(QStringLiteral("b.png"));
    const QString other = c.product(QStringLiteral("c.png"));
    c.list_products({ a, b, other });
    QVERIFY(c.show());
    c.select_product(0);
    drag(c.w->editor().view(), QPointF(200, 100), QPointF(260, 160),
         Qt::ShiftModifier); // snapshot: A empty
    c.w->editor().view()->set_draw_mode(false);
    c.select_product(1);
    c.add_box(1, QPointF(50, 50));
    c.add_box(2, QPointF(150, 50));
    const QList<PlacementData> on_b = sorted_by_slot(c.w->scene_placements());

    // A's file is gone when Undo wants to show it again.
    QVERIFY(QFile::remove(a));
    // The failed load shows a critical message and leaves b current with its two boxes untouched.
    c.w->undo_last_action();
    QCOMPARE(c.prompter->last_text(), QStringLiteral("Failed to load image: ") + a);
    QCOMPARE(c.prompter->messages.last().kind, Prompter::MessageKind::Critical);
    QCOMPARE(c.w->editor().current_image_path(), b);
    QCOMPARE(sorted_by_slot(c.w->scene_placements()), on_b);

    // The boxes on the canvas go to B at the next save, and A keeps the snapshot's entry.
    c.select_product(2);
    QCOMPARE(c.w->project.placements.value(a), QList<PlacementData>());
    QCOMPARE(c.w->project.placements.value(b), on_b);
    QCOMPARE(c.w->editor().current_image_path(), other);
}

// Before drawing, the snapshot holds a with the one box that `add_box` put there. The drawn box
// makes two on the canvas.
void TestUndoHistory::failed_restore_of_the_product_on_the_canvas_keeps_the_snapshot()
{
    Canvas c;
    const QString a = c.product(QStringLiteral("a.png"));
    const QString b = c.product(QStringLiteral("b.png"));
    c.list_products({ a, b });
    QVERIFY(c.show());
    c.select_product(0);
    c.add_box(1, QPointF(50, 50));
    c.w->add_placement_from_rect(QRectF(150, 100, 40, 30));
    const QList<PlacementData> snapshot = c.w->editor().undo_stack().last().placements.value(a);
    QCOMPARE(snapshot.size(), 1);

    // A's file goes while A is shown; Undo cannot show it again.
    QVERIFY(QFile::remove(a));
    // Undo cannot reload a, so the canvas keeps both boxes while the store for a is set to the
    // snapshot's single box.
    c.w->undo_last_action();
    QCOMPARE(c.prompter->last_text(), QStringLiteral("Failed to load image: ") + a);
    QCOMPARE(c.w->editor().scene_boxes().size(), 2);
    QCOMPARE(c.w->project.placements.value(a), snapshot);

    // The next save (here a switch) must not write the two boxes over the snapshot's entry.
    c.select_product(1);
    QCOMPARE(c.w->editor().current_image_path(), b);
    QCOMPARE(c.w->project.placements.value(a), snapshot);
}

// `set_current_shirt` only moves the list's row. The canvas stays on a with its box, and a is not
// saved into the store. A path the list does not hold leaves the row where it was.
void TestUndoHistory::set_current_shirt_moves_the_row_without_switching()
{
    Canvas c;
    const QString a = c.product(QStringLiteral("a.png"));
    const QString b = c.product(QStringLiteral("b.png"));
    c.list_products({ a, b });
    QVERIFY(c.show());
    c.select_product(0);
    c.add_box(1, QPointF(50, 50));

    c.w->set_current_shirt(b);
    QCOMPARE(c.w->products().shirt_list()->currentRow(), 1);
    QCOMPARE(c.w->editor().current_image_path(), a);
    QCOMPARE(c.w->editor().scene_boxes().size(), 1);
    QVERIFY(!c.w->project.placements.contains(a));

    c.w->set_current_shirt(c.dir.filePath(QStringLiteral("not-listed.png")));
    QCOMPARE(c.w->products().shirt_list()->currentRow(), 1);
}

// Redo, through the keys the user presses: each one brings back the last change Undo took back,
// Undo takes it back again, and a new change ends what can be redone.
void TestUndoHistory::redo_brings_back_what_undo_took_until_a_new_change_data()
{
    // Both common Redo shortcuts, each sent as a real key press.
    QTest::addColumn<QKeySequence>("redo_keys");
    QTest::newRow("Ctrl+Shift+Z") << QKeySequence(QStringLiteral("Ctrl+Shift+Z"));
    QTest::newRow("Ctrl+Y") << QKeySequence(QStringLiteral("Ctrl+Y"));
}

void TestUndoHistory::redo_brings_back_what_undo_took_until_a_new_change()
{
    QFETCH(QKeySequence, redo_keys);
    Canvas c;
    const QString a = c.product(QStringLiteral("a.png"), 300, 200);
    c.list_products({ a });
    QVERIFY(c.show());
    c.select_product(0);
    // Keys go to the focused widget, or to the window when nothing has focus, so they reach the
    // window's shortcuts as a user's keys would.
    const auto press = [&c](const QKeySequence &keys) {
        QWidget *target = QApplication::focusWidget();
        QTest::keySequence(target ? target : c.w.get(), keys);
    };
    const auto shown = [&c] { return sorted_by_slot(c.w->scene_placements()); };
    // `states[0]` is the empty canvas, `states[1]` to `states[3]` follow the three drawn boxes,
    // and `states[4]` the move. That gives 4 history entries in all.
    QList<QList<PlacementData>> states { shown() };
    for (int i = 0; i < 3; ++i) {
        c.w->add_placement_from_rect(QRectF(20 + 60 * i, 20, 40, 30));
        states.append(shown());
    }
    // A moved box: the view's own edit tracking records it.
    drag(c.w->editor().view(), QPointF(40, 35), QPointF(70, 120));
    states.append(shown());
    QCOMPARE(c.w->editor().undo_stack().size(), 4);

    // Two Undos go back from `states[4]` to `states[2]`. Two Redos bring back 3 and then 4, and
    // the store for a follows the canvas. A third Redo has nothing left to bring back.
    press(QKeySequence::Undo);
    press(QKeySequence::Undo);
    QCOMPARE(shown(), states.at(2));
    press(redo_keys);
    QCOMPARE(shown(), states.at(3));
    press(redo_keys);
    QCOMPARE(shown(), states.at(4));
    QCOMPARE(sorted_by_slot(c.w->project.placements.value(a)), states.at(4));
    QVERIFY(c.prompter->messages.isEmpty());
    press(redo_keys);
    QCOMPARE(c.prompter->last_text(), QStringLiteral("Nothing to redo."));
    QCOMPARE(shown(), states.at(4));

    // Redone changes are undone again, one at a time, down to where the history began.
    for (int k = 3; k >= 0; --k) {
        press(QKeySequence::Undo);
        QCOMPARE(shown(), states.at(k));
    }
    QCOMPARE(c.w->editor().redo_history().size(), 4);
    press(redo_keys);
    QCOMPARE(shown(), states.at(1));

    // A new change: nothing undone before it can come back, and Undo still takes it back.
    c.w->add_placement_from_rect(QRectF(200, 120, 40, 30));
    QVERIFY(c.w->editor().redo_history().is_empty());
    const QList<PlacementData> latest = shown();
    press(redo_keys);
    QCOMPARE(c.prompter->last_text(), QStringLiteral("Nothing to redo."));
    QCOMPARE(shown(), latest);
    press(QKeySequence::Undo);
    QCOMPARE(shown(), states.at(1));
    // The Redo action keeps its plain text and is registered on the window, which is what lets its
    // shortcut fire.
    QCOMPARE(c.w->redo_action()->text(), QStringLiteral("Redo"));
    QVERIFY(c.w->actions().contains(c.w->redo_action()));
}

void TestUndoHistory::redo_across_products_and_back_to_the_saved_state()
{
    Canvas c;
    const QString a = c.product(QStringLiteral("a.png"));
    const QString b = c.product(QStringLiteral("b.png"));
    c.list_products({ a, b });
    QVERIFY(c.show());
    // The welcome dialog counted as unanswered is cleared, so only the file name queued below
    // answers the save.
    c.prompter->unanswered = 0; // the welcome dialog
    c.select_product(0);
    c.w->add_placement_from_rect(QRectF(20, 20, 40, 30));
    c.select_product(1);
    c.w->add_placement_from_rect(QRectF(50, 50, 40, 30));
    const QList<PlacementData> on_b = c.w->scene_placements();

    ProjectSession &session = *c.w->project_session();
    c.prompter->file_names.enqueue(c.dir.filePath(QStringLiteral("work.tarvolin")));
    QVERIFY(session.save());
    QVERIFY(!session.is_modified());

    // Both Undos are taken after the save, so the restored state differs from the file and the
    // window shows the unsaved mark once it is refreshed.
    c.w->undo_last_action(); // takes back the box on B
    c.w->undo_last_action(); // and the one on A, which becomes current again
    QCOMPARE(c.w->editor().current_image_path(), a);
    QVERIFY(c.w->editor().scene_boxes().isEmpty());
    session.refresh_modified();
    QVERIFY(c.w->isWindowModified());

    // Each Redo goes back to the product that was current when its Undo was pressed.
    c.w->redo_last_action();
    QCOMPARE(c.w->editor().current_image_path(), b);
    QVERIFY(c.w->editor().scene_boxes().isEmpty());
    QCOMPARE(c.w->project.placements.value(a).size(), 1);
    c.w->redo_last_action();
    QCOMPARE(c.w->editor().current_image_path(), b);
    QCOMPARE(c.w->products().shirt_list()->currentRow(), 1);
    QCOMPARE(c.w->scene_placements(), on_b);
    // Back where it was saved: the unsaved mark goes with it.
    session.refresh_modified();
    QVERIFY(!session.is_modified());
    QVERIFY(!c.w->isWindowModified());

    // A folder loaded starts a new history: nothing to redo there either.
    c.w->undo_last_action();
    QVERIFY(!c.w->editor().redo_history().is_empty());
    c.prompter->directories.enqueue(c.dir.path());
    c.w->load_shirts();
    QVERIFY(c.w->editor().redo_history().is_empty());
    QVERIFY(c.w->editor().undo_stack().isEmpty());
}

// `take` on an empty history gives nothing. Of 51 records the newest 50 are kept and come back
// newest first: "51", then 48 more ("50" down to "3"), then "2", and the history is empty. Record
// "1" was dropped.
void TestUndoHistory::redo_history_keeps_the_newest_fifty()
{
    RedoHistory history;
    QVERIFY(!history.take());
    for (int i = 1; i <= 51; ++i)
        history.record(UndoSnapshot { QString::number(i), {}, {}, {} });
    QCOMPARE(history.size(), RedoHistory::LIMIT);
    QCOMPARE(history.take()->current_image_path, QStringLiteral("51"));
    for (int i = 0; i < 48; ++i)
        QVERIFY(history.take());
    QCOMPARE(history.take()->current_image_path, QStringLiteral("2"));
    QVERIFY(history.is_empty());
}

TARVOLIN_TEST_MAIN(TestUndoHistory)
#include "tst_undo_history.moc"
