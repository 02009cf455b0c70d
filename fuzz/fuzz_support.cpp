#include "fuzz_support.h"

#include "imaging/image.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstring>

namespace fuzz {

namespace {

// Made on first use and left to the end of the process: destroyed among the static objects at
// exit, Qt's objects would outlive what they need.
QTemporaryDir *input_folder = nullptr;

QTemporaryDir &folder()
{
    if (!input_folder)
        input_folder = new QTemporaryDir;
    return *input_folder;
}

} // namespace

void start()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "tarvolin-fuzz";
    static char *argv[] = { name, nullptr };
    new QCoreApplication(argc, argv); // lives as long as the process
    imaging::initialise();
}

void finish()
{
    delete input_folder;
    input_folder = nullptr;
}

QString input_file(const std::uint8_t *data, std::size_t size, const char *suffix)
{
    const QString path = folder().filePath(QStringLiteral("input.") + QLatin1String(suffix));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    return path;
}

bool looks_like_postscript(const std::uint8_t *data, std::size_t size)
{
    return (size >= 2 && std::memcmp(data, "%!", 2) == 0)
            || (size >= 4 && std::memcmp(data, "\xC5\xD0\xD3\xC6", 4) == 0);
}

} // namespace fuzz
