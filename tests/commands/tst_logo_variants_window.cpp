// Logo variants in the window: given through the logo list's menu (the Prompter's file chooser),
// shown as one entry with a marker; the canvas shows the variant the export prints, chosen off the
// GUI thread and again only when the box moves or its logo changes; a pinned variant that hardly
// reads warns on the box, the panel and the product's badge; the pin is one undo step.

#include "canvas/placement_editor.h"
#include "canvas/resizable_rect_item.h"
#include "canvas/variant_preview.h"
#include "commands/box_commands.h"
#include "commands/print_settings_panel.h"
#include "library/logo_list_view.h"
#include "library/logo_shelf.h"
#include "library/product_browser.h"
#include "shell/main_window.h"

#include "test_main.h"
#include "window_fixture.h"

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

// Window-level tests for logo variants, using real image files written to the fixture's folder.
// init builds a fresh window with a navy and a white product and one red logo, and each test then
// links ink files to that logo as variants. The tests check the panel's explanatory sentence, the
// logo list's menu and refusals, the canvas's worker-driven choice with its caching and undoable
// pin, and badge warnings for products whose boxes were never shown. The Q_DECLARE_METATYPE line
// lets BoxVariant be used as a QTest data column.
Q_DECLARE_METATYPE(variant_choice::BoxVariant)

namespace {

// Without ink, the image is filled with one colour. With ink, it is transparent with an inset ink
// rectangle leaving an 8-pixel margin; for 90x60 that is a 74x44 rectangle at (8,8). Returns the
// path, or an empty string if saving fails.
QString write_image(const QString &path, QSize size, const QColor &fill, const QColor &ink = {})
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(ink.isValid() ? QColor(Qt::transparent) : fill);
    if (ink.isValid()) {
        QPainter painter(&image);
        painter.fillRect(QRect(QPoint(8, 8), size - QSize(16, 16)), ink);
    }
    // No format is passed, so Qt takes it from the file suffix; 95 is the quality setting, which
    // matters for the .jpg garments.
    return image.save(path, nullptr, 95) ? path : QString();
}

} // namespace

class TestLogoVariantsWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { install_test_message_filter(); }
    // Runs before every test function, so each test gets its own window and files and shares no
    // state with the others.
    void init()
    {
        f = std::make_unique<WindowFixture>();
        QVERIFY(f->show());
        navy = write_image(f->dir.filePath(QStringLiteral("navy.jpg")), { 400, 300 },
                           QColor(20, 28, 74));
        white = write_image(f->dir.filePath(QStringLiteral("white.jpg")), { 400, 300 },
                            QColor(244, 244, 240));
        logo = write_image(f->dir.filePath(QStringLiteral("crest.png")), { 90, 60 }, {},
                           QColor(200, 40, 40));
        ink = write_image(f->dir.filePath(QStringLiteral("crest-ink.png")), { 90, 60 }, {},
                          QColor(15, 15, 20));
        light_ink = write_image(f->dir.filePath(QStringLiteral("crest-white.png")), { 90, 60 }, {},
                                QColor(250, 250, 250));
        // Product 0 is navy and product 1 is white; select_product(0) in later tests relies on
        // this order.
        f->list_products({ navy, white });
        // Only the plain red logo is added here; each test that needs variants links the ink files
        // to it itself.
        f->w->add_logo_files({ logo });
    }
    void cleanup() { f.reset(); }

    void the_panel_says_which_variant_prints_and_why_data()
    {
        QTest::addColumn<QString>("logo");
        QTest::addColumn<bool>("known");
        QTest::addColumn<variant_choice::BoxVariant>("chosen");
        QTest::addColumn<QString>("sentence");
        // Each row receives a copy of chosen at the moment it is streamed, so later rows inherit
        // the fields set for earlier ones. For example, the pinned row still has measured true and
        // the shares 0.125 and 0.997.
        variant_choice::BoxVariant chosen;
        chosen.chooses = true;
        chosen.variant = garment_contrast::Variant::ForDarkGarments;
        chosen.file = QStringLiteral("/l/crest-white.png");
        // When known is false the test passes an empty optional, so chosen in these rows is
        // ignored.
        QTest::newRow("no logo") << QString() << false << chosen
                                 << "The box's logo has no variants.";
        QTest::newRow("a logo without variants")
                << "/l/plain.png" << false << chosen << "The box's logo has no variants.";
        QTest::newRow("not chosen yet")
                << "/l/crest.png" << false << chosen << "Choosing the variant...";
        QTest::newRow("off the photo")
                << "/l/crest.png" << true << chosen
                << "Prints the variant for dark garments: the garment under the box could not "
                   "be measured.";
        chosen.measured = true;
        // The expected text shows 0.125 as 12% and 0.997 as 99%, so shares are cut down to whole
        // percents, not rounded up.
        chosen.for_light_share = 0.125;
        chosen.for_dark_share = 0.997;
        QTest::newRow("chosen") << "/l/crest.png" << true << chosen
                                << "Prints the variant for dark garments (chosen). Readable on "
                                   "this garment (3:1): 12% of the variant for light garments, "
                                   "99% of the one for dark garments.";
        chosen.pin = VariantPin::Light;
        chosen.variant = garment_contrast::Variant::ForLightGarments;
        chosen.low_contrast = true;
        QTest::newRow("pinned, hardly readable")
                << "/l/crest.png" << true << chosen
                << "Prints the variant for light garments (pinned). Readable on this garment "
                   "(3:1): 12% of the variant for light garments, 99% of the one for dark "
                   "garments. Low contrast: 12% of the logo reads on this garment (at least 60% "
                   "is wanted).";
    }

    void the_panel_says_which_variant_prints_and_why()
    {
        QFETCH(QString, logo);
        QFETCH(bool, known);
        QFETCH(variant_choice::BoxVariant, chosen);
        QFETCH(QString, sentence);
        // crest.png has both garment variants, while plain.png has only a single-colour file. That
        // is why plain.png still counts as having no variants.
        LogoVariantMap variants;
        variants.insert(QStringLiteral("/l/crest.png"),
                        LogoVariants { QStringLiteral("/l/crest-ink.png"),
                                       QStringLiteral("/l/crest-white.png"), QString() });
        variants.insert(QStringLiteral("/l/plain.png"),
                        LogoVariants { QString(), QString(), QStringLiteral("/l/mono.png") });
        QCOMPARE(variant_sentence(logo, variants,
                                  known ? std::optional(chosen)
                                        : std::optional<variant_choice::BoxVariant>()),
                 sentence);
    }

    void variants_are_given_through_the_logo_list()
    {
        MainWindow &w = *f->w;
        QListWidget *list = w.logos().logo_list();
        // The menu offers them beside Remove.
        QStringList texts;
        // The menu's actions are collected from every QMenu child of the list, so the check does
        // not depend on which menu holds them.
        for (const QMenu *menu : list->findChildren<QMenu *>())
            for (const QAction *action : menu->actions())
                texts.append(action->text());
        QVERIFY(texts.contains(QStringLiteral("Set Variant for Light Garments...")));
        QVERIFY(texts.contains(QStringLiteral("Set Variant for Dark Garments...")));

        // The prompter hands out queued file names in order, one for each choose_variant_file
        // call, in place of a real file dialog.
        f->prompter->file_names.enqueue(ink);
        w.logos().choose_variant_file(0, LogoShelf::VariantSlot::ForLightGarments);
        f->prompter->file_names.enqueue(light_ink);
        w.logos().choose_variant_file(0, LogoShelf::VariantSlot::ForDarkGarments);
        // LogoVariants lists the light-garment file, then the dark-garment file, then the
        // single-colour file.
        QCOMPARE(w.project.logo_variants.value(logo), (LogoVariants { ink, light_ink, QString() }));
        // One entry, marked, its variants named in its tooltip.
        QCOMPARE(list->count(), 1);
        QVERIFY(list->item(0)->data(ActiveLogoDelegate::VARIANTS_ROLE).toBool());
        QVERIFY(list->item(0)->toolTip().contains(QStringLiteral("For dark garments: "
                                                                 "crest-white.png")));

        // A file that is not there, or the logo itself, is refused and changes nothing.
        const int errors = int(f->prompter->texts().size());
        f->prompter->file_names.enqueue(f->dir.filePath(QStringLiteral("gone.png")));
        w.logos().choose_variant_file(0, LogoShelf::VariantSlot::SingleColour);
        // Successful calls elsewhere are asserted with a negation, so true here is the refusal.
        // Across the two refusals the prompter gains only one message.
        QVERIFY(w.logos().set_variant_file(logo, LogoShelf::VariantSlot::ForDarkGarments, logo));
        QCOMPARE(f->prompter->texts().size(), errors + 1);
        QVERIFY(f->prompter->last_text().startsWith(QStringLiteral("Not set as a variant")));
        QCOMPARE(w.project.logo_variants.value(logo), (LogoVariants { ink, light_ink, QString() }));

        // Clearing removes the logo's entry from the project map entirely, and the list marker
        // goes with it.
        w.logos().clear_variants(0);
        QVERIFY(w.project.logo_variants.isEmpty());
        QVERIFY(!list->item(0)->data(ActiveLogoDelegate::VARIANTS_ROLE).toBool());
    }

    // Run several times: the choices arrive from a worker thread.
    void the_canvas_shows_the_chosen_variant_data()
    {
        QTest::addColumn<int>("run");
        for (int run = 1; run <= 4; ++run)
            QTest::addRow("run %d", run) << run;
    }

    void the_canvas_shows_the_chosen_variant()
    {
        MainWindow &w = *f->w;
        // Here set_variant_file returns false when the file is accepted.
        QVERIFY(!w.logos().set_variant_file(logo, LogoShelf::VariantSlot::ForLightGarments, ink));
        QVERIFY(!w.logos().set_variant_file(logo, LogoShelf::VariantSlot::ForDarkGarments,
                                            light_ink));
        f->select_product(0); // navy
        VariantPreview &preview = *w.editor().variant_preview();
        // Adds a box carrying the plain logo to the navy product; the preview then chooses its
        // shown variant on a worker thread.
        w.add_placement_item(QPointF(200, 150), QSizeF(120, 80), logo, 10, 1, true,
                             PrintSettings { Finish::Flat, 40, 90 });
        ResizableRectItem *box = w.editor().scene_boxes().first();
        // The chosen variant arrives asynchronously, so every check of the box waits for the
        // preview to finish.
        QVERIFY(preview.wait_until_idle());
        // On navy, the variant for dark garments (light_ink) is shown.
        QCOMPARE(box->shown_logo(), light_ink);
        // Only the displayed image changes; logo_path keeps the base logo that is saved.
        QCOMPARE(box->logo_path, logo); // what is saved stays the logo
        QVERIFY(box->contrast_warning().isEmpty());
        // made counts completed choices; one box shown once gives 1.
        const int made = preview.made();
        QCOMPARE(made, 1);

        // Nothing changed: nothing chosen again. Moved: chosen again; back: remembered.
        preview.refresh_now();
        QVERIFY(preview.wait_until_idle());
        QCOMPARE(preview.made(), made);
        box->setPos(QPointF(150, 120));
        QVERIFY(preview.wait_until_idle());
        QCOMPARE(preview.made(), made + 1);
        // Moving the box back to its first position reuses the remembered choice, so made stays at
        // made + 1.
        box->setPos(QPointF(200, 150));
        QVERIFY(preview.wait_until_idle());
        QCOMPARE(preview.made(), made + 1);

        // Pinned to the dark ink from the panel: one undo step, a warning with the figure on the
        // box, in the panel and on the product's badge.
        w.show_print_settings();
        PrintSettingsPanel *panel = w.commands().print_settings_panel();
        // With the first box position restored, the label reads 0% for the light-garment variant
        // and 100% for the dark one.
        QVERIFY(panel->variant_label->text().contains(
                QStringLiteral("0% of the variant for light garments, 100% of the one for dark")));
        const qsizetype undo_before = w.editor().undo_stack().size();
        // Setting the combo index is enough to make the change and push exactly one undo command.
        panel->variant_box->setCurrentIndex(panel->variant_box->findData(int(VariantPin::Light)));
        QCOMPARE(w.editor().undo_stack().size(), undo_before + 1);
        QCOMPARE(box->variant, VariantPin::Light);
        QVERIFY(preview.wait_until_idle());
        QCOMPARE(box->shown_logo(), ink);
        // The pinned dark ink scores 0% on navy, below what is wanted, so the box carries a
        // low-contrast warning. QVERIFY2 prints that warning if the check fails.
        QVERIFY2(box->contrast_warning().startsWith(QStringLiteral("Low contrast: 0% of the logo")),
                 qPrintable(box->contrast_warning()));
        QVERIFY(panel->variant_label->text().contains(QStringLiteral("(pinned)")));
        // The product browser lists the same warning for navy's badge.
        QVERIFY(w.products().low_contrast_source(navy).first().contains(QStringLiteral("0%")));
        // The pin only reaches the project once placements are saved from the scene.
        w.save_current_placements();
        QCOMPARE(w.project.placements.value(navy).first().variant, VariantPin::Light);

        w.undo_last_action();
        // The box is fetched from the scene again after undo instead of reusing the earlier
        // pointer.
        box = w.editor().scene_boxes().first();
        QCOMPARE(box->variant, VariantPin::Automatic);
        QVERIFY(preview.wait_until_idle());
        QCOMPARE(box->shown_logo(), light_ink);
        QVERIFY(box->contrast_warning().isEmpty());
        QVERIFY(w.products().low_contrast_source(navy).isEmpty());
    }

    void products_never_shown_warn_on_their_badges_data()
    {
        QTest::addColumn<int>("run");
        for (int run = 1; run <= 4; ++run)
            QTest::addRow("run %d", run) << run;
    }

    // A product whose boxes were never on the canvas (a project just opened, an assignment to
    // every product) is measured when its badge asks: the warning arrives from the worker.
    void products_never_shown_warn_on_their_badges()
    {
        MainWindow &w = *f->w;
        QVERIFY(!w.logos().set_variant_file(logo, LogoShelf::VariantSlot::ForLightGarments, ink));
        QVERIFY(!w.logos().set_variant_file(logo, LogoShelf::VariantSlot::ForDarkGarments,
                                            light_ink));
        f->select_product(0); // navy
        // Slot 4 is pinned to the dark-garment variant on the white product; slot 5 is a copy left
        // on automatic.
        PlacementData pinned { 4,
                               QPointF(210, 140),
                               QSizeF(110, 70),
                               -8.0,
                               logo,
                               PrintSettings { Finish::Fabric, 55, 80 } };
        pinned.variant = VariantPin::Dark; // white ink on the white tee
        PlacementData automatic = pinned;
        automatic.slot_id = 5;
        automatic.variant = VariantPin::Automatic;
        // The placements go straight into the project, so no box for white is ever put on the
        // canvas.
        w.project.placements.insert(white, { pinned, automatic });
        VariantPreview &preview = *w.editor().variant_preview();
        // The spy is attached before the badge asks, so the signal from the worker cannot be
        // missed.
        QSignalSpy arrived(&preview, &VariantPreview::choices_changed);
        // The first request returns nothing yet and starts the measurement on the worker.
        QVERIFY(w.products().low_contrast_source(white).isEmpty()); // not measured yet
        QVERIFY(preview.wait_until_idle());
        QVERIFY(!arrived.isEmpty()); // the badges repaint
        const QStringList warnings = w.products().low_contrast_source(white);
        // Only the pinned slot warns; the automatic slot gets a readable variant, so it adds no
        // line.
        QCOMPARE(warnings.size(), 1);
        QVERIFY2(
                warnings.first().startsWith(QStringLiteral("slot 4: Low contrast: 0% of the logo")),
                qPrintable(warnings.first()));
        // Known now: asked again, nothing is chosen again.
        const int made = preview.made();
        // A second request is answered from what is already known, returns the same list and
        // starts no new choice.
        QCOMPARE(w.products().low_contrast_source(white), warnings);
        QVERIFY(preview.wait_until_idle());
        QCOMPARE(preview.made(), made);
    }

private:
    // Recreated in init and destroyed in cleanup for each test function.
    std::unique_ptr<WindowFixture> f;
    // Paths of the images written in init; garments navy and white, the base logo, and two ink
    // files used as its variants.
    QString navy, white, logo, ink, light_ink;
};

TARVOLIN_TEST_MAIN(TestLogoVariantsWindow)
#include "tst_logo_variants_window.moc"
