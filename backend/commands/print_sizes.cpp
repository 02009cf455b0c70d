/*
 * Connects print sizes to the placement editor: a MeasureTool that calibrates photos, actions that
 * copy a calibration to other products, the print size rows in the Print Settings panel,
 * resolution warnings and proof sheet export. `refresh` is the hub. The editor's selection,
 * document, calibration and canvas signals and every scene change call it, and it recomputes each
 * box's size label and low-resolution mark and fills the panel rows. The rows are made only when
 * BoxCommands calls `panel_made`, and `type_size` applies their typed values to the selected boxes
 * as one undo step. Preferences are loaded at construction and saved on every change.
 */
#include "commands/print_sizes.h"

#include "canvas/canvas_view.h"
#include "canvas/fabric_preview.h"
#include "canvas/measure_tool.h"
#include "canvas/placement_editor.h"
#include "canvas/resizable_rect_item.h"
#include "commands/box_commands.h"
#include "commands/box_context_menu.h"
#include "commands/print_settings_panel.h"
#include "commands/print_size_fields.h"
#include "common/prompter.h"
#include "common/user_messages.h"
#include "export/print_checks.h"
#include "export/proof_sheet.h"
#include "library/product_browser.h"
#include "model/project.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGraphicsScene>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

PrintSizes::PrintSizes(Project &project, PlacementEditor &editor, ProductBrowser &products,
                       BoxCommands &commands, UserMessages &messages, QObject *parent)
    : QObject(parent),
      project_(project),
      editor_(editor),
      products_(products),
      commands_(commands),
      messages_(messages),
      preferences_(load_print_preferences())
{
    // The tool is parented to this object, which owns it.
    measure_ = new MeasureTool(editor_, messages_, this);
    measure_->set_default_unit(preferences_.unit);
    connect(&editor_, &PlacementEditor::canvas_replaced, measure_, &MeasureTool::refresh);
    // All four editor signals lead to `refresh`. The `refreshing_` flag makes any call that
    // arrives while a refresh is running return at once.
    for (const auto signal :
         { &PlacementEditor::selection_changed, &PlacementEditor::document_changed,
           &PlacementEditor::calibration_changed, &PlacementEditor::canvas_replaced })
        connect(&editor_, signal, this, &PrintSizes::refresh);
    // A box being resized or moved changes its size and resolution before it is let go.
    connect(editor_.scene(), &QGraphicsScene::changed, this, &PrintSizes::refresh);
    // The product list is repainted when a calibration changes, and again in `set_preferences`.
    connect(&editor_, &PlacementEditor::calibration_changed, products_.shirt_list()->viewport(),
            qOverload<>(&QWidget::update));
    // The panel is created later by BoxCommands; this hook adds the size rows to it once it
    // exists.
    commands_.panel_made = [this](PrintSettingsPanel &panel) { add_fields(panel); };
    // The product browser asks for each product's low-resolution reasons by path through this
    // callback.
    products_.low_resolution_source
            = [this](const QString &path) { return low_resolution_reasons(path); };
}

// The window deletes the editor and the other owners before its children: nothing of theirs may
// be touched here.
PrintSizes::~PrintSizes() = default;

