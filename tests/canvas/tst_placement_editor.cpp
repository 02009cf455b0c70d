// The placement editor on its own, without a window: every field of a box survives each way a box
// goes onto the canvas and back into the document; the store's entry for the current product is
// read from the canvas until it is saved; the undo and redo histories and their limit.

#include "canvas/placement_editor.h"
#include "canvas/resizable_rect_item.h"
#include "common/user_messages.h"
#include "model/project.h"

#include "scripted_prompter.h"
#include "test_main.h"

#include <QGraphicsScene>
#include <QImage>
#include <QPixmap>
#include <QTest>

#include <memory>

Q_DECLARE_METATYPE(PlacementData)

namespace {

// Every field away from its default, so a path that drops one is seen.
PlacementData fabric_box()
{
    PlacementData box { 3,    QPointF(123.25, 77.5), QSizeF(41.5, 29.25),
                        17.5, "/logos/ink.png",      PrintSettings { Finish::Fabric, 80, 90 } };
    box.variant = VariantPin::Dark;
    return box;
}

PlacementData flat_box()
{
    PlacementData box { 2,      QPointF(310.5, 40.75), QSizeF(60, 90.5),
                        -32.25, "/logos/dark.png",     PrintSettings { Finish::Flat, 35, 40 } };
    box.variant = VariantPin::Light;
    return box;
}

// Corner-pinned away from its rectangle, turned, on a Fabric finish.
PlacementData pinned_box()
{
    PlacementData box { 4,    QPointF(200.5, 150.25), QSizeF(80, 50),
                        12.5, "/logos/bag.png",       PrintSettings { Finish::Fabric, 45, 70 } };
    box.corners
            = Quad { { { 150.25, 120.5 }, { 251.75, 131 }, { 244.5, 182.25 }, { 160, 176.5 } } };
    return box;
}

QPixmap photo(int width = 400, int height = 300)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(30, 90, 150));
    return QPixmap::fromImage(image);
}

// An editor over a document of two products, "a" showing, "b" stored.
struct Editing
{
    Project project;
    UserMessages messages { nullptr };
    ScriptedPrompter *prompter = install_scripted_prompter(messages);
    std::unique_ptr<PlacementEditor> editor = std::make_unique<PlacementEditor>(project, messages);

    Editing()
    {
        project.shirt_paths = { QStringLiteral("a"), QStringLiteral("b") };
        // Undo across products shows the product as the window would, without storing the canvas.
        editor->product_switcher = [this](const QString &path) {
            editor->show_product(path, photo(), QString());
            return true;
        };
    }
};

} // namespace

class TestPlacementEditor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { install_test_message_filter(); }
    void every_field_survives_each_way_onto_the_canvas_data();
    void every_field_survives_each_way_onto_the_canvas();
    void the_current_product_is_read_from_the_canvas_until_saved();
    void undo_and_redo_across_products_keep_every_field();
    void histories_keep_the_newest_fifty_and_a_change_ends_redo();
    void undo_and_redo_with_nothing_to_take_say_so();
    void reset_forgets_the_product_and_the_history();
    void garment_corrections_are_one_undo_step_and_detection_keeps_off_them();
    void show_garment_outlines_the_current_products_box();
};

void TestPlacementEditor::every_field_survives_each_way_onto_the_canvas_data()
{
    QTest::addColumn<PlacementData>("box");
    QTest::addColumn<QString>("way");
    const QStringList ways = { "shown", "placeholder", "placeholder completed", "canvas put back",
                               "added by hand" };
    for (const QString &way : ways) {
        QTest::addRow("fabric, %s", qPrintable(way)) << fabric_box() << way;
        QTest::addRow("flat opacity, %s", qPrintable(way)) << flat_box() << way;
        QTest::addRow("pinned, %s", qPrintable(way)) << pinned_box() << way;
    }
}

