#pragma once

// The modal seam answered for the window benchmarks: the folder chooser gets the folders it is
// given, in order, and is cancelled after them; messages are kept; every dialog is cancelled.

#include "common/prompter.h"

#include <QDialog>
#include <QStringList>

#include <utility>

namespace bench {

class FolderPrompter : public Prompter
{
public:
    QStringList folders;
    QStringList messages;
    void message(QWidget *, MessageKind, const QString &, const QString &text) override
    {
        messages.append(text);
    }
    QString existing_directory(QWidget *, const QString &, const QString &) override
    {
        return folders.isEmpty() ? QString() : folders.takeFirst();
    }
    QStringList open_file_names(QWidget *, const QString &, const QString &,
                                const QString &) override
    {
        return {};
    }
    int exec_dialog(QDialog *) override { return QDialog::Rejected; }
};

// Answers the export's questions: the settings as they are, then `folder` for every folder asked.
class ExportPrompter : public Prompter
{
public:
    explicit ExportPrompter(QString folder) : folder(std::move(folder)) { }
    void message(QWidget *, MessageKind, const QString &, const QString &text) override
    {
        messages.append(text);
    }
    QString existing_directory(QWidget *, const QString &, const QString &) override
    {
        return folder;
    }
    QStringList open_file_names(QWidget *, const QString &, const QString &,
                                const QString &) override
    {
        return {};
    }
    int exec_dialog(QDialog *dialog) override
    {
        dialog->accept();
        return dialog->result();
    }

    QString folder;
    QStringList messages;
};

} // namespace bench
