#pragma once

// The window benchmarks' settings and caches in a temporary folder of their own, removed at exit:
// a benchmark never reads or writes the user's real settings (the welcome dialog's choice, the
// remembered folders, the recent projects) nor the shared thumbnails. Call it once the
// application object exists and before any window is made.

#include <QByteArray>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdio>

namespace bench {

inline bool isolate_settings()
{
    static QTemporaryDir folder;
    if (!folder.isValid()) {
        std::fprintf(stderr, "could not make a temporary folder for the settings\n");
        return false;
    }
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder.path());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder.filePath(QStringLiteral("config"))));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(folder.filePath(QStringLiteral("cache"))));
    return true;
}

} // namespace bench