void TestPlacementEditor::every_field_survives_each_way_onto_the_canvas()
{
    QFETCH(PlacementData, box);
    QFETCH(QString, way);
    Editing e;
    e.project.placements.insert(QStringLiteral("a"), { box });

    if (way == QLatin1String("shown")) {
        e.editor->show_product(QStringLiteral("a"), photo(), QString());
    } else if (way.startsWith(QLatin1String("placeholder"))) {
        QImage thumbnail(40, 30, QImage::Format_RGB32);
        thumbnail.fill(Qt::gray);
        e.editor->show_placeholder(QStringLiteral("a"), thumbnail, QSize(400, 300), 7, QString());
        QCOMPARE(e.editor->placeholder_ticket(), quint64(7));
        if (way.endsWith(QLatin1String("completed"))) {
            e.editor->complete_placeholder(photo().toImage());
            QCOMPARE(e.editor->placeholder_ticket(), quint64(0));
        }
    } else if (way == QLatin1String("canvas put back")) {
        e.editor->show_product(QStringLiteral("a"), photo(), QString());
        const CanvasState before = e.editor->capture_canvas();
        e.editor->show_product(QStringLiteral("b"), photo(), QString());
        e.editor->restore_canvas(before);
    } else {
        e.editor->show_product(QStringLiteral("b"), photo(), QString());
        e.project.placements.remove(QStringLiteral("a"));
        e.editor->show_product(QStringLiteral("a"), photo(), QString());
        e.editor->add_box(box, true);
    }

    QCOMPARE(e.editor->current_image_path(), QStringLiteral("a"));
    QCOMPARE(e.editor->scene_placements(), QList<PlacementData> { box });
    e.editor->save_current_placements();
    QCOMPARE(e.project.placements.value(QStringLiteral("a")), QList<PlacementData> { box });
}

void TestPlacementEditor::the_current_product_is_read_from_the_canvas_until_saved()
{
    Editing e;
    e.project.placements.insert(QStringLiteral("a"), { flat_box() });
    e.project.placements.insert(QStringLiteral("b"), { fabric_box() });
    e.editor->show_product(QStringLiteral("a"), photo(), QString());
    ResizableRectItem *box = e.editor->scene_boxes().first();
    box->print = PrintSettings { Finish::Fabric, 15, 55 };
    box->setRotation(44.5);

    PlacementData edited = flat_box();
    edited.print = box->print;
    edited.rotation = 44.5;
    // The store is stale; everything that reads the document reads the canvas.
    QCOMPARE(e.project.placements.value(QStringLiteral("a")), QList<PlacementData> { flat_box() });
    QCOMPARE(e.editor->placements_of(QStringLiteral("a")), QList<PlacementData> { edited });
    QCOMPARE(e.editor->placements_of(QStringLiteral("b")), QList<PlacementData> { fabric_box() });
    QCOMPARE(e.editor->merged_placements().value(QStringLiteral("a")),
             QList<PlacementData> { edited });
    QCOMPARE(e.editor->capture_state().placements.value(QStringLiteral("a")),
             QList<PlacementData> { edited });

    e.editor->save_current_placements();
    QCOMPARE(e.project.placements.value(QStringLiteral("a")), QList<PlacementData> { edited });
    QCOMPARE(e.editor->merged_placements(), e.project.placements);
}

