#pragma once

// A Prompter for tests: answers from queues the test fills, and records every message shown.
// An unanswered question is cancelled (empty folder, no files, dialog rejected) and counted, so a
// test that forgot to script an answer fails instead of hanging on a modal dialog.

#include "common/prompter.h"

#include <QDialog>
#include <QList>
#include <QQueue>

#include <functional>

class ScriptedPrompter : public Prompter
{
public:
    struct Message
    {
        MessageKind kind;
        QString title;
        QString text;
        QStringList buttons; // offered beside OK
    };
    using DialogScript = std::function<int(QDialog *)>;

    void message(QWidget *parent, MessageKind kind, const QString &title,
                 const QString &text) override;
    QString existing_directory(QWidget *parent, const QString &caption,
                               const QString &start) override;
    QStringList open_file_names(QWidget *parent, const QString &caption, const QString &start,
                                const QString &filter) override;
    int exec_dialog(QDialog *dialog) override;
    int question(QWidget *parent, const QString &title, const QString &text,
                 const QStringList &buttons) override;
    QString save_file_name(QWidget *parent, const QString &caption, const QString &start,
                           const QString &filter) override;
    QString open_file_name(QWidget *parent, const QString &caption, const QString &start,
                           const QString &filter) override;
    int message_with_buttons(QWidget *parent, MessageKind kind, const QString &title,
                             const QString &text, const QStringList &buttons) override;

    // Answers, used in order.
    QQueue<QString> directories;
    QQueue<QStringList> file_lists;
    QQueue<DialogScript> dialogs;
    // Answers to questions, by button text ("Save", "Discard", ...); a text that is not one of
    // the buttons closes the question unanswered.
    QQueue<QString> answers;
    // File names for save and single-file open choosers.
    QQueue<QString> file_names;
    // Buttons pressed on messages that offer some (by text); none queued means OK.
    QQueue<QString> message_answers;
    // Called while a message box would be open (for example to check state mid-export).
    std::function<void(const Message &)> on_message;

    // What was asked and shown.
    QList<Message> messages;
    QStringList captions; // folder and file chooser captions, in order
    QStringList filters; // file chooser filters, in order
    QStringList starts; // where the folder and file choosers opened, in order
    QStringList dialog_titles; // window titles of the dialogs run
    QStringList questions; // texts of the questions asked, in order
    int unanswered = 0;

    [[nodiscard]] QStringList texts() const;
    [[nodiscard]] QString last_text() const;
};

// Shortcut for a window whose prompter is scripted: returns the prompter, owned by the window.
class MainWindow;
class UserMessages;
ScriptedPrompter *install_scripted_prompter(MainWindow &window);
ScriptedPrompter *install_scripted_prompter(UserMessages &messages);
