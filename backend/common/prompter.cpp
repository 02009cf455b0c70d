/*
 * Implements the prompts twice. QtPrompter answers each request with a Qt file dialog or message
 * box run modally. The Prompter base gives defaults for the optional requests that mean "no
 * answer" (-1 or an empty name), so a scripted prompter only has to supply the pure virtual ones.
 * The button-taking methods report the clicked button as its position in the caller's list, looked
 * up among the buttons added in that same order.
 */
#include "common/prompter.h"

#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

void QtPrompter::message(QWidget *parent, MessageKind kind, const QString &title,
                         const QString &text)
{
    if (kind == MessageKind::Critical)
        QMessageBox::critical(parent, title, text);
    else
        QMessageBox::information(parent, title, text);
}

QString QtPrompter::existing_directory(QWidget *parent, const QString &caption,
                                       const QString &start)
{
    return QFileDialog::getExistingDirectory(parent, caption, start);
}

QStringList QtPrompter::open_file_names(QWidget *parent, const QString &caption,
                                        const QString &start, const QString &filter)
{
    return QFileDialog::getOpenFileNames(parent, caption, start, filter);
}

int QtPrompter::exec_dialog(QDialog *dialog)
{
    return dialog->exec();
}

// Default for prompters that do not offer questions: treated as closed without an answer, so
// callers take their cancel path.
int Prompter::question(QWidget *, const QString &, const QString &, const QStringList &)
{
    return -1;
}

QString Prompter::save_file_name(QWidget *, const QString &, const QString &, const QString &)
{
    return QString();
}

QString Prompter::open_file_name(QWidget *, const QString &, const QString &, const QString &)
{
    return QString();
}

int Prompter::message_with_buttons(QWidget *parent, MessageKind kind, const QString &title,
                                   const QString &text, const QStringList &)
{
    // The plain message still reaches the user, and -1 reads as OK because no extra buttons were
    // shown.
    message(parent, kind, title, text);
    return -1;
}

int QtPrompter::message_with_buttons(QWidget *parent, MessageKind kind, const QString &title,
                                     const QString &text, const QStringList &buttons)
{
    // OK is added as a standard button rather than from `buttons`, so it never appears in `made`
    // and stays the default.
    QMessageBox box(kind == MessageKind::Critical ? QMessageBox::Critical
                                                  : QMessageBox::Information,
                    title, text, QMessageBox::Ok, parent);
    QList<QAbstractButton *> made;
    for (const QString &label : buttons)
        made.append(box.addButton(label, QMessageBox::ActionRole));
    box.setDefaultButton(QMessageBox::Ok);
    box.exec();
    // A click on OK, or any clickedButton not among `made`, is not found by indexOf and gives -1.
    return int(made.indexOf(box.clickedButton()));
}

int QtPrompter::question(QWidget *parent, const QString &title, const QString &text,
                         const QStringList &buttons)
{
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, parent);
    QList<QAbstractButton *> made;
    // The first label takes AcceptRole and the rest ActionRole; with ["Save", "Discard"], Save is
    // index 0 and the default.
    for (const QString &label : buttons)
        made.append(box.addButton(
                label, made.isEmpty() ? QMessageBox::AcceptRole : QMessageBox::ActionRole));
    // With an empty list the box has no buttons at all, so a default is set only when one exists;
    // addButton made a push button, which the cast recovers.
    if (!made.isEmpty())
        box.setDefaultButton(qobject_cast<QPushButton *>(made.first()));
    box.exec();
    return int(made.indexOf(box.clickedButton()));
}

QString QtPrompter::save_file_name(QWidget *parent, const QString &caption, const QString &start,
                                   const QString &filter)
{
    return QFileDialog::getSaveFileName(parent, caption, start, filter);
}

QString QtPrompter::open_file_name(QWidget *parent, const QString &caption, const QString &start,
                                   const QString &filter)
{
    return QFileDialog::getOpenFileName(parent, caption, start, filter);
}
