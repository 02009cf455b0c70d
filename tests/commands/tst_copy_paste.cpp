// Copy and paste of placement boxes: the fraction arithmetic, the minimum size, slot renumbering,
// and the commands through the window (refusals, the buffer's life, one Undo per paste).

#include "canvas/placement_editor.h"
#include "canvas/resizable_rect_item.h"
#include "commands/box_commands.h"
#include "commands/copy_paste_rules.h"
#include "shell/main_window.h"

#include "placement_text.h"
#include "scripted_prompter.h"
#include "test_images.h"
#include "test_main.h"

#include <QGraphicsScene>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

using SlotList = QList<int>;
using SlotSet = std::set<int>;
// Registered so that data-driven rows can carry a std::set of taken slots and whole
// NormalizedPlacement records in their QTest columns.
Q_DECLARE_METATYPE(SlotSet)
Q_DECLARE_METATYPE(NormalizedPlacement)

char *toString(const NormalizedPlacement &p)
{
    // QTest uses this overload when a QCOMPARE of two NormalizedPlacement values fails, so the
    // failure message shows slot, centre, size, rotation and logo side by side.
    return QTest::toString(
            QStringLiteral("slot %1 centre (%2, %3) size %4x%5 rotation %6 logo '%7'")
                    .arg(p.slot_id)
                    .arg(p.center_x)
                    .arg(p.center_y)
                    .arg(p.width)
                    .arg(p.height)
                    .arg(p.rotation)
                    .arg(p.logo_path));
}

namespace {

// The boxes on the canvas ordered by slot number, so tests need not care about stacking order.
QList<ResizableRectItem *> boxes_by_slot(const MainWindow &w)
{
    // The list comes back in the editor's own order, so it is copied and sorted by slot number
    // before any index into it means anything.
    QList<ResizableRectItem *> boxes = w.editor().scene_boxes();
    std::sort(boxes.begin(), boxes.end(),
              [](const ResizableRectItem *a, const ResizableRectItem *b) {
                  return a->slot_id < b->slot_id;
              });
    return boxes;
}

// Slot numbers in ascending order, which lets a test compare the canvas against a literal list
// such as 1, 2, 3, 4.
QList<int> slots_of(const MainWindow &w)
{
    QList<int> slots;
    for (const ResizableRectItem *box : boxes_by_slot(w))
        slots.append(box->slot_id);
    return slots;
}

} // namespace

class TestCopyPaste : public QObject
{
    Q_OBJECT

private:
    // Holds the images written once in initTestCase; every test reads them by path, and the
    // directory lasts for the whole run.
    QTemporaryDir dir;
    QString product_800x600;
    QString product_400x500;
    QString product_4000x3000;
    QString product_40x30;
    QString logo;

    // Rebuilt in init and destroyed in cleanup, so each test starts with an empty canvas, an empty
    // copy buffer and an empty undo stack.
    std::unique_ptr<MainWindow> window;
    ScriptedPrompter *prompter = nullptr;

    MainWindow &w() { return *window; }

    // Reads a box back as plain PlacementData, so whole placements can be compared with one
    // QCOMPARE.
    PlacementData read_box(const ResizableRectItem *box) { return placement_from_item(*box); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        // Four products of unlike sizes: 800x600 and 400x500 change both proportions, 4000x3000
        // and 40x30 push pasted sizes below the minimum.
        product_800x600 = write_solid_image(dir.filePath("a.png"), 800, 600, Qt::white);
        product_400x500 = write_solid_image(dir.filePath("b.png"), 400, 500, Qt::gray);
        product_4000x3000 = write_solid_image(dir.filePath("big.jpg"), 4000, 3000, Qt::gray);
        product_40x30 = write_solid_image(dir.filePath("small.png"), 40, 30, Qt::gray);
        logo = write_solid_image(dir.filePath("logo.png"), 100, 50, Qt::red);
    }

    void init()
    {
        window = std::make_unique<MainWindow>();
        // Every message box the window raises is caught here, so a test can assert on its text
        // instead of blocking on a dialog.
        prompter = install_scripted_prompter(*window);
    }

    void cleanup()
    {
        // The window goes first; the prompter pointer is then cleared so no later test can reach
        // the one installed for this window.
        window.reset();
        prompter = nullptr;
    }

