// Placement records, slot numbers and colours, and the placement store: boxes read into records,
// stored in slot order when the product is left, and re-created when it is shown again.

#include "canvas/canvas_view.h"
#include "canvas/placement_editor.h"
#include "canvas/resizable_rect_item.h"
#include "library/logo_shelf.h"
#include "model/placement.h"
#include "placement_text.h"
#include "scripted_prompter.h"
#include "shell/main_window.h"
#include "test_images.h"
#include "test_main.h"

#include <QFile>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>
#include <set>

namespace {

// Copies each record's slot number in the records' own order, so a stored list can be checked for
// its ordering, as in {1, 2, 2, 3}; an empty list gives an empty result.
QList<int> slots_of(const QList<PlacementData> &records)
{
    QList<int> slots;
    for (const PlacementData &record : records)
        slots.append(record.slot_id);
    return slots;
}

// Positions are compared to a thousandth of a pixel: they go through a rotation matrix.
bool same_place(const QPointF &a, const QPointF &b)
{
    // Each axis is checked on its own with a strict bound, so points 0.0009 apart in both x and y
    // still count as the same place.
    return qAbs(a.x() - b.x()) < 1e-3 && qAbs(a.y() - b.y()) < 1e-3;
}

} // namespace

using SlotSet = std::set<int>;
// Registers std::set<int> with the meta-type system so it can be a data column read back by
// QFETCH; a set keeps ids sorted and without duplicates, so QCOMPARE checks membership and not the
// order boxes were drawn.
Q_DECLARE_METATYPE(SlotSet)

class TestPlacementModel : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    // Paths to the image files written once in initTestCase and shared by every test; the files
    // live in dir, which outlives every window because cleanup destroys the window after each
    // test.
    QString product_a, product_b, product_c, logo_wide, logo_tall;
    // A new window for each test in init, destroyed in cleanup, so each test starts with an empty
    // project, canvas and logo cache.
    std::unique_ptr<MainWindow> window;
    // Installed on each new window in init; after cleanup it still points at whatever went with
    // the destroyed window until the next init replaces it.
    ScriptedPrompter *prompter = nullptr;

    // Returns the first box on the canvas with the given slot, or nullptr; with two boxes of one
    // slot it is whichever scene_boxes lists first.
    ResizableRectItem *box_with_slot(int slot_id) const;

private Q_SLOTS:
    void initTestCase();
    // Qt Test calls this before every test function, and once for each data row of a data-driven
    // test, so no row sees another row's boxes.
    void init();
    void cleanup();

    // Each _data function fills rows that Qt Test feeds, one run per row, to the function of the
    // same name without the suffix.
    void slot_colours_cycle_over_three_data();
    void slot_colours_cycle_over_three();
    void next_slot_is_one_above_the_highest_on_the_canvas_data();
    void next_slot_is_one_above_the_highest_on_the_canvas();
    void reads_a_box_into_a_record_data();
    void reads_a_box_into_a_record();
    void a_record_made_into_a_box_reads_back_equal();
    void a_clone_shares_nothing_with_its_source();

    void add_placement_item_styles_and_selects_the_box();
    void leaving_a_product_stores_its_boxes_in_slot_order();
    void an_off_centre_box_comes_back_over_the_same_area();
    void saving_without_a_current_product_changes_nothing();
    void skip_save_writes_the_canvas_nowhere();
    void loading_refits_the_view_and_reports_in_the_status_bar();
    void a_failed_load_keeps_the_previous_product();
    void loading_forgets_references_into_the_old_scene();
    void a_box_whose_logo_is_missing_keeps_its_path();
};

void TestPlacementModel::initTestCase()
{
    install_test_message_filter();
    // If the temporary directory cannot be made, initTestCase fails and Qt Test runs none of the
    // test functions.
    QVERIFY(dir.isValid());
    // The sizes matter later: a is 400 by 300 and b 300 by 500, and tests compare the scene
    // rectangle against them.
    product_a = write_photo_like_image(dir.filePath("a.jpg"), 400, 300, 1);
    product_b = write_photo_like_image(dir.filePath("b.jpg"), 300, 500, 2);
    product_c = write_solid_image(dir.filePath("c.png"), 200, 100, Qt::gray);
    logo_wide = write_solid_image(dir.filePath("wide.png"), 400, 100, QColor(200, 0, 0, 180));
    logo_tall = write_solid_image(dir.filePath("tall.png"), 50, 200, Qt::blue);
}

