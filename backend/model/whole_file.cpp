#include "model/whole_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

QString tr_file(const char *text)
{
    return QCoreApplication::translate("files", text);
}

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

// Free bytes for an unprivileged writer in the file system holding `folder`, if it can be told.
std::optional<qint64> free_bytes(const QString &folder)
{
    struct statvfs stats
    {
    };
    if (::statvfs(encoded(folder).constData(), &stats) != 0)
        return std::nullopt;
    return qint64(stats.f_bavail) * qint64(stats.f_frsize);
}

// What the type bits of a file that is not a regular one make it, for a sentence.
QString kind_of(mode_t mode)
{
    if (S_ISDIR(mode))
        return tr_file("a folder");
    if (S_ISFIFO(mode))
        return tr_file("a named pipe");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return tr_file("a device");
    if (S_ISSOCK(mode))
        return tr_file("a socket");
    return tr_file("a special file");
}

// The system's reason behind a failed write of the save file, where Qt tells it: it reports a
// full disk as a ResourceError, and any other write error with the system's own words.
std::optional<int> error_number_of(const QFileDevice &file)
{
    if (file.error() == QFileDevice::ResourceError)
        return ENOSPC;
    const QString said = file.errorString();
    for (const int known : { EDQUOT, EIO, EFBIG, EROFS, EACCES, EPERM }) {
        if (said == qt_error_string(known))
            return known;
    }
    return std::nullopt;
}

// Why `path` could not be written, in a sentence for the user. The folder is looked at first: a
// missing or read-only folder says more than the error of the write. `error_number` is the
// system's reason where it is known; otherwise the free space and then Qt's words (QSaveFile
// reports several failures only as "Unknown error").
QString describe_failure(const QString &path, std::optional<int> error_number,
                         const QString &qt_reason, qint64 needed, const QString &folder_noun)
{
    const QFileInfo target(path);
    const QString folder = target.absolutePath();
    const QFileInfo folder_info(folder);
    if (!folder_info.exists())
        return tr_file("The %1 does not exist: %2").arg(folder_noun, folder);
    if (!folder_info.isDir())
        return tr_file("The %1 is not a folder: %2").arg(folder_noun, folder);
    if (::access(encoded(folder).constData(), W_OK) != 0) {
        if (errno == EROFS)
            return tr_file("The %1 %2 is on a read-only file system.").arg(folder_noun, folder);
        return tr_file("Permission denied: the %1 %2 cannot be written to.")
                .arg(folder_noun, folder);
    }
    if (const std::optional<QString> problem = not_replaceable_problem(path))
        return *problem;
    if (error_number == ENOSPC)
        return tr_file("No space left on device: %1 could not be written.").arg(path);
    if (error_number == EDQUOT)
        return tr_file("Disk quota exceeded: %1 could not be written.").arg(path);
    if (error_number)
        return tr_file("%1 could not be written: %2").arg(path, system_reason(*error_number));
    // A file system block of slack: the last partial block counts as used.
    const std::optional<qint64> available = free_bytes(folder);
    if (available && *available < needed + 4096)
        return tr_file("No space left on device: %1 could not be written.").arg(path);
    QString reason = qt_reason;
    if (reason.isEmpty() || reason == QLatin1String("Unknown error"))
        reason = tr_file("the system gave no reason");
    return tr_file("%1 could not be written: %2").arg(path, reason);
}

} // namespace

QString system_reason(int error_number)
{
    QString reason = qt_error_string(error_number);
    // Inside a sentence: "read-only file system", but "EOF" or "I/O" as they are.
    if (reason.size() > 1 && reason.at(0).isUpper() && !reason.at(1).isUpper())
        reason[0] = reason.at(0).toLower();
    return reason;
}

std::optional<QString> not_replaceable_problem(const QString &path)
{
    const QByteArray name = encoded(path);
    struct stat own
    {
    };
    if (::lstat(name.constData(), &own) != 0 || S_ISREG(own.st_mode))
        return std::nullopt; // nothing there yet, or a regular file
    if (!S_ISLNK(own.st_mode))
        return tr_file("%1 is %2, not a regular file, so it is not replaced.")
                .arg(path, kind_of(own.st_mode));
    // A link is followed as writing follows it (stat() looks at the type, it opens nothing); one
    // that leads nowhere yet makes its target.
    struct stat reached
    {
    };
    if (::stat(name.constData(), &reached) != 0 || S_ISREG(reached.st_mode))
        return std::nullopt;
    return tr_file("%1 is a link to %2, not to a regular file, so it is not replaced.")
            .arg(path, kind_of(reached.st_mode));
}

