// Assigning the active logo to one box, to a slot on every stored product and to a slot on the
// selected products: targets, store and canvas updates, counts, refusals, Undo, and the feedback
// dialog's life.

#include "canvas/canvas_view.h"
#include "canvas/placement_editor.h"
#include "canvas/resizable_rect_item.h"
#include "commands/box_commands.h"
#include "commands/copy_paste_rules.h"
#include "commands/logo_assignment_rules.h"
#include "library/logo_shelf.h"
#include "library/product_browser.h"
#include "shell/main_window.h"

#include "scripted_prompter.h"
#include "test_images.h"
#include "test_main.h"

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <memory>

namespace {

// Set once in initTestCase from the handler that QTest had installed. drop_offscreen_warnings
// calls it for every message it does not drop, so it must be set before any message is logged.
QtMessageHandler previous_handler = nullptr;

// The offscreen platform says what it cannot do every time a feedback dialog shows. Installed
// from initTestCase, because QTest replaces any handler installed before it starts.
void drop_offscreen_warnings(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    // Only these two texts are dropped, matched as substrings. All other messages, QTest's own
    // failures included, still reach the previous handler.
    if (text.contains(QLatin1String("does not support raise()"))
        || text.contains(QLatin1String("does not support propagateSizeHints")))
        return;
    previous_handler(type, context, text);
}

// Finds feedback dialogs by their window title alone, searching all of the window's descendants.
// Each is wrapped in a QPointer, so a test can wait for a dialog to delete itself and see the
// pointer go null.
QList<QPointer<QDialog>> feedback_dialogs(const MainWindow &w)
{
    QList<QPointer<QDialog>> dialogs;
    const QList<QDialog *> children = w.findChildren<QDialog *>();
    for (QDialog *dialog : children) {
        if (dialog->windowTitle() == QLatin1String("Assigning"))
            dialogs.append(dialog);
    }
    return dialogs;
}

// What one feedback dialog showed after its first tick, until it went away.
struct FeedbackRun
{
    // The bar's value when following began, then each later value in the order emitted. A full run
    // reads 20, 40, 60, 80, 100.
    QList<int> values;
    // The label's text at the moment the bar reached 100. It stays empty if the bar never got
    // there.
    QString final_text;
};

// Follows a dialog that has just been shown (its first tick already ran).
std::shared_ptr<FeedbackRun> follow(QDialog *dialog)
{
    // Shared because the lambda connected below holds a copy. The record stays readable after the
    // dialog, its bar and the connection are all gone.
    auto run = std::make_shared<FeedbackRun>();
    auto *bar = dialog->findChild<QProgressBar *>();
    auto *label = dialog->findChild<QLabel *>();
    // A dialog without a bar or a label gives an empty record, so later comparisons of values fail
    // instead of touching a null child.
    if (!bar || !label)
        return run;
    // The first tick has already run when this is called, so its value is taken here rather than
    // from a signal. This is the 20 at the head of the expected list.
    run->values.append(bar->value());
    // The bar is the connection's context, so the connection ends when the bar is destroyed.
    QObject::connect(bar, &QProgressBar::valueChanged, bar, [run, label](int value) {
        run->values.append(value);
        // The text is read only when 100 arrives. A label change made after the last tick is not
        // recorded.
        if (value == 100)
            run->final_text = label->text();
    });
    return run;
}

// Linear search of the scene's boxes. Returns the first box with this slot, or nullptr if no box
// has it.
ResizableRectItem *box_of_slot(const MainWindow &w, int slot_id)
{
    for (ResizableRectItem *box : w.editor().scene_boxes()) {
        if (box->slot_id == slot_id)
            return box;
    }
    return nullptr;
}

// value() gives an empty list for a product with no entry. So "<no record>" covers both an absent
// product and an absent slot. An empty QString means a stored box that has no logo.
QString stored_logo(const MainWindow &w, const QString &product, int slot_id)
{
    for (const PlacementData &record : w.project.placements.value(product)) {
        if (record.slot_id == slot_id)
            return record.logo_path;
    }
    return QStringLiteral("<no record>");
}

} // namespace

