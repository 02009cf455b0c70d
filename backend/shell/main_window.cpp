/*
 * Builds the application's main window and connects the parts that own its state. The constructor
 * creates the placement editor, logo shelf, product browser and export controller over the shared
 * `project` and message sink. It joins them through std::function hooks and signal connections,
 * lays out the frame, then adds the toolbar, box commands, update check, project session, print
 * sizes and Edit-menu entries. That order matters: box commands come after the toolbar, print
 * sizes need the project session and the toolbar, and the garment actions need `commands_`. Most
 * public methods forward one-to-one to an owner. Destruction deletes the editor before the other
 * children.
 */
#include "shell/main_window.h"

#include "canvas/canvas_view.h"
#include "canvas/placement_editor.h"
#include "canvas/resizable_rect_item.h"
#include "canvas/variant_preview.h"
#include "commands/assignment_feedback.h"
#include "commands/box_commands.h"
#include "commands/box_context_menu.h"
#include "commands/print_sizes.h"
#include "common/app_config.h"
#include "export/export_controller.h"
#include "library/list_thumbnails.h"
#include "library/logo_shelf.h"
#include "library/product_browser.h"
#include "shell/project_session.h"
#include "shell/update_check.h"
#include "shell/welcome_dialog.h"
#include "shell/window_drops.h"

#include <QAction>
#include <QActionGroup>
#include <QDeadlineTimer>
#include <QDesktopServices>
#include <QEventLoop>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <functional>

namespace {

// Width of the header cell above the left panel before the splitter reports real sizes. It is also
// the fallback when the splitter has no sizes.
constexpr int INITIAL_LEFT_WIDTH = 240;

// The brand button shows the maker's logo 90 wide, its height following the logo's proportions.
QSize brand_icon_size(const QSize &pixmap_size)
{
    // A null or zero-width pixmap would divide by zero below, so a fixed 90×24 is used instead.
    if (pixmap_size.width() <= 0)
        return { 90, 24 };
    // For example, a 360×96 logo gives a factor of 0.25 and an icon of 90×24. The height is
    // truncated toward zero by the cast.
    const double factor = 90.0 / pixmap_size.width();
    return { 90, static_cast<int>(pixmap_size.height() * factor) };
}

} // namespace