void TestPlacementModel::init()
{
    window = std::make_unique<MainWindow>();
    // Installed before the window is shown, so a message raised while showing goes to the scripted
    // prompter and not to a real dialog.
    prompter = install_scripted_prompter(*window);
    window->show();
    // Waiting for exposure gives the view a real viewport size, which the fitting test measures.
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
}

void TestPlacementModel::cleanup()
{
    // Destroys the window and with it the scene and every box, so pointers taken during a test
    // must not be used after it.
    window.reset();
}

ResizableRectItem *TestPlacementModel::box_with_slot(int slot_id) const
{
    for (ResizableRectItem *box : window->editor().scene_boxes())
        if (box->slot_id == slot_id)
            return box;
    return nullptr;
}

void TestPlacementModel::slot_colours_cycle_over_three_data()
{
    // Slots 1 to 3 take the three colours, 4 and 8 repeat the first and second, and the rows
    // expect zero and negative slots all to take the first colour.
    QTest::addColumn<int>("slot");
    QTest::addColumn<QString>("colour");
    QTest::newRow("1") << 1 << "#39ff14";
    QTest::newRow("2") << 2 << "#ff2b2b";
    QTest::newRow("3") << 3 << "#2d6bff";
    QTest::newRow("4") << 4 << "#39ff14";
    QTest::newRow("8") << 8 << "#ff2b2b";
    QTest::newRow("0") << 0 << "#39ff14";
    QTest::newRow("-1") << -1 << "#39ff14";
    QTest::newRow("-5") << -5 << "#39ff14";
}

void TestPlacementModel::slot_colours_cycle_over_three()
{
    QFETCH(int, slot);
    QFETCH(QString, colour);
    // The length of the cycle is tied to the editor's own list of colours, while the colour itself
    // comes from the window.
    QCOMPARE(window->editor().slot_colors().size(), 3);
    // QColor::name gives lower-case hex, so the expected strings are lower case.
    QCOMPARE(window->slot_color(slot).name(), colour);
}

void TestPlacementModel::next_slot_is_one_above_the_highest_on_the_canvas_data()
{
    QTest::addColumn<QList<int>>("drawn");
    QTest::addColumn<int>("deleted"); // 0: none
    QTest::addColumn<SlotSet>("ids");
    QTest::addColumn<int>("next");

    // With no boxes the next slot is 1; with {1, 3} it is 4, one above the highest, not the free
    // 2.
    QTest::newRow("empty canvas") << QList<int> {} << 0 << SlotSet {} << 1;
    QTest::newRow("{2}") << QList<int> { 2 } << 0 << SlotSet { 2 } << 3;
    QTest::newRow("{1, 3}") << QList<int> { 1, 3 } << 0 << SlotSet { 1, 3 } << 4;
    // Deleting the highest box makes its number free again: {1, 2} gives 3.
    QTest::newRow("{1, 2, 3} without 3") << QList<int> { 1, 2, 3 } << 3 << SlotSet { 1, 2 } << 3;
    // The gap is not refilled while a higher slot remains.
    QTest::newRow("{1, 2, 3} without 2") << QList<int> { 1, 2, 3 } << 2 << SlotSet { 1, 3 } << 4;
}

