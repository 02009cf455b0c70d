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
    static std::mutex mutex;
    static QHash<QString, KnownSize> known;
    const QFileInfo info(path);
    if (!info.isFile())
        return std::nullopt;
    {
        const std::lock_guard lock(mutex);
        const auto found = known.constFind(path);
        if (found != known.cend() && found->bytes == info.size()
            && found->modified == info.lastModified())
            return *found;
    }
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

std::optional<BoxFacts> box_facts(const PlacementData &box, const Calibration &calibration,
                                  const DpiThresholds &thresholds)
{
    const std::optional<double> scale = pixels_per_mm(calibration);
    if (!scale)
        return std::nullopt;
    BoxFacts facts;
    facts.size_mm = box_size_mm(box.size, *scale);
    facts.position = proof_position(box, calibration);
    if (box.logo_path.isEmpty())
        return facts;
    const std::optional<KnownSize> logo = known_logo(box.logo_path);
    facts.vector = is_vector_logo(box.logo_path) || (logo && logo->postscript);
    if (facts.vector)
        return facts;
    if (const std::optional<QSize> pixels = logo ? logo->size : std::nullopt) {
        facts.dpi = effective_dpi(*pixels, box.size, *scale);
        if (facts.dpi)
            facts.verdict = dpi_verdict(*facts.dpi, thresholds);
    }
    return facts;
}

QString low_resolution_reason(const PlacementData &box,
                              const std::optional<Calibration> &calibration,
                              const DpiThresholds &thresholds)
{
    if (!calibration || box.logo_path.isEmpty())
        return {};
    const std::optional<BoxFacts> facts = box_facts(box, *calibration, thresholds);
    if (!facts || facts->verdict != DpiVerdict::Low)
        return {};
    return QStringLiteral("%1 prints at %2, under %3")
            .arg(QFileInfo(box.logo_path).fileName(), dpi_text(*facts->dpi),
                 dpi_text(thresholds.low));
}

QStringList low_resolution_boxes(const PlacementStore &store,
                                 const QMap<QString, Calibration> &calibrations,
                                 const DpiThresholds &thresholds)
{
    QStringList lines;
    for (auto product = store.cbegin(); product != store.cend(); ++product) {
        const auto calibration = calibrations.constFind(product.key());
        if (calibration == calibrations.cend())
            continue;
        for (const PlacementData &box : product.value()) {
            const QString reason = low_resolution_reason(box, *calibration, thresholds);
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