// `messages_` is declared before the owner pointers, so it is fully built before each owner
// receives it by reference.
MainWindow::MainWindow() : messages_(this)
{
    setWindowTitle(QStringLiteral("Tarvolin"));
    const QIcon window_icon = icon_from_file(
            resource_path({ QStringLiteral("icons"), QStringLiteral("tarvolin1.ico") }));
    // A missing or unreadable icon file leaves the platform's default window icon.
    if (!window_icon.isNull())
        setWindowIcon(window_icon);
    resize(1280, 800);
    // `statusBar()` creates the window's status bar on first use; messages sent to `messages_` can
    // then show there.
    messages_.set_status_bar(statusBar());

    // The owners, each given what it works on; they talk through the connections below.
    editor_ = new PlacementEditor(project, messages_, this);
    // The product browser takes the editor by reference, so `editor_` must be created first.
    logos_ = new LogoShelf(project, messages_, this);
    products_ = new ProductBrowser(project, *editor_, messages_, this);
    exporter_ = new ExportController(project, messages_, this);

    // These hooks capture `this` and reach `logos_` and `products_` only when the editor calls
    // them, so construction order among the owners does not matter for them.
    editor_->logo_pixmap_source
            = [this](const QString &path) { return logos_->get_logo_pixmap(path); };
    editor_->aspect_ratio_source = [this] { return logos_->active_logo_aspect_ratio(); };
    // Marks the product as current in the list, then switches to it with `skip_save` true; the
    // hook returns whether the switch succeeded.
    editor_->product_switcher = [this](const QString &path) {
        products_->set_current_shirt(path);
        return products_->switch_product(path, true);
    };
    // Logo previews that finish loading in the shelf are handed straight to the editor.
    connect(logos_, &LogoShelf::preview_arrived, editor_, &PlacementEditor::logo_preview_arrived);
    // A logo's variants changed: the boxes holding it are chosen for again; choices that arrive
    // show on the products' badges.
    connect(logos_, &LogoShelf::variants_changed, editor_->variant_preview(),
            &VariantPreview::canvas_changed);
    // The product list's badges ask the variant preview whether a product's choice has low
    // contrast.
    products_->low_contrast_source = [this](const QString &path) {
        return editor_->variant_preview()->low_contrast_of(path);
    };
    // Repainting the list's viewport redraws every badge. `qOverload<>` picks the argument-less
    // `QWidget::update`.
    connect(editor_->variant_preview(), &VariantPreview::choices_changed,
            products_->shirt_list()->viewport(), qOverload<>(&QWidget::update));
    // A product's badge counts the canvas's boxes for the product shown.
    connect(editor_, &PlacementEditor::document_changed, products_->shirt_list()->viewport(),
            qOverload<>(&QWidget::update));
    // The exporter calls this hook to have the canvas's current boxes written back into `project`.
    exporter_->store_canvas = [this] { editor_->save_current_placements(); };
    exporter_->selected_products = [this] { return products_->selected_products(); };
    // Each owner's change signal is re-emitted as the window's own `document_changed`, so
    // listeners need only one connection.
    connect(editor_, &PlacementEditor::document_changed, this, &MainWindow::document_changed);
    connect(logos_, &LogoShelf::document_changed, this, &MainWindow::document_changed);
    connect(products_, &ProductBrowser::document_changed, this, &MainWindow::document_changed);
    connect(exporter_, &ExportController::document_changed, this, &MainWindow::document_changed);

    // Left panel: products above logos.
    auto *left_panel = frame_.left_panel = new QWidget;
    auto *left_layout = new QVBoxLayout(left_panel);
    left_layout->setContentsMargins(8, 0, 8, 8);
    auto *left_splitter = frame_.left_splitter = new QSplitter(Qt::Vertical);
    left_layout->addWidget(left_splitter);
    left_splitter->addWidget(products_->panel());
    left_splitter->addWidget(logos_->panel());
    // Extra height is shared 3:2 between the product panel and the logo panel.
    left_splitter->setStretchFactor(0, 3);
    left_splitter->setStretchFactor(1, 2);

    // Right panel: the canvas above the brand row.
    auto *right_panel = frame_.right_panel = new QWidget;
    auto *right_layout = new QVBoxLayout(right_panel);
    // The 40-pixel right margin keeps the canvas and brand row clear of the window edge.
    right_layout->setContentsMargins(0, 0, 40, 8);
    // Stretch 1 gives the canvas all spare height; the brand row below gets stretch 0 and keeps
    // its natural height.
    right_layout->addWidget(editor_->view(), 1);

    auto *brand_label = frame_.brand_label = new QToolButton;
    brand_label->setAutoRaise(true);
    brand_label->setCursor(Qt::PointingHandCursor);
    brand_label->setToolTip(QStringLiteral("Visit the Halvicor web site (%1)").arg(MAKER_WEB_SITE));
    // If the image is missing, the button is left without an icon and its size is not set.
    const QPixmap brand_pixmap(ICON_DIR + QStringLiteral("/halvicor.png"));
    if (!brand_pixmap.isNull()) {
        brand_label->setIcon(QIcon(brand_pixmap));
        brand_label->setIconSize(brand_icon_size(brand_pixmap.size()));
    }
    // The lambda captures nothing; it opens the maker's site through the desktop's default
    // handler.
    connect(brand_label, &QToolButton::clicked, this,
            [] { QDesktopServices::openUrl(QUrl(MAKER_WEB_SITE)); });

    auto *version_label = frame_.version_label = new QLabel(QStringLiteral("V ") + APP_VERSION);
    version_label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto *update_button = frame_.update_button = new QPushButton(QStringLiteral("Check Updates"));
    update_button->setCursor(Qt::PointingHandCursor);
    update_button->setFixedHeight(24);
    update_button->setToolTip(QStringLiteral("Check online for a newer version."));
    auto *divider = new QFrame;
    divider->setFrameShape(QFrame::VLine);
    divider->setFrameShadow(QFrame::Sunken);

    auto *brand_container = new QWidget;
    auto *brand_row = new QHBoxLayout(brand_container);
    brand_row->setContentsMargins(0, 0, 0, 0);
    // The leading stretch pushes the version label, update button, divider and logo to the right
    // end of the row.
    brand_row->addStretch(1);
    brand_row->addSpacing(24);
    brand_row->addWidget(version_label);
    brand_row->addSpacing(8);
    brand_row->addWidget(update_button);
    brand_row->addSpacing(8);
    brand_row->addWidget(divider);
    brand_row->addSpacing(8);
    brand_row->addWidget(brand_label);
    right_layout->addWidget(brand_container, 0, Qt::AlignRight | Qt::AlignBottom);

    auto *main_splitter = frame_.main_splitter = new QSplitter(Qt::Horizontal);
    main_splitter->addWidget(left_panel);
    main_splitter->addWidget(right_panel);
    // Only the right panel stretches, so resizing the window keeps the left panel's width and
    // grows the canvas.
    main_splitter->setStretchFactor(1, 1);

    auto *header = new QWidget;
    auto *header_layout = new QHBoxLayout(header);
    header_layout->setContentsMargins(8, 8, 8, 4);
    auto *left_header_container = frame_.left_header_container = new QWidget;
    // The header cell is fixed to the left panel's width so that "Canvas" sits above the right
    // panel. `on_splitter_moved` keeps the two widths equal.
    left_header_container->setFixedWidth(INITIAL_LEFT_WIDTH);
    auto *left_header = new QHBoxLayout(left_header_container);
    left_header->setContentsMargins(0, 0, 0, 0);
    auto *products_label = frame_.products_label = new QLabel(QStringLiteral("Products"));
    products_label->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 600;"));
    left_header->addWidget(products_label);
    auto *canvas_label = frame_.canvas_label = new QLabel(QStringLiteral("Canvas"));
    canvas_label->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 600;"));
    header_layout->addWidget(left_header_container, 0, Qt::AlignLeft);
    header_layout->addWidget(canvas_label, 0, Qt::AlignLeft);
    header_layout->addStretch(1);

    auto *container = new QWidget;
    auto *container_layout = new QVBoxLayout(container);
    container_layout->setContentsMargins(0, 0, 0, 0);
    container_layout->setSpacing(0);
    container_layout->addWidget(header);
    container_layout->addWidget(main_splitter, 1);
    // `splitterMoved` fires only when the handle is dragged, not on the first layout, hence the
    // deferred call below.
    connect(main_splitter, &QSplitter::splitterMoved, this, &MainWindow::on_splitter_moved);
    setCentralWidget(container);

    // The zero-delay call runs once the event loop has laid out the window, so `sizes()` returns
    // real widths; the two arguments are unused.
    QTimer::singleShot(0, this, [this] { on_splitter_moved(0, 0); });

    build_toolbar();
    // After the toolbar: the box menu's entries come after the toolbar's actions among the
    // window's children.
    commands_ = new BoxCommands(project, *editor_, *products_, *logos_, messages_, this);
    // Rectangles drawn on the canvas become boxes, the delete request removes the selection, and
    // selection changes refresh the print settings.
    connect(editor_, &PlacementEditor::box_drawn, commands_, &BoxCommands::add_placement_from_rect);
    connect(editor_, &PlacementEditor::delete_requested, commands_, &BoxCommands::delete_selected);
    connect(editor_, &PlacementEditor::selection_changed, commands_,
            &BoxCommands::refresh_print_settings);
    // A right-click on a box in the view opens the box menu for it.
    connect(editor_->view(), &CanvasView::box_menu_requested, commands_->box_menu(),
            &BoxContextMenu::open_for);
    // The update check drives the frame's "Check Updates" button.
    update_check_ = new UpdateCheck(messages_, frame_.update_button, this);
    // The editor can change preview state on its own. The blocker silences the action's signals
    // while its check mark is brought into line, so nothing reacts a second time.
    connect(editor_, &PlacementEditor::preview_toggled, this, [this](bool enabled) {
        const QSignalBlocker blocker(preview_action_);
        preview_action_->setChecked(enabled);
    });
    // The project session receives the whole window. The exporter and print sizes later read the
    // current project file through it.
    project_session_ = new ProjectSession(*this);
    exporter_->project_file = [this] { return project_session_->file_path(); };
    // After the File menu: the Edit and Print menus follow it.
    print_sizes_ = new PrintSizes(project, *editor_, *products_, *commands_, messages_, this);
    print_sizes_->project_file = [this] { return project_session_->file_path(); };
    // `findChild<QToolBar *>()` returns the toolbar made by `build_toolbar`, and its result is
    // dereferenced. The toolbar must therefore exist before this line.
    print_sizes_->install(*findChild<QToolBar *>(), *menuBar());
    // Looks up the Edit menu by its text and adds to it, so it must run after print sizes have
    // installed their menus.
    add_garment_actions();
    // Added to the tool list so that picking Measure unchecks the other tools and picking another
    // tool unchecks Measure.
    tool_actions_.append(print_sizes_->measure_action());
    connect(print_sizes_->measure_action(), &QAction::triggered, this,
            [this] { set_active_tool(print_sizes_->measure_action()); });
    // Export summaries include the resolution warnings that print sizes compute for the products
    // being exported.
    exporter_->summary_warnings = [this](const QStringList &products) {
        return print_sizes_->summary_warnings(products);
    };
    new WindowDrops(*this);

    // Deferred to the event loop, so the dialog opens only after the constructor returns. A
    // prompter set through `set_prompter` before then is the one the dialog uses.
    QTimer::singleShot(0, this, &MainWindow::show_welcome_dialog);
}