void TestPlacementEditor::undo_and_redo_across_products_keep_every_field()
{
    Editing e;
    e.project.placements.insert(QStringLiteral("a"), { fabric_box(), pinned_box() });
    e.project.placements.insert(QStringLiteral("b"), { flat_box() });
    e.editor->show_product(QStringLiteral("a"), photo(), QString());
    const PlacementStore before = e.editor->merged_placements();

    // A change on "a", then a switch to "b" (stored first, as the list's switch does).
    e.editor->push_undo_state(e.editor->capture_state());
    e.editor->scene_boxes().first()->print = PrintSettings { Finish::Flat, 60, 25 };
    for (ResizableRectItem *box : e.editor->scene_boxes())
        if (box->corners())
            QVERIFY(box->drag_corner(ResizableRectItem::HANDLE_TOP_LEFT,
                                     (*box->corners())[0] + QPointF(-6, 3), false));
    e.editor->save_current_placements();
    e.editor->show_product(QStringLiteral("b"), photo(), QString());
    const PlacementStore after = e.editor->merged_placements();
    QVERIFY(after != before);

    e.editor->undo_last_action();
    QCOMPARE(e.editor->current_image_path(), QStringLiteral("a"));
    QCOMPARE(e.editor->merged_placements(), before);
    e.editor->redo_last_action();
    QCOMPARE(e.editor->merged_placements(), after);
    QCOMPARE(e.editor->current_image_path(), QStringLiteral("b"));
}

void TestPlacementEditor::histories_keep_the_newest_fifty_and_a_change_ends_redo()
{
    Editing e;
    e.editor->show_product(QStringLiteral("a"), photo(), QString());
    for (int i = 0; i < PlacementEditor::UNDO_LIMIT + 5; ++i) {
        e.editor->push_undo_state(e.editor->capture_state());
        PlacementData box = flat_box();
        box.slot_id = i + 1;
        e.editor->add_box(box, false);
    }
    QCOMPARE(e.editor->undo_stack().size(), PlacementEditor::UNDO_LIMIT);
    // The oldest kept step holds the five boxes added before it.
    QCOMPARE(e.editor->undo_stack().first().placements.value(QStringLiteral("a")).size(), 5);

    e.editor->undo_last_action();
    e.editor->undo_last_action();
    QCOMPARE(e.editor->redo_history().size(), 2);
    e.editor->push_undo_state(e.editor->capture_state());
    QVERIFY(e.editor->redo_history().is_empty());
}

void TestPlacementEditor::undo_and_redo_with_nothing_to_take_say_so()
{
    Editing e;
    e.editor->undo_last_action();
    e.editor->redo_last_action();
    QCOMPARE(e.prompter->messages.size(), 2);
    QCOMPARE(e.prompter->messages.at(0).text, QStringLiteral("Nothing to undo."));
    QCOMPARE(e.prompter->messages.at(1).text, QStringLiteral("Nothing to redo."));
}

void TestPlacementEditor::reset_forgets_the_product_and_the_history()
{
    Editing e;
    e.project.placements.insert(QStringLiteral("a"), { fabric_box() });
    e.editor->show_product(QStringLiteral("a"), photo(), QString());
    e.editor->push_undo_state(e.editor->capture_state());
    e.editor->reset();
    QVERIFY(e.editor->current_image_path().isEmpty());
    QVERIFY(e.editor->scene_boxes().isEmpty());
    QVERIFY(e.editor->undo_stack().isEmpty());
    // The document keeps what was stored.
    QCOMPARE(e.editor->merged_placements(), e.project.placements);
}