void PrintSizes::install(QToolBar &toolbar, QMenuBar &menus)
{
    measure_action_ = new QAction(QStringLiteral("Measure"), this);
    measure_action_->setCheckable(true);
    measure_action_->setToolTip(QStringLiteral(
            "Drag a line across something of known length on the photo and type its length: "
            "every box on this product then shows its print size."));
    connect(measure_action_, &QAction::toggled, measure_, &MeasureTool::set_active);
    toolbar.addSeparator();
    toolbar.addAction(measure_action_);

    QMenu *edit = nullptr;
    // Menu titles are compared without the '&' mnemonic, so "&Edit" matches. The last match wins,
    // and an Edit menu is created when none is found.
    for (QAction *action : menus.actions())
        if (action->menu() && action->text().remove(QLatin1Char('&')) == QLatin1String("Edit"))
            edit = action->menu();
    if (!edit)
        edit = menus.addMenu(QStringLiteral("&Edit"));
    // The context menu entry added at the end of `install` runs the same `paste_at_print_size`.
    QAction *paste = edit->addAction(QStringLiteral("Paste at the Same Print Size"), &commands_,
                                     &BoxCommands::paste_at_print_size);
    paste->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+V")));
    paste->setObjectName(QStringLiteral("paste_at_print_size"));
    auto *print = menus.addMenu(QStringLiteral("&Print"));
    print->addAction(measure_action_);
    print->addAction(QStringLiteral("Apply Calibration to All Products"), this,
                     &PrintSizes::apply_calibration_to_all);
    print->addAction(QStringLiteral("Apply Calibration to Selected Products"), this,
                     &PrintSizes::apply_calibration_to_selected);
    // Passing nothing removes the calibration of the shown product only.
    print->addAction(QStringLiteral("Remove Calibration"), this, [this] {
        editor_.set_calibration({ editor_.current_image_path() }, std::nullopt);
    });
    print->addSeparator();
    print->addAction(QStringLiteral("Print Size Preferences..."), this,
                     &PrintSizes::edit_preferences);
    print->addAction(QStringLiteral("Export Proof Sheets..."), this,
                     &PrintSizes::export_proof_sheets);

    commands_.box_menu()->add_box_action(
            QStringLiteral("Paste at the Same Print Size"),
            [this](ResizableRectItem &) { commands_.paste_at_print_size(); });
}

void PrintSizes::set_preferences(const PrintPreferences &preferences)
{
    preferences_ = preferences;
    // The preferences are saved at once, then everything that shows sizes or marks is redrawn.
    save_print_preferences(preferences_);
    measure_->set_default_unit(preferences_.unit);
    refresh();
    products_.shirt_list()->viewport()->update();
}

void PrintSizes::edit_preferences()
{
    QDialog dialog(messages_.parent());
    dialog.setObjectName(QStringLiteral("print_preferences"));
    dialog.setWindowTitle(QStringLiteral("Print Size Preferences"));
    auto *unit = new QComboBox(&dialog);
    unit->setObjectName(QStringLiteral("unit"));
    unit->addItem(QStringLiteral("Centimetres (cm)"), int(LengthUnit::Centimetre));
    unit->addItem(QStringLiteral("Inches (in)"), int(LengthUnit::Inch));
    unit->setCurrentIndex(unit->findData(int(preferences_.unit)));
    // Both threshold boxes are built the same way; with no decimals they hold whole dpi values.
    const auto dpi_box = [&dialog](const QString &name, double value) {
        auto *box = new QDoubleSpinBox(&dialog);
        box->setObjectName(name);
        box->setRange(1, 10000);
        box->setDecimals(0);
        box->setSuffix(QStringLiteral(" dpi"));
        box->setValue(value);
        return box;
    };
    QDoubleSpinBox *low = dpi_box(QStringLiteral("low"), preferences_.thresholds.low);
    QDoubleSpinBox *good = dpi_box(QStringLiteral("good"), preferences_.thresholds.good);
    auto *shop = new QLineEdit(preferences_.shop_name, &dialog);
    shop->setObjectName(QStringLiteral("shop_name"));
    auto *quick
            = new QLineEdit(quick_sizes_text(preferences_.quick_sizes, preferences_.unit), &dialog);
    quick->setObjectName(QStringLiteral("quick_sizes"));
    quick->setToolTip(QStringLiteral("Name and width, separated by semicolons: "
                                     "\"Left chest 9 cm; Full front 25 cm\""));
    auto *form = new QFormLayout(&dialog);
    form->addRow(QStringLiteral("Show sizes in:"), unit);
    form->addRow(QStringLiteral("Warn below:"), low);
    form->addRow(QStringLiteral("Good from:"), good);
    form->addRow(QStringLiteral("Shop name on proofs:"), shop);
    form->addRow(QStringLiteral("Quick sizes:"), quick);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    // Any result other than Accepted leaves the preferences as they were.
    if (messages_.prompter().exec_dialog(&dialog) != QDialog::Accepted)
        return;
    // The choices are collected in a copy, so an error return below changes and saves nothing;
    // only `set_preferences` commits them.
    PrintPreferences chosen = preferences_;
    chosen.unit = LengthUnit(unit->currentData().toInt());
    // Equal thresholds are rejected too, for example 150 and 150.
    if (low->value() >= good->value()) {
        messages_.error(QStringLiteral("The warning threshold (%1 dpi) must be below the good "
                                       "one (%2 dpi); the preferences are unchanged.")
                                .arg(low->value())
                                .arg(good->value()));
        return;
    }
    chosen.thresholds = { low->value(), good->value() };
    chosen.shop_name = shop->text().trimmed();
    const QList<QuickSize> sizes = quick_sizes_from_text(quick->text());
    // Empty text is allowed and means no quick sizes. Text that parses to no sizes at all is an
    // error.
    if (sizes.isEmpty() && !quick->text().trimmed().isEmpty()) {
        messages_.error(QStringLiteral("The quick sizes cannot be read: write each as a name, a "
                                       "width and its unit (\"Left chest 9 cm\"), separated by "
                                       "semicolons. The preferences are unchanged."));
        return;
    }
    // The shop's usual sizes left as they were follow the unit: 9 cm becomes 3.5 in, not 3.54.
    chosen.quick_sizes = sizes == default_quick_sizes(preferences_.unit)
            ? default_quick_sizes(chosen.unit)
            : sizes;
    set_preferences(chosen);
}

