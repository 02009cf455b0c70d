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

// How a product's preset pictures are made from its composite (the mockup of
// `geometries[source_of()]`): largest first (the first of equals), each from the smallest picture
// already made that is its size or at least `step` times larger each way, else from the
// composite. A smaller preset is made from a larger one only two or more times its size: a
// reduction by a factor of 2 to 3 costs about as much per output pixel as one by less, while a
// picture only a little larger saves nothing and would resample twice.
struct Making
{
    int preset = -1;
    // The preset whose picture this one is made from, or -1 for the composite; the same size as
    // that picture means it is that picture, unchanged.
    int from = -1;

    friend bool operator==(const Making &, const Making &) = default;
};
inline constexpr int MAKING_STEP = 2;
[[nodiscard]] QList<Making> making_order(const QList<Geometry> &geometries, int step = MAKING_STEP);

// The file's name relative to the output folder: the preset's folder, then its pattern with the
// product's `stem` (as the run names it apart), the run's suffix and the canvas's size.
[[nodiscard]] QString file_name(const OutputPreset &preset, const QString &stem,
                                const QString &suffix, QSize canvas);

} // namespace preset_geometry
