#pragma once

// The logo shelf owns the logo list (its current item is the active logo, framed in the list and
// named in the status bar), its thumbnails, and the previews the boxes show: a logo whose preview
// takes long to make (larger than the preview, or EPS) is decoded on a worker thread and reported
// by `preview_arrived`. The export reads every logo itself, whole.

#include <QMap>
#include <QObject>
#include <QPixmap>
#include <QString>
#include <QStringList>

#include <optional>

class ListThumbnails;
class LogoListMenu;
class LogoPreviews;
class QListWidget;
class QSlider;
class QWidget;
class UserMessages;
struct Project;

class LogoShelf : public QObject
{
    Q_OBJECT
public:
    LogoShelf(Project &project, UserMessages &messages, QObject *parent = nullptr);
    ~LogoShelf() override;

    // ---- Widgets ----
    // The "Logos" heading, the list and its thumbnail size.
    [[nodiscard]] QWidget *panel() const { return panel_; }
    [[nodiscard]] QListWidget *logo_list() const { return logo_list_; }
    [[nodiscard]] QSlider *logo_size_slider() const { return logo_size_slider_; }

    // ---- The list ----
    // Asks for files, then adds them.
    void add_logos();
    // Adds `paths` that are not in the list yet (chosen or dropped files).
    void add_logo_files(const QStringList &paths);
    // A list row for `path`, its thumbnail asked for.
    void append_logo_item(const QString &path);
    // Takes the logo in `row` out of the list and the project; boxes that hold it keep it.
    void remove_logo(int row);

    // ---- Variants ----
    enum class VariantSlot { ForLightGarments, ForDarkGarments, SingleColour };
    // Asks for a file (through the Prompter) and makes it that variant of the logo in `row`.
    void choose_variant_file(int row, VariantSlot slot);
    // The one way a logo's variants change: `file` as its `slot` variant (empty: none). A file
    // that cannot be a logo is refused with its reason, changing nothing.
    std::optional<QString> set_variant_file(const QString &logo, VariantSlot slot,
                                            const QString &file);
    // The logo in `row` without variants.
    void clear_variants(int row);
    // The status bar names the active logo (connected to the list's current item).
    void on_active_logo_changed();
    [[nodiscard]] std::optional<QString> active_logo_path() const;
    void update_logo_thumbnail_size(int size);
    // Takes the logos and thumbnail size of a document just opened; the first logo is active.
    void show_document();
    ListThumbnails &logo_thumbnails();
    [[nodiscard]] bool thumbnails_pending() const;

    // ---- Previews ----
    // The active logo's proportions, from its header.
    [[nodiscard]] std::optional<double> active_logo_aspect_ratio() const;
    [[nodiscard]] static std::optional<QPixmap> logo_preview_pixmap(const QString &path);
    // The cached preview of a logo. A logo decoded on the worker gives no value until its
    // preview arrives (`preview_arrived`).
    std::optional<QPixmap> get_logo_pixmap(const QString &path);
    LogoPreviews &logo_previews();
    [[nodiscard]] const QMap<QString, QPixmap> &logo_pixmap_cache() const { return cache_; }

Q_SIGNALS:
    void document_changed();
    // A logo's variants changed: boxes holding it may show another file.
    void variants_changed();
    void preview_arrived(const QString &path, const QPixmap &pixmap);

private:
    void on_logo_preview_decoded(const QString &path, const QImage &image, const QString &error);
    // The row of `path` shows whether it has variants, and which, in its tooltip.
    void show_variants_of(int row);

    Project &project_;
    UserMessages &messages_;
    QWidget *panel_ = nullptr;
    QListWidget *logo_list_ = nullptr;
    QSlider *logo_size_slider_ = nullptr;
    ListThumbnails *logo_thumbnails_ = nullptr;
    LogoPreviews *logo_previews_ = nullptr;
    LogoListMenu *menu_ = nullptr;
    QMap<QString, QPixmap> cache_;
};
