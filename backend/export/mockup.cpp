#include "export/mockup_render.h"
#include "imaging/compose.h"
#include "imaging/outputs.h"
#include "imaging/quad_warp.h"
#include "model/whole_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <cmath>
#include <future>

#include <stdexcept>

namespace mockup {

namespace {

QString tr_export(const char *text)
{
    return QCoreApplication::translate("export", text);
}

[[noreturn]] void fail(const QString &text)
{
    throw std::runtime_error(text.toStdString());
}

// Prepared logos are kept while they take less than this; a run with more logos than that
// starts over rather than grow without bound.
constexpr qint64 LOGO_CACHE_BYTES = 96LL * 1024 * 1024;

qint64 bytes_of(const imaging::Image &image)
{
    return qint64(image.width()) * image.height() * image.bands();
}

} // namespace

void LogoCache::remember(QHash<QString, imaging::Image> &map, const QString &key,
                         const imaging::Image &image)
{
    if (bytes + bytes_of(image) > LOGO_CACHE_BYTES) {
        decoded_logos.clear();
        prepared_logos.clear();
        bytes = 0;
    }
    map.insert(key, image);
    bytes += bytes_of(image);
}

namespace {

// EPS is rasterised for the size asked for, at least the layer's usual size.
imaging::DecodeOptions decode_options(int longest_target_side)
{
    imaging::DecodeOptions options;
    options.role = imaging::Role::Logo;
    options.eps_min_longer_side = std::max(options.eps_min_longer_side, longest_target_side);
    return options;
}

QString decoded_key(const QString &path, const imaging::DecodeOptions &options)
{
    return QStringLiteral("%1\n%2").arg(options.eps_min_longer_side).arg(path);
}

} // namespace

QSize LogoCache::decoded_size(const QString &path, int longest_target_side)
{
    const imaging::DecodeOptions options = decode_options(longest_target_side);
    {
        const std::lock_guard lock(mutex);
        const auto found = decoded_logos.constFind(decoded_key(path, options));
        if (found != decoded_logos.cend())
            return found->size();
    }
    // An EPS has its pixel size only once rendered; any other image has it in its header.
    if (imaging::is_postscript(path))
        return decoded(path, longest_target_side).size();
    QString error;
    const std::optional<QSize> size
            = imaging::accepted_dimensions(path, imaging::Role::Logo, &error);
    if (!size)
        fail(tr_export("The logo could not be read. %1").arg(error));
    return *size;
}

imaging::Image LogoCache::decoded(const QString &path, int longest_target_side, bool keep)
{
    const imaging::DecodeOptions options = decode_options(longest_target_side);
    const QString key = decoded_key(path, options);
    {
        const std::lock_guard lock(mutex);
        const auto found = decoded_logos.constFind(key);
        if (found != decoded_logos.cend())
            return *found;
    }
    QString error;
    const std::optional<imaging::Image> logo = imaging::decode(path, &error, options);
    if (!logo)
        fail(tr_export("The logo could not be read. %1").arg(error));
    if (!keep)
        return *logo;
    const std::lock_guard lock(mutex);
    remember(decoded_logos, key, *logo);
    return *logo;
}

std::optional<imaging::Image> LogoCache::find_prepared(const QString &key)
{
    const std::lock_guard lock(mutex);
    const auto found = prepared_logos.constFind(key);
    if (found == prepared_logos.cend())
        return std::nullopt;
    return *found;
}

void LogoCache::keep_prepared(const QString &key, const imaging::Image &image)
{
    if (image.is_null())
        return;
    const std::lock_guard lock(mutex);
    remember(prepared_logos, key, image);
}

QString LogoCache::prepared_key(const QString &path, QSize size, double rotation)
{
    return QStringLiteral("%1 %2 %3\n%4")
            .arg(size.width())
            .arg(size.height())
            .arg(rotation, 0, 'g', 17)
            .arg(path);
}

imaging::Image LogoCache::prepared(const QString &path, QSize size, double rotation,
                                   const std::function<imaging::Image()> &make)
{
    const QString key = prepared_key(path, size, rotation);
    if (std::optional<imaging::Image> found = find_prepared(key))
        return *found;
    const imaging::Image image = make();
    keep_prepared(key, image);
    return image;
}

namespace {

std::shared_future<imaging::Image> ready(const imaging::Image &image)
{
    std::promise<imaging::Image> made;
    made.set_value(image);
    return made.get_future().share();
}

// A logo whose size and place are known, its pixels made or still being made; or, when `fitted`
// is not empty, the picture it is resized from while the photo streams.
struct PendingLogo
{
    QString path;
    std::shared_future<imaging::Image> image;
    QSize size;
    QPoint corner;
    imaging::PrintFinish finish;
    QSize fitted = {};
};

// Everything decided before the product's pixels are touched, with the logos not prepared
// earlier in the run left as work to do, in the order the photo's strips reach them.
struct StartedPlan
{
    QSize base_size;
    QList<PendingLogo> logos;
    std::vector<std::packaged_task<imaging::Image()>> work;
    // The photo decoded whole, when a box's variant was chosen from its pixels: the composition
    // reads it from here rather than decoding the file again.
    imaging::Image photo;
};

// A box's rotation is negligible below the same threshold under which the image layer takes an
// angle for a whole number of quarter turns: 90.005 degrees turns as exactly as 0.005 stays.
static_assert(ROTATION_EPSILON == imaging::TURN_EPSILON);

} // namespace

imaging::PrintFinish print_finish(const PrintSettings &print)
{
    imaging::PrintFinish finish;
    finish.fabric
            = print.finish == Finish::Fabric ? std::clamp(print.strength, 0, 100) / 100.0 : 0.0;
    finish.opacity = std::clamp(print.opacity, 0, 100) / 100.0;
    return finish;
}

namespace {

// A corner-pinned box whose corners are not its own rectangle's: those, in the mockup's pixels.
std::optional<Quad> pinned_corners(const PlacementData &placement, double scale)
{
    if (!placement.corners
        || forms_rectangle(*placement.corners, placement.center, placement.size,
                           placement.rotation))
        return std::nullopt;
    Quad quad = *placement.corners;
    for (QPointF &p : quad)
        p *= scale;
    return quad;
}

// The mockup's pixels a pinned logo may touch: its corners' bounding box on the base.
QRect pinned_area(const Quad &quad, QSize base)
{
    double left = quad[0].x(), right = left, top = quad[0].y(), bottom = top;
    for (const QPointF &p : quad) {
        left = std::min(left, p.x());
        right = std::max(right, p.x());
        top = std::min(top, p.y());
        bottom = std::max(bottom, p.y());
    }
    // The soft edge reaches a little past the corners.
    const auto edge = [](double v, int limit) { return int(std::clamp(v, 0.0, double(limit))); };
    const int x0 = edge(std::floor(left) - 1, base.width());
    const int y0 = edge(std::floor(top) - 1, base.height());
    const int x1 = edge(std::ceil(right) + 1, base.width());
    const int y1 = edge(std::ceil(bottom) + 1, base.height());
    return { x0, y0, x1 - x0, y1 - y0 };
}

QString pinned_key(const QString &path, const Quad &quad, QRect area)
{
    QString key = QStringLiteral("pinned %1 %2 %3 %4")
                          .arg(area.x())
                          .arg(area.y())
                          .arg(area.width())
                          .arg(area.height());
    for (const QPointF &p : quad)
        key += QStringLiteral(" %1 %2").arg(p.x(), 0, 'g', 17).arg(p.y(), 0, 'g', 17);
    return key + QLatin1Char('\n') + path;
}

} // namespace

namespace {

// The boxes as printed_placements() gives them, the variants chosen from `photo`; when a box's
// logo has variants and `photo` is null, the photo is decoded into it first (with `strict`, a photo
// that cannot be decoded fails the job; otherwise its boxes are chosen unmeasured).
QList<PlacementData> printed_from(const Job &job, imaging::Image &photo, bool strict)
{
    const bool chooses = variant_choice::any_chooses(job.placements, job.variants);
    if (!job.chosen && !chooses)
        return job.placements;
    if (chooses && photo.is_null()) {
        QString error;
        if (std::optional<imaging::Image> decoded
            = imaging::decode_photo(job.shirt_path, &error, job.photo_buffers.get()))
            photo = std::move(*decoded);
        else if (strict)
            fail(error);
    }
    const std::shared_ptr<variant_choice::LogoSamples> samples = job.variant_samples
            ? job.variant_samples
            : std::make_shared<variant_choice::LogoSamples>();
    const QList<variant_choice::BoxVariant> chosen
            = variant_choice::choose_for_product(photo, job.placements, job.variants, *samples);
    if (job.chosen)
        job.chosen(chosen);
    return variant_choice::with_chosen_files(job.placements, chosen);
}

} // namespace

QList<PlacementData> printed_placements(const Job &job)
{
    imaging::Image photo;
    return printed_from(job, photo, false);
}

namespace {

// `streamed`: a Flat logo that nothing keeps for later may be left to be made while the photo
// streams.
StartedPlan start_plan(const Job &job, bool streamed)
{
    // The product's header decides first: one refused for its size, or whose mockup would be too
    // large, is refused before any logo is decoded or fitted to it.
    QString error;
    const std::optional<QSize> decoded
            = imaging::accepted_dimensions(job.shirt_path, imaging::Role::Photo, &error);
    if (!decoded)
        fail(error);

    StartedPlan plan;
    plan.base_size
            = job.base_size.isEmpty() ? scaled_base_size(*decoded, job.scale) : job.base_size;
    if (!imaging::size_is_acceptable(plan.base_size.width(), plan.base_size.height()))
        fail(imaging::output_too_large_message(plan.base_size));
    const std::shared_ptr<LogoCache> logos = job.logos ? job.logos : std::make_shared<LogoCache>();
    // Nothing is kept for a later product.
    const bool alone = streamed && !job.logos;
    std::vector<std::pair<int, std::packaged_task<imaging::Image()>>> work;
    // Boxes of one logo at one size and turn share the picture prepared for the first of them
    // (and its place in `work`): a product of a thousand small boxes of one logo prepares it once.
    // Whether a logo is there, its size and the size a turn gives it are likewise asked once.
    QHash<QString, std::pair<std::shared_future<imaging::Image>, std::size_t>> planned;
    QHash<QString, bool> present;
    QHash<QString, QSize> sizes;
    const QList<PlacementData> placements = printed_from(job, plan.photo, true);
    for (const PlacementData &placement : placements) {
        // A box without a logo, or whose logo file has gone, adds nothing; the rest still ships.
        if (placement.logo_path.isEmpty())
            continue;
        auto there = present.constFind(placement.logo_path);
        if (there == present.cend())
            there = present.insert(placement.logo_path, QFileInfo::exists(placement.logo_path));
        if (!*there)
            continue;
        if (const std::optional<Quad> quad = pinned_corners(placement, job.scale)) {
            // Laid onto its corners: made whole beforehand, like a turned logo.
            if (!is_convex_quad(*quad))
                fail(tr_export("The logo %1 could not be fitted into its box.")
                             .arg(placement.logo_path));
            const QRect area = pinned_area(*quad, plan.base_size);
            if (area.isEmpty())
                continue;
            const QSize landing
                    = imaging::landing_size({ (*quad)[0], (*quad)[1], (*quad)[2], (*quad)[3] });
            const int longest_side = std::max(landing.width(), landing.height());
            const QString key = pinned_key(placement.logo_path, *quad, area);
            PendingLogo pending {
                placement.logo_path, {}, area.size(), area.topLeft(), print_finish(placement.print)
            };
            if (const auto shared = planned.find(key); shared != planned.end()) {
                pending.image = shared->first;
            } else if (const std::optional<imaging::Image> made = logos->find_prepared(key)) {
                pending.image = ready(*made);
            } else {
                const QString path = placement.logo_path;
                const std::array<QPointF, 4> corners { (*quad)[0], (*quad)[1], (*quad)[2],
                                                       (*quad)[3] };
                std::packaged_task<imaging::Image()> task(
                        [logos, path, longest_side, corners, area, key, alone] {
                            const imaging::Image logo = logos->decoded(path, longest_side, !alone);
                            imaging::Image image = imaging::pinned(logo, corners, area);
                            if (!alone)
                                logos->keep_prepared(key, image);
                            return image;
                        });
                pending.image = task.get_future().share();
                planned.insert(key, { pending.image, work.size() });
                work.emplace_back(area.y(), std::move(task));
            }
            plan.logos.append(pending);
            continue;
        }
        const QSize target = target_size(placement.size, job.scale, plan.base_size);
        const int longest_side = std::max(target.width(), target.height());
        const QString size_key
                = QStringLiteral("%1\n%2").arg(longest_side).arg(placement.logo_path);
        auto known = sizes.constFind(size_key);
        if (known == sizes.cend())
            known = sizes.insert(size_key, logos->decoded_size(placement.logo_path, longest_side));
        const QSize logo_size = *known;
        if (logo_size.width() < 1 || logo_size.height() < 1)
            continue;

        const QSize fitted_size = fitted_logo_size(logo_size, target);
        const bool turned = rotation_turns_logo(placement.rotation);
        const double rotation = turned ? placement.rotation : 0.0;
        // Screen angles are clockwise; the image layer turns counter-clockwise for a positive
        // one.
        QSize size = fitted_size;
        if (turned) {
            const QString turn_key = QStringLiteral("%1 %2 %3")
                                             .arg(fitted_size.width())
                                             .arg(fitted_size.height())
                                             .arg(rotation, 0, 'g', 17);
            auto turned_size = sizes.constFind(turn_key);
            if (turned_size == sizes.cend())
                turned_size = sizes.insert(turn_key, imaging::rotated_size(fitted_size, -rotation));
            size = *turned_size;
        }
        if (size.isEmpty())
            fail(tr_export("The logo %1 could not be fitted into its box.")
                         .arg(placement.logo_path));

        PendingLogo pending { placement.logo_path, {}, size, {}, print_finish(placement.print) };
        const QPoint corner = paste_corner(placement.center, job.scale, size);
        pending.corner = clamp_corner(corner, size, plan.base_size);
        const QString key = LogoCache::prepared_key(placement.logo_path, fitted_size, rotation);
        // Nothing is kept beyond the product, not even the decoded logo. A Flat logo that is
        // enlarged and not turned, the largest a logo gets, is resized strip by strip as the
        // photo reaches it and never held whole. Any other is made whole beforehand: a turn
        // reads its picture across many strips, and a reduction made strip by strip was
        // measured to take more memory than the small result it saves.
        const bool streamed_logo = alone && !turned && pending.finish.is_flat()
                && fitted_size.width() >= logo_size.width()
                && fitted_size.height() >= logo_size.height();
        // A streamed logo's picture is the decoded one, not the fitted one.
        const QString planned_key = streamed_logo ? QStringLiteral("streamed ") + key : key;
        if (const auto shared = planned.find(planned_key); shared != planned.end()) {
            pending.image = shared->first;
            if (streamed_logo)
                pending.fitted = fitted_size;
            // Made before the first strip any of its boxes reaches.
            int &top = work[shared->second].first;
            top = std::min(top, pending.corner.y());
        } else if (const std::optional<imaging::Image> made = logos->find_prepared(key)) {
            pending.image = ready(*made);
        } else if (alone) {
            const QString path = placement.logo_path;
            std::packaged_task<imaging::Image()> task(
                    [logos, path, longest_side, fitted_size, turned, rotation, streamed_logo] {
                        imaging::Image image = logos->decoded(path, longest_side, false);
                        if (streamed_logo)
                            return image;
                        // Each picture is let go as soon as the next is made from it.
                        image = imaging::resize(image, fitted_size.width(), fitted_size.height());
                        if (!image.is_null() && turned)
                            image = imaging::rotate(image, -rotation);
                        return image;
                    });
            pending.image = task.get_future().share();
            if (streamed_logo)
                pending.fitted = fitted_size;
            planned.insert(planned_key, { pending.image, work.size() });
            work.emplace_back(pending.corner.y(), std::move(task));
        } else {
            // Decoded here too, beside the photo: a damaged logo throws, and its sentence reaches
            // the user through require_logos_made().
            const QString path = placement.logo_path;
            std::packaged_task<imaging::Image()> task(
                    [logos, path, longest_side, fitted_size, turned, rotation, key] {
                        const imaging::Image logo = logos->decoded(path, longest_side);
                        imaging::Image image
                                = imaging::resize(logo, fitted_size.width(), fitted_size.height());
                        if (!image.is_null() && turned)
                            image = imaging::rotate(image, -rotation);
                        logos->keep_prepared(key, image);
                        return image;
                    });
            pending.image = task.get_future().share();
            planned.insert(planned_key, { pending.image, work.size() });
            work.emplace_back(pending.corner.y(), std::move(task));
        }
        plan.logos.append(pending);
    }
    std::stable_sort(work.begin(), work.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    for (auto &[top, task] : work)
        plan.work.push_back(std::move(task));
    return plan;
}

void make_all(StartedPlan &plan)
{
    for (std::packaged_task<imaging::Image()> &task : plan.work)
        task();
}

// Every logo made, or the first that could not be, named for the user.
void require_logos_made(const StartedPlan &plan)
{
    for (const PendingLogo &logo : plan.logos) {
        if (logo.image.get().is_null())
            fail(tr_export("The logo %1 could not be fitted into its box (out of memory?).")
                         .arg(logo.path));
    }
}

// Composes the mockup while its logos are made on a thread of their own: the photo is decoded
// meanwhile, and waits for a logo only at the first strip the logo covers.
template<typename T>
T compose_beside_logos(
        const Job &job,
        const std::function<std::optional<T>(const imaging::Composition &, QString *)> &compose)
{
    StartedPlan plan = start_plan(job, true);
    imaging::Composition composition;
    composition.photo_path = job.shirt_path;
    composition.photo = plan.photo;
    composition.size = plan.base_size;
    for (const PendingLogo &logo : plan.logos)
        composition.layers.append({ {},
                                    logo.corner.x(),
                                    logo.corner.y(),
                                    logo.image,
                                    logo.size,
                                    logo.finish,
                                    logo.fitted });

    std::future<void> making;
    if (!plan.work.empty()) {
        try {
            making = std::async(std::launch::async, [&plan] { make_all(plan); });
        } catch (const std::system_error &) {
            make_all(plan); // no thread to be had: make them first
        }
    }
    QString error;
    const std::optional<T> result = compose(composition, &error);
    if (making.valid())
        making.wait();
    // A logo that could not be made also fails the photo's pipeline; its own reason says more.
    require_logos_made(plan);
    if (!result)
        fail(error);
    return *result;
}

} // namespace

Plan plan_mockup(const Job &job)
{
    StartedPlan started = start_plan(job, false);
    make_all(started);
    require_logos_made(started);
    Plan plan;
    plan.base_size = started.base_size;
    for (const PendingLogo &logo : started.logos)
        plan.logos.append({ logo.image.get(), logo.corner });
    return plan;
}

imaging::Image render_mockup_image(const Job &job)
{
    return compose_beside_logos<imaging::Image>(
            job, [](const imaging::Composition &composition, QString *error) {
                return imaging::compose_flat(composition, error);
            });
}

imaging::Image render_output_composite(const Job &job)
{
    return compose_beside_logos<imaging::Image>(
            job, [](const imaging::Composition &composition, QString *error) {
                return imaging::compose_for_outputs(composition, error);
            });
}

QString render_mockup_file(const Job &job, const FileWriter &write)
{
    const QString path = QDir(job.output_dir)
                                 .filePath(job.output_name.isEmpty()
                                                   ? output_file_name(job.shirt_path, job.suffix)
                                                   : job.output_name);
    if (write) {
        // Encoded into memory first: a failure while decoding or encoding leaves no file at all.
        const QByteArray bytes = compose_beside_logos<QByteArray>(
                job, [&job](const imaging::Composition &composition, QString *error) {
                    return imaging::compose_jpeg(composition, job.quality, error);
                });
        if (const std::optional<QString> problem = write(path, bytes))
            fail(*problem);
        return path;
    }
    // Written as it is encoded, so the file is never held in memory: a failure while decoding or
    // encoding discards what was written, and the file appears only once whole.
    WholeFileWriter file(path, tr_export("output folder"));
    compose_beside_logos<bool>(job, [&](const imaging::Composition &composition, QString *error) {
        const bool written = imaging::compose_jpeg_to(
                composition, job.quality,
                [&file](const char *data, qint64 length) { return file.write(data, length); },
                error);
        if (written)
            return std::optional<bool>(true);
        // The disk's own reason, when it is the disk that failed.
        if (const std::optional<QString> problem = file.failure(); problem && error)
            *error = *problem;
        file.cancel();
        return std::optional<bool>();
    });
    if (const std::optional<QString> problem = file.commit())
        fail(*problem);
    return path;
}

} // namespace mockup