MainWindow::~MainWindow()
{
    // The boxes go with the scene, while every part that may hear of it is still whole.
    delete editor_;
    // Other children are destroyed after this body runs. Nulling the pointer makes any later read
    // of `editor_` see null rather than the deleted editor.
    editor_ = nullptr;
}

void MainWindow::set_prompter(std::unique_ptr<Prompter> prompter)
{
    // Ownership of the prompter moves into `messages_`, which `prompter()` reads from then on.
    messages_.set_prompter(std::move(prompter));
}

QIcon MainWindow::icon(const QString &filename) const
{
    // An empty name returns a null icon instead of trying to load the icon directory itself.
    if (filename.isEmpty())
        return QIcon();
    return icon_from_file(ICON_DIR + QLatin1Char('/') + filename);
}

void MainWindow::on_splitter_moved(int, int)
{
    const QList<int> sizes = frame_.main_splitter->sizes();
    // `sizes()` is empty only when the splitter holds no widgets; the initial width is used then.
    const int left_width = sizes.isEmpty() ? INITIAL_LEFT_WIDTH : sizes.first();
    frame_.left_header_container->setFixedWidth(left_width);
}

void MainWindow::build_toolbar()
{
    // The toolbar is parented to the window, which is how the constructor's `findChild` finds it
    // later.
    auto *toolbar = new QToolBar(QStringLiteral("Tools"), this);
    toolbar->setMovable(false);
    // Clearing first means only the actions made in this call end up in the tool list.
    tool_actions_.clear();

    // Zoom commands take a factor; bind them here so every row has the same shape.
    const std::function<void()> zoom_in = [this] { zoom_by(1.2); };
    // The exact reciprocal of 1.2, about 0.833, so one zoom in followed by one zoom out returns to
    // the starting scale.
    const std::function<void()> zoom_out = [this] { zoom_by(1.0 / 1.2); };

    // Turns an action into a tool action: checkable, its check mark set before its command runs
    // (connections run in the order they were made).
    const auto bind_tool = [this](QAction *action, const std::function<void()> &handler) {
        action->setCheckable(true);
        connect(action, &QAction::triggered, this, [this, action] { set_active_tool(action); });
        // Even one-shot commands such as zoom and copy become checkable tools, so clicking any of
        // them moves the check mark to it.
        connect(action, &QAction::triggered, this, [handler] { handler(); });
    };
    // A null `icon_file` leaves the action without an icon, and an empty key sequence sets no
    // shortcut.
    const auto make_action
            = [this](const char *text, const char *icon_file, const QKeySequence &shortcut) {
                  auto *action = new QAction(QString::fromUtf8(text), this);
                  if (icon_file)
                      action->setIcon(icon(QString::fromUtf8(icon_file)));
                  if (!shortcut.isEmpty())
                      action->setShortcut(shortcut);
                  return action;
              };
    // Wraps a no-argument member function of the window as a `std::function`, so `bind_tool` can
    // take commands and zoom lambdas alike.
    const auto command = [this](void (MainWindow::*member)()) {
        return std::function<void()>([this, member] { (this->*member)(); });
    };

    QAction *load = make_action("Load Products Folder", "load_shirts.png", {});
    bind_tool(load, command(&MainWindow::load_shirts));
    QAction *add = make_action("Add Logos", "add_logos.png", {});
    bind_tool(add, command(&MainWindow::add_logos));
    QAction *draw = make_action("New Placement", "new_place.png", {});
    bind_tool(draw, command(&MainWindow::enable_draw_mode));
    QAction *assign = make_action("Assign Active Logo", "assign_logo.png", {});
    bind_tool(assign, command(&MainWindow::assign_active_logo));
    QAction *assign_all = make_action("Assign Active Logo To All", "assign_logo_all.png", {});
    bind_tool(assign_all, command(&MainWindow::assign_active_logo_selection_to_all_shirts));
    QAction *assign_selected
            = make_action("Assign Active Logo to Selected Products", "ssa1.png", {});
    bind_tool(assign_selected, command(&MainWindow::assign_active_logo_to_selected_products));
    QAction *remove = make_action("Delete Selected", "delete.png", {});
    bind_tool(remove, command(&MainWindow::delete_selected));
    QAction *copy = make_action("Copy Placements", "copy.png", QKeySequence::Copy);
    bind_tool(copy, command(&MainWindow::copy_selected_placements));
    QAction *paste = make_action("Paste Placements", "paste.png", QKeySequence::Paste);
    bind_tool(paste, command(&MainWindow::paste_placements));
    QAction *zoom_in_action = make_action("Zoom In", "zoom_in.png", QKeySequence::ZoomIn);
    bind_tool(zoom_in_action, zoom_in);
    QAction *zoom_out_action = make_action("Zoom Out", "zoom_out.png", QKeySequence::ZoomOut);
    bind_tool(zoom_out_action, zoom_out);
    QAction *fit = make_action("Fit to Window", "fit_window.png",
                               QKeySequence(QStringLiteral("Ctrl+0")));
    bind_tool(fit, command(&MainWindow::fit_to_window));
    QAction *one_to_one = make_action("1:1", nullptr, QKeySequence(QStringLiteral("Ctrl+1")));
    bind_tool(one_to_one, command(&MainWindow::zoom_one_to_one));

    // Live Preview is checkable but not bound as a tool. Its check state toggles independently,
    // and `triggered` passes the new state to `toggle_preview`.
    preview_action_ = make_action("Live Preview", "live_pre.png", {});
    preview_action_->setCheckable(true);
    preview_action_->setChecked(false);
    connect(preview_action_, &QAction::triggered, this, &MainWindow::toggle_preview);

    // Output is neither checkable nor in the tool list, so it never changes the tool check marks.
    output_action_ = make_action("Output", "output.png", {});
    connect(output_action_, &QAction::triggered, this, &MainWindow::output_all);

    toolbar->addAction(load);
    toolbar->addAction(add);
    toolbar->addSeparator();
    toolbar->addAction(draw);
    toolbar->addSeparator();
    toolbar->addAction(assign);
    toolbar->addAction(assign_all);
    toolbar->addAction(assign_selected);
    toolbar->addAction(remove);
    toolbar->addSeparator();
    toolbar->addAction(copy);
    toolbar->addAction(paste);
    toolbar->addSeparator();
    toolbar->addAction(zoom_in_action);
    toolbar->addAction(zoom_out_action);
    toolbar->addAction(fit);
    toolbar->addAction(one_to_one);
    toolbar->addSeparator();
    toolbar->addSeparator();
    toolbar->addAction(preview_action_);
    toolbar->addSeparator();
    toolbar->addAction(output_action_);
    addToolBar(toolbar);

    // Replaces the whole list. Live Preview is listed but skipped by `set_active_tool`, and the
    // Measure action is appended later by the constructor.
    tool_actions_ = {
        load, add,   draw,           assign,          assign_all, assign_selected, remove,
        copy, paste, zoom_in_action, zoom_out_action, fit,        one_to_one,      preview_action_
    };

    // The print settings of the selected boxes; not on the toolbar (the box's own menu offers it).
    print_settings_action_ = new QAction(QStringLiteral("Print Settings..."), this);
    print_settings_action_->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+P")));
    connect(print_settings_action_, &QAction::triggered, this, &MainWindow::show_print_settings);
    // Adding the action to the window makes its shortcut work even though it is in no toolbar or
    // menu; the same applies to Undo and Redo.
    addAction(print_settings_action_);

    undo_action_ = new QAction(QStringLiteral("Undo"), this);
    undo_action_->setShortcut(QKeySequence::Undo);
    connect(undo_action_, &QAction::triggered, this, &MainWindow::undo_last_action);
    addAction(undo_action_);

    // Ctrl+Shift+Z (the platform's Redo on this desktop) and Ctrl+Y.
    redo_action_ = new QAction(QStringLiteral("Redo"), this);
    // Both sequences trigger Redo.
    redo_action_->setShortcuts({ QKeySequence(QStringLiteral("Ctrl+Shift+Z")),
                                 QKeySequence(QStringLiteral("Ctrl+Y")) });
    connect(redo_action_, &QAction::triggered, this, &MainWindow::redo_last_action);
    addAction(redo_action_);
}

