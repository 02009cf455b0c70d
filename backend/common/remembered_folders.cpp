/*
 * Keeps one folder per chooser kind in the user settings, each under its own folders/ key. When a
 * chooser opens, the remembered folder becomes a usable start by climbing to its nearest existing
 * parent. Each call builds a fresh QSettings object, so nothing is cached here between calls.
 */
#include "common/remembered_folders.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace {

QString settings_key(ChooserFolder kind)
{
    switch (kind) {
    case ChooserFolder::Products: return QStringLiteral("folders/products");
    case ChooserFolder::Logos: return QStringLiteral("folders/logos");
    case ChooserFolder::Output: return QStringLiteral("folders/output");
    }
    return QString();
}

QSettings settings()
{
    return QSettings(QStringLiteral("Halvicor"), QStringLiteral("Tarvolin"));
}

} // namespace

QString nearest_existing_folder(const QString &path, const QString &fallback)
{
    // A relative path would depend on the current working folder, so it is treated as nothing
    // remembered.
    if (path.isEmpty() || QDir::isRelativePath(path))
        return fallback;
    QString candidate = QDir::cleanPath(path);
    for (;;) {
        if (QFileInfo(candidate).isDir())
            return candidate;
        const QString parent = QFileInfo(candidate).path();
        // At the root, QFileInfo::path returns the path itself, ending the climb; e.g. /a/gone/b
        // tries /a/gone, then /a.
        if (parent == candidate)
            return fallback;
        candidate = parent;
    }
}

QString chooser_start(ChooserFolder kind)
{
    return nearest_existing_folder(settings().value(settings_key(kind)).toString(),
                                   QDir::homePath());
}

void remember_chooser_folder(ChooserFolder kind, const QString &folder)
{
    if (folder.isEmpty())
        return;
    // Stored absolute, because chooser_start rejects relative values.
    settings().setValue(settings_key(kind), QFileInfo(folder).absoluteFilePath());
}
