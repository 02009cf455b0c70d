// The context menu of a placement box: a right click on a box opens Assign Active Logo, Copy,
// Delete and the later entries (Print Settings, Corner Pin, Reset to Rectangle), which act on the
// box under the pointer, selecting it first when it was not selected.

#include "canvas/canvas_view.h"
#include "canvas/placement_editor.h"
#include "canvas/resizable_rect_item.h"
#include "commands/box_commands.h"
#include "commands/box_context_menu.h"
#include "commands/print_settings_panel.h"
#include "library/logo_shelf.h"
#include "shell/main_window.h"

#include "test_images.h"
#include "test_main.h"
#include "window_fixture.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QGraphicsScene>
#include <QListWidget>
#include <QMenu>
#include <QTest>

namespace {

ResizableRectItem *box_of_slot(const MainWindow &w, int slot_id)
{
    for (ResizableRectItem *box : w.editor().scene_boxes()) {
        if (box->slot_id == slot_id)
            return box;
    }
    return nullptr;
}

// Two boxes on a shown product, the first one selected, and an active logo.
struct MenuCanvas : WindowFixture
{
    QString logo;

    bool open()
    {
        list_products({ product(QStringLiteral("a.png"), 400, 300) });
        if (!show())
            return false;
        select_product(0);
        w->add_placement_item(QPointF(100, 100), QSizeF(80, 60), QString(), 0.0, 1, false);
        w->add_placement_item(QPointF(280, 180), QSizeF(80, 60), QString(), 0.0, 2, false);
        logo = write_solid_image(dir.filePath(QStringLiteral("logo.png")), 40, 20, Qt::red);
        auto *item = new QListWidgetItem(QStringLiteral("logo.png"));
        item->setData(Qt::UserRole, logo);
        w->logos().logo_list()->addItem(item);
        w->logos().logo_list()->setCurrentRow(0);
        box_of_slot(*w, 1)->setSelected(true);
        return w->editor().last_selected_item() == box_of_slot(*w, 1);
    }

    // A right click on the box of `slot_id`, as the desktop delivers it: the press reaches the
    // scene, then the context menu event the viewport.
    QMenu *right_click(int slot_id)
    {
        const QPoint at = w->editor().view()->mapFromScene(
                box_of_slot(*w, slot_id)->sceneBoundingRect().center());
        QTest::mousePress(w->editor().view()->viewport(), Qt::RightButton, {}, at);
        QTest::mouseRelease(w->editor().view()->viewport(), Qt::RightButton, {}, at);
        if (!QApplication::activePopupWidget()) {
            QContextMenuEvent event(QContextMenuEvent::Mouse, at,
                                    w->editor().view()->viewport()->mapToGlobal(at));
            QCoreApplication::sendEvent(w->editor().view()->viewport(), &event);
        }
        return qobject_cast<QMenu *>(QApplication::activePopupWidget());
    }
};

} // namespace

class TestBoxContextMenu : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { install_test_message_filter(); }
    void the_menu_acts_on_the_box_under_the_pointer_data();
    void the_menu_acts_on_the_box_under_the_pointer();
    void no_menu_off_the_boxes_and_room_for_more_entries();
};

void TestBoxContextMenu::the_menu_acts_on_the_box_under_the_pointer_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("already_selected");

    for (const char *entry :
         { "Assign Active Logo", "Copy", "Delete", "Print Settings...", "Corner Pin" }) {
        QTest::addRow("%s on the selected box", entry) << QString::fromUtf8(entry) << true;
        QTest::addRow("%s on another box", entry) << QString::fromUtf8(entry) << false;
    }
}

