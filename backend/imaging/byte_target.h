#pragma once

// Private to the image layer: encoders that hand their bytes to a ByteSink.

#include "imaging/compose.h"

#include <vips/vips8>

namespace imaging::detail {

// A target that hands what the encoder writes to `sink`: the file is made where it is going
// rather than in a buffer of libvips' that is copied on. `sink` must outlive the target.
[[nodiscard]] vips::VTarget target_for(const ByteSink *sink);

} // namespace imaging::detail