    // ---- The arithmetic ----

    void normalize_takes_fractions_of_the_canvas_and_drops_the_logo()
    {
        // A box on an 800x600 canvas: centre 400/800 and 300/600 give 0.5 and 0.5, size 200/800
        // and 150/600 give 0.25 and 0.25; the logo path must not survive.
        const PlacementData box { 2,
                                  QPointF(400, 300),
                                  QSizeF(200, 150),
                                  30.0,
                                  QStringLiteral("/logos/x.png"),
                                  PrintSettings {} };
        const NormalizedPlacement copied = normalize_placement(box, QSizeF(800, 600));
        QCOMPARE(copied,
                 (NormalizedPlacement { 2, 0.5, 0.5, 0.25, 0.25, 30.0, QString(),
                                        PrintSettings {} }));
    }

    void denormalize_data()
    {
        // Each row gives a normalized record, the canvas it lands on and the expected centre and
        // size in pixels of that canvas.
        QTest::addColumn<NormalizedPlacement>("record");
        QTest::addColumn<QSizeF>("canvas");
        QTest::addColumn<QPointF>("center");
        QTest::addColumn<QSizeF>("size");

        // Fractions are multiplied by the new canvas: 0.5*400=200, 0.5*500=250, 0.25*400=100,
        // 0.25*500=125.
        QTest::newRow("800x600 box onto 400x500")
                << NormalizedPlacement { 1, 0.5, 0.5, 0.25, 0.25, 0.0, {}, PrintSettings {} }
                << QSizeF(400, 500) << QPointF(200, 250) << QSizeF(100, 125);
        // Width and height scale by different sides: 0.1*1000 and 0.2*500 both give 100, centre
        // 0.25*1000=250 and 0.75*500=375.
        QTest::newRow("square onto a wide image is no longer square")
                << NormalizedPlacement { 1, 0.25, 0.75, 0.1, 0.2, 0.0, {}, PrintSettings {} }
                << QSizeF(1000, 500) << QPointF(250, 375) << QSizeF(100, 100);
        // 0.005*400 and 0.004*500 both come to 2 pixels, and each side is raised to 10.
        QTest::newRow("both sides below the minimum")
                << NormalizedPlacement { 1, 0.5, 0.5, 0.005, 0.004, 0.0, {}, PrintSettings {} }
                << QSizeF(400, 500) << QPointF(200, 250) << QSizeF(10, 10);
        // Only the short side is raised: 0.5*400=200 stays, 0.01*500=5 becomes 10; the centre
        // 0.1*400, 0.2*500 is not moved by the clamp.
        QTest::newRow("one side below the minimum")
                << NormalizedPlacement { 1, 0.1, 0.2, 0.5, 0.01, 0.0, {}, PrintSettings {} }
                << QSizeF(400, 500) << QPointF(40, 100) << QSizeF(200, 10);
        // 0.025*400 and 0.02*500 land on exactly 10, which the minimum leaves as it is.
        QTest::newRow("exactly the minimum stays")
                << NormalizedPlacement { 1, 0.0, 0.0, 0.025, 0.02, 0.0, {}, PrintSettings {} }
                << QSizeF(400, 500) << QPointF(0, 0) << QSizeF(10, 10);
    }

    void denormalize()
    {
        QFETCH(NormalizedPlacement, record);
        QFETCH(QSizeF, canvas);
        QFETCH(QPointF, center);
        QFETCH(QSizeF, size);
        // Every row gets the same odd angle, showing that rotation passes through unchanged and is
        // never scaled by the canvas.
        record.rotation = -47.5;
        const PlacementData box = denormalize_placement(record, canvas);
        QCOMPARE(box.center, center);
        QCOMPARE(box.size, size);
        QCOMPARE(box.rotation, -47.5);
        QCOMPARE(box.slot_id, record.slot_id);
        QVERIFY(box.logo_path.isEmpty());
    }

