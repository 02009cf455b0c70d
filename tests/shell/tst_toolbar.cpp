// The toolbar as the user meets it: its buttons in order with their texts, icons, separators and
// shortcuts, the check marks of the tool group after clicks and shortcuts, the "Live Preview"
// switch and "Output" standing apart, and the window-wide Undo.

#include "canvas/placement_editor.h"
#include "common/app_config.h"
#include "scripted_prompter.h"
#include "shell/main_window.h"
#include "test_main.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <memory>

namespace {

// The thirteen tool actions, left to right.
const QStringList TOOL_TEXTS = { "Load Products Folder",
                                 "Add Logos",
                                 "New Placement",
                                 "Assign Active Logo",
                                 "Assign Active Logo To All",
                                 "Assign Active Logo to Selected Products",
                                 "Delete Selected",
                                 "Copy Placements",
                                 "Paste Placements",
                                 "Zoom In",
                                 "Zoom Out",
                                 "Fit to Window",
                                 "1:1" };

// A shown, active window whose questions are answered by a script (commands such as "Load
// Products Folder" ask for a folder; unanswered, they are cancelled instead of blocking).
struct ToolbarFixture
{
    // Default member initializers run in declaration order, so the window must be declared first:
    // the prompter and the toolbar below are both taken from it.
    std::unique_ptr<MainWindow> window = std::make_unique<MainWindow>();
    ScriptedPrompter *prompter = install_scripted_prompter(*window);
    // findChild gives the first QToolBar under the window, or null if there is none; the layout
    // test checks that there is exactly one and that it is not null.
    QToolBar *toolbar = window->findChild<QToolBar *>();

    // Clicks and the window-context shortcuts only act on an active window, so every test that
    // sends input wraps this call in QVERIFY and stops if the window never becomes active.
    bool show()
    {
        window->show();
        return QTest::qWaitForWindowActive(window.get());
    }

    // Searches every QAction under the window, not only those on the toolbar, and returns the
    // first one whose text matches. This relies on each text being unique. An unknown text gives
    // null.
    QAction *action(const QString &text) const
    {
        for (QAction *action : window->findChildren<QAction *>())
            if (action->text() == text)
                return action;
        return nullptr;
    }

    QToolButton *button(const QString &text) const
    {
        // widgetForAction gives null for an action that is not on this toolbar, including a null
        // action, and qobject_cast passes null through. An unknown text therefore yields a null
        // button, which the tests check for.
        return qobject_cast<QToolButton *>(toolbar->widgetForAction(action(text)));
    }

    void click(const QString &text) const { QTest::mouseClick(button(text), Qt::LeftButton); }

    // The texts of the checked actions among the toolbar's, in toolbar order.
    QStringList checked() const
    {
        QStringList texts;
        // Walks the toolbar in display order, so the "Live Preview" switch always comes after any
        // tool, as in { "Zoom In", "Live Preview" }. Separators are included in the walk but are
        // never checked.
        for (const QAction *action : toolbar->actions())
            if (action->isChecked())
                texts.append(action->text());
        return texts;
    }

    // Keys reach the widget that has the focus, as they do for the user.
    void press(const QKeySequence &keys) const
    {
        // Nothing may have the focus right after showing the window, so the window itself is the
        // fallback target. Because the shortcuts use the window context, they fire from either
        // target.
        QWidget *target = QApplication::focusWidget();
        QTest::keySequence(target ? target : window.get(), keys);
    }
};

} // namespace

