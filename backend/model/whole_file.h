#pragma once

// Writing a file whole or not at all: the bytes reach the final path only once every one of them
// is on disk, and a failure leaves the file that was there before as it was.

#include <QByteArray>
#include <QString>

#include <optional>

// Writes `bytes` to `path`; on failure returns a sentence for the user and leaves no trace: a file
// that was there before is kept as it was, and no partial or temporary file remains. The sentence
// calls the folder `folder_noun` ("output folder", "folder").
[[nodiscard]] std::optional<QString> write_whole_file(const QString &path, const QByteArray &bytes,
                                                      const QString &folder_noun);
