#include "export/mockup_render.h"
#include "imaging/compose.h"
#include "shell/main_window.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>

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

imaging::Image LogoCache::decoded(const QString &path, int longest_target_side)
{
    // EPS is rasterised for the size asked for, at least the layer's usual size.
    imaging::DecodeOptions options;
    options.eps_min_longer_side = std::max(options.eps_min_longer_side, longest_target_side);
    const QString key = QStringLiteral("%1\n%2").arg(options.eps_min_longer_side).arg(path);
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
    const std::lock_guard lock(mutex);
    remember(decoded_logos, key, *logo);
    return *logo;
}

imaging::Image LogoCache::prepared(const QString &path, QSize size, double rotation,
                                   const std::function<imaging::Image()> &make)
{
    const QString key = QStringLiteral("%1 %2 %3\n%4")
                                .arg(size.width())
                                .arg(size.height())
                                .arg(rotation, 0, 'g', 17)
                                .arg(path);
    {
        const std::lock_guard lock(mutex);
        const auto found = prepared_logos.constFind(key);
        if (found != prepared_logos.cend())
            return *found;
    }
    const imaging::Image image = make();
    if (!image.is_null()) {
        const std::lock_guard lock(mutex);
        remember(prepared_logos, key, image);
    }
    return image;
}

Plan plan_mockup(const Job &job)
{
    QString error;
    const std::optional<QSize> decoded = imaging::dimensions(job.shirt_path, &error);
    if (!decoded)
        fail(error);

    Plan plan;
    plan.base_size = scaled_base_size(*decoded, job.scale);
    const std::shared_ptr<LogoCache> logos = job.logos ? job.logos : std::make_shared<LogoCache>();
    for (const PlacementData &placement : job.placements) {
        // A box without a logo, or whose logo file has gone, adds nothing; the rest still ships.
        if (placement.logo_path.isEmpty() || !QFileInfo::exists(placement.logo_path))
            continue;
        const QSize target = target_size(placement.size, job.scale, plan.base_size);
        const imaging::Image logo
                = logos->decoded(placement.logo_path, std::max(target.width(), target.height()));
        if (logo.width() < 1 || logo.height() < 1)
            continue;

        const QSize fitted_size = fitted_logo_size(logo.size(), target);
        const bool turned = rotation_turns_logo(placement.rotation);
        const imaging::Image fitted = logos->prepared(
                placement.logo_path, fitted_size, turned ? placement.rotation : 0.0, [&] {
                    imaging::Image image
                            = imaging::resize(logo, fitted_size.width(), fitted_size.height());
                    // Screen angles are clockwise; the image layer turns counter-clockwise for
                    // a positive one.
                    if (!image.is_null() && turned)
                        image = imaging::rotate(image, -placement.rotation);
                    return image;
                });
        if (fitted.is_null())
            fail(tr_export("The logo %1 could not be fitted into its box (out of memory?).")
                         .arg(placement.logo_path));

        const QPoint corner = paste_corner(placement.center, job.scale, fitted.size());
        plan.logos.append({ fitted, clamp_corner(corner, fitted.size(), plan.base_size) });
    }
    return plan;
}

namespace {

imaging::Composition composition_of(const Job &job)
{
    const Plan plan = plan_mockup(job);
    imaging::Composition composition;
    composition.photo_path = job.shirt_path;
    composition.size = plan.base_size;
    for (const PlacedLogo &logo : plan.logos)
        composition.layers.append({ logo.image, logo.corner.x(), logo.corner.y() });
    return composition;
}

} // namespace

imaging::Image render_mockup_image(const Job &job)
{
    QString error;
    const std::optional<imaging::Image> image = imaging::compose_flat(composition_of(job), &error);
    if (!image)
        fail(error);
    return *image;
}

QString render_mockup_file(const Job &job, const FileWriter &write)
{
    // Encoded into memory first: a failure while decoding or encoding leaves no file at all.
    QString error;
    const std::optional<QByteArray> bytes
            = imaging::compose_jpeg(composition_of(job), job.quality, &error);
    if (!bytes)
        fail(error);
    const QString path
            = QDir(job.output_dir).filePath(output_file_name(job.shirt_path, job.suffix));
    if (const std::optional<QString> problem = write(path, *bytes))
        fail(*problem);
    return path;
}

} // namespace mockup

void MainWindow::render_mockup(const QString &shirt_path, const QList<PlacementData> &placements,
                               const QString &output_dir, double scale, int quality,
                               const QString &out_format) const
{
    Q_UNUSED(out_format); // the output is JPEG whatever the settings name
    mockup::Job job;
    job.shirt_path = shirt_path;
    job.placements = placements;
    job.output_dir = output_dir;
    job.scale = scale;
    job.quality = quality;
    job.suffix = mockup::effective_suffix(export_suffix);
    mockup::render_mockup_file(
            job, mockup_writer ? mockup_writer : mockup::FileWriter(mockup::write_whole_file));
}
