/*
 * BoxCommands carries out the user's commands on placement boxes: drawing and deleting them,
 * assigning the active logo to one box, to a slot on every product or on the selected products,
 * copying and pasting boxes three ways, and editing print settings, variant pins and corner pins.
 * Each command that changes boxes pushes one undo snapshot from the editor before its first
 * change, so one Undo takes back the whole command. Assignments across products first save the
 * canvas into project_.placements, then change the stored lists, then repaint the canvas boxes of
 * the slot. Copy keeps the boxes as fractions of their canvas, together with that canvas's size,
 * scale and garment, and the paste modes read all of them.
 */
#include "commands/box_commands.h"

#include "canvas/canvas_view.h"
#include "canvas/fabric_preview.h"
#include "canvas/placement_editor.h"
#include "canvas/resizable_rect_item.h"
#include "canvas/variant_preview.h"
#include "commands/assignment_feedback.h"
#include "commands/box_context_menu.h"
#include "commands/copy_paste_rules.h"
#include "commands/logo_assignment_rules.h"
#include "commands/print_settings_panel.h"
#include "common/user_messages.h"
#include "imaging/image.h"
#include "library/logo_shelf.h"
#include "library/product_browser.h"
#include "model/project.h"

#include <QGraphicsScene>
#include <QSettings>

#include <algorithm>
#include <cmath>

namespace {

// Key under which the choice for products lacking the slot is kept from one run to the next.
const QString MISSING_BOXES_KEY = QStringLiteral("assignment/products_without_box");

// Opens the same settings store on every call, under fixed organization and application names, so
// a value written here is read back at the next start.
QSettings settings()
{
    return QSettings(QStringLiteral("Halvicor"), QStringLiteral("Tarvolin"));
}

} // namespace

BoxCommands::BoxCommands(Project &project, PlacementEditor &editor, ProductBrowser &products,
                         LogoShelf &logos, UserMessages &messages, QObject *parent)
    : QObject(parent),
      project_(project),
      editor_(editor),
      products_(products),
      logos_(logos),
      messages_(messages)
{
    // Restores the saved choice; when the stored text names no choice (nothing saved yet, or a
    // name missing_boxes_named does not know), boxes are skipped.
    missing_boxes_ = missing_boxes_named(settings().value(MISSING_BOXES_KEY).toString())
                             .value_or(MissingBoxes::Skip);
    // The context menu lives on the messages' parent window; its box actions below ignore the box
    // they are handed and act on the selection.
    box_menu_ = new BoxContextMenu(*this, editor_, messages_.parent());
    // The box under the pointer is the selection by then, and the panel edits the selection.
    box_menu_->add_box_action(QStringLiteral("Print Settings..."),
                              [this](ResizableRectItem &) { show_print_settings(); });
    // Both corner actions go through set_corner_pin, which changes only the selected boxes not
    // already in the wanted state.
    box_menu_->add_box_action(QStringLiteral("Corner Pin"),
                              [this](ResizableRectItem &) { set_corner_pin(true); });
    box_menu_->add_box_action(QStringLiteral("Reset to Rectangle"),
                              [this](ResizableRectItem &) { set_corner_pin(false); });
    box_menu_->add_box_action(QStringLiteral("Paste Relative to Garment"),
                              [this](ResizableRectItem &) { paste_relative_to_garment(); });
}

BoxCommands::~BoxCommands() = default;

// ---- Drawing and deleting ----

void BoxCommands::enable_draw_mode()
{
    // Without a photo on the canvas there is nothing to draw on, so draw mode stays off.
    if (editor_.current_image_path().isEmpty()) {
        messages_.info(QStringLiteral("Load and select a shirt image first."));
        return;
    }
    editor_.view()->set_draw_mode(true);
    messages_.status(QStringLiteral("Draw a rectangle for the logo placement."));
}

void BoxCommands::add_placement_from_rect(const QRectF &rect)
{
    // Taken before the box exists, so that Undo removes it.
    editor_.push_undo_state(editor_.capture_state());
    // The new box takes the next free slot id, the drawn rectangle's centre and size, a turn of 0
    // and no logo, and inherits the print settings last applied through apply_print_edit.
    editor_.add_box(PlacementData { editor_.next_slot_id(), rect.center(), rect.size(), 0.0,
                                    QString(), editor_.last_print_settings() },
                    true);
}

