#include "library/logo_shelf.h"

#include "common/remembered_folders.h"
#include "common/user_messages.h"
#include "imaging/display_read.h"
#include "imaging/image.h"
#include "imaging/readable_file.h"
#include "library/list_thumbnails.h"
#include "library/logo_list_view.h"
#include "library/logo_previews.h"
#include "model/project.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

namespace {

// The largest value of the "Logo Size" slider: each logo is decoded once at this size.
constexpr int LOGO_DECODE_SIDE = 120;
// A box shows its logo at the box's size on the screen; this many pixels a side are plenty, and
// keep a large logo's preview (cached for the whole run) at 16 MB at most.
constexpr int LOGO_PREVIEW_SIDE = 2048;
// Logos with more pixels than a square of this side are decoded on the worker: a 1200 x 1200 PNG
// already took 90 to 170 ms on the GUI thread (bench_huge_logo).
constexpr int LOGO_SYNC_SIDE = 1024;

// Why `path` cannot be a logo, when its header declares more pixels than a logo may have; none for
// a logo that fits, an EPS (rendered to fit), and a file that is missing or unreadable (those are
// shown in the list as they are today).
std::optional<QString> too_large_logo(const QString &path, QSize *declared)
{
    if (!QFileInfo(path).isFile() || imaging::is_postscript(path))
        return std::nullopt;
    const std::optional<QSize> size = imaging::dimensions(path);
    QString error;
    if (!size || imaging::accepted_dimensions(path, imaging::Role::Logo, &error))
        return std::nullopt;
    *declared = *size;
    return error;
}

std::optional<double> ratio_of(const QSize &size)
{
    if (size.height() <= 0)
        return std::nullopt;
    return static_cast<double>(size.width()) / size.height();
}

} // namespace

LogoShelf::LogoShelf(Project &project, UserMessages &messages, QObject *parent)
    : QObject(parent), project_(project), messages_(messages)
{
    logo_list_ = new QListWidget;
    logo_list_->setIconSize(QSize(96, 96));
    logo_list_->setViewMode(QListView::IconMode);
    logo_list_->setResizeMode(QListView::Adjust);
    logo_list_->setMovement(QListView::Static);
    logo_list_->setSpacing(6);
    logo_list_->setSelectionMode(QAbstractItemView::SingleSelection);
    // Commands read the active logo when they run; a change of it is only shown: framed in the
    // list and named in the status bar.
    connect(logo_list_, &QListWidget::currentItemChanged, this, &LogoShelf::on_active_logo_changed);
    logo_list_->setItemDelegate(new ActiveLogoDelegate(logo_list_));
    menu_ = new LogoListMenu(logo_list_, [this](int row) { remove_logo(row); });
    menu_->menu()->addSeparator();
    const std::pair<const char *, VariantSlot> variant_entries[] = {
        { "Set Variant for Light Garments...", VariantSlot::ForLightGarments },
        { "Set Variant for Dark Garments...", VariantSlot::ForDarkGarments },
        { "Set Single-Colour Variant...", VariantSlot::SingleColour },
    };
    for (const auto &[text, slot] : variant_entries) {
        QAction *action = menu_->menu()->addAction(QString::fromLatin1(text));
        connect(action, &QAction::triggered, this,
                [this, slot = slot] { choose_variant_file(logo_list_->currentRow(), slot); });
    }
    QAction *clear = menu_->menu()->addAction(QStringLiteral("Clear Variants"));
    connect(clear, &QAction::triggered, this, [this] { clear_variants(logo_list_->currentRow()); });
    logo_list_->setGridSize(QSize(112, 112));
    logo_size_slider_ = new QSlider(Qt::Horizontal);
    logo_size_slider_->setRange(40, 120);
    logo_size_slider_->setValue(96);
    logo_size_slider_->setSingleStep(4);
    logo_size_slider_->setPageStep(8);
    connect(logo_size_slider_, &QSlider::valueChanged, this,
            &LogoShelf::update_logo_thumbnail_size);

    panel_ = new QWidget;
    auto *layout = new QVBoxLayout(panel_);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *header = new QLabel(QStringLiteral("Logos"));
    header->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 600;"));
    layout->addWidget(header);
    layout->addWidget(logo_list_);
    layout->addWidget(new QLabel(QStringLiteral("Logo Size")));
    layout->addWidget(logo_size_slider_);
}

