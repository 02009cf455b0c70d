#include "model/whole_file.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

QString tr_file(const char *text)
{
    return QCoreApplication::translate("files", text);
}

// Free bytes for an unprivileged writer in the file system holding `folder`, if it can be told.
std::optional<qint64> free_bytes(const QString &folder)
{
    struct statvfs stats
    {
    };
    if (::statvfs(QFile::encodeName(folder).constData(), &stats) != 0)
        return std::nullopt;
    return qint64(stats.f_bavail) * qint64(stats.f_frsize);
}

// QSaveFile reports a full disk and several other failures only as "Unknown error"; the folder
// itself usually says what went wrong.
QString describe_failure(const QString &path, const QSaveFile &file, qint64 needed,
                         const QString &folder_noun)
{
    const QFileInfo target(path);
    const QString folder = target.absolutePath();
    const QFileInfo folder_info(folder);
    if (!folder_info.exists())
        return tr_file("The %1 does not exist: %2").arg(folder_noun, folder);
    if (!folder_info.isDir())
        return tr_file("The %1 is not a folder: %2").arg(folder_noun, folder);
    if (::access(QFile::encodeName(folder).constData(), W_OK) != 0) {
        if (errno == EROFS)
            return tr_file("The %1 %2 is on a read-only file system.").arg(folder_noun, folder);
        return tr_file("Permission denied: the %1 %2 cannot be written to.")
                .arg(folder_noun, folder);
    }
    if (target.exists() && !target.isFile())
        return tr_file("%1 exists and is not a file, so it cannot be replaced.").arg(path);
    // A file system block of slack: the last partial block counts as used.
    const std::optional<qint64> available = free_bytes(folder);
    if (available && *available < needed + 4096)
        return tr_file("No space left on device: %1 could not be written.").arg(path);
    QString reason = file.errorString();
    if (reason.isEmpty() || reason == QLatin1String("Unknown error"))
        reason = tr_file("the system gave no reason");
    return tr_file("%1 could not be written: %2").arg(path, reason);
}

} // namespace

std::optional<QString> write_whole_file(const QString &path, const QByteArray &bytes,
                                        const QString &folder_noun)
{
    WholeFileWriter writer(path, folder_noun);
    // An empty file is still made.
    if (!writer.write(bytes.constData(), bytes.size()))
        return writer.failure();
    return writer.commit();
}

WholeFileWriter::WholeFileWriter(const QString &path, const QString &folder_noun)
    : path(path), folder_noun(folder_noun), file(path)
{
    // QSaveFile writes a temporary file beside the target and renames it over the target only
    // once every byte is on disk; on any failure it removes the temporary file.
    file.setDirectWriteFallback(false);
}

bool WholeFileWriter::open(qint64 first_length)
{
    if (file.isOpen())
        return true;
    if (file.open(QIODevice::WriteOnly))
        return true;
    problem = describe_failure(path, file, first_length, folder_noun);
    return false;
}

bool WholeFileWriter::write(const char *data, qint64 length)
{
    if (problem || !open(length))
        return false;
    if (length > 0 && file.write(data, length) != length) {
        problem = describe_failure(path, file, written + length, folder_noun);
        file.cancelWriting();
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
    if (!file.commit())
        problem = describe_failure(path, file, written, folder_noun);
    return problem;
}

void WholeFileWriter::cancel()
{
    if (file.isOpen())
        file.cancelWriting();
}
