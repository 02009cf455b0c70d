#pragma once

// Files dropped on the window: a folder is loaded as the products folder, image files are added
// as logos, and anything else is named in a message saying what a drop can do.

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

class MainWindow;

// What a drop of `urls` does.
struct DropPlan
{
    QString products_folder; // the one folder dropped alone; empty otherwise
    QStringList logos; // logo files, in the order dropped
    QStringList refused; // names of what cannot be used, in the order dropped
    // For the user when something is refused (empty when everything was used).
    QString message;
};

// Whether `path` names a logo file by its extension (PNG, JPEG or EPS, any case).
[[nodiscard]] bool is_logo_file_name(const QString &path);
// Looks at the dropped files on disk: one folder alone is a products folder; logo files are
// logos; folders among other things, other files, missing files and remote addresses are refused.
[[nodiscard]] DropPlan plan_drop(const QList<QUrl> &urls);

class WindowDrops : public QObject
{
    Q_OBJECT
public:
    // Makes `window` accept drops of files and folders.
    explicit WindowDrops(MainWindow &window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void carry_out(const DropPlan &plan);

    MainWindow &window;
};
