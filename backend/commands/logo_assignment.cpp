// Assigning the active logo: to the target box, to the target's slot on every stored product, or
// to that slot on the products selected in the list. Slot numbers tie the boxes of different
// products together; stored records of other products are changed in place.

#include "canvas/resizable_rect_item.h"
#include "commands/logo_assignment_rules.h"
#include "shell/main_window.h"

#include <QApplication>
#include <QDialog>
#include <QGraphicsScene>
#include <QLabel>
#include <QListWidget>
#include <QPen>
#include <QProgressBar>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

int assign_logo_to_slot(QList<PlacementData> &records, int slot_id, const QString &logo_path)
{
    int matched = 0;
    for (PlacementData &record : records) {
        if (record.slot_id == slot_id) {
            record.logo_path = logo_path;
            ++matched;
        }
    }
    return matched;
}

int assign_logo_to_slot_everywhere(PlacementStore &store, int slot_id, const QString &logo_path)
{
    int products = 0;
    for (auto entry = store.begin(); entry != store.end(); ++entry) {
        if (assign_logo_to_slot(entry.value(), slot_id, logo_path) > 0)
            ++products;
    }
    return products;
}

SelectedProductsAssignment assign_logo_to_slot_on(PlacementStore &store,
                                                  const QStringList &products, int slot_id,
                                                  const QString &logo_path)
{
    SelectedProductsAssignment result;
    for (const QString &product : products) {
        // find(), not operator[]: a product never shown must not gain an empty entry.
        const auto entry = store.find(product);
        if (entry != store.end() && assign_logo_to_slot(entry.value(), slot_id, logo_path) > 0)
            ++result.updated;
        else
            ++result.lacking;
    }
    return result;
}

QString selected_products_status(const SelectedProductsAssignment &result)
{
    QString text = QStringLiteral("Assigned logo to %1 selected product(s).").arg(result.updated);
    if (result.lacking != 0)
        text += QStringLiteral(" %1 selected product(s) lacked that slot.").arg(result.lacking);
    return text;
}

namespace {

// The short "Assigning" tool window. Its ticks are timers whose context is the dialog itself, so
// a dialog that is closed (and deleted) or destroyed with the main window is never reached by a
// tick still pending; each dialog counts on its own, so two commands run two animations.
class AssignmentFeedbackDialog : public QDialog
{
public:
    AssignmentFeedbackDialog(QWidget *parent, const QString &done_text)
        : QDialog(parent), done_text_(done_text)
    {
        setAttribute(Qt::WA_DeleteOnClose);
        setWindowTitle(QStringLiteral("Assigning"));
        setWindowFlags(windowFlags() | Qt::Tool);
        setModal(false);

        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(16, 12, 16, 12);
        label_ = new QLabel(QStringLiteral("Assigning logos..."));
        bar_ = new QProgressBar;
        bar_->setRange(0, 100);
        bar_->setValue(0);
        bar_->setTextVisible(false);
        layout->addWidget(label_);
        layout->addWidget(bar_);
    }

    void tick()
    {
        counter_ += 20;
        if (counter_ >= 100) {
            // The label first, so whoever watches the bar reach 100 already reads the final text.
            label_->setText(done_text_);
            bar_->setValue(100);
            QTimer::singleShot(CLOSE_DELAY_MS, this, [this] { close(); });
            return;
        }
        bar_->setValue(counter_);
        QTimer::singleShot(TICK_MS, this, [this] { tick(); });
    }

private:
    static constexpr int TICK_MS = 60;
    static constexpr int CLOSE_DELAY_MS = 350;

