#pragma once

// Writing a finished mockup: the encoded bytes go to their final path whole or not at all.

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace mockup {

// Writes `bytes` to `path`; on failure returns a sentence for the user and leaves no trace: a file
// that was there before is kept as it was, and no partial or temporary file remains. Where none
// is given, render_mockup_file() writes the file as it is encoded, with the same guarantees.
using FileWriter
        = std::function<std::optional<QString>(const QString &path, const QByteArray &bytes)>;

[[nodiscard]] std::optional<QString> write_whole_file(const QString &path, const QByteArray &bytes);

} // namespace mockup
