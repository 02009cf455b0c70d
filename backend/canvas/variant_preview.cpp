/*
 * Picks, off the GUI thread, which variant file each box's logo shows and whether it reads poorly
 * on the garment, then shows that on the canvas boxes. Each scene change restarts a single-shot
 * timer, and refresh_now() gathers boxes whose key is neither cached nor asked. ask() runs them as
 * one batch on a one-thread pool, which samples the product photo through the shared PhotoMemo.
 * deliver() then stores the answers in cache_ on the GUI thread and applies them through
 * show_on_boxes(). Products not on the canvas are surveyed only when low_contrast_of() finds keys
 * missing; asked_ keeps a key from being requested twice, and running_ counts batches in flight.
 */
#include "canvas/variant_preview.h"

#include "canvas/placement_editor.h"
#include "canvas/resizable_rect_item.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGraphicsScene>
#include <QPointer>

#include <mutex>
#include <utility>

namespace {

// Choices kept at most; past it the cache starts over.
constexpr int MAX_KEPT = 20000;

} // namespace

// The photo sampled last, shared by the worker's batches: boxes of one product sample it once.
// Photo after photo (the badges of products not shown yet) is decoded into the same memory, let
// go once the worker has nothing left to do.
struct VariantPreview::PhotoMemo
{
    std::mutex mutex;
    QString path;
    variant_choice::PhotoSample sample;
    std::unique_ptr<imaging::PhotoBuffers> buffers;

    // Samples again only for a different photo, recreating the buffers if let_go() freed them; the
    // lock keeps this and let_go() from running at once.
    variant_choice::PhotoSample of(const QString &photo)
    {
        const std::lock_guard lock(mutex);
        if (path != photo) {
            if (!buffers)
                buffers = std::make_unique<imaging::PhotoBuffers>(1);
            sample = variant_choice::sample_photo(photo, buffers.get());
            path = photo;
        }
        return sample;
    }

    // Frees only the buffers: path and sample stay, so a later batch for the same photo needs no
    // decode.
    void let_go()
    {
        const std::lock_guard lock(mutex);
        buffers.reset();
    }
};

// One worker thread runs batches in order, so they can share one memo, held by shared_ptr so that
// queued tasks keep it alive.
VariantPreview::VariantPreview(PlacementEditor &editor)
    : QObject(&editor), editor_(editor), photos_(std::make_shared<PhotoMemo>())
{
    worker_.setMaxThreadCount(1);
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &VariantPreview::refresh_now);
    survey_timer_.setSingleShot(true);
    connect(&survey_timer_, &QTimer::timeout, this, &VariantPreview::survey);
    connect(editor_.scene(), &QGraphicsScene::changed, this, &VariantPreview::canvas_changed);
}

// No worker task outlives the object; a delivery already queued is dropped by the QPointer check
// in ask().
VariantPreview::~VariantPreview()
{
    worker_.waitForDone();
}

// Each change restarts the timer, so a burst of changes leads to a single refresh delay_ms after
// the last one.
void VariantPreview::canvas_changed()
{
    timer_.start(delay_ms);
}

QString VariantPreview::key_of(const PlacementData &box) const
{
    return key_of(box, editor_.current_image_path());
}

// The product comes first, then a newline, which is the prefix deliver() tests. Then come centre,
// size and rotation to 12 significant digits, the variant pin, and the logo with its two variant
// files: a change to any of them gives a new key, and so a new choice.
QString VariantPreview::key_of(const PlacementData &box, const QString &product) const
{
    const LogoVariants variants = editor_.logo_variants().value(box.logo_path);
    return QStringLiteral("%1\n%2 %3 %4 %5 %6 %7\n%8\n%9\n%10")
            .arg(product)
            .arg(box.center.x(), 0, 'g', 12)
            .arg(box.center.y(), 0, 'g', 12)
            .arg(box.size.width(), 0, 'g', 12)
            .arg(box.size.height(), 0, 'g', 12)
            .arg(box.rotation, 0, 'g', 12)
            .arg(int(box.variant))
            .arg(box.logo_path, variants.for_light_garments, variants.for_dark_garments);
}