// Each test builds its own fixture and window, so no check mark or preview state carries over from
// one test to the next.
class TestToolbar : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { install_test_message_filter(); }
    void toolbar_lists_its_actions_and_separators_in_order();
    void each_action_has_its_icon_shortcut_and_kind_data();
    void each_action_has_its_icon_shortcut_and_kind();
    void both_separators_after_one_to_one_are_shown_side_by_side();
    void nothing_is_checked_at_start();
    void clicking_a_tool_checks_it_alone_and_runs_its_command_once_data();
    void clicking_a_tool_checks_it_alone_and_runs_its_command_once();
    void a_shortcut_checks_its_tool_as_a_click_does_data();
    void a_shortcut_checks_its_tool_as_a_click_does();
    void live_preview_is_left_alone_by_the_tool_group();
    void output_changes_no_check_mark();
    void undo_is_window_wide_and_not_on_the_toolbar();
};

void TestToolbar::toolbar_lists_its_actions_and_separators_in_order()
{
    // Besides the order, this test pins down that there is a single toolbar titled "Tools", that
    // it cannot be moved, and that it sits in the top area.
    ToolbarFixture f;
    QVERIFY(f.toolbar);
    QCOMPARE(f.window->findChildren<QToolBar *>().size(), 1);
    QCOMPARE(f.toolbar->windowTitle(), QStringLiteral("Tools"));
    QVERIFY(!f.toolbar->isMovable());
    QCOMPARE(f.window->toolBarArea(f.toolbar), Qt::TopToolBarArea);

    QStringList layout;
    // Separators become "|" so the whole layout compares as one list. The doubled "|" after "1:1"
    // is therefore part of the expected layout, not a slip.
    for (const QAction *action : f.toolbar->actions())
        layout.append(action->isSeparator() ? QStringLiteral("|") : action->text());
    const QStringList expected = { "Load Products Folder",
                                   "Add Logos",
                                   "|",
                                   "New Placement",
                                   "|",
                                   "Assign Active Logo",
                                   "Assign Active Logo To All",
                                   "Assign Active Logo to Selected Products",
                                   "Delete Selected",
                                   "|",
                                   "Copy Placements",
                                   "Paste Placements",
                                   "|",
                                   "Zoom In",
                                   "Zoom Out",
                                   "Fit to Window",
                                   "1:1",
                                   "|",
                                   "|",
                                   "Live Preview",
                                   "|",
                                   "Output",
                                   "|",
                                   "Measure" };
    QCOMPARE(layout, expected);

    QStringList tools;
    // tool_actions() holds the 13 tools plus "Live Preview" and "Measure", 15 in all. "Output" is
    // on the toolbar but not in this list.
    for (const QAction *action : std::as_const(f.window->tool_actions()))
        tools.append(action->text());
    QCOMPARE(tools, TOOL_TEXTS + QStringList({ "Live Preview", "Measure" }));
    // The window's accessors must return the very objects found by text, not look-alikes.
    QCOMPARE(f.window->preview_action(), f.action(QStringLiteral("Live Preview")));
    QCOMPARE(f.window->output_action(), f.action(QStringLiteral("Output")));
}

void TestToolbar::each_action_has_its_icon_shortcut_and_kind_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("icon_file");
    QTest::addColumn<QKeySequence>("shortcut");
    QTest::addColumn<bool>("checkable");

    // checkable defaults to true, so only the "Output" row passes false. Each row is named after
    // its text.
    const auto row = [](const char *text, const char *icon, const QKeySequence &keys,
                        bool checkable = true) {
        QTest::newRow(text) << QString::fromUtf8(text) << QString::fromUtf8(icon) << keys
                            << checkable;
    };
    // An empty {} shortcut means the action must have no shortcut at all, because QCOMPARE checks
    // against an empty QKeySequence.
    row("Load Products Folder", "load_shirts.png", {});
    row("Add Logos", "add_logos.png", {});
    row("New Placement", "new_place.png", {});
    row("Assign Active Logo", "assign_logo.png", {});
    row("Assign Active Logo To All", "assign_logo_all.png", {});
    row("Assign Active Logo to Selected Products", "ssa1.png", {});
    row("Delete Selected", "delete.png", {});
    row("Copy Placements", "copy.png", QKeySequence::Copy);
    row("Paste Placements", "paste.png", QKeySequence::Paste);
    row("Zoom In", "zoom_in.png", QKeySequence::ZoomIn);
    row("Zoom Out", "zoom_out.png", QKeySequence::ZoomOut);
    // Ctrl+0 and Ctrl+1 are built from text, while the other four shortcuts use the platform's
    // standard keys.
    row("Fit to Window", "fit_window.png", QKeySequence(QStringLiteral("Ctrl+0")));
    // "1:1" has no icon file, which sends it down the no-icon branch of the test.
    row("1:1", "", QKeySequence(QStringLiteral("Ctrl+1")));
    row("Live Preview", "live_pre.png", {});
    row("Output", "output.png", {}, false);
}

