/*
 * Qt Test suite for the product list. It checks how file names are filtered and split into
 * extensions, code-point ordering and the Filename and Type sorts, and then drives a MainWindow
 * through its first tool action. A ScriptedPrompter answers that action's folder chooser from a
 * queue. Each window test builds a folder of generated files in one shared temporary directory
 * with make_folder, loads it with load_folder, and then compares project.shirt_paths, the list
 * rows, the editor, the status bar, the prompter's messages and the icons. Icons are read only
 * after wait_for_thumbnails returns true.
 */
#include "canvas/placement_editor.h"
#include "common/app_config.h"
#include "library/list_thumbnails.h"
#include "library/product_browser.h"
#include "library/product_files.h"
#include "scripted_prompter.h"
#include "shell/main_window.h"
#include "test_images.h"
#include "test_main.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QListWidget>
#include <QSignalSpy>
#include <QSlider>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {

// Row labels in display order, so a visible order can be compared with an expected QStringList in
// one QCOMPARE.
QStringList row_texts(const QListWidget &list)
{
    QStringList texts;
    for (int row = 0; row < list.count(); ++row)
        texts.append(list.item(row)->text());
    return texts;
}

// Strips each full path to its file name with file_name_of, so expected orders need not repeat the
// folder prefix.
QStringList names_of(const QStringList &paths)
{
    QStringList names;
    for (const QString &path : paths)
        names.append(file_name_of(path));
    return names;
}

// A set because selectedItems() does not follow row order; the comparison ignores order, and equal
// labels would collapse into one.
QSet<QString> selected_names(const QListWidget &list)
{
    QSet<QString> names;
    const QList<QListWidgetItem *> selected = list.selectedItems();
    for (const QListWidgetItem *item : selected)
        names.insert(item->text());
    return names;
}

// The size at which the item's icon is drawn in its list.
QSize shown_icon_size(const QListWidgetItem *item)
{
    // actualSize returns the size the icon draws within the list's iconSize box, never larger than
    // that box; a 120 x 80 thumbnail in a 96 x 96 box gives 96 x 64.
    return item->icon().actualSize(item->listWidget()->iconSize());
}

// Every row shows the path at the same index of project.shirt_paths, under Qt::UserRole.
void verify_rows_match_paths(const MainWindow &w)
{
    // The counts are compared first, so the loop below cannot index past the end of shirt_paths.
    QCOMPARE(w.products().shirt_list()->count(), w.project.shirt_paths.size());
    for (int row = 0; row < w.products().shirt_list()->count(); ++row) {
        // Each row keeps the full path under Qt::UserRole and the file name as its text; both must
        // match the same index, so any sort has to reorder rows and paths together.
        QCOMPARE(w.products().shirt_list()->item(row)->data(Qt::UserRole).toString(),
                 w.project.shirt_paths.at(row));
        QCOMPARE(w.products().shirt_list()->item(row)->text(),
                 file_name_of(w.project.shirt_paths.at(row)));
    }
}

} // namespace

// Every test function shares one temporary directory, so each window test uses its own folder
// name, except data rows of one test, which reuse theirs.
class ProductListTest : public QObject
{
    Q_OBJECT

private:
    // A folder holding `names`: small solid images, 120 x 80 (400 x 300 for ".png"), for the
    // names Qt can write, a line of text for the others.
    QString make_folder(const QString &folder_name, const QStringList &names)
    {
        // mkpath also succeeds when the folder exists, as it does when a data-driven test runs
        // again under the same folder name and its files are written over.
        const QString folder = dir.filePath(folder_name);
        QDir().mkpath(folder);
        for (const QString &name : names) {
            const QString path = folder + QLatin1Char('/') + name;
            // The suffix is lowercased, so "A.JPG" and "c.Webp" get real image data. ".png" has
            // the suffix "png" and also gets a 400 x 300 image, so its absence from the list comes
            // from the name rule, not from its contents.
            const QString suffix = QFileInfo(name).suffix().toLower();
            if (suffix == QLatin1String("png")) {
                write_solid_image(path, 400, 300, QColor(40, 120, 200));
            } else if (IMAGE_EXTS.contains(QLatin1Char('.') + suffix)) {
                write_solid_image(path, 120, 80, QColor(200, 120, 40));
            } else {
                // If the file cannot be opened, nothing is written, and the existence check below
                // catches it.
                QFile file(path);
                if (file.open(QIODevice::WriteOnly))
                    file.write("not an image");
            }
            // qFatal ends the whole run rather than one test, because every later comparison would
            // rest on a missing file.
            if (!QFileInfo::exists(path))
                qFatal("could not write %s", qPrintable(path));
        }
        return folder;
    }

