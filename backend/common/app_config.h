#pragma once

// Build-time constants and the lookup of the program's resource images.

#include <QIcon>
#include <QString>
#include <QStringList>

#include <initializer_list>

inline const QString APP_VERSION = QStringLiteral("1.1");
// Address of the update-information document; empty means the update check is not configured.
inline const QString UPDATE_INFO_URL = QString();
// The maker's web site, opened by the brand button.
inline const QString MAKER_WEB_SITE = QStringLiteral("https://halvicor.example.org/");
// Extensions of product images, lower case with their dot.
inline const QStringList IMAGE_EXTS = { QStringLiteral(".jpg"), QStringLiteral(".png"),
                                        QStringLiteral(".jpeg"), QStringLiteral(".webp") };

// The folder that holds icons/: the installed data folder next to the executable's bin/ when the
// program runs installed, else the source tree's root (the folder above backend/).
[[nodiscard]] QString resource_base_dir();

// The resource base folder joined with `parts`, in order; existence is not checked.
[[nodiscard]] QString resource_path(std::initializer_list<QString> parts = {});

// Chooses the resource base from the executable's folder: `<exe_dir>/<data_from_bin>` when it
// holds an icons/ folder, otherwise `source_dir`.
[[nodiscard]] QString find_resource_base(const QString &exe_dir, const QString &data_from_bin,
                                         const QString &source_dir);

// The folder of resource images, computed once when the program starts.
extern const QString ICON_DIR;

// An icon made from the image file at `path`, or an empty icon when there is no such file or Qt
// cannot read it as an image. QIcon(path) alone is never empty for an existing path, even a folder
// or a damaged file, and a toolbar button then draws nothing instead of falling back to its text.
[[nodiscard]] QIcon icon_from_file(const QString &path);
