/*
 * Drives a MainWindow's logo list through a scripted prompter. It covers adding logos through a
 * queued file list and the second tool action, which logo becomes active, icon sizes from the
 * slider, refusing oversized files, removing by key or context menu, and the frame painted on the
 * active row. Each test builds its own window, while the logo files live in one shared temporary
 * folder and are written once.
 */
#include "canvas/placement_editor.h"
#include "hostile_samples.h"
#include "library/list_thumbnails.h"
#include "library/logo_list_view.h"
#include "library/logo_shelf.h"
#include "model/project_file.h"
#include "scripted_prompter.h"
#include "shell/main_window.h"
#include "shell/project_session.h"
#include "test_images.h"
#include "test_main.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QFile>
#include <QGraphicsScene>
#include <QListWidget>
#include <QMenu>
#include <QSlider>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The size at which the item's icon is drawn in its list.
QSize shown_icon_size(const QListWidgetItem *item)
{
    // For a 200 × 100 logo in the default 96-pixel icon box, this gives 96 × 48.
    return item->icon().actualSize(item->listWidget()->iconSize());
}

// Whether the row's item is painted with the active logo's frame: its left edge, half-way down,
// in the mark's colour.
bool framed(QListWidget &list, int row)
{
    // Reads one pixel from a grab of the viewport, one pixel inside the row's left edge at its
    // vertical centre. Each channel must lie within 24 of the mark colour.
    const QImage shown = list.viewport()->grab().toImage();
    const QRect rect = list.visualItemRect(list.item(row));
    const QColor edge = shown.pixelColor(rect.left() + 1, rect.center().y());
    const QColor mark = ActiveLogoDelegate::mark_color();
    return qAbs(edge.red() - mark.red()) < 24 && qAbs(edge.green() - mark.green()) < 24
            && qAbs(edge.blue() - mark.blue()) < 24;
}

QPoint row_centre(QListWidget &list, int row)
{
    return list.visualItemRect(list.item(row)).center();
}

// The logo path of each row, read from Qt::UserRole in list order.
QStringList row_paths(const QListWidget &list)
{
    QStringList paths;
    for (int row = 0; row < list.count(); ++row)
        paths.append(list.item(row)->data(Qt::UserRole).toString());
    return paths;
}

} // namespace

class LogoListTest : public QObject
{
    Q_OBJECT

private:
    // A 200 x 100 logo with transparency.
    QString logo(const QString &name)
    {
        // An existing file is reused, so the same name in several tests yields the same path
        // without being written again.
        const QString path = dir.filePath(name);
        if (!QFile::exists(path))
            write_solid_image(path, 200, 100, QColor(255, 0, 0, 128));
        return path;
    }

    // The list must be queued before the action is triggered, because the chooser that the action
    // opens takes its answer from the prompter's queue.
    void add(MainWindow &w, ScriptedPrompter &prompter, const QStringList &paths)
    {
        prompter.file_lists.enqueue(paths);
        w.tool_actions().at(1)->trigger();
    }

    // Shared by every test in the class, so logo files persist from one test to the next.
    QTemporaryDir dir;

private Q_SLOTS:
    void initTestCase()
    {
        install_test_message_filter();
        QVERIFY(dir.isValid());
    }

