/*
 * Carries the Measure tool's pointer handling, its length dialog and the two ways it writes a
 * calibration. While the tool is active it filters the canvas viewport's mouse events. A left
 * press either grabs an end of the shown line or starts a new line, moves redraw the line item
 * live, and the release hands the result to move_end or to measure. Both write through
 * PlacementEditor::set_calibration and then call refresh, which redraws the line from the stored
 * calibration rather than from the drag. The line item is made on demand and made again when its
 * scene is no longer the editor's.
 */
#include "canvas/measure_tool.h"

#include "canvas/canvas_view.h"
#include "canvas/placement_editor.h"
#include "common/prompter.h"
#include "common/user_messages.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGraphicsEllipseItem>
#include <QGraphicsLineItem>
#include <QGraphicsScene>
#include <QLabel>
#include <QMouseEvent>
#include <QPen>
#include <QVBoxLayout>

#include <functional>

// The measured line and its two end handles, drawn the same size on the screen at any zoom. It
// tells the tool when a scene clear deletes it.
class MeasureLineItem : public QGraphicsLineItem
{
public:
    explicit MeasureLineItem(std::function<void()> on_destroyed)
        : on_destroyed_(std::move(on_destroyed))
    {
        QPen pen(QColor(255, 0, 200), 2);
        pen.setCosmetic(true);
        setPen(pen);
        setZValue(1000);
        setAcceptedMouseButtons(Qt::NoButton);
        // Each end is a child circle that ignores the view's transform, so it stays 12 screen
        // pixels across, centred on its position.
        for (QGraphicsEllipseItem *&end : ends_) {
            end = new QGraphicsEllipseItem(QRectF(-6, -6, 12, 12), this);
            end->setFlag(QGraphicsItem::ItemIgnoresTransformations, true);
            end->setBrush(QColor(255, 255, 255, 220));
            end->setPen(pen);
            end->setAcceptedMouseButtons(Qt::NoButton);
        }
    }
    // Lets the tool clear its pointer when a scene clear deletes the item.
    ~MeasureLineItem() override
    {
        if (on_destroyed_)
            on_destroyed_();
    }
    // Called before the tool deletes the item itself, or goes first, so the callback never reaches
    // a tool that is gone.
    void forget_owner() { on_destroyed_ = nullptr; }
    void set(const QLineF &line)
    {
        setLine(line);
        // The ends are children positioned in the item's own coordinates, the same ones the line
        // uses.
        ends_[0]->setPos(line.p1());
        ends_[1]->setPos(line.p2());
    }

private:
    std::function<void()> on_destroyed_;
    QGraphicsEllipseItem *ends_[2] = { nullptr, nullptr };
};

// Every widget is a child of the dialog; the caller reads the values and then deletes the dialog,
// which frees them all.
LengthDialog make_length_dialog(QWidget *parent, double pixels, LengthUnit unit)
{
    LengthDialog made;
    made.dialog = new QDialog(parent);
    made.dialog->setObjectName(QStringLiteral("length_dialog"));
    made.dialog->setWindowTitle(QStringLiteral("Measure"));
    auto *intro = new QLabel(QStringLiteral("The line is %1 pixels long on the photo. How long is "
                                            "it on the garment?")
                                     .arg(qRound(pixels)),
                             made.dialog);
    intro->setWordWrap(true);
    made.length = new QDoubleSpinBox(made.dialog);
    made.length->setObjectName(QStringLiteral("length"));
    made.length->setRange(0.01, 100000);
    made.length->setDecimals(2);
    made.length->setValue(unit == LengthUnit::Inch ? 10 : 25);
    made.unit = new QComboBox(made.dialog);
    made.unit->setObjectName(QStringLiteral("unit"));
    for (const LengthUnit each :
         { LengthUnit::Centimetre, LengthUnit::Millimetre, LengthUnit::Inch })
        made.unit->addItem(unit_name(each), int(each));
    made.unit->setCurrentIndex(made.unit->findData(int(unit)));
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Length:"), made.length);
    form->addRow(QStringLiteral("Unit:"), made.unit);
    auto *buttons
            = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, made.dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, made.dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, made.dialog, &QDialog::reject);
    auto *layout = new QVBoxLayout(made.dialog);
    layout->addWidget(intro);
    layout->addLayout(form);
    layout->addWidget(buttons);
    return made;
}

