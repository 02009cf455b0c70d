#pragma once

// A small tmpfs mounted on a folder for the length of a test, where the machine lets us (root in a
// container that allows it): the way tests fill a disk. `mounted` says whether it worked; tests
// skip what needs it when it did not.

#include <QProcess>
#include <QString>

#include <unistd.h>

class TmpfsMount
{
public:
    TmpfsMount(const QString &folder, const QString &options) : folder(folder)
    {
        if (::geteuid() != 0)
            return;
        mounted = QProcess::execute(QStringLiteral("mount"),
                                    { QStringLiteral("-t"), QStringLiteral("tmpfs"),
                                      QStringLiteral("-o"), options, QStringLiteral("tmpfs"),
                                      folder })
                == 0;
    }
    ~TmpfsMount()
    {
        if (mounted)
            QProcess::execute(QStringLiteral("umount"), { folder });
    }
    TmpfsMount(const TmpfsMount &) = delete;
    TmpfsMount &operator=(const TmpfsMount &) = delete;

    QString folder;
    bool mounted = false;
};