// None for a box whose logo has no variants to choose from, or whose key has no answer yet.
std::optional<variant_choice::BoxVariant>
VariantPreview::choice_of(const ResizableRectItem &box) const
{
    const PlacementData record = placement_from_item(box);
    if (record.logo_path.isEmpty() || !editor_.logo_variants().value(record.logo_path).chooses())
        return std::nullopt;
    const auto found = cache_.constFind(key_of(record));
    if (found == cache_.cend())
        return std::nullopt;
    return *found;
}

// For the shown product, or none, this is what show_on_boxes() last stored. For another product,
// warnings come from cached answers for its stored boxes. A missing key not yet asked queues that
// product for survey() on the next event-loop pass, so the list may be partial until
// choices_changed prompts callers to ask again.
QStringList VariantPreview::low_contrast_of(const QString &product) const
{
    if (product.isEmpty() || product == editor_.current_image_path())
        return low_contrast_.value(product);
    QStringList warnings;
    for (const PlacementData &box : editor_.placements_of(product)) {
        if (box.logo_path.isEmpty() || !editor_.logo_variants().value(box.logo_path).chooses())
            continue;
        const QString key = key_of(box, product);
        const auto found = cache_.constFind(key);
        if (found == cache_.cend()) {
            if (!asked_.contains(key)) {
                to_survey_.insert(product);
                survey_timer_.start(0);
            }
        } else if (found->low_contrast) {
            warnings.append(QStringLiteral("slot %1: %2")
                                    .arg(box.slot_id)
                                    .arg(variant_choice::low_contrast_text(*found)));
        }
    }
    return warnings;
}

void VariantPreview::survey()
{
    // Taking the set empties it, so products queued during this survey wait for the next one.
    const QSet<QString> products = std::exchange(to_survey_, {});
    for (const QString &product : products) {
        if (product == editor_.current_image_path())
            continue;
        QList<Request> wanted;
        QSet<QString> seen;
        for (const PlacementData &box : editor_.placements_of(product)) {
            if (box.logo_path.isEmpty() || !editor_.logo_variants().value(box.logo_path).chooses())
                continue;
            const QString key = key_of(box, product);
            // `seen` keeps two identical boxes from putting the same key into one batch twice.
            if (cache_.contains(key) || asked_.contains(key) || seen.contains(key))
                continue;
            seen.insert(key);
            wanted.append({ key, box });
        }
        if (!wanted.isEmpty())
            ask(product, wanted);
    }
}

bool VariantPreview::busy() const
{
    return running_ > 0 || timer_.isActive() || survey_timer_.isActive();
}

bool VariantPreview::wait_until_idle(int timeout_ms)
{
    QElapsedTimer clock;
    clock.start();
    // The scene reports a change from the event loop: let it speak first.
    QCoreApplication::processEvents();
    // Polls in 20 ms slices, because answers arrive as queued calls that only the event loop runs;
    // true when idle before the timeout.
    while (busy() && clock.elapsed() < timeout_ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return !busy();
}

void VariantPreview::refresh_now()
{
    if (!editor_.scene() || editor_.current_image_path().isEmpty())
        return;
    // Past MAX_KEPT the whole cache is dropped, not trimmed.
    if (cache_.size() > MAX_KEPT)
        cache_.clear();
    QList<Request> wanted;
    QSet<QString> seen;
    for (const ResizableRectItem *box : editor_.scene_boxes()) {
        const PlacementData record = placement_from_item(*box);
        if (record.logo_path.isEmpty()
            || !editor_.logo_variants().value(record.logo_path).chooses())
            continue;
        const QString key = key_of(record);
        if (cache_.contains(key) || asked_.contains(key) || seen.contains(key))
            continue;
        seen.insert(key);
        wanted.append({ key, record });
    }
    // Applied before asking, so answers already cached show at once, such as for a box moved back
    // to where it was.
    show_on_boxes();
    if (wanted.isEmpty())
        return;
    ask(editor_.current_image_path(), wanted);
}

void VariantPreview::ask(const QString &photo, const QList<Request> &wanted)
{
    // Marked before the batch starts, so refreshes in the meantime do not ask for the same keys
    // again.
    for (const Request &request : wanted)
        asked_.insert(request.key);
    ++running_;
    const LogoVariantMap variants = editor_.logo_variants();
    const std::shared_ptr<variant_choice::LogoSamples> logos = logos_;
    const QPointer<VariantPreview> self(this);
    const std::shared_ptr<PhotoMemo> photos = photos_;
    worker_.start([wanted, photo, variants, logos, photos, self] {
        const variant_choice::PhotoSample sample = photos->of(photo);
        QHash<QString, variant_choice::BoxVariant> chosen;
        for (const Request &request : wanted)
            chosen.insert(request.key,
                          variant_choice::choose_for_box(request.box, variants, sample, *logos));
        // Delivered on the GUI thread, where `self` is looked at (and may have gone).
        QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, chosen] {
                    if (self)
                        self->deliver(chosen);
                },
                Qt::QueuedConnection);
    });
}

