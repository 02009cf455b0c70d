// The canvas's decoder: strict first, then what a damaged file still shows; a logo preview at
// reduced size.

#include "fuzz_support.h"
#include "imaging/display_read.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    fuzz::start();
    if (fuzz::looks_like_postscript(data, size))
        return 0;
    const QString path = fuzz::input_file(data, size, "png");
    QString error;
    QString damage;
    (void)imaging::read_for_display(path, &error, {}, &damage);
    (void)imaging::read_for_display(path, &error, { imaging::Role::Logo, 64 }, &damage);
    return 0;
}
