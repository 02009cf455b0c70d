/*
 * Finds the folder the program's resource images live in and builds paths and icons from it. The
 * executable's folder is joined with the build's data-from-bin path, which is used when it holds
 * an icons folder; otherwise the source tree's folder is used. resource_base_dir caches that
 * choice in a function-local static, so it is worked out once, even when ICON_DIR's initialiser
 * asks for it during static initialisation.
 */
#include "common/app_config.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>

namespace {

QString executable_dir()
{
    // Read before QCoreApplication exists: ICON_DIR is computed during static initialisation.
    const QFileInfo self(QStringLiteral("/proc/self/exe"));
    // /proc/self/exe is absent off Linux-like systems; there the application's folder is used once
    // a QCoreApplication exists, and the working folder before that.
    if (self.exists())
        return QFileInfo(self.canonicalFilePath()).absolutePath();
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QDir::currentPath();
}

} // namespace

QString find_resource_base(const QString &exe_dir, const QString &data_from_bin,
                           const QString &source_dir)
{
    const QString installed = QDir::cleanPath(exe_dir + QLatin1Char('/') + data_from_bin);
    // Example: an exe_dir of /opt/x/bin with a data_from_bin of ../share/x cleans to
    // /opt/x/share/x, chosen only if /opt/x/share/x/icons is a folder.
    if (QFileInfo(installed + QStringLiteral("/icons")).isDir())
        return installed;
    return QDir::cleanPath(source_dir);
}

QString resource_base_dir()
{
    static const QString base
            = find_resource_base(executable_dir(), QStringLiteral(TARVOLIN_DATA_FROM_BIN),
                                 QStringLiteral(TARVOLIN_SOURCE_DIR));
    return base;
}

QString resource_path(std::initializer_list<QString> parts)
{
    QString path = resource_base_dir();
    // An empty list gives the base itself; each part gets its own slash, so a part that starts
    // with a slash produces a doubled one.
    for (const QString &part : parts)
        path += QLatin1Char('/') + part;
    return path;
}

const QString ICON_DIR = resource_path({ QStringLiteral("icons") });

QIcon icon_from_file(const QString &path)
{
    if (!QFileInfo(path).isFile() || !QImageReader(path).canRead())
        return QIcon();
    return QIcon(path);
}