void MainWindow::set_active_tool(QAction *action)
{
    // Clicking Live Preview leaves the current tool checked.
    if (preview_action_ && action == preview_action_)
        return;
    for (QAction *tool : std::as_const(tool_actions_)) {
        if (tool == preview_action_)
            continue;
        // Exactly the given action ends up checked. An action not in the list unchecks every tool
        // except Live Preview.
        tool->setChecked(tool == action);
    }
}

// ---- Forwarders to the owners ----

void MainWindow::show_welcome_dialog()
{
    ::show_welcome_dialog(this, prompter());
}
void MainWindow::check_for_updates()
{
    update_check_->check_for_updates();
}
void MainWindow::on_update_reply()
{
    update_check_->on_update_reply();
}

std::set<int> MainWindow::current_slot_ids() const
{
    return editor_->current_slot_ids();
}
int MainWindow::next_slot_id() const
{
    return editor_->next_slot_id();
}
QColor MainWindow::slot_color(int slot_id) const
{
    return editor_->slot_color(slot_id);
}
void MainWindow::add_placement_item(const QPointF &center, const QSizeF &size,
                                    const QString &logo_path, double rotation, int slot_id,
                                    bool select, const PrintSettings &print)
{
    editor_->add_placement_item(center, size, logo_path, rotation, slot_id, select, print);
}
QList<PlacementData> MainWindow::scene_placements() const
{
    return editor_->scene_placements();
}
void MainWindow::save_current_placements()
{
    editor_->save_current_placements();
}
UndoSnapshot MainWindow::capture_state() const
{
    return editor_->capture_state();
}
void MainWindow::push_undo_state(const std::optional<UndoSnapshot> &state)
{
    editor_->push_undo_state(state);
}
void MainWindow::restore_state(UndoSnapshot state)
{
    editor_->restore_state(std::move(state));
}
void MainWindow::undo_last_action()
{
    editor_->undo_last_action();
}
void MainWindow::redo_last_action()
{
    editor_->redo_last_action();
}
void MainWindow::toggle_preview(bool enabled)
{
    editor_->toggle_preview(enabled);
}
void MainWindow::zoom_by(double factor)
{
    editor_->zoom_by(factor);
}
void MainWindow::fit_to_window()
{
    editor_->fit_to_window();
}
void MainWindow::zoom_one_to_one()
{
    editor_->zoom_one_to_one();
}

