#pragma once

// Rendering one mockup: the product scaled, each assigned logo fitted into its box, turned and
// composited at the box's centre, the result encoded as JPEG and written into the output folder.
// Nothing here touches a widget, so a mockup can be rendered on any thread.

#include "export/mockup_geometry.h"
#include "export/mockup_writer.h"
#include "export/variant_choice.h"
#include "imaging/fabric.h"
#include "imaging/image.h"
#include "imaging/photo_buffers.h"
#include "model/output_preset.h"
#include "model/placement.h"

#include <QHash>
#include <QList>
#include <QPoint>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace mockup {

// Logos decoded and fitted for one export run: the same logo on the same box is usually on every
// product, and preparing it costs as much as a quarter of a mockup. Shared by the run's jobs;
// safe to use from any thread.
class LogoCache
{
public:
    // The logo decoded; throws std::runtime_error with a sentence for the user. Unless `keep`,
    // a logo decoded here is not kept for later calls.
    [[nodiscard]] imaging::Image decoded(const QString &path, int longest_target_side,
                                         bool keep = true);
    // The size decoded() gives, from the file's header where that tells it (no pixels decoded).
    [[nodiscard]] QSize decoded_size(const QString &path, int longest_target_side);
    // The logo fitted to `size` and turned by `rotation` (degrees clockwise), made by `make` the
    // first time.
    [[nodiscard]] imaging::Image prepared(const QString &path, QSize size, double rotation,
                                          const std::function<imaging::Image()> &make);
    // The same, split for a render that makes the logo on another thread: what is kept under
    // `key` (from prepared_key), and keeping what was made.
    [[nodiscard]] std::optional<imaging::Image> find_prepared(const QString &key);
    void keep_prepared(const QString &key, const imaging::Image &image);
    [[nodiscard]] static QString prepared_key(const QString &path, QSize size, double rotation);

private:
    void remember(QHash<QString, imaging::Image> &map, const QString &key,
                  const imaging::Image &image);

    std::mutex mutex;
    QHash<QString, imaging::Image> decoded_logos;
    QHash<QString, imaging::Image> prepared_logos;
    qint64 bytes = 0;
};

struct Job
{
    QString shirt_path;
    QList<PlacementData> placements; // in stored order; later logos go over earlier ones
    QString output_dir;
    double scale = 1.0;
    int quality = 95;
    QString suffix = QString::fromLatin1(DEFAULT_SUFFIX);
    // The mockup's file name in the output folder; empty: "{stem}_{suffix}.jpg".
    QString output_name;
    // Logos already prepared in this run; none: the job prepares its own and keeps none of them
    // (an enlarged Flat logo is then resized strip by strip as the photo reaches it).
    std::shared_ptr<LogoCache> logos;
    // The mockup's size; empty: the photo's at `scale`.
    QSize base_size;
    // Output presets: one file per preset instead of the plain mockup, named by `preset_names`
    // (relative to the output folder, in the same order).
    QList<OutputPreset> presets;
    QStringList preset_names;
    // The project's logo variants: a box whose logo has some prints the one its pin names or
    // variant_choice picks from the photo (sampled once per product), with logo samples kept in
    // `variant_samples` for the run when given. `chosen`, when set, hears every box's choice, in
    // the order of `placements`, before the product is rendered.
    LogoVariantMap variants;
    std::shared_ptr<variant_choice::LogoSamples> variant_samples;
    std::function<void(const QList<variant_choice::BoxVariant> &)> chosen;
    // The memory a photo is decoded into whole when a box's variant is chosen from its pixels,
    // kept for the run's next product when given.
    std::shared_ptr<imaging::PhotoBuffers> photo_buffers;
};

// The job's boxes with each logo that has variants replaced by the file its choice prints (and
// `job.chosen` told); the boxes as they are when no logo has variants.
[[nodiscard]] QList<PlacementData> printed_placements(const Job &job);

// One logo ready to go on the base: fitted, turned, and where its top-left corner lands.
struct PlacedLogo
{
    imaging::Image image;
    QPoint corner;
};

// Everything decided before the product's pixels are touched.
struct Plan
{
    QSize base_size;
    QList<PlacedLogo> logos;
};

// How the image layer prints a box's logo: its finish and strength, and its opacity.
[[nodiscard]] imaging::PrintFinish print_finish(const PrintSettings &print);

// The failures below throw std::runtime_error with a sentence for the user.

// Reads the product's size and prepares every logo of the job.
[[nodiscard]] Plan plan_mockup(const Job &job);

// The finished mockup as RGB pixels, before encoding.
[[nodiscard]] imaging::Image render_mockup_image(const Job &job);

// The composite a product's output presets are made from (imaging::compose_for_outputs()): the
// photo at the job's scale and base size, in sRGB, its transparency kept, the logos printed.
[[nodiscard]] imaging::Image render_output_composite(const Job &job);

// Renders the job's product once and writes one file per preset of the job, each brought to its
// preset's size from that one composite; returns their paths in the presets' order. A preset's
// folder is made when missing. Without a `write`, each file is written as it is encoded, whole or
// not at all; with one, its bytes are handed over in one piece.
QStringList render_preset_files(const Job &job, const FileWriter &write = {});

// Renders, encodes and writes the job's output name ("{stem}_{suffix}.jpg" unless given) into the
// output folder; returns its path.
// Without a `write`, the file is written as it is encoded, whole or not at all, as
// write_whole_file() writes it; with one, the encoded bytes are handed to it in one piece.
QString render_mockup_file(const Job &job, const FileWriter &write = {});

} // namespace mockup