    void pasted_slots_data()
    {
        QTest::addColumn<SlotSet>("taken");
        QTest::addColumn<SlotList>("wanted");
        QTest::addColumn<SlotList>("expected");

        // A taken number moves to one above the highest number in use: 2 becomes 3, free 5 is
        // kept, 1 then becomes 4 because 5 is now the highest below it only counting 3.
        QTest::newRow("2, 5, 1 onto 1 and 2")
                << SlotSet { 1, 2 } << SlotList { 2, 5, 1 } << SlotList { 3, 5, 4 };
        // 3 is free and kept; 2 is taken, and the next number 3 has just been used by the paste,
        // so 2 becomes 4.
        QTest::newRow("3, 2 onto 1 and 2 passes over the pasted 3")
                << SlotSet { 1, 2 } << SlotList { 3, 2 } << SlotList { 3, 4 };
        QTest::newRow("empty canvas keeps every number")
                << SlotSet {} << SlotList { 2, 1 } << SlotList { 2, 1 };
        QTest::newRow("same numbers as the canvas")
                << SlotSet { 1, 2 } << SlotList { 1, 2 } << SlotList { 3, 4 };
        // Slots 2 and 3 are free, yet the taken 4 goes to 5, above the highest, not into the gap.
        QTest::newRow("gap below the highest is not refilled")
                << SlotSet { 1, 4 } << SlotList { 4 } << SlotList { 5 };
        // A wanted number that happens to be free is kept even inside a gap; only the taken 1 is
        // pushed above the highest, to 5.
        QTest::newRow("free gap number is kept")
                << SlotSet { 1, 4 } << SlotList { 2, 1 } << SlotList { 2, 5 };
        // Numbers already handed out in this paste count as taken, so the second and third 1
        // become 2 and 3.
        QTest::newRow("duplicates in the buffer")
                << SlotSet {} << SlotList { 1, 1, 1 } << SlotList { 1, 2, 3 };
        QTest::newRow("nothing pasted") << SlotSet { 1 } << SlotList {} << SlotList {};
    }

    void pasted_slots()
    {
        QFETCH(SlotSet, taken);
        QFETCH(SlotList, wanted);
        QFETCH(SlotList, expected);
        // The result keeps the order of the wanted list, one number per pasted record.
        QCOMPARE(pasted_slot_ids(wanted, taken), expected);
    }

    void copy_canvas_problem_data()
    {
        QTest::addColumn<QRectF>("canvas");
        QTest::addColumn<QString>("message");

        QTest::newRow("product image") << QRectF(0, 0, 800, 600) << QString();
        // A null rect means there is no canvas at all and gets its own message, distinct from a
        // canvas whose size is zero or negative.
        QTest::newRow("null") << QRectF() << QStringLiteral("Nothing to copy.");
        QTest::newRow("zero width")
                << QRectF(0, 0, 0, 600) << QStringLiteral("Invalid canvas size.");
        QTest::newRow("zero height")
                << QRectF(0, 0, 800, 0) << QStringLiteral("Invalid canvas size.");
        QTest::newRow("negative width")
                << QRectF(0, 0, -5, 600) << QStringLiteral("Invalid canvas size.");
    }

    void copy_canvas_problem()
    {
        QFETCH(QRectF, canvas);
        QFETCH(QString, message);
        // An empty optional stands for no problem; value_or maps it to an empty string so all rows
        // compare the same way.
        QCOMPARE(::copy_canvas_problem(canvas).value_or(QString()), message);
    }

    // ---- Through the window ----

    // Corners go as fractions of the photo; a pinned box that is still its rectangle stays the
    // pasted box's rectangle, whatever the new proportions do to its turn.
    void pinned_corners_travel_as_fractions()
    {
        PlacementData box { 2,    QPointF(400, 300), QSizeF(200, 100),
                            30.0, QString(),         PrintSettings { Finish::Fabric, 20, 90 } };
        // A pinned quad that is not the box's rectangle, so its four points must travel on their
        // own.
        box.corners = Quad { { { 300, 240 }, { 520, 260 }, { 500, 380 }, { 320, 350 } } };
        const QSizeF from(800, 600);
        const QSizeF onto(400, 500);
        const NormalizedPlacement copied = normalize_placement(box, from);
        QVERIFY(copied.corners);
        // Each corner is divided by the source canvas: 520/800 = 0.65 and 260/600.
        QCOMPARE((*copied.corners)[1], QPointF(0.65, 260.0 / 600));
        const PlacementData pasted = denormalize_placement(copied, onto);
        // Then multiplied by the target: 300/800*400 = 150 and 240/600*500 = 200 for the first
        // corner.
        const Quad want { { { 150, 200 },
                            { 260, 260.0 * 500 / 600 },
                            { 250, 380.0 * 500 / 600 },
                            { 160, 350.0 * 500 / 600 } } };
        QVERIFY(pasted.corners);
        for (std::size_t i = 0; i < 4; ++i)
            QCOMPARE((*pasted.corners)[i], want[i]);
        QCOMPARE(pasted.print, box.print);

        // Corners equal to the box's own rectangle; after scaling they must still form the pasted
        // box's rectangle.
        box.corners = rectangle_corners(box.center, box.size, box.rotation);
        const PlacementData rectangle = denormalize_placement(normalize_placement(box, from), onto);
        QVERIFY(rectangle.corners);
        QVERIFY(forms_rectangle(*rectangle.corners, rectangle.center, rectangle.size,
                                rectangle.rotation));

        // A box with no corners must paste with no corners, rather than gaining an unpinned quad.
        box.corners.reset();
        QVERIFY(!denormalize_placement(normalize_placement(box, from), onto).corners);
    }

