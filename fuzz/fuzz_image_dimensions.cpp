// The header read every list, aspect-locked drag and export starts with.

#include "fuzz_support.h"
#include "imaging/image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    fuzz::start();
    const QString path = fuzz::input_file(data, size, "png");
    QString error;
    (void)imaging::dimensions(path, &error);
    (void)imaging::accepted_dimensions(path, imaging::Role::Logo, &error);
    return 0;
}
