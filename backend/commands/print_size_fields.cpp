/*
 * Builds the print size rows and reports typed widths and heights through `typed`. `show_size`
 * loads values while `showing_` is set, so the handlers for value changes and quick-size choices
 * ignore its own writes. It also stores `unit_` and `quick_sizes_`, which the quick-size handler
 * uses to turn the chosen entry's millimetres into the unit shown. When no size is given, the
 * width, height, proportions and quick-size controls are all disabled.
 */
#include "commands/print_size_fields.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QSignalBlocker>

namespace {

QDoubleSpinBox *length_box(QWidget *parent, const QString &name)
{
    auto *box = new QDoubleSpinBox(parent);
    box->setObjectName(name);
    // The 0.01 minimum keeps a typed length above zero; `setValue` clamps anything outside the
    // range.
    box->setRange(0.01, 100000);
    box->setDecimals(2);
    // As with the percent boxes, one value arrives at Enter or when focus leaves, not one per
    // keystroke.
    box->setKeyboardTracking(false);
    return box;
}

} // namespace

PrintSizeFields::PrintSizeFields(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("print_size_fields"));
    size_label = new QLabel(this);
    size_label->setObjectName(QStringLiteral("print_size"));
    width_box = length_box(this, QStringLiteral("print_width"));
    height_box = length_box(this, QStringLiteral("print_height"));
    keep_proportions = new QCheckBox(QStringLiteral("Keep proportions"), this);
    keep_proportions->setChecked(true);
    quick_box = new QComboBox(this);
    quick_box->setObjectName(QStringLiteral("quick_sizes"));
    resolution_label = new QLabel(this);
    resolution_label->setObjectName(QStringLiteral("resolution"));

    auto *form = new QFormLayout(this);
    form->setContentsMargins(0, 0, 0, 0);
    form->addRow(QStringLiteral("Print size:"), size_label);
    form->addRow(QStringLiteral("Width:"), width_box);
    form->addRow(QStringLiteral("Height:"), height_box);
    form->addRow(QString(), keep_proportions);
    form->addRow(QStringLiteral("Quick size:"), quick_box);
    form->addRow(QStringLiteral("Resolution:"), resolution_label);

    connect(width_box, &QDoubleSpinBox::valueChanged, this, [this](double value) {
        if (!showing_)
            Q_EMIT typed(true, value, keep_proportions->isChecked());
    });
    connect(height_box, &QDoubleSpinBox::valueChanged, this, [this](double value) {
        if (!showing_)
            Q_EMIT typed(false, value, keep_proportions->isChecked());
    });
    connect(quick_box, &QComboBox::activated, this, [this](int index) {
        // Index 0 is the "Choose..." placeholder, so entry `index` maps to `quick_sizes_[index -
        // 1]`. The bounds check protects against a list that changed after it was filled.
        if (showing_ || index <= 0 || index > quick_sizes_.size())
            return;
        // A quick size is a width; the height follows the logo.
        Q_EMIT typed(true, quick_sizes_.at(index - 1).width_mm / mm_per_unit(unit_), true);
    });
    // The rows start empty and disabled, with an empty note.
    show_size(std::nullopt, unit_, QString(), QString(), {});
}

void PrintSizeFields::show_size(const std::optional<QSizeF> &size_mm, LengthUnit unit,
                                const QString &note, const QString &resolution,
                                const QList<QuickSize> &quick_sizes)
{
    showing_ = true;
    // The list is made again only when it changes: an open list is not closed under the user.
    const bool same_list = unit == unit_ && quick_sizes == quick_sizes_ && quick_box->count() > 0;
    unit_ = unit;
    quick_sizes_ = quick_sizes;
    const QString suffix = QLatin1Char(' ') + unit_name(unit);
    width_box->setSuffix(suffix);
    height_box->setSuffix(suffix);
    if (size_mm) {
        // A field being typed in keeps what is typed.
        if (!width_box->hasFocus())
            width_box->setValue(size_mm->width() / mm_per_unit(unit));
        if (!height_box->hasFocus())
            height_box->setValue(size_mm->height() / mm_per_unit(unit));
        // The size label is given two decimals.
        size_label->setText(size_text(*size_mm, unit, 2));
    } else {
        size_label->setText(note);
    }
    if (!same_list) {
        // Rebuilding the list puts the "Choose..." placeholder back at index 0.
        quick_box->clear();
        quick_box->addItem(QStringLiteral("Choose..."));
        for (const QuickSize &quick : quick_sizes)
            quick_box->addItem(
                    QStringLiteral("%1, %2").arg(quick.name, length_text(quick.width_mm, unit, 2)));
    }
    resolution_label->setText(resolution);
    // The casts give the initializer list a single element type.
    for (QWidget *field :
         { static_cast<QWidget *>(width_box), static_cast<QWidget *>(height_box),
           static_cast<QWidget *>(keep_proportions), static_cast<QWidget *>(quick_box) })
        field->setEnabled(size_mm.has_value());
    // The flag is cleared only after every write above, including the list rebuild.
    showing_ = false;
}
