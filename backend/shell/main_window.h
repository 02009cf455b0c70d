#pragma once

// The application's one main window: the frame, the toolbar, the document (`project`) and the
// parts that own the rest, wired together in the constructor (docs/code-map.md):
//   PlacementEditor  (canvas/)   the canvas, its boxes, selection, undo and redo
//   ProductBrowser   (library/)  the product list, thumbnails, switching products
//   LogoShelf        (library/)  the logo list and the logos' previews
//   BoxCommands      (commands/) drawing, deleting, assigning, copy and paste, print settings
//   ExportController (export/)   the export dialog and the batch export
//   UpdateCheck, ProjectSession  (shell/)
// The window's commands below forward to their owners; state is read through the owners.

#include "common/user_messages.h"
#include "model/placement.h"
#include "model/project.h"

#include <QIcon>
#include <QList>
#include <QMainWindow>
#include <QPixmap>

#include <memory>
#include <optional>
#include <set>

class BoxCommands;
class ExportController;
class LogoShelf;
class PlacementEditor;
class PrintSizes;
class ProductBrowser;
class ProjectSession;
class QAction;
class QLabel;
class QListWidgetItem;
class QPushButton;
class QSplitter;
class QToolButton;
class QWidget;
class UpdateCheck;
struct ExportSettings;

// The frame's widgets, made once by the window's constructor.
struct FrameWidgets
{
    QSplitter *main_splitter = nullptr;
    QSplitter *left_splitter = nullptr;
    QWidget *left_panel = nullptr;
    QWidget *right_panel = nullptr;
    QWidget *left_header_container = nullptr;
    QLabel *products_label = nullptr;
    QLabel *canvas_label = nullptr;
    QToolButton *brand_label = nullptr;
    QLabel *version_label = nullptr;
    QPushButton *update_button = nullptr;
};