void TestPlacementModel::next_slot_is_one_above_the_highest_on_the_canvas()
{
    QFETCH(QList<int>, drawn);
    QFETCH(int, deleted);
    QFETCH(SlotSet, ids);
    QFETCH(int, next);

    // A product must be loaded so there is a canvas to add boxes to.
    QVERIFY(window->load_shirt_image(product_a));
    window->toggle_preview(true); // previews are items of the scene too
    // Every box goes at the same place; only the slot number given here matters.
    for (int slot : drawn)
        window->add_placement_item(QPointF(100, 100), QSizeF(40, 30), logo_wide, 0, slot);
    // A stray rectangle that is not a box, like the rubber band while drawing.
    window->editor().scene()->addRect(QRectF(0, 0, 50, 50));
    if (deleted)
        delete box_with_slot(deleted);

    // Only boxes count: the previews and the stray rectangle added above are scene items too, but
    // none appears among the ids.
    QCOMPARE(window->current_slot_ids(), ids);
    QCOMPARE(window->next_slot_id(), next);
    // The window's answer and the free function must agree for the same set of ids.
    QCOMPARE(next_slot_after(ids), next);
    // Stored boxes of other products are not consulted.
    window->project.placements.insert(
            product_b, { PlacementData { 9, {}, { 20, 20 }, 0, {}, PrintSettings {} } });
    // Slot 9 stored for product b would raise the next slot to 10 if the store were consulted; the
    // answer is unchanged.
    QCOMPARE(window->next_slot_id(), next);
}

void TestPlacementModel::reads_a_box_into_a_record_data()
{
    QTest::addColumn<QRectF>("rect_at_creation");
    QTest::addColumn<QRectF>("rect_after_resize"); // null: never resized
    QTest::addColumn<double>("rotation");
    QTest::addColumn<QPointF>("centre");
    QTest::addColumn<QSizeF>("size");

    // The centred rectangle has its middle at the item's origin; the widened one keeps the left
    // edge at -20 and moves the right edge to 40, so its middle is the local point (10, 0).
    const QRectF centred(-20, -10, 40, 20);
    const QRectF widened(-20, -10, 60, 20);
    QTest::newRow("centred, turned 30")
            << centred << QRectF() << 30.0 << QPointF(100, 50) << QSizeF(40, 20);
    QTest::newRow("centred, turned -200")
            << centred << QRectF() << -200.0 << QPointF(100, 50) << QSizeF(40, 20);
    // Every angle expects the centre (110, 50): with the pivot moved to the local point (10, 0),
    // turning about it leaves that point at pos (100, 50) plus (10, 0). Angles of 400 and -135 are
    // kept as given, not normalised.
    for (const double angle : { 0.0, 30.0, 90.0, -135.0, 400.0 }) {
        QTest::addRow("widened to the right, turned %g", angle)
                << centred << widened << angle << QPointF(110, 50) << QSizeF(60, 20);
    }
}

void TestPlacementModel::reads_a_box_into_a_record()
{
    QFETCH(QRectF, rect_at_creation);
    QFETCH(QRectF, rect_after_resize);
    QFETCH(double, rotation);
    QFETCH(QPointF, centre);
    QFETCH(QSizeF, size);

    // Built directly rather than through the window and added to the scene afterwards, so
    // scene_placements must read any box in the scene; the scene takes ownership on addItem.
    auto *box = new ResizableRectItem(rect_at_creation, logo_tall, 4);
    box->setPos(100, 50);
    box->setRotation(rotation);
    // A default QRectF is null, which marks the rows that are never resized.
    if (!rect_after_resize.isNull()) {
        // What every resize step leaves behind: the new rectangle, the pivot on its centre.
        box->setRect(rect_after_resize);
        box->update_handles_pos();
    }
    window->editor().scene()->addItem(box);

    const QList<PlacementData> records = window->scene_placements();
    QCOMPARE(records.size(), 1);
    const PlacementData &record = records.first();
    QCOMPARE(record.slot_id, 4);
    QVERIFY2(same_place(record.center, centre), qPrintable(describe(record)));
    // The size is the rectangle's own width and height, not its turned bounding box.
    QCOMPARE(record.size, size);
    QCOMPARE(record.rotation, rotation);
    QCOMPARE(record.logo_path, logo_tall);
    // The centre is what the user sees: the middle of the drawn outline.
    const QPolygonF outline = box->mapToScene(box->rect());
    // Corners 0 and 2 of the mapped rectangle are opposite, so their midpoint is the outline's
    // centre, found without the record's own arithmetic.
    QVERIFY(same_place((outline[0] + outline[2]) / 2.0, centre));
}

