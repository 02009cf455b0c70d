#pragma once

// The Measure tool: while it is active, a drag on the canvas draws a line across something of
// known length on the photo, and the user types that length with its unit (a dialog through the
// Prompter seam); the product is then calibrated through PlacementEditor::set_calibration. The
// current product's line stays visible while the tool is active, and dragging one of its ends
// moves that end, keeping the typed length.

#include "model/print_size.h"

#include <QLineF>
#include <QObject>

#include <optional>

class PlacementEditor;
class QDialog;
class QDoubleSpinBox;
class QComboBox;
class QGraphicsItem;
class UserMessages;
class MeasureLineItem;

// The length dialog: the length (`length`, a spin box) and its unit (`unit`, a combo box of "cm",
// "mm" and "in"); made for the Prompter, which runs it.
struct LengthDialog
{
    QDialog *dialog = nullptr;
    QDoubleSpinBox *length = nullptr;
    QComboBox *unit = nullptr;
};
[[nodiscard]] LengthDialog make_length_dialog(QWidget *parent, double pixels, LengthUnit unit);

// Which end of `line` lies within `reach` of `point` (0 the start, 1 the end; the nearer when
// both do); nothing when neither does.
[[nodiscard]] std::optional<int> line_end_at(const QLineF &line, QPointF point, double reach);

class MeasureTool : public QObject
{
    Q_OBJECT
public:
    // Ends closer than this (screen pixels) to the press are grabbed.
    static constexpr double END_REACH = 10.0;
    // A drawn line shorter than this (photo pixels) is taken for a click and forgotten.
    static constexpr double MIN_LINE = 3.0;

    MeasureTool(PlacementEditor &editor, UserMessages &messages, QObject *parent = nullptr);
    ~MeasureTool() override;

    void set_active(bool active);
    [[nodiscard]] bool is_active() const { return active_; }
    // The unit the length dialog starts with.
    void set_default_unit(LengthUnit unit) { default_unit_ = unit; }

    // The line on the canvas (photo pixels); nothing when none is shown.
    [[nodiscard]] std::optional<QLineF> shown_line() const;

    // A line drawn from `start` to `end`: asks its length and calibrates the current product.
    // Returns whether it did.
    bool measure(QPointF start, QPointF end);
    // One end of the current product's line moved to `point` (0 the start, 1 the end): the
    // calibration keeps its length and unit.
    bool move_end(int end, QPointF point);

    // Shows the current product's line when the tool is active (after a product switch or a
    // calibration change).
    void refresh();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void show_line(const std::optional<QLineF> &line);

    PlacementEditor &editor_;
    UserMessages &messages_;
    bool active_ = false;
    LengthUnit default_unit_ = LengthUnit::Centimetre;
    MeasureLineItem *line_item_ = nullptr; // in the scene; cleared by its destructor
    std::optional<int> dragged_end_; // an end of the shown line being moved
    std::optional<QPointF> drawn_from_; // a new line being drawn
};
