#pragma once

// Keeps the icons of one QListWidget in step with the files its items name (the path under
// Qt::UserRole). An item is shown at once with a blank icon of the list's icon size; its
// thumbnail replaces the blank when its decode arrives from the worker threads, and a broken-image
// icon does when the file does not decode (or is not there) and no thumbnail was shown before.
// Icons fit themselves to the list's icon size when they are painted, so a size change rescales
// only the rows on screen. A list that is rebuilt starts a new generation: decodes still wanted by
// the old rows are no longer applied, and an arriving thumbnail goes only to the row that holds its
// path in the current generation.

#include "library/thumbnail_cache.h"

#include <QHash>
#include <QIcon>
#include <QObject>
#include <QString>

class QListWidget;
class QListWidgetItem;

class ListThumbnails : public QObject
{
    Q_OBJECT
public:
    // `decode_side` is the largest icon size the list offers.
    ListThumbnails(QListWidget *list, int decode_side, ThumbnailCache::Decoder decoder = {},
                   QObject *parent = nullptr);

    // The list is about to be cleared and refilled: forget its rows and drop queued decodes.
    void start_generation();
    // Gives the item in `row`, just added, its icon: the thumbnail at once when it is in the
    // cache, else a blank until the decode arrives; the broken-image icon when the file does not
    // decode or is missing.
    void show_item(int row);
    // The item in `row` was taken out of the list: its decode no longer lands anywhere, and the
    // rows below it, one up now, still get theirs.
    void row_removed(int row);
    // Brings every row's icon up to date after a change of the icon size: a file that changed on
    // disk is decoded again; one that is gone or no longer decodes keeps its last thumbnail.
    void refresh_icons();

    // Whether rows of the current generation are still waiting for their thumbnail.
    [[nodiscard]] bool pending() const { return !waiting.isEmpty(); }
    [[nodiscard]] quint64 generation() const { return generation_; }
    // What a row whose file cannot be shown carries (one icon, shared by every such row).
    [[nodiscard]] QIcon broken_icon() const { return broken; }
    ThumbnailCache &cache() { return cache_; }

Q_SIGNALS:
    // The last row that was waiting got its thumbnail (or learned that it has none).
    void all_arrived();

private:
    struct Wanted
    {
        int row = -1;
        FileStamp stamp;
    };

    void on_decoded(const QString &path);
    void update_row(int row);
    // Shows `image`, the decode of the item's file in the state `stamp` (null when it failed).
    void apply(QListWidgetItem *item, const QImage &image, const FileStamp &stamp);

    QListWidget *list;
    ThumbnailCache cache_;
    quint64 generation_ = 0;
    QHash<QString, Wanted> waiting; // path to the row of the current generation that wants it
    QHash<QString, FileStamp> shown; // path to the state of the file its row's thumbnail shows
    QIcon blank;
    QIcon broken;
};