    void first_logo_added_becomes_active_and_stays()
    {
        MainWindow w;
        ScriptedPrompter *prompter = install_scripted_prompter(w);
        // With no logos added, there is no active logo.
        QCOMPARE(w.active_logo_path(), std::nullopt);

        // The names are deliberately out of order. The list keeps the order given, and the first
        // one given becomes active.
        const QStringList first = { logo("b.png"), logo("a.png"), logo("c.png") };
        add(w, *prompter, first);
        QCOMPARE(prompter->captions, QStringList({ QStringLiteral("Select Logo Files") }));
        QCOMPARE(prompter->filters,
                 QStringList({ QStringLiteral("Images (*.png *.jpg *.jpeg *.eps)") }));
        QCOMPARE(w.project.logo_paths, first);
        QCOMPARE(row_paths(*w.logos().logo_list()), first);
        QCOMPARE(w.active_logo_path(), std::optional<QString>(first.first()));
        // Rows show only their icons; the file name appears as the tooltip, as checked further
        // down.
        for (int row = 0; row < w.logos().logo_list()->count(); ++row)
            QVERIFY(w.logos().logo_list()->item(row)->text().isEmpty());

        // The user picks another logo; adding more leaves that choice alone.
        w.logos().logo_list()->setCurrentRow(2);
        add(w, *prompter, { logo("d.png") });
        QCOMPARE(w.project.logo_paths.size(), 4);
        QCOMPARE(w.active_logo_path(), std::optional<QString>(first.at(2)));

        // Thumbnails are made asynchronously, so icon sizes are only meaningful after the wait.
        QVERIFY(w.wait_for_thumbnails());
        for (int row = 0; row < w.logos().logo_list()->count(); ++row)
            QCOMPARE(shown_icon_size(w.logos().logo_list()->item(row)), QSize(96, 48));
        QVERIFY(prompter->messages.isEmpty());
    }

    void duplicates_are_skipped_silently()
    {
        MainWindow w;
        ScriptedPrompter *prompter = install_scripted_prompter(w);
        const QString a = logo("dup-a.png");
        const QString b = logo("dup-b.png");
        const QString c = logo("dup-c.png");
        add(w, *prompter, { a, b });
        // b and a are already present and c appears twice, so only one c is added, at the end.
        add(w, *prompter, { b, c, c, a });
        add(w, *prompter, { a });

        QCOMPARE(w.project.logo_paths, QStringList({ a, b, c }));
        QCOMPARE(row_paths(*w.logos().logo_list()), w.project.logo_paths);
        QCOMPARE(w.active_logo_path(), std::optional<QString>(a));
        QVERIFY(prompter->messages.isEmpty());

        // The same file under another spelling is another logo.
        const QString other_spelling = dir.path() + QStringLiteral("/./dup-a.png");
        add(w, *prompter, { other_spelling });
        QCOMPARE(w.project.logo_paths.size(), 4);
    }

    void cancelled_chooser_adds_nothing()
    {
        MainWindow w;
        ScriptedPrompter *prompter = install_scripted_prompter(w);
        // Nothing is queued, so the chooser goes unanswered and behaves as if cancelled.
        w.add_logos();
        QCOMPARE(prompter->unanswered, 1);
        QVERIFY(w.project.logo_paths.isEmpty());
        QCOMPARE(w.logos().logo_list()->count(), 0);
        QCOMPARE(w.logos().logo_list()->currentRow(), -1);
    }

