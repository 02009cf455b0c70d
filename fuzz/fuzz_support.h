#pragma once

// What every fuzz target shares: the program's libraries started once, and the input written to
// a file, since the image layer reads images by path.

#include <QString>

#include <cstddef>
#include <cstdint>

namespace fuzz {

// Starts Qt's core application object and libvips, once per process.
void start();

// Removes the input file's folder; the replay calls it before it ends.
void finish();

// Writes the input to this process's input file, named with `suffix` ("png", "jpg"...), and
// returns its path.
[[nodiscard]] QString input_file(const std::uint8_t *data, std::size_t size, const char *suffix);

// Whether the input starts like PostScript: EPS goes to Ghostscript, a separate program with its
// own time limit, which a fuzzing run should not start for every input.
[[nodiscard]] bool looks_like_postscript(const std::uint8_t *data, std::size_t size);

} // namespace fuzz

// libFuzzer's entry point, defined by each fuzz_<name>.cpp.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);
