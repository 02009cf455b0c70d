/*
 * Each method opens a standard modal Qt dialog and returns its result; the directory and file
 * pickers get no starting folder.
 */
#include "shell/prompter.h"

#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>

void QtPrompter::message(QWidget *parent, MessageKind kind, const QString &title,
                         const QString &text)
{
    // Critical messages get the critical box; every other kind uses the information box.
    if (kind == MessageKind::Critical)
        QMessageBox::critical(parent, title, text);
    else
        QMessageBox::information(parent, title, text);
}

QString QtPrompter::existing_directory(QWidget *parent, const QString &caption)
{
    return QFileDialog::getExistingDirectory(parent, caption);
}

QStringList QtPrompter::open_file_names(QWidget *parent, const QString &caption,
                                        const QString &filter)
{
    return QFileDialog::getOpenFileNames(parent, caption, QString(), filter);
}

int QtPrompter::exec_dialog(QDialog *dialog)
{
    return dialog->exec();
}
