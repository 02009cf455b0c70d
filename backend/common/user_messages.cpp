/*
 * Carries every message the window shows: modal boxes go through the replaceable prompter, status
 * text goes to the status bar once one is attached, and URLs go to a test hook or the desktop.
 * capped_list keeps long lists of names in those messages short.
 */
#include "common/user_messages.h"

#include <QDesktopServices>
#include <QStatusBar>
#include <QUrl>

QString capped_list(const QStringList &names, const QString &separator, int limit)
{
    QStringList shown;
    for (qsizetype i = 0; i < names.size() && i < limit; ++i) {
        const QString &name = names.at(i);
        // For NAME_LIMIT 120 each half keeps 58 characters, so a 200-character name becomes 58 +
        // "..." + 58 = 119 characters, while a name of exactly 120 stays whole.
        const qsizetype half = (NAME_LIMIT - 3) / 2;
        shown.append(name.size() <= NAME_LIMIT
                             ? name
                             : name.left(half) + QStringLiteral("...") + name.right(half));
    }
    if (names.size() > limit)
        shown.append(QStringLiteral("and %1 more").arg(names.size() - limit));
    return shown.join(separator);
}

UserMessages::UserMessages(QWidget *parent)
    : parent_(parent), prompter_(std::make_unique<QtPrompter>())
{ }

void UserMessages::info(const QString &message)
{
    prompter_->message(parent_, Prompter::MessageKind::Information, QStringLiteral("Tarvolin"),
                       message);
}

void UserMessages::error(const QString &message)
{
    prompter_->message(parent_, Prompter::MessageKind::Critical, QStringLiteral("Tarvolin"),
                       message);
}

void UserMessages::status(const QString &message)
{
    if (status_)
        status_->showMessage(message);
}

QString UserMessages::current_status() const
{
    return status_ ? status_->currentMessage() : QString();
}

void UserMessages::open_url(const QUrl &url)
{
    if (url_opener)
        url_opener(url);
    else
        QDesktopServices::openUrl(url);
}