void TestBoxContextMenu::the_menu_acts_on_the_box_under_the_pointer()
{
    QFETCH(QString, entry);
    QFETCH(bool, already_selected);
    MenuCanvas c;
    QVERIFY(c.open());
    const int target = already_selected ? 1 : 2;
    const int other = already_selected ? 2 : 1;

    QMenu *menu = c.right_click(target);
    QVERIFY(menu);
    QStringList texts;
    for (const QAction *action : menu->actions())
        texts.append(action->text());
    QCOMPARE(texts,
             (QStringList { "Assign Active Logo", "Copy", "Delete", "", "Print Settings...",
                            "Corner Pin", "Reset to Rectangle", "Paste Relative to Garment",
                            "Paste at the Same Print Size" }));
    ResizableRectItem *box = box_of_slot(*c.w, target);
    QVERIFY(box->isSelected());
    QVERIFY(!box_of_slot(*c.w, other)->isSelected());
    QCOMPARE(c.w->editor().last_selected_item(), box);

    const qsizetype undo_depth = c.w->editor().undo_stack().size();
    for (QAction *action : menu->actions()) {
        if (action->text() == entry)
            action->trigger();
    }
    menu->close();

    if (entry == QLatin1String("Assign Active Logo")) {
        QCOMPARE(box->logo_path, c.logo);
        QVERIFY(box_of_slot(*c.w, other)->logo_path.isEmpty());
        QCOMPARE(c.w->editor().undo_stack().size(), undo_depth + 1);
    } else if (entry == QLatin1String("Print Settings...")) {
        // The panel edits the selection, which is now the box under the pointer alone.
        QVERIFY(c.w->commands().print_settings_panel()
                && c.w->commands().print_settings_panel()->isVisible());
        QCOMPARE(c.w->editor().undo_stack().size(), undo_depth);
    } else if (entry == QLatin1String("Corner Pin")) {
        QVERIFY(box->corners() && *box->corners() == box->rectangle_quad());
        QVERIFY(!box_of_slot(*c.w, other)->corners());
        QCOMPARE(c.w->editor().undo_stack().size(), undo_depth + 1);
    } else if (entry == QLatin1String("Copy")) {
        QCOMPARE(c.w->commands().copy_buffer().size(), 1);
        QCOMPARE(c.w->commands().copy_buffer().first().slot_id, target);
    } else {
        QVERIFY(!box_of_slot(*c.w, target));
        QVERIFY(box_of_slot(*c.w, other));
        QCOMPARE(c.w->editor().undo_stack().size(), undo_depth + 1);
    }
    QVERIFY(c.prompter->messages.isEmpty());
}

void TestBoxContextMenu::no_menu_off_the_boxes_and_room_for_more_entries()
{
    MenuCanvas c;
    QVERIFY(c.open());
    const QPoint empty = c.w->editor().view()->mapFromScene(QPointF(350, 40));
    QContextMenuEvent event(QContextMenuEvent::Mouse, empty,
                            c.w->editor().view()->viewport()->mapToGlobal(empty));
    QCoreApplication::sendEvent(c.w->editor().view()->viewport(), &event);
    QVERIFY(!QApplication::activePopupWidget());
    QVERIFY(box_of_slot(*c.w, 1)->isSelected());

    // A later entry acts on the box the menu was opened for, even when another one is the
    // selection by the time it runs; a box deleted meanwhile is left alone.
    QList<int> acted_on;
    QAction *extra = c.w->commands().box_menu()->add_box_action(
            QStringLiteral("Something Else..."),
            [&acted_on](ResizableRectItem &box) { acted_on.append(box.slot_id); });
    QMenu *menu = c.right_click(2);
    QVERIFY(menu);
    QCOMPARE(menu->actions().size(), 10); // one separator before the later entries
    QVERIFY(menu->actions().at(3)->isSeparator());
    QCOMPARE(menu->actions().at(9), extra);
    menu->close();
    c.w->editor().scene()->clearSelection();
    box_of_slot(*c.w, 1)->setSelected(true);
    extra->trigger();
    QCOMPARE(acted_on, QList<int> { 2 });
    c.w->delete_selected(); // slot 1
    c.w->commands().box_menu()->menu()->actions().at(2)->trigger(); // Delete, on slot 2
    QVERIFY(c.w->editor().scene_boxes().isEmpty());
    extra->trigger();
    QCOMPARE(acted_on, QList<int> { 2 });
}

TARVOLIN_TEST_MAIN(TestBoxContextMenu)

#include "tst_box_context_menu.moc"