void TestToolbar::each_action_has_its_icon_shortcut_and_kind()
{
    QFETCH(QString, text);
    QFETCH(QString, icon_file);
    QFETCH(QKeySequence, shortcut);
    QFETCH(bool, checkable);

    ToolbarFixture f;
    QVERIFY(f.show());
    QAction *action = f.action(text);
    QVERIFY(action);
    // The action belongs to the window itself, which is what lets the fixture's window-wide search
    // find it.
    QCOMPARE(action->parent(), f.window.get());
    QCOMPARE(action->toolTip(), text);
    QVERIFY(action->isEnabled());
    QCOMPARE(action->isCheckable(), checkable);
    QVERIFY(!action->isChecked());
    QCOMPARE(action->shortcut(), shortcut);
    // Window context lets a shortcut fire while any widget in the window has the focus, as press()
    // relies on.
    QCOMPARE(action->shortcutContext(), Qt::WindowShortcut);
    // Delete is the canvas's own key, never a toolbar shortcut.
    QVERIFY(!action->shortcuts().contains(QKeySequence(QKeySequence::Delete)));

    QToolButton *button = f.button(text);
    QVERIFY(button);
    QVERIFY(button->isVisible());
    // The style is icon-only, yet the button still carries the full text, which the no-icon case
    // falls back to.
    QCOMPARE(button->toolButtonStyle(), Qt::ToolButtonIconOnly);
    QCOMPARE(button->text(), text);
    if (icon_file.isEmpty()) {
        // No icon: the button falls back to showing its text.
        QVERIFY(action->icon().isNull());
        QVERIFY(button->icon().isNull());
        return;
    }
    QVERIFY(!action->icon().isNull());
    QVERIFY(!button->icon().isNull());
    // The icon is the named file, not merely some image. Compared premultiplied, as the icon
    // holds it, so that faint edge pixels compare exactly.
    const auto format = QImage::Format_ARGB32_Premultiplied;
    // The check that the image is not null makes sure the named file actually loaded, so a missing
    // file cannot slip through as a match.
    const QImage expected = QImage(QDir(ICON_DIR).filePath(icon_file)).convertToFormat(format);
    QVERIFY(!expected.isNull());
    // The pixmap is requested at the file's own size, so the two images match pixel for pixel only
    // if the icon draws that file unscaled.
    const QImage shown = action->icon().pixmap(expected.size()).toImage().convertToFormat(format);
    QCOMPARE(shown, expected);
}

