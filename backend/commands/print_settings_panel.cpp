/*
 * Builds the non-modal Print Settings dialog and turns changes to its controls into signals.
 * `show_settings` and `show_variant` set `showing` while they load values, so the change signals
 * those loads trigger are not passed on as user edits; `report` and the variant handler emit only
 * when the flag is clear. `selected`, the box count last shown, decides which controls are
 * enabled, and the strength box is enabled only while Fabric is the finish shown.
 * `with_print_field` copies a single field, so one edit applied to several boxes leaves their
 * other fields alone.
 */
#include "commands/print_settings_panel.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

PrintSettings with_print_field(PrintSettings target, PrintField field, const PrintSettings &edited)
{
    // The switch has no default, so an unlisted field would return `target` unchanged.
    switch (field) {
    case PrintField::Finish: target.finish = edited.finish; break;
    case PrintField::Strength: target.strength = edited.strength; break;
    case PrintField::Opacity: target.opacity = edited.opacity; break;
    }
    return target;
}

namespace {

QSpinBox *percent_box(QWidget *parent, const QString &name)
{
    // The range is 0 to 100, and `setValue` clamps values outside it to the nearest end.
    auto *box = new QSpinBox(parent);
    box->setObjectName(name);
    box->setRange(0, 100);
    box->setSuffix(QStringLiteral(" %"));
    // Typing "45" is one change, made at Enter or when the field is left, not two.
    box->setKeyboardTracking(false);
    return box;
}

} // namespace

PrintSettingsPanel::PrintSettingsPanel(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Print Settings"));
    setObjectName(QStringLiteral("print_settings_panel"));
    // The dialog is non-modal so the canvas stays usable while it is open.
    setModal(false);

    selection_label = new QLabel(this);
    finish_box = new QComboBox(this);
    finish_box->setObjectName(QStringLiteral("finish"));
    // Each item's data holds the enum as an int. `settings()` and `show_settings` go through that
    // data, not the index, so the item order can change freely.
    finish_box->addItem(finish_name(Finish::Flat), int(Finish::Flat));
    finish_box->addItem(finish_name(Finish::Fabric), int(Finish::Fabric));
    finish_box->setToolTip(QStringLiteral(
            "Flat lays the logo over the photo. Fabric lets the garment's shading, folds and "
            "texture show through it."));
    strength_box = percent_box(this, QStringLiteral("strength"));
    strength_box->setToolTip(QStringLiteral("How much of the fabric shows through the logo."));
    opacity_box = percent_box(this, QStringLiteral("opacity"));
    opacity_box->setToolTip(QStringLiteral("How much of the photo shows through the logo."));

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Finish:"), finish_box);
    form->addRow(QStringLiteral("Fabric strength:"), strength_box);
    form->addRow(QStringLiteral("Opacity:"), opacity_box);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(selection_label);
    layout->addLayout(form);
    // The shape the logo is printed in: the box's rectangle, or four corners pinned on the photo.
    corner_pin_button = new QPushButton(QStringLiteral("Corner Pin"), this);
    corner_pin_button->setObjectName(QStringLiteral("corner_pin"));
    corner_pin_button->setToolTip(QStringLiteral(
            "Four corners that move on their own, for a logo foreshortened on a bag, a mug or a "
            "photo shot at an angle. Shift while dragging keeps opposite sides parallel."));
    rectangle_button = new QPushButton(QStringLiteral("Reset to Rectangle"), this);
    rectangle_button->setObjectName(QStringLiteral("reset_to_rectangle"));
    auto *shape = new QHBoxLayout;
    shape->addWidget(corner_pin_button);
    shape->addWidget(rectangle_button);
    layout->addLayout(shape);
    connect(corner_pin_button, &QPushButton::clicked, this,
            [this] { Q_EMIT corner_pin_requested(true); });
    connect(rectangle_button, &QPushButton::clicked, this,
            [this] { Q_EMIT corner_pin_requested(false); });

    // The logo variant: which one prints and why, and the pin.
    variant_label = new QLabel(this);
    variant_label->setObjectName(QStringLiteral("variant_choice"));
    variant_label->setWordWrap(true);
    variant_box = new QComboBox(this);
    variant_box->setObjectName(QStringLiteral("variant_pin"));
    variant_box->addItem(QStringLiteral("Automatic"), int(VariantPin::Automatic));
    variant_box->addItem(QStringLiteral("Light garments"), int(VariantPin::Light));
    variant_box->addItem(QStringLiteral("Dark garments"), int(VariantPin::Dark));
    variant_box->setToolTip(QStringLiteral(
            "Which variant of a logo that has variants the box prints. Automatic takes the one "
            "that reads best on the garment under the box."));
    auto *variant_form = new QFormLayout;
    variant_form->addRow(QStringLiteral("Logo variant:"), variant_box);
    layout->addLayout(variant_form);
    layout->addWidget(variant_label);
    // The variant pin has its own signal and does not pass through `report`; it is suppressed by
    // the same `showing` flag.
    connect(variant_box, &QComboBox::currentIndexChanged, this, [this] {
        if (!showing)
            Q_EMIT variant_pin_edited(VariantPin(variant_box->currentData().toInt()));
    });

    connect(finish_box, &QComboBox::currentIndexChanged, this,
            [this] { report(PrintField::Finish); });
    // With keyboard tracking off, these fire once at Enter or when focus leaves the box. They also
    // fire for `setValue` inside `show_settings`, which `showing` keeps from being reported.
    connect(strength_box, &QSpinBox::valueChanged, this, [this] { report(PrintField::Strength); });
    connect(opacity_box, &QSpinBox::valueChanged, this, [this] { report(PrintField::Opacity); });
    // The panel starts with default settings and a count of 0, so every control is disabled until
    // a selection is shown.
    show_settings(PrintSettings {}, 0);
}