void TestPlacementModel::a_record_made_into_a_box_reads_back_equal()
{
    QVERIFY(window->load_shirt_image(product_a));
    // The rows cover a centre off the photo, a fractional size, an empty logo path and an angle
    // above 360; each must come back unchanged.
    const QList<PlacementData> records {
        { 1, { 120.5, 80.25 }, { 64, 32 }, 0.0, logo_wide, PrintSettings {} },
        { 2, { -30, 500 }, { 7.5, 12.25 }, -47.125, QString(), PrintSettings {} },
        { 3, { 200, 150 }, { 100, 100 }, 397.5, logo_tall, PrintSettings {} },
    };
    for (const PlacementData &r : records)
        window->add_placement_item(r.center, r.size, r.logo_path, r.rotation, r.slot_id, false);

    QList<PlacementData> read = window->scene_placements();
    // The canvas's order is not slot order, so both lists are sorted by slot before they are
    // compared row by row.
    std::sort(read.begin(), read.end(),
              [](const PlacementData &a, const PlacementData &b) { return a.slot_id < b.slot_id; });
    QCOMPARE(read.size(), records.size());
    for (int i = 0; i < records.size(); ++i) {
        QVERIFY2(same_place(read[i].center, records[i].center), qPrintable(describe(read[i])));
        // After the centre passes the tolerance check it is overwritten, so the whole-record
        // compare checks every other field exactly.
        read[i].center = records[i].center;
        QCOMPARE(read[i], records[i]);
    }
}

void TestPlacementModel::a_clone_shares_nothing_with_its_source()
{
    PlacementData source { 2, { 10, 20 }, { 30, 40 }, 15.0, logo_wide, PrintSettings {} };
    // The clone must first compare equal to its source field by field.
    PlacementData clone = clone_placement(source);
    QCOMPARE(clone, source);

    clone.logo_path.append("-changed");
    clone.center.rx() += 5;
    clone.slot_id = 7;
    QCOMPARE(source,
             (PlacementData { 2, { 10, 20 }, { 30, 40 }, 15.0, logo_wide, PrintSettings {} }));

    PlacementData second = clone_placement(source);
    // Changing the source's path in place must not reach the clone taken before it, which with
    // QString's shared data depends on the write detaching.
    source.logo_path[0] = QLatin1Char('#');
    source.size.setWidth(1);
    source.rotation = -1;
    QCOMPARE(second,
             (PlacementData { 2, { 10, 20 }, { 30, 40 }, 15.0, logo_wide, PrintSettings {} }));
}