void TestToolbar::both_separators_after_one_to_one_are_shown_side_by_side()
{
    ToolbarFixture f;
    QVERIFY(f.show());
    const QList<QAction *> actions = f.toolbar->actions();
    // indexOf gives -1 when "1:1" is missing. Requiring one + 3 < size guarantees that both
    // separators read below and the item after them exist.
    const qsizetype one = actions.indexOf(f.action(QStringLiteral("1:1")));
    QVERIFY(one >= 0 && one + 3 < actions.size());
    QVERIFY(actions[one + 1]->isSeparator());
    QVERIFY(actions[one + 2]->isSeparator());

    // Every separator has a widget on screen; the two after "1:1" lie between it and the switch.
    for (QAction *action : actions) {
        if (!action->isSeparator())
            continue;
        // Each separator must have a visible widget of nonzero width, so the doubled separator
        // does not shrink to a single visible one.
        QWidget *separator = f.toolbar->widgetForAction(action);
        QVERIFY(separator);
        QVERIFY(separator->isVisible());
        QVERIFY(separator->width() > 0);
    }
    // The strict < chain proves left-to-right order without overlap: the right edge of "1:1", then
    // the first separator, then the second, then the left edge of "Live Preview".
    const int one_right = f.button(QStringLiteral("1:1"))->geometry().right();
    const QRect first = f.toolbar->widgetForAction(actions[one + 1])->geometry();
    const QRect second = f.toolbar->widgetForAction(actions[one + 2])->geometry();
    const int preview_left = f.button(QStringLiteral("Live Preview"))->geometry().left();
    QVERIFY(one_right < first.left());
    QVERIFY(first.right() < second.left());
    QVERIFY(second.right() < preview_left);
}

void TestToolbar::nothing_is_checked_at_start()
{
    ToolbarFixture f;
    QVERIFY(f.show());
    // An empty list means that neither a tool nor the switch starts checked, which agrees with the
    // preview being off.
    QCOMPARE(f.checked(), QStringList());
    QVERIFY(!f.window->editor().preview_enabled());
}

void TestToolbar::clicking_a_tool_checks_it_alone_and_runs_its_command_once_data()
{
    QTest::addColumn<QString>("text");
    for (const QString &text : TOOL_TEXTS)
        QTest::newRow(qPrintable(text)) << text;
}

void TestToolbar::clicking_a_tool_checks_it_alone_and_runs_its_command_once()
{
    QFETCH(QString, text);

    ToolbarFixture f;
    QVERIFY(f.show());
    // Start from another tool, so the click has a check mark to move.
    const QString other = TOOL_TEXTS.at((TOOL_TEXTS.indexOf(text) + 1) % TOOL_TEXTS.size());
    f.click(other);
    QCOMPARE(f.checked(), QStringList { other });

    // The spy is created after the first click, so it counts only clicks on the tool under test.
    QSignalSpy triggered(f.action(text), &QAction::triggered);
    f.click(text);
    QCOMPARE(triggered.size(), 1);
    QCOMPARE(f.checked(), QStringList { text });

    // Clicking the checked tool again runs it again and leaves it checked.
    f.click(text);
    // A second click on the already-checked tool fires it again but does not clear its mark.
    QCOMPARE(triggered.size(), 2);
    QCOMPARE(f.checked(), QStringList { text });
    // Running a tool never turns the preview on.
    QVERIFY(!f.window->editor().preview_enabled());
}

void TestToolbar::a_shortcut_checks_its_tool_as_a_click_does_data()
{
    QTest::addColumn<QKeySequence>("keys");
    QTest::addColumn<QString>("text");

    // These six are the only tools with shortcuts in the icon table above. The others have nothing
    // to press.
    QTest::newRow("copy") << QKeySequence(QKeySequence::Copy) << "Copy Placements";
    QTest::newRow("paste") << QKeySequence(QKeySequence::Paste) << "Paste Placements";
    QTest::newRow("zoom in") << QKeySequence(QKeySequence::ZoomIn) << "Zoom In";
    QTest::newRow("zoom out") << QKeySequence(QKeySequence::ZoomOut) << "Zoom Out";
    QTest::newRow("ctrl+0") << QKeySequence(QStringLiteral("Ctrl+0")) << "Fit to Window";
    QTest::newRow("ctrl+1") << QKeySequence(QStringLiteral("Ctrl+1")) << "1:1";
}