    void copy_then_paste_onto_a_product_of_another_size()
    {
        QVERIFY(w().load_shirt_image(product_800x600));
        w().add_placement_item(QPointF(400, 300), QSizeF(200, 150), logo, 30.0, 1, true);
        w().add_placement_item(QPointF(100, 60), QSizeF(80, 80), QString(), 0.0, 2, false);
        // Only the first box was added selected, so the buffer gets one record.
        w().copy_selected_placements();
        QCOMPARE(w().statusBar()->currentMessage(), QStringLiteral("Copied 1 placement(s)"));
        // The logo path is gone from the buffer already at copy time, not only at paste.
        QCOMPARE(w().commands().copy_buffer(),
                 (QList<NormalizedPlacement> {
                         { 1, 0.5, 0.5, 0.25, 0.25, 30.0, QString(), PrintSettings {} } }));

        // The buffer outlives loading another product, which is what lets it be pasted onto a
        // product of another size.
        QVERIFY(w().load_shirt_image(product_400x500));
        w().paste_placements();
        QVERIFY(prompter->texts().isEmpty());
        const QList<ResizableRectItem *> boxes = w().editor().scene_boxes();
        QCOMPARE(boxes.size(), 1);
        const ResizableRectItem *pasted = boxes.first();
        // The rotation travels, the logo does not.
        QCOMPARE(read_box(pasted),
                 (PlacementData { 1, QPointF(200, 250), QSizeF(100, 125), 30.0, QString(),
                                  PrintSettings {} }));
        // Without a logo path the pasted box has no logo image either.
        QVERIFY(!pasted->logo_pixmap_original);
        QVERIFY(pasted->isSelected());
        // The pen follows the slot number the pasted box ends up with.
        QCOMPARE(pasted->pen().color(), w().slot_color(1));
        QCOMPARE(w().statusBar()->currentMessage(), QStringLiteral("Pasted 1 placement(s)"));
    }

    void pasted_boxes_keep_the_minimum_size_on_a_tiny_product()
    {
        // 200x30 on 4000x3000 is 0.05 by 0.01 of the photo.
        QVERIFY(w().load_shirt_image(product_4000x3000));
        w().add_placement_item(QPointF(2000, 1500), QSizeF(200, 30), QString(), 0.0, 1, true);
        w().copy_selected_placements();
        QVERIFY(w().load_shirt_image(product_40x30));
        w().paste_placements();
        const QList<ResizableRectItem *> boxes = w().editor().scene_boxes();
        QCOMPARE(boxes.size(), 1);
        // On 40x30 that would be 2 by 0.3 pixels; both sides are raised to the 10 pixel minimum.
        QCOMPARE(read_box(boxes.first()).size, QSizeF(10, 10));
        // The centre stays at half of each side, 0.5*40 and 0.5*30.
        QCOMPARE(read_box(boxes.first()).center, QPointF(20, 15));
    }