void TestPlacementModel::add_placement_item_styles_and_selects_the_box()
{
    QVERIFY(window->load_shirt_image(product_a));
    window->toggle_preview(true);
    // Called without the last argument, the box is selected; the box with slot 4 passes false.
    window->add_placement_item(QPointF(100, 80), QSizeF(60, 40), logo_wide, 25, 2);
    window->add_placement_item(QPointF(250, 150), QSizeF(30, 30), QString(), 0, 4, false);
    window->add_placement_item(QPointF(300, 200), QSizeF(50, 20), logo_tall, -10, 3);

    ResizableRectItem *two = box_with_slot(2);
    ResizableRectItem *four = box_with_slot(4);
    ResizableRectItem *three = box_with_slot(3);
    QVERIFY(two && four && three);

    // The rectangle is centred on the item's origin, 60 by 40 giving (-30, -20, 60, 40), and the
    // position is the centre passed in.
    QCOMPARE(two->rect(), QRectF(-30, -20, 60, 40));
    QCOMPARE(two->pos(), QPointF(100, 80));
    QCOMPARE(two->rotation(), 25.0);
    // Boxes sit at z 1, above the product image at z 0 as the loading test checks.
    QCOMPARE(two->zValue(), 1.0);
    // The colour follows the slot as in the colour rows: slot 2 the second colour, 4 the first, 3
    // the third.
    QCOMPARE(two->pen().color(), QColor("#FF2B2B"));
    QCOMPARE(two->pen().widthF(), 2.0);
    QCOMPARE(two->pen().style(), Qt::SolidLine);
    // A non-cosmetic pen scales with the view, so the outline grows when the user zooms in.
    QVERIFY(!two->pen().isCosmetic());
    // A fully transparent brush leaves the photo and logo visible inside the box.
    QCOMPARE(two->brush().color(), QColor(0, 0, 0, 0));
    QCOMPARE(four->pen().color(), QColor("#39FF14"));
    QCOMPARE(three->pen().color(), QColor("#2D6BFF"));

    // Selecting a new box adds to the selection; a box shown from the store is not selected.
    QVERIFY(two->isSelected());
    QVERIFY(!four->isSelected());
    QVERIFY(three->isSelected());

    // Logos come from the shared cache, decoded once; an empty path has no pixmap.
    QCOMPARE(two->logo_path, logo_wide);
    QVERIFY(two->logo_pixmap_original && !two->logo_pixmap_original->isNull());
    QVERIFY(!four->logo_pixmap_original);
    // Two logos were decoded for three boxes; the empty path adds no entry.
    QCOMPARE(window->logos().logo_pixmap_cache().size(), 2);
    // Equal cache keys show the box holds the cached pixmap itself rather than a second decode.
    QCOMPARE(two->logo_pixmap_original->cacheKey(),
             window->logos().logo_pixmap_cache().value(logo_wide).cacheKey());
    // Every new box takes the window's preview flag.
    QVERIFY(two->preview_enabled && four->preview_enabled && three->preview_enabled);
    // With previews on, the logo child item is visible.
    QVERIFY(two->logo_item->isVisible());
}

void TestPlacementModel::leaving_a_product_stores_its_boxes_in_slot_order()
{
    QVERIFY(window->load_shirt_image(product_a));
    const PlacementData three { 3, { 300, 200 }, { 50, 20 }, 33.0, logo_tall, PrintSettings {} };
    const PlacementData two_first { 2, { 50, 60 }, { 20, 20 }, 0.0, QString(), PrintSettings {} };
    const PlacementData one { 1, { 100, 80 }, { 60, 40 }, -12.5, logo_wide, PrintSettings {} };
    const PlacementData two_second {
        2, { 150, 160 }, { 25, 15 }, 90.0, logo_wide, PrintSettings {}
    };
    // Added in the order 3, 2, 1, 2, so storing must reorder them, and the two slot-2 boxes test
    // what happens to equal slots.
    for (const PlacementData &r : { three, two_first, one, two_second })
        window->add_placement_item(r.center, r.size, r.logo_path, r.rotation, r.slot_id);
    // Adding boxes writes nothing to the store; only leaving the product does.
    QVERIFY(!window->project.placements.contains(product_a));

    // Loading another product stores the canvas under a before the canvas is cleared.
    QVERIFY(window->load_shirt_image(product_b));
    // Equal slots keep their canvas order, topmost first: the later box comes first.
    const QList<PlacementData> stored = window->project.placements.value(product_a);
    QCOMPARE(slots_of(stored), (QList<int> { 1, 2, 2, 3 }));
    const QList<PlacementData> expected { one, two_second, two_first, three };
    for (int i = 0; i < expected.size(); ++i) {
        QVERIFY2(same_place(stored[i].center, expected[i].center), qPrintable(describe(stored[i])));
        // The centre is checked with a tolerance and then replaced so the rest of the record is
        // compared exactly.
        PlacementData exact = stored[i];
        exact.center = expected[i].center;
        QCOMPARE(exact, expected[i]);
    }
    QVERIFY(window->editor().scene_boxes().isEmpty());
    QCOMPARE(window->editor().current_image_path(), product_b);

    // A product shown and left without boxes gets an entry with no boxes.
    QVERIFY(window->load_shirt_image(product_a));
    QVERIFY(window->project.placements.contains(product_b));
    QVERIFY(window->project.placements.value(product_b).isEmpty());

    // Back on A: the boxes return unselected, the highest slot on top, and read back as stored:
    // boxes of one slot keep their order (a file opened and saved again is the same).
    QCOMPARE(window->project.placements.value(product_a), stored);
    QCOMPARE(window->editor().scene_boxes().size(), 4);
    QVERIFY(window->editor().scene()->selectedItems().isEmpty());
    const QList<ResizableRectItem *> topmost_first = window->editor().scene_boxes();
    // The topmost box has the highest slot and the lowest slot is at the bottom.
    QCOMPARE(topmost_first.first()->slot_id, 3);
    QCOMPARE(topmost_first.last()->slot_id, 1);
    // Sorting by slot lines the records up with the stored list, which is in slot order.
    QList<PlacementData> shown = sorted_by_slot(window->scene_placements());
    for (int i = 0; i < stored.size(); ++i) {
        QVERIFY2(same_place(shown[i].center, stored[i].center), qPrintable(describe(shown[i])));
        shown[i].center = stored[i].center;
        QCOMPARE(shown[i], stored[i]);
    }
    // The store's records are not linked to the boxes made from them.
    box_with_slot(3)->logo_path = logo_wide;
    // The last stored record is slot 3, which still has the tall logo after its box was changed.
    QCOMPARE(window->project.placements.value(product_a).last().logo_path, logo_tall);
}