// ---- Calibration ----

void PrintSizes::apply_calibration_to_all()
{
    // The calibration of the shown product is the one copied.
    const std::optional<Calibration> calibration
            = editor_.calibration_of(editor_.current_image_path());
    if (!calibration) {
        messages_.info(QStringLiteral("Measure the product shown first: its calibration is what "
                                      "the other products take."));
        return;
    }
    // Every product receives it, the shown one included, and the count reports them all.
    editor_.set_calibration(project_.shirt_paths, calibration);
    messages_.status(QStringLiteral("Calibration applied to %1 product(s)")
                             .arg(project_.shirt_paths.size()));
}

void PrintSizes::apply_calibration_to_selected()
{
    const std::optional<Calibration> calibration
            = editor_.calibration_of(editor_.current_image_path());
    if (!calibration) {
        messages_.info(QStringLiteral("Measure the product shown first: its calibration is what "
                                      "the other products take."));
        return;
    }
    const QStringList selected = products_.selected_products();
    if (selected.isEmpty()) {
        messages_.info(QStringLiteral("Select the products in the list first."));
        return;
    }
    editor_.set_calibration(selected, calibration);
    messages_.status(QStringLiteral("Calibration applied to %1 product(s)").arg(selected.size()));
}

// ---- Sizes ----

QString PrintSizes::size_label(QSizeF pixels) const
{
    // Without a scale for the shown product the label is empty.
    const std::optional<double> scale = editor_.current_scale();
    if (!scale)
        return {};
    return size_text(box_size_mm(pixels, *scale), preferences_.unit);
}