    void paste_onto_the_same_product_lays_copies_over_their_originals()
    {
        QVERIFY(w().load_shirt_image(product_800x600));
        w().add_placement_item(QPointF(200, 150), QSizeF(100, 60), logo, 15.0, 1, true);
        w().add_placement_item(QPointF(600, 400), QSizeF(120, 90), QString(), -10.0, 2, true);
        w().copy_selected_placements();
        QCOMPARE(w().commands().copy_buffer().size(), 2);
        w().paste_placements();

        // Copies of 1 and 2 onto a canvas holding 1 and 2 are renumbered to 3 and 4.
        QCOMPARE(slots_of(w()), (QList<int> { 1, 2, 3, 4 }));
        const QList<ResizableRectItem *> boxes = boxes_by_slot(w());
        // Each copy lies over the box it came from, whichever order the selection listed them in.
        for (const ResizableRectItem *copy : { boxes.at(2), boxes.at(3) }) {
            const PlacementData pasted = read_box(copy);
            // The copy is matched to its source by centre, because the buffer's order follows the
            // selection and is not fixed.
            const auto original = std::find_if(boxes.begin(), boxes.begin() + 2,
                                               [&](const ResizableRectItem *box) {
                                                   return read_box(box).center == pasted.center;
                                               });
            QVERIFY(original != boxes.begin() + 2);
            const PlacementData source = read_box(*original);
            QCOMPARE(pasted.size, source.size);
            QCOMPARE(pasted.rotation, source.rotation);
            QVERIFY(pasted.logo_path.isEmpty());
            QVERIFY(copy->isSelected());
        }
        // The originals stay selected too.
        QVERIFY(boxes.at(0)->isSelected());
        QVERIFY(boxes.at(1)->isSelected());
    }

    void paste_renumbers_against_the_canvas()
    {
        // Buffer slots 2, 5, 1 against canvas slots 1 and 2 become 3, 5 and 4, as in the
        // pasted_slots rows.
        w().commands().set_copy_buffer({ { 2, 0.1, 0.1, 0.1, 0.1, 0.0, {}, PrintSettings {} },
                                         { 5, 0.5, 0.5, 0.1, 0.1, 0.0, {}, PrintSettings {} },
                                         { 1, 0.9, 0.9, 0.1, 0.1, 0.0, {}, PrintSettings {} } });
        QVERIFY(w().load_shirt_image(product_800x600));
        w().add_placement_item(QPointF(50, 50), QSizeF(20, 20), QString(), 0.0, 1, false);
        w().add_placement_item(QPointF(90, 50), QSizeF(20, 20), QString(), 0.0, 2, false);
        w().paste_placements();

        QCOMPARE(slots_of(w()), (QList<int> { 1, 2, 3, 4, 5 }));
        const QList<ResizableRectItem *> boxes = boxes_by_slot(w());
        // Slot 3 carries the record that was slot 2: 0.1*800 = 80, 0.1*600 = 60.
        QCOMPARE(read_box(boxes.at(2)).center, QPointF(80, 60)); // was slot 2
        QCOMPARE(read_box(boxes.at(4)).center, QPointF(400, 300)); // slot 5 kept
        // Slot 4 carries the record that was slot 1: 0.9*800 = 720, 0.9*600 = 540.
        QCOMPARE(read_box(boxes.at(3)).center, QPointF(720, 540)); // was slot 1
        // The colour comes from the new number, not from the number stored in the buffer.
        QCOMPARE(boxes.at(2)->pen().color(), w().slot_color(3));
    }

    void two_pastes_then_one_undo_removes_only_the_second()
    {
        QVERIFY(w().load_shirt_image(product_800x600));
        w().add_placement_item(QPointF(200, 150), QSizeF(100, 60), QString(), 0.0, 1, true);
        w().add_placement_item(QPointF(600, 400), QSizeF(120, 90), QString(), 0.0, 2, true);
        w().copy_selected_placements();

        QVERIFY(w().load_shirt_image(product_400x500));
        // The first paste onto an empty canvas keeps the buffer's numbers 1 and 2.
        w().paste_placements();
        QCOMPARE(slots_of(w()), (QList<int> { 1, 2 }));
        // The second paste finds 1 and 2 taken and uses 3 and 4.
        w().paste_placements();
        QCOMPARE(slots_of(w()), (QList<int> { 1, 2, 3, 4 }));
        // Each paste is one undo entry, however many boxes it adds.
        QCOMPARE(w().editor().undo_stack().size(), 2);

        // Undo takes back only the last paste and stays on the same product image.
        w().undo_last_action();
        QCOMPARE(w().editor().current_image_path(), product_400x500);
        QCOMPARE(slots_of(w()), (QList<int> { 1, 2 }));
        w().undo_last_action();
        QCOMPARE(slots_of(w()), QList<int> {});
        // The buffer survives Undo and can be pasted again.
        QCOMPARE(w().commands().copy_buffer().size(), 2);
        // Neither paste nor undo raised a message.
        QVERIFY(prompter->texts().isEmpty());
    }