void BoxCommands::delete_selected()
{
    // Removing an item changes the selection while we walk it, so walk a copy.
    const QList<QGraphicsItem *> selected = editor_.scene()->selectedItems();
    // Also decides whether the status message is shown: nothing is said when no box was selected.
    bool removed_any = false;
    for (QGraphicsItem *item : selected) {
        // Only boxes are removed; any other selected item stays on the scene.
        if (item->type() != ResizableRectItem::Type)
            continue;
        auto *box = static_cast<ResizableRectItem *>(item);
        // The remembered box is forgotten before it is deleted, so the editor never holds a
        // pointer to a freed box.
        if (box == editor_.last_selected_item())
            editor_.set_last_selected_item(nullptr);
        if (!removed_any) {
            // One snapshot for the whole deletion, taken while every doomed box is still there.
            editor_.push_undo_state(editor_.capture_state());
            removed_any = true;
        }
        // Taken off the scene first, so the scene drops it before the object is freed.
        editor_.scene()->removeItem(box);
        delete box;
    }
    if (removed_any)
        messages_.status(QStringLiteral("Deleted placement"));
}

// ---- Logo assignment ----

namespace {

// The box an assignment goes to: the last selected box while it is still on the canvas (it need
// not be selected any more), else the first selected box.
ResizableRectItem *assignment_target(const PlacementEditor &editor)
{
    // is_live_box keeps a remembered pointer from being used after its box was deleted.
    if (editor.is_live_box(editor.last_selected_item()))
        return editor.last_selected_item();
    // Falls back to the first box in the scene's selection order; nullptr when no box is selected
    // at all.
    const QList<QGraphicsItem *> selected = editor.scene()->selectedItems();
    for (QGraphicsItem *item : selected) {
        if (item->type() == ResizableRectItem::Type)
            return static_cast<ResizableRectItem *>(item);
    }
    return nullptr;
}

// Every canvas box with the slot id gets the logo, so the canvas agrees with the store the
// assignment just changed.
void show_logo_on_slot(PlacementEditor &editor, int slot_id, const QString &logo_path)
{
    const QList<ResizableRectItem *> boxes = editor.scene_boxes();
    for (ResizableRectItem *box : boxes) {
        if (box->slot_id == slot_id)
            editor.show_logo_on_box(*box, logo_path);
    }
}

} // namespace

void BoxCommands::assign_active_logo()
{
    // No active logo and an empty path are treated alike.
    const QString logo_path = logos_.active_logo_path().value_or(QString());
    if (logo_path.isEmpty()) {
        messages_.info(QStringLiteral("Select a logo first."));
        return;
    }
    show_assignment_feedback(messages_.parent());
    ResizableRectItem *target = assignment_target(editor_);
    if (!target) {
        messages_.info(QStringLiteral("Select a placement first."));
        return;
    }
    // The snapshot comes only after both checks passed, so a refused assignment leaves the undo
    // stack as it was.
    editor_.push_undo_state(editor_.capture_state());
    editor_.show_logo_on_box(*target, logo_path);
    messages_.status(QStringLiteral("Assigned logo to selected placement"));
}

void BoxCommands::assign_active_logo_selection_to_all_shirts()
{
    const QString logo_path = logos_.active_logo_path().value_or(QString());
    if (logo_path.isEmpty()) {
        messages_.info(QStringLiteral("Select a logo first."));
        return;
    }
    show_assignment_feedback(messages_.parent());
    const ResizableRectItem *target = assignment_target(editor_);
    if (!target) {
        messages_.info(QStringLiteral("Select a placement first."));
        return;
    }
    editor_.push_undo_state(editor_.capture_state());

    // The slot id, not the box, is what the assignment follows on the other products.
    const int slot_id = target->slot_id;
    // The current product is counted and changed like any other once its entry matches the canvas.
    editor_.save_current_placements();
    // Returns how many stored products got the logo on this slot; that count goes into the status
    // message.
    const int products = assign_logo_to_slot_everywhere(project_.placements, slot_id, logo_path);
    // The products of the list without the slot, when the choice says to give them the box.
    const AddedBoxes added = add_missing_boxes(project_.shirt_paths, *target, logo_path);
    // The canvas is not reloaded from the store, so its boxes of the slot are updated here
    // directly.
    show_logo_on_slot(editor_, slot_id, logo_path);
    messages_.status(all_products_status(slot_id, products, added.added, added.unreadable));
}