    QString done_text_;
    QLabel *label_ = nullptr;
    QProgressBar *bar_ = nullptr;
    int counter_ = 0;
};

// The box an assignment goes to: the last selected box while it is still on the canvas (it need
// not be selected any more), else the first selected box.
ResizableRectItem *assignment_target(const MainWindow &window)
{
    if (window.is_live_box(window.last_selected_item))
        return window.last_selected_item;
    const QList<QGraphicsItem *> selected = window.scene->selectedItems();
    for (QGraphicsItem *item : selected) {
        if (item->type() == ResizableRectItem::Type)
            return static_cast<ResizableRectItem *>(item);
    }
    return nullptr;
}

QString active_logo(const MainWindow &window)
{
    return window.active_logo_path().value_or(QString());
}

// The same outline a new box gets, then the logo's preview as the window currently shows previews.
void show_logo_on_box(MainWindow &window, ResizableRectItem &box, const QString &logo_path)
{
    box.logo_path = logo_path;
    box.setPen(QPen(window.slot_color(box.slot_id), 2));
    box.set_logo_pixmap(window.get_logo_pixmap(logo_path));
    box.set_preview_enabled(window.preview_enabled);
}

void show_logo_on_slot(MainWindow &window, int slot_id, const QString &logo_path)
{
    const QList<ResizableRectItem *> boxes = window.scene_boxes();
    for (ResizableRectItem *box : boxes) {
        if (box->slot_id == slot_id)
            show_logo_on_box(window, *box, logo_path);
    }
}

} // namespace

void MainWindow::show_assignment_feedback(const QString &label_text)
{
    QPointer<AssignmentFeedbackDialog> dialog = new AssignmentFeedbackDialog(this, label_text);
    dialog->adjustSize();
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    QApplication::processEvents();
    // Pending events may have closed it already (it deletes itself on close).
    if (dialog)
        dialog->tick();
}

void MainWindow::assign_active_logo()
{
    const QString logo_path = active_logo(*this);
    if (logo_path.isEmpty()) {
        show_info(QStringLiteral("Select a logo first."));
        return;
    }
    show_assignment_feedback();
    ResizableRectItem *target = assignment_target(*this);
    if (!target) {
        show_info(QStringLiteral("Select a placement first."));
        return;
    }
    push_undo_state(capture_state());
    show_logo_on_box(*this, *target, logo_path);
    status->showMessage(QStringLiteral("Assigned logo to selected placement"));
}

void MainWindow::assign_active_logo_selection_to_all_shirts()
{
    const QString logo_path = active_logo(*this);
    if (logo_path.isEmpty()) {
        show_info(QStringLiteral("Select a logo first."));
        return;
    }
    show_assignment_feedback();
    const ResizableRectItem *target = assignment_target(*this);
    if (!target) {
        show_info(QStringLiteral("Select a placement first."));
        return;
    }
    push_undo_state(capture_state());

    const int slot_id = target->slot_id;
    // The current product is counted and changed like any other once its entry matches the canvas.
    save_current_placements();
    const int products = assign_logo_to_slot_everywhere(project.placements, slot_id, logo_path);
    show_logo_on_slot(*this, slot_id, logo_path);
    status->showMessage(QStringLiteral("Assigned logo to slot %1 across %2 shirt(s)")
                                .arg(slot_id)
                                .arg(products));
}

void MainWindow::assign_active_logo_to_selected_products()
{
    const QString logo_path = active_logo(*this);
    if (logo_path.isEmpty()) {
        show_info(QStringLiteral("Select a logo first."));
        return;
    }
    show_assignment_feedback();
    const QList<QListWidgetItem *> selected_products = shirt_list->selectedItems();
    if (selected_products.isEmpty()) {
        show_info(QStringLiteral("Select one or more products in the list first."));
        return;
    }
    // Only the box the user picked last names the slot; a merely selected box does not.
    if (!is_live_box(last_selected_item)) {
        show_info(QStringLiteral("Select a placement on any selected product first."));
        return;
    }
    // Recorded like the other two assignments, so that Undo takes back exactly this change and
    // not the user's previous one with it.
    push_undo_state(capture_state());

    const int slot_id = last_selected_item->slot_id;
    save_current_placements();
    QStringList products;
    products.reserve(selected_products.size());
    for (const QListWidgetItem *item : selected_products)
        products.append(item->data(Qt::UserRole).toString());
    const SelectedProductsAssignment result
            = assign_logo_to_slot_on(project.placements, products, slot_id, logo_path);
    // The canvas follows even when its product is not among the selected ones; the change reaches
    // the store at the next save.
    show_logo_on_slot(*this, slot_id, logo_path);
    status->showMessage(selected_products_status(result));
}