void PrintSizes::type_size(bool width, double value, bool keep_proportions)
{
    const std::optional<double> scale = editor_.current_scale();
    const QList<ResizableRectItem *> boxes = editor_.selected_boxes();
    // When both are missing, the message about the scale takes precedence over the one about
    // selection.
    if (!scale || boxes.isEmpty()) {
        messages_.status(!scale ? QStringLiteral("Measure this product first: it has no scale.")
                                : QStringLiteral("Select a box first."));
        refresh();
        return;
    }
    // A single snapshot is taken before any box changes, so one Undo restores every resized box.
    editor_.push_undo_state(editor_.capture_state());
    for (ResizableRectItem *box : boxes) {
        const QRectF rect = box->rect();
        std::optional<double> ratio;
        if (keep_proportions) {
            // The ratio comes from the logo's pixel size when the box has a logo whose size can be
            // read and is not empty (a 400×200 logo gives 2.0); otherwise it comes from the box's
            // own rectangle.
            const std::optional<QSize> logo = box->logo_path.isEmpty()
                    ? std::nullopt
                    : print_check::logo_pixels(box->logo_path);
            ratio = logo && !logo->isEmpty() ? double(logo->width()) / logo->height()
                                             : rect.width() / rect.height();
        }
        // The typed value is converted to millimetres first: 9 typed in centimetres becomes 90 mm.
        const QSizeF size = typed_box_size(rect.size(), width ? BoxSide::Width : BoxSide::Height,
                                           value * mm_per_unit(preferences_.unit), *scale, ratio);
        // The centre is taken in scene coordinates before the rectangle changes. The new rectangle
        // is centred on the item's origin and the item is moved back to the old centre, so the box
        // grows or shrinks around its centre.
        const QPointF center = box->mapToScene(rect.center());
        box->setRect(QRectF(-size.width() / 2, -size.height() / 2, size.width(), size.height()));
        // The handles are moved to the new rectangle's corners before the item itself moves.
        box->update_handles_pos();
        box->setPos(center);
    }
    editor_.fabric_preview()->canvas_changed();
    // The signal is emitted here so listeners learn of the change; `refresh` is called directly
    // after it as well.
    Q_EMIT editor_.document_changed();
    refresh();
}

void PrintSizes::refresh()
{
    // This guard drops any call that arrives while a refresh is already running.
    if (refreshing_)
        return;
    refreshing_ = true;
    const QString product = editor_.current_image_path();
    const std::optional<Calibration> calibration = editor_.calibration_of(product);
    const std::optional<double> scale = editor_.current_scale();
    const DpiThresholds &thresholds = preferences_.thresholds;
    for (ResizableRectItem *box : editor_.scene_boxes()) {
        const PlacementData record = placement_from_item(*box);
        QString label;
        // Only selected boxes on a calibrated photo get a size label; every box still gets its
        // low-resolution mark.
        if (scale && box->isSelected()) {
            label = size_label(record.size);
            const auto facts = print_check::box_facts(record, *calibration, thresholds,
                                                      editor_.logo_variants());
            if (facts && facts->dpi)
                label += QStringLiteral(", ") + dpi_text(*facts->dpi);
        }
        box->set_print_marks(label,
                             print_check::low_resolution_reason(record, calibration, thresholds,
                                                                editor_.logo_variants()));
    }
    if (fields_) {
        ResizableRectItem *last = editor_.last_selected_item();
        // The last box counts only while the editor reports it as live and it is still selected.
        const bool selected = last && editor_.is_live_box(last) && last->isSelected();
        std::optional<QSizeF> size;
        QString note, resolution;
        // Without a scale, the note explains that the photo is not calibrated, except when no
        // product is shown, in which case it stays empty.
        if (!scale)
            note = product.isEmpty() ? QString()
                                     : QStringLiteral("this photo is not calibrated (Measure)");
        else if (!selected)
            note = QStringLiteral("select a box");
        if (scale && selected) {
            const PlacementData record = placement_from_item(*last);
            size = box_size_mm(record.size, *scale);
            const auto facts = print_check::box_facts(record, *calibration, thresholds,
                                                      editor_.logo_variants());
            // A vector logo is reported as such in place of a dpi figure.
            if (facts && facts->vector)
                resolution = QStringLiteral("vector (EPS)");
            else if (facts && facts->dpi)
                resolution = QStringLiteral("%1 (%2)").arg(dpi_text(*facts->dpi),
                                                           verdict_name(*facts->verdict));
        }
        // When no size is set, `show_size` disables the fields and shows the note.
        fields_->show_size(size, preferences_.unit, note, resolution, preferences_.quick_sizes);
    }
    refreshing_ = false;
}