std::optional<QString> make_folder(const QString &folder)
{
    const QString absolute = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    // The first folder that is missing, from the top down; each made with its own reason.
    qsizetype at = 0;
    while (at >= 0) {
        at = absolute.indexOf(QLatin1Char('/'), at + 1);
        const QString step = at < 0 ? absolute : absolute.left(at);
        if (::mkdir(encoded(step).constData(), 0777) == 0 || errno == EEXIST)
            continue;
        const int error_number = errno;
        // An existing folder above that we may not list or write: what is below may exist.
        struct stat info
        {
        };
        if (::stat(encoded(step).constData(), &info) == 0 && S_ISDIR(info.st_mode))
            continue;
        return system_reason(error_number);
    }
    struct stat info
    {
    };
    if (::stat(encoded(absolute).constData(), &info) != 0)
        return system_reason(errno);
    if (!S_ISDIR(info.st_mode))
        return system_reason(ENOTDIR);
    return std::nullopt;
}

std::optional<QString> writing_refused_reason(const QString &folder)
{
    if (::access(encoded(folder).constData(), W_OK | X_OK) == 0)
        return std::nullopt;
    return system_reason(errno);
}

std::optional<QString> write_whole_file(const QString &path, const QByteArray &bytes,
                                        const QString &folder_noun, const WholeFileOptions &options)
{
    WholeFileWriter writer(path, folder_noun, options);
    // An empty file is still made.
    if (!writer.write(bytes.constData(), bytes.size()))
        return writer.failure();
    return writer.commit();
}

WholeFileWriter::WholeFileWriter(const QString &path, const QString &folder_noun,
                                 const WholeFileOptions &options)
    : path(path), folder_noun(folder_noun), options(options), file(path)
{
    // QSaveFile writes a temporary file beside the target and renames it over the target only
    // once every byte is on disk; on any failure it removes the temporary file.
    file.setDirectWriteFallback(false);
}

QFileDevice &WholeFileWriter::device()
{
    if (unsynced)
        return *unsynced;
    return file;
}

bool WholeFileWriter::is_open() const
{
    return unsynced ? unsynced->isOpen() : file.isOpen();
}

bool WholeFileWriter::open(qint64 first_length)
{
    if (is_open())
        return true;
    // A device, a named pipe or a folder under the name is never replaced by a regular file.
    if ((problem = not_replaceable_problem(path)))
        return false;
    if (!options.follow_links && QFileInfo(path).isSymLink()) {
        problem = tr_file("%1 is a link, so it is not replaced.").arg(path);
        return false;
    }
    if (options.sync) {
        if (!file.open(QIODevice::WriteOnly)) {
            problem = describe_failure(path, std::nullopt, file.errorString(), first_length,
                                       folder_noun);
            return false;
        }
    } else {
        // QSaveFile syncs whatever it commits; a cache's file is renamed by hand instead.
        unsynced = std::make_unique<QTemporaryFile>(path + QStringLiteral(".XXXXXX"));
        if (!unsynced->open()) {
            problem = describe_failure(path, std::nullopt, unsynced->errorString(), first_length,
                                       folder_noun);
            unsynced.reset();
            return false;
        }
    }
    if (options.permissions && !device().setPermissions(*options.permissions)) {
        fail(std::nullopt, first_length);
        return false;
    }
    return true;
}

void WholeFileWriter::fail(std::optional<int> error_number, qint64 needed)
{
    if (!error_number)
        error_number = error_number_of(device());
    problem = describe_failure(path, error_number, device().errorString(), needed, folder_noun);
    cancel();
}

bool WholeFileWriter::write(const char *data, qint64 length)
{
    if (problem || !open(length))
        return false;
    if (length > 0 && device().write(data, length) != length) {
        fail(std::nullopt, written + length);
        return false;
    }
    written += length;
    return true;
}

std::optional<QString> WholeFileWriter::commit()
{
    if (problem) {
        cancel();
        return problem;
    }
    if (!open(0))
        return problem;
    // QSaveFile would rename a file whose last buffered bytes never reached the disk, and it
    // ignores a failed sync: the flush and the sync are checked here, before the rename, so a
    // full disk (ENOSPC, EDQUOT) or a failing one (EIO) keeps the earlier file.
    if (!device().flush()) {
        fail(std::nullopt, written);
        return problem;
    }
    if (options.sync && ::fsync(device().handle()) != 0) {
        fail(errno, written);
        return problem;
    }
    if (unsynced) {
        if (::rename(encoded(unsynced->fileName()).constData(), encoded(path).constData()) != 0) {
            fail(errno, written);
            return problem;
        }
        unsynced->setAutoRemove(false);
        unsynced.reset();
        return std::nullopt;
    }
    if (!file.commit())
        problem = describe_failure(path, error_number_of(file), file.errorString(), written,
                                   folder_noun);
    return problem;
}

void WholeFileWriter::cancel()
{
    if (unsynced)
        unsynced.reset(); // removes its file
    else if (file.isOpen())
        file.cancelWriting();
}
