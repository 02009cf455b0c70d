#include "common/user_messages.h"

#include <QDesktopServices>
#include <QStatusBar>
#include <QUrl>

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