bool MainWindow::load_shirt_image(const QString &path, bool skip_save)
{
    return products_->load_shirt_image(path, skip_save);
}
bool MainWindow::switch_product(const QString &path, bool skip_save)
{
    return products_->switch_product(path, skip_save);
}
bool MainWindow::wait_for_product(int timeout_ms)
{
    return products_->wait_for_product(timeout_ms);
}
void MainWindow::set_current_shirt(const QString &path)
{
    products_->set_current_shirt(path);
}
std::optional<QPixmap> MainWindow::image_pixmap(const QString &path, QString *error,
                                                QString *damage) const
{
    // A static call, so it works without touching the browser's state.
    return ProductBrowser::image_pixmap(path, error, damage);
}
void MainWindow::load_shirts()
{
    products_->load_shirts();
}
void MainWindow::load_products_folder(const QString &folder)
{
    products_->load_products_folder(folder);
}
void MainWindow::on_shirt_selected(QListWidgetItem *current, QListWidgetItem *previous)
{
    products_->on_shirt_selected(current, previous);
}
void MainWindow::apply_sort()
{
    products_->apply_sort();
}
void MainWindow::update_products_thumbnail_size(int size)
{
    products_->update_products_thumbnail_size(size);
}
void MainWindow::update_products_view_mode(const QString &mode)
{
    products_->update_products_view_mode(mode);
}

