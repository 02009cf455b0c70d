#pragma once

// A small window beside the canvas for the print settings of the selected boxes: the finish
// (Flat or Fabric), the fabric strength and the opacity. It only shows and reports; the window
// applies each change to the selected boxes as one undo step.

#include "model/placement.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;

// Which of the settings the user changed.
enum class PrintField { Finish, Strength, Opacity };

// `target` with the one `field` of `edited` in place of its own: several boxes edited at once
// keep what differs between them in the other fields.
[[nodiscard]] PrintSettings with_print_field(PrintSettings target, PrintField field,
                                             const PrintSettings &edited);

class PrintSettingsPanel : public QDialog
{
    Q_OBJECT
public:
    explicit PrintSettingsPanel(QWidget *parent = nullptr);

    // Shows `settings` for `count` selected boxes (none: the controls are disabled), without
    // reporting it as an edit.
    void show_settings(const PrintSettings &settings, int count);
    [[nodiscard]] PrintSettings settings() const;
    // The selected box's logo variant: `text` says which is printed and why (empty: the box's
    // logo has no variants), and the pin (Automatic, Light, Dark) the boxes hold.
    void show_variant(const QString &text, VariantPin pin);
    // Adds `section` (made by another part, such as the print size's rows) under the settings.
    void add_section(QWidget *section);

    QComboBox *finish_box = nullptr;
    QSpinBox *strength_box = nullptr;
    QSpinBox *opacity_box = nullptr;
    QLabel *selection_label = nullptr;
    QPushButton *corner_pin_button = nullptr;
    QPushButton *rectangle_button = nullptr;
    QComboBox *variant_box = nullptr;
    QLabel *variant_label = nullptr;

Q_SIGNALS:
    // The user changed `field`; `settings` is everything the panel shows now.
    void edited(PrintField field, const PrintSettings &settings);
    // "Corner Pin" (true) or "Reset to Rectangle" (false) was pressed.
    void corner_pin_requested(bool pinned);
    // The user chose the variant pin.
    void variant_pin_edited(VariantPin pin);

private:
    void report(PrintField field);
    void update_enabled();

    bool showing = false;
    int selected = 0;
};