void BoxCommands::assign_active_logo_to_selected_products()
{
    const QString logo_path = logos_.active_logo_path().value_or(QString());
    if (logo_path.isEmpty()) {
        messages_.info(QStringLiteral("Select a logo first."));
        return;
    }
    show_assignment_feedback(messages_.parent());
    // The products highlighted in the product list; the canvas's product need not be one of them.
    const QStringList products = products_.selected_products();
    if (products.isEmpty()) {
        messages_.info(QStringLiteral("Select one or more products in the list first."));
        return;
    }
    // Only the box the user picked last names the slot; a merely selected box does not.
    if (!editor_.is_live_box(editor_.last_selected_item())) {
        messages_.info(QStringLiteral("Select a placement on any selected product first."));
        return;
    }
    // Recorded like the other two assignments, so that Undo takes back exactly this change and
    // not the user's previous one with it.
    editor_.push_undo_state(editor_.capture_state());

    // Dereferenced only after the liveness check above.
    const ResizableRectItem &source = *editor_.last_selected_item();
    const int slot_id = source.slot_id;
    editor_.save_current_placements();
    SelectedProductsAssignment result
            = assign_logo_to_slot_on(project_.placements, products, slot_id, logo_path);
    const AddedBoxes added = add_missing_boxes(products, source, logo_path);
    // The products lacking the slot less those that were just given a box or whose photo could not
    // be read, so lacking counts only what was skipped; e.g. 5 lacking, 3 added and 1 unreadable
    // leave 1. With Skip both are 0 and all 5 stay.
    result.lacking -= added.added + added.unreadable;
    result.added = added.added;
    result.unreadable = added.unreadable;
    // The canvas follows even when its product is not among the selected ones; the change reaches
    // the store at the next save.
    show_logo_on_slot(editor_, slot_id, logo_path);
    messages_.status(selected_products_status(result));
}

// Written at once, so the choice holds from the next assignment and after a restart.
void BoxCommands::set_missing_boxes(MissingBoxes choice)
{
    missing_boxes_ = choice;
    settings().setValue(MISSING_BOXES_KEY, missing_boxes_name(choice));
}

// Gives each product lacking the slot a box modelled on `source`, unless the choice is Skip:
// added_slot_box places it from the source box, its canvas and garment onto the product's photo
// size and garment, and a product it gives nothing for counts as unreadable. The canvas's own
// product gets a live box; the others get a stored entry.
BoxCommands::AddedBoxes BoxCommands::add_missing_boxes(const QStringList &products,
                                                       const ResizableRectItem &source,
                                                       const QString &logo_path)
{
    AddedBoxes result;
    if (missing_boxes_ == MissingBoxes::Skip)
        return result;
    const QString current = editor_.current_image_path();
    // The canvas is the current photo at the size it is shown, so it stands in for that photo's
    // size.
    const QSizeF canvas = editor_.scene()->sceneRect().size();
    const SlotSource from { placement_from_item(source), canvas,
                            garment_in_pixels(project_.garments, current, canvas) };
    const QStringList lacking
            = products_lacking_slot(project_.placements, products, from.box.slot_id);
    for (const QString &path : lacking) {
        // The current product is changed on the canvas, not in the store, and then saved, so the
        // store's entry agrees with what is shown.
        const bool on_canvas = path == current;
        QSizeF photo = canvas;
        if (!on_canvas) {
            // The header alone: the size the photo is shown at, without decoding it.
            const std::optional<QSize> size = imaging::dimensions(path);
            // When the header cannot be read an empty size is passed on.
            photo = size ? QSizeF(*size) : QSizeF();
        }
        const std::optional<PlacementData> box
                = added_slot_box(from, missing_boxes_, photo,
                                 garment_in_pixels(project_.garments, path, photo), logo_path);
        // No box could be placed for this product; it counts as unreadable and gets nothing.
        if (!box) {
            ++result.unreadable;
            continue;
        }
        if (on_canvas) {
            editor_.add_box(*box, false);
            // Saved right away, so the stored list for the current product includes the new box
            // like the others do.
            editor_.save_current_placements();
        } else {
            // value() gives an empty list when the product had no boxes stored yet.
            QList<PlacementData> stored = project_.placements.value(path);
            stored.append(*box);
            // Stored lists are kept in slot order after the new box is appended.
            project_.placements.insert(path, sorted_by_slot(stored));
        }
        ++result.added;
    }
    return result;
}

// ---- Copy and paste ----