    void load_folder(MainWindow &w, ScriptedPrompter &prompter, const QString &folder)
    {
        // The folder is queued before the trigger because the prompter answers the chooser from
        // its queue; with nothing queued, the chooser counts as cancelled.
        prompter.directories.enqueue(folder);
        w.tool_actions().at(0)->trigger();
    }

    // Removed with its contents when the test object is destroyed, after all test functions have
    // run.
    QTemporaryDir dir;

private Q_SLOTS:
    // Runs once before every other test function, so a failed temporary directory stops the suite
    // before any folder is made.
    void initTestCase() { QVERIFY(dir.isValid()); }

    // The extension runs from the last dot to the end, dot included. A dot that is the name's
    // first character marks a hidden name and gives no extension: ".png" gives "" but ".shirt.png"
    // gives ".png". Only jpg, jpeg, png and webp count as products, in any case.
    void product_file_names_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<bool>("product");
        QTest::newRow("upper case jpg") << "A.JPG"
                                        << ".JPG" << true;
        QTest::newRow("png") << "b.png"
                             << ".png" << true;
        QTest::newRow("mixed case webp") << "c.Webp"
                                         << ".Webp" << true;
        QTest::newRow("jpeg") << "d.jpeg"
                              << ".jpeg" << true;
        QTest::newRow("gif") << "d.gif"
                             << ".gif" << false;
        QTest::newRow("text") << "notes.txt"
                              << ".txt" << false;
        QTest::newRow("only a leading dot") << ".png"
                                            << "" << false;
        QTest::newRow("hidden with extension") << ".shirt.png"
                                               << ".png" << true;
        QTest::newRow("extension in the middle") << "shirt.png.bak"
                                                 << ".bak" << false;
        QTest::newRow("no dot") << "png"
                                << "" << false;
        QTest::newRow("trailing dot") << "shirt."
                                      << "." << false;
    }

    void product_file_names()
    {
        QFETCH(QString, name);
        QFETCH(QString, extension);
        QFETCH(bool, product);
        QCOMPARE(file_extension(name), extension);
        QCOMPARE(is_product_file_name(name), product);
    }

    void code_point_order()
    {
        // U+FFFD is one UTF-16 unit, U+1F600 two surrogates that compare below it unit-wise.
        const QString replacement = QString(QChar(0xFFFD)) + QStringLiteral(".png");
        const QString emoji = QString::fromUcs4(U"\U0001F600.png");
        QVERIFY(compare_code_points(replacement, emoji) < 0);
        QVERIFY(compare_code_points(emoji, replacement) > 0);
        // Upper case 'A' (0x41) sorts before 'a' (0x61): there is no case folding, and a name that
        // is a prefix of another sorts first.
        QVERIFY(compare_code_points(QStringLiteral("A.jpg"), QStringLiteral("a.jpg")) < 0);
        QVERIFY(compare_code_points(QStringLiteral("a"), QStringLiteral("a.jpg")) < 0);
        QCOMPARE(compare_code_points(emoji, emoji), 0);

        QStringList paths = { QStringLiteral("/f/b.png"), emoji, QStringLiteral("/f/B.png"),
                              replacement, QStringLiteral("/f/a.png") };
        // Sorted in place. Plain ASCII comes first with "B" before "b", and both non-ASCII names
        // come after, the replacement character before the emoji.
        sort_code_points(paths);
        QCOMPARE(paths,
                 QStringList({ QStringLiteral("/f/B.png"), QStringLiteral("/f/a.png"),
                               QStringLiteral("/f/b.png"), replacement, emoji }));
    }

    // The expected orders show Filename comparing names without case, "A.jpg" then "a.jpg" then
    // "b.png" then "C.webp". Type groups by extension (jpeg, jpg, png, webp) without case, then by
    // name, with upper case first among names equal but for case.
    void sort_orders_data()
    {
        QTest::addColumn<QString>("combo_text");
        QTest::addColumn<QStringList>("names"); // in code point order, as a folder load gives
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("Filename") << "Filename"
                                  << QStringList { "A.jpg", "C.webp", "a.jpg", "b.png" }
                                  << QStringList { "A.jpg", "a.jpg", "b.png", "C.webp" };
        QTest::newRow("Type") << "Type"
                              << QStringList { "a.png", "b.webp", "c.jpg", "m.JPG", "z.jpeg" }
                              << QStringList { "z.jpeg", "c.jpg", "m.JPG", "a.png", "b.webp" };
        QTest::newRow("Type, names equal but for case")
                << "Type" << QStringList { "B.png", "a.PNG", "b.png" }
                << QStringList { "a.PNG", "B.png", "b.png" };
        QTest::newRow("anything else sorts by name")
                << "" << QStringList { "b.jpg", "a.png" } << QStringList { "a.png", "b.jpg" };
        QTest::newRow("a backslash is part of the name")
                << "Filename" << QStringList { "b.png", "zz\\a.png" }
                << QStringList { "b.png", "zz\\a.png" };
    }

    void sort_orders()
    {
        QFETCH(QString, combo_text);
        QFETCH(QStringList, names);
        QFETCH(QStringList, expected);
        // Full paths are sorted, as in the window; names_of strips the "/products/" prefix again
        // before comparing.
        QStringList paths;
        for (const QString &name : names)
            paths.append(QStringLiteral("/products/") + name);
        sort_products(paths, product_order_from_text(combo_text));
        QCOMPARE(names_of(paths), expected);
    }

    void first_folder_lists_its_products_and_shows_the_first()
    {
        const QString folder
                = make_folder(QStringLiteral("example"),
                              { "A.JPG", "b.png", "c.Webp", "d.gif", "notes.txt", ".png" });
        // A product image in a subfolder must not appear, so the load lists the chosen folder
        // only, not its subfolders.
        QVERIFY(QDir(folder).mkdir(QStringLiteral("more")));
        write_solid_image(folder + QStringLiteral("/more/e.jpg"), 50, 50, Qt::red);

        MainWindow w;
        ScriptedPrompter *prompter = install_scripted_prompter(w);
        load_folder(w, *prompter, folder);

        // Exactly one chooser was shown, with this caption, and no message box followed.
        QCOMPARE(prompter->captions, QStringList({ QStringLiteral("Select Products Folder") }));
        QCOMPARE(w.project.shirt_paths,
                 QStringList({ folder + QStringLiteral("/A.JPG"), folder + QStringLiteral("/b.png"),
                               folder + QStringLiteral("/c.Webp") }));
        verify_rows_match_paths(w);
        // After a first load, the first row is current and its file is the editor's image.
        QCOMPARE(w.products().shirt_list()->currentRow(), 0);
        QCOMPARE(w.editor().current_image_path(), w.project.shirt_paths.first());
        QCOMPARE(w.statusBar()->currentMessage(), QStringLiteral("Loaded A.JPG"));
        QVERIFY(prompter->messages.isEmpty());

        // Icons fit the 96 x 96 icon size with their proportions (120 x 80 and 400 x 300).
        QVERIFY(w.wait_for_thumbnails());
        // 120 x 80 fitted to width 96 gives 96 x 64 (80 * 96 / 120); the 400 x 300 image gives 96
        // x 72 (300 * 96 / 400).
        QCOMPARE(shown_icon_size(w.products().shirt_list()->item(0)), QSize(96, 64));
        QCOMPARE(shown_icon_size(w.products().shirt_list()->item(1)), QSize(96, 72));
        QCOMPARE(shown_icon_size(w.products().shirt_list()->item(2)), QSize(96, 64));
        const QIcon icon = w.products().shirt_list()->item(1)->icon();
        // The Normal and Selected pixmaps both keep the 96 x 72 thumbnail size, and the centre
        // pixel (48, 36) is the fill colour written for ".png" files.
        QCOMPARE(icon.pixmap(QSize(96, 96)).size(), QSize(96, 72));
        QCOMPARE(icon.pixmap(QSize(96, 96), QIcon::Selected).size(), QSize(96, 72));
        QCOMPARE(icon.pixmap(QSize(96, 96)).toImage().pixelColor(48, 36), QColor(40, 120, 200));
    }

    void a_backslash_is_an_ordinary_character_of_a_name()
    {
        // The backslash name is written to disk as one file name on this platform.
        const QString folder = make_folder(QStringLiteral("backslash"), { "b.png", "zz\\a.png" });
        MainWindow w;
        ScriptedPrompter *prompter = install_scripted_prompter(w);
        load_folder(w, *prompter, folder);
        QCOMPARE(row_texts(*w.products().shirt_list()), QStringList({ "b.png", "zz\\a.png" }));
        // The folder and name are joined with '/' and the backslash stays inside the name.
        QCOMPARE(w.project.shirt_paths.last(), folder + QStringLiteral("/zz\\a.png"));
        QCOMPARE(w.statusBar()->currentMessage(), QStringLiteral("Loaded b.png"));
    }

    void folder_without_products_changes_nothing()
    {
        const QString first = make_folder(QStringLiteral("nothing-first"), { "a.jpg", "b.jpg" });
        const QString empty = make_folder(QStringLiteral("nothing-empty"), { "logo.gif" });

        MainWindow w;
        ScriptedPrompter *prompter = install_scripted_prompter(w);
        load_folder(w, *prompter, first);
        // A non-empty undo stack shows whether the rejected folder clears the history.
        w.editor().push_undo_state(UndoSnapshot {});
        const QStringList paths = w.project.shirt_paths;

        load_folder(w, *prompter, empty);
        // A folder holding only a gif gives one Information message with this text and leaves the
        // list, the current row and the history as they were.
        QCOMPARE(prompter->texts(),
                 QStringList({ QStringLiteral("No JPG/PNG/WEBP images found in that folder.") }));
        QCOMPARE(prompter->messages.first().kind, Prompter::MessageKind::Information);
        QCOMPARE(w.project.shirt_paths, paths);
        verify_rows_match_paths(w);
        QCOMPARE(w.products().shirt_list()->currentRow(), 0);
        QCOMPARE(w.editor().undo_stack().size(), 1);
    }

    void cancelled_chooser_changes_nothing()
    {
        MainWindow w;
        ScriptedPrompter *prompter = install_scripted_prompter(w);
        w.load_shirts(); // nothing queued: the chooser is cancelled
        // One chooser was asked with nothing queued to answer it.
        QCOMPARE(prompter->unanswered, 1);
        QVERIFY(prompter->messages.isEmpty());
        QVERIFY(w.project.shirt_paths.isEmpty());
        QCOMPARE(w.products().shirt_list()->count(), 0);
    }

    void unreadable_folder_is_reported_and_changes_nothing_data()
    {
        QTest::addColumn<bool>("remove");
        QTest::addColumn<QString>("reason");
        QTest::newRow("removed meanwhile") << true << "the folder no longer exists";
        QTest::newRow("no permission") << false << "permission denied";
    }

    void unreadable_folder_is_reported_and_changes_nothing()
    {
        QFETCH(bool, remove);
        QFETCH(QString, reason);
        // Only the permission row is skipped for root; the removed-folder row still runs.
        if (!remove && geteuid() == 0)
            QSKIP("root reads folders whatever their permissions");

        const QString first = make_folder(QStringLiteral("readable"), { "a.jpg", "b.jpg" });
        const QString bad
                = make_folder(QStringLiteral("unreadable-") + QTest::currentDataTag(), { "c.jpg" });
        MainWindow w;
        ScriptedPrompter *prompter = install_scripted_prompter(w);
        load_folder(w, *prompter, first);
        w.editor().push_undo_state(UndoSnapshot {});

        // The folder is broken after make_folder, so the chooser still returns its path; with no
        // permissions, reading its entries fails.
        if (remove)
            QVERIFY(QDir(bad).removeRecursively());
        else
            QVERIFY(QFile::setPermissions(bad, QFileDevice::Permissions()));
        load_folder(w, *prompter, bad);
        // Owner permissions are restored right after the load, before any check can fail, so the
        // temporary directory can still be removed.
        if (!remove)
            QFile::setPermissions(
                    bad, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

        // One Critical message naming the folder and the reason; the earlier folder's two paths,
        // rows, image and undo stack stay untouched.
        QCOMPARE(prompter->messages.size(), 1);
        QCOMPARE(prompter->messages.first().kind, Prompter::MessageKind::Critical);
        QVERIFY2(prompter->last_text().contains(bad), qPrintable(prompter->last_text()));
        QVERIFY2(prompter->last_text().contains(reason), qPrintable(prompter->last_text()));
        QCOMPARE(w.project.shirt_paths.size(), 2);
        QCOMPARE(w.project.shirt_paths.first(), first + QStringLiteral("/a.jpg"));
        verify_rows_match_paths(w);
        QCOMPARE(w.editor().current_image_path(), w.project.shirt_paths.first());
        QCOMPARE(w.editor().undo_stack().size(), 1);
    }

    void sort_keeps_current_product_and_selection_without_loading()
    {
        const QString folder = make_folder(QStringLiteral("sorting"),
                                           { "z.jpeg", "a.png", "m.JPG", "b.webp", "c.jpg" });
        MainWindow w;
        ScriptedPrompter *prompter = install_scripted_prompter(w);
        load_folder(w, *prompter, folder);
        // A folder load gives Filename order.
        QCOMPARE(row_texts(*w.products().shirt_list()),
                 QStringList({ "a.png", "b.webp", "c.jpg", "m.JPG", "z.jpeg" }));

        // The user picks b.webp, then adds m.JPG to the selection.
        w.products().shirt_list()->setCurrentRow(1);
        QCOMPARE(w.editor().current_image_path(), folder + QStringLiteral("/b.webp"));
        // setSelected adds m.JPG to the selection without moving the current row.
        w.products().shirt_list()->item(3)->setSelected(true);
        // A box on the canvas and a cleared status make it visible below if the sort reloads the
        // product or saves its boxes.
        w.add_placement_item(QPointF(20, 20), QSizeF(10, 10), QString(), 0.0, 1);
        w.statusBar()->clearMessage();
        const QList<QGraphicsItem *> canvas_items = w.editor().scene()->items();

        // Changing the combo text re-sorts the list at once.
        w.products().sort_combo()->setCurrentText(QStringLiteral("Type"));

        QCOMPARE(row_texts(*w.products().shirt_list()),
                 QStringList({ "z.jpeg", "c.jpg", "m.JPG", "a.png", "b.webp" }));
        verify_rows_match_paths(w);
        // b.webp moves from row 1 to row 4 in Type order, and the current row follows it.
        QCOMPARE(w.products().shirt_list()->currentRow(), 4);
        QCOMPARE(selected_names(*w.products().shirt_list()), QSet<QString>({ "b.webp", "m.JPG" }));
        // Neither loaded (same canvas items, no status) nor saved (no store entry yet).
        QCOMPARE(w.editor().current_image_path(), folder + QStringLiteral("/b.webp"));
        QCOMPARE(w.editor().scene()->items(), canvas_items);
        QVERIFY(w.statusBar()->currentMessage().isEmpty());
        // A product switch would have stored b.webp's box in placements; no entry shows that the
        // sort did not save.
        QVERIFY(!w.project.placements.contains(w.editor().current_image_path()));
        QVERIFY(prompter->messages.isEmpty());

        // Back to file names; the thumbnails come from the cache in both orders.
        w.products().sort_combo()->setCurrentText(QStringLiteral("Filename"));
        // In Filename order b.webp is row 1 again.
        QCOMPARE(w.products().shirt_list()->currentRow(), 1);
        QVERIFY(w.wait_for_thumbnails());
        for (int row = 0; row < w.products().shirt_list()->count(); ++row)
            QVERIFY(!w.products().shirt_list()->item(row)->icon().isNull());
    }

    void sort_without_folder_does_nothing()
    {
        MainWindow w;
        ScriptedPrompter *prompter = install_scripted_prompter(w);
        // With an empty list, a sort has nothing to reorder, shows no product and no message.
        w.products().sort_combo()->setCurrentText(QStringLiteral("Type"));
        QCOMPARE(w.products().shirt_list()->count(), 0);
        QVERIFY(w.editor().current_image_path().isEmpty());
        QVERIFY(prompter->messages.isEmpty());
    }

    void second_folder_leaves_no_current_row_and_no_history()
    {
        const QString first = make_folder(QStringLiteral("second-a"), { "one.jpg", "two.jpg" });
        const QString second = make_folder(QStringLiteral("second-b"), { "three.jpg", "four.png" });
        MainWindow w;
        ScriptedPrompter *prompter = install_scripted_prompter(w);
        load_folder(w, *prompter, first);
        const QString shown = first + QStringLiteral("/one.jpg");
        QCOMPARE(w.editor().current_image_path(), shown);
        w.add_placement_item(QPointF(30, 30), QSizeF(12, 12), QString(), 0.0, 1);
        // The undo entry shows whether loading another folder clears the history.
        w.editor().push_undo_state(UndoSnapshot {});

        load_folder(w, *prompter, second);

        // The second folder is in Filename order: "four.png" before "three.jpg".
        QCOMPARE(names_of(w.project.shirt_paths), QStringList({ "four.png", "three.jpg" }));
        verify_rows_match_paths(w);
        // After a different folder loads, no row is current and none is selected, and nothing new
        // is loaded.
        QCOMPARE(w.products().shirt_list()->currentRow(), -1);
        QVERIFY(w.products().shirt_list()->selectedItems().isEmpty());
        QVERIFY(w.editor().undo_stack().isEmpty());
        // The old product stays on the canvas, and its box was saved before the list changed.
        QCOMPARE(w.editor().current_image_path(), shown);
        // one.jpg's single box was stored before the list was replaced.
        QCOMPARE(w.project.placements.value(shown).size(), 1);

        // The same folder again keeps the current product where it is.
        w.products().shirt_list()->setCurrentRow(1);
        const QString picked = second + QStringLiteral("/three.jpg");
        QCOMPARE(w.editor().current_image_path(), picked);
        w.statusBar()->clearMessage();
        // Loading the folder that is already shown keeps row 1 current and reloads nothing, so the
        // status stays empty.
        load_folder(w, *prompter, second);
        QCOMPARE(w.products().shirt_list()->currentRow(), 1);
        QCOMPARE(w.editor().current_image_path(), picked);
        QVERIFY(w.statusBar()->currentMessage().isEmpty());
    }

    void slider_sets_icon_and_grid_sizes_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<QSize>("wide_icon"); // the 400 x 300 image
        QTest::addColumn<QSize>("small_icon"); // the 120 x 80 image
        // Fractional heights drop to the pixel below: 80 * 200 / 120 = 133.3 gives 133, 80 * 64 /
        // 120 = 42.7 gives 42, and 80 * 136 / 120 = 90.7 gives 90.
        QTest::newRow("largest") << 200 << QSize(200, 150) << QSize(200, 133);
        QTest::newRow("smallest") << 64 << QSize(64, 48) << QSize(64, 42);
        QTest::newRow("between") << 136 << QSize(136, 102) << QSize(136, 90);
    }

    void slider_sets_icon_and_grid_sizes()
    {
        QFETCH(int, size);
        QFETCH(QSize, wide_icon);
        QFETCH(QSize, small_icon);
        const QString folder = make_folder(QStringLiteral("slider"), { "a.png", "b.jpg" });
        MainWindow w;
        ScriptedPrompter *prompter = install_scripted_prompter(w);
        load_folder(w, *prompter, folder);
        QVERIFY(w.wait_for_thumbnails());

        w.products().products_size_slider()->setValue(size);
        QCOMPARE(w.products().shirt_list()->iconSize(), QSize(size, size));
        // The grid is the icon size plus 24 on each side, e.g. 120 gives 144 x 144.
        QCOMPARE(w.products().shirt_list()->gridSize(), QSize(size + 24, size + 24));
        // Cached thumbnails are refitted at once, without waiting for a decode.
        QVERIFY(!w.thumbnails_pending());
        QCOMPARE(shown_icon_size(w.products().shirt_list()->item(0)), wide_icon);
        QCOMPARE(shown_icon_size(w.products().shirt_list()->item(1)), small_icon);
    }

    void view_modes_keep_the_icon_size()
    {
        MainWindow w;
        install_scripted_prompter(w);
        // No grid size is set until the slider is moved.
        QVERIFY(!w.products().shirt_list()->gridSize().isValid());
        w.products().products_size_slider()->setValue(120);

        w.products().products_view_combo()->setCurrentText(QStringLiteral("Grid"));
        QCOMPARE(w.products().shirt_list()->viewMode(), QListView::IconMode);
        QCOMPARE(w.products().shirt_list()->spacing(), 8);
        QCOMPARE(w.products().shirt_list()->movement(), QListView::Static);
        QCOMPARE(w.products().shirt_list()->resizeMode(), QListView::Adjust);

        // Switching back to List changes the spacing from 8 to 6 but keeps the slider's icon and
        // grid sizes.
        w.products().products_view_combo()->setCurrentText(QStringLiteral("List"));
        QCOMPARE(w.products().shirt_list()->viewMode(), QListView::ListMode);
        QCOMPARE(w.products().shirt_list()->spacing(), 6);
        QCOMPARE(w.products().shirt_list()->movement(), QListView::Static);
        QCOMPARE(w.products().shirt_list()->iconSize(), QSize(120, 120));
        QCOMPARE(w.products().shirt_list()->gridSize(), QSize(144, 144));
    }

    void undecodable_product_is_listed_with_a_broken_image()
    {
        const QString folder = make_folder(QStringLiteral("broken"), { "a.jpg" });
        // Written after make_folder, so the name passes the product filter while decoding fails.
        QFile broken(folder + QStringLiteral("/b.jpg"));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("this is not a JPEG file");
        broken.close();

        MainWindow w;
        ScriptedPrompter *prompter = install_scripted_prompter(w);
        load_folder(w, *prompter, folder);
        QVERIFY(w.wait_for_thumbnails());
        QCOMPARE(row_texts(*w.products().shirt_list()), QStringList({ "a.jpg", "b.jpg" }));
        // cacheKey identifies one icon, so equal keys prove the row shows the shared broken icon
        // itself.
        const qint64 broken_icon = w.products().product_thumbnails().broken_icon().cacheKey();
        QVERIFY(!w.products().shirt_list()->item(0)->icon().isNull());
        QVERIFY(w.products().shirt_list()->item(0)->icon().cacheKey() != broken_icon);
        QCOMPARE(w.products().shirt_list()->item(1)->icon().cacheKey(), broken_icon);
        // Drawn at the list's size, as a thumbnail would be.
        QCOMPARE(shown_icon_size(w.products().shirt_list()->item(1)), QSize(96, 96));

        // A slider step keeps it.
        w.products().products_size_slider()->setValue(64);
        QVERIFY(w.wait_for_thumbnails());
        QCOMPARE(w.products().shirt_list()->item(1)->icon().cacheKey(), broken_icon);
    }

    void changed_file_is_decoded_again()
    {
        const QString folder = make_folder(QStringLiteral("changing"), { "a.jpg" });
        const QString path = folder + QStringLiteral("/a.jpg");
        MainWindow w;
        ScriptedPrompter *prompter = install_scripted_prompter(w);
        load_folder(w, *prompter, folder);
        QVERIFY(w.wait_for_thumbnails());
        // The first decode gives the 120 x 80 proportions, 96 x 64.
        QCOMPARE(shown_icon_size(w.products().shirt_list()->item(0)), QSize(96, 64));

        // Now tall, and stamped a minute later in case the file system's clock is coarse.
        write_solid_image(path, 80, 160, Qt::green);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // The modification time is moved 60 seconds ahead.
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(60),
                                 QFileDevice::FileModificationTime));
        file.close();

        // At 104 the new 80 x 160 image fits as 52 x 104 (80 * 104 / 160); refitting the old 120 x
        // 80 thumbnail would give 104 x 69, so the file was decoded again.
        w.products().products_size_slider()->setValue(104);
        QVERIFY(w.wait_for_thumbnails());
        QCOMPARE(shown_icon_size(w.products().shirt_list()->item(0)), QSize(52, 104));
    }
};

TARVOLIN_TEST_MAIN(ProductListTest)
#include "tst_product_list.moc"
