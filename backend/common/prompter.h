#pragma once

// Every modal question the window asks the user goes through a Prompter: message boxes, folder
// and file choosers, and the modal dialogs the window builds (export settings, welcome, update).
// The program uses QtPrompter; tests install a scripted one that answers and records.

#include <QString>
#include <QStringList>

class QDialog;
class QWidget;

class Prompter
{
public:
    enum class MessageKind { Information, Critical };

    virtual ~Prompter() = default;
    virtual void message(QWidget *parent, MessageKind kind, const QString &title,
                         const QString &text)
            = 0;
    // A folder, the chooser opening at `start` (empty: wherever the platform likes); an empty
    // string when the user cancels.
    virtual QString existing_directory(QWidget *parent, const QString &caption,
                                       const QString &start)
            = 0;
    // Files, the chooser opening in `start`; an empty list when the user cancels.
    virtual QStringList open_file_names(QWidget *parent, const QString &caption,
                                        const QString &start, const QString &filter)
            = 0;
    // Runs a dialog the caller has built, modally; returns its result (QDialog::Accepted, ...).
    virtual int exec_dialog(QDialog *dialog) = 0;
    // Asks `text` with one button per entry of `buttons`, the first being the default; returns
    // the index of the button pressed, or -1 when the question is closed without an answer.
    virtual int question(QWidget *parent, const QString &title, const QString &text,
                         const QStringList &buttons);
    // A file name to write, starting at `start`; an empty string when the user cancels.
    virtual QString save_file_name(QWidget *parent, const QString &caption, const QString &start,
                                   const QString &filter);
    // One file to open, starting in `start`; an empty string when the user cancels.
    virtual QString open_file_name(QWidget *parent, const QString &caption, const QString &start,
                                   const QString &filter);
    // A message with buttons of the caller's beside OK; returns the index in `buttons` of the
    // one pressed, or -1 for OK or when the message is closed. Unless a prompter offers the
    // buttons, this is `message` and OK.
    virtual int message_with_buttons(QWidget *parent, MessageKind kind, const QString &title,
                                     const QString &text, const QStringList &buttons);
};

class QtPrompter : public Prompter
{
public:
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
};