void VariantPreview::deliver(const QHash<QString, variant_choice::BoxVariant> &chosen)
{
    // With no batch left in flight, the photo buffers are let go by a task on the worker thread
    // itself.
    if (--running_ == 0) {
        const std::shared_ptr<PhotoMemo> photos = photos_;
        worker_.start([photos] { photos->let_go(); });
    }
    const QString shown = editor_.current_image_path() + QLatin1Char('\n');
    bool elsewhere = false;
    for (auto it = chosen.cbegin(); it != chosen.cend(); ++it) {
        cache_.insert(it.key(), it.value());
        asked_.remove(it.key());
        // True when any key belongs to a product other than the shown one, judged by the key's
        // first line.
        elsewhere = elsewhere || !it.key().startsWith(shown);
        ++made_;
    }
    // choices_changed goes out once: from show_on_boxes() when the canvas changed, otherwise here
    // when other products gained answers.
    if (!show_on_boxes() && elsewhere)
        Q_EMIT choices_changed(); // for the badges of products not shown
}

// Compares the file and warning each scene box should show with what it shows, and changes only
// what differs; a chosen file equal to the logo itself is stored as empty. The shown product's
// warnings go into low_contrast_, and the entry is removed when there are none. Returns whether
// anything changed, and emits choices_changed once in that case.
bool VariantPreview::show_on_boxes()
{
    if (!editor_.scene())
        return false;
    QStringList warnings;
    bool changed = false;
    for (ResizableRectItem *box : editor_.scene_boxes()) {
        const std::optional<variant_choice::BoxVariant> chosen = choice_of(*box);
        // A logo without variants shows itself; one whose choice is not known yet keeps what it
        // shows until the choice arrives.
        QString file = box->shown_file;
        QString warning = box->contrast_warning();
        if (box->logo_path.isEmpty() || !editor_.logo_variants().value(box->logo_path).chooses()) {
            file.clear();
            warning.clear();
        } else if (chosen) {
            file = chosen->file == box->logo_path ? QString() : chosen->file;
            warning = chosen->low_contrast ? variant_choice::low_contrast_text(*chosen) : QString();
        }
        if (!warning.isEmpty())
            warnings.append(QStringLiteral("slot %1: %2").arg(box->slot_id).arg(warning));
        if (file != box->shown_file) {
            editor_.show_file_on_box(*box, file);
            changed = true;
        }
        if (warning != box->contrast_warning()) {
            box->set_contrast_warning(warning);
            changed = true;
        }
    }
    const QString product = editor_.current_image_path();
    if (low_contrast_.value(product) != warnings) {
        if (warnings.isEmpty())
            low_contrast_.remove(product);
        else
            low_contrast_.insert(product, warnings);
        changed = true;
    }
    if (changed)
        Q_EMIT choices_changed();
    return changed;
}