void BoxCommands::copy_selected_placements()
{
    if (editor_.current_image_path().isEmpty()) {
        messages_.info(QStringLiteral("Load and select a shirt image first."));
        return;
    }
    const QList<ResizableRectItem *> boxes = editor_.selected_boxes();
    if (boxes.isEmpty()) {
        messages_.info(QStringLiteral("Select one or more placements to copy."));
        return;
    }
    const QRectF canvas = editor_.scene()->sceneRect();
    // An unusable canvas is refused before anything is built, so the previous buffer stays usable.
    if (const std::optional<QString> problem = copy_canvas_problem(canvas)) {
        messages_.info(*problem);
        return;
    }

    // Built aside and swapped in whole: a refused copy above keeps the previous buffer. In the
    // scene's selection order, as the selection reads.
    QList<NormalizedPlacement> copied;
    // Read from the scene in its own selection order, not in selected_boxes() order, so pasted
    // boxes come out in that order.
    const QList<QGraphicsItem *> selected = editor_.scene()->selectedItems();
    for (const QGraphicsItem *item : selected) {
        if (item->type() == ResizableRectItem::Type)
            copied.append(normalize_placement(
                    placement_from_item(*static_cast<const ResizableRectItem *>(item)),
                    canvas.size()));
    }
    copy_buffer_ = std::move(copied);
    copied_canvas_ = canvas.size();
    // Kept even when empty: an uncalibrated source only blocks the print-size paste, not the
    // others.
    copied_scale_ = editor_.current_scale();
    // The source garment in pixels, which the garment-relative paste needs to place boxes on
    // another garment.
    copied_garment_
            = garment_in_pixels(project_.garments, editor_.current_image_path(), canvas.size());
    messages_.status(QStringLiteral("Copied %1 placement(s)").arg(copy_buffer_.size()));
}

void BoxCommands::paste_placements()
{
    paste(PasteAs::Fractions);
}

void BoxCommands::paste_at_print_size()
{
    paste(PasteAs::PrintSize);
}

void BoxCommands::paste_relative_to_garment()
{
    paste(PasteAs::Garment);
}

// Three ways back from the buffer: Fractions puts each box at the same fractions of the current
// canvas; PrintSize rebuilds it on the copied canvas, then resizes it by the two scales so it
// prints the same size; Garment keeps its place relative to the garment of each photo.
void BoxCommands::paste(PasteAs as)
{
    const bool same_print_size = as == PasteAs::PrintSize;
    if (copy_buffer_.isEmpty()) {
        messages_.info(QStringLiteral("Nothing to paste. Copy placements first."));
        return;
    }
    if (editor_.current_image_path().isEmpty()) {
        messages_.info(QStringLiteral("Load and select a shirt image first."));
        return;
    }
    // Empty when the current product has not been measured.
    const std::optional<double> scale = editor_.current_scale();
    // Both scales are needed only for the print-size paste; the message names whichever side is
    // uncalibrated.
    if (same_print_size && (!copied_scale_ || !scale)) {
        messages_.info(!copied_scale_
                               ? QStringLiteral("The boxes were copied from a product that is not "
                                                "calibrated: measure it first, or use Paste.")
                               : QStringLiteral("This product is not calibrated: measure it "
                                                "first, or use Paste."));
        return;
    }
    editor_.push_undo_state(editor_.capture_state());

    const QSizeF canvas = editor_.scene()->sceneRect().size();
    // Fractions of an empty or negative canvas would give no usable box.
    if (canvas.width() <= 0 || canvas.height() <= 0) {
        messages_.info(QStringLiteral("Invalid canvas size."));
        return;
    }

    QList<int> wanted;
    wanted.reserve(copy_buffer_.size());
    for (const NormalizedPlacement &record : std::as_const(copy_buffer_))
        wanted.append(record.slot_id);
    // One slot id per buffered record, read by index below; pasted_slot_ids is handed the copied
    // ids and the ids already on the canvas.
    const QList<int> slots = pasted_slot_ids(wanted, editor_.current_slot_ids());

    // The buffer is read from a copy: adding boxes runs selection handlers, and nothing they do
    // may change what this paste places.
    const QList<NormalizedPlacement> records = copy_buffer_;
    for (qsizetype i = 0; i < records.size(); ++i) {
        // For Fractions, a box whose centre was at 0.5 of a 2000 px wide photo lands at 0.5 of a
        // 1200 px one, at x = 600. The other two modes first return the box to its source canvas
        // pixels, then map them onto this canvas.
        PlacementData box = same_print_size
                ? at_same_print_size(denormalize_placement(records.at(i), copied_canvas_),
                                     copied_canvas_, *copied_scale_, canvas, *scale)
                : as == PasteAs::Garment
                ? relative_to_garment(
                        denormalize_placement(records.at(i), copied_canvas_), copied_garment_,
                        garment_in_pixels(project_.garments, editor_.current_image_path(), canvas))
                : denormalize_placement(records.at(i), canvas);
        // The copied slot id is replaced by the one chosen for this canvas.
        box.slot_id = slots.at(i);
        editor_.add_box(box, true);
    }
    // The count is of buffered records, each of which has been added as one box.
    messages_.status((same_print_size
                              ? QStringLiteral("Pasted %1 placement(s) at the same print size")
                              : as == PasteAs::Garment
                              ? QStringLiteral("Pasted %1 placement(s) relative to the garment")
                              : QStringLiteral("Pasted %1 placement(s)"))
                             .arg(records.size()));
}

