#pragma once

// Private to the image layer: a photo decoded on a thread of its own, a little ahead of the rows
// its resampling asks for.
//
// A streamed JPEG is decoded in order, one strip at a time, by whichever thread of the pipeline
// asks first; the others wait for it. Given a thread of its own, the decoder runs on one core
// while the resampling, the layers and the encoder share the other.

#include <vips/vips8>

#include <functional>

namespace imaging::detail {

// `resample(rows)`, where `rows` are the photo's rows read in order by a thread of their own and
// held until no row of the result still to come can need them. `first_row_needed(k)` is the
// lowest row of the photo that rows k onwards of the result read (never more than the true one);
// it must not fall as k grows. Every pixel of the result must be asked for once, as an
// encoder or a copy into memory asks: rows of the photo are let go as rows of the result are
// handed on.
[[nodiscard]] vips::VImage
resampled_ahead(const vips::VImage &photo,
                const std::function<vips::VImage(const vips::VImage &)> &resample,
                const std::function<int(int)> &first_row_needed);

} // namespace imaging::detail