void TestPlacementModel::an_off_centre_box_comes_back_over_the_same_area()
{
    QVERIFY(window->load_shirt_image(product_a));
    // The box starts centred at (200, 150), 40 by 20 and turned 30 degrees.
    window->add_placement_item(QPointF(200, 150), QSizeF(40, 20), logo_wide, 30, 1);
    ResizableRectItem *box = box_with_slot(1);
    // Widen it to the right along its own axes, the way dragging the right-hand corners does.
    box->setRect(QRectF(-20, -10, 90, 20));
    box->update_handles_pos();
    const QPolygonF before = box->mapToScene(box->rect());

    QVERIFY(window->load_shirt_image(product_b));
    const PlacementData stored = window->project.placements.value(product_a).first();
    // The stored centre is the middle of the outline as drawn, not the item's position.
    QVERIFY2(same_place(stored.center, (before[0] + before[2]) / 2.0),
             qPrintable(describe(stored)));
    QCOMPARE(stored.size, QSizeF(90, 20));
    QCOMPARE(stored.rotation, 30.0);

    QVERIFY(window->load_shirt_image(product_a));
    ResizableRectItem *again = box_with_slot(1);
    QVERIFY(again);
    // Re-created boxes are centred on their origin again: 90 by 20 gives (-45, -10, 90, 20), with
    // the position on the stored centre, so the four corners land where they were.
    QCOMPARE(again->rect(), QRectF(-45, -10, 90, 20));
    const QPolygonF after = again->mapToScene(again->rect());
    QCOMPARE(after.size(), before.size());
    for (int i = 0; i < before.size(); ++i)
        QVERIFY2(same_place(after[i], before[i]), qPrintable(QString::number(i)));
}

void TestPlacementModel::saving_without_a_current_product_changes_nothing()
{
    window->add_placement_item(QPointF(10, 10), QSizeF(20, 20), QString(), 0, 1);
    // No product has been loaded, so there is no path to store under and the store stays empty.
    window->save_current_placements();
    QVERIFY(window->project.placements.isEmpty());
}

void TestPlacementModel::skip_save_writes_the_canvas_nowhere()
{
    QVERIFY(window->load_shirt_image(product_a));
    window->add_placement_item(QPointF(100, 100), QSizeF(20, 20), QString(), 0, 1);
    // The second argument skips storing: leaving a this way gives it no entry.
    QVERIFY(window->load_shirt_image(product_b, true));
    QVERIFY(window->project.placements.isEmpty());

    // An entry written earlier is not brought up to date either.
    QVERIFY(window->load_shirt_image(product_a));
    window->add_placement_item(QPointF(100, 100), QSizeF(20, 20), QString(), 0, 1);
    QVERIFY(window->load_shirt_image(product_b));
    QCOMPARE(window->project.placements.value(product_a).size(), 1);
    QVERIFY(window->load_shirt_image(product_a));
    window->add_placement_item(QPointF(50, 50), QSizeF(20, 20), QString(), 0, 2);
    // The canvas held two boxes, but skipping the save leaves a's older entry with one, and c gets
    // no entry because it was never left.
    QVERIFY(window->load_shirt_image(product_c, true));
    QCOMPARE(window->project.placements.value(product_a).size(), 1);
    QVERIFY(!window->project.placements.contains(product_c));
}

