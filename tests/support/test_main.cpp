#include "test_main.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

namespace {

QtMessageHandler previous_handler = nullptr;

void filter_messages(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.contains(QLatin1String("does not support propagateSizeHints")))
        return;
    if (previous_handler)
        previous_handler(type, context, message);
}

} // namespace

void install_test_message_filter()
{
    previous_handler = qInstallMessageHandler(filter_messages);
}

void isolate_test_settings()
{
    // Test executables run in parallel under one HOME: one that clears "welcome_skip" must not
    // make another's main window open a real, blocking welcome dialog.
    static QTemporaryDir settings_dir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings_dir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings_dir.path());
    // Nor may a test read or write the user's shared thumbnails.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(settings_dir.filePath(QStringLiteral("cache"))));
}
