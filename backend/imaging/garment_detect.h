#pragma once

// Finding the garment in a studio product photo: its bounding box and its mask, from a copy of the
// photo brought down to a few hundred pixels.
//
// The backdrop is a smooth surface, not one colour: a low-order polynomial in each Lab channel is
// fitted to the photo's border (robustly, so a sleeve or a hem that reaches the edge is left out),
// then fitted again to every pixel not taken as garment, so a sweep or a vignette is backdrop in
// the middle of the photo too. Each pixel's colour difference from that surface is thresholded
// against the border's own grain, and sharp steps between neighbours are taken too (a white
// garment on white differs little inside but shows its outline and seams). A soft, low-chroma
// darkening reached from the backdrop without a sharp step (the shadow under a hem, a drop
// shadow) is peeled off again; folds and seams are closed, holes filled unless they are backdrop
// through and through (a bag's handle), and the largest region is the garment, if its outline
// shows an edge. Pure functions on pixels already decoded, so they run on any thread.

#include <QImage>
#include <QRect>
#include <QRectF>

#include <optional>

namespace garment_detect {

// The longest side the photo is brought down to before it is searched.
inline constexpr int SEARCH_SIDE = 320;

struct Found
{
    // The garment's box as fractions of the photo (0 to 1 each way).
    QRectF box;
    // The share of the searched picture the garment's region covers.
    double coverage = 0;
    // The garment's region on the searched picture (Format_Grayscale8, 255 inside, 0 outside).
    QImage mask;
};

// The garment in `photo` (any size; it is brought down to SEARCH_SIDE first); no value when the
// border is no plain backdrop, nothing stands out from it clearly enough, or the region found is
// too small or fills the photo (then the whole photo stands for the garment).
[[nodiscard]] std::optional<Found> find_garment(const QImage &photo);

// The search itself on a picture already brought down: the box in its pixels, and the region when
// `mask` is given.
[[nodiscard]] std::optional<QRect> garment_box(const QImage &small, QImage *mask = nullptr);

} // namespace garment_detect
