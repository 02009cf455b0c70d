#include "shell/window_drops.h"

#include "canvas/canvas_view.h"
#include "canvas/placement_editor.h"
#include "common/user_messages.h"
#include "shell/main_window.h"

#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QTimer>

namespace {

// How a refused entry is named: the file's name, or the address when it is not a local file.
QString shown_name(const QUrl &url)
{
    if (url.isLocalFile()) {
        const QFileInfo info(url.toLocalFile());
        return info.fileName().isEmpty() ? QDir::toNativeSeparators(info.filePath())
                                         : info.fileName();
    }
    return url.toDisplayString();
}

} // namespace

bool is_logo_file_name(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QLatin1String("png") || suffix == QLatin1String("jpg")
            || suffix == QLatin1String("jpeg") || suffix == QLatin1String("eps");
}

DropPlan plan_drop(const QList<QUrl> &urls)
{
    DropPlan plan;
    QStringList folders;
    QList<QUrl> folder_urls;
    for (const QUrl &url : urls) {
        const QFileInfo info(url.isLocalFile() ? url.toLocalFile() : QString());
        if (url.isLocalFile() && info.isDir()) {
            folders.append(QDir::cleanPath(info.absoluteFilePath()));
            folder_urls.append(url);
        } else if (url.isLocalFile() && info.isFile() && is_logo_file_name(info.filePath())) {
            plan.logos.append(info.absoluteFilePath());
        } else {
            plan.refused.append(shown_name(url));
        }
    }

    if (folders.size() == 1 && plan.logos.isEmpty() && plan.refused.isEmpty()) {
        plan.products_folder = folders.first();
        return plan;
    }
    // A folder with other things, or several folders: which one would be the products?
    QStringList refused_folders;
    for (const QUrl &url : std::as_const(folder_urls))
        refused_folders.append(shown_name(url));

    QStringList sentences;
    if (!refused_folders.isEmpty())
        sentences.append(
                QStringLiteral("Not loaded: %1. Drop one products folder on its own to load it.")
                        .arg(capped_list(refused_folders, QStringLiteral(", "))));
    if (!plan.refused.isEmpty())
        sentences.append(QStringLiteral("Not added: %1. Only PNG, JPG, JPEG and EPS files can be "
                                        "added as logos.")
                                 .arg(capped_list(plan.refused, QStringLiteral(", "))));
    plan.refused = refused_folders + plan.refused;
    plan.message = sentences.join(QLatin1Char('\n'));
    return plan;
}

WindowDrops::WindowDrops(MainWindow &window) : QObject(&window), window(window)
{
    // A graphics view takes every drag that enters it (its scene accepts the enter and then
    // refuses each move when no item wants it), so a file dragged over the canvas would never
    // reach the window. Nothing on the canvas takes drops: the view lets them through.
    window.editor().view()->setAcceptDrops(false);
    window.editor().view()->viewport()->setAcceptDrops(false);
    window.setAcceptDrops(true);
    window.installEventFilter(this);
}

bool WindowDrops::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != &window)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto *drag = static_cast<QDropEvent *>(event);
        if (!drag->mimeData() || !drag->mimeData()->hasUrls())
            return false;
        drag->setDropAction(Qt::CopyAction);
        drag->accept();
        return true;
    }
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        if (!drop->mimeData() || !drop->mimeData()->hasUrls())
            return false;
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        // Carried out once the drop has returned: the file manager that dragged is not kept
        // waiting while a folder loads or a message is shown.
        QTimer::singleShot(0, this,
                           [this, plan = plan_drop(drop->mimeData()->urls())] { carry_out(plan); });
        return true;
    }
    default: return QObject::eventFilter(watched, event);
    }
}

void WindowDrops::carry_out(const DropPlan &plan)
{
    if (!plan.products_folder.isEmpty())
        window.load_products_folder(plan.products_folder);
    if (!plan.logos.isEmpty())
        window.add_logo_files(plan.logos);
    if (!plan.message.isEmpty())
        window.show_info(plan.message);
}