void PrintSizes::add_fields(PrintSettingsPanel &panel)
{
    // The rows are made without a parent; `add_section` reparents them to the panel.
    fields_ = new PrintSizeFields;
    panel.add_section(fields_);
    connect(fields_, &PrintSizeFields::typed, this, &PrintSizes::type_size);
    // The new rows are filled at once, without waiting for the next signal.
    refresh();
}

// ---- Resolution ----

QStringList PrintSizes::low_resolution_reasons(const QString &product) const
{
    const std::optional<Calibration> calibration = editor_.calibration_of(product);
    // An uncalibrated product yields no reasons.
    if (!calibration)
        return {};
    QStringList reasons;
    for (const PlacementData &box : editor_.placements_of(product)) {
        const QString reason = print_check::low_resolution_reason(
                box, calibration, preferences_.thresholds, editor_.logo_variants());
        if (!reason.isEmpty())
            reasons.append(QStringLiteral("slot %1: %2").arg(box.slot_id).arg(reason));
    }
    return reasons;
}

QString PrintSizes::summary_warnings(const QStringList &products) const
{
    // The store is built only from the given products, using the editor's current placements.
    PlacementStore store;
    for (const QString &product : products)
        store.insert(product, editor_.placements_of(product));
    const QStringList lines = print_check::low_resolution_boxes(
            store, project_.calibrations, preferences_.thresholds, editor_.logo_variants());
    if (lines.isEmpty())
        return {};
    // The first line counts the listed boxes and names the warning threshold; one line per box
    // follows.
    return QStringLiteral("%1 box(es) print under %2 at their print size:\n%3")
            .arg(lines.size())
            .arg(dpi_text(preferences_.thresholds.low), lines.join(QLatin1Char('\n')));
}

// ---- Proofs ----

void PrintSizes::export_proof_sheets()
{
    if (project_.shirt_paths.isEmpty()) {
        messages_.info(QStringLiteral("Load a products folder first."));
        return;
    }
    // The `project_file` callback may be unset. Without a project path the default is proof.pdf in
    // the home folder; otherwise it is next to the project, so "shop.v2.proj" suggests
    // "shop.v2-proof.pdf".
    const QString project_path = project_file ? project_file() : QString();
    const QString start = project_path.isEmpty()
            ? QDir::home().filePath(QStringLiteral("proof.pdf"))
            : QFileInfo(project_path)
                      .dir()
                      .filePath(QFileInfo(project_path).completeBaseName()
                                + QStringLiteral("-proof.pdf"));
    QString path = messages_.prompter().save_file_name(messages_.parent(),
                                                       QStringLiteral("Export Proof Sheets"), start,
                                                       QStringLiteral("PDF (*.pdf)"));
    if (path.isEmpty())
        return;
    // ".pdf" is added only when the name has no suffix: "proof" becomes "proof.pdf", while
    // "proof.PDF" is left as is.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".pdf");
    // The shown product's placements are saved before the checks and the write below, which read
    // from `project_`.
    editor_.save_current_placements();
    // The path is checked first, and the sheets are written only if the check finds no problem;
    // either step's problem text ends up in the error message.
    std::optional<QString> problem = proof::proof_path_problem(project_, project_path, path);
    if (!problem)
        problem = proof::write_proof_sheets(project_, project_.shirt_paths,
                                            proof::options_from(preferences_), path);
    if (problem) {
        messages_.error(QStringLiteral("Cannot write the proof sheets: %1.").arg(*problem));
        return;
    }
    // The page count reported is the number of products.
    messages_.status(QStringLiteral("Wrote %1 proof page(s) to %2")
                             .arg(project_.shirt_paths.size())
                             .arg(QDir::toNativeSeparators(path)));
}
