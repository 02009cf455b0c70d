#include "model/mockup_names.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

namespace mockup {

namespace {

QString tr_export(const char *text)
{
    return QCoreApplication::translate("export", text);
}

} // namespace

bool is_hidden_format_character(char32_t code_point)
{
    // Joiners (U+200C, U+200D) are part of how Persian, Indic scripts and emoji are written.
    if (code_point == 0x200C || code_point == 0x200D)
        return false;
    const QChar::Category category = QChar::category(code_point);
    // Format characters are the bidirectional controls (U+202A..U+202E, U+2066..U+2069, U+200E,
    // U+200F, U+061C) and the zero-width ones (U+200B, U+2060, U+FEFF); line and paragraph
    // separators break a name as a line feed does.
    return category == QChar::Other_Format || category == QChar::Separator_Line
            || category == QChar::Separator_Paragraph;
}

QString effective_suffix(const QString &typed)
{
    const QString trimmed = typed.trimmed();
    return trimmed.isEmpty() ? QString::fromLatin1(DEFAULT_SUFFIX) : trimmed;
}

QString output_file_name(const QString &product_path, const QString &suffix)
{
    const QString name = QFileInfo(product_path).fileName();
    // Only the last extension goes ("a.b.png" keeps "a.b"); a leading dot is part of the stem.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > 0 ? name.left(dot) : name;
    return QStringLiteral("%1_%2.jpg").arg(stem, suffix);
}

std::optional<QString> suffix_problem(const QString &suffix, const QStringList &product_paths)
{
    if (suffix.contains(QLatin1Char('/')) || suffix.contains(QLatin1Char('\\')))
        return tr_export("The file name suffix cannot contain \"/\" or \"\\\": the mockups would "
                         "be written outside the chosen folder.");
    const auto code = [](char32_t code_point) {
        return QStringLiteral("%1").arg(uint(code_point), 4, 16, QLatin1Char('0')).toUpper();
    };
    // By code point: a character beyond the first plane is two UTF-16 units, and one of those
    // alone is no text at all (it would be written as "?" or not at all, so the mockups would
    // not have the names they are reported under).
    for (qsizetype i = 0; i < suffix.size(); ++i) {
        const QChar ch = suffix.at(i);
        char32_t code_point = ch.unicode();
        if (ch.isHighSurrogate() && i + 1 < suffix.size() && suffix.at(i + 1).isLowSurrogate()) {
            code_point = QChar::surrogateToUcs4(ch, suffix.at(i + 1));
            ++i;
        } else if (ch.isSurrogate()) {
            return tr_export("The file name suffix cannot contain a lone surrogate (U+%1): it is "
                             "not valid text, and no file can be named with it.")
                    .arg(code(code_point));
        }
        if (QChar::category(code_point) == QChar::Other_Control)
            return tr_export("The file name suffix cannot contain control characters such as "
                             "tabs or line breaks.");
        if (is_hidden_format_character(code_point))
            return tr_export("The file name suffix cannot contain invisible characters that "
                             "change the direction of text or take no space (U+%1): they can "
                             "make a file name look like another.")
                    .arg(code(code_point));
    }
    if (suffix == QLatin1String(".") || suffix == QLatin1String(".."))
        return tr_export("The file name suffix cannot be \".\" or \"..\": those name folders, "
                         "not files.");

    const QStringList paths = product_paths.isEmpty() ? QStringList { QString() } : product_paths;
    for (const QString &path : paths) {
        const QString name = output_file_name(path, suffix);
        const qsizetype bytes = QFile::encodeName(name).size();
        // A product whose name is too long for any suffix fails on its own when it is written;
        // it must not make every suffix unacceptable for the other products.
        const bool fits_at_all = QFile::encodeName(output_file_name(path, QString())).size()
                <= MAX_FILE_NAME_BYTES;
        if (fits_at_all && bytes > MAX_FILE_NAME_BYTES)
            return tr_export("The file name suffix is too long: the mockup of %1 would be named "
                             "with %2 bytes, and a file name can have at most %3.")
                    .arg(QFileInfo(path).fileName())
                    .arg(bytes)
                    .arg(MAX_FILE_NAME_BYTES);
    }
    return std::nullopt;
}

} // namespace mockup
