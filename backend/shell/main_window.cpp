#include "shell/main_window.h"

#include "canvas/canvas_view.h"
#include "canvas/fabric_preview.h"
#include "canvas/resizable_rect_item.h"
#include "commands/box_context_menu.h"
#include "library/logo_list_view.h"
#include "library/product_badges.h"
#include "main/app_config.h"
#include "shell/project_session.h"
#include "shell/window_drops.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QFrame>
#include <QGraphicsScene>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QSlider>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

constexpr int INITIAL_LEFT_WIDTH = 240;

// The brand button shows the maker's logo 90 wide, its height following the logo's proportions.
QSize brand_icon_size(const QSize &pixmap_size)
{
    if (pixmap_size.width() <= 0)
        return { 90, 24 };
    const double factor = 90.0 / pixmap_size.width();
    return { 90, static_cast<int>(pixmap_size.height() * factor) };
}

} // namespace

MainWindow::MainWindow() : prompter_(std::make_unique<QtPrompter>())
{
    setWindowTitle(QStringLiteral("Tarvolin"));
    const QIcon window_icon = icon_from_file(
            resource_path({ QStringLiteral("icons"), QStringLiteral("tarvolin1.ico") }));
    if (!window_icon.isNull())
        setWindowIcon(window_icon);
    resize(1280, 800);

    update_url = UPDATE_INFO_URL;

    network_manager = new QNetworkAccessManager(this);
    scene = new QGraphicsScene(this);
    connect(scene, &QGraphicsScene::selectionChanged, this, &MainWindow::on_selection_changed);
    view = new CanvasView([this](const QRectF &rect) { add_placement_from_rect(rect); },
                          [this] { delete_selected(); },
                          [this] { return active_logo_aspect_ratio(); },
                          [this] { return capture_state(); },
                          [this](const UndoSnapshot &state) { push_undo_state(state); });
    view->setScene(scene);

    shirt_list = new QListWidget;
    shirt_list->setIconSize(QSize(96, 96));
    shirt_list->setViewMode(QListView::ListMode);
    shirt_list->setResizeMode(QListView::Adjust);
    shirt_list->setMovement(QListView::Static);
    shirt_list->setSpacing(6);
    shirt_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    connect(shirt_list, &QListWidget::currentItemChanged, this, &MainWindow::on_shirt_selected);
    shirt_list->setStyleSheet(QStringLiteral(
            "QListWidget::item:selected {background: #2f3640;border: 1px solid #39FF14;}"));
    // Each product's badge counts its boxes as they are now: the canvas's for the product shown.
    shirt_list->setItemDelegate(new ProductBadgeDelegate(shirt_list, [this](const QString &path) {
        if (scene && !current_image_path.isEmpty() && path == current_image_path)
            return progress_of(scene_placements());
        return progress_of(project.placements.value(path));
    }));
    connect(this, &MainWindow::document_changed, shirt_list->viewport(),
            qOverload<>(&QWidget::update));

    sort_combo = new QComboBox;
    sort_combo->addItems({ QStringLiteral("Filename"), QStringLiteral("Type") });
    sort_combo->setMaximumWidth(140);
    connect(sort_combo, &QComboBox::currentTextChanged, this, [this](const QString &text) {
        project.products_sort = text;
        apply_sort();
        Q_EMIT document_changed();
    });
    products_view_combo = new QComboBox;
    products_view_combo->addItems({ QStringLiteral("List"), QStringLiteral("Grid") });
    products_view_combo->setMaximumWidth(140);
    connect(products_view_combo, &QComboBox::currentTextChanged, this,
            &MainWindow::update_products_view_mode);

    products_size_slider = new QSlider(Qt::Horizontal);
    products_size_slider->setRange(64, 200);
    products_size_slider->setValue(96);
    products_size_slider->setSingleStep(8);
    products_size_slider->setPageStep(16);
    connect(products_size_slider, &QSlider::valueChanged, this,
            &MainWindow::update_products_thumbnail_size);

    logo_list = new QListWidget;
    logo_list->setIconSize(QSize(96, 96));
    logo_list->setViewMode(QListView::IconMode);
    logo_list->setResizeMode(QListView::Adjust);
    logo_list->setMovement(QListView::Static);
    logo_list->setSpacing(6);
    logo_list->setSelectionMode(QAbstractItemView::SingleSelection);
    // Commands read the active logo when they run; a change of it is only shown: framed in the
    // list and named in the status bar.
    connect(logo_list, &QListWidget::currentItemChanged, this, &MainWindow::on_active_logo_changed);
    logo_list->setItemDelegate(new ActiveLogoDelegate(logo_list));
    new LogoListMenu(logo_list, [this](int row) { remove_logo(row); });
    logo_list->setGridSize(QSize(112, 112));
    logo_size_slider = new QSlider(Qt::Horizontal);
    logo_size_slider->setRange(40, 120);
    logo_size_slider->setValue(96);
    logo_size_slider->setSingleStep(4);
    logo_size_slider->setPageStep(8);
    connect(logo_size_slider, &QSlider::valueChanged, this,
            &MainWindow::update_logo_thumbnail_size);

    // Left panel: products above logos.
    left_panel = new QWidget;
    auto *left_layout = new QVBoxLayout(left_panel);
    left_layout->setContentsMargins(8, 0, 8, 8);
    left_splitter = new QSplitter(Qt::Vertical);
    left_layout->addWidget(left_splitter);

    auto *products_panel = new QWidget;
    auto *products_layout = new QVBoxLayout(products_panel);
    products_layout->setContentsMargins(0, 0, 0, 0);
    auto *sort_view_row = new QHBoxLayout;
    sort_view_row->setContentsMargins(0, 0, 0, 0);
    sort_view_row->addWidget(new QLabel(QStringLiteral("Sort")));
    sort_view_row->addWidget(sort_combo);
    sort_view_row->addSpacing(10);
    sort_view_row->addWidget(new QLabel(QStringLiteral("View")));
    sort_view_row->addWidget(products_view_combo);
    sort_view_row->addStretch(1);
    products_layout->addLayout(sort_view_row);
    products_layout->addWidget(shirt_list);
    products_layout->addWidget(new QLabel(QStringLiteral("Product Size")));
    products_layout->addWidget(products_size_slider);

    auto *logos_panel = new QWidget;
    auto *logos_layout = new QVBoxLayout(logos_panel);
    logos_layout->setContentsMargins(0, 0, 0, 0);
    auto *logos_header = new QLabel(QStringLiteral("Logos"));
    logos_header->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 600;"));
    logos_layout->addWidget(logos_header);
    logos_layout->addWidget(logo_list);
    logos_layout->addWidget(new QLabel(QStringLiteral("Logo Size")));
    logos_layout->addWidget(logo_size_slider);

    left_splitter->addWidget(products_panel);
    left_splitter->addWidget(logos_panel);
    left_splitter->setStretchFactor(0, 3);
    left_splitter->setStretchFactor(1, 2);

    // Right panel: the canvas above the brand row.
    right_panel = new QWidget;
    auto *right_layout = new QVBoxLayout(right_panel);
    right_layout->setContentsMargins(0, 0, 40, 8);
    right_layout->addWidget(view, 1);

    brand_label = new QToolButton;
    brand_label->setAutoRaise(true);
    brand_label->setCursor(Qt::PointingHandCursor);
    brand_label->setToolTip(QStringLiteral("Visit the Halvicor web site (%1)").arg(MAKER_WEB_SITE));
    const QPixmap brand_pixmap(ICON_DIR + QStringLiteral("/halvicor.png"));
    if (!brand_pixmap.isNull()) {
        brand_label->setIcon(QIcon(brand_pixmap));
        brand_label->setIconSize(brand_icon_size(brand_pixmap.size()));
    }
    connect(brand_label, &QToolButton::clicked, this,
            [] { QDesktopServices::openUrl(QUrl(MAKER_WEB_SITE)); });

    version_label = new QLabel(QStringLiteral("V ") + APP_VERSION);
    version_label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    update_button = new QPushButton(QStringLiteral("Check Updates"));
    update_button->setCursor(Qt::PointingHandCursor);
    update_button->setFixedHeight(24);
    update_button->setToolTip(QStringLiteral("Check online for a newer version."));
    connect(update_button, &QPushButton::clicked, this, &MainWindow::check_for_updates);
    auto *divider = new QFrame;
    divider->setFrameShape(QFrame::VLine);
    divider->setFrameShadow(QFrame::Sunken);

    auto *brand_container = new QWidget;
    auto *brand_row = new QHBoxLayout(brand_container);
    brand_row->setContentsMargins(0, 0, 0, 0);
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

    main_splitter = new QSplitter(Qt::Horizontal);
    main_splitter->addWidget(left_panel);
    main_splitter->addWidget(right_panel);
    main_splitter->setStretchFactor(1, 1);

    auto *header = new QWidget;
    auto *header_layout = new QHBoxLayout(header);
    header_layout->setContentsMargins(8, 8, 8, 4);
    left_header_container = new QWidget;
    left_header_container->setFixedWidth(INITIAL_LEFT_WIDTH);
    auto *left_header = new QHBoxLayout(left_header_container);
    left_header->setContentsMargins(0, 0, 0, 0);
    products_label = new QLabel(QStringLiteral("Products"));
    products_label->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 600;"));
    left_header->addWidget(products_label);
    canvas_label = new QLabel(QStringLiteral("Canvas"));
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
    connect(main_splitter, &QSplitter::splitterMoved, this, &MainWindow::on_splitter_moved);
    setCentralWidget(container);

    QTimer::singleShot(0, this, [this] { on_splitter_moved(0, 0); });

    status = statusBar();

    build_toolbar();
    project_session = new ProjectSession(*this);
    new WindowDrops(*this);
    box_menu = new BoxContextMenu(*this);
    connect(view, &CanvasView::box_menu_requested, box_menu, &BoxContextMenu::open_for);
    fabric_preview = new FabricPreview(*this);
    // The box under the pointer is the selection by then, and the panel edits the selection.
    box_menu->add_box_action(QStringLiteral("Print Settings..."),
                             [this](ResizableRectItem &) { show_print_settings(); });

    QTimer::singleShot(0, this, &MainWindow::show_welcome_dialog);

    slot_colors = { SLOT_COLORS[0], SLOT_COLORS[1], SLOT_COLORS[2] };
}

