/*
 * Works out, for an output preset, the scale, mockup size, canvas size and offset from the photo's
 * size, plans the order in which a product's preset pictures are made, and names their files. `of`
 * handles the three sizing kinds. source_of and making_order compare the mockup areas of a list of
 * those geometries, so callers compute every preset's Geometry first, in preset order, and each
 * Making refers back to those positions.
 */
#include "export/preset_geometry.h"

#include "export/mockup_geometry.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace preset_geometry {

namespace {

// NaN or infinity gives 1; otherwise rounded to the nearest whole number and held between 1 and
// four times MAX_SIDE, so 0.4 gives 1 and 599.5 gives 600.
int rounded_side(double value)
{
    if (!std::isfinite(value))
        return 1;
    return int(std::clamp(std::lround(value), 1L, long(output_preset::MAX_SIDE) * 4));
}

} // namespace

Geometry of(const OutputPreset &preset, QSize photo, double export_scale)
{
    Geometry geometry;
    // A photo with no width or height gives the default Geometry, which avoids dividing by zero
    // below.
    if (photo.width() < 1 || photo.height() < 1)
        return geometry;
    const double w = photo.width();
    const double h = photo.height();
    switch (preset.sizing) {
    case OutputPreset::Sizing::ExportScale:
        geometry.scale = export_scale;
        geometry.mockup = mockup::scaled_base_size(photo, export_scale);
        geometry.canvas = geometry.mockup;
        break;
    case OutputPreset::Sizing::LongestSide: {
        const int side = preset.longest_side;
        // For a 4000 x 3000 photo and a side of 1200: scale 0.3, mockup 1200 x 900; upright at
        // 3000 x 4000 it gives 900 x 1200.
        geometry.scale = side / std::max(w, h);
        // The longest side is exactly as asked; the other keeps the photo's proportions.
        geometry.mockup = w >= h ? QSize(side, rounded_side(h * side / w))
                                 : QSize(rounded_side(w * side / h), side);
        geometry.canvas = geometry.mockup;
        break;
    }
    case OutputPreset::Sizing::Exact: {
        const double across = preset.width / w;
        const double down = preset.height / h;
        const bool inside = preset.fit == OutputPreset::Fit::Inside;
        // Photo 4000 x 3000 in a 1000 x 1000 canvas: across 0.25, down 0.333. Inside takes 0.25,
        // giving a mockup of 1000 x 750 at offset (0, 125). Fill takes 0.333, giving 1333 x 1000
        // at offset (-166, 0).
        geometry.scale = inside ? std::min(across, down) : std::max(across, down);
        // The side that decides the scale is the canvas's exactly; the other is rounded and
        // kept within (inside) or beyond (filling) the canvas.
        QSize mockup(rounded_side(w * geometry.scale), rounded_side(h * geometry.scale));
        if ((across <= down) == inside)
            mockup.setWidth(preset.width);
        else
            mockup.setHeight(preset.height);
        // Clamping catches the rounded side straying one pixel the wrong way across the canvas.
        if (inside)
            mockup = mockup.boundedTo(QSize(preset.width, preset.height));
        else
            mockup = mockup.expandedTo(QSize(preset.width, preset.height));
        geometry.mockup = mockup;
        geometry.canvas = QSize(preset.width, preset.height);
        // Centred; an odd pixel of margin goes to the right and bottom.
        geometry.offset = QPoint((preset.width - mockup.width()) / 2,
                                 (preset.height - mockup.height()) / 2);
        break;
    }
    }
    return geometry;
}

// The strict comparison keeps the first of equal areas; areas are multiplied in 64 bits so the
// product of two int sides cannot overflow. An empty list gives -1.
int source_of(const QList<Geometry> &geometries)
{
    int best = -1;
    for (int i = 0; i < geometries.size(); ++i) {
        const QSize size = geometries.at(i).mockup;
        if (best < 0
            || qint64(size.width()) * size.height() > qint64(geometries.at(best).mockup.width())
                            * geometries.at(best).mockup.height())
            best = i;
    }
    return best;
}

QList<Making> making_order(const QList<Geometry> &geometries, int step)
{
    const int source = source_of(geometries);
    if (source < 0)
        return {};
    const auto size_of = [&](int i) { return geometries.at(i).mockup; };
    const auto area = [](QSize s) { return qint64(s.width()) * s.height(); };
    QList<int> order(geometries.size());
    std::iota(order.begin(), order.end(), 0);
    // Largest area first; stable, so equal areas keep their order in `geometries`.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return area(size_of(a)) > area(size_of(b)); });
    QList<Making> steps;
    // The pictures made so far, by the preset that made them; -1 is the composite.
    QList<int> made { -1 };
    // The composite has the source preset's mockup size.
    const auto picture_size = [&](int maker) { return size_of(maker < 0 ? source : maker); };
    for (const int i : order) {
        const QSize size = size_of(i);
        int from = -1;
        for (const int candidate : made) {
            const QSize has = picture_size(candidate);
            // A picture of exactly the wanted size wins at once and is used unchanged.
            if (has == size) {
                from = candidate;
                break;
            }
            // Among pictures at least `step` times as large each way, the smallest wins. With step
            // 2, a composite of 4000 x 3000 and a made 2000 x 1500, a 1000 x 750 preset is made
            // from the 2000 x 1500 one.
            if (has.width() >= step * size.width() && has.height() >= step * size.height()
                && area(has) < area(picture_size(from)))
                from = candidate;
        }
        steps.append({ i, from });
        // Only a resampled picture joins `made`; an unchanged one is its source picture, already
        // listed. The source preset itself takes the composite unchanged.
        if (picture_size(from) != size)
            made.append(i);
    }
    return steps;
}

QString file_name(const OutputPreset &preset, const QString &stem, const QString &suffix,
                  QSize canvas)
{
    output_preset::Tokens tokens;
    tokens.name = stem;
    tokens.suffix = suffix;
    // The preset's name goes through file_name_part before it fills the {preset} token.
    tokens.preset = output_preset::file_name_part(preset.name);
    tokens.width = canvas.width();
    tokens.height = canvas.height();
    tokens.ext = output_preset::extension_of(preset.format);
    const QString name = output_preset::expand_pattern(preset.pattern, tokens);
    // The folder is joined with "/", so the result stays relative to the output folder.
    return preset.subfolder.isEmpty() ? name : preset.subfolder + QLatin1Char('/') + name;
}

} // namespace preset_geometry
