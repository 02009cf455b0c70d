#include "test_main.h"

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
