#pragma once

// Private to the image layer: libvips' Lanczos3 reduction across the rows of an 8-bit image,
// computed with vector instructions.
//
// libvips 8.14 reduces 8-bit pixels across a row one band and one tap at a time. Its integer
// weights are learned from libvips itself, once for each pair of widths: a probe with a single
// bright pixel every few columns shows each output pixel's weight of each input pixel exactly.
// The weights are checked on noise against libvips before they are used; when they do not give
// its pixels exactly, libvips reduces.

#include <vips/vips8>

#include <optional>

namespace imaging::detail {

// What `in.resize(width / in.width(), vscale 1, kernel lanczos3)` gives, for an 8-bit image
// reduced to more than a quarter of its width; none when the reduction is not one of those or its
// weights could not be learned exactly.
[[nodiscard]] std::optional<vips::VImage> reduced_across(const vips::VImage &in, int width);

} // namespace imaging::detail