bool MainWindow::thumbnails_pending() const
{
    // True while either the product list or the logo list is still waiting.
    return products_->thumbnails_pending() || logos_->thumbnails_pending();
}

bool MainWindow::wait_for_thumbnails(int timeout_ms)
{
    // A single deadline covers every round of waiting. A timeout of 30000 with 20 ms left wakes
    // the last round after 20 ms.
    const QDeadlineTimer deadline(timeout_ms);
    while (products_->thumbnails_pending() || logos_->thumbnails_pending()) {
        if (deadline.hasExpired())
            return false;
        // A fresh loop each round means the connections made below go away with it, so a stale
        // `all_arrived` cannot quit a later round.
        QEventLoop loop;
        if (products_->thumbnails_pending())
            connect(&products_->product_thumbnails(), &ListThumbnails::all_arrived, &loop,
                    &QEventLoop::quit);
        if (logos_->thumbnails_pending())
            connect(&logos_->logo_thumbnails(), &ListThumbnails::all_arrived, &loop,
                    &QEventLoop::quit);
        // Wakes at most every 50 ms, or sooner near the deadline, so pending state and the
        // deadline are rechecked even if no `all_arrived` signal comes.
        QTimer::singleShot(std::clamp<qint64>(deadline.remainingTime(), 0, 50), &loop,
                           &QEventLoop::quit);
        // Running the loop lets thumbnail loading progress. The function returns true at once when
        // nothing is pending, even with a zero timeout.
        loop.exec();
    }
    return true;
}

