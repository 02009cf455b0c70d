// The print settings of boxes through the window: the panel edits every selected box as one undo
// step, a new box takes the settings edited last, copy and paste carry them, and the live preview
// shows boxes that are not Flat as the export prints them.

#include "canvas/canvas_view.h"
#include "canvas/fabric_preview.h"
#include "canvas/placement_editor.h"
#include "canvas/resizable_rect_item.h"
#include "commands/box_commands.h"
#include "commands/print_settings_panel.h"
#include "export/mockup_render.h"
#include "imaging/fabric.h"
#include "shell/main_window.h"

#include "test_images.h"
#include "test_main.h"
#include "window_fixture.h"

#include <QComboBox>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QPainter>
#include <QSpinBox>
#include <QTest>

#include <algorithm>

namespace {

ResizableRectItem *box_of_slot(const MainWindow &w, int slot)
{
    for (ResizableRectItem *box : w.editor().scene_boxes())
        if (box->slot_id == slot)
            return box;
    return nullptr;
}

// Writes a 120 x 80 transparent image with an opaque red block inside it. Returns an empty string
// if saving fails.
QString logo_file(const QString &path)
{
    QImage image(120, 80, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.fillRect(QRect(10, 10, 100, 60), QColor(220, 40, 40));
    painter.end();
    return image.save(path) ? path : QString();
}

// The printed preview items on the canvas (pixmaps over the photo, under the boxes).
QList<QGraphicsPixmapItem *> printed_previews(const MainWindow &w)
{
    // Printed previews are told apart from other pixmaps only by their z value of exactly 0.5.
    QList<QGraphicsPixmapItem *> found;
    for (QGraphicsItem *item : w.editor().scene()->items())
        if (item->type() == QGraphicsPixmapItem::Type && item->zValue() == 0.5)
            found.append(static_cast<QGraphicsPixmapItem *>(item));
    return found;
}

} // namespace

class TestPrintSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { install_test_message_filter(); }
    // Each test gets a fresh shown window with two products, the second 600 x 450, and the first
    // selected.
    void init()
    {
        f = std::make_unique<WindowFixture>();
        QVERIFY(f->show());
        products = { f->product(QStringLiteral("a.jpg")),
                     f->product(QStringLiteral("b.jpg"), 600, 450) };
        f->list_products(products);
        f->select_product(0);
    }
    // Destroys the window after each test, so no boxes or settings carry into the next one.
    void cleanup() { f.reset(); }

    void edits_change_every_selected_box_as_one_undo_step()
    {
        MainWindow &w = *f->w;
        // Boxes 1 and 2 are selected (true) and box 3 is not. Box 2 starts as Flat 60/50, and the
        // others use the default settings.
        w.add_placement_item(QPointF(100, 100), QSizeF(60, 40), QString(), 0, 1, true);
        w.add_placement_item(QPointF(250, 100), QSizeF(60, 40), QString(), 0, 2, true,
                             PrintSettings { Finish::Flat, 60, 50 });
        w.add_placement_item(QPointF(200, 220), QSizeF(60, 40), QString(), 0, 3, false);
        w.show_print_settings();
        PrintSettingsPanel *panel = w.commands().print_settings_panel();
        QVERIFY(panel && panel->isVisible());
        QVERIFY(!panel->strength_box->isEnabled()); // Flat has no strength
        const qsizetype undo_before = w.editor().undo_stack().size();

        // Changing the finish is one undo step, and the strength change is a second one. The first
        // undo shows box 1 at {Fabric, 60, 100} after only the finish changed.
        panel->finish_box->setCurrentIndex(panel->finish_box->findText(QStringLiteral("Fabric")));
        QVERIFY(panel->strength_box->isEnabled());
        QCOMPARE(w.editor().undo_stack().size(), undo_before + 1);
        panel->strength_box->setValue(85);
        QCOMPARE(w.editor().undo_stack().size(), undo_before + 2);

        QVERIFY((box_of_slot(w, 1)->print == PrintSettings { Finish::Fabric, 85, 100 }));
        // Only the field changed travels: the second box keeps its own opacity.
        QVERIFY((box_of_slot(w, 2)->print == PrintSettings { Finish::Fabric, 85, 50 }));
        // The unselected box keeps its default settings.
        QVERIFY(box_of_slot(w, 3)->print == PrintSettings {});
        // What the window keeps for the product is what the boxes show.
        w.save_current_placements();
        QCOMPARE(w.project.placements.value(products[0]).at(0).print.strength, 85);

        // Undos run in reverse: first the strength edit, then the finish edit, which restores both
        // boxes.
        w.undo_last_action();
        QVERIFY((box_of_slot(w, 1)->print == PrintSettings { Finish::Fabric, 60, 100 }));
        w.undo_last_action();
        QVERIFY(box_of_slot(w, 1)->print == PrintSettings {});
        QVERIFY((box_of_slot(w, 2)->print == PrintSettings { Finish::Flat, 60, 50 }));
    }

