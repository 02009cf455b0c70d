#pragma once

// Private to the image layer: EPS logos, rasterised by Ghostscript's `gs` program in a process of
// its own.

#include "imaging/image.h"

#include <QRectF>

namespace imaging::detail {

// The longest side an EPS is ever rasterised to, whatever a caller or the file asks for.
inline constexpr int EPS_MAX_SIDE = 12000;

// Whether the file starts like PostScript (plain, or the binary EPS header with a preview).
[[nodiscard]] bool looks_like_postscript(const QString &path);

// The page area of an EPS in points, from %%HiResBoundingBox when present and sensible, else
// %%BoundingBox; no value when neither is usable.
[[nodiscard]] std::optional<QRectF> bounding_box(const QByteArray &postscript);

// The raster size and resolution an EPS page of `box` points is rendered at so that its longer
// side has `longer_side` pixels, within EPS_MAX_SIDE and a sane resolution.
struct EpsRaster
{
    QSize size;
    double dpi = 72.0;
};
[[nodiscard]] EpsRaster eps_raster(const QRectF &box, int longer_side);

[[nodiscard]] std::optional<Image> render_eps(const QString &path, QString *error,
                                              const DecodeOptions &options);
[[nodiscard]] std::optional<QSize> eps_dimensions(const QString &path, QString *error);

} // namespace imaging::detail
