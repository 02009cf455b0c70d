// The Fabric finish's limits, and the planning of the bands of rows the printer holds: plain
// arithmetic on the layers' rectangles. The print's pixel work is in fabric_print.cpp, the photo
// streamed past the bands in fabric_reader.cpp.

#include "imaging/fabric.h"
#include "imaging/fabric_bands.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace imaging {

double fold_shift_limit(QSize print, double fabric)
{
    const int shorter = std::max(0, std::min(print.width(), print.height()));
    return std::clamp(fabric, 0.0, 1.0) * FABRIC_FOLD_SHIFT * shorter;
}

double fold_smoothing(QSize print)
{
    const int shorter = std::max(0, std::min(print.width(), print.height()));
    return std::max(1.0, FABRIC_SMOOTHING * shorter);
}

namespace detail {

namespace {

// The rows and columns of the photo a print at `rect` reads or writes: its rectangle, the
// margin its folds may move it by, and the reach of the smoothing around that. PreparedPrint
// reads nothing outside it.
QRect reach_of(const QRect &rect, const PrintFinish &finish, const QRect &bounds)
{
    const double strength = std::clamp(finish.fabric, 0.0, 1.0);
    const double shift = fold_shift_limit(rect.size(), strength);
    const int margin = shift > 0.0 ? int(std::ceil(shift)) + 1 : 0;
    const int pad = strength > 0.0 ? int(std::ceil(3.0 * fold_smoothing(rect.size()))) + 2 : 0;
    return rect.adjusted(-margin - pad, -margin - pad, margin + pad, margin + pad) & bounds;
}

} // namespace

QRect rect_of(const Layer &layer)
{
    const QSize size = !layer.fitted.isEmpty() ? layer.fitted
            : layer.pending.valid()            ? layer.size
                                               : layer.image.size();
    return { layer.x, layer.y, size.width(), size.height() };
}

bool rows_meet(const QRect &rect, int top, int bottom)
{
    return !rect.isEmpty() && rect.top() < bottom && rect.bottom() + 1 > top;
}

std::vector<Band> bands_of(const QList<Layer> &layers, const QRect &bounds)
{
    std::vector<std::pair<int, int>> rows;
    for (const Layer &layer : layers) {
        if (layer.finish.is_flat() || (!layer.pending.valid() && layer.image.is_null()))
            continue;
        const QRect reach = reach_of(rect_of(layer), layer.finish, bounds);
        if (!reach.isEmpty())
            rows.emplace_back(reach.top(), reach.bottom() + 1);
    }
    // Flat layers sharing a row with a band join it, and it grows to all their rows; bands that
    // then meet become one.
    for (bool grew = true; grew;) {
        grew = false;
        std::sort(rows.begin(), rows.end());
        std::vector<std::pair<int, int>> merged;
        for (const auto &run : rows) {
            if (!merged.empty() && run.first <= merged.back().second)
                merged.back().second = std::max(merged.back().second, run.second);
            else
                merged.push_back(run);
        }
        rows = merged;
        for (auto &run : rows)
            for (const Layer &layer : layers) {
                const QRect rect = rect_of(layer) & bounds;
                if (!layer.finish.is_flat() || !rows_meet(rect, run.first, run.second))
                    continue;
                const int top = std::min(run.first, rect.top());
                const int bottom = std::max(run.second, rect.bottom() + 1);
                if (top != run.first || bottom != run.second) {
                    run = { top, bottom };
                    grew = true;
                }
            }
    }
    std::vector<Band> bands;
    for (const auto &[top, bottom] : rows) {
        Band band { top, bottom, {} };
        for (const Layer &layer : layers)
            if ((layer.pending.valid() || !layer.image.is_null())
                && rows_meet(rect_of(layer) & bounds, top, bottom))
                band.layers.append(layer);
        bands.push_back(std::move(band));
    }
    return bands;
}

} // namespace detail
} // namespace imaging