void MainWindow::add_logos()
{
    logos_->add_logos();
}
void MainWindow::add_logo_files(const QStringList &paths)
{
    logos_->add_logo_files(paths);
}
std::optional<QString> MainWindow::active_logo_path() const
{
    return logos_->active_logo_path();
}
void MainWindow::update_logo_thumbnail_size(int size)
{
    logos_->update_logo_thumbnail_size(size);
}
std::optional<double> MainWindow::active_logo_aspect_ratio() const
{
    return logos_->active_logo_aspect_ratio();
}
std::optional<QPixmap> MainWindow::logo_preview_pixmap(const QString &path) const
{
    // A static call that does not use the shelf's state.
    return LogoShelf::logo_preview_pixmap(path);
}
std::optional<QPixmap> MainWindow::get_logo_pixmap(const QString &path)
{
    return logos_->get_logo_pixmap(path);
}

void MainWindow::enable_draw_mode()
{
    commands_->enable_draw_mode();
}
void MainWindow::add_placement_from_rect(const QRectF &rect)
{
    commands_->add_placement_from_rect(rect);
}
void MainWindow::delete_selected()
{
    commands_->delete_selected();
}
// A selection change only refreshes the print settings shown for the selected boxes.
void MainWindow::on_selection_changed()
{
    commands_->refresh_print_settings();
}
void MainWindow::show_assignment_feedback(const QString &label_text)
{
    ::show_assignment_feedback(this, label_text);
}
void MainWindow::assign_active_logo()
{
    commands_->assign_active_logo();
}
void MainWindow::assign_active_logo_selection_to_all_shirts()
{
    commands_->assign_active_logo_selection_to_all_shirts();
}
void MainWindow::assign_active_logo_to_selected_products()
{
    commands_->assign_active_logo_to_selected_products();
}
void MainWindow::copy_selected_placements()
{
    commands_->copy_selected_placements();
}
void MainWindow::paste_placements()
{
    commands_->paste_placements();
}
void MainWindow::show_print_settings()
{
    commands_->show_print_settings();
}