LogoShelf::~LogoShelf() = default;

// ---- The list ----

ListThumbnails &LogoShelf::logo_thumbnails()
{
    if (!logo_thumbnails_)
        logo_thumbnails_ = new ListThumbnails(logo_list_, LOGO_DECODE_SIDE, {}, this);
    return *logo_thumbnails_;
}

bool LogoShelf::thumbnails_pending() const
{
    return logo_thumbnails_ && logo_thumbnails_->pending();
}

void LogoShelf::add_logos()
{
    const QStringList chosen = messages_.prompter().open_file_names(
            messages_.parent(), QStringLiteral("Select Logo Files"),
            chooser_start(ChooserFolder::Logos),
            QStringLiteral("Images (*.png *.jpg *.jpeg *.eps)"));
    if (chosen.isEmpty())
        return;
    add_logo_files(chosen);
}

void LogoShelf::add_logo_files(const QStringList &paths)
{
    if (paths.isEmpty())
        return;
    remember_chooser_folder(ChooserFolder::Logos, QFileInfo(paths.first()).absolutePath());
    // A logo past the size cap is refused here, once, rather than once per product at export.
    QStringList refused;
    QString first_reason;
    for (const QString &path : paths) {
        if (project_.logo_paths.contains(path))
            continue;
        QSize declared;
        if (const std::optional<QString> reason = too_large_logo(path, &declared)) {
            if (first_reason.isEmpty())
                first_reason = *reason;
            refused.append(QStringLiteral("%1 (%2 x %3)")
                                   .arg(QDir::toNativeSeparators(path))
                                   .arg(declared.width())
                                   .arg(declared.height()));
            continue;
        }
        project_.logo_paths.append(path);
        append_logo_item(path);
    }
    if (refused.size() == 1)
        messages_.error(QStringLiteral("Not added. %1").arg(first_reason));
    else if (!refused.isEmpty())
        messages_.error(QStringLiteral("%1 logos were not added: they are too large to open (a "
                                       "logo may have at most %2 megapixels and %3 pixels a "
                                       "side).\n  %4")
                                .arg(refused.size())
                                .arg(imaging::LOGO_MAX_PIXELS / 1'000'000)
                                .arg(imaging::LOGO_MAX_SIDE)
                                .arg(capped_list(refused, QStringLiteral("\n  "))));

    if (logo_list_->currentRow() < 0 && logo_list_->count() > 0)
        logo_list_->setCurrentRow(0);
    Q_EMIT document_changed();
}

void LogoShelf::append_logo_item(const QString &path)
{
    auto *item = new QListWidgetItem;
    item->setData(Qt::UserRole, path);
    item->setToolTip(QFileInfo(path).isFile()
                             ? QFileInfo(path).fileName()
                             : QStringLiteral("Missing: %1").arg(QDir::toNativeSeparators(path)));
    logo_list_->addItem(item);
    logo_thumbnails().show_item(logo_list_->count() - 1);
    show_variants_of(logo_list_->count() - 1);
}

// ---- Variants ----

void LogoShelf::choose_variant_file(int row, VariantSlot slot)
{
    if (row < 0 || row >= project_.logo_paths.size())
        return;
    const QString caption = slot == VariantSlot::ForLightGarments
            ? QStringLiteral("Variant for Light Garments")
            : slot == VariantSlot::ForDarkGarments ? QStringLiteral("Variant for Dark Garments")
                                                   : QStringLiteral("Single-Colour Variant");
    const QString file = messages_.prompter().open_file_name(
            messages_.parent(), caption, chooser_start(ChooserFolder::Logos),
            QStringLiteral("Images (*.png *.jpg *.jpeg *.eps)"));
    if (file.isEmpty())
        return;
    remember_chooser_folder(ChooserFolder::Logos, QFileInfo(file).absolutePath());
    if (const std::optional<QString> problem
        = set_variant_file(project_.logo_paths.at(row), slot, file))
        messages_.error(*problem);
}