void PrintSettingsPanel::add_section(QWidget *section)
{
    // `layout()` is the vertical layout made in the constructor, so each section goes below the
    // variant label, in the order the sections are added.
    section->setParent(this);
    layout()->addWidget(section);
}

PrintSettings PrintSettingsPanel::settings() const
{
    PrintSettings shown;
    shown.finish = Finish(finish_box->currentData().toInt());
    shown.strength = strength_box->value();
    shown.opacity = opacity_box->value();
    return shown;
}

void PrintSettingsPanel::show_settings(const PrintSettings &settings, int count)
{
    // The flag covers only the three setters; the label and the enabled state are updated after it
    // is cleared.
    showing = true;
    finish_box->setCurrentIndex(finish_box->findData(int(settings.finish)));
    strength_box->setValue(settings.strength);
    opacity_box->setValue(settings.opacity);
    showing = false;
    // `selected` is stored before `update_enabled` reads it. The setters above already triggered
    // `report`, which ran `update_enabled` with the old count, so the call below is what settles
    // the final state.
    selected = count;
    // For example, a count of 3 shows "3 boxes selected."
    selection_label->setText(count == 0 ? QStringLiteral("Select one or more boxes.")
                                     : count == 1
                                     ? QStringLiteral("1 box selected.")
                                     : QStringLiteral("%1 boxes selected.").arg(count));
    update_enabled();
}

void PrintSettingsPanel::show_variant(const QString &text, VariantPin pin)
{
    showing = true;
    variant_box->setCurrentIndex(variant_box->findData(int(pin)));
    showing = false;
    variant_label->setText(text);
    // The label is hidden when the text is empty, meaning the box's logo has no variants.
    variant_label->setVisible(!text.isEmpty());
}

void PrintSettingsPanel::update_enabled()
{
    finish_box->setEnabled(selected > 0);
    opacity_box->setEnabled(selected > 0);
    corner_pin_button->setEnabled(selected > 0);
    rectangle_button->setEnabled(selected > 0);
    variant_box->setEnabled(selected > 0);
    // This reads the finish currently shown, so choosing Flat disables the strength box at once
    // through `report`.
    strength_box->setEnabled(selected > 0 && settings().finish == Finish::Fabric);
}

void PrintSettingsPanel::report(PrintField field)
{
    // `update_enabled` runs before the `showing` check, so the strength box tracks the finish even
    // while values are being loaded.
    update_enabled();
    if (!showing)
        Q_EMIT edited(field, settings());
}
