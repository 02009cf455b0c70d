#pragma once

// The commands that act on boxes: drawing and deleting them, assigning the active logo (to one
// box, to a slot on every product, to a slot on the selected products), copying and pasting them
// as fractions of the photo, and their print settings. Each checks its preconditions first and
// says why it cannot act; each change is one undo step, recorded through the placement editor.

#include "commands/logo_assignment_rules.h"
#include "export/variant_choice.h"
#include "model/logo_variants.h"
#include "model/placement.h"

#include <QList>
#include <QObject>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <optional>

class BoxContextMenu;
class ResizableRectItem;
class LogoShelf;
class PlacementEditor;
class PrintSettingsPanel;
class ProductBrowser;
class UserMessages;
enum class PrintField;
struct Project;

// What the Print Settings panel says of a box's logo variant: none, still being chosen, or which
// prints, pinned or chosen, with the two readable shares and the low-contrast warning.
[[nodiscard]] QString variant_sentence(const QString &logo, const LogoVariantMap &variants,
                                       const std::optional<variant_choice::BoxVariant> &chosen);

class BoxCommands : public QObject
{
    Q_OBJECT
public:
    BoxCommands(Project &project, PlacementEditor &editor, ProductBrowser &products,
                LogoShelf &logos, UserMessages &messages, QObject *parent = nullptr);
    ~BoxCommands() override;

    // ---- Drawing and deleting ----
    void enable_draw_mode();
    void add_placement_from_rect(const QRectF &rect);
    void delete_selected();

    // ---- Logo assignment ----
    void assign_active_logo();
    void assign_active_logo_selection_to_all_shirts();
    void assign_active_logo_to_selected_products();
    // What the two slot-wide assignments do with a product that has no box in the slot: skip it
    // (the default), or give it a copy of the box naming the slot, placed as Paste or Paste
    // Relative to Garment would place it. Kept in the settings, so the choice stays.
    [[nodiscard]] MissingBoxes missing_boxes() const { return missing_boxes_; }
    void set_missing_boxes(MissingBoxes choice);

    // ---- Copy and paste ----
    void copy_selected_placements();
    void paste_placements();
    // The copied boxes at the same physical size, and the same place as fractions of the photo,
    // on the current product: both products must be calibrated.
    void paste_at_print_size();
    // The copied boxes at the same place and size relative to the garment: their centres at the
    // same fractions of the garment's box, their sides scaled by the garments' widths. A photo
    // without a garment box (none found, or not searched yet) counts as a garment of its own.
    void paste_relative_to_garment();
    [[nodiscard]] const QList<NormalizedPlacement> &copy_buffer() const { return copy_buffer_; }
    void set_copy_buffer(QList<NormalizedPlacement> records) { copy_buffer_ = std::move(records); }

    // ---- Print settings ----
    // Shows the print settings panel for the selected boxes (made on first use).
    void show_print_settings();
    // Brings the panel, when it exists, up to date with the selection.
    void refresh_print_settings();
    // The panel's `field` changed to what `edited` holds: every selected box takes it, as one
    // undo step; a new box takes the settings of the box edited last.
    void apply_print_edit(PrintField field, const PrintSettings &edited);
    [[nodiscard]] PrintSettingsPanel *print_settings_panel() const { return panel_; }
    // Called once the panel is made, so that others may add their rows to it.
    std::function<void(PrintSettingsPanel &)> panel_made;

    // ---- Logo variants ----
    // The selected boxes print the variant `pin` names (Automatic: the one that reads best on
    // the garment); one undo step.
    void set_variant_pin(VariantPin pin);

    // ---- Corner pin ----
    // The selected boxes corner-pinned (four corners that then move on their own, starting on
    // the rectangle) or, with `pinned` false, back to the rectangle they were made from; one undo
    // step.
    void set_corner_pin(bool pinned);

    // A right click on a box: Assign Active Logo, Copy, Delete, Print Settings, Corner Pin,
    // Reset to Rectangle.
    [[nodiscard]] BoxContextMenu *box_menu() const { return box_menu_; }

private:
    Project &project_;
    PlacementEditor &editor_;
    ProductBrowser &products_;
    LogoShelf &logos_;
    UserMessages &messages_;
    enum class PasteAs { Fractions, PrintSize, Garment };
    void paste(PasteAs as);
    struct AddedBoxes
    {
        int added = 0;
        int unreadable = 0;
    };
    // Gives each of `products` that has no box in `source`'s slot a copy of `source` with
    // `logo_path`, as missing_boxes() says; the store's entries (and the canvas, for its own
    // product) take them. Nothing for Skip.
    AddedBoxes add_missing_boxes(const QStringList &products, const ResizableRectItem &source,
                                 const QString &logo_path);

    MissingBoxes missing_boxes_ = MissingBoxes::Skip;

    QList<NormalizedPlacement> copy_buffer_;
    // The photo the buffer was copied from: its size and its scale (pixels per millimetre; none
    // when it was not calibrated).
    QSizeF copied_canvas_;
    std::optional<double> copied_scale_;
    // The garment's box on that photo, in its pixels (the whole photo when it had none).
    QRectF copied_garment_;
    PrintSettingsPanel *panel_ = nullptr; // made on first use
    BoxContextMenu *box_menu_ = nullptr;
};
