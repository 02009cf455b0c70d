#pragma once

// Where an output preset's picture comes from and how large its file is: the mockup brought to
// the preset's size, then placed on its canvas (fitted inside: centred on the background;
// filling: centred and cropped). Free functions, no pixels.

#include "model/output_preset.h"

#include <QList>
#include <QPoint>
#include <QSize>
#include <QString>

namespace preset_geometry {

struct Geometry
{
    // The mockup's size against the photo's (as the export scale is).
    double scale = 1.0;
    // The mockup at the preset's size, and the file's picture it is placed on at `offset` (its
    // top-left corner; negative where a filling mockup is cropped).
    QSize mockup;
    QSize canvas;
    QPoint offset;

    friend bool operator==(const Geometry &, const Geometry &) = default;
};

// The geometry of `preset` for a photo of `photo` pixels (as decoded, turned upright) exported at
// `export_scale`. A preset sized by the export scale gives the plain mockup's size exactly.
[[nodiscard]] Geometry of(const OutputPreset &preset, QSize photo, double export_scale);

// The position in `geometries` of the one every other is made from: the largest mockup (the
// first of equals). -1 for none.
[[nodiscard]] int source_of(const QList<Geometry> &geometries);

// The file's name relative to the output folder: the preset's folder, then its pattern with the
// product's `stem` (as the run names it apart), the run's suffix and the canvas's size.
[[nodiscard]] QString file_name(const OutputPreset &preset, const QString &stem,
                                const QString &suffix, QSize canvas);

} // namespace preset_geometry
