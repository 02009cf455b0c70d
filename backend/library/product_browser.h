#pragma once

// The product browser owns the product list and its choices (sort, view, thumbnail size), the
// thumbnails, the photo loader and switching the current product. A switch shows the product at
// once: the photo decoded ahead when the loader holds it, a small photo decoded on the spot, or
// else a placeholder (its thumbnail drawn at the photo's full size, boxes in place) until the full
// photo arrives from the worker threads. Only the last switch is completed; a photo that turns
// out not to decode puts the canvas back as it was, like a load that failed at once. What goes on
// the canvas goes through the placement editor.

#include <QObject>
#include <QPixmap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class ListThumbnails;
class PlacementEditor;
class ProductLoader;
class QComboBox;
class QListWidget;
class QListWidgetItem;
class QSlider;
class QWidget;
class SharedThumbnails;
class UserMessages;
struct PendingProduct;
struct Project;

class ProductBrowser : public QObject
{
    Q_OBJECT
public:
    ProductBrowser(Project &project, PlacementEditor &editor, UserMessages &messages,
                   QObject *parent = nullptr);
    ~ProductBrowser() override;

    // Plugged in by the window: why boxes of the product at `path` print under the resolution
    // threshold (the badge turns amber and says so); none plugged in: nothing.
    std::function<QStringList(const QString &path)> low_resolution_source;
    // The low-contrast warnings of a product's boxes, for its badge.
    std::function<QStringList(const QString &path)> low_contrast_source;

    // ---- Widgets ----
    // The list with its sort and view choices above and the thumbnail size below.
    [[nodiscard]] QWidget *panel() const { return panel_; }
    [[nodiscard]] QListWidget *shirt_list() const { return shirt_list_; }
    [[nodiscard]] QComboBox *sort_combo() const { return sort_combo_; }
    [[nodiscard]] QComboBox *products_view_combo() const { return products_view_combo_; }
    [[nodiscard]] QSlider *products_size_slider() const { return products_size_slider_; }

    // ---- The list ----
    // Asks for a folder, then loads it.
    void load_shirts();
    // Lists the products of `folder` and shows the first (a chosen or dropped folder).
    void load_products_folder(const QString &folder);
    void on_shirt_selected(QListWidgetItem *current, QListWidgetItem *previous);
    void apply_sort();
    void update_products_thumbnail_size(int size);
    void update_products_view_mode(const QString &mode);
    // Moves the list's current row to `path` without switching (the canvas already shows it).
    void set_current_shirt(const QString &path);
    // The products selected in the list, in the list's order.
    [[nodiscard]] QStringList selected_products() const;
    // Takes the list choices of a document just opened and rebuilds the list, showing its first
    // product.
    void show_document();
    // The garment box found with `path`'s thumbnail, when its search is done, handed to the
    // editor (a box the user corrected stays).
    void offer_garment(const QString &path);
    // Whether `path`'s photo was searched and no garment found in it (and the user drew none):
    // the whole photo stands in for it, and its badge says so.
    [[nodiscard]] bool garment_missing(const QString &path) const;

    // ---- Switching ----
    // False when the product failed to load at once (the load reported it); a placeholder waiting
    // for its photo counts as shown.
    bool switch_product(const QString &path, bool skip_save = false);
    // Shows `path` with its full pixels, decoding it here unless the loader holds it. Returns
    // whether the product is now on the canvas; on failure the canvas is left as it was.
    bool load_shirt_image(const QString &path, bool skip_save = false);
    [[nodiscard]] static std::optional<QPixmap>
    image_pixmap(const QString &path, QString *error = nullptr, QString *damage = nullptr);
    ProductLoader &product_loader();
    // Whether the canvas shows a placeholder still waiting for its full photo.
    [[nodiscard]] bool product_pending() const;
    // Runs the event loop until no placeholder waits or `timeout_ms` has passed; returns whether
    // none waits.
    bool wait_for_product(int timeout_ms = 30000);
    // The products to decode ahead of `path`, nearest first: the next two in the direction the
    // list is being paged, and the one just left; else the ones just below and above.
    [[nodiscard]] QStringList products_beside(const QString &path) const;
    // The photo the loader holds for `path`, as a pixmap sharing its pixels, and in `damage` the
    // sentence the export fails with when the file decoded only in part.
    std::optional<QPixmap> held_product_pixmap(const QString &path, QString *damage = nullptr);
    // Photos of at most this many pixels are decoded on the spot at a switch: about 15 ms for a
    // JPEG here, against 300 ms for 4000 x 5000.
    [[nodiscard]] qint64 instant_decode_pixels() const { return instant_decode_pixels_; }
    void set_instant_decode_pixels(qint64 pixels) { instant_decode_pixels_ = pixels; }

    // ---- Thumbnails ----
    ListThumbnails &product_thumbnails();
    [[nodiscard]] bool thumbnails_pending() const;
    // The desktop's shared thumbnail cache behind the list's own; made from the environment on
    // first use unless set before (tests point it at a folder of their own).
    void set_shared_thumbnails(std::shared_ptr<const SharedThumbnails> shared);
    [[nodiscard]] std::shared_ptr<const SharedThumbnails> shared_thumbnails() const
    {
        return shared_thumbnails_;
    }

Q_SIGNALS:
    void document_changed();

private:
    void product_shown(const QString &path, const QSize &size);
    void on_product_decoded(const QString &path, bool ok);

    Project &project_;
    PlacementEditor &editor_;
    UserMessages &messages_;
    QWidget *panel_ = nullptr;
    QListWidget *shirt_list_ = nullptr;
    QComboBox *sort_combo_ = nullptr;
    QComboBox *products_view_combo_ = nullptr;
    QSlider *products_size_slider_ = nullptr;
    ListThumbnails *product_thumbnails_ = nullptr;
    std::shared_ptr<const SharedThumbnails> shared_thumbnails_;
    qint64 instant_decode_pixels_ = 1'000'000;
    ProductLoader *product_loader_ = nullptr;
    std::shared_ptr<PendingProduct> pending_product_;
    quint64 product_ticket_ = 0;
    // Photos searched without a garment found, by path.
    QSet<QString> garment_not_found_;
};
