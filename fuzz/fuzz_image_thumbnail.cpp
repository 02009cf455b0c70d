// The lists' decoder: reduced size, Qt's JPEG reader or libvips' shrink-on-load.

#include "fuzz_support.h"
#include "imaging/display_read.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    fuzz::start();
    if (fuzz::looks_like_postscript(data, size))
        return 0;
    // Named by the first byte's guess, as the lists see files named by their users.
    const char *suffix = size > 0 && data[0] == 0xFF ? "jpg"
            : size > 0 && data[0] == 'R'             ? "webp"
                                                     : "png";
    (void)imaging::read_thumbnail(fuzz::input_file(data, size, suffix), 48);
    return 0;
}