void TestPlacementModel::loading_refits_the_view_and_reports_in_the_status_bar()
{
    QVERIFY(window->load_shirt_image(product_a));
    // The user zooms in on the first product.
    window->editor().view()->set_auto_fit(false);
    // Zooming by hand turns automatic fitting off.
    window->editor().view()->scale(4, 4);
    QVERIFY(!window->editor().view()->is_auto_fit());

    QVERIFY(window->load_shirt_image(product_b));
    // Loading another product turns fitting back on whatever the user did before.
    QVERIFY(window->editor().view()->is_auto_fit());
    QCOMPARE(window->editor().scene()->sceneRect(), QRectF(0, 0, 300, 500));
    // The scene rectangle mapped into viewport pixels shows where the product is drawn.
    const QRect shown = window->editor()
                                .view()
                                ->mapFromScene(window->editor().scene()->sceneRect())
                                .boundingRect();
    const QRect viewport = window->editor().view()->viewport()->rect();
    // One pixel of slack on each side absorbs rounding in the mapping.
    QVERIFY2(viewport.adjusted(-1, -1, 1, 1).contains(shown), "the product does not fit");
    // Fitted: the product's height fills the viewport (it is the taller one).
    QVERIFY2(shown.height() >= viewport.height() - 12, "the product was not enlarged to fit");
    // The status bar names the file only, not its full path.
    QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("Loaded b.jpg"));

    // The product image lies untransformed at the origin, below the boxes.
    int images = 0;
    for (QGraphicsItem *item : window->editor().scene()->items()) {
        // Logo previews are pixmap items too, but they are children of boxes; only an item without
        // a parent can be the product image.
        if (auto *image = dynamic_cast<QGraphicsPixmapItem *>(item);
            image && !image->parentItem()) {
            ++images;
            QCOMPARE(image->pos(), QPointF(0, 0));
            QCOMPARE(image->zValue(), 0.0);
            QCOMPARE(image->pixmap().size(), QSize(300, 500));
        }
    }
    // Exactly one product image: the previous product's image went with the old scene contents.
    QCOMPARE(images, 1);
}

void TestPlacementModel::a_failed_load_keeps_the_previous_product()
{
    const QString doomed = write_solid_image(dir.filePath("doomed.png"), 120, 80, Qt::green);
    const QString never_shown = dir.filePath("never-there.png");

    // The doomed image loads once and is left with one box, so it has a stored entry that the
    // failures below must not touch.
    QVERIFY(window->load_shirt_image(doomed));
    window->add_placement_item(QPointF(60, 40), QSizeF(30, 30), QString(), 0, 1);
    QVERIFY(window->load_shirt_image(product_a));
    const QList<PlacementData> doomed_entry = window->project.placements.value(doomed);
    QCOMPARE(doomed_entry.size(), 1);
    window->add_placement_item(QPointF(200, 100), QSizeF(50, 40), logo_wide, 10, 1);
    window->add_placement_item(QPointF(300, 200), QSizeF(40, 40), QString(), 0, 2);

    // The file goes away while its product is still listed.
    QVERIFY(QFile::remove(doomed));
    // Each failing path is tried both with and without skipping the save, four attempts in all.
    for (const QString &failing : { doomed, never_shown }) {
        for (const bool skip_save : { false, true }) {
            prompter->messages.clear();
            // Each failure returns false and shows exactly one critical message naming the path.
            QVERIFY(!window->load_shirt_image(failing, skip_save));
            QCOMPARE(prompter->messages.size(), 1);
            QCOMPARE(prompter->messages.first().kind, Prompter::MessageKind::Critical);
            QCOMPARE(prompter->messages.first().title, QStringLiteral("Tarvolin"));
            QCOMPARE(prompter->messages.first().text, "Failed to load image: " + failing);

            // The canvas, the view and the status bar still show the previous product.
            QCOMPARE(window->editor().current_image_path(), product_a);
            // The scene rectangle is still a's 400 by 300.
            QCOMPARE(window->editor().scene()->sceneRect(), QRectF(0, 0, 400, 300));
            QCOMPARE(window->current_slot_ids(), (std::set<int> { 1, 2 }));
            QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("Loaded a.jpg"));
        }
    }

    // Later saves put the canvas's boxes under the product on the canvas, never the failed one.
    QVERIFY(window->load_shirt_image(product_b));
    QCOMPARE(slots_of(window->project.placements.value(product_a)), (QList<int> { 1, 2 }));
    // The entry of the file that went away stays as it was before the failed loads.
    QCOMPARE(window->project.placements.value(doomed), doomed_entry);
    QVERIFY(!window->project.placements.contains(never_shown));
}