MainWindow::~MainWindow()
{
    // Destroying the scene destroys the boxes, which changes the selection: nothing of this
    // half-destroyed window may run then. The scene and the view go now, while the window is
    // still whole.
    disconnect(scene, nullptr, this, nullptr);
    fabric_preview->forget();
    last_selected_item = nullptr;
    view->clear_temp();
    delete scene;
    scene = nullptr;
}

void MainWindow::set_prompter(std::unique_ptr<Prompter> prompter)
{
    prompter_ = std::move(prompter);
}

void MainWindow::show_info(const QString &message)
{
    prompter().message(this, Prompter::MessageKind::Information, QStringLiteral("Tarvolin"),
                       message);
}

void MainWindow::show_error(const QString &message)
{
    prompter().message(this, Prompter::MessageKind::Critical, QStringLiteral("Tarvolin"), message);
}

void MainWindow::open_url(const QUrl &url)
{
    if (url_opener)
        url_opener(url);
    else
        QDesktopServices::openUrl(url);
}

QIcon MainWindow::icon(const QString &filename) const
{
    if (filename.isEmpty())
        return QIcon();
    return icon_from_file(ICON_DIR + QLatin1Char('/') + filename);
}

void MainWindow::on_splitter_moved(int, int)
{
    const QList<int> sizes = main_splitter->sizes();
    const int left_width = sizes.isEmpty() ? INITIAL_LEFT_WIDTH : sizes.first();
    left_header_container->setFixedWidth(left_width);
}
