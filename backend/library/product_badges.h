#pragma once

// How far each product is, drawn on its thumbnail in the product list: a badge with how many of
// its boxes hold a logo out of how many boxes it has (none without boxes), green when every box
// has a logo and amber while some have none. Its tooltip says the same in words.

#include "model/placement.h"

#include <QStringList>
#include <QStyledItemDelegate>

#include <functional>

class QListWidget;

struct ProductProgress
{
    int boxes = 0;
    int with_logo = 0;
    // Why boxes of a calibrated product print blurred (their logo under the resolution
    // threshold at the print size): the badge turns amber and its tooltip says these.
    QStringList low_resolution;
    // Boxes whose logo variant hardly reads on the garment (the measured share): likewise.
    QStringList low_contrast;
    // No garment was found in the photo: Paste Relative to Garment measures from the whole photo.
    bool garment_missing = false;
    friend bool operator==(const ProductProgress &, const ProductProgress &) = default;
};

[[nodiscard]] ProductProgress progress_of(const QList<PlacementData> &boxes);
// "2/3": boxes with a logo out of boxes; empty for a product without boxes.
[[nodiscard]] QString badge_text(const ProductProgress &progress);
// "No boxes", "1 box, without a logo", "3 boxes, 2 with a logo", "2 boxes, all with a logo".
[[nodiscard]] QString progress_sentence(const ProductProgress &progress);
// Whether the badge is green: every box has a logo, none prints under the threshold and none
// prints a variant that hardly reads.
[[nodiscard]] bool badge_done(const ProductProgress &progress);
// The badge's tooltip: the progress sentence, then each low-resolution reason and each
// low-contrast warning on a line, and a line when no garment was found in the photo.
[[nodiscard]] QString badge_tooltip(const ProductProgress &progress);

class ProductBadgeDelegate : public QStyledItemDelegate
{
public:
    // The boxes of the product at `path` as they are now.
    using Source = std::function<ProductProgress(const QString &path)>;

    static QColor done_color();
    static QColor partial_color();

    ProductBadgeDelegate(QListWidget *list, Source source);

    [[nodiscard]] ProductProgress progress_at(const QModelIndex &index) const;
    // Where the badge of the item painted with `option` goes: the bottom right corner of its
    // thumbnail; empty when the item has no badge.
    [[nodiscard]] QRect badge_rect(const QStyleOptionViewItem &option,
                                   const QModelIndex &index) const;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

private:
    QListWidget *list;
    Source source;
};
