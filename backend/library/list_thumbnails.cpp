#include "library/list_thumbnails.h"

#include <QIcon>
#include <QListWidget>

namespace {

// Set on an item whose icon is a real thumbnail (not a blank, not nothing), so that a later
// failure to decode its file keeps the thumbnail instead of removing it.
constexpr int HAS_THUMBNAIL_ROLE = Qt::UserRole + 1;

} // namespace

ListThumbnails::ListThumbnails(QListWidget *list, int decode_side, ThumbnailCache::Decoder decoder,
                               QObject *parent)
    : QObject(parent), list(list), cache_(decode_side, std::move(decoder))
{
    connect(&cache_, &ThumbnailCache::decoded, this, &ListThumbnails::on_decoded);
}

void ListThumbnails::start_generation()
{
    ++generation_;
    waiting.clear();
    cache_.cancel_queued();
}

void ListThumbnails::show_item(int row)
{
    update_row(row);
}

void ListThumbnails::refresh_icons()
{
    for (int row = 0; row < list->count(); ++row)
        update_row(row);
}

void ListThumbnails::update_row(int row)
{
    QListWidgetItem *item = list->item(row);
    if (!item)
        return;
    const QString path = item->data(Qt::UserRole).toString();
    if (const auto stamp = file_stamp(path)) {
        if (const auto image = cache_.find(path, *stamp)) {
            apply(item, *image);
            if (waiting.remove(path) && waiting.isEmpty())
                Q_EMIT all_arrived();
            return;
        }
        waiting.insert(path, { row, *stamp });
        cache_.request(path, *stamp);
    }
    // Nothing decoded for the file as it is now (or it is gone): what the row shows is refitted
    // to the icon size until the decode, if any, arrives.
    if (item->data(HAS_THUMBNAIL_ROLE).toBool())
        set_thumbnail(item, cache_.last_good(path));
    else if (waiting.contains(path))
        item->setIcon(blank_icon());
}

void ListThumbnails::apply(QListWidgetItem *item, const QImage &image)
{
    if (!image.isNull())
        set_thumbnail(item, image);
    else if (item->data(HAS_THUMBNAIL_ROLE).toBool())
        set_thumbnail(item, cache_.last_good(item->data(Qt::UserRole).toString()));
    else
        item->setIcon(QIcon());
}

void ListThumbnails::set_thumbnail(QListWidgetItem *item, const QImage &image)
{
    if (image.isNull())
        return;
    item->setIcon(QIcon(fitted_pixmap(image, icon_side())));
    item->setData(HAS_THUMBNAIL_ROLE, true);
}

void ListThumbnails::on_decoded(const QString &path)
{
    const auto wanted = waiting.constFind(path);
    if (wanted == waiting.cend())
        return; // for a row of a list that has been rebuilt since, or already served
    const std::optional<QImage> image = cache_.find(path, wanted->stamp);
    if (!image)
        return; // another state of the file; the decode of the wanted state is still to come
    const int row = wanted->row;
    waiting.erase(wanted);
    // The row is checked against the path: a thumbnail never lands on another file's row.
    QListWidgetItem *item = list->item(row);
    if (item && item->data(Qt::UserRole).toString() == path)
        apply(item, *image);
    if (waiting.isEmpty())
        Q_EMIT all_arrived();
}

int ListThumbnails::icon_side() const
{
    const QSize size = list->iconSize();
    return std::max(1, std::min(size.width(), size.height()));
}

QIcon ListThumbnails::blank_icon()
{
    // The blank gives a waiting row its final height, so rows do not jump as thumbnails arrive.
    const int side = icon_side();
    if (blank.width() != side) {
        blank = QPixmap(side, side);
        blank.fill(Qt::transparent);
    }
    return QIcon(blank);
}