std::optional<QString> LogoShelf::set_variant_file(const QString &logo, VariantSlot slot,
                                                   const QString &file)
{
    const qsizetype row = project_.logo_paths.indexOf(logo);
    if (row < 0)
        return QStringLiteral("%1 is not in the logo list.").arg(QDir::toNativeSeparators(logo));
    if (!file.isEmpty()) {
        if (file == logo)
            return QStringLiteral("A variant must be another file than the logo itself.");
        if (const std::optional<QString> reason = unreadable_reason(file))
            return QStringLiteral("Not set as a variant: %1").arg(*reason);
        QSize declared;
        if (const std::optional<QString> reason = too_large_logo(file, &declared))
            return QStringLiteral("Not set as a variant. %1").arg(*reason);
    }
    LogoVariants variants = project_.logo_variants.value(logo);
    QString &field = slot == VariantSlot::ForLightGarments ? variants.for_light_garments
            : slot == VariantSlot::ForDarkGarments         ? variants.for_dark_garments
                                                           : variants.single_colour;
    if (field == file)
        return std::nullopt;
    field = file;
    if (variants.is_empty())
        project_.logo_variants.remove(logo);
    else
        project_.logo_variants.insert(logo, variants);
    show_variants_of(int(row));
    Q_EMIT variants_changed();
    Q_EMIT document_changed();
    return std::nullopt;
}

void LogoShelf::clear_variants(int row)
{
    if (row < 0 || row >= project_.logo_paths.size()
        || !project_.logo_variants.contains(project_.logo_paths.at(row)))
        return;
    project_.logo_variants.remove(project_.logo_paths.at(row));
    show_variants_of(row);
    Q_EMIT variants_changed();
    Q_EMIT document_changed();
}

void LogoShelf::show_variants_of(int row)
{
    QListWidgetItem *item = logo_list_->item(row);
    if (!item || row >= project_.logo_paths.size())
        return;
    const QString path = project_.logo_paths.at(row);
    const LogoVariants variants = project_.logo_variants.value(path);
    QString tip = QFileInfo(path).isFile()
            ? QFileInfo(path).fileName()
            : QStringLiteral("Missing: %1").arg(QDir::toNativeSeparators(path));
    const std::pair<QString, QString> lines[] = {
        { QStringLiteral("For light garments"), variants.for_light_garments },
        { QStringLiteral("For dark garments"), variants.for_dark_garments },
        { QStringLiteral("Single colour"), variants.single_colour },
    };
    for (const auto &[name, file] : lines) {
        if (!file.isEmpty())
            tip += QStringLiteral("\n%1: %2").arg(name, QFileInfo(file).fileName());
    }
    item->setToolTip(tip);
    item->setData(ActiveLogoDelegate::VARIANTS_ROLE, !variants.is_empty());
}

void LogoShelf::remove_logo(int row)
{
    if (row < 0 || row >= logo_list_->count())
        return;
    const bool was_active = row == logo_list_->currentRow();
    {
        // Qt would make a neighbour current; the list follows its own rule below instead.
        const QSignalBlocker blocker(logo_list_);
        delete logo_list_->takeItem(row);
        logo_thumbnails().row_removed(row);
        project_.logo_variants.remove(project_.logo_paths.at(row));
        project_.logo_paths.removeAt(row);
        if (was_active)
            logo_list_->setCurrentRow(-1);
        // As after an add: with no current row, the first logo becomes the active one.
        if (logo_list_->currentRow() < 0 && logo_list_->count() > 0)
            logo_list_->setCurrentRow(0);
    }
    if (was_active)
        on_active_logo_changed();
    Q_EMIT document_changed();
}

void LogoShelf::on_active_logo_changed()
{
    const std::optional<QString> active = active_logo_path();
    messages_.status(active ? QStringLiteral("Active logo: %1").arg(QFileInfo(*active).fileName())
                            : QStringLiteral("No active logo"));
}

