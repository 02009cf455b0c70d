// Print sizes in the window: measuring a photo with the Measure tool (and moving the line's
// ends), sizes shown and typed, calibrations copied to other products, a paste that keeps the
// physical size between photos shot at different scales, resolution marks, badges and the
// export summary, and proof sheets written with the canvas's latest boxes.

#include "canvas/canvas_view.h"
#include "canvas/measure_tool.h"
#include "canvas/placement_editor.h"
#include "canvas/resizable_rect_item.h"
#include "commands/box_commands.h"
#include "commands/print_size_fields.h"
#include "commands/print_sizes.h"
#include "library/product_browser.h"

#include "hostile_samples.h"
#include "test_images.h"
#include "test_main.h"
#include "window_fixture.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGraphicsScene>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>

#include <cmath>

Q_DECLARE_METATYPE(LengthUnit)

namespace {

void drag(CanvasView *view, QPointF from, QPointF to)
{
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, view->mapFromScene(from));
    QTest::mouseEvent(QTest::MouseMove, view->viewport(), Qt::NoButton, {},
                      view->mapFromScene((from + to) / 2));
    QTest::mouseEvent(QTest::MouseMove, view->viewport(), Qt::NoButton, {}, view->mapFromScene(to));
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, view->mapFromScene(to));
}

// Answers the length dialog with `length` `unit`.
ScriptedPrompter::DialogScript type_length(double length, LengthUnit unit)
{
    return [=](QDialog *dialog) {
        dialog->findChild<QDoubleSpinBox *>(QStringLiteral("length"))->setValue(length);
        auto *units = dialog->findChild<QComboBox *>(QStringLiteral("unit"));
        units->setCurrentIndex(units->findData(int(unit)));
        return int(QDialog::Accepted);
    };
}

bool near(double value, double truth, double percent)
{
    return std::abs(value - truth) <= std::abs(truth) * percent / 100.0;
}

struct Shop : WindowFixture
{
    Shop()
    {
        show();
        prompter->unanswered = 0; // the welcome dialog
        // Every test starts from the default preferences (the settings outlive a test).
        w->print_sizes().set_preferences(PrintPreferences {});
        a = product(QStringLiteral("a.jpg"), 800, 600);
        b = product(QStringLiteral("b.jpg"), 1300, 1000);
        c = product(QStringLiteral("c.jpg"), 300, 300);
        list_products({ a, b, c });
        select_product(0);
        w->wait_for_product();
        w->zoom_one_to_one();
    }
    PlacementEditor &editor() { return w->editor(); }
    PrintSizes &sizes() { return w->print_sizes(); }
    ResizableRectItem *box_with(const PlacementData &record)
    {
        ResizableRectItem *box = editor().add_box(record, true);
        editor().set_last_selected_item(box);
        sizes().refresh();
        return box;
    }
    QString a, b, c;
};

} // namespace

class PrintSizesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { install_test_message_filter(); }

    void measuring_calibrates_and_the_line_can_be_moved()
    {
        Shop shop;
        CanvasView *view = shop.editor().view();
        shop.sizes().measure_action()->trigger();
        QVERIFY(shop.sizes().measure_tool().is_active());

        // A click is no line; a cancelled length leaves the photo as it was.
        drag(view, { 100, 100 }, { 101, 100 });
        shop.prompter->dialogs.enqueue([](QDialog *) { return int(QDialog::Rejected); });
        drag(view, { 100, 100 }, { 500, 100 });
        QVERIFY(shop.w->project.calibrations.isEmpty());
        QCOMPARE(shop.prompter->dialog_titles.count(QStringLiteral("Measure")), 1);

        shop.prompter->dialogs.enqueue(type_length(20, LengthUnit::Centimetre));
        drag(view, { 100, 100 }, { 500, 100 });
        const Calibration measured = shop.editor().calibration_of(shop.a).value();
        QCOMPARE(measured.length, 20.0);
        QVERIFY(near(pixels_per_mm(measured).value(), 2.0, 0.5));
        QVERIFY(shop.sizes().measure_tool().shown_line());

        // Boxes drawn on the photo read in centimetres, turned or not; the label is the
        // selected box's.
        ResizableRectItem *box = shop.box_with({ 1, { 300, 300 }, { 180, 90 }, 35.0, {}, {} });
        QVERIFY2(box->size_label_text().startsWith(QStringLiteral("9 x 4.5 cm")),
                 qPrintable(box->size_label_text()));
        box->setSelected(false);
        shop.sizes().refresh();
        QVERIFY(box->size_label_text().isEmpty());

        // Dragging an end moves it and keeps the typed length: no question is asked.
        drag(view, measured.end, { 700, 100 });
        const Calibration moved = shop.editor().calibration_of(shop.a).value();
        QCOMPARE(moved.start, measured.start);
        QVERIFY(std::abs(moved.end.x() - 700) <= 1.0);
        QCOMPARE(moved.length, 20.0);
        QCOMPARE(shop.prompter->dialog_titles.count(QStringLiteral("Measure")), 2);
        QCOMPARE(shop.sizes().measure_tool().shown_line()->p2(), moved.end);
        // Each calibration is a step of Undo and Redo.
        shop.w->undo_last_action();
        QVERIFY(shop.w->wait_for_product());
        QVERIFY(shop.editor().calibration_of(shop.a) == measured);
        QCOMPARE(shop.sizes().measure_tool().shown_line()->p2(), measured.end);
        shop.w->redo_last_action();
        QVERIFY(shop.w->wait_for_product());
        QVERIFY(shop.editor().calibration_of(shop.a) == moved);

        // Another tool ends measuring and hides the line; the boxes take clicks again.
        for (QAction *tool : shop.w->tool_actions())
            if (tool->text() == QLatin1String("Fit to Window"))
                tool->trigger();
        QVERIFY(!shop.sizes().measure_tool().is_active());
        QVERIFY(!shop.sizes().measure_action()->isChecked());
        QVERIFY(!shop.sizes().measure_tool().shown_line());
        QCOMPARE(shop.prompter->unanswered, 0);
    }

    void calibration_goes_to_all_or_to_the_selected_products()
    {
        Shop shop;
        const QString c = shop.c;
        shop.sizes().apply_calibration_to_all();
        QVERIFY(shop.w->project.calibrations.isEmpty()); // nothing to copy yet
        const Calibration line { { 10, 20 }, { 610, 20 }, 12, LengthUnit::Inch };
        QCOMPARE(shop.editor().set_calibration({ shop.a }, line), std::nullopt);

        shop.w->products().shirt_list()->item(2)->setSelected(true);
        shop.w->products().shirt_list()->item(1)->setSelected(false);
        shop.sizes().apply_calibration_to_selected();
        QCOMPARE(shop.w->project.calibrations.keys(), (QStringList { shop.a, c }));
        shop.sizes().apply_calibration_to_all();
        QCOMPARE(shop.w->project.calibrations.size(), 3);
        QVERIFY(shop.w->project.calibrations.value(shop.b) == line);
        shop.w->undo_last_action();
        QCOMPARE(shop.w->project.calibrations.keys(), (QStringList { shop.a, c }));
        shop.w->redo_last_action();
        // An unusable line is refused and changes nothing.
        QVERIFY(shop.editor().set_calibration({ shop.b }, Calibration { { 1, 1 }, { 1, 1 }, 3 }));
        QVERIFY(shop.w->project.calibrations.value(shop.b) == line);
    }

    // Typing a width or height, in either unit, gives a box within a pixel of it; the other side
    // follows the logo's proportions (the box's own without a logo), and the box keeps its centre
    // and turn.
    void typed_sizes_data()
    {
        QTest::addColumn<LengthUnit>("unit");
        QTest::addColumn<bool>("width");
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("with_logo");
        QTest::addColumn<double>("rotation");
        QTest::newRow("width in cm, logo 2:1")
                << LengthUnit::Centimetre << true << 25.0 << true << 0.0;
        QTest::newRow("height in in, logo 2:1, turned")
                << LengthUnit::Inch << false << 3.5 << true << 20.0;
        QTest::newRow("width in in, no logo") << LengthUnit::Inch << true << 10.0 << false << 0.0;
    }
    void typed_sizes()
    {
        QFETCH(LengthUnit, unit);
        QFETCH(bool, width);
        QFETCH(double, value);
        QFETCH(bool, with_logo);
        QFETCH(double, rotation);
        Shop shop;
        PrintPreferences preferences = shop.sizes().preferences();
        preferences.unit = unit;
        shop.sizes().set_preferences(preferences);
        // 3.7 px/mm.
        QCOMPARE(shop.editor().set_calibration(
                         { shop.a },
                         Calibration { { 0, 50 }, { 740, 50 }, 20, LengthUnit::Centimetre }),
                 std::nullopt);
        const QString logo = write_solid_image(shop.dir.filePath(QStringLiteral("logo.png")), 600,
                                               300, Qt::red);
        ResizableRectItem *box = shop.box_with(
                { 2, { 400, 300 }, { 90, 120 }, rotation, with_logo ? logo : QString(), {} });
        shop.w->show_print_settings();
        PrintSizeFields *fields = shop.sizes().fields();
        QVERIFY(fields);
        (width ? fields->width_box : fields->height_box)->setValue(value);

        const PlacementData after = placement_from_item(*box);
        const double typed_px = value * mm_per_unit(unit) * 3.7;
        QVERIFY2(std::abs((width ? after.size.width() : after.size.height()) - typed_px) <= 1.0,
                 qPrintable(QStringLiteral("%1 x %2")
                                    .arg(after.size.width())
                                    .arg(after.size.height())));
        const double ratio = with_logo ? 2.0 : 90.0 / 120.0;
        QVERIFY(near(after.size.width() / after.size.height(), ratio, 0.1));
        QVERIFY(std::abs(after.center.x() - 400) < 1e-6 && std::abs(after.center.y() - 300) < 1e-6);
        QCOMPARE(after.rotation, rotation);
        // One step back gives the box as it was.
        shop.w->undo_last_action();
        QCOMPARE(shop.editor().scene_placements().first().size, QSizeF(90, 120));
    }

    // The preferences dialog: thresholds that cross are refused and change nothing; the unit
    // takes the usual quick sizes with it, and a quick size sets the width.
    void preferences_and_quick_sizes()
    {
        Shop shop;
        const auto answer = [&shop](int unit, double low, double good) {
            shop.prompter->dialogs.enqueue([=](QDialog *dialog) {
                auto *units = dialog->findChild<QComboBox *>(QStringLiteral("unit"));
                units->setCurrentIndex(units->findData(unit));
                dialog->findChild<QDoubleSpinBox *>(QStringLiteral("low"))->setValue(low);
                dialog->findChild<QDoubleSpinBox *>(QStringLiteral("good"))->setValue(good);
                dialog->findChild<QLineEdit *>(QStringLiteral("shop_name"))
                        ->setText(QStringLiteral("  Kestrel Print Co "));
                return int(QDialog::Accepted);
            });
        };
        answer(int(LengthUnit::Inch), 300, 200);
        shop.sizes().edit_preferences();
        QVERIFY(shop.prompter->last_text().contains(QStringLiteral("must be below")));
        QCOMPARE(shop.sizes().preferences(), PrintPreferences {});

        answer(int(LengthUnit::Inch), 120, 250);
        shop.sizes().edit_preferences();
        const PrintPreferences chosen = shop.sizes().preferences();
        QCOMPARE(chosen.unit, LengthUnit::Inch);
        QCOMPARE(chosen.thresholds, (DpiThresholds { 120, 250 }));
        QCOMPARE(chosen.shop_name, QStringLiteral("Kestrel Print Co"));
        QCOMPARE(chosen.quick_sizes, default_quick_sizes(LengthUnit::Inch));
        QCOMPARE(load_print_preferences(), chosen);

        // 2 px/mm; a logo of 3:2. "Full front" is 10 in: 508 px wide.
        shop.editor().set_calibration({ shop.a }, Calibration { { 0, 0 }, { 500, 0 }, 25 });
        const QString logo = write_solid_image(shop.dir.filePath(QStringLiteral("logo.png")), 300,
                                               200, Qt::red);
        ResizableRectItem *box = shop.box_with({ 1, { 400, 300 }, { 50, 50 }, 0.0, logo, {} });
        shop.w->show_print_settings();
        QComboBox *quick = shop.sizes().fields()->quick_box;
        QCOMPARE(quick->itemText(2), QStringLiteral("Full front, 10 in"));
        quick->activated(2);
        const QSizeF size = placement_from_item(*box).size;
        QVERIFY2(std::abs(size.width() - 508) <= 1.0 && std::abs(size.height() - 508 / 1.5) <= 1.0,
                 qPrintable(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height())));
        QCOMPARE(box->size_label_text(), QStringLiteral("10 x 6.7 in, 30 dpi"));
    }

    // Between products shot at different scales and sizes, a box keeps its size in millimetres
    // within 0.5 % and its place as a fraction of the photo; Paste is unchanged.
    void paste_at_the_same_print_size()
    {
        Shop shop;
        // a: 2.5 px/mm on 800 x 600; b: 4.1 px/mm on 1300 x 1000.
        shop.editor().set_calibration({ shop.a }, Calibration { { 0, 0 }, { 250, 0 }, 10 });
        shop.box_with({ 3, { 200, 450 }, { 225, 112.5 }, 15.0, {}, { Finish::Fabric, 30, 70 } });
        shop.w->copy_selected_placements();
        shop.select_product(1);
        shop.w->wait_for_product();
        QCOMPARE(shop.editor().current_image_path(), shop.b);

        shop.w->commands().paste_at_print_size(); // b is not calibrated yet
        QVERIFY(shop.editor().scene_boxes().isEmpty());
        QVERIFY(shop.prompter->last_text().contains(QStringLiteral("not calibrated")));

        shop.editor().set_calibration({ shop.b }, Calibration { { 0, 0 }, { 41, 0 }, 1 });
        shop.w->commands().paste_at_print_size();
        const QList<PlacementData> pasted = shop.editor().scene_placements();
        QCOMPARE(pasted.size(), 1);
        QVERIFY(near(pasted[0].size.width() / 4.1, 90.0, 0.5));
        QVERIFY(near(pasted[0].size.height() / 4.1, 45.0, 0.5));
        QVERIFY(near(pasted[0].center.x(), 200.0 / 800 * 1300, 0.1));
        QVERIFY(near(pasted[0].center.y(), 450.0 / 600 * 1000, 0.1));
        QCOMPARE(pasted[0].rotation, 15.0);
        QCOMPARE(pasted[0].print, (PrintSettings { Finish::Fabric, 30, 70 }));

        shop.w->paste_placements(); // relative to the photo, as before
        const QList<PlacementData> both = shop.editor().scene_placements();
        QCOMPARE(both.size(), 2);
        QVERIFY(near(both[0].size.width(), 225.0 / 800 * 1300, 0.5)
                || near(both[1].size.width(), 225.0 / 800 * 1300, 0.5));
    }

    // A raster logo under the threshold at its print size marks its box, turns the badge amber
    // with the reason, and is listed in the export summary; an EPS logo never is; a lower
    // threshold clears the mark.
    void low_resolution_is_marked()
    {
        Shop shop;
        // 2 px/mm: a 254 px box is 5 in; the 500 px logo prints at 100 dpi.
        shop.editor().set_calibration({ shop.a },
                                      Calibration { { 0, 0 }, { 508, 0 }, 10, LengthUnit::Inch });
        const QString soft = write_solid_image(shop.dir.filePath(QStringLiteral("soft.png")), 500,
                                               500, Qt::blue);
        const QString eps = shop.dir.filePath(QStringLiteral("mark.eps"));
        {
            QFile file(eps);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(samples::eps_with_body("0 0 moveto"));
        }
        ResizableRectItem *blurred
                = shop.box_with({ 1, { 200, 200 }, { 254, 254 }, 0.0, soft, {} });
        ResizableRectItem *vector = shop.box_with({ 2, { 500, 300 }, { 254, 254 }, 0.0, eps, {} });
        QVERIFY(blurred->shows_resolution_mark());
        QCOMPARE(blurred->toolTip(), QStringLiteral("soft.png prints at 100 dpi, under 150 dpi"));
        QVERIFY(!vector->shows_resolution_mark());

        const QStringList reasons = shop.w->products().low_resolution_source(shop.a);
        QCOMPARE(reasons,
                 QStringList {
                         QStringLiteral("slot 1: soft.png prints at 100 dpi, under 150 dpi") });
        QVERIFY(shop.w->products().low_resolution_source(shop.b).isEmpty());
        const QString summary = shop.sizes().summary_warnings({ shop.a, shop.b });
        QVERIFY2(summary.contains(QStringLiteral("a.jpg, slot 1: soft.png prints at 100 dpi")),
                 qPrintable(summary));
        // The export's summary says it too.
        shop.prompter->dialogs.enqueue([](QDialog *dialog) {
            dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Save)->click();
            return dialog->result();
        });
        const QString out = shop.dir.filePath(QStringLiteral("out"));
        QVERIFY(QDir().mkpath(out));
        shop.prompter->directories.enqueue(out);
        shop.w->output_all();
        QVERIFY2(shop.prompter->last_text().startsWith(QStringLiteral("Export complete.")),
                 qPrintable(shop.prompter->last_text()));
        QVERIFY2(shop.prompter->last_text().endsWith(QStringLiteral(
                         "a.jpg, slot 1: soft.png prints at 100 dpi, under 150 dpi")),
                 qPrintable(shop.prompter->last_text()));

        // Halving the box doubles the dpi: 200 is fair, no mark.
        shop.editor().set_last_selected_item(blurred);
        vector->setSelected(false);
        blurred->setSelected(true);
        shop.w->show_print_settings();
        shop.sizes().fields()->width_box->setValue(2.5 * 2.54);
        QVERIFY(!blurred->shows_resolution_mark());
        QCOMPARE(shop.sizes().fields()->resolution_label->text(), QStringLiteral("200 dpi (fair)"));
        shop.w->undo_last_action();
        shop.sizes().refresh();
        blurred = shop.editor().scene_boxes().last();
        for (ResizableRectItem *box : shop.editor().scene_boxes())
            if (box->slot_id == 1)
                blurred = box;
        QVERIFY(blurred->shows_resolution_mark());
        PrintPreferences lenient = shop.sizes().preferences();
        lenient.thresholds = { 90, 100 };
        shop.sizes().set_preferences(lenient);
        QVERIFY(!blurred->shows_resolution_mark());
        QVERIFY(shop.sizes().summary_warnings({ shop.a }).isEmpty());
    }

    // The proof holds the boxes as the canvas has them now, not as last stored.
    void proof_from_the_window()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QSKIP("pdftotext (poppler-utils) is not installed");
        Shop shop;
        shop.editor().set_calibration({ shop.a }, Calibration { { 0, 0 }, { 400, 0 }, 20 });
        shop.box_with({ 5, { 400, 300 }, { 300, 100 }, 0.0, {}, {} });
        const QString pdf = shop.dir.filePath(QStringLiteral("proof"));
        shop.prompter->file_names.enqueue(pdf);
        shop.sizes().export_proof_sheets();
        QProcess text;
        text.start(QStringLiteral("pdftotext"),
                   { pdf + QStringLiteral(".pdf"), QStringLiteral("-") });
        QVERIFY(text.waitForFinished(60000));
        const QString said = QString::fromUtf8(text.readAllStandardOutput());
        QCOMPARE(said.count(QLatin1Char('\f')), 3); // a page per product
        QVERIFY2(said.contains(QStringLiteral("Print size: 15 x 5 cm")), qPrintable(said));
    }
};

TARVOLIN_TEST_MAIN(PrintSizesTest)
#include "tst_print_sizes.moc"