// Example: for the line (0,0)–(10,0), the point (9,0) and reach 5, the start is 9 away and the end
// 1, so 1 is returned; equal distances pick the start.
std::optional<int> line_end_at(const QLineF &line, QPointF point, double reach)
{
    const double to_start = QLineF(line.p1(), point).length();
    const double to_end = QLineF(line.p2(), point).length();
    if (to_start > reach && to_end > reach)
        return std::nullopt;
    return to_end < to_start ? 1 : 0;
}

MeasureTool::MeasureTool(PlacementEditor &editor, UserMessages &messages, QObject *parent)
    : QObject(parent), editor_(editor), messages_(messages)
{
    connect(&editor_, &PlacementEditor::calibration_changed, this, &MeasureTool::refresh);
}

MeasureTool::~MeasureTool()
{
    // The item stays in the scene after the tool is gone, so its destructor must not call back
    // into this tool.
    if (line_item_)
        line_item_->forget_owner();
}

void MeasureTool::set_active(bool active)
{
    // Keeps the filter install and removal, and the cursor set and unset, paired.
    if (active == active_)
        return;
    active_ = active;
    CanvasView *view = editor_.view();
    if (active_) {
        view->set_draw_mode(false);
        view->viewport()->installEventFilter(this);
        view->viewport()->setCursor(Qt::CrossCursor);
    } else {
        view->viewport()->removeEventFilter(this);
        view->viewport()->unsetCursor();
        // Deactivating mid-gesture drops it, so a later release is not taken for the end of a
        // measurement.
        dragged_end_.reset();
        drawn_from_.reset();
    }
    refresh();
}

std::optional<QLineF> MeasureTool::shown_line() const
{
    // A hidden line counts as none, so its ends cannot be grabbed.
    if (!line_item_ || !line_item_->isVisible())
        return std::nullopt;
    return line_item_->line();
}

void MeasureTool::refresh()
{
    const std::optional<Calibration> calibration
            = editor_.calibration_of(editor_.current_image_path());
    // The line shows only while the tool is active and the current product has a calibration.
    if (!active_ || !calibration || editor_.current_image_path().isEmpty())
        show_line(std::nullopt);
    else
        show_line(QLineF(calibration->start, calibration->end));
}

void MeasureTool::show_line(const std::optional<QLineF> &line)
{
    if (!line) {
        if (line_item_)
            line_item_->setVisible(false);
        return;
    }
    // A scene clear (a product switch) deletes the item and nulls line_item_ through its callback,
    // so a fresh item is made here.
    if (!line_item_ || line_item_->scene() != editor_.scene()) {
        if (line_item_) {
            // The callback is dropped because line_item_ is reassigned just below.
            line_item_->forget_owner();
            delete line_item_;
        }
        line_item_ = new MeasureLineItem([this] { line_item_ = nullptr; });
        editor_.scene()->addItem(line_item_);
    }
    line_item_->set(*line);
    line_item_->setVisible(true);
}

