#pragma once

// What a box prints as on a calibrated product: its size in millimetres, its place relative to
// the measured line, and the resolution its logo prints at with the verdict. The canvas's
// resolution mark, the product badges, the export summary and the proof sheets all read it here.

#include "model/placement.h"
#include "model/print_size.h"
#include "model/project.h"

#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>

namespace print_check {

struct BoxFacts
{
    QSizeF size_mm;
    std::optional<ProofPosition> position;
    bool vector = false; // an EPS logo: exempt from the resolution check
    std::optional<double> dpi; // a raster logo whose size is known
    std::optional<DpiVerdict> verdict;
    // The file `dpi` is of: the box's logo, or, when its logo has variants, the variant it may
    // print that prints at the lowest resolution.
    QString file;
};

// The files `box` may print: its logo's; for a logo with variants, the pinned variant's, or both
// the light and the dark variant's for an Automatic box (which one depends on the garment).
[[nodiscard]] QStringList printed_files(const PlacementData &box, const LogoVariantMap &variants);

// A raster logo's width and height in pixels from its file's header, remembered per path while
// the file keeps its size and time; nothing when it cannot be read. Safe from any thread.
[[nodiscard]] std::optional<QSize> logo_pixels(const QString &path);

// The facts of `box` on a product calibrated by `calibration`; nothing when the calibration
// gives no scale. Of the files the box may print (printed_files()), the resolution is the lowest
// any raster one prints at; the box is a vector print only when every one is EPS.
[[nodiscard]] std::optional<BoxFacts> box_facts(const PlacementData &box,
                                                const Calibration &calibration,
                                                const DpiThresholds &thresholds,
                                                const LogoVariantMap &variants = {});

// "acme.png prints at 120 dpi, under 150 dpi": why a box is marked; empty when it is not (no
// logo, a vector logo, no calibration, or at or above the low threshold).
[[nodiscard]] QString low_resolution_reason(const PlacementData &box,
                                            const std::optional<Calibration> &calibration,
                                            const DpiThresholds &thresholds,
                                            const LogoVariantMap &variants = {});

// Every box under the low threshold on the calibrated products of `store`, one line each:
// "tee-red.jpg, slot 2: acme.png prints at 120 dpi, under 150 dpi".
[[nodiscard]] QStringList low_resolution_boxes(const PlacementStore &store,
                                               const QMap<QString, Calibration> &calibrations,
                                               const DpiThresholds &thresholds,
                                               const LogoVariantMap &variants = {});

} // namespace print_check
