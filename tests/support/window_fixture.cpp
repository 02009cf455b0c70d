/*
 * Drives the fixture's main window the way a user would, with product files kept in the fixture's
 * temporary folder.
 */
#include "window_fixture.h"
#include "library/product_browser.h"

#include "test_images.h"

#include <QFileInfo>
#include <QListWidget>
#include <QSignalBlocker>
#include <QTest>

bool WindowFixture::show()
{
    w->show();
    if (!QTest::qWaitForWindowExposed(w.get()))
        return false;
    QTest::qWait(0); // the window's start-up timers
    return true;
}

QString WindowFixture::product(const QString &name, int width, int height)
{
    return write_photo_like_image(dir.filePath(name), width, height);
}

void WindowFixture::list_products(const QStringList &paths)
{
    // Blocking the list's signals lets items be added without a current-row change switching the
    // product; the project's paths are set to match the rows.
    const QSignalBlocker blocker(w->products().shirt_list());
    w->project.shirt_paths = paths;
    for (const QString &path : paths) {
        auto *item = new QListWidgetItem(QFileInfo(path).fileName());
        item->setData(Qt::UserRole, path);
        w->products().shirt_list()->addItem(item);
    }
}

void WindowFixture::select_product(int row)
{
    w->products().shirt_list()->setCurrentRow(row);
    w->zoom_one_to_one();
}
