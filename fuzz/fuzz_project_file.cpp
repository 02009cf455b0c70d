// A project file from anywhere: read and checked; whatever is accepted is written again and must
// read back as the same document.

#include "fuzz_support.h"
#include "model/project_file.h"

#include <QByteArray>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    fuzz::start();
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString where = QStringLiteral("/fuzz/project.tarvolin");
    QString error;
    const std::optional<Project> project = project_file::from_json(bytes, where, &error);
    if (!project) {
        if (error.isEmpty())
            __builtin_trap(); // a refusal always says why
        return 0;
    }
    const std::optional<Project> again
            = project_file::from_json(project_file::to_json(*project, where), where, &error);
    if (!again || !(*again == *project))
        __builtin_trap(); // what was accepted survives a save and an open
    return 0;
}
