#pragma once

// Writing a file whole or not at all: the bytes reach the final path only once every one of them
// is on disk, and a failure leaves the file that was there before as it was.

#include <QByteArray>
#include <QSaveFile>
#include <QString>

#include <optional>

// Writes `bytes` to `path`; on failure returns a sentence for the user and leaves no trace: a file
// that was there before is kept as it was, and no partial or temporary file remains. The sentence
// calls the folder `folder_noun` ("output folder", "folder").
[[nodiscard]] std::optional<QString> write_whole_file(const QString &path, const QByteArray &bytes,
                                                      const QString &folder_noun);

// The same, for bytes that arrive piece by piece (an encoder writing as it goes), so that they are
// never held whole in memory. The temporary file is made at the first write: a writer that fails
// or is given nothing leaves no trace. Destroyed without commit(), it discards what was written.
class WholeFileWriter
{
public:
    WholeFileWriter(const QString &path, const QString &folder_noun);
    WholeFileWriter(const WholeFileWriter &) = delete;
    WholeFileWriter &operator=(const WholeFileWriter &) = delete;

    // Appends `length` bytes; false once writing has failed, with failure() saying why.
    bool write(const char *data, qint64 length);
    // Why writing failed, as write_whole_file() says it.
    [[nodiscard]] std::optional<QString> failure() const { return problem; }
    // Puts the file in place when every write succeeded; otherwise discards it. Returns the
    // reason it is not in place.
    [[nodiscard]] std::optional<QString> commit();
    // Discards what was written.
    void cancel();

private:
    bool open(qint64 first_length);

    QString path;
    QString folder_noun;
    QSaveFile file;
    qint64 written = 0;
    std::optional<QString> problem;
};
