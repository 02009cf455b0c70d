/*
 * Decides which logo variant each placement box prints. The photo is first reduced to a grid of
 * block means, either whole or only the blocks under boxes whose logos have variants.
 * choose_for_box then reads the garment colour under the box from that sample and measures how
 * much of each variant reads on it, through garment_contrast. A pinned box overrides that choice.
 * choose_for_product runs every box against one shared sample, and with_chosen_files swaps each
 * choosing box's logo path for the chosen file. LogoSamples caches decoded logos under a mutex, so
 * one instance can serve many products and threads.
 */
#include "export/variant_choice.h"

#include "imaging/compose.h"
#include "imaging/display_read.h"

#include <QCoreApplication>

#include <cmath>

namespace variant_choice {

using garment_contrast::Variant;

// A photo that fails to decode gives an empty sample, and the decode error is dropped because no
// error pointer is passed.
PhotoSample sample_photo(const QString &path, imaging::PhotoBuffers *buffers)
{
    const std::optional<imaging::Image> photo = imaging::decode_photo(path, nullptr, buffers);
    return photo ? sample_photo(*photo) : PhotoSample {};
}

namespace {

// `origin` keeps the rectangle's top-left block so box positions map back into `image`, and
// `scale` (1 / block) turns photo pixels into blocks.
PhotoSample sample_of(const imaging::Image &photo, QRect blocks)
{
    PhotoSample sample;
    const int block = garment_contrast::sample_block(photo.size());
    sample.grid = garment_contrast::block_grid(photo.size());
    sample.image = garment_contrast::block_means(photo, block, blocks);
    if (sample.image.isNull())
        return {};
    sample.origin = blocks.topLeft();
    sample.scale = 1.0 / block;
    return sample;
}

} // namespace

PhotoSample sample_photo(const imaging::Image &photo)
{
    if (photo.is_null())
        return {};
    // The whole grid, starting from block (0, 0).
    return sample_of(photo, QRect(QPoint(0, 0), garment_contrast::block_grid(photo.size())));
}

PhotoSample sample_under_boxes(const imaging::Image &photo, const QList<PlacementData> &boxes,
                               const LogoVariantMap &variants)
{
    if (photo.is_null())
        return {};
    const QSize grid = garment_contrast::block_grid(photo.size());
    const double scale = 1.0 / garment_contrast::sample_block(photo.size());
    // Starts empty, and each choosing box's blocks are united into one rectangle, so blocks lying
    // between boxes are read too.
    QRect blocks;
    for (const PlacementData &box : boxes) {
        if (box.logo_path.isEmpty() || !variants.value(box.logo_path).chooses())
            continue;
        blocks |= garment_contrast::blocks_under(grid, scale, box.center, box.size, box.rotation);
    }
    // With no choosing box, nothing is read.
    return blocks.isEmpty() ? PhotoSample {} : sample_of(photo, blocks);
}

// The lookup and the insert each take the lock, but the read runs outside it so a slow decode does
// not hold up other threads. Two threads may read the same path at once; the later insert replaces
// the earlier one. Null images are cached too, so an unreadable logo is not read again.
QImage LogoSamples::of(const QString &path)
{
    {
        const std::lock_guard lock(mutex_);
        const auto found = samples_.constFind(path);
        if (found != samples_.cend())
            return *found;
    }
    imaging::DisplayOptions options;
    options.role = imaging::Role::Logo;
    options.max_side = LOGO_SAMPLE_SIDE;
    QImage image = imaging::read_for_display(path, nullptr, options);
    if (!image.isNull())
        image = image.convertToFormat(QImage::Format_ARGB32);
    const std::lock_guard lock(mutex_);
    samples_.insert(path, image);
    return image;
}

bool any_chooses(const QList<PlacementData> &boxes, const LogoVariantMap &variants)
{
    // An empty map means no logo has variants, so the boxes are not scanned.
    if (variants.isEmpty())
        return false;
    for (const PlacementData &box : boxes) {
        if (!box.logo_path.isEmpty() && variants.value(box.logo_path).chooses())
            return true;
    }
    return false;
}

BoxVariant choose_for_box(const PlacementData &box, const LogoVariantMap &variants,
                          const PhotoSample &photo, LogoSamples &logos)
{
    // A box that does not choose returns with its own logo file and its pin.
    BoxVariant chosen;
    chosen.pin = box.variant;
    chosen.file = box.logo_path;
    if (box.logo_path.isEmpty() || !variants.value(box.logo_path).chooses())
        return chosen;
    chosen.chooses = true;
    const QString light_file = variant_file(box.logo_path, variants, true);
    const QString dark_file = variant_file(box.logo_path, variants, false);

    const std::optional<QRgb> garment = garment_contrast::garment_colour(
            photo.image, photo.origin, photo.grid, photo.scale, box.center, box.size, box.rotation);
    std::optional<double> light_share, dark_share;
    if (garment) {
        const QImage light = logos.of(light_file);
        const QImage dark = logos.of(dark_file);
        if (!light.isNull() && !dark.isNull()) {
            // A logo without an opaque pixel reads nowhere.
            light_share = garment_contrast::readable_share(light, *garment).value_or(0.0);
            dark_share = garment_contrast::readable_share(dark, *garment).value_or(0.0);
        }
    }
    // If any measurement is missing, `measured` stays false and the variant stays at its default,
    // the one for light garments.
    if (garment && light_share && dark_share) {
        const garment_contrast::Choice choice
                = garment_contrast::choose(*light_share, *dark_share, *garment);
        chosen.measured = true;
        chosen.garment = *garment;
        chosen.for_light_share = *light_share;
        chosen.for_dark_share = *dark_share;
        chosen.variant = choice.variant;
    }
    // The pin overrides the measured choice but keeps the measured shares. For example, with light
    // 0.42, dark 0.9 and a Light pin, share() is 0.42, below LOW_CONTRAST_SHARE, so the box is
    // flagged.
    if (box.variant == VariantPin::Light)
        chosen.variant = Variant::ForLightGarments;
    else if (box.variant == VariantPin::Dark)
        chosen.variant = Variant::ForDarkGarments;
    chosen.low_contrast = chosen.measured && chosen.share() < garment_contrast::LOW_CONTRAST_SHARE;
    // The file follows the final variant, so an unmeasured Automatic box prints the light file.
    chosen.file = chosen.variant == Variant::ForLightGarments ? light_file : dark_file;
    return chosen;
}

QList<BoxVariant> choose_for_product(const QString &photo_path, const QList<PlacementData> &boxes,
                                     const LogoVariantMap &variants, LogoSamples &logos)
{
    QList<BoxVariant> chosen;
    chosen.reserve(boxes.size());
    // The photo is decoded only when at least one box chooses.
    const PhotoSample photo
            = any_chooses(boxes, variants) ? sample_photo(photo_path) : PhotoSample {};
    for (const PlacementData &box : boxes)
        chosen.append(choose_for_box(box, variants, photo, logos));
    return chosen;
}

QList<BoxVariant> choose_for_product(const imaging::Image &photo, const QList<PlacementData> &boxes,
                                     const LogoVariantMap &variants, LogoSamples &logos)
{
    QList<BoxVariant> chosen;
    chosen.reserve(boxes.size());
    const PhotoSample sample = sample_under_boxes(photo, boxes, variants);
    for (const PlacementData &box : boxes)
        chosen.append(choose_for_box(box, variants, sample, logos));
    return chosen;
}

QList<PlacementData> with_chosen_files(QList<PlacementData> boxes, const QList<BoxVariant> &chosen)
{
    // Stops at the shorter list, and any boxes past it keep their logos.
    for (qsizetype i = 0; i < boxes.size() && i < chosen.size(); ++i) {
        if (chosen.at(i).chooses)
            boxes[i].logo_path = chosen.at(i).file;
    }
    return boxes;
}

QString variant_key(Variant variant)
{
    return variant == Variant::ForLightGarments ? QStringLiteral("light") : QStringLiteral("dark");
}

QString low_contrast_text(const BoxVariant &chosen)
{
    // The share is floored, so 0.599 shows as 59% and is never printed as reaching the threshold
    // it fell short of.
    return QCoreApplication::translate("export",
                                       "Low contrast: %1% of the logo reads on this garment (at "
                                       "least %2% is wanted).")
            .arg(int(std::floor(chosen.share() * 100.0)))
            .arg(int(std::lround(garment_contrast::LOW_CONTRAST_SHARE * 100.0)));
}

} // namespace variant_choice