std::optional<QString> LogoShelf::active_logo_path() const
{
    const QListWidgetItem *current = logo_list_->currentItem();
    if (!current)
        return std::nullopt;
    return current->data(Qt::UserRole).toString();
}

void LogoShelf::update_logo_thumbnail_size(int size)
{
    project_.logo_thumbnail_size = size;
    Q_EMIT document_changed();
    logo_list_->setIconSize(QSize(size, size));
    logo_list_->setGridSize(QSize(size + 16, size + 16));
    logo_thumbnails().refresh_icons();
}

void LogoShelf::show_document()
{
    {
        const QSignalBlocker blocker(logo_size_slider_);
        logo_size_slider_->setValue(project_.logo_thumbnail_size);
    }
    update_logo_thumbnail_size(project_.logo_thumbnail_size);
    // Logos, in their order; the first is active.
    const QSignalBlocker blocker(logo_list_);
    logo_thumbnails().start_generation();
    logo_list_->clear();
    for (const QString &path : std::as_const(project_.logo_paths))
        append_logo_item(path);
    if (logo_list_->count() > 0)
        logo_list_->setCurrentRow(0);
}

// ---- Previews ----

std::optional<QPixmap> LogoShelf::logo_preview_pixmap(const QString &path)
{
    // The export's own decoder, so a box shows what the export will print.
    QImage image
            = imaging::read_for_display(path, nullptr, { imaging::Role::Logo, LOGO_PREVIEW_SIDE });
    if (image.isNull())
        return std::nullopt;
    QPixmap pixmap = QPixmap::fromImage(std::move(image));
    if (pixmap.isNull())
        return std::nullopt;
    return pixmap;
}

LogoPreviews &LogoShelf::logo_previews()
{
    if (!logo_previews_) {
        logo_previews_ = new LogoPreviews(
                [](const QString &path, QString *error, const std::atomic_bool *stop) {
                    return imaging::read_for_display(
                            path, error, { imaging::Role::Logo, LOGO_PREVIEW_SIDE, stop });
                },
                this);
        connect(logo_previews_, &LogoPreviews::decoded, this, &LogoShelf::on_logo_preview_decoded);
    }
    return *logo_previews_;
}

void LogoShelf::on_logo_preview_decoded(const QString &path, const QImage &image,
                                        const QString &error)
{
    // A failure is not remembered, as on the GUI thread: the next ask reads the file again. The
    // box keeps its logo path; the status bar says why it shows no preview.
    if (image.isNull()) {
        if (!error.isEmpty())
            messages_.status(error);
        return;
    }
    const QPixmap pixmap = QPixmap::fromImage(image);
    if (pixmap.isNull())
        return;
    cache_.insert(path, pixmap);
    Q_EMIT preview_arrived(path, pixmap);
}

std::optional<QPixmap> LogoShelf::get_logo_pixmap(const QString &path)
{
    const auto cached = cache_.constFind(path);
    if (cached != cache_.constEnd())
        return cached.value();
    // Only the header is read here; the decode goes to the worker.
    if (logo_decodes_in_background(imaging::dimensions(path), imaging::is_postscript(path),
                                   LOGO_SYNC_SIDE)) {
        logo_previews().request(path);
        return std::nullopt;
    }
    std::optional<QPixmap> pixmap = logo_preview_pixmap(path);
    // Failures are not remembered: a logo file that is fixed or put back is read at the next ask.
    if (pixmap && !pixmap->isNull())
        cache_.insert(path, *pixmap);
    return pixmap;
}

std::optional<double> LogoShelf::active_logo_aspect_ratio() const
{
    const std::optional<QString> path = active_logo_path();
    if (!path || path->isEmpty())
        return std::nullopt;

    // The header is enough, and the canvas asks on every move of a Shift-locked drag.
    if (const std::optional<QSize> size = imaging::dimensions(*path))
        return ratio_of(*size);

    // A named pipe as the active logo would hold the GUI thread.
    if (unreadable_reason(*path))
        return std::nullopt;
    QImageReader reader(*path);
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    return ratio_of(image.size());
}