// ---- Print settings ----

void BoxCommands::show_print_settings()
{
    // The panel is made once and kept; its connections are made only that once, so the signals are
    // not handled twice.
    if (!panel_) {
        panel_ = new PrintSettingsPanel(messages_.parent());
        connect(panel_, &PrintSettingsPanel::edited, this, &BoxCommands::apply_print_edit);
        connect(panel_, &PrintSettingsPanel::corner_pin_requested, this,
                &BoxCommands::set_corner_pin);
        connect(panel_, &PrintSettingsPanel::variant_pin_edited, this,
                &BoxCommands::set_variant_pin);
        // A choice that arrives for the selected box is shown as it arrives.
        connect(editor_.variant_preview(), &VariantPreview::choices_changed, this,
                &BoxCommands::refresh_print_settings);
        // An optional hook, run once with the newly made panel.
        if (panel_made)
            panel_made(*panel_);
    }
    // Refreshed before showing, so the panel opens with the current selection.
    refresh_print_settings();
    panel_->show();
    panel_->raise();
}

void BoxCommands::refresh_print_settings()
{
    // Called on each choices_changed too, when there may be no panel or scene yet.
    if (!panel_ || !editor_.scene())
        return;
    const QList<ResizableRectItem *> boxes = editor_.selected_boxes();
    // The first selected box's settings along with how many boxes are selected; with none, the
    // last applied settings and a count of 0.
    panel_->show_settings(boxes.isEmpty() ? editor_.last_print_settings() : boxes.first()->print,
                          int(boxes.size()));
    if (boxes.isEmpty()) {
        // With no box there is nothing to describe, so the variant line is empty and the pin reads
        // Automatic.
        panel_->show_variant(QString(), VariantPin::Automatic);
        return;
    }
    const ResizableRectItem &box = *boxes.first();
    // Combines the box's logo variants with the preview's choice for it, which may not be known
    // yet.
    panel_->show_variant(variant_sentence(box.logo_path, project_.logo_variants,
                                          editor_.variant_preview()->choice_of(box)),
                         box.variant);
}

void BoxCommands::set_variant_pin(VariantPin pin)
{
    const QList<ResizableRectItem *> boxes = editor_.selected_boxes();
    if (boxes.isEmpty()) {
        messages_.status(QStringLiteral("Select one or more boxes to choose their logo variant."));
        refresh_print_settings();
        return;
    }
    // When every box already has this pin nothing changes: no snapshot, no message and no new
    // choice.
    if (std::all_of(boxes.cbegin(), boxes.cend(),
                    [pin](const ResizableRectItem *box) { return box->variant == pin; }))
        return;
    editor_.push_undo_state(editor_.capture_state());
    for (ResizableRectItem *box : boxes)
        box->variant = pin;
    // The pin is part of what a box's choice is kept for, so both previews must look at the boxes
    // again.
    editor_.variant_preview()->canvas_changed();
    editor_.fabric_preview()->canvas_changed();
    messages_.status(QStringLiteral("Logo variant %1 on %2 box(es)")
                             .arg(variant_pin_name(pin))
                             .arg(boxes.size()));
    refresh_print_settings();
}

