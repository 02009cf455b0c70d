#pragma once

// Which variant of its logo each box prints: the pinned one, or, for an Automatic box, the one
// garment_contrast::choose() picks from the photo under the box. The export (mockup::Job), the
// headless renderer's report and the canvas all ask here, so they choose alike. Safe on any
// thread.

#include "imaging/garment_contrast.h"
#include "imaging/image.h"
#include "imaging/photo_buffers.h"
#include "model/logo_variants.h"
#include "model/placement.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QString>

#include <mutex>
#include <optional>

namespace variant_choice {

// Logos are read fitted in this square.
inline constexpr int LOGO_SAMPLE_SIDE = 256;

// A photo brought down for sampling (garment_contrast::block_means): `image` holds the blocks of
// the photo's grid of `grid` blocks from `origin` on, `scale` blocks per photo pixel.
struct PhotoSample
{
    QImage image;
    QPoint origin;
    QSize grid;
    double scale = 0;
};

// The whole photo at `path`, decoded as the export decodes it (into memory from `buffers` when
// given), brought down once; a null image when it cannot be read.
[[nodiscard]] PhotoSample sample_photo(const QString &path,
                                       imaging::PhotoBuffers *buffers = nullptr);
// The whole of a decoded photo (imaging::decode_photo), brought down.
[[nodiscard]] PhotoSample sample_photo(const imaging::Image &photo);
// Only the blocks under the `boxes` whose logos have variants: what the export reads from the
// photo it decodes for the mockup. Each box's choice is the one the whole photo's sample gives.
[[nodiscard]] PhotoSample sample_under_boxes(const imaging::Image &photo,
                                             const QList<PlacementData> &boxes,
                                             const LogoVariantMap &variants);

// Logos read at LOGO_SAMPLE_SIDE, kept by path for the run or the window's life. Thread-safe.
class LogoSamples
{
public:
    // The logo's pixels, or a null image when it cannot be read.
    [[nodiscard]] QImage of(const QString &path);

private:
    std::mutex mutex_;
    QHash<QString, QImage> samples_;
};

struct BoxVariant
{
    // Whether the box's logo has variants to choose from; nothing below counts otherwise.
    bool chooses = false;
    VariantPin pin = VariantPin::Automatic;
    garment_contrast::Variant variant = garment_contrast::Variant::ForLightGarments;
    QString file; // the file the box prints (its logo's own when it does not choose)
    // The garment under the box and both variants' readable shares were measured (a box wholly
    // off the photo, or an unreadable photo or logo, is not: an Automatic box then prints the
    // variant for light garments).
    bool measured = false;
    QRgb garment = 0;
    double for_light_share = 0;
    double for_dark_share = 0;
    // The printed variant's share is under garment_contrast::LOW_CONTRAST_SHARE.
    bool low_contrast = false;

    // The printed variant's readable share.
    [[nodiscard]] double share() const
    {
        return variant == garment_contrast::Variant::ForLightGarments ? for_light_share
                                                                      : for_dark_share;
    }
    friend bool operator==(const BoxVariant &, const BoxVariant &) = default;
};

// One box's variant on the photo sampled as `photo`.
[[nodiscard]] BoxVariant choose_for_box(const PlacementData &box, const LogoVariantMap &variants,
                                        const PhotoSample &photo, LogoSamples &logos);

// Every box of a product, in order; the photo is decoded and sampled once, and only when a box's
// logo has variants.
[[nodiscard]] QList<BoxVariant> choose_for_product(const QString &photo_path,
                                                   const QList<PlacementData> &boxes,
                                                   const LogoVariantMap &variants,
                                                   LogoSamples &logos);
// The same from the photo already decoded (imaging::decode_photo), reading only the blocks under
// the boxes.
[[nodiscard]] QList<BoxVariant> choose_for_product(const imaging::Image &photo,
                                                   const QList<PlacementData> &boxes,
                                                   const LogoVariantMap &variants,
                                                   LogoSamples &logos);

// Whether any of `boxes` has a logo with variants.
[[nodiscard]] bool any_chooses(const QList<PlacementData> &boxes, const LogoVariantMap &variants);

// `boxes` with each logo replaced by the file its choice prints.
[[nodiscard]] QList<PlacementData> with_chosen_files(QList<PlacementData> boxes,
                                                     const QList<BoxVariant> &chosen);

// The variant's name as the window and the report give it ("light" or "dark"), and a box's
// low-contrast warning: "Low contrast: 42% of the logo reads on this garment (at least 60% is
// wanted)."
[[nodiscard]] QString variant_key(garment_contrast::Variant variant);
[[nodiscard]] QString low_contrast_text(const BoxVariant &chosen);

} // namespace variant_choice