class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    MainWindow();
    ~MainWindow() override;

    // ---- The parts that own the window's state ----
    [[nodiscard]] PlacementEditor &editor() const { return *editor_; }
    [[nodiscard]] ProductBrowser &products() const { return *products_; }
    [[nodiscard]] LogoShelf &logos() const { return *logos_; }
    [[nodiscard]] BoxCommands &commands() const { return *commands_; }
    [[nodiscard]] ExportController &exporter() const { return *exporter_; }
    // Print sizes, the Measure tool, resolution warnings and proof sheets.
    [[nodiscard]] PrintSizes &print_sizes() const { return *print_sizes_; }
    [[nodiscard]] UpdateCheck &update_check() const { return *update_check_; }
    // The project file, the unsaved-changes mark, autosave and recovery.
    [[nodiscard]] ProjectSession *project_session() const { return project_session_; }
    [[nodiscard]] UserMessages &messages() { return messages_; }

    // The user's work: products, logos, every product's boxes, export and list choices. The
    // current product's latest boxes are on the canvas (PlacementEditor::merged_placements).
    Project project;

    // ---- Frame and toolbar ----
    Prompter &prompter() { return messages_.prompter(); }
    void set_prompter(std::unique_ptr<Prompter> prompter);
    void show_info(const QString &message) { messages_.info(message); }
    void show_error(const QString &message) { messages_.error(message); }
    [[nodiscard]] QIcon icon(const QString &filename) const;
    void on_splitter_moved(int pos, int index);
    void build_toolbar();
    // "Paste Relative to Garment" and "Show Garment" in the Edit menu (after the Print menu made
    // it).
    void add_garment_actions();
    void set_active_tool(QAction *action);
    void show_welcome_dialog();
    void check_for_updates();
    void on_update_reply();
    [[nodiscard]] const QList<QAction *> &tool_actions() const { return tool_actions_; }
    [[nodiscard]] QAction *preview_action() const { return preview_action_; }
    [[nodiscard]] QAction *undo_action() const { return undo_action_; }
    [[nodiscard]] QAction *redo_action() const { return redo_action_; }
    [[nodiscard]] QAction *output_action() const { return output_action_; }
    [[nodiscard]] QAction *print_settings_action() const { return print_settings_action_; }
    [[nodiscard]] const FrameWidgets &frame() const { return frame_; }

    // ---- Placements, slots, undo (PlacementEditor) ----
    [[nodiscard]] std::set<int> current_slot_ids() const;
    [[nodiscard]] int next_slot_id() const;
    [[nodiscard]] QColor slot_color(int slot_id) const;
    void add_placement_item(const QPointF &center, const QSizeF &size, const QString &logo_path,
                            double rotation, int slot_id, bool select = true,
                            const PrintSettings &print = {});
    [[nodiscard]] QList<PlacementData> scene_placements() const;
    void save_current_placements();
    [[nodiscard]] UndoSnapshot capture_state() const;
    void push_undo_state(const std::optional<UndoSnapshot> &state);
    void restore_state(UndoSnapshot state);
    void undo_last_action();
    void redo_last_action();
    void toggle_preview(bool enabled);
    void zoom_by(double factor);
    void fit_to_window();
    void zoom_one_to_one();

    // ---- Products (ProductBrowser) ----
    bool load_shirt_image(const QString &path, bool skip_save = false);
    bool switch_product(const QString &path, bool skip_save = false);
    bool wait_for_product(int timeout_ms = 30000);
    void set_current_shirt(const QString &path);
    [[nodiscard]] std::optional<QPixmap> image_pixmap(const QString &path, QString *error = nullptr,
                                                      QString *damage = nullptr) const;
    void load_shirts();
    void load_products_folder(const QString &folder);
    void on_shirt_selected(QListWidgetItem *current, QListWidgetItem *previous);
    void apply_sort();
    void update_products_thumbnail_size(int size);
    void update_products_view_mode(const QString &mode);
    // Runs the event loop until every thumbnail asked for is in its list or `timeout_ms` has
    // passed; returns whether all arrived.
    bool wait_for_thumbnails(int timeout_ms = 30000);
    // Whether either list still waits for thumbnails it asked for.
    [[nodiscard]] bool thumbnails_pending() const;

    // ---- Logos (LogoShelf) ----
    void add_logos();
    void add_logo_files(const QStringList &paths);
    [[nodiscard]] std::optional<QString> active_logo_path() const;
    void update_logo_thumbnail_size(int size);
    [[nodiscard]] std::optional<double> active_logo_aspect_ratio() const;
    [[nodiscard]] std::optional<QPixmap> logo_preview_pixmap(const QString &path) const;
    std::optional<QPixmap> get_logo_pixmap(const QString &path);

    // ---- Box commands (BoxCommands) ----
    void enable_draw_mode();
    void add_placement_from_rect(const QRectF &rect);
    void delete_selected();
    void on_selection_changed();
    void show_assignment_feedback(const QString &label_text = QStringLiteral("Logos Assigned!"));
    void assign_active_logo();
    void assign_active_logo_selection_to_all_shirts();
    void assign_active_logo_to_selected_products();
    void copy_selected_placements();
    void paste_placements();
    void show_print_settings();

    // ---- Export (ExportController) ----
    [[nodiscard]] std::optional<ExportSettings> get_export_settings();
    void output_all();
    void render_mockup(const QString &shirt_path, const QList<PlacementData> &placements,
                       const QString &output_dir, double scale, int quality,
                       const QString &out_format) const;

Q_SIGNALS:
    // The document (`project`, or the boxes on the canvas) may have changed.
    void document_changed();

private:
    UserMessages messages_;
    PlacementEditor *editor_ = nullptr;
    ProductBrowser *products_ = nullptr;
    LogoShelf *logos_ = nullptr;
    BoxCommands *commands_ = nullptr;
    ExportController *exporter_ = nullptr;
    UpdateCheck *update_check_ = nullptr;
    ProjectSession *project_session_ = nullptr;
    PrintSizes *print_sizes_ = nullptr;

    QList<QAction *> tool_actions_;
    QAction *preview_action_ = nullptr;
    QAction *undo_action_ = nullptr;
    QAction *redo_action_ = nullptr;
    QAction *output_action_ = nullptr;
    QAction *print_settings_action_ = nullptr;
    FrameWidgets frame_;
};
