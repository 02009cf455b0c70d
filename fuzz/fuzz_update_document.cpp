// The update document a server sends: decoded, parsed, compared, its notes shortened and its
// download address judged.

#include "fuzz_support.h"
#include "shell/update_check.h"

#include <QByteArray>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    fuzz::start();
    const QByteArray body(reinterpret_cast<const char *>(data), qsizetype(size));
    const UpdateAnswer answer = read_update_answer(body, QStringLiteral("1.1"));
    (void)parse_version(answer.info.latest);
    (void)safe_download_url(answer.info.url);
    if (answer.kind == UpdateAnswer::Kind::Newer && answer.message.size() > 4 * MAX_SHOWN_NOTES)
        __builtin_trap(); // the notes shown are bounded, whatever the server sends
    return 0;
}