    void slider_sets_icon_and_grid_sizes_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<QSize>("icon");
        // The slider value sets the square icon box, and a 2:1 logo fills its width: 40 gives 40 ×
        // 20.
        QTest::newRow("smallest") << 40 << QSize(40, 20);
        QTest::newRow("largest") << 120 << QSize(120, 60);
        QTest::newRow("between") << 68 << QSize(68, 34);
    }

    void slider_sets_icon_and_grid_sizes()
    {
        QFETCH(int, size);
        QFETCH(QSize, icon);
        MainWindow w;
        ScriptedPrompter *prompter = install_scripted_prompter(w);
        // Before any change, the grid is the 96-pixel icon plus a 16-pixel margin.
        QCOMPARE(w.logos().logo_list()->gridSize(), QSize(112, 112));
        add(w, *prompter, { logo("sized.png") });
        QVERIFY(w.wait_for_thumbnails());

        w.logos().logo_size_slider()->setValue(size);
        QCOMPARE(w.logos().logo_list()->iconSize(), QSize(size, size));
        QCOMPARE(w.logos().logo_list()->gridSize(), QSize(size + 16, size + 16));
        // The resize leaves no thumbnail work pending, so the icon checked next is already at the
        // new size.
        QVERIFY(!w.thumbnails_pending());
        QCOMPARE(shown_icon_size(w.logos().logo_list()->item(0)), icon);
    }

    void deleted_logo_keeps_its_thumbnail_and_stays_active()
    {
        MainWindow w;
        ScriptedPrompter *prompter = install_scripted_prompter(w);
        const QString path = dir.filePath(QStringLiteral("deleted.png"));
        write_solid_image(path, 200, 100, Qt::blue);
        add(w, *prompter, { path });
        QVERIFY(w.wait_for_thumbnails());
        // Once the file is removed, later resizes can only reuse the thumbnail that was already
        // decoded.
        QVERIFY(QFile::remove(path));

        w.logos().logo_size_slider()->setValue(60);
        QVERIFY(w.wait_for_thumbnails());
        // The resized icon keeps the logo's 2:1 shape: 60 × 30.
        QCOMPARE(shown_icon_size(w.logos().logo_list()->item(0)), QSize(60, 30));
        QCOMPARE(w.active_logo_path(), std::optional<QString>(path));

        // A file that comes back as something undecodable does not take it away either.
        QFile broken(path);
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("no longer a PNG");
        broken.close();
        w.logos().logo_size_slider()->setValue(80);
        QVERIFY(w.wait_for_thumbnails());
        QCOMPARE(shown_icon_size(w.logos().logo_list()->item(0)), QSize(80, 40));
    }

    // A logo past the size cap is refused when it is added, with the files named, and the
    // logos that fit are added beside it.
    void too_large_logos_are_refused_when_added_data()
    {
        QTest::addColumn<QList<QSize>>("huge");
        QTest::addColumn<QStringList>("message_mentions");
        QTest::newRow("one, too many pixels")
                << QList<QSize> { { 12000, 12000 } }
                << QStringList { "Not added. The image is too large to open as a logo (12000 x "
                                 "12000 pixels",
                                 "huge-0.png" };
        QTest::newRow("one, too long a side")
                << QList<QSize> { { 20000, 100 } } << QStringList { "20000 x 100", "huge-0.png" };
        // All three are refused: two for their pixel count and one for a side of 16385. One
        // message lists every file with its size.
        QTest::newRow("several") << QList<QSize> { { 12000, 12000 }, { 16385, 10 }, { 9000, 9000 } }
                                 << QStringList {
                                        "3 logos were not added: they are too large to open",
                                        "huge-0.png (12000 x 12000)", "huge-1.png (16385 x 10)",
                                        "huge-2.png (9000 x 9000)"
                                    };
    }
    void too_large_logos_are_refused_when_added()
    {
        QFETCH(QList<QSize>, huge);
        QFETCH(QStringList, message_mentions);
        QTemporaryDir folder;
        QStringList paths;
        for (qsizetype i = 0; i < huge.size(); ++i) {
            const QString path = folder.filePath(QStringLiteral("huge-%1.png").arg(i));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Only a PNG header declaring these dimensions is written, so the refusal must come
            // from the declared size alone.
            file.write(samples::png_declaring(huge[i].width(), huge[i].height()));
            paths.append(path);
        }
        const QString fine = logo("fits.png");
        // Placing the fitting logo between the huge ones shows that a refusal does not stop the
        // files after it.
        paths.insert(1, fine);

        MainWindow w;
        ScriptedPrompter *prompter = install_scripted_prompter(w);
        add(w, *prompter, paths);
        QCOMPARE(w.project.logo_paths, QStringList { fine });
        QCOMPARE(row_paths(*w.logos().logo_list()), QStringList { fine });
        QCOMPARE(w.active_logo_path(), std::optional<QString>(fine));
        // However many files are refused, the user gets a single critical message.
        QCOMPARE(prompter->messages.size(), 1);
        QCOMPARE(prompter->messages.first().kind, Prompter::MessageKind::Critical);
        for (const QString &part : message_mentions)
            QVERIFY2(prompter->last_text().contains(part), qPrintable(prompter->last_text()));
        QVERIFY(!prompter->last_text().contains(QLatin1String("fits.png")));
    }

    void undecodable_logo_is_added_with_a_broken_image()
    {
        MainWindow w;
        ScriptedPrompter *prompter = install_scripted_prompter(w);
        const QString path = dir.filePath(QStringLiteral("not-a-logo.png"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("plain text");
        file.close();

        // An undecodable file is still added, not refused, and is shown with the list's
        // broken-image icon.
        add(w, *prompter, { path, logo("fine.png") });
        QVERIFY(w.wait_for_thumbnails());
        QCOMPARE(w.project.logo_paths.size(), 2);
        const qint64 broken_icon = w.logos().logo_thumbnails().broken_icon().cacheKey();
        QCOMPARE(w.logos().logo_list()->item(0)->icon().cacheKey(), broken_icon);
        QVERIFY(w.logos().logo_list()->item(0)->text().isEmpty());
        QVERIFY(!w.logos().logo_list()->item(1)->icon().isNull());
        QVERIFY(w.logos().logo_list()->item(1)->icon().cacheKey() != broken_icon);
        // The broken logo was given first, so it becomes active like any first logo.
        QCOMPARE(w.active_logo_path(), std::optional<QString>(path));
        QVERIFY(prompter->messages.isEmpty());
    }

    void active_logo_is_framed_named_and_announced()
    {
        MainWindow w;
        ScriptedPrompter *prompter = install_scripted_prompter(w);
        // The window is shown so the list paints, and framed() has something to read from the
        // grab.
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QStringList logos = { logo("first.png"), logo("second.png"), logo("third.png") };
        add(w, *prompter, logos);
        QVERIFY(w.wait_for_thumbnails());

        for (int row = 0; row < 3; ++row)
            QCOMPARE(w.logos().logo_list()->item(row)->toolTip(),
                     QFileInfo(logos.at(row)).fileName());
        // The status bar names the active logo by its file name.
        QCOMPARE(w.statusBar()->currentMessage(), QStringLiteral("Active logo: first.png"));
        QVERIFY(framed(*w.logos().logo_list(), 0));
        QVERIFY(!framed(*w.logos().logo_list(), 1));
        QVERIFY(!framed(*w.logos().logo_list(), 2));

        // A click on another logo moves the mark and names the new one.
        QTest::mouseClick(w.logos().logo_list()->viewport(), Qt::LeftButton, {},
                          row_centre(*w.logos().logo_list(), 2));
        QCOMPARE(w.active_logo_path(), std::optional<QString>(logos.at(2)));
        QCOMPARE(w.statusBar()->currentMessage(), QStringLiteral("Active logo: third.png"));
        QVERIFY(!framed(*w.logos().logo_list(), 0));
        QVERIFY(framed(*w.logos().logo_list(), 2));

        // A logo whose file went is named as missing when a project brings it back.
        Project project;
        // The first path was never written, so the project opens with a missing logo.
        project.logo_paths = { dir.filePath(QStringLiteral("gone.png")), logos.at(1) };
        const QString file = dir.filePath(QStringLiteral("logos.tarvolin"));
        QVERIFY(!project_file::save(project, file).has_value());
        // Two answers are queued, in the order in which the opening asks its two questions.
        prompter->answers.enqueue(QStringLiteral("Discard"));
        prompter->answers.enqueue(QStringLiteral("Open Without Them"));
        QVERIFY(w.project_session()->open_project(file));
        // The missing logo stays in the list, and its tooltip names its full path as missing.
        QCOMPARE(w.logos().logo_list()->item(0)->toolTip(),
                 QStringLiteral("Missing: %1").arg(dir.filePath(QStringLiteral("gone.png"))));
        QCOMPARE(w.logos().logo_list()->item(1)->toolTip(), QStringLiteral("second.png"));
        // The missing logo is first in the list and becomes active, so it carries the frame.
        QVERIFY(framed(*w.logos().logo_list(), 0));
    }

    // How the active logo is removed: the Delete key on the list, or "Remove" in the context
    // menu of the logo under the cursor.
    void removing_the_active_logo_data()
    {
        QTest::addColumn<bool>("by_menu");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("count");
        QTest::addColumn<QList<int>>("left");
        QTest::addColumn<QString>("status");
        // Columns: whether removal goes through the menu, the row removed, how many logos there
        // are, the indices left, and the status text expected afterwards.
        QTest::newRow("middle by key")
                << false << 1 << 3 << QList<int> { 0, 2 } << QStringLiteral("Active logo: l0.png");
        QTest::newRow("first by menu")
                << true << 0 << 3 << QList<int> { 1, 2 } << QStringLiteral("Active logo: l1.png");
        QTest::newRow("last by menu")
                << true << 2 << 3 << QList<int> { 0, 1 } << QStringLiteral("Active logo: l0.png");
        QTest::newRow("only one by key")
                << false << 0 << 1 << QList<int> {} << QStringLiteral("No active logo");
    }

    void removing_the_active_logo()
    {
        QFETCH(bool, by_menu);
        QFETCH(int, row);
        QFETCH(int, count);
        QFETCH(QList<int>, left);
        QFETCH(QString, status);

        MainWindow w;
        ScriptedPrompter *prompter = install_scripted_prompter(w);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QStringList logos;
        for (int i = 0; i < count; ++i)
            logos.append(logo(QStringLiteral("l%1.png").arg(i)));
        add(w, *prompter, logos);
        QVERIFY(w.wait_for_thumbnails());
        // A window-wide Delete shortcut (the canvas's, say) must not take the list's key.
        int window_deletes = 0;
        // A window-level Delete action counts its triggers; the list must handle the key itself,
        // so the count stays zero.
        QAction window_delete(QStringLiteral("Delete"), &w);
        window_delete.setShortcut(QKeySequence::Delete);
        connect(&window_delete, &QAction::triggered, [&] { ++window_deletes; });
        w.addAction(&window_delete);

        QWidget *viewport = w.logos().logo_list()->viewport();
        const QPoint at = row_centre(*w.logos().logo_list(), row);
        // The click makes the row current before removal, whether it is a right click for the menu
        // or a left click for the key.
        QTest::mouseClick(viewport, by_menu ? Qt::RightButton : Qt::LeftButton, {}, at);
        if (by_menu) {
            // Qt does not open a context menu from a mouse click, so the event is sent directly,
            // at the same point.
            QContextMenuEvent menu_event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
            QCoreApplication::sendEvent(viewport, &menu_event);
            QMenu *menu = w.logos().logo_list()->findChild<QMenu *>();
            QVERIFY(menu && menu->isVisible());
            // Remove, then the variants' entries.
            QStringList texts;
            for (const QAction *action : menu->actions())
                texts.append(action->text());
            // An empty text is the separator between Remove and the variant entries.
            QCOMPARE(texts,
                     (QStringList { QStringLiteral("Remove"), QString(),
                                    QStringLiteral("Set Variant for Light Garments..."),
                                    QStringLiteral("Set Variant for Dark Garments..."),
                                    QStringLiteral("Set Single-Colour Variant..."),
                                    QStringLiteral("Clear Variants") }));
            // The first action is Remove. The menu is hidden afterwards, since triggering an
            // action directly does not close it.
            menu->actions().first()->trigger();
            menu->hide();
        } else {
            // The list needs focus to receive the key.
            w.logos().logo_list()->setFocus();
            QTest::keyClick(w.logos().logo_list(), Qt::Key_Delete);
        }

        QStringList expected;
        for (int i : left)
            expected.append(logos.at(i));
        QCOMPARE(w.project.logo_paths, expected);
        QCOMPARE(row_paths(*w.logos().logo_list()), expected);
        // After removal, the first remaining logo becomes active; with none left, there is no
        // active logo.
        QCOMPARE(w.active_logo_path(),
                 expected.isEmpty() ? std::nullopt : std::optional<QString>(expected.first()));
        QCOMPARE(w.statusBar()->currentMessage(), status);
        QCOMPARE(window_deletes, 0);
        if (!expected.isEmpty())
            QVERIFY(framed(*w.logos().logo_list(), 0));
        QVERIFY(prompter->messages.isEmpty());

        // Added again, a removed logo is a logo like any other.
        add(w, *prompter, { logos.at(row) });
        QCOMPARE(w.project.logo_paths.last(), logos.at(row));
        QVERIFY(w.wait_for_thumbnails());
        QVERIFY(!w.logos().logo_list()->item(w.logos().logo_list()->count() - 1)->icon().isNull());
    }

    void menu_on_empty_space_and_key_on_empty_list_remove_nothing()
    {
        MainWindow w;
        ScriptedPrompter *prompter = install_scripted_prompter(w);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Delete on an empty list must do nothing, and it runs before any logo is added.
        QTest::keyClick(w.logos().logo_list(), Qt::Key_Delete);
        add(w, *prompter, { logo("kept.png") });
        QWidget *viewport = w.logos().logo_list()->viewport();
        // Two pixels in from the viewport's bottom-right corner, where the single logo's row does
        // not reach.
        const QPoint empty(viewport->width() - 2, viewport->height() - 2);
        QVERIFY(!w.logos().logo_list()->itemAt(empty));
        QContextMenuEvent menu_event(QContextMenuEvent::Mouse, empty, viewport->mapToGlobal(empty));
        QCoreApplication::sendEvent(viewport, &menu_event);
        QMenu *menu = w.logos().logo_list()->findChild<QMenu *>();
        // Either no menu was ever created or it is not showing; in both cases nothing is removed.
        QVERIFY(!menu || !menu->isVisible());
        QCOMPARE(w.project.logo_paths, QStringList { logo("kept.png") });
    }

    void boxes_keep_a_removed_logo_and_the_project_loses_it()
    {
        QTemporaryDir photos;
        const QString product = photos.filePath(QStringLiteral("p.png"));
        write_solid_image(product, 300, 200, Qt::white);
        MainWindow w;
        ScriptedPrompter *prompter = install_scripted_prompter(w);
        const QString kept = logo("box-kept.png");
        const QString removed = logo("box-removed.png");
        add(w, *prompter, { removed, kept });
        w.project.shirt_paths = { product };
        QVERIFY(w.load_shirt_image(product));
        // The placement uses the logo that is removed next.
        w.add_placement_item(QPointF(150, 100), QSizeF(80, 40), removed, 0, 1);
        // The undo depth is recorded so it can be checked that removing a logo adds no step.
        const qsizetype undo_steps = w.editor().undo_stack().size();

        // Row 0 is the logo the placement uses.
        w.logos().remove_logo(0);
        QCOMPARE(w.project.logo_paths, QStringList { kept });
        QCOMPARE(w.active_logo_path(), std::optional<QString>(kept));
        // The placement keeps its logo path even though the list no longer holds it.
        QCOMPARE(w.scene_placements().first().logo_path, removed);
        const Project saved = w.project_session()->document();
        QCOMPARE(saved.logo_paths, QStringList { kept });
        QCOMPARE(saved.placements.value(product).first().logo_path, removed);
        // QTRY_VERIFY waits, since the modified flag may be set after the removal returns.
        QTRY_VERIFY(w.project_session()->is_modified());
        // The logo list is not part of the undo history.
        QCOMPARE(w.editor().undo_stack().size(), undo_steps);

        // Out of range: nothing happens.
        w.logos().remove_logo(5);
        // Both indices are out of range, and neither call changes the list.
        w.logos().remove_logo(-1);
        QCOMPARE(w.project.logo_paths, QStringList { kept });
    }

    void eps_logo_gets_a_thumbnail()
    {
        // The EPS thumbnail needs Ghostscript, so the test is skipped on machines without it.
        if (QStandardPaths::findExecutable(QStringLiteral("gs")).isEmpty())
            QSKIP("Ghostscript is not installed");
        const QString path = dir.filePath(QStringLiteral("mark.eps"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // A page of 100 × 50 points filled with red, so its thumbnail has the same 2:1 shape as
        // the PNG logos.
        file.write("%!PS-Adobe-3.0 EPSF-3.0\n"
                   "%%BoundingBox: 0 0 100 50\n"
                   "1 0 0 setrgbcolor\n"
                   "newpath 0 0 moveto 100 0 lineto 100 50 lineto 0 50 lineto closepath fill\n"
                   "showpage\n"
                   "%%EOF\n");
        file.close();

        MainWindow w;
        ScriptedPrompter *prompter = install_scripted_prompter(w);
        add(w, *prompter, { path });
        QVERIFY(w.wait_for_thumbnails());
        // Like any 2:1 logo, the EPS icon is 96 × 48 in the default box.
        QCOMPARE(shown_icon_size(w.logos().logo_list()->item(0)), QSize(96, 48));
    }
};

TARVOLIN_TEST_MAIN(LogoListTest)
#include "tst_logo_list.moc"