// initTestCase writes the image files once into dir, and every test uses them. init and cleanup
// build and destroy a fresh MainWindow around each test function and each data row, so no window
// state carries over.
class TestLogoAssignment : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the test object, so the files written in initTestCase remain for every
    // test.
    QTemporaryDir dir;
    QString product_a, product_b, product_c, product_d, product_e, product_x;
    QString logo_1, logo_2, broken_logo;

    // Replaced in init and reset in cleanup. products_without_the_box_are_given_it also replaces
    // it partway through to check what a new window starts with.
    std::unique_ptr<MainWindow> window;
    // Points into the current window. texts() lists the messages that window would have shown the
    // user; a refusal test expects exactly one entry.
    ScriptedPrompter *prompter = nullptr;

    MainWindow &w() { return *window; }

    // Blocks the list's signals while it is cleared and refilled, so the window does not react to
    // each change. Each row stores the full path under Qt::UserRole and shows only the file name.
    // Rows are kept in the same order as project.shirt_paths.
    void set_products(const QStringList &paths)
    {
        const QSignalBlocker blocker(w().products().shirt_list());
        w().project.shirt_paths = paths;
        w().products().shirt_list()->clear();
        for (const QString &path : paths) {
            auto *item = new QListWidgetItem(QFileInfo(path).fileName());
            item->setData(Qt::UserRole, path);
            w().products().shirt_list()->addItem(item);
        }
    }

    // Clears the selection first, so afterwards exactly the given paths are selected. Each path's
    // row is its index in project.shirt_paths, which matches the list rows only because
    // set_products filled both in the same order.
    void select_products(const QStringList &paths)
    {
        w().products().shirt_list()->clearSelection();
        for (const QString &path : paths)
            w().products()
                    .shirt_list()
                    ->item(static_cast<int>(w().project.shirt_paths.indexOf(path)))
                    ->setSelected(true);
    }

    // Leaves a one-item logo list with that item current. This is the "active logo" the assign
    // commands read.
    void set_active_logo(const QString &path)
    {
        w().logos().logo_list()->clear();
        auto *item = new QListWidgetItem(QFileInfo(path).fileName());
        item->setData(Qt::UserRole, path);
        w().logos().logo_list()->addItem(item);
        w().logos().logo_list()->setCurrentRow(0);
    }

    // Slot n is centred at (40n + 60, 80): slot 1 at (100, 80), slot 3 at (180, 80). Centres are
    // 40 apart and boxes 30 wide, so boxes of different slots never overlap. Rotation is always 0.
    void box(int slot_id, const QString &logo = QString(), bool select = false)
    {
        w().add_placement_item(QPointF(40.0 * slot_id + 60, 80), QSizeF(30, 40), logo, 0.0, slot_id,
                               select);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Installed here rather than before QTest starts, as the comment above the handler
        // explains. The returned handler is the one that gets forwarded to.
        previous_handler = qInstallMessageHandler(drop_offscreen_warnings);
        QVERIFY(dir.isValid());
        // The folder must exist before d.png is written into it. d then sits in a different folder
        // from the other products.
        QVERIFY(QDir(dir.path()).mkdir("earlier"));
        product_a = write_solid_image(dir.filePath("a.png"), 400, 300, Qt::white);
        product_b = write_solid_image(dir.filePath("b.png"), 400, 300, Qt::lightGray);
        product_c = write_solid_image(dir.filePath("c.png"), 400, 300, Qt::gray);
        product_e = write_solid_image(dir.filePath("e.png"), 400, 300, Qt::darkGray);
        product_x = write_solid_image(dir.filePath("x.png"), 400, 300, Qt::cyan);
        product_d = write_solid_image(dir.filePath("earlier/d.png"), 400, 300, Qt::yellow);
        logo_1 = write_solid_image(dir.filePath("logo1.png"), 60, 30, Qt::red);
        logo_2 = write_solid_image(dir.filePath("logo2.png"), 30, 60, Qt::blue);
        broken_logo = dir.filePath("broken.png");
        QFile broken(broken_logo);
        QVERIFY(broken.open(QIODevice::WriteOnly));
        // The standard PNG signature followed by plain text. The file exists and looks like a PNG,
        // but it cannot be decoded as an image.
        broken.write("\x89PNG\r\n\x1a\nnot really a png");
    }

    void init()
    {
        // A new window for each test, with the scripted prompter installed before any command
        // runs, so no message box can block the test.
        window = std::make_unique<MainWindow>();
        prompter = install_scripted_prompter(*window);
    }

    void cleanup()
    {
        // The window goes first, so dialogs parented to it go with it before the deferred deletes
        // are flushed.
        window.reset();
        prompter = nullptr;
        // Closed feedback dialogs delete themselves later; let that happen between tests.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // ---- Store rules ----

    void selected_products_status_data()
    {
        // These four counts are passed, in this order, as the brace-initialised argument of
        // selected_products_status.
        QTest::addColumn<int>("updated");
        QTest::addColumn<int>("lacking");
        QTest::addColumn<int>("added");
        QTest::addColumn<int>("unreadable");
        QTest::addColumn<QString>("text");

        // With nothing lacking, added or unreadable, only the first sentence appears.
        QTest::newRow("all had the slot")
                << 3 << 0 << 0 << 0 << "Assigned logo to 3 selected product(s).";
        QTest::newRow("some lacked it") << 1 << 2 << 0 << 0
                                        << "Assigned logo to 1 selected product(s). 2 selected "
                                           "product(s) lacked that slot.";
        QTest::newRow("none had it") << 0 << 1 << 0 << 0
                                     << "Assigned logo to 0 selected product(s). 1 selected "
                                        "product(s) lacked that slot.";
        // The assigned count is updated plus added: 2 + 3 gives "5 selected product(s)". The added
        // count then gets a sentence of its own.
        QTest::newRow("some given the box")
                << 2 << 0 << 3 << 0
                << "Assigned logo to 5 selected product(s). Added the box to 3 of them.";
        // 1 + 2 gives 3 assigned. The unreadable count adds a third sentence, and the lacking
        // sentence is left out because lacking is 0.
        QTest::newRow("a photo that could not be read")
                << 1 << 0 << 2 << 1
                << "Assigned logo to 3 selected product(s). Added the box to 2 of them. 1 "
                   "product photo(s) could not be read to add the box.";
    }

    void selected_products_status()
    {
        QFETCH(int, updated);
        QFETCH(int, lacking);
        QFETCH(int, added);
        QFETCH(int, unreadable);
        QFETCH(QString, text);
        QCOMPARE(::selected_products_status({ updated, lacking, added, unreadable }), text);
    }

    void all_products_status_data()
    {
        QTest::addColumn<int>("slot");
        QTest::addColumn<int>("updated");
        QTest::addColumn<int>("added");
        QTest::addColumn<int>("unreadable");
        QTest::addColumn<QString>("text");

        // The "across" count is updated plus added. Here it is 4 + 0, with no clause about added
        // boxes.
        QTest::newRow("none added")
                << 1 << 4 << 0 << 0 << "Assigned logo to slot 1 across 4 shirt(s)";
        // 1 updated + 3 added gives "across 4 shirt(s)", and the added boxes get a clause after a
        // comma.
        QTest::newRow("some added")
                << 2 << 1 << 3 << 0
                << "Assigned logo to slot 2 across 4 shirt(s), adding the box to 3 of them";
        // 0 + 1 gives "across 1". The unreadable photos follow after a semicolon, with no full
        // stop at the end.
        QTest::newRow("photos that could not be read")
                << 3 << 0 << 1 << 2
                << "Assigned logo to slot 3 across 1 shirt(s), adding the box to 1 of them; 2 "
                   "product photo(s) could not be read to add the box";
    }

    void all_products_status()
    {
        QFETCH(int, slot);
        QFETCH(int, updated);
        QFETCH(int, added);
        QFETCH(int, unreadable);
        QFETCH(QString, text);
        QCOMPARE(::all_products_status(slot, updated, added, unreadable), text);
    }

    void choice_names()
    {
        // Each of the three choices must survive a round trip from value to name and back.
        for (const MissingBoxes choice : { MissingBoxes::Skip, MissingBoxes::AddRelativeToPhoto,
                                           MissingBoxes::AddRelativeToGarment })
            QCOMPARE(missing_boxes_named(missing_boxes_name(choice)), choice);
        // An empty name, or a name outside the three, gives nullopt rather than falling back to a
        // default choice.
        QCOMPARE(missing_boxes_named(QString()), std::nullopt);
        QCOMPARE(missing_boxes_named(QStringLiteral("Garment")), std::nullopt);
    }

    void added_slot_box_data()
    {
        QTest::addColumn<int>("how");
        QTest::addColumn<QSizeF>("photo");
        QTest::addColumn<QRectF>("garment");
        QTest::addColumn<bool>("given");
        QTest::addColumn<QPointF>("center");
        QTest::addColumn<QSizeF>("size");

        // The enum travels through an int column and is cast back with MissingBoxes(how) when the
        // row is run.
        const int photo_rule = int(MissingBoxes::AddRelativeToPhoto);
        const int garment_rule = int(MissingBoxes::AddRelativeToGarment);
        // The source box: centre (150, 120), 40 x 30, on a 400 x 300 photo whose garment is
        // (100, 60) 200 x 150: a quarter across the garment, 0.4 down it.
        QTest::newRow("photo, same size") << photo_rule << QSizeF(400, 300) << QRectF() << true
                                          << QPointF(150, 120) << QSizeF(40, 30);
        // Photo rule, 640 x 360: every value scales by its own axis. The centre is 150·640/400 =
        // 240 and 120·360/300 = 144, and the size is 40·1.6 = 64 by 30·1.2 = 36.
        QTest::newRow("photo, another size") << photo_rule << QSizeF(640, 360) << QRectF() << true
                                             << QPointF(240, 144) << QSizeF(64, 36);
        // Garment rule: 225 = 200 + 0.25·100 and 180 = 120 + 0.4·150. Both sides scale by the
        // ratio of garment widths, 100/200, so 40 x 30 becomes 20 x 15 even though the heights are
        // equal.
        QTest::newRow("garment, half as wide")
                << garment_rule << QSizeF(400, 300) << QRectF(200, 120, 100, 150) << true
                << QPointF(225, 180) << QSizeF(20, 15);
        // 160 = 0.25·640 and 144 = 0.4·360. Both sides use the width ratio 640/200 = 3.2, giving
        // 128 x 96 and keeping the box's shape, not 3.2 by 2.4.
        QTest::newRow("garment, the whole photo standing in")
                << garment_rule << QSizeF(640, 360) << QRectF(0, 0, 640, 360) << true
                << QPointF(160, 144) << QSizeF(128, 96);
        // 5 = 0.25·20 and 8 = 0.4·20. The scaled size of 4 x 3 is raised to PASTE_MIN_SIDE on both
        // sides.
        QTest::newRow("garment, tiny: the smallest pasted side")
                << garment_rule << QSizeF(400, 300) << QRectF(0, 0, 20, 20) << true << QPointF(5, 8)
                << QSizeF(PASTE_MIN_SIDE, PASTE_MIN_SIDE);
        // Skip gives no box, even though the photo and garment are valid.
        QTest::newRow("skip") << int(MissingBoxes::Skip) << QSizeF(400, 300)
                              << QRectF(0, 0, 400, 300) << false << QPointF() << QSizeF();
        // An empty photo size stands for a photo that could not be read, and no box is given.
        QTest::newRow("photo that could not be read")
                << photo_rule << QSizeF() << QRectF() << false << QPointF() << QSizeF();
    }

    void added_slot_box()
    {
        QFETCH(int, how);
        QFETCH(QSizeF, photo);
        QFETCH(QRectF, garment);
        QFETCH(bool, given);
        QFETCH(QPointF, center);
        QFETCH(QSizeF, size);

        // The same centre, size and garment as the data rows' comment. Rotation, print settings,
        // variant and an old logo are set so the test can check which are carried over and which
        // are replaced.
        PlacementData source { 4,    QPointF(150, 120), QSizeF(40, 30),
                               15.0, "/logos/old.png",  PrintSettings { Finish::Fabric, 70, 80 } };
        source.variant = VariantPin::Dark;
        // The first argument bundles the source record with its own photo size and garment box.
        // The remaining arguments describe the target product and the new logo.
        const std::optional<PlacementData> box
                = ::added_slot_box({ source, QSizeF(400, 300), QRectF(100, 60, 200, 150) },
                                   MissingBoxes(how), photo, garment, "/logos/new.png");
        QCOMPARE(box.has_value(), given);
        if (!box)
            return;
        // Checked within 1e-9 so that a value off by rounding still fails only if it is really
        // wrong.
        QVERIFY(std::abs(box->center.x() - center.x()) < 1e-9);
        QVERIFY(std::abs(box->center.y() - center.y()) < 1e-9);
        QVERIFY(std::abs(box->size.width() - size.width()) < 1e-9);
        QVERIFY(std::abs(box->size.height() - size.height()) < 1e-9);
        // Slot, rotation, print settings and variant come from the source. Only the logo path is
        // replaced.
        QCOMPARE(box->slot_id, 4);
        QCOMPARE(box->logo_path, QStringLiteral("/logos/new.png"));
        QCOMPARE(box->rotation, 15.0);
        QCOMPARE(box->print, source.print);
        QCOMPARE(box->variant, VariantPin::Dark);
    }

    void store_assignment_touches_only_the_slot_and_creates_no_entry()
    {
        const PlacementData one { 1, QPointF(1, 1), QSizeF(2, 2), 0.0, "old", PrintSettings {} };
        const PlacementData two { 2, QPointF(3, 3), QSizeF(2, 2), 5.0, "keep", PrintSettings {} };
        // "a" has slots 1 and 2, "b" has slot 2 only, and "empty" has an entry with no boxes.
        PlacementStore store { { "a", { one, two } }, { "b", { two } }, { "empty", {} } };

        // Only "a" has slot 1. "b" and the name missing from the store lack it, which gives the
        // counts 1 and 2.
        const SelectedProductsAssignment result
                = assign_logo_to_slot_on(store, { "a", "b", "never shown" }, 1, "new");
        QCOMPARE(result, (SelectedProductsAssignment { 1, 2 }));
        // A product without an entry is counted but gets no entry created for it.
        QVERIFY(!store.contains("never shown"));
        QCOMPARE(store.value("a").at(0).logo_path, QStringLiteral("new"));
        // Only the slot 1 record is changed; the slot 2 record of "a" is untouched.
        QCOMPARE(store.value("a").at(1), two);
        QCOMPARE(store.value("b"), QList<PlacementData> { two });

        // Products without the slot, each once, an entry without boxes and no entry included.
        QCOMPARE(products_lacking_slot(store, { "a", "b", "never shown", "b", "empty" }, 1),
                 (QStringList { "b", "never shown", "empty" }));

        // Both "a" and "b" have slot 2, so 2 records change. The store's size stays 3, and the
        // slot 1 logo given just before is not touched.
        QCOMPARE(assign_logo_to_slot_everywhere(store, 2, "all"), 2);
        QCOMPARE(store.value("a").at(0).logo_path, QStringLiteral("new"));
        QCOMPARE(store.value("b").at(0).logo_path, QStringLiteral("all"));
        QCOMPARE(store.size(), 3);
    }

    // ---- Assign Active Logo ----

    void assign_goes_to_the_last_selected_box_after_a_click_on_empty_canvas()
    {
        // Shown and exposed because the mouse clicks below go through the real viewport.
        w().show();
        QVERIFY(QTest::qWaitForWindowExposed(&w()));
        QVERIFY(w().load_shirt_image(product_a));
        box(1);
        box(2);
        box(3);
        // Preview is turned on so that the assigned box can be checked for preview_enabled.
        w().toggle_preview(true);
        set_active_logo(logo_1);
        QGraphicsView &view = *w().editor().view();

        ResizableRectItem *second = box_of_slot(w(), 2);
        // Clicks the middle of the slot 2 box, mapped from scene to viewport coordinates. The
        // second click, at (300, 250), lies outside every box, which span y 60 to 100. It clears
        // the selection, yet the editor still remembers slot 2 as the last selected box.
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {},
                          view.mapFromScene(second->mapToScene(second->rect().center())));
        QVERIFY(second->isSelected());
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {},
                          view.mapFromScene(QPointF(300, 250)));
        QVERIFY(w().editor().scene()->selectedItems().isEmpty());
        // Recorded so that exactly one new undo entry can be checked.
        const int snapshots = static_cast<int>(w().editor().undo_stack().size());

        w().assign_active_logo();
        QVERIFY(prompter->texts().isEmpty());
        QCOMPARE(second->logo_path, logo_1);
        QVERIFY(second->logo_pixmap_original && !second->logo_pixmap_original->isNull());
        QVERIFY(second->preview_enabled);
        // The assigned box's pen is expected to be its slot's colour at width 2.
        QCOMPARE(second->pen(), QPen(w().slot_color(2), 2));
        QVERIFY(box_of_slot(w(), 1)->logo_path.isEmpty());
        QVERIFY(box_of_slot(w(), 3)->logo_path.isEmpty());
        QCOMPARE(w().statusBar()->currentMessage(),
                 QStringLiteral("Assigned logo to selected placement"));
        // The store hears of it only at the next save.
        QVERIFY(!w().project.placements.contains(product_a));
        QCOMPARE(w().editor().undo_stack().size(), snapshots + 1);

        // Undo restores the canvas: the same three boxes, with slot 2 empty again.
        w().undo_last_action();
        QCOMPARE(w().editor().scene_boxes().size(), 3);
        QVERIFY(box_of_slot(w(), 2)->logo_path.isEmpty());
    }

    void assign_falls_back_to_the_first_selected_box()
    {
        QVERIFY(w().load_shirt_image(product_a));
        box(1);
        box(2, QString(), true);
        set_active_logo(logo_1);
        // A last selected box that has left the scene no longer counts.
        auto detached = std::make_unique<ResizableRectItem>(QRectF(-5, -5, 10, 10), QString(), 9);
        w().editor().set_last_selected_item(detached.get());

        // The remembered box is not in the scene, so the logo goes to slot 2, the selected box.
        w().assign_active_logo();
        QCOMPARE(box_of_slot(w(), 2)->logo_path, logo_1);
        QVERIFY(box_of_slot(w(), 1)->logo_path.isEmpty());
        QVERIFY(detached->logo_path.isEmpty());
    }

    void undecodable_logo_is_assigned_without_preview()
    {
        QVERIFY(w().load_shirt_image(product_a));
        box(1, logo_1, true);
        QVERIFY(box_of_slot(w(), 1)->logo_pixmap_original);
        set_active_logo(broken_logo);

        // An undecodable logo is not refused, and no message is shown.
        w().assign_active_logo();
        QVERIFY(prompter->texts().isEmpty());
        ResizableRectItem *target = box_of_slot(w(), 1);
        QCOMPARE(target->logo_path, broken_logo);
        // The path is stored anyway. The old logo_1 image is cleared rather than kept.
        QVERIFY(!target->logo_pixmap_original || target->logo_pixmap_original->isNull());
        QVERIFY(target->logo_item->pixmap().isNull());
    }

    // ---- Assign Active Logo To All ----

    void assign_to_all_data()
    {
        QTest::addColumn<bool>("earlier_folder");
        QTest::addColumn<int>("count");
        // Slot 1 is on a, b and c. e lacks it and x was never shown, so the count is 3.
        QTest::newRow("one folder") << false << 3;
        // d was stored under an earlier product list. It still counts, giving 4, so the command
        // reaches stored products outside the current list.
        QTest::newRow("with a product of an earlier folder") << true << 4;
    }

    void assign_to_all()
    {
        QFETCH(bool, earlier_folder);
        QFETCH(int, count);

        // Loading d while it is the only product stores its slot 1 box before the list is
        // replaced.
        if (earlier_folder) {
            set_products({ product_d });
            QVERIFY(w().load_shirt_image(product_d));
            box(1);
        }
        set_products({ product_a, product_b, product_c, product_e, product_x });
        QVERIFY(w().load_shirt_image(product_a));
        box(1);
        QVERIFY(w().load_shirt_image(product_b));
        box(1);
        box(3, logo_2);
        QVERIFY(w().load_shirt_image(product_e)); // lacks slot 1
        box(2);
        // c is loaded last, so it is the product on the canvas, and its slot 1 box is the one
        // selected.
        QVERIFY(w().load_shirt_image(product_c)); // current, product_x never shown
        box(1);
        box(2, logo_2);
        box_of_slot(w(), 1)->setSelected(true);
        set_active_logo(logo_1);
        // Snapshot taken to check that one Undo restores each product's stored boxes.
        const PlacementStore store_before = w().project.placements;

        w().assign_active_logo_selection_to_all_shirts();
        QVERIFY(prompter->texts().isEmpty());
        QCOMPARE(w().statusBar()->currentMessage(),
                 QStringLiteral("Assigned logo to slot 1 across %1 shirt(s)").arg(count));
        QCOMPARE(stored_logo(w(), product_a, 1), logo_1);
        QCOMPARE(stored_logo(w(), product_b, 1), logo_1);
        QCOMPARE(stored_logo(w(), product_c, 1), logo_1);
        QCOMPARE(stored_logo(w(), product_b, 3), logo_2);
        QCOMPARE(stored_logo(w(), product_c, 2), logo_2);
        // e's slot 2 box had no logo and is left alone.
        QCOMPARE(stored_logo(w(), product_e, 2), QString());
        if (earlier_folder)
            QCOMPARE(stored_logo(w(), product_d, 1), logo_1);
        // A product never shown has no entry, and assigning to all does not create one.
        QVERIFY(!w().project.placements.contains(product_x));
        QCOMPARE(box_of_slot(w(), 1)->logo_path, logo_1);
        QVERIFY(box_of_slot(w(), 1)->logo_pixmap_original);
        QCOMPARE(box_of_slot(w(), 2)->logo_path, logo_2);

        // Undo keeps c on the canvas and restores both the canvas and the stored records.
        w().undo_last_action();
        QVERIFY(prompter->texts().isEmpty());
        QCOMPARE(w().editor().current_image_path(), product_c);
        QVERIFY(box_of_slot(w(), 1)->logo_path.isEmpty());
        QCOMPARE(box_of_slot(w(), 2)->logo_path, logo_2);
        QCOMPARE(w().project.placements.value(product_a), store_before.value(product_a));
        QCOMPARE(w().project.placements.value(product_b), store_before.value(product_b));
        QCOMPARE(w().project.placements.value(product_d), store_before.value(product_d));
    }

    // ---- Assign Active Logo to Selected Products ----

    void assign_to_selected_products_data()
    {
        QTest::addColumn<QStringList>("selected");
        QTest::addColumn<QString>("status");

        // b lacks slot 1, c was never shown; x, the product on the canvas, is not selected.
        QTest::newRow("one lacking, one never shown") << QStringList {
            "a", "b", "c"
        } << "Assigned logo to 1 selected product(s). 2 selected product(s) lacked that slot.";
        QTest::newRow("all have the slot")
                << QStringList { "a" } << "Assigned logo to 1 selected product(s).";
    }

    void assign_to_selected_products()
    {
        QFETCH(QStringList, selected);
        QFETCH(QString, status);
        // Maps the letters used in the data rows to the product files made in initTestCase.
        const QMap<QString, QString> by_name {
            { "a", product_a }, { "b", product_b }, { "c", product_c }, { "x", product_x }
        };

        // a has slots 1 and 2 (with logo_2 on slot 2), b has slot 2 only, c is never loaded, and x
        // ends up on the canvas with slot 1 selected.
        set_products({ product_a, product_b, product_c, product_x });
        QVERIFY(w().load_shirt_image(product_a));
        box(1);
        box(2, logo_2);
        QVERIFY(w().load_shirt_image(product_b));
        box(2);
        QVERIFY(w().load_shirt_image(product_x));
        box(1, QString(), true);
        QCOMPARE(w().editor().last_selected_item(), box_of_slot(w(), 1));
        // An earlier recorded change, which Undo must leave in place.
        set_active_logo(logo_2);
        // This first assignment puts logo_2 on x's slot 1 and leaves one undo entry.
        w().assign_active_logo();
        QCOMPARE(w().editor().undo_stack().size(), 1);
        const PlacementStore store_before = w().project.placements;

        QStringList paths;
        for (const QString &name : selected)
            paths.append(by_name.value(name));
        select_products(paths);
        set_active_logo(logo_1);
        // x is on the canvas but not among the selected products.
        w().assign_active_logo_to_selected_products();
        QVERIFY(prompter->texts().isEmpty());
        QCOMPARE(w().statusBar()->currentMessage(), status);
        QCOMPARE(stored_logo(w(), product_a, 1), logo_1);
        QCOMPARE(stored_logo(w(), product_a, 2), logo_2);
        QCOMPARE(stored_logo(w(), product_b, 2), QString());
        // c counts as lacking the slot but gets no entry.
        QVERIFY(!w().project.placements.contains(product_c));
        // The canvas follows although its product is not selected.
        QCOMPARE(box_of_slot(w(), 1)->logo_path, logo_1);
        QVERIFY(box_of_slot(w(), 1)->logo_pixmap_original);
        // The assignment adds exactly one undo entry on top of the earlier one.
        QCOMPARE(w().editor().undo_stack().size(), 2);

        // Undo takes back this assignment only; the earlier one stays.
        w().undo_last_action();
        // The first Undo brings back logo_2, not an empty slot. The second Undo then removes that.
        QCOMPARE(w().editor().current_image_path(), product_x);
        QCOMPARE(box_of_slot(w(), 1)->logo_path, logo_2);
        QCOMPARE(w().project.placements.value(product_a), store_before.value(product_a));
        QCOMPARE(w().editor().undo_stack().size(), 1);
        w().undo_last_action();
        QVERIFY(box_of_slot(w(), 1)->logo_path.isEmpty());
        QVERIFY(prompter->texts().isEmpty());
    }

    // Here the assignment is the first recorded change, with nothing on the undo stack before it.
    void assign_to_selected_products_with_empty_history_can_be_undone()
    {
        set_products({ product_a });
        QVERIFY(w().load_shirt_image(product_a));
        box(1, QString(), true);
        select_products({ product_a });
        set_active_logo(logo_1);
        w().assign_active_logo_to_selected_products();
        QCOMPARE(box_of_slot(w(), 1)->logo_path, logo_1);

        // Undo restores both the canvas and the store.
        w().undo_last_action();
        QVERIFY(prompter->texts().isEmpty());
        QVERIFY(box_of_slot(w(), 1)->logo_path.isEmpty());
        // An empty QString, not "<no record>": a's slot 1 record is still stored, only without a
        // logo.
        QCOMPARE(stored_logo(w(), product_a, 1), QString());
    }

    // ---- Products without the box ----

    void products_without_the_box_are_given_it_data()
    {
        QTest::addColumn<bool>("to_all");
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QString>("status");
        // x and y hold the expected centre, and width and height the expected size.
        QTest::addColumn<QRectF>("on_e"); // centre and size of the box e is given
        QTest::addColumn<QRectF>("on_wide");

        // e's garment is (0.5, 0.4, 0.25, 0.5) of 400 x 300, that is (200, 120, 100, 150), which
        // gives (225, 180) 20 x 15 as in added_slot_box. wide has no garment, so its whole photo
        // stands in. a and b are updated and e and wide get the box: 4 shirts, 2 added.
        QTest::newRow("to all, relative to the garment")
                << true << "garment"
                << "Assigned logo to slot 1 across 4 shirt(s), adding the box to 2 of them"
                << QRectF(225, 180, 20, 15) << QRectF(160, 144, 128, 96);
        // Only e and wide are selected, and both lack slot 1. e is the same size as a and keeps
        // (150, 120) 40 x 30; wide scales to (240, 144) 64 x 36.
        QTest::newRow("selected products, relative to the photo")
                << false << "photo"
                << "Assigned logo to 2 selected product(s). Added the box to 2 of them."
                << QRectF(150, 120, 40, 30) << QRectF(240, 144, 64, 36);
    }

    void products_without_the_box_are_given_it()
    {
        QFETCH(bool, to_all);
        QFETCH(QString, choice);
        QFETCH(QString, status);
        QFETCH(QRectF, on_e);
        QFETCH(QRectF, on_wide);
        using Source = PlacementEditor::GarmentSource;

        const QString wide = write_solid_image(dir.filePath("wide.png"), 640, 360, Qt::magenta);
        set_products({ product_a, product_b, product_e, wide });
        QVERIFY(w().load_shirt_image(product_b));
        box(1);
        QVERIFY(w().load_shirt_image(product_e)); // lacks slot 1; wide was never shown
        box(2, logo_2);
        QVERIFY(w().load_shirt_image(product_a));
        // The source box matches added_slot_box's source: centre (150, 120), 40 x 30, rotation 15.
        // It is selected, so it is the one picked.
        w().add_placement_item(QPointF(150, 120), QSizeF(40, 30), QString(), 15.0, 1, true);
        // The garment is given as fractions of the photo. A nullopt result means it was accepted.
        QVERIFY(!w().editor().set_garment({ product_a }, QRectF(0.25, 0.2, 0.5, 0.5),
                                          Source::Detection));
        QVERIFY(!w().editor().set_garment({ product_e }, QRectF(0.5, 0.4, 0.25, 0.5),
                                          Source::Detection));
        // The choice, made in the Edit menu.
        auto *entry = w().findChild<QAction *>("products_without_the_box_" + choice);
        QVERIFY(entry && entry->isCheckable() && !entry->isChecked());
        entry->trigger();
        QVERIFY(entry->isChecked());
        QVERIFY(!w().findChild<QAction *>("products_without_the_box_skip")->isChecked());
        if (!to_all)
            select_products({ product_e, wide });
        set_active_logo(logo_1);
        const PlacementStore store_before = w().project.placements;
        const qsizetype depth = w().editor().undo_stack().size();

        if (to_all)
            w().assign_active_logo_selection_to_all_shirts();
        else
            w().assign_active_logo_to_selected_products();
        QVERIFY(prompter->texts().isEmpty());
        QCOMPARE(w().statusBar()->currentMessage(), status);
        // Checks the first slot 1 record of a product against the expected centre and size, within
        // 1e-6. The rotation of 15 must have been carried over and logo_1 set.
        const auto given = [&](const QString &product, const QRectF &expected) {
            const QList<PlacementData> boxes = w().project.placements.value(product);
            for (const PlacementData &record : boxes) {
                if (record.slot_id != 1)
                    continue;
                return std::abs(record.center.x() - expected.x()) < 1e-6
                        && std::abs(record.center.y() - expected.y()) < 1e-6
                        && std::abs(record.size.width() - expected.width()) < 1e-6
                        && std::abs(record.size.height() - expected.height()) < 1e-6
                        && record.rotation == 15.0 && record.logo_path == logo_1;
            }
            return false;
        };
        QVERIFY(given(product_e, on_e));
        QVERIFY(given(wide, on_wide));
        QCOMPARE(stored_logo(w(), product_e, 2), logo_2);
        // b has slot 1 but is not selected in the selected-products row, so it keeps its empty
        // logo there.
        QCOMPARE(stored_logo(w(), product_b, 1), to_all ? logo_1 : QString());
        QCOMPARE(box_of_slot(w(), 1)->logo_path, logo_1);
        // Added boxes go into the store only. The canvas of a still holds its one box.
        QCOMPARE(w().scene_placements().size(), 1);

        // One undo step takes the boxes given back with the logos.
        QCOMPARE(w().editor().undo_stack().size(), depth + 1);
        w().undo_last_action();
        QCOMPARE(w().editor().current_image_path(), product_a);
        QCOMPARE(w().project.placements.value(product_e), store_before.value(product_e));
        QCOMPARE(w().project.placements.value(product_b), store_before.value(product_b));
        // wide had no entry before, so Undo removes it rather than leaving it empty.
        QVERIFY(!w().project.placements.contains(wide));
        QVERIFY(box_of_slot(w(), 1)->logo_path.isEmpty());

        // The choice stays for the next window; Skip Them puts the default back.
        window = std::make_unique<MainWindow>();
        prompter = install_scripted_prompter(*window);
        // The new window starts with the choice made in the previous window still checked.
        QVERIFY(w().findChild<QAction *>("products_without_the_box_" + choice)->isChecked());
        w().findChild<QAction *>("products_without_the_box_skip")->trigger();
        QCOMPARE(w().commands().missing_boxes(), MissingBoxes::Skip);
    }

    // ---- Refusals ----

    void refusals_data()
    {
        // 0 is Assign Active Logo, 1 is To All Shirts, and 2 is To Selected Products, as in the
        // switch below.
        QTest::addColumn<int>("command");
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("dialog");

        const QString no_logo = "Select a logo first.";
        const QString no_box = "Select a placement first.";
        // Without a logo, no command shows a feedback dialog. The other refusals come after their
        // dialog has already appeared.
        for (int command = 0; command < 3; ++command)
            QTest::addRow("command %d without a logo", command)
                    << command << "no logo" << no_logo << false;
        QTest::newRow("one box, never selected") << 0 << "no box" << no_box << true;
        QTest::newRow("to all, never selected") << 1 << "no box" << no_box << true;
        QTest::newRow("to all, last selected box gone") << 1 << "detached" << no_box << true;
        QTest::newRow("selected products, none selected")
                << 2 << "no products"
                << "Select one or more products in the list first." << true;
        QTest::newRow("selected products, no box either")
                << 2 << "nothing"
                << "Select one or more products in the list first." << true;
        // No fallback to a box that is merely selected.
        QTest::newRow("selected products, box selected but not picked")
                << 2 << "detached"
                << "Select a placement on any selected product first." << true;
    }

    void refusals()
    {
        QFETCH(int, command);
        QFETCH(QString, situation);
        QFETCH(QString, message);
        QFETCH(bool, dialog);

        // b stores slot 1 with logo_2, and a is on the canvas with slots 1 and 2.
        set_products({ product_a, product_b });
        QVERIFY(w().load_shirt_image(product_b));
        box(1, logo_2);
        QVERIFY(w().load_shirt_image(product_a));
        box(1);
        box(2);
        auto detached = std::make_unique<ResizableRectItem>(QRectF(-5, -5, 10, 10), QString(), 1);
        // Each situation leaves out exactly one precondition, so the expected message can have
        // only one cause. In "nothing", neither products nor a box are selected.
        if (situation != "no logo")
            set_active_logo(logo_1);
        if (situation == "no box" || situation == "detached" || situation == "no logo")
            select_products({ product_a, product_b });
        if (situation == "detached") {
            if (command == 2)
                box_of_slot(w(), 2)->setSelected(true);
            w().editor().set_last_selected_item(detached.get());
        }
        if (situation == "no logo" || situation == "no products")
            box_of_slot(w(), 1)->setSelected(true);
        // Snapshots used to prove that a refusal changes nothing.
        const PlacementStore store_before = w().project.placements;
        const QList<PlacementData> canvas_before = w().scene_placements();
        const QString status_before = w().statusBar()->currentMessage();

        switch (command) {
        case 0: w().assign_active_logo(); break;
        case 1: w().assign_active_logo_selection_to_all_shirts(); break;
        default: w().assign_active_logo_to_selected_products(); break;
        }

        // Exactly one message, and it must be the expected one.
        QCOMPARE(prompter->texts(), QStringList { message });
        QCOMPARE(w().project.placements, store_before);
        QCOMPARE(w().scene_placements(), canvas_before);
        QCOMPARE(w().statusBar()->currentMessage(), status_before);
        // A refused command records no undo entry.
        QVERIFY(w().editor().undo_stack().isEmpty());
        QVERIFY(detached->logo_path.isEmpty());

        const QList<QPointer<QDialog>> dialogs = feedback_dialogs(w());
        QCOMPARE(dialogs.size(), dialog ? 1 : 0);
        if (dialog) {
            // Refused after it was shown, the dialog still runs to its end.
            const std::shared_ptr<FeedbackRun> run = follow(dialogs.first());
            // Waits, running the event loop, until the dialog has deleted itself.
            QTRY_VERIFY(dialogs.first().isNull());
            QCOMPARE(run->values, (QList<int> { 20, 40, 60, 80, 100 }));
            QCOMPARE(run->final_text, QStringLiteral("Logos Assigned!"));
        }
    }

    // ---- Feedback dialog ----

    void two_quick_commands_run_two_dialogs()
    {
        QVERIFY(w().load_shirt_image(product_a));
        box(1, QString(), true);
        set_active_logo(logo_1);

        // Run back to back without the event loop in between, so both dialogs are alive at once.
        w().assign_active_logo();
        w().assign_active_logo_selection_to_all_shirts();
        const QList<QPointer<QDialog>> dialogs = feedback_dialogs(w());
        QCOMPARE(dialogs.size(), 2);
        QList<std::shared_ptr<FeedbackRun>> runs;
        for (const QPointer<QDialog> &dialog : dialogs) {
            QVERIFY(dialog->isVisible());
            QVERIFY(!dialog->isModal());
            QVERIFY(dialog->windowFlags().testFlag(Qt::Tool));
            QCOMPARE(dialog->parentWidget(), &w());
            // The margins are 16 left and right, 12 top and bottom.
            QCOMPARE(dialog->layout()->contentsMargins(), QMargins(16, 12, 16, 12));
            auto *label = dialog->findChild<QLabel *>();
            auto *bar = dialog->findChild<QProgressBar *>();
            QVERIFY(label && bar);
            QCOMPARE(label->text(), QStringLiteral("Assigning logos..."));
            QCOMPARE(bar->minimum(), 0);
            QCOMPARE(bar->maximum(), 100);
            QVERIFY(!bar->isTextVisible());
            runs.append(follow(dialog));
        }

        // Both dialogs must finish their own five ticks. Neither cuts the other short.
        QTRY_VERIFY(dialogs.at(0).isNull() && dialogs.at(1).isNull());
        for (const std::shared_ptr<FeedbackRun> &run : std::as_const(runs)) {
            QCOMPARE(run->values, (QList<int> { 20, 40, 60, 80, 100 }));
            QCOMPARE(run->final_text, QStringLiteral("Logos Assigned!"));
        }
    }

    void pending_dialog_outlived_by_nothing()
    {
        // A dialog closed early and a window destroyed mid-animation: no tick may reach either.
        QVERIFY(w().load_shirt_image(product_a));
        box(1, QString(), true);
        set_active_logo(logo_1);
        w().assign_active_logo();
        QList<QPointer<QDialog>> dialogs = feedback_dialogs(w());
        QCOMPARE(dialogs.size(), 1);
        // Closing it early leads to its deletion, which the QPointer shows.
        dialogs.first()->close();
        QTRY_VERIFY(dialogs.first().isNull());

        w().assign_active_logo();
        w().assign_active_logo();
        dialogs = feedback_dialogs(w());
        QCOMPARE(dialogs.size(), 2);
        // Destroying the window takes both child dialogs with it at once, without waiting for the
        // event loop.
        window.reset();
        QVERIFY(dialogs.at(0).isNull() && dialogs.at(1).isNull());
        // Runs the event loop for 700 ms, so any tick still scheduled comes due after the dialogs
        // and the window are gone.
        QTest::qWait(700);
    }
};

TARVOLIN_TEST_MAIN(TestLogoAssignment)
#include "tst_logo_assignment.moc"
