#pragma once

// The application's one main window. It owns every widget and all application state; its
// operations are spread over the subsystem folders, one source file per area (docs/code-map.md
// says which file holds which operation).

#include "canvas/redo_history.h"
#include "model/placement.h"
#include "model/project.h"
#include "shell/prompter.h"

#include <QColor>
#include <QIcon>
#include <QList>
#include <QMainWindow>
#include <QMap>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <set>

class CanvasView;
class QAction;
class QComboBox;
class QGraphicsScene;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QNetworkAccessManager;
class QNetworkReply;
class QPushButton;
class QSlider;
class QSplitter;
class QStatusBar;
class QToolButton;
class QWidget;
class ResizableRectItem;
enum class PrintField;

// The export settings as the dialog hands them back.
struct ExportSettings
{
    double scale = 1.0;
    int quality = 95;
    QString format = QStringLiteral("jpg");
    QString mode = QStringLiteral("all"); // "all" or "selected"
};

class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    MainWindow();
    ~MainWindow() override;

    // ---- Modal interaction (shell/main_window.cpp) ----
    Prompter &prompter() { return *prompter_; }
    void set_prompter(std::unique_ptr<Prompter> prompter);

    // ---- Main window frame (shell/main_window.cpp) ----
    void show_info(const QString &message);
    void show_error(const QString &message);
    // Opens `url` with the desktop's handler (a folder in the file manager), or hands it to
    // `url_opener` when one is set.
    void open_url(const QUrl &url);
    [[nodiscard]] QIcon icon(const QString &filename) const;
    void on_splitter_moved(int pos, int index);

    // ---- Toolbar (shell/toolbar.cpp) ----
    void build_toolbar();
    void set_active_tool(QAction *action);

    // ---- Welcome dialog (shell/welcome_dialog.cpp) ----
    void show_welcome_dialog();

    // ---- Update check (shell/update_check.cpp) ----
    void check_for_updates();
    void on_update_reply();

    // ---- Placement records and slots (model/placement.cpp) ----
    [[nodiscard]] std::set<int> current_slot_ids() const;
    [[nodiscard]] int next_slot_id() const;
    [[nodiscard]] QColor slot_color(int slot_id) const;

    // ---- Placement store and product switching (model/placement_store.cpp) ----
    // Returns whether the product is now on the canvas; on failure the canvas is left as it was.
    bool load_shirt_image(const QString &path, bool skip_save = false);
    void add_placement_item(const QPointF &center, const QSizeF &size, const QString &logo_path,
                            double rotation, int slot_id, bool select = true,
                            const PrintSettings &print = {});
    [[nodiscard]] QList<PlacementData> scene_placements() const;
    void save_current_placements();
    // Removes every item from the canvas, forgetting the rubber band and the last selected box.
    void clear_canvas();
    // Every placement box on the canvas, in the scene's default (topmost first) order.
    [[nodiscard]] QList<ResizableRectItem *> scene_boxes() const;
    // Whether `item` is a box that still lives in the scene (compared by address, never followed).
    [[nodiscard]] bool is_live_box(const ResizableRectItem *item) const;

    // ---- Undo history (model/undo_history.cpp) ----
    [[nodiscard]] UndoSnapshot capture_state() const;
    void push_undo_state(const std::optional<UndoSnapshot> &state);
    void restore_state(UndoSnapshot state);
    void undo_last_action();
    // Brings back what the last Undo took back; a new change recorded since makes it impossible.
    void redo_last_action();
    // Forgets every step of both histories (a new folder, another project).
    void clear_history();
    void set_current_shirt(const QString &path);

    // ---- Live preview (canvas/live_preview.cpp) ----
    void toggle_preview(bool enabled);

    // ---- Zoom (canvas/zoom.cpp) ----
    void zoom_by(double factor);
    void fit_to_window();
    void zoom_one_to_one();

    // ---- Image decoding for display (library/image_decoding.cpp) ----
    [[nodiscard]] std::optional<double> active_logo_aspect_ratio() const;
    [[nodiscard]] std::optional<QPixmap> logo_preview_pixmap(const QString &path) const;
    // `error`: why it cannot be shown; `damage`: shown, but its data is damaged (the export will
    // refuse it), for the status bar.
    [[nodiscard]] std::optional<QPixmap> image_pixmap(const QString &path, QString *error = nullptr,
                                                      QString *damage = nullptr) const;
    // The cached preview of a logo. A logo decoded on the worker (library/logo_previews.h) gives
    // no value until its preview arrives; the boxes using it get it then.
    std::optional<QPixmap> get_logo_pixmap(const QString &path);
    class LogoPreviews &logo_previews();
    void on_logo_preview_decoded(const QString &path, const QImage &image, const QString &error);

    // ---- Product list (library/product_list.cpp) ----
    // Asks for a folder, then loads it.
    void load_shirts();
    // Lists the products of `folder` and shows the first (a chosen or dropped folder).
    void load_products_folder(const QString &folder);
    void on_shirt_selected(QListWidgetItem *current, QListWidgetItem *previous);
    void apply_sort();
    void update_products_thumbnail_size(int size);
    void update_products_view_mode(const QString &mode);

    // ---- Logo list (library/logo_list.cpp) ----
    // Asks for files, then adds them.
    void add_logos();
    // Adds `paths` that are not in the list yet (chosen or dropped files).
    void add_logo_files(const QStringList &paths);
    // A list row for `path`, its thumbnail asked for.
    void append_logo_item(const QString &path);
    // Takes the logo in `row` out of the list and the project; boxes that hold it keep it.
    void remove_logo(int row);
    // The status bar names the active logo (connected to the list's current item).
    void on_active_logo_changed();
    [[nodiscard]] std::optional<QString> active_logo_path() const;
    void update_logo_thumbnail_size(int size);

    // ---- Placement creation, selection, deletion (commands/placement_commands.cpp) ----
    void enable_draw_mode();
    void add_placement_from_rect(const QRectF &rect);
    void delete_selected();
    void on_selection_changed();

    // ---- Logo assignment (commands/logo_assignment.cpp) ----
    void show_assignment_feedback(const QString &label_text = QStringLiteral("Logos Assigned!"));
    void assign_active_logo();
    void assign_active_logo_selection_to_all_shirts();
    void assign_active_logo_to_selected_products();

    // ---- Print settings (commands/print_settings.cpp) ----
    // Shows the print settings panel for the selected boxes (made on first use).
    void show_print_settings();
    // Brings the panel, when it exists, up to date with the selection.
    void refresh_print_settings();
    // The panel's `field` changed to what `edited` holds: every selected box takes it, as one
    // undo step; a new box takes the settings of the box edited last.
    void apply_print_edit(PrintField field, const PrintSettings &edited);

    // ---- Copy and paste (commands/copy_paste.cpp) ----
    void copy_selected_placements();
    void paste_placements();

    // ---- Export settings (export/export_settings.cpp) ----
    [[nodiscard]] std::optional<ExportSettings> get_export_settings();

    // ---- Batch export (export/batch_export.cpp) ----
    void output_all();

    // ---- Mockup compositing (export/mockup.cpp) ----
    // Throws std::runtime_error with a sentence for the user when the mockup cannot be written.
    void render_mockup(const QString &shirt_path, const QList<PlacementData> &placements,
                       const QString &output_dir, double scale, int quality,
                       const QString &out_format) const;

    // ======== State (public so that tests can inspect it; the window is the only writer) ========
    // The user's work: products, logos, every product's boxes, export and list choices.
    Project project;
    QString current_image_path; // empty: no current product
    QList<NormalizedPlacement> copy_buffer;
    ResizableRectItem *last_selected_item = nullptr; // not owned; see is_live_box()
    QList<UndoSnapshot> undo_stack;
    RedoHistory redo_history;
    QMap<QString, QPixmap> logo_pixmap_cache;
    bool preview_enabled = false;
    QAction *preview_action = nullptr;
    QString update_url;
    QPointer<QNetworkReply> update_reply;

    QNetworkAccessManager *network_manager = nullptr;
    QGraphicsScene *scene = nullptr;
    CanvasView *view = nullptr;
    QListWidget *shirt_list = nullptr;
    QComboBox *sort_combo = nullptr;
    QComboBox *products_view_combo = nullptr;
    QSlider *products_size_slider = nullptr;
    QListWidget *logo_list = nullptr;
    QSlider *logo_size_slider = nullptr;
    QToolButton *brand_label = nullptr;
    QLabel *version_label = nullptr;
    QPushButton *update_button = nullptr;
    QSplitter *main_splitter = nullptr;
    QSplitter *left_splitter = nullptr;
    QWidget *left_panel = nullptr;
    QWidget *right_panel = nullptr;
    QWidget *left_header_container = nullptr;
    QLabel *products_label = nullptr;
    QLabel *canvas_label = nullptr;
    QStatusBar *status = nullptr;
    QList<QAction *> tool_actions;
    QAction *undo_action = nullptr;
    QAction *redo_action = nullptr;
    QAction *output_action = nullptr;
    QList<QColor> slot_colors;

    // ---- Section: product list and thumbnails (members added by that work) ----
    // The icons of the two lists, decoded on worker threads (library/list_thumbnails.h). Made on
    // first use; children of the window.
    class ListThumbnails &product_thumbnails();
    class ListThumbnails &logo_thumbnails();
    // Whether either list still waits for thumbnails it asked for.
    [[nodiscard]] bool thumbnails_pending() const;
    // Runs the event loop until every thumbnail asked for is in its list or `timeout_ms` has
    // passed; returns whether all arrived.
    bool wait_for_thumbnails(int timeout_ms = 30000);
    class ListThumbnails *product_thumbnails_ = nullptr;
    // The desktop's shared thumbnail cache behind the product list's own; made from the
    // environment on first use unless set before (tests point it at a folder of their own).
    std::shared_ptr<const class SharedThumbnails> shared_thumbnails;
    class ListThumbnails *logo_thumbnails_ = nullptr;
    // Logo previews decoded off the GUI thread; made on first use, a child of the window.
    class LogoPreviews *logo_previews_ = nullptr;

    // ---- Section: product switching without waiting (members added by that work) ----
    // library/product_switching.cpp. A switch from the list or from Undo shows the product at
    // once: the photo decoded ahead when it is ready, a small photo decoded on the spot, or else a
    // placeholder (its thumbnail drawn at the photo's full size, boxes in place) until the full
    // photo arrives from the worker threads (library/product_loader.h). The last switch wins; a
    // photo that turns out not to decode puts back the canvas as it was, like a failed load.
    // False when the product failed to load at once (the load reported it); a placeholder waiting
    // for its photo counts as shown.
    bool switch_product(const QString &path, bool skip_save = false);
    class ProductLoader &product_loader();
    // Whether the canvas shows a placeholder still waiting for its full photo.
    [[nodiscard]] bool product_pending() const;
    // Runs the event loop until no placeholder waits or `timeout_ms` has passed; returns whether
    // none waits.
    bool wait_for_product(int timeout_ms = 30000);
    // The products to decode ahead of `path`, nearest first: the next two in the direction the
    // list is being paged, and the one just left; else the ones just below and above.
    [[nodiscard]] QStringList products_beside(const QString &path) const;
    // Photos of at most this many pixels are decoded on the spot at a switch: about 15 ms for a
    // JPEG here, against 300 ms for 4000 x 5000.
    qint64 instant_decode_pixels = 1'000'000;
    class ProductLoader *product_loader_ = nullptr;
    std::shared_ptr<struct PendingProduct> pending_product;
    quint64 product_ticket = 0;
    // The photo the loader holds for `path`, as a pixmap sharing its pixels, and in `damage` the
    // sentence the export fails with when the file decoded only in part; used by
    // load_shirt_image before it decodes.
    std::optional<QPixmap> held_product_pixmap(const QString &path, QString *damage = nullptr);
    // Called by load_shirt_image once `path`, of `size`, is on the canvas with its full pixels.
    void product_shown(const QString &path, const QSize &size);
    void on_product_decoded(const QString &path, bool ok);

    // ---- Section: logo assignment (members added by that work) ----

    // ---- Section: box context menu (commands/box_context_menu.h) ----
    // A right click on a box: Assign Active Logo, Copy, Delete. A child of the window.
    class BoxContextMenu *box_menu = nullptr;

    // ---- Section: export (members added by that work) ----
    // Writes a finished mockup's bytes to its path whole or not at all and returns a sentence for
    // the user on failure. Empty means the real writer; tests put an observing or failing one
    // here. Called on the export's worker thread.
    std::function<std::optional<QString>(const QString &path, const QByteArray &bytes)>
            mockup_writer;
    // An export is under way. Its progress dialog hides at Cancel while the product being
    // rendered finishes, and a second "Output" meanwhile would nest a second run inside it.
    bool export_running = false;

    // ---- Section: update check (members added by that work) ----
    // A server that stops sending must not keep the button disabled for ever.
    int update_transfer_timeout_ms = 15000;
    // Nor may one that keeps sending a byte at a time: the whole check ends this long after the
    // request.
    int update_deadline_ms = 20000;
    // The document is a few lines; a larger reply is cut off and counts as invalid.
    qint64 update_max_reply_bytes = 1024 * 1024;
    // Opens the download page and the output folder; empty means the desktop's URL handler
    // (tests observe it here).
    std::function<void(const QUrl &)> url_opener;

    // ---- Section: print settings (commands/print_settings_panel.h, canvas/fabric_preview.h) ----
    class PrintSettingsPanel *print_settings_panel = nullptr; // child of the window, made on use
    QAction *print_settings_action = nullptr;
    // What a new box is printed with: the settings of the box edited last.
    PrintSettings last_print_settings;
    // Shows boxes that are not Flat as the export prints them, rendered off the GUI thread.
    class FabricPreview *fabric_preview = nullptr;

    // ---- Section: projects (shell/project_session.h) ----
    // The project file, the unsaved-changes mark, autosave and recovery; a child of the window.
    class ProjectSession *project_session = nullptr;

Q_SIGNALS:
    // The document (`project`, or the boxes on the canvas) may have changed.
    void document_changed();

private:
    std::unique_ptr<Prompter> prompter_;
};