std::optional<ExportSettings> MainWindow::get_export_settings()
{
    return exporter_->get_export_settings();
}
void MainWindow::output_all()
{
    exporter_->output_all();
}
void MainWindow::render_mockup(const QString &shirt_path, const QList<PlacementData> &placements,
                               const QString &output_dir, double scale, int quality,
                               const QString &out_format) const
{
    exporter_->render_mockup(shirt_path, placements, output_dir, scale, quality, out_format);
}

void MainWindow::add_garment_actions()
{
    QMenu *edit = nullptr;
    // Matches a menu titled "Edit" with its mnemonic ampersands removed, so "&Edit" matches; if
    // several match, the last one wins.
    for (QAction *action : menuBar()->actions())
        if (action->menu() && action->text().remove(QLatin1Char('&')) == QLatin1String("Edit"))
            edit = action->menu();
    // With no Edit menu present, one is added to the end of the menu bar.
    if (!edit)
        edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    // The entry calls the box commands' paste-relative-to-garment directly, without a window
    // forwarder.
    QAction *paste = edit->addAction(QStringLiteral("Paste Relative to Garment"), commands_,
                                     &BoxCommands::paste_relative_to_garment);
    // Ctrl+Shift+V is Paste at the Same Print Size.
    paste->setShortcut(QKeySequence(QStringLiteral("Ctrl+Alt+V")));
    // The object names give other code a stable way to find these entries with `findChild`.
    paste->setObjectName(QStringLiteral("paste_relative_to_garment"));
    QAction *show = edit->addAction(QStringLiteral("Show Garment"));
    show->setCheckable(true);
    show->setObjectName(QStringLiteral("show_garment"));
    // Checking or unchecking the entry tells the editor whether to show the garment.
    connect(show, &QAction::toggled, editor_, &PlacementEditor::set_garment_shown);

    // What the slot-wide assignments do with products that have no box in the slot.
    QMenu *missing = edit->addMenu(QStringLiteral("Products Without the Box"));
    missing->setObjectName(QStringLiteral("products_without_the_box"));
    // The group belongs to the submenu and is exclusive, so exactly one choice stays checked.
    auto *choices = new QActionGroup(missing);
    choices->setExclusive(true);
    const std::pair<MissingBoxes, QString> entries[] = {
        { MissingBoxes::Skip, QStringLiteral("Skip Them") },
        { MissingBoxes::AddRelativeToPhoto, QStringLiteral("Add It Relative to the Photo") },
        { MissingBoxes::AddRelativeToGarment, QStringLiteral("Add It Relative to the Garment") },
    };
    for (const auto &[choice, text] : entries) {
        QAction *entry = missing->addAction(text);
        entry->setCheckable(true);
        // The initial check mark follows the box commands' current setting.
        entry->setChecked(commands_->missing_boxes() == choice);
        entry->setObjectName(QStringLiteral("products_without_the_box_")
                             + missing_boxes_name(choice));
        choices->addAction(entry);
        // Structured bindings cannot be captured directly before C++20, so `choice` is copied into
        // an init-capture; each entry sets its own choice when picked.
        connect(entry, &QAction::triggered, commands_,
                [this, choice = choice] { commands_->set_missing_boxes(choice); });
    }
}