void TestPlacementModel::loading_forgets_references_into_the_old_scene()
{
    QVERIFY(window->load_shirt_image(product_a));
    // Two selected boxes: destroying the first one reports the other as still selected.
    window->add_placement_item(QPointF(100, 100), QSizeF(40, 40), QString(), 0, 1);
    window->add_placement_item(QPointF(200, 100), QSizeF(40, 40), QString(), 0, 2);
    // Both boxes were added with the default selection, so two are selected.
    QCOMPARE(window->editor().scene()->selectedItems().size(), 2);
    ResizableRectItem *held = box_with_slot(1);
    window->editor().set_last_selected_item(held);
    // The held pointer is recognised as a box on the canvas before the product changes.
    QVERIFY(window->editor().is_live_box(held));

    // A box is being drawn when the product changes (as an Undo during a drag would do).
    CanvasView *view = window->editor().view();
    view->set_draw_mode(true);
    QWidget *viewport = view->viewport();
    QTest::mousePress(viewport, Qt::LeftButton, {}, view->mapFromScene(QPointF(250, 150)));
    QTest::mouseMove(viewport, view->mapFromScene(QPointF(300, 220)));
    // Pressing and dragging in draw mode makes the rubber band that the change of product must
    // drop.
    QVERIFY(view->rubber_band());

    QVERIFY(window->load_shirt_image(product_b));
    QCOMPARE(window->editor().last_selected_item(), nullptr);
    QVERIFY(!window->editor().is_live_box(held)); // compared by address, never followed
    // The band went with the old scene, and the view no longer points at it.
    QCOMPARE(view->rubber_band(), nullptr);

    // The gesture ends on the new product without touching the destroyed band.
    QTest::mouseMove(viewport, view->mapFromScene(QPointF(200, 300)));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, view->mapFromScene(QPointF(200, 300)));
    // Finishing the drag adds no box, neither on the old product nor on the new one.
    QVERIFY(window->editor().scene_boxes().isEmpty());
}

void TestPlacementModel::a_box_whose_logo_is_missing_keeps_its_path()
{
    // This logo file is never written.
    const QString vanished = dir.filePath("vanished-logo.png");
    // The entry is stored before c is loaded, so the box comes from the store when c is shown.
    window->project.placements.insert(
            product_c,
            { PlacementData { 1, { 100, 50 }, { 40, 20 }, 0.0, vanished, PrintSettings {} } });
    window->toggle_preview(true);
    QVERIFY(window->load_shirt_image(product_c));

    ResizableRectItem *box = box_with_slot(1);
    QVERIFY(box);
    QCOMPARE(box->logo_path, vanished);
    // The logo cannot be decoded, so the box has no pixmap, yet it keeps its path for the
    // document.
    QVERIFY(!box->logo_pixmap_original);
    QVERIFY(box->logo_item->pixmap().isNull());
    // A missing logo shows no message and puts nothing in the logo cache.
    QVERIFY(prompter->messages.isEmpty());
    QVERIFY(window->logos().logo_pixmap_cache().isEmpty());
}

TARVOLIN_TEST_MAIN(TestPlacementModel)
#include "tst_placement_model.moc"