// Applies only the edited `field` to every selected box, keeping each box's other settings, after
// the edited values pass print_settings_problem.
void BoxCommands::apply_print_edit(PrintField field, const PrintSettings &edited)
{
    const QList<ResizableRectItem *> boxes = editor_.selected_boxes();
    if (boxes.isEmpty()) {
        messages_.status(QStringLiteral("Select one or more boxes to change how they print."));
        refresh_print_settings();
        return;
    }
    if (const QString problem = print_settings_problem(edited); !problem.isEmpty()) {
        messages_.error(problem);
        refresh_print_settings();
        return;
    }
    bool changes = false;
    // with_print_field gives the box's settings with only `field` taken from `edited`; once one
    // box differs the rest are not checked.
    for (const ResizableRectItem *box : boxes)
        changes = changes || with_print_field(box->print, field, edited) != box->print;
    // An edit that changes no box pushes no undo snapshot.
    if (!changes)
        return;
    editor_.push_undo_state(editor_.capture_state());
    for (ResizableRectItem *box : boxes) {
        box->print = with_print_field(box->print, field, edited);
        // Repainted so the box shows its new settings.
        box->update();
    }
    // Remembered for the next drawn box and for the panel when nothing is selected.
    editor_.set_last_print_settings(boxes.first()->print);
    editor_.fabric_preview()->canvas_changed();
    // The message reports the values in `edited`, not each box's resulting settings.
    messages_.status(
            QStringLiteral("%1 on %2 box(es)")
                    .arg(edited.finish == Finish::Fabric
                                 ? QStringLiteral("Fabric, %1 %, opacity %2 %")
                                           .arg(edited.strength)
                                           .arg(edited.opacity)
                                 : QStringLiteral("Flat, opacity %1 %").arg(edited.opacity))
                    .arg(boxes.size()));
}

// Checked in order: no variants, no choice yet, garment not measured, then the measured shares,
// with a warning added when the choice reads poorly.
QString variant_sentence(const QString &logo, const LogoVariantMap &variants,
                         const std::optional<variant_choice::BoxVariant> &chosen)
{
    // A box without a logo, and a logo whose variants do not choose, read the same.
    if (logo.isEmpty() || !variants.value(logo).chooses())
        return QStringLiteral("The box's logo has no variants.");
    // The preview has not delivered this box's choice yet; choices_changed refreshes the panel
    // when it does.
    if (!chosen)
        return QStringLiteral("Choosing the variant...");
    const QString which = chosen->variant == garment_contrast::Variant::ForLightGarments
            ? QStringLiteral("for light garments")
            : QStringLiteral("for dark garments");
    if (!chosen->measured)
        return QStringLiteral("Prints the variant %1: the garment under the box could not be "
                              "measured.")
                .arg(which);
    // Rounded down, so a share just short of whole never reads as 100: 0.999 gives 99.
    const auto percent = [](double share) { return int(std::floor(share * 100.0)); };
    QString text = QStringLiteral("Prints the variant %1%2. Readable on this garment (3:1): "
                                  "%3% of the variant for light garments, %4% of the one for "
                                  "dark garments.")
                           .arg(which,
                                chosen->pin == VariantPin::Automatic ? QStringLiteral(" (chosen)")
                                                                     : QStringLiteral(" (pinned)"))
                           .arg(percent(chosen->for_light_share))
                           .arg(percent(chosen->for_dark_share));
    // The warning text is built from the same choice by variant_choice.
    if (chosen->low_contrast)
        text += QLatin1Char(' ') + variant_choice::low_contrast_text(*chosen);
    return text;
}

// ---- Corner pin ----

void BoxCommands::set_corner_pin(bool pinned)
{
    const QList<ResizableRectItem *> boxes = editor_.selected_boxes();
    if (boxes.isEmpty()) {
        messages_.status(pinned ? QStringLiteral("Select one or more boxes to corner-pin.")
                                : QStringLiteral("Select one or more pinned boxes to reset."));
        return;
    }
    QList<ResizableRectItem *> changing;
    for (ResizableRectItem *box : boxes)
        if (box->corners().has_value() != pinned)
            changing.append(box);
    if (changing.isEmpty()) {
        messages_.status(pinned ? QStringLiteral("The selected boxes are corner-pinned already.")
                                : QStringLiteral("The selected boxes are rectangles already."));
        return;
    }
    editor_.push_undo_state(editor_.capture_state());
    for (ResizableRectItem *box : changing) {
        // Pinning starts from the box's own rectangle, so a newly pinned box first looks
        // unchanged; resetting drops its corners.
        box->set_corners(pinned ? std::optional<Quad>(box->rectangle_quad()) : std::nullopt);
        // The logo is redrawn to follow the new corners or the rectangle.
        box->update_logo_item();
    }
    // Only the fabric preview is told; the variant preview is not told about corner changes here.
    editor_.fabric_preview()->canvas_changed();
    messages_.status(
            pinned ? QStringLiteral("Corner-pinned %1 box(es): drag a corner; Shift "
                                    "keeps opposite sides parallel")
                             .arg(changing.size())
                   : QStringLiteral("%1 box(es) back to their rectangle").arg(changing.size()));
}
