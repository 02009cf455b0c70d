#pragma once

// Which files of a folder are products, and the orders the product list knows. Plain functions
// on strings (and one folder listing), so the rules can be checked without a window.

#include <QString>
#include <QStringList>

#include <optional>

// The last component of a path ("/a/b/shirt.JPG" gives "shirt.JPG"), split at "/" only: a file
// may be named zz\a.png.
[[nodiscard]] QString file_name_of(const QString &path);

// The part of a file name from its last dot on, dot included, as written. A name whose only dot
// is its first character (".png") has none: it is a hidden file, not a PNG.
[[nodiscard]] QString file_extension(const QString &name);

// Whether a file name's extension, in any letter case, is one of IMAGE_EXTS.
[[nodiscard]] bool is_product_file_name(const QString &name);

// Why a listed file cannot be opened by its name, or nothing when it can: a name whose bytes are
// not valid UTF-8 is read with replacement characters (U+FFFD) and then names no file.
[[nodiscard]] std::optional<QString> unreadable_name_reason(const QString &path);

// `folder` joined with `name`, without doubling a separator the folder already ends with.
[[nodiscard]] QString join_path(const QString &folder, const QString &name);

// Negative, zero or positive as `a` sorts before, with or after `b` in Unicode code point order.
// QString's own comparison works on UTF-16 units, which puts characters above U+FFFF before
// U+E000..U+FFFF.
[[nodiscard]] int compare_code_points(const QString &a, const QString &b);

// Sorts paths ascending in code point order.
void sort_code_points(QStringList &paths);

enum class ProductOrder { Filename, Type };

// The order the "Sort" box names: "Type" sorts by type, anything else by file name.
[[nodiscard]] ProductOrder product_order_from_text(const QString &text);

// Stable sort of product paths by the file name lower-cased, or for Type by the pair (extension
// lower-cased, file name lower-cased). Paths with equal keys keep their relative order.
void sort_products(QStringList &paths, ProductOrder order);

// The product files directly inside `folder` (sub-folders are not searched; an entry counts by its
// name alone), as full paths in code point order. When the folder cannot be listed, returns no
// value and puts a sentence for the user, naming the folder and the reason, in `error`.
[[nodiscard]] std::optional<QStringList> list_product_files(const QString &folder,
                                                            QString *error = nullptr);
