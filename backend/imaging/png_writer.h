#pragma once

// Private to the image layer: the PNG encoder of the output presets. A full-size PNG through
// libvips' encoder took over a second for 20 megapixels; this one filters each row against the
// row above, codes the bytes with Huffman codes of their own counts (runs of one byte as
// repeats), and codes bands of rows on every core at once. The file is the same whatever the
// number of threads.

#include "imaging/compose.h"

#include <vips/vips8>

#include <cstdint>
#include <string_view>
#include <vector>

namespace imaging::detail {

// Writes `image` (8 bits, 1 to 4 bands: grey, grey and alpha, RGB, RGBA) as a PNG into `sink`,
// with the colour profile `icc` (none when empty; colour pictures only) and `dpi` as its
// resolution. False when the sink
// refused; a failure to make the pixels throws vips::VError.
[[nodiscard]] bool write_png(const vips::VImage &image, int dpi, std::string_view icc,
                             const ByteSink &sink);

// Code lengths of at most `max_bits` for symbols counted `counts` (a zero count gives no code),
// as short as the limit allows: the lengths of a complete prefix code whenever two or more
// symbols are counted; one counted symbol gets length 1.
[[nodiscard]] std::vector<std::uint8_t>
limited_code_lengths(const std::vector<std::uint32_t> &counts, int max_bits);

} // namespace imaging::detail
