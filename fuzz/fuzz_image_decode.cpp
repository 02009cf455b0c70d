// The export's decoder: strict, as a photo and as a logo (EPS goes nowhere: no Ghostscript).

#include "fuzz_support.h"
#include "imaging/image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    fuzz::start();
    const QString path = fuzz::input_file(data, size, "jpg");
    imaging::DecodeOptions options;
    options.ghostscript = QStringLiteral("/nonexistent/gs");
    options.role = (size % 2) ? imaging::Role::Logo : imaging::Role::Photo;
    QString error;
    if (const auto image = imaging::decode(path, &error, options))
        (void)image->to_qimage();
    return 0;
}
