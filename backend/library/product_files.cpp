/*
 * Lists a folder's image files with std::filesystem, converting between QString and native path
 * names, and sorts them by code point. sort_products then reorders paths by lower-cased file name,
 * optionally grouped by lower-cased extension first. file_name_of and join_path treat only "/" as
 * a separator when splitting. A name that cannot be decoded is still listed, and
 * unreadable_name_reason explains it.
 */
#include "library/product_files.h"

#include "common/app_config.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

namespace {

std::filesystem::path to_fs_path(const QString &path)
{
#ifdef Q_OS_WIN
    return std::filesystem::path(path.toStdWString());
#else
    // encodeName gives the local 8-bit bytes, which decodeName in from_fs_name turns back into the
    // same name.
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

QString from_fs_name(const std::filesystem::path &name)
{
#ifdef Q_OS_WIN
    return QString::fromStdWString(name.native());
#else
    return QFile::decodeName(QByteArray::fromStdString(name.native()));
#endif
}

QString reason_text(const std::error_code &error)
{
    if (error == std::errc::permission_denied || error == std::errc::operation_not_permitted)
        return QStringLiteral("permission denied");
    if (error == std::errc::no_such_file_or_directory)
        return QStringLiteral("the folder no longer exists");
    if (error == std::errc::not_a_directory)
        return QStringLiteral("it is not a folder");
    // Errors other than the four mapped above fall back to the system's own message text.
    return QString::fromLocal8Bit(error.message().c_str());
}

// Surrogates (U+D800..U+DFFF) move above U+E000..U+FFFF, so that comparing the adjusted UTF-16
// units orders whole strings by code point.
char16_t code_point_rank(char16_t unit)
{
    // Example: high surrogate 0xD83D becomes 0xF83D and U+E000 becomes 0xD800, so a character
    // above U+FFFF sorts after every character in the Basic Multilingual Plane.
    if (unit >= 0xD800) {
        if (unit >= 0xE000)
            return static_cast<char16_t>(unit - 0x800);
        return static_cast<char16_t>(unit + 0x2000);
    }
    return unit;
}

bool code_points_less(const QString &a, const QString &b)
{
    return compare_code_points(a, b) < 0;
}

} // namespace

QString file_name_of(const QString &path)
{
    // Only "/" separates path components here: a backslash is an ordinary character of a name.
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString file_extension(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A negative index means there is no dot, and 0 means a leading dot, as in ".png", so neither
    // has an extension; "a.png" gives ".png".
    if (dot <= 0)
        return QString();
    return name.mid(dot);
}

bool is_product_file_name(const QString &name)
{
    const QString extension = file_extension(name).toLower();
    return !extension.isEmpty() && IMAGE_EXTS.contains(extension);
}

std::optional<QString> unreadable_name_reason(const QString &path)
{
    // The replacement character marks a name that did not decode; if a file by that name still
    // exists, the name is usable.
    if (!path.contains(QChar::ReplacementCharacter) || QFileInfo::exists(path))
        return std::nullopt;
    return QStringLiteral("This file's name is not valid UTF-8 text, so it cannot be opened. "
                          "Rename the file to open it.");
}

QString join_path(const QString &folder, const QString &name)
{
    // An empty folder yields the bare name, and a trailing "/" or "\" gets no second separator.
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

int compare_code_points(const QString &a, const QString &b)
{
    const qsizetype common = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < common; ++i) {
        const char16_t left = code_point_rank(a.at(i).unicode());
        const char16_t right = code_point_rank(b.at(i).unicode());
        if (left != right)
            return left < right ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    // With an equal common prefix, the shorter string sorts first: "ab" before "abc".
    return a.size() < b.size() ? -1 : 1;
}

void sort_code_points(QStringList &paths)
{
    std::sort(paths.begin(), paths.end(), code_points_less);
}

ProductOrder product_order_from_text(const QString &text)
{
    return text == QLatin1String("Type") ? ProductOrder::Type : ProductOrder::Filename;
}

void sort_products(QStringList &paths, ProductOrder order)
{
    // The keys are computed once per path, not once per comparison.
    struct Keyed
    {
        QString extension;
        QString name;
        QString path;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(static_cast<std::size_t>(paths.size()));
    for (const QString &path : std::as_const(paths)) {
        const QString name = file_name_of(path);
        // In Filename order every extension key is empty, so the name decides; stable_sort keeps
        // the input order of names equal apart from case.
        keyed.push_back({ order == ProductOrder::Type ? file_extension(name).toLower() : QString(),
                          name.toLower(), path });
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed &a, const Keyed &b) {
        if (const int by_type = compare_code_points(a.extension, b.extension); by_type != 0)
            return by_type < 0;
        return compare_code_points(a.name, b.name) < 0;
    });
    for (std::size_t i = 0; i < keyed.size(); ++i)
        paths[static_cast<qsizetype>(i)] = keyed[i].path;
}

std::optional<QStringList> list_product_files(const QString &folder, QString *error)
{
    // std::filesystem says why a folder cannot be listed; QDir only returns an empty list.
    std::error_code failure;
    QStringList paths;
    std::filesystem::directory_iterator entries(to_fs_path(folder), failure);
    const std::filesystem::directory_iterator end;
    // Listing stops at the first error, including one from increment, and the partial list is
    // dropped.
    while (!failure && entries != end) {
        const QString name = from_fs_name(entries->path().filename());
        if (is_product_file_name(name))
            paths.append(join_path(folder, name));
        entries.increment(failure);
    }
    if (failure) {
        if (error)
            *error = QStringLiteral("Cannot read the folder %1: %2.")
                             .arg(QDir::toNativeSeparators(folder), reason_text(failure));
        return std::nullopt;
    }
    // Sorted by raw code point, case included; callers such as the browser sort again with
    // sort_products.
    sort_code_points(paths);
    return paths;
}