    void refused_copy_keeps_the_previous_buffer()
    {
        QVERIFY(w().load_shirt_image(product_800x600));
        w().add_placement_item(QPointF(400, 300), QSizeF(200, 150), QString(), 0.0, 1, true);
        w().copy_selected_placements();
        const QList<NormalizedPlacement> buffer = w().commands().copy_buffer();

        // With no selection the next copy is refused, and the buffer from the first copy must be
        // left untouched.
        w().editor().scene()->clearSelection();
        w().copy_selected_placements();
        QCOMPARE(prompter->texts(), QStringList { "Select one or more placements to copy." });
        QCOMPARE(w().commands().copy_buffer(), buffer);

        QVERIFY(w().load_shirt_image(product_400x500));
        w().paste_placements();
        QCOMPARE(w().editor().scene_boxes().size(), 1);
        // The paste uses the earlier buffer: 0.5*400 and 0.5*500.
        QCOMPARE(read_box(w().editor().scene_boxes().first()).center, QPointF(200, 250));
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<bool>("paste");
        QTest::addColumn<QString>("message");
        // Expected undo stack size after the attempt; the fresh window starts with none.
        QTest::addColumn<int>("snapshots");

        QTest::newRow("copy without a product")
                << "no product" << false << "Load and select a shirt image first." << 0;
        QTest::newRow("copy without a selected box")
                << "nothing selected" << false << "Select one or more placements to copy." << 0;
        QTest::newRow("copy from a canvas without width")
                << "zero width canvas" << false << "Invalid canvas size." << 0;
        QTest::newRow("paste with an empty buffer")
                << "empty buffer" << true << "Nothing to paste. Copy placements first." << 0;
        QTest::newRow("paste without a product")
                << "no product" << true << "Load and select a shirt image first." << 0;
        // The one refusal that comes after the snapshot was recorded.
        QTest::newRow("paste onto a canvas without width")
                << "zero width canvas" << true << "Invalid canvas size." << 1;
    }

    void refusals()
    {
        QFETCH(QString, situation);
        QFETCH(bool, paste);
        QFETCH(QString, message);
        QFETCH(int, snapshots);

        const QList<NormalizedPlacement> earlier {
            { 7, 0.5, 0.5, 0.1, 0.1, 0.0, {}, PrintSettings {} }
        };
        // Every situation but the empty one starts with a known earlier buffer, so a refusal can
        // be shown not to overwrite it.
        if (situation != "empty buffer")
            w().commands().set_copy_buffer(earlier);
        if (situation != "no product") {
            QVERIFY(w().load_shirt_image(product_800x600));
            w().add_placement_item(QPointF(400, 300), QSizeF(200, 150), QString(), 0.0, 1,
                                   situation != "nothing selected");
        }
        // Narrowing the scene rect to zero width gives a canvas whose size is invalid while a
        // product is still loaded.
        if (situation == "zero width canvas")
            w().editor().scene()->setSceneRect(QRectF(0, 0, 0, 600));
        // Status bar and canvas are captured first; a refusal must change neither.
        const QString status_before = w().statusBar()->currentMessage();
        const QList<PlacementData> canvas_before = w().scene_placements();

        if (paste)
            w().paste_placements();
        else
            w().copy_selected_placements();

        // Exactly one message, the one for this situation.
        QCOMPARE(prompter->texts(), QStringList { message });
        QCOMPARE(w().statusBar()->currentMessage(), status_before);
        QCOMPARE(w().scene_placements(), canvas_before);
        QCOMPARE(w().commands().copy_buffer(),
                 situation == "empty buffer" ? QList<NormalizedPlacement> {} : earlier);
        // Only the paste onto a zero-width canvas leaves an entry, because it records its snapshot
        // before checking the canvas.
        QCOMPARE(w().editor().undo_stack().size(), snapshots);
    }
};

TARVOLIN_TEST_MAIN(TestCopyPaste)
#include "tst_copy_paste.moc"