bool MeasureTool::measure(QPointF start, QPointF end)
{
    const QString product = editor_.current_image_path();
    if (product.isEmpty()) {
        messages_.info(QStringLiteral("Load and select a product image first."));
        return false;
    }
    const double pixels = QLineF(start, end).length();
    LengthDialog asked = make_length_dialog(editor_.view()->window(), pixels, default_unit_);
    const int answer = messages_.prompter().exec_dialog(asked.dialog);
    // The values are read before the dialog is deleted, which frees the spin box and the combo box
    // with it.
    const Calibration calibration { start, end, asked.length->value(),
                                    LengthUnit(asked.unit->currentData().toInt()) };
    delete asked.dialog;
    if (answer != QDialog::Accepted) {
        // A cancel puts back the stored line, or hides the one drawn during the drag.
        refresh();
        return false;
    }
    if (const auto problem = editor_.set_calibration({ product }, calibration)) {
        messages_.info(QStringLiteral("The photo cannot be calibrated: %1.").arg(*problem));
        refresh();
        return false;
    }
    // The next dialog starts with the unit just chosen.
    default_unit_ = calibration.unit;
    messages_.status(QStringLiteral("Calibrated: %1 pixels are %2")
                             .arg(qRound(pixels))
                             .arg(length_text(calibration.length * mm_per_unit(calibration.unit),
                                              calibration.unit, 2)));
    refresh();
    return true;
}

bool MeasureTool::move_end(int end, QPointF point)
{
    const QString product = editor_.current_image_path();
    std::optional<Calibration> calibration = editor_.calibration_of(product);
    if (!calibration)
        return false;
    (end == 0 ? calibration->start : calibration->end) = point;
    if (const auto problem = editor_.set_calibration({ product }, *calibration)) {
        messages_.status(QStringLiteral("The line cannot be kept: %1.").arg(*problem));
        refresh();
        return false;
    }
    refresh();
    return true;
}

bool MeasureTool::eventFilter(QObject *watched, QEvent *event)
{
    // Events of other objects, and all events while inactive, pass on untouched.
    if (!active_ || watched != editor_.view()->viewport())
        return QObject::eventFilter(watched, event);
    const auto type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove
        && type != QEvent::MouseButtonRelease && type != QEvent::MouseButtonDblClick)
        return QObject::eventFilter(watched, event);
    auto *mouse = static_cast<QMouseEvent *>(event);
    // The viewport position, rounded to whole pixels, is mapped into scene coordinates, which are
    // the photo's pixels.
    const QPointF at = editor_.view()->mapToScene(mouse->position().toPoint());
    if (type == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton) {
        if (editor_.current_image_path().isEmpty())
            return true;
        // The grab reach is kept in screen pixels: at a zoom of 2, END_REACH of 10 becomes 5 photo
        // pixels; a scale that is not positive counts as 1.
        const double scale = editor_.view()->transform().m11();
        const std::optional<QLineF> line = shown_line();
        dragged_end_ = line ? line_end_at(*line, at, END_REACH / (scale > 0 ? scale : 1.0))
                            : std::nullopt;
        if (!dragged_end_) {
            // A press away from both ends starts a new line of zero length at the press.
            drawn_from_ = at;
            show_line(QLineF(at, at));
        }
        return true;
    }
    if (type == QEvent::MouseMove && (dragged_end_ || drawn_from_)) {
        // The item may have been deleted by a scene clear during the drag; the move is then only
        // swallowed.
        if (line_item_) {
            QLineF line = line_item_->line();
            if (drawn_from_)
                line = QLineF(*drawn_from_, at);
            else if (*dragged_end_ == 0)
                line.setP1(at);
            else
                line.setP2(at);
            line_item_->set(line);
        }
        return true;
    }
    if (type == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton) {
        // The gesture is cleared before the calls, so events arriving while measure's dialog runs
        // find none in progress.
        const std::optional<int> dragged = std::exchange(dragged_end_, std::nullopt);
        const std::optional<QPointF> from = std::exchange(drawn_from_, std::nullopt);
        if (dragged)
            move_end(*dragged, at);
        else if (from && QLineF(*from, at).length() >= MIN_LINE)
            measure(*from, at);
        else
            refresh();
        return true;
    }
    return type != QEvent::MouseMove; // hovering passes; clicks of other buttons are the tool's
}