void TestToolbar::a_shortcut_checks_its_tool_as_a_click_does()
{
    QFETCH(QKeySequence, keys);
    QFETCH(QString, text);

    ToolbarFixture f;
    QVERIFY(f.show());
    // "New Placement" has no shortcut, so it is never the target here, and the key press must move
    // the mark away from it.
    f.click(QStringLiteral("New Placement"));
    QSignalSpy triggered(f.action(text), &QAction::triggered);
    // Pressing twice mirrors the click test: each press fires once and the mark stays.
    f.press(keys);
    QCOMPARE(triggered.size(), 1);
    QCOMPARE(f.checked(), QStringList { text });
    f.press(keys);
    QCOMPARE(triggered.size(), 2);
    QCOMPARE(f.checked(), QStringList { text });
}

void TestToolbar::live_preview_is_left_alone_by_the_tool_group()
{
    ToolbarFixture f;
    QVERIFY(f.show());
    const QString preview = QStringLiteral("Live Preview");

    // With a tool checked first, both marks must appear together, the tool and then the switch, in
    // toolbar order.
    f.click(QStringLiteral("New Placement"));
    f.click(preview);
    QVERIFY(f.window->editor().preview_enabled());
    QCOMPARE(f.checked(), (QStringList { "New Placement", preview }));

    // Tools, by click and by shortcut, move their own check mark and leave the switch on.
    f.click(QStringLiteral("Zoom In"));
    QCOMPARE(f.checked(), (QStringList { "Zoom In", preview }));
    f.press(QKeySequence(QStringLiteral("Ctrl+1")));
    QCOMPARE(f.checked(), (QStringList { "1:1", preview }));
    QVERIFY(f.window->editor().preview_enabled());

    // Calling the group directly with the switch changes nothing either.
    f.window->set_active_tool(f.window->preview_action());
    QCOMPARE(f.checked(), (QStringList { "1:1", preview }));

    // The next click turns the preview off and clears its mark, and only its mark.
    f.click(preview);
    QVERIFY(!f.window->editor().preview_enabled());
    QCOMPARE(f.checked(), QStringList { "1:1" });
}

void TestToolbar::output_changes_no_check_mark()
{
    ToolbarFixture f;
    QVERIFY(f.show());
    // A checked tool is set up first, so the test can show that "Output" leaves it alone.
    f.click(QStringLiteral("Paste Placements"));
    QSignalSpy triggered(f.window->output_action(), &QAction::triggered);
    f.click(QStringLiteral("Output"));
    QCOMPARE(triggered.size(), 1);
    // "Output" is not checkable (see the icon table), so triggering it leaves no mark of its own.
    QVERIFY(!f.window->output_action()->isChecked());
    QCOMPARE(f.checked(), QStringList { "Paste Placements" });
}

void TestToolbar::undo_is_window_wide_and_not_on_the_toolbar()
{
    ToolbarFixture f;
    QVERIFY(f.show());
    // Undo is added to the window's own actions, which is why its window-context shortcut works
    // even though it appears neither on the toolbar nor in the tool list.
    QAction *undo = f.window->undo_action();
    QVERIFY(undo);
    QCOMPARE(undo->text(), QStringLiteral("Undo"));
    QCOMPARE(undo->shortcut(), QKeySequence(QKeySequence::Undo));
    QCOMPARE(undo->shortcutContext(), Qt::WindowShortcut);
    QVERIFY(!undo->isCheckable());
    QVERIFY(f.window->actions().contains(undo));
    QVERIFY(!f.toolbar->actions().contains(undo));
    QVERIFY(!f.window->tool_actions().contains(undo));

    // A checked tool is set up first to show that undoing by key does not move the tool mark.
    f.click(QStringLiteral("Fit to Window"));
    QSignalSpy triggered(undo, &QAction::triggered);
    f.press(QKeySequence::Undo);
    QCOMPARE(triggered.size(), 1);
    QCOMPARE(f.checked(), QStringList { "Fit to Window" });
}

TARVOLIN_TEST_MAIN(TestToolbar)

#include "tst_toolbar.moc"
