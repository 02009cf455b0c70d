#pragma once

// How every part of the window speaks to the user: modal messages and questions through the
// window's Prompter (which tests replace), and the status bar. Owned by the window and handed to
// each part by reference, so no part needs the window itself to say something.

#include "common/prompter.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QStatusBar;
class QUrl;
class QWidget;

// A list of names for a message that stays readable however many there are: the first `limit`
// names joined by `separator`, then "and N more"; a name longer than NAME_LIMIT characters is
// shortened in its middle.
inline constexpr int LISTED_NAMES = 10;
inline constexpr int NAME_LIMIT = 120;
[[nodiscard]] QString capped_list(const QStringList &names, const QString &separator,
                                  int limit = LISTED_NAMES);

class UserMessages
{
public:
    // Dialogs are parented to `parent`; the status line is `status` (either may be set later).
    explicit UserMessages(QWidget *parent);

    [[nodiscard]] QWidget *parent() const { return parent_; }
    [[nodiscard]] Prompter &prompter() { return *prompter_; }
    void set_prompter(std::unique_ptr<Prompter> prompter) { prompter_ = std::move(prompter); }
    void set_status_bar(QStatusBar *status) { status_ = status; }
    [[nodiscard]] QStatusBar *status_bar() const { return status_; }

    // Modal messages titled "Tarvolin".
    void info(const QString &message);
    void error(const QString &message);
    // The status bar's message, shown until the next one.
    void status(const QString &message);
    [[nodiscard]] QString current_status() const;

    // Opens `url` with the desktop's handler (a folder in the file manager), or hands it to
    // `url_opener` when one is set (tests observe it there).
    void open_url(const QUrl &url);
    std::function<void(const QUrl &)> url_opener;

private:
    QWidget *parent_;
    QStatusBar *status_ = nullptr;
    std::unique_ptr<Prompter> prompter_;
};