    void the_panel_follows_the_selection_and_refuses_without_one()
    {
        MainWindow &w = *f->w;
        w.add_placement_item(QPointF(100, 100), QSizeF(60, 40), QString(), 0, 1, false,
                             PrintSettings { Finish::Fabric, 25, 75 });
        w.show_print_settings();
        PrintSettingsPanel *panel = w.commands().print_settings_panel();
        // With no box selected, the panel is disabled. Selecting a box only shows its settings.
        QVERIFY(!panel->finish_box->isEnabled());
        const qsizetype undo_before = w.editor().undo_stack().size();
        box_of_slot(w, 1)->setSelected(true);
        QVERIFY((panel->settings() == PrintSettings { Finish::Fabric, 25, 75 }));
        QVERIFY(panel->opacity_box->isEnabled());
        QCOMPARE(w.editor().undo_stack().size(),
                 undo_before); // showing a box's settings changes nothing

        w.editor().scene()->clearSelection();
        QVERIFY(!panel->opacity_box->isEnabled());
        // An edit signal emitted while nothing is selected adds no undo step and leaves the box as
        // it was.
        Q_EMIT panel->edited(PrintField::Opacity, PrintSettings { Finish::Flat, 60, 10 });
        QCOMPARE(w.editor().undo_stack().size(), undo_before);
        QCOMPARE(box_of_slot(w, 1)->print.opacity, 75);
    }

    void new_boxes_take_the_settings_edited_last()
    {
        MainWindow &w = *f->w;
        w.add_placement_item(QPointF(100, 100), QSizeF(60, 40), QString(), 0, 1, true);
        w.show_print_settings();
        PrintSettingsPanel *panel = w.commands().print_settings_panel();
        // The new box takes the panel's last values: Fabric, strength 60 as the panel showed it,
        // and opacity 70.
        panel->finish_box->setCurrentIndex(panel->finish_box->findText(QStringLiteral("Fabric")));
        panel->opacity_box->setValue(70);
        w.add_placement_from_rect(QRectF(200, 150, 50, 50));
        QVERIFY((box_of_slot(w, 2)->print == PrintSettings { Finish::Fabric, 60, 70 }));
    }

    void copy_and_paste_carry_the_settings()
    {
        MainWindow &w = *f->w;
        const PrintSettings print { Finish::Fabric, 45, 80 };
        w.add_placement_item(QPointF(100, 100), QSizeF(60, 40), QString(), 0, 1, true, print);
        w.copy_selected_placements();
        // Pastes onto the second product. Saving checks that the stored record, not just the box,
        // kept the settings.
        f->select_product(1);
        w.paste_placements();
        QCOMPARE(w.editor().scene_boxes().size(), 1);
        QVERIFY(w.editor().scene_boxes().first()->print == print);
        w.save_current_placements();
        QVERIFY(w.project.placements.value(products[1]).first().print == print);
    }

