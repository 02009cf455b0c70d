#include "library/list_thumbnails.h"

#include <QApplication>
#include <QIconEngine>
#include <QListWidget>
#include <QPainter>
#include <QPixmapCache>
#include <QStyle>
#include <QStyleOption>

namespace {

// Set on an item whose icon is a real thumbnail (not a blank, not nothing), so that a later
// failure to decode its file keeps the thumbnail instead of removing it.
constexpr int HAS_THUMBNAIL_ROLE = Qt::UserRole + 1;

// An icon that shows its image fitted to whatever size the view asks for, proportions kept,
// enlarged or reduced with smooth resampling. A size change of the list then costs nothing per
// item: only the rows being painted are scaled, and those scalings are cached.
class FittedIconEngine : public QIconEngine
{
public:
    explicit FittedIconEngine(QImage image) : source(std::move(image)) { }

    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        return fitted_size(size);
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State) override
    {
        const QSize fitted = fitted_size(size);
        if (fitted.isEmpty())
            return QPixmap();
        const QString key = QStringLiteral("tarvolin-thumbnail-%1-%2x%3-%4")
                                    .arg(source.cacheKey())
                                    .arg(fitted.width())
                                    .arg(fitted.height())
                                    .arg(int(mode));
        QPixmap result;
        if (QPixmapCache::find(key, &result))
            return result;
        result = QPixmap::fromImage(
                fitted == source.size()
                        ? source
                        : source.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        // Selected and disabled rows get the style's variant, as icons made from pixmaps do.
        if (mode != QIcon::Normal && mode != QIcon::Active && qApp) {
            QStyleOption option;
            option.palette = QApplication::palette();
            result = QApplication::style()->generatedIconPixmap(mode, result, &option);
        }
        QPixmapCache::insert(key, result);
        return result;
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        QPixmap shown = pixmap(rect.size() * ratio, mode, state);
        shown.setDevicePixelRatio(ratio);
        const QSize logical = shown.deviceIndependentSize().toSize();
        painter->drawPixmap(QRect(rect.x() + (rect.width() - logical.width()) / 2,
                                  rect.y() + (rect.height() - logical.height()) / 2,
                                  logical.width(), logical.height()),
                            shown);
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return { source.size() }; }
    bool isNull() override { return source.isNull(); }
    QString key() const override { return QStringLiteral("tarvolin-fitted"); }
    QIconEngine *clone() const override { return new FittedIconEngine(source); }

private:
    [[nodiscard]] QSize fitted_size(const QSize &box) const
    {
        if (source.isNull() || box.isEmpty())
            return QSize();
        return source.size().scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    }

    QImage source;
};

QIcon fitted_icon(const QImage &image)
{
    return QIcon(new FittedIconEngine(image));
}

// A picture frame split by a red crack: the file is there in the list but cannot be shown.
QImage broken_image()
{
    constexpr int side = 96;
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QRectF frame(14, 20, 68, 56);
    painter.setPen(QPen(QColor(0x8A, 0x8F, 0x98), 4));
    painter.setBrush(QColor(0xEC, 0xEE, 0xF1));
    painter.drawRoundedRect(frame, 6, 6);
    // A hill and a sun, as image icons have them.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xB0, 0xB6, 0xBF));
    painter.drawPolygon(QPolygonF({ QPointF(20, 70), QPointF(40, 46), QPointF(54, 60),
                                    QPointF(62, 52), QPointF(76, 70) }));
    painter.drawEllipse(QPointF(64, 34), 6, 6);
    // The crack, from the top edge to the bottom edge.
    painter.setPen(QPen(QColor(0xD3, 0x2F, 0x2F), 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPolyline(QPolygonF({ QPointF(50, 14), QPointF(42, 34), QPointF(54, 46),
                                     QPointF(44, 62), QPointF(52, 82) }));
    return image;
}

} // namespace

ListThumbnails::ListThumbnails(QListWidget *list, int decode_side, ThumbnailCache::Decoder decoder,
                               QObject *parent)
    : QObject(parent), list(list), cache_(decode_side, std::move(decoder))
{
    connect(&cache_, &ThumbnailCache::decoded, this, &ListThumbnails::on_decoded);
    // A transparent square: fitted to any icon size it fills it, so a waiting row already has
    // its final height and rows do not jump as thumbnails arrive.
    QImage transparent(8, 8, QImage::Format_ARGB32_Premultiplied);
    transparent.fill(Qt::transparent);
    blank = fitted_icon(transparent);
    broken = fitted_icon(broken_image());
}

void ListThumbnails::start_generation()
{
    ++generation_;
    waiting.clear();
    shown.clear();
    cache_.cancel_queued();
}

void ListThumbnails::show_item(int row)
{
    update_row(row);
}

void ListThumbnails::row_removed(int row)
{
    bool dropped = false;
    for (auto it = waiting.begin(); it != waiting.end();) {
        if (it->row == row) {
            it = waiting.erase(it);
            dropped = true;
            continue;
        }
        if (it->row > row)
            --it->row;
        ++it;
    }
    if (dropped && waiting.isEmpty())
        Q_EMIT all_arrived();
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
    const std::optional<FileStamp> stamp = file_stamp(path);
    if (!stamp) {
        // Gone: a row that showed the file keeps its thumbnail; a new row says it cannot show it.
        if (!item->data(HAS_THUMBNAIL_ROLE).toBool())
            item->setIcon(broken);
        return;
    }
    if (item->data(HAS_THUMBNAIL_ROLE).toBool() && shown.value(path) == *stamp)
        return; // already shows the file as it is; the icon fits itself to the new size
    if (const auto image = cache_.find(path, *stamp)) {
        apply(item, *image, *stamp);
        if (waiting.remove(path) && waiting.isEmpty())
            Q_EMIT all_arrived();
        return;
    }
    waiting.insert(path, { row, *stamp });
    cache_.request(path, *stamp);
    if (!item->data(HAS_THUMBNAIL_ROLE).toBool())
        item->setIcon(blank);
}

void ListThumbnails::apply(QListWidgetItem *item, const QImage &image, const FileStamp &stamp)
{
    if (!image.isNull()) {
        item->setIcon(fitted_icon(image));
        if (!item->data(HAS_THUMBNAIL_ROLE).toBool())
            item->setData(HAS_THUMBNAIL_ROLE, true);
        shown.insert(item->data(Qt::UserRole).toString(), stamp);
    } else if (!item->data(HAS_THUMBNAIL_ROLE).toBool()) {
        item->setIcon(broken);
    }
    // A row that shows an earlier thumbnail keeps it when the file no longer decodes.
}

void ListThumbnails::on_decoded(const QString &path)
{
    const auto wanted = waiting.constFind(path);
    if (wanted == waiting.cend())
        return; // for a row of a list that has been rebuilt since, or already served
    const FileStamp stamp = wanted->stamp;
    const std::optional<QImage> image = cache_.find(path, stamp);
    if (!image)
        return; // another state of the file; the decode of the wanted state is still to come
    const int row = wanted->row;
    waiting.erase(wanted);
    // The row is checked against the path: a thumbnail never lands on another file's row.
    QListWidgetItem *item = list->item(row);
    if (item && item->data(Qt::UserRole).toString() == path)
        apply(item, *image, stamp);
    if (waiting.isEmpty())
        Q_EMIT all_arrived();
}
