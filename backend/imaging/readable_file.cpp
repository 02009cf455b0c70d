/*
 * Judges a path by stat()'s file type and then access(), without opening it, and returns a
 * translated reason or nothing; errno values for missing or forbidden paths become the same plain
 * sentences, and any other errno becomes Qt's text for it.
 */
#include "imaging/readable_file.h"

#include <QCoreApplication>
#include <QFile>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString tr_files(const char *text)
{
    return QCoreApplication::translate("files", text);
}

QString system_reason(int error)
{
    // ENOTDIR comes when some folder in the path is really a file, so it reads as a missing file.
    if (error == ENOENT || error == ENOTDIR)
        return tr_files("there is no such file");
    if (error == EACCES || error == EPERM)
        return tr_files("permission to read it is denied");
    return qt_error_string(error);
}

} // namespace

std::optional<QString> unreadable_reason(const QString &path)
{
    // An empty path gets the missing-file sentence without a call to stat().
    if (path.isEmpty())
        return tr_files("there is no such file");
    const QByteArray name = QFile::encodeName(path);
    // stat() follows links to what they name and opens nothing: a pipe is not waited on.
    struct stat info
    {
    };
    if (::stat(name.constData(), &info) != 0)
        return system_reason(errno);
    const mode_t type = info.st_mode & S_IFMT;
    if (type == S_IFDIR)
        return tr_files("it is a folder, not a file");
    if (type == S_IFIFO)
        return tr_files("it is a named pipe, not a regular file");
    if (type == S_IFCHR || type == S_IFBLK)
        return tr_files("it is a device, not a regular file");
    if (type == S_IFSOCK)
        return tr_files("it is a socket, not a regular file");
    if (type != S_IFREG)
        return tr_files("it is not a regular file");
    // Reached only by regular files; access() tests read permission for the process's real user.
    if (::access(name.constData(), R_OK) != 0)
        return system_reason(errno);
    return std::nullopt;
}
