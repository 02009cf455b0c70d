/*
 * Forwards a mockup's bytes to the general whole-file writer, passing it the translated words
 * "output folder".
 */
#include "export/mockup_writer.h"

#include "model/whole_file.h"

#include <QCoreApplication>

namespace mockup {

std::optional<QString> write_whole_file(const QString &path, const QByteArray &bytes)
{
    return ::write_whole_file(path, bytes, QCoreApplication::translate("export", "output folder"));
}

} // namespace mockup