    void the_preview_prints_fabric_boxes_as_the_export_does()
    {
        MainWindow &w = *f->w;
        const QString logo = logo_file(f->dir.filePath(QStringLiteral("logo.png")));
        // Box 1 is Fabric and turned 12 degrees. Box 2 keeps the default settings, so only one
        // printed preview is expected.
        w.add_placement_item(QPointF(150, 120), QSizeF(120, 80), logo, 12, 1, false,
                             PrintSettings { Finish::Fabric, 100, 100 });
        w.add_placement_item(QPointF(300, 200), QSizeF(60, 40), logo, 0, 2, false);
        // A short delay lets wait_until_idle() return quickly.
        w.editor().fabric_preview()->delay_ms = 10;
        w.toggle_preview(true);
        QVERIFY(w.editor().fabric_preview()->wait_until_idle());
        QCOMPARE(w.editor().fabric_preview()->shown(), 1); // the Flat box keeps its plain preview
        ResizableRectItem *fabric = box_of_slot(w, 1);
        QVERIFY(!fabric->logo_item->isVisible());
        QVERIFY(box_of_slot(w, 2)->logo_item->isVisible());

        // The printed preview is the export's render at the view's scale, cut around the box.
        const QList<QGraphicsPixmapItem *> shown = printed_previews(w);
        QCOMPARE(shown.size(), 1);
        mockup::Job job;
        job.shirt_path = products[0];
        job.placements = sorted_by_slot(w.scene_placements());
        // The export job uses the view's horizontal scale, clamped to [0.05, 1], so the render
        // matches the preview's resolution.
        job.scale = std::clamp(w.editor().view()->transform().m11(), 0.05, 1.0);
        const QImage exported = mockup::render_mockup_image(job).to_qimage();
        const QSizeF scene = w.editor().scene()->sceneRect().size();
        // The cut-out is the box's scene rect, widened by fold_shift_limit for the 120 x 80 logo
        // at 1.0 plus 2.
        const QRect area = printed_preview_area(
                fabric->mapRectToScene(fabric->rect()), scene, exported.size(),
                imaging::fold_shift_limit(QSize(120, 80), 1.0) + 2.0);
        // Both images are converted to RGB888, so the comparison ignores alpha and the format.
        QCOMPARE(shown.first()->pixmap().toImage().convertToFormat(QImage::Format_RGB888),
                 exported.copy(area).convertToFormat(QImage::Format_RGB888));

        // Moved, the box shows its plain logo at once; the printed preview follows.
        fabric->setPos(fabric->pos() + QPointF(40, 30));
        QCoreApplication::processEvents();
        QCOMPARE(w.editor().fabric_preview()->shown(), 0);
        QVERIFY(fabric->logo_item->isVisible());
        QVERIFY(w.editor().fabric_preview()->wait_until_idle());
        QCOMPARE(w.editor().fabric_preview()->shown(), 1);
        QVERIFY(printed_previews(w).first()->sceneBoundingRect().contains(
                fabric->mapRectToScene(fabric->rect())));

        // Turned off, the preview hides; a product switch takes the printed previews with it.
        w.toggle_preview(false);
        QCoreApplication::processEvents();
        QCOMPARE(w.editor().fabric_preview()->shown(), 0);
        QVERIFY(printed_previews(w).isEmpty());
        w.toggle_preview(true);
        f->select_product(1);
        QVERIFY(w.editor().fabric_preview()->wait_until_idle());
        QVERIFY(printed_previews(w).isEmpty());
    }

private:
    // Recreated in init() and reset in cleanup() for each test.
    std::unique_ptr<WindowFixture> f;
    // The two product paths from init(), in list order: a.jpg, then b.jpg.
    QStringList products;
};

TARVOLIN_TEST_MAIN(TestPrintSettings)
#include "tst_print_settings.moc"