void TestPlacementEditor::garment_corrections_are_one_undo_step_and_detection_keeps_off_them()
{
    using Source = PlacementEditor::GarmentSource;
    Editing e;
    e.editor->show_product(QStringLiteral("a"), photo(), QString());
    const QRectF found_a(0.125, 0.0625, 0.625, 0.875);
    const QRectF found_b(0.25, 0.1875, 0.5, 0.75);
    const QRectF drawn(1.0 / 3.0, 0.2, 0.4375, 0.6);

    // Detection is no step of the user's.
    QCOMPARE(e.editor->set_garment({ QStringLiteral("a"), QStringLiteral("b") }, found_a,
                                   Source::Detection),
             std::nullopt);
    QVERIFY(e.editor->undo_stack().isEmpty());
    QCOMPARE(e.editor->set_garment({ QStringLiteral("a") }, drawn, Source::User), std::nullopt);
    QCOMPARE(e.editor->undo_stack().size(), 1);
    // A later detection leaves the corrected box and takes the other.
    QCOMPARE(e.editor->set_garment({ QStringLiteral("a"), QStringLiteral("b") }, found_b,
                                   Source::Detection),
             std::nullopt);
    QCOMPARE(e.editor->set_garment({ QStringLiteral("a") }, std::nullopt, Source::Detection),
             std::nullopt);
    QCOMPARE(e.editor->garment_of(QStringLiteral("a")), (GarmentRecord { drawn, true }));
    QCOMPARE(e.editor->garment_of(QStringLiteral("b")), (GarmentRecord { found_b, false }));

    // A box that cannot be kept changes nothing.
    const std::optional<QString> refused = e.editor->set_garment(
            { QStringLiteral("b") }, QRectF(0.5, 0.5, 0.75, 0.25), Source::User);
    QVERIFY(refused && refused->contains(QLatin1String("within the photo")));
    QCOMPARE(e.editor->garment_of(QStringLiteral("b")), (GarmentRecord { found_b, false }));
    QCOMPARE(e.editor->undo_stack().size(), 1);

    // Undo brings back the box found before the correction; b keeps the one found since.
    e.editor->undo_last_action();
    QCOMPARE(e.editor->garment_of(QStringLiteral("a")), (GarmentRecord { found_a, false }));
    QCOMPARE(e.editor->garment_of(QStringLiteral("b")), (GarmentRecord { found_b, false }));
    e.editor->redo_last_action();
    QCOMPARE(e.editor->garment_of(QStringLiteral("a")), (GarmentRecord { drawn, true }));

    // Dropping the correction is a step of its own; the photo has no box until it is found again.
    QCOMPARE(e.editor->set_garment({ QStringLiteral("a") }, std::nullopt, Source::User),
             std::nullopt);
    QCOMPARE(e.editor->garment_of(QStringLiteral("a")), std::nullopt);
    QCOMPARE(e.editor->undo_stack().size(), 2);
}

void TestPlacementEditor::show_garment_outlines_the_current_products_box()
{
    using Source = PlacementEditor::GarmentSource;
    Editing e;
    e.project.placements.insert(QStringLiteral("a"), { fabric_box() });
    QCOMPARE(e.editor->set_garment({ QStringLiteral("a") }, QRectF(0.125, 0.25, 0.5, 0.625),
                                   Source::Detection),
             std::nullopt);
    e.editor->show_product(QStringLiteral("a"), photo(400, 300), QString());
    QCOMPARE(e.editor->garment_outline(), std::nullopt);

    e.editor->set_garment_shown(true);
    QCOMPARE(e.editor->garment_outline(), QRectF(50, 75, 200, 187.5));
    // Not a box: not listed with them. Only its edges take the pointer: inside the garment the
    // box and the photo are under it, and on an edge a box over it still comes first.
    QCOMPARE(e.editor->scene_boxes().size(), 1);
    QCOMPARE(e.editor->scene()->items(QPointF(123.25, 88)).size(), 2); // the box and the photo
    const QList<QGraphicsItem *> on_edge = e.editor->scene()->items(QPointF(123.25, 75));
    QCOMPARE(on_edge.size(), 3);
    QCOMPARE(on_edge.first()->type(), int(ResizableRectItem::Type));

    // A correction moves it; a product without a garment box shows the whole photo.
    QCOMPARE(e.editor->set_garment({ QStringLiteral("a") }, QRectF(0.25, 0.125, 0.5, 0.75),
                                   Source::User),
             std::nullopt);
    QCOMPARE(e.editor->garment_outline(), QRectF(100, 37.5, 200, 225));
    e.editor->show_product(QStringLiteral("b"), photo(640, 480), QString());
    QCOMPARE(e.editor->garment_outline(), QRectF(0, 0, 640, 480));
    e.editor->set_garment_shown(false);
    QCOMPARE(e.editor->garment_outline(), std::nullopt);
}

TARVOLIN_TEST_MAIN(TestPlacementEditor)
#include "tst_placement_editor.moc"
