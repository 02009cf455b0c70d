// Paste Relative to Garment: the arithmetic case by case, and a box pasted between two framings of
// the same drawn garment, with the garments' boxes found by the detector, landing where it belongs.

#include "canvas/placement_editor.h"
#include "canvas/resizable_rect_item.h"
#include "commands/box_commands.h"
#include "commands/copy_paste_rules.h"
#include "imaging/garment_detect.h"
#include "shell/main_window.h"

#include "scripted_prompter.h"
#include "test_images.h"
#include "test_main.h"

#include <QAction>
#include <QDebug>
#include <QImage>
#include <QPainter>
#include <QPolygonF>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <memory>

Q_DECLARE_METATYPE(PlacementData)

namespace {

// A point given as fractions of the garment's box, in the photo's pixels.
QPointF on_garment(const QRectF &garment, double u, double v)
{
    return QPointF(garment.x() + u * garment.width(), garment.y() + v * garment.height());
}

QRectF in_pixels(const QRectF &fractions, const QSize &photo)
{
    return QRectF(fractions.x() * photo.width(), fractions.y() * photo.height(),
                  fractions.width() * photo.width(), fractions.height() * photo.height());
}

} // namespace

class TestGarmentPaste : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void garment_relative_arithmetic_data()
    {
        QTest::addColumn<PlacementData>("box");
        QTest::addColumn<QRectF>("from");
        QTest::addColumn<QRectF>("to");
        QTest::addColumn<QPointF>("center");
        QTest::addColumn<QSizeF>("size");

        const PlacementData chest {
            3,     QPointF(400, 300), QSizeF(200, 100),
            -47.5, QString(),         PrintSettings { Finish::Fabric, 35, 80 }
        };
        QTest::newRow("centred, onto a garment half as wide")
                << chest << QRectF(200, 100, 400, 400) << QRectF(100, 50, 200, 300)
                << QPointF(200, 200) << QSizeF(100, 50);
        PlacementData off = chest;
        off.center = QPointF(300, 200);
        // Across and down are kept apart: a quarter across, a quarter down of a taller garment.
        QTest::newRow("off centre, onto a taller garment twice as wide")
                << off << QRectF(200, 100, 400, 400) << QRectF(1000, 500, 800, 1200)
                << QPointF(1200, 800) << QSizeF(400, 200);
        QTest::newRow("outside the garment stays outside in proportion")
                << off << QRectF(400, 300, 200, 100) << QRectF(0, 0, 100, 50) << QPointF(-50, -50)
                << QSizeF(100, 50);
        // No garment box on either photo: the whole photos stand in; the box keeps its shape.
        QTest::newRow("whole photos, 800x600 onto 400x500")
                << chest << QRectF(0, 0, 800, 600) << QRectF(0, 0, 400, 500) << QPointF(200, 250)
                << QSizeF(100, 50);
        PlacementData small = chest;
        small.size = QSizeF(30, 12);
        QTest::newRow("a much smaller garment: never below the minimum side")
                << small << QRectF(200, 100, 400, 400) << QRectF(0, 0, 100, 100) << QPointF(50, 50)
                << QSizeF(PASTE_MIN_SIDE, PASTE_MIN_SIDE);
    }

    void garment_relative_arithmetic()
    {
        QFETCH(PlacementData, box);
        QFETCH(QRectF, from);
        QFETCH(QRectF, to);
        QFETCH(QPointF, center);
        QFETCH(QSizeF, size);
        const PlacementData moved = ::relative_to_garment(box, from, to);
        PlacementData expected = box;
        expected.center = center;
        expected.size = size;
        QCOMPARE(moved, expected);
    }

    // A pinned box's corners keep their shape about the centre, scaled as its sides; one still on
    // its rectangle is pinned on the pasted rectangle.
    void pinned_corners_scale_about_the_centre()
    {
        PlacementData box { 2,    QPointF(300, 200), QSizeF(100, 60),
                            20.0, QString(),         PrintSettings { Finish::Fabric, 45, 70 } };
        box.corners = Quad { { { 240, 160 }, { 350, 175 }, { 345, 230 }, { 255, 240 } } };
        const QRectF from(200, 100, 400, 400);
        const QRectF to(50, 20, 200, 300);
        const PlacementData moved = ::relative_to_garment(box, from, to);
        QCOMPARE(moved.center, QPointF(100, 95));
        QVERIFY(moved.corners);
        for (int i = 0; i < 4; ++i)
            QCOMPARE((*moved.corners)[i], moved.center + ((*box.corners)[i] - box.center) * 0.5);

        box.corners = rectangle_corners(box.center, box.size, box.rotation);
        const PlacementData still = ::relative_to_garment(box, from, to);
        QVERIFY(still.corners);
        QVERIFY(forms_rectangle(*still.corners, still.center, still.size, still.rotation));
        QCOMPARE(still.size, QSizeF(50, 30));
    }

    // The same tee shot closer and further, higher and lower: a chest print copied from one photo
    // and pasted relative to the garment on the other lands within 2 % of the garment's width of
    // where it belongs, with the boxes the detector finds; through the window's command.
    void between_two_framings_the_print_lands_on_the_same_spot()
    {
        QTemporaryDir dir;
        const QSize size_a(800, 1000), size_b(1200, 900);
        const QRectF tee_a(150, 200, 500, 600), tee_b(520, 120, 600, 720);
        const QString path_a = dir.filePath(QStringLiteral("tee-far.png"));
        const QString path_b = dir.filePath(QStringLiteral("tee-close.png"));
        QVERIFY(tee_photo(size_a, tee_a, QColor(38, 72, 140)).save(path_a));
        QVERIFY(tee_photo(size_b, tee_b, QColor(38, 72, 140)).save(path_b));
        const std::optional<garment_detect::Found> found_a
                = garment_detect::find_garment(QImage(path_a));
        const std::optional<garment_detect::Found> found_b
                = garment_detect::find_garment(QImage(path_b));
        QVERIFY(found_a && found_b);

        MainWindow window;
        ScriptedPrompter *prompter = install_scripted_prompter(window);
        QVERIFY(window.load_shirt_image(path_a));
        QCOMPARE(window.editor().set_garment({ path_a }, found_a->box,
                                             PlacementEditor::GarmentSource::Detection),
                 std::nullopt);
        QCOMPARE(window.editor().set_garment({ path_b }, found_b->box,
                                             PlacementEditor::GarmentSource::Detection),
                 std::nullopt);
        // Off the garment's middle, so that across and down cannot be mixed up unseen.
        const double u = 0.62, v = 0.27, print_width = 0.25, print_height = 0.15;
        window.add_placement_item(on_garment(tee_a, u, v),
                                  QSizeF(print_width * tee_a.width(), print_height * tee_a.width()),
                                  QString(), 12.5, 1, true);
        window.copy_selected_placements();
        QVERIFY(window.load_shirt_image(path_b));
        window.commands().paste_relative_to_garment();
        QVERIFY(prompter->texts().isEmpty());
        QCOMPARE(window.statusBar()->currentMessage(),
                 QStringLiteral("Pasted 1 placement(s) relative to the garment"));

        const QList<ResizableRectItem *> boxes = window.editor().scene_boxes();
        QCOMPARE(boxes.size(), 1);
        const PlacementData pasted = placement_from_item(*boxes.first());
        const QPointF belongs = on_garment(tee_b, u, v);
        const double tolerance = 0.02 * tee_b.width();
        const QString seen = QStringLiteral("pasted at (%1, %2) %3 x %4, belongs at (%5, %6) "
                                            "%7 x %8; garments found %9 and %10")
                                     .arg(pasted.center.x())
                                     .arg(pasted.center.y())
                                     .arg(pasted.size.width())
                                     .arg(pasted.size.height())
                                     .arg(belongs.x())
                                     .arg(belongs.y())
                                     .arg(print_width * tee_b.width())
                                     .arg(print_height * tee_b.width())
                                     .arg(QDebug::toString(in_pixels(found_a->box, size_a)),
                                          QDebug::toString(in_pixels(found_b->box, size_b)));
        QVERIFY2(std::abs(pasted.center.x() - belongs.x()) <= tolerance, qPrintable(seen));
        QVERIFY2(std::abs(pasted.center.y() - belongs.y()) <= tolerance, qPrintable(seen));
        QVERIFY2(std::abs(pasted.size.width() - print_width * tee_b.width()) <= tolerance,
                 qPrintable(seen));
        QVERIFY2(std::abs(pasted.size.height() - print_height * tee_b.width()) <= tolerance,
                 qPrintable(seen));
        QCOMPARE(pasted.rotation, 12.5);

        // The plain Paste, for contrast, puts it where the photo's fractions say: off the chest.
        window.undo_last_action();
        QVERIFY(window.editor().scene_boxes().isEmpty());
        window.paste_placements();
        const PlacementData plain = placement_from_item(*window.editor().scene_boxes().first());
        QVERIFY(std::abs(plain.center.x() - belongs.x()) > tolerance);
    }

    void the_edit_menu_offers_it_on_ctrl_alt_v_and_show_garment()
    {
        MainWindow window;
        const auto *action
                = window.findChild<QAction *>(QStringLiteral("paste_relative_to_garment"));
        QVERIFY(action);
        QCOMPARE(action->text(), QStringLiteral("Paste Relative to Garment"));
        QCOMPARE(action->shortcut(), QKeySequence(QStringLiteral("Ctrl+Alt+V")));
        auto *show = window.findChild<QAction *>(QStringLiteral("show_garment"));
        QVERIFY(show && show->isCheckable());
        show->setChecked(true);
        QVERIFY(window.editor().garment_shown());
        show->setChecked(false);
        QVERIFY(!window.editor().garment_shown());
    }
};

TARVOLIN_TEST_MAIN(TestGarmentPaste)
#include "tst_garment_paste.moc"
