/*
 * Each chooser and dialog call records what it was asked, then takes the next answer from its own
 * queue. An empty queue counts the call in unanswered and returns the cancelled value. Messages
 * are recorded and passed to on_message before any answer is taken, so a test can check state
 * while the box would be open.
 */
#include "scripted_prompter.h"

#include "common/user_messages.h"
#include "shell/main_window.h"

void ScriptedPrompter::message(QWidget *, MessageKind kind, const QString &title,
                               const QString &text)
{
    const Message shown { kind, title, text, {} };
    messages.append(shown);
    if (on_message)
        on_message(shown);
}

QString ScriptedPrompter::existing_directory(QWidget *, const QString &caption,
                                             const QString &start)
{
    captions.append(caption);
    starts.append(start);
    if (directories.isEmpty()) {
        ++unanswered;
        return QString();
    }
    return directories.dequeue();
}

QStringList ScriptedPrompter::open_file_names(QWidget *, const QString &caption,
                                              const QString &start, const QString &filter)
{
    captions.append(caption);
    starts.append(start);
    filters.append(filter);
    if (file_lists.isEmpty()) {
        ++unanswered;
        return {};
    }
    return file_lists.dequeue();
}

// The title is recorded before the script runs, and the script's return value becomes the dialog
// result, so a script can fill the dialog's widgets and then accept or reject it.
int ScriptedPrompter::exec_dialog(QDialog *dialog)
{
    dialog_titles.append(dialog->windowTitle());
    if (dialogs.isEmpty()) {
        ++unanswered;
        return QDialog::Rejected;
    }
    const DialogScript script = dialogs.dequeue();
    return script(dialog);
}

int ScriptedPrompter::question(QWidget *, const QString &, const QString &text,
                               const QStringList &buttons)
{
    questions.append(text);
    if (answers.isEmpty()) {
        ++unanswered;
        return -1;
    }
    // indexOf gives -1 for a queued text that is not one of the buttons, the same value an
    // unanswered question returns, but unanswered is not counted in that case.
    return int(buttons.indexOf(answers.dequeue()));
}

QString ScriptedPrompter::save_file_name(QWidget *, const QString &caption, const QString &start,
                                         const QString &filter)
{
    captions.append(caption);
    starts.append(start);
    filters.append(filter);
    if (file_names.isEmpty()) {
        ++unanswered;
        return QString();
    }
    return file_names.dequeue();
}

QString ScriptedPrompter::open_file_name(QWidget *parent, const QString &caption,
                                         const QString &start, const QString &filter)
{
    // Single-file open shares the file_names queue with save, and records its caption, start and
    // filter in the same lists.
    return save_file_name(parent, caption, start, filter);
}

int ScriptedPrompter::message_with_buttons(QWidget *, MessageKind kind, const QString &title,
                                           const QString &text, const QStringList &buttons)
{
    const Message shown { kind, title, text, buttons };
    messages.append(shown);
    if (on_message)
        on_message(shown);
    // Unlike the other calls, an empty message_answers queue is not counted as unanswered; -1 then
    // stands for plain OK.
    return message_answers.isEmpty() ? -1 : int(buttons.indexOf(message_answers.dequeue()));
}

QStringList ScriptedPrompter::texts() const
{
    QStringList result;
    for (const Message &shown : messages)
        result.append(shown.text);
    return result;
}

QString ScriptedPrompter::last_text() const
{
    return messages.isEmpty() ? QString() : messages.last().text;
}

ScriptedPrompter *install_scripted_prompter(MainWindow &window)
{
    // The window takes ownership, and the returned pointer stays valid only while the window keeps
    // this prompter.
    auto prompter = std::make_unique<ScriptedPrompter>();
    ScriptedPrompter *raw = prompter.get();
    window.set_prompter(std::move(prompter));
    return raw;
}

ScriptedPrompter *install_scripted_prompter(UserMessages &messages)
{
    auto prompter = std::make_unique<ScriptedPrompter>();
    ScriptedPrompter *raw = prompter.get();
    messages.set_prompter(std::move(prompter));
    return raw;
}
