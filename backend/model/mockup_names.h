#pragma once

// How mockups are named: the suffix a document may hold and the file name it gives each product.

#include <QString>
#include <QStringList>

#include <optional>

namespace mockup {

// The suffix used when the user's text is blank.
inline constexpr const char *DEFAULT_SUFFIX = "mockup";
// The longest file name the file systems we write to accept, in bytes.
inline constexpr int MAX_FILE_NAME_BYTES = 255;

// The suffix the user typed, trimmed, or the default when nothing is left.
[[nodiscard]] QString effective_suffix(const QString &typed);

// "{stem}_{suffix}.jpg", the stem being the product's file name without its last extension.
[[nodiscard]] QString output_file_name(const QString &product_path, const QString &suffix);

// Whether a character is invisible in a file name yet changes how it reads: a bidirectional
// control that reverses what follows ("photo_\u202Egpj.exe"), a zero-width space or byte order
// mark, a line or paragraph separator.
[[nodiscard]] bool is_hidden_format_character(char32_t code_point);

// Why `suffix` (already trimmed) cannot name mockups of these products, or nothing when it can:
// it must not reach outside the output folder nor make a file name the file system refuses.
[[nodiscard]] std::optional<QString> suffix_problem(const QString &suffix,
                                                    const QStringList &product_paths);

} // namespace mockup
