/*
 * Answers print-resolution questions about logo placements: which files a box prints, its size in
 * millimetres and the lowest effective dpi among its raster files, then turns low results into
 * readable lines per product. File headers pass through a cache shared by every caller, keyed by
 * path and checked against the file's size and modification time, so repeated asks about an
 * unchanged file skip reading it. box_facts does the work; low_resolution_reason and
 * low_resolution_boxes call it for each box and keep only a Low verdict.
 */
#include "export/print_checks.h"

#include "imaging/image.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>

#include <cmath>
#include <mutex>

namespace print_check {

namespace {

struct KnownSize
{
    qint64 bytes = -1;
    QDateTime modified;
    std::optional<QSize> size;
    bool postscript = false;
};

// What the file's header says, remembered while the file keeps its size and time: the canvas asks
// at every step of a drag.
std::optional<KnownSize> known_logo(const QString &path)
{
    // Function statics are initialised once by the language; the mutex guards every access to the
    // hash.
    static std::mutex mutex;
    static QHash<QString, KnownSize> known;
    const QFileInfo info(path);
    // A missing path or a directory gives nothing and is not cached.
    if (!info.isFile())
        return std::nullopt;
    {
        const std::lock_guard lock(mutex);
        const auto found = known.constFind(path);
        // A cached entry counts only while both the byte count and the modification time still
        // match.
        if (found != known.cend() && found->bytes == info.size()
            && found->modified == info.lastModified())
            return *found;
    }
    // The header is read outside the lock so one slow file does not block other callers; if two
    // miss at once, both read and the later insert replaces the earlier.
    const KnownSize read { info.size(), info.lastModified(), imaging::dimensions(path),
                           imaging::is_postscript(path) };
    const std::lock_guard lock(mutex);
    known.insert(path, read);
    return read;
}

} // namespace

std::optional<QSize> logo_pixels(const QString &path)
{
    const std::optional<KnownSize> known = known_logo(path);
    return known ? known->size : std::nullopt;
}

QStringList printed_files(const PlacementData &box, const LogoVariantMap &variants)
{
    if (box.logo_path.isEmpty())
        return {};
    // A logo without light and dark variants to choose between prints as itself.
    if (!variants.value(box.logo_path).chooses())
        return { box.logo_path };
    const QString light = variant_file(box.logo_path, variants, true);
    const QString dark = variant_file(box.logo_path, variants, false);
    switch (box.variant) {
    case VariantPin::Light: return { light };
    case VariantPin::Dark: return { dark };
    case VariantPin::Automatic: break;
    }
    // Automatic may print either variant, so both are checked unless they resolve to the same
    // file.
    return light == dark ? QStringList { light } : QStringList { light, dark };
}

std::optional<BoxFacts> box_facts(const PlacementData &box, const Calibration &calibration,
                                  const DpiThresholds &thresholds, const LogoVariantMap &variants)
{
    // Without pixels per millimetre no size or dpi can be given.
    const std::optional<double> scale = pixels_per_mm(calibration);
    if (!scale)
        return std::nullopt;
    BoxFacts facts;
    facts.size_mm = box_size_mm(box.size, *scale);
    facts.position = proof_position(box, calibration);
    const QStringList files = printed_files(box, variants);
    // With no logo, the facts hold only size and position; no file is checked.
    if (files.isEmpty())
        return facts;
    // Vector is assumed and cleared by the first raster file; vector and PostScript files add no
    // dpi.
    facts.vector = true;
    for (const QString &file : files) {
        const std::optional<KnownSize> logo = known_logo(file);
        if (is_vector_logo(file) || (logo && logo->postscript))
            continue;
        facts.vector = false;
        const std::optional<QSize> pixels = logo ? logo->size : std::nullopt;
        const std::optional<double> dpi
                = pixels ? effective_dpi(*pixels, box.size, *scale) : std::nullopt;
        // The lowest dpi and its file are kept: files at 250 and 180 dpi give 180. A raster file
        // with an unreadable size adds no dpi.
        if (dpi && (!facts.dpi || *dpi < *facts.dpi)) {
            facts.dpi = dpi;
            facts.file = file;
        }
    }
    if (facts.vector)
        return facts;
    // Raster files whose sizes all failed to read leave both dpi and verdict unset.
    if (facts.dpi)
        facts.verdict = dpi_verdict(*facts.dpi, thresholds);
    return facts;
}

QString low_resolution_reason(const PlacementData &box,
                              const std::optional<Calibration> &calibration,
                              const DpiThresholds &thresholds, const LogoVariantMap &variants)
{
    // An uncalibrated product or an empty box gives no reason.
    if (!calibration || box.logo_path.isEmpty())
        return {};
    const std::optional<BoxFacts> facts = box_facts(box, *calibration, thresholds, variants);
    if (!facts || facts->verdict != DpiVerdict::Low)
        return {};
    return QStringLiteral("%1 prints at %2, under %3")
            .arg(QFileInfo(facts->file).fileName(), dpi_text(*facts->dpi),
                 dpi_text(thresholds.low));
}

QStringList low_resolution_boxes(const PlacementStore &store,
                                 const QMap<QString, Calibration> &calibrations,
                                 const DpiThresholds &thresholds, const LogoVariantMap &variants)
{
    QStringList lines;
    for (auto product = store.cbegin(); product != store.cend(); ++product) {
        const auto calibration = calibrations.constFind(product.key());
        // Products without a calibration are skipped, since their boxes have no print size.
        if (calibration == calibrations.cend())
            continue;
        for (const PlacementData &box : product.value()) {
            const QString reason = low_resolution_reason(box, *calibration, thresholds, variants);
            // Each line names the product's file, the slot and the reason.
            if (!reason.isEmpty())
                lines.append(QStringLiteral("%1, slot %2: %3")
                                     .arg(QFileInfo(product.key()).fileName())
                                     .arg(box.slot_id)
                                     .arg(reason));
        }
    }
    return lines;
}

} // namespace print_check
