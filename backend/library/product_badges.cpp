/*
 * Each list item's product path, read from its Qt::UserRole data, goes through the `Source`
 * callback to get a ProductProgress. That progress is turned into badge text, a green-or-amber
 * verdict and a tooltip. The delegate lets the base class paint the item, then draws the badge as
 * a pill at the bottom-right of the thumbnail's drawn area. On tooltip events it adds the progress
 * lines after the item's own tooltip.
 */
#include "library/product_badges.h"

#include <QApplication>
#include <QHelpEvent>
#include <QListWidget>
#include <QPainter>
#include <QToolTip>

// Only the two counts are filled here; the warning lists and `garment_missing` keep their defaults
// for the caller to set. For example, three boxes with two logo paths give boxes 3 and with_logo
// 2.
ProductProgress progress_of(const QList<PlacementData> &boxes)
{
    ProductProgress progress;
    progress.boxes = int(boxes.size());
    for (const PlacementData &box : boxes) {
        if (!box.logo_path.isEmpty())
            ++progress.with_logo;
    }
    return progress;
}

QString badge_text(const ProductProgress &progress)
{
    // The empty string is what `badge_rect` and `paint` take to mean "no badge".
    if (progress.boxes <= 0)
        return QString();
    return QStringLiteral("%1/%2").arg(progress.with_logo).arg(progress.boxes);
}

QString progress_sentence(const ProductProgress &progress)
{
    if (progress.boxes <= 0)
        return QStringLiteral("No boxes");
    const QString boxes = progress.boxes == 1 ? QStringLiteral("1 box")
                                              : QStringLiteral("%1 boxes").arg(progress.boxes);
    if (progress.with_logo == 0)
        return boxes
                + (progress.boxes == 1 ? QStringLiteral(", without a logo")
                                       : QStringLiteral(", none with a logo"));
    // A count at or above the box count reads as all boxes having a logo.
    if (progress.with_logo >= progress.boxes)
        return boxes
                + (progress.boxes == 1 ? QStringLiteral(", with a logo")
                                       : QStringLiteral(", all with a logo"));
    return boxes + QStringLiteral(", %1 with a logo").arg(progress.with_logo);
}

bool badge_done(const ProductProgress &progress)
{
    // With zero boxes this is true (0 >= 0), but no badge is drawn then because the text is empty.
    return progress.with_logo >= progress.boxes && progress.low_resolution.isEmpty()
            && progress.low_contrast.isEmpty();
}

QString badge_tooltip(const ProductProgress &progress)
{
    QString text = progress_sentence(progress);
    for (const QString &reason : progress.low_resolution)
        text += QStringLiteral("\nLow resolution: ") + reason;
    for (const QString &warning : progress.low_contrast)
        text += QStringLiteral("\n") + warning;
    if (progress.garment_missing)
        text += QStringLiteral("\nNo garment found in this photo: the whole photo stands in for "
                               "it when pasting relative to the garment.");
    return text;
}

QColor ProductBadgeDelegate::done_color()
{
    return QColor(0x2E, 0x7D, 0x32);
}

QColor ProductBadgeDelegate::partial_color()
{
    return QColor(0xF9, 0xA8, 0x25);
}

ProductBadgeDelegate::ProductBadgeDelegate(QListWidget *list, Source source)
    : QStyledItemDelegate(list), list(list), source(std::move(source))
{ }

ProductProgress ProductBadgeDelegate::progress_at(const QModelIndex &index) const
{
    // An invalid index or a missing callback yields zero boxes, so no badge is shown.
    if (!index.isValid() || !source)
        return {};
    return source(index.data(Qt::UserRole).toString());
}

QRect ProductBadgeDelegate::badge_rect(const QStyleOptionViewItem &option,
                                       const QModelIndex &index) const
{
    const QString text = badge_text(progress_at(index));
    if (text.isEmpty())
        return QRect();
    // Styling a copy gives the same icon and font the base paint uses, without changing `option`.
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    const QWidget *widget = option.widget ? option.widget : list;
    QStyle *style = widget ? widget->style() : QApplication::style();
    QRect icon = style->subElementRect(QStyle::SE_ItemViewItemDecoration, &item, widget);
    // The thumbnail inside the decoration's square, proportions kept.
    const QSize shown = item.icon.actualSize(icon.size());
    if (shown.isValid() && !shown.isEmpty())
        icon = QRect(icon.x() + (icon.width() - shown.width()) / 2,
                     icon.y() + (icon.height() - shown.height()) / 2, shown.width(),
                     shown.height());
    QFont font = item.font;
    font.setBold(true);
    // The font size follows the thumbnail: a 96-pixel icon gives 16, capped to 13, and a 40-pixel
    // icon gives 6, raised to 9.
    font.setPixelSize(qBound(9, icon.height() / 6, 13));
    const QFontMetrics metrics(font);
    const int height = metrics.height() + 2;
    // The width is never below the height, so short text such as "1/1" still makes a round badge.
    const int width = qMax(height, metrics.horizontalAdvance(text) + 8);
    // QRect's right() and bottom() are inclusive, so the +1 puts the badge's edges on the icon's
    // last pixels.
    return QRect(icon.right() - width + 1, icon.bottom() - height + 1, width, height);
}

void ProductBadgeDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                 const QModelIndex &index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    const ProductProgress progress = progress_at(index);
    const QString text = badge_text(progress);
    if (text.isEmpty())
        return;
    const QRect badge = badge_rect(option, index);
    const bool done = badge_done(progress);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(QPen(Qt::white, 1));
    painter->setBrush(done ? done_color() : partial_color());
    // The half-pixel inset keeps the 1-pixel white outline inside the rectangle, and a radius of
    // half the height rounds the ends fully.
    painter->drawRoundedRect(QRectF(badge).adjusted(0.5, 0.5, -0.5, -0.5), badge.height() / 2.0,
                             badge.height() / 2.0);
    QFont font = option.font;
    font.setBold(true);
    font.setPixelSize(qBound(9, (badge.height() - 2) * 3 / 4, 13));
    painter->setFont(font);
    painter->setPen(done ? QColor(Qt::white) : QColor(0x21, 0x21, 0x21));
    painter->drawText(badge, Qt::AlignCenter, text);
    painter->restore();
}

bool ProductBadgeDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view,
                                     const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (event->type() != QEvent::ToolTip || !index.isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const QString own = index.data(Qt::ToolTipRole).toString();
    const QString progress = badge_tooltip(progress_at(index));
    QToolTip::showText(event->globalPos(),
                       own.isEmpty() ? progress : own + QLatin1Char('\n') + progress, view);
    // Returning true keeps the base class from showing the item's tooltip on its own.
    return true;
}
