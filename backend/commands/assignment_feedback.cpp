#include "commands/assignment_feedback.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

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

} // namespace

void show_assignment_feedback(QWidget *parent, const QString &label_text)
{
    QPointer<AssignmentFeedbackDialog> dialog = new AssignmentFeedbackDialog(parent, label_text);
    dialog->adjustSize();
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    QApplication::processEvents();
    // Pending events may have closed it already (it deletes itself on close).
    if (dialog)
        dialog->tick();
}
