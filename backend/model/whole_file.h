#pragma once

// Writing a file whole or not at all: the bytes reach the final path only once every one of them
// is on disk, and a failure leaves the file that was there before as it was.

#include <QByteArray>
#include <QFileDevice>
#include <QSaveFile>
#include <QString>
#include <QTemporaryFile>

#include <memory>
#include <optional>

// How a whole file is written beyond its bytes.
struct WholeFileOptions
{
    // Synced to the disk before it takes the final name, so a crash or a power cut cannot leave an
    // empty file there. Only a cache that is made again when missing goes without: its file is
    // then written beside the target and renamed over the name itself (a link there is replaced,
    // not followed).
    bool sync = true;
    // The new file's permissions, set before any byte is written; none: those of the file it
    // replaces, or the usual ones for a new file.
    std::optional<QFileDevice::Permissions> permissions;
    // A link under the name is followed, and the file it leads to replaced (as an editor does);
    // otherwise it is left alone and nothing is written. A shared cache follows no link.
    bool follow_links = true;
};

// Writes `bytes` to `path`; on failure returns a sentence for the user and leaves no trace: a file
// that was there before is kept as it was, and no partial or temporary file remains. The sentence
// calls the folder `folder_noun` ("output folder", "folder"). A path that names something other
// than a regular file (a folder, a device, a named pipe, or a link to one) is never replaced.
[[nodiscard]] std::optional<QString> write_whole_file(const QString &path, const QByteArray &bytes,
                                                      const QString &folder_noun,
                                                      const WholeFileOptions &options = {});

// The same, for bytes that arrive piece by piece (an encoder writing as it goes), so that they are
// never held whole in memory. The temporary file is made at the first write: a writer that fails
// or is given nothing leaves no trace. Destroyed without commit(), it discards what was written.
class WholeFileWriter
{
public:
    WholeFileWriter(const QString &path, const QString &folder_noun,
                    const WholeFileOptions &options = {});
    WholeFileWriter(const WholeFileWriter &) = delete;
    WholeFileWriter &operator=(const WholeFileWriter &) = delete;

    // Appends `length` bytes; false once writing has failed, with failure() saying why.
    bool write(const char *data, qint64 length);
    // Why writing failed, as write_whole_file() says it.
    [[nodiscard]] std::optional<QString> failure() const { return problem; }
    // Puts the file in place when every write, the last flush and the sync succeeded; otherwise
    // discards it and leaves the earlier file as it was. Returns the reason it is not in place.
    [[nodiscard]] std::optional<QString> commit();
    // Discards what was written.
    void cancel();

private:
    bool open(qint64 first_length);
    void fail(std::optional<int> error_number, qint64 needed);
    QFileDevice &device();
    bool is_open() const;

    QString path;
    QString folder_noun;
    WholeFileOptions options;
    // Synced: QSaveFile, which syncs as it commits. Unsynced: a temporary file renamed by hand.
    QSaveFile file;
    std::unique_ptr<QTemporaryFile> unsynced;
    qint64 written = 0;
    std::optional<QString> problem;
};

// The system's reason for `error_number`, as words inside a sentence: "read-only file system".
[[nodiscard]] QString system_reason(int error_number);

// Why `path` may not be replaced by a whole file: it exists (or a link there leads to something
// that exists) and is not a regular file. Looks at the file's type only; never opens it.
[[nodiscard]] std::optional<QString> not_replaceable_problem(const QString &path);

// Makes `folder` and the folders above it that are missing; when that fails, the system's reason
// ("read-only file system", "not a directory").
[[nodiscard]] std::optional<QString> make_folder(const QString &folder);

// Why the system refuses to let files be made in the existing folder `folder` ("read-only file
// system", "permission denied"); nothing when it lets them.
[[nodiscard]] std::optional<QString> writing_refused_reason(const QString &folder);
