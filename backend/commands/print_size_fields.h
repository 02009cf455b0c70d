#pragma once

// The print size's rows in the Print Settings panel: the selected box's size in the preferred
// unit, a width and a height to type, "Keep proportions", the quick sizes and the logo's
// resolution. It only shows and reports; PrintSizes resizes the boxes.

#include "model/print_size.h"

#include <QList>
#include <QWidget>

#include <optional>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;

class PrintSizeFields : public QWidget
{
    Q_OBJECT
public:
    explicit PrintSizeFields(QWidget *parent = nullptr);

    // The size of the box selected last in millimetres (nothing: the product is not calibrated
    // or no box is selected, and the fields are disabled, `note` saying why), its resolution
    // text, the unit and the quick sizes; without reporting an edit.
    void show_size(const std::optional<QSizeF> &size_mm, LengthUnit unit, const QString &note,
                   const QString &resolution, const QList<QuickSize> &quick_sizes);

    QLabel *size_label = nullptr;
    QDoubleSpinBox *width_box = nullptr;
    QDoubleSpinBox *height_box = nullptr;
    QCheckBox *keep_proportions = nullptr;
    QComboBox *quick_box = nullptr;
    QLabel *resolution_label = nullptr;

Q_SIGNALS:
    // The user typed `value` (in the unit shown) as the width, or the height.
    void typed(bool width, double value, bool keep_proportions);

private:
    bool showing_ = false;
    LengthUnit unit_ = LengthUnit::Centimetre;
    QList<QuickSize> quick_sizes_;
};
