// The end-to-end check: starts the program the way main() does, then works through it as a new
// user would, with the real widgets and Qt's real dialogs: the window appears after the start
// delay, the welcome dialog is dismissed, the sample products folder is loaded, a box is drawn
// with a Shift-drag, copied onto every product, a logo is added and assigned to that slot on all
// products, the box is deleted from its context menu and brought back with Undo, Redo and Undo,
// and the export writes one mockup per product. Then the written JPEGs are checked:
// their number, names and sizes, and that the logo sits at the box's place.
//
//   e2e_walkthrough <source folder> [--screenshots <folder>]
//
// With --screenshots it also saves a picture of the screen at each step (used for the README;
// run it under Xvfb for pictures of the real window with its dialogs).

#include "canvas/canvas_view.h"
#include "canvas/placement_editor.h"
#include "commands/box_commands.h"
#include "library/logo_shelf.h"
#include "library/product_browser.h"
#include "main/splash.h"
#include "main/startup.h"
#include "shell/main_window.h"
#include "shell/project_session.h"

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGraphicsScene>
#include <QImageReader>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScreen>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

int failures = 0;
QString screenshot_dir;
int screenshot_index = 0;

void fail(const QString &what)
{
    std::fprintf(stderr, "FAIL: %s\n", qPrintable(what));
    ++failures;
}

void check(bool condition, const QString &what)
{
    if (!condition)
        fail(what);
    else
        std::printf("ok: %s\n", qPrintable(what));
}

// The main window, or nullptr before it exists.
MainWindow *main_window()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *main = qobject_cast<MainWindow *>(widget); main && main->isVisible())
            return main;
    }
    return nullptr;
}

// Saves a picture of the main window together with the dialog `widget` belongs to, if any.
void screenshot(const QString &name, QWidget *widget)
{
    if (screenshot_dir.isEmpty())
        return;
    QTest::qWait(150);
    QRect area;
    if (MainWindow *main = main_window())
        area = main->frameGeometry();
    if (widget)
        area = area.united(widget->window()->frameGeometry());
    QPixmap picture;
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        picture = QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(),
                                                               area.height());
    if (picture.isNull() && widget)
        picture = widget->window()->grab();
    const QString path = QDir(screenshot_dir)
                                 .filePath(QStringLiteral("%1-%2.png")
                                                   .arg(++screenshot_index, 2, 10, QLatin1Char('0'))
                                                   .arg(name));
    picture.save(path);
    std::printf("screenshot: %s\n", qPrintable(path));
}

// Waits up to `ms` for `condition`, processing events.
bool wait_for(const std::function<bool()> &condition, int ms = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > ms)
            return false;
        QTest::qWait(20);
    }
    return true;
}

// Arms a handler for the next modal dialog: polls until a modal widget appears that `handles`
// accepts, then runs it once. A modal dialog runs its own event loop, so the handler must be armed
// before the action that opens it.
void when_modal(const std::function<bool(QWidget *)> &handles, const QString &what)
{
    auto *poll = new QTimer(qApp);
    auto elapsed = std::make_shared<QElapsedTimer>();
    elapsed->start();
    auto busy = std::make_shared<bool>(false);
    QObject::connect(poll, &QTimer::timeout, qApp, [poll, elapsed, handles, what, busy] {
        // A handler that waits (for a screenshot) runs the event loop: do not enter it twice.
        if (*busy)
            return;
        const QScopedValueRollback<bool> guard(*busy, true);
        QWidget *modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible() && handles(modal)) {
            poll->stop();
            poll->deleteLater();
            return;
        }
        if (elapsed->elapsed() > 15000) {
            fail(QStringLiteral("no dialog appeared: %1").arg(what));
            if (modal)
                modal->close();
            poll->stop();
            poll->deleteLater();
        }
    });
    poll->start(30);
}

QAbstractButton *button_with_text(QWidget *dialog, const QString &text)
{
    const QList<QAbstractButton *> buttons = dialog->findChildren<QAbstractButton *>();
    for (QAbstractButton *button : buttons) {
        if (button->text().remove(QLatin1Char('&')) == text && button->isVisible())
            return button;
    }
    return nullptr;
}

// Chooses `path` in Qt's file dialog (a folder or a file) and accepts it.
bool answer_file_dialog(QWidget *modal, const QString &path)
{
    auto *dialog = qobject_cast<QFileDialog *>(modal);
    if (!dialog)
        return false;
    screenshot(QStringLiteral("file-dialog"), modal);
    // With an empty name, a folder chooser accepts the folder it shows; a file chooser takes the
    // path typed into its name field.
    const QFileInfo info(path);
    auto *name_edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    if (info.isDir()) {
        dialog->setDirectory(info.absoluteFilePath());
        if (name_edit)
            name_edit->clear();
    } else {
        dialog->setDirectory(info.absolutePath());
        if (name_edit)
            name_edit->setText(info.absoluteFilePath());
    }
    QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    return true;
}

void click_tool(MainWindow *window, const QString &text)
{
    auto *toolbar = window->findChild<QToolBar *>();
    for (QAction *action : toolbar->actions()) {
        if (action->text() == text) {
            QWidget *button = toolbar->widgetForAction(action);
            QTest::mouseClick(button, Qt::LeftButton);
            return;
        }
    }
    fail(QStringLiteral("no toolbar button %1").arg(text));
}

void click_product_row(MainWindow *window, int row)
{
    QListWidgetItem *item = window->products().shirt_list()->item(row);
    window->products().shirt_list()->scrollToItem(item);
    const QPoint center = window->products().shirt_list()->visualItemRect(item).center();
    QTest::mouseClick(window->products().shirt_list()->viewport(), Qt::LeftButton, Qt::NoModifier,
                      center);
}

// The box every product gets, as fractions of the product image: on the chest.
constexpr double BOX_LEFT = 0.40, BOX_TOP = 0.28, BOX_RIGHT = 0.60, BOX_BOTTOM = 0.42;

} // namespace

int main(int argc, char *argv[])
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: e2e_walkthrough <source folder> [--screenshots <folder>]\n");
        return 2;
    }
    const QDir source(QString::fromLocal8Bit(argv[1]));
    if (argc >= 4 && qstrcmp(argv[2], "--screenshots") == 0) {
        screenshot_dir = QString::fromLocal8Bit(argv[3]);
        QDir().mkpath(screenshot_dir);
    }

    QTemporaryDir work;
    const QDir products(work.filePath(QStringLiteral("products")));
    const QDir output(work.filePath(QStringLiteral("mockups")));
    QDir().mkpath(products.path());
    QDir().mkpath(output.path());
    const QStringList sample_files
            = QDir(source.filePath(QStringLiteral("samples/products"))).entryList(QDir::Files);
    for (const QString &name : sample_files)
        QFile::copy(source.filePath(QStringLiteral("samples/products/") + name),
                    products.filePath(name));
    const QString logo = source.filePath(QStringLiteral("samples/logos/star-goods.png"));
    check(sample_files.size() >= 6, QStringLiteral("at least six sample products"));

    // A message box nobody expected fails the check instead of hanging it.
    auto *watchdog = new QTimer(&app);
    auto stuck = std::make_shared<QElapsedTimer>();
    QObject::connect(watchdog, &QTimer::timeout, &app, [stuck] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box) {
            stuck->invalidate();
            return;
        }
        if (!stuck->isValid())
            stuck->start();
        else if (stuck->elapsed() > 8000) {
            fail(QStringLiteral("unexpected message box: %1").arg(box->text()));
            box->reject();
            stuck->invalidate();
        }
    });
    watchdog->start(200);

    // 1. Start as main() does; the window appears after the start delay.
    QElapsedTimer since_start;
    since_start.start();
    // The first start shows the welcome dialog: "Got it" dismisses it.
    when_modal(
            [](QWidget *modal) {
                QAbstractButton *got_it = button_with_text(modal, QStringLiteral("Got it"));
                if (!got_it)
                    return false;
                screenshot(QStringLiteral("welcome"), modal);
                got_it->click();
                return true;
            },
            QStringLiteral("welcome dialog"));
    const std::unique_ptr<SplashScreen> splash = start_application();
    MainWindow *window = nullptr;
    const bool appeared
            = wait_for([&window] { return (window = main_window()) != nullptr; }, 15000);
    check(appeared, QStringLiteral("the main window appears"));
    if (!appeared)
        return 1;
    const qint64 delay = since_start.elapsed();
    check(delay >= MAIN_WINDOW_DELAY_MS - 100 && delay < MAIN_WINDOW_DELAY_MS + 3000,
          QStringLiteral("it appears after the start delay (%1 ms)").arg(delay));
    check(window->windowTitle() == QLatin1String("Tarvolin"), QStringLiteral("titled Tarvolin"));
    check(window->size() == QSize(1280, 800),
          QStringLiteral("1280 by 800 (%1 by %2)").arg(window->width()).arg(window->height()));
    check(!splash || !splash->isVisible(), QStringLiteral("the splash is closed"));
    check(wait_for([] { return QApplication::activeModalWidget() == nullptr; }),
          QStringLiteral("the welcome dialog is dismissed"));
    QTest::qWait(200);

    // 2. Load the products folder.
    when_modal([&](QWidget *modal) { return answer_file_dialog(modal, products.path()); },
               QStringLiteral("products folder chooser"));
    click_tool(window, QStringLiteral("Load Products Folder"));
    check(wait_for([&] { return window->products().shirt_list()->count() == sample_files.size(); }),
          QStringLiteral("every sample product is listed"));
    check(wait_for([&] { return !window->editor().current_image_path().isEmpty(); }),
          QStringLiteral("the first product is on the canvas"));
    QTest::qWait(500); // thumbnails arrive
    screenshot(QStringLiteral("products-loaded"), window);

    // 3. Add a logo; it becomes the active logo.
    when_modal([&](QWidget *modal) { return answer_file_dialog(modal, logo); },
               QStringLiteral("logo chooser"));
    click_tool(window, QStringLiteral("Add Logos"));
    check(wait_for([&] { return window->logos().logo_list()->count() == 1; }),
          QStringLiteral("the logo is listed"));
    check(window->active_logo_path().value_or(QString()) == logo,
          QStringLiteral("it is the active logo"));

    // 4. Draw a box with a Shift-drag on the first product (no aspect lock: Shift is released
    //    before the drag moves).
    const QRectF scene_rect = window->editor().scene()->sceneRect();
    const QPointF from(scene_rect.width() * BOX_LEFT, scene_rect.height() * BOX_TOP);
    const QPointF to(scene_rect.width() * BOX_RIGHT, scene_rect.height() * BOX_BOTTOM);
    QWidget *viewport = window->editor().view()->viewport();
    QTest::mousePress(viewport, Qt::LeftButton, Qt::ShiftModifier,
                      window->editor().view()->mapFromScene(from));
    QTest::mouseMove(viewport, window->editor().view()->mapFromScene((from + to) / 2));
    QTest::mouseMove(viewport, window->editor().view()->mapFromScene(to));
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier,
                        window->editor().view()->mapFromScene(to));
    check(window->scene_placements().size() == 1, QStringLiteral("a Shift-drag draws one box"));
    QTest::keyClick(viewport, Qt::Key_Escape); // leave draw mode
    screenshot(QStringLiteral("box-drawn"), window);

    // 5. Copy it and paste it onto every other product.
    click_tool(window, QStringLiteral("Copy Placements"));
    check(window->commands().copy_buffer().size() == 1, QStringLiteral("the box is copied"));
    for (int row = 1; row < window->products().shirt_list()->count(); ++row) {
        click_product_row(window, row);
        const QString path
                = window->products().shirt_list()->item(row)->data(Qt::UserRole).toString();
        if (!wait_for([&] { return window->editor().current_image_path() == path; }))
            fail(QStringLiteral("product %1 is shown").arg(path));
        click_tool(window, QStringLiteral("Paste Placements"));
    }
    screenshot(QStringLiteral("box-pasted"), window);

    // 6. Assign the logo to that slot on all products; the box is selected after the paste.
    click_tool(window, QStringLiteral("Assign Active Logo To All"));
    check(window->statusBar()->currentMessage()
                  == QStringLiteral("Assigned logo to slot 1 across %1 shirt(s)")
                             .arg(sample_files.size()),
          QStringLiteral("the logo is assigned to slot 1 on every product: %1")
                  .arg(window->statusBar()->currentMessage()));
    window->preview_action()->trigger();
    QTest::qWait(700); // the feedback dialog closes
    screenshot(QStringLiteral("logo-assigned"), window);

    // 6b. The box's context menu: Delete it, then Undo, Redo and Undo again with the keys; the
    //     box comes back with its logo, so the export below is unchanged.
    {
        const QList<PlacementData> before = window->scene_placements();
        const QPoint on_box = window->editor().view()->mapFromScene(before.value(0).center);
        QTest::mouseClick(viewport, Qt::RightButton, Qt::NoModifier, on_box);
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu) {
            // Platforms that open context menus at the release have had it by now; others get it
            // as the desktop would send it.
            QContextMenuEvent event(QContextMenuEvent::Mouse, on_box,
                                    viewport->mapToGlobal(on_box));
            QCoreApplication::sendEvent(viewport, &event);
            menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        }
        check(menu != nullptr, QStringLiteral("a right click on the box opens its menu"));
        QAction *remove = nullptr;
        QStringList entries;
        for (QAction *action : menu ? menu->actions() : QList<QAction *>()) {
            entries.append(action->text());
            if (action->text() == QLatin1String("Delete"))
                remove = action;
        }
        check(entries
                      == QStringList({ "Assign Active Logo", "Copy", "Delete", "",
                                       "Print Settings...", "Corner Pin", "Reset to Rectangle",
                                       "Paste Relative to Garment",
                                       "Paste at the Same Print Size" }),
              QStringLiteral("with Assign Active Logo, Copy, Delete, Print Settings..., Corner "
                             "Pin, Reset to Rectangle, Paste Relative to Garment and Paste at the "
                             "Same Print Size: %1")
                      .arg(entries.join(", ")));
        if (menu && remove) {
            menu->setActiveAction(remove);
            screenshot(QStringLiteral("box-menu"), menu);
            QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier,
                              menu->actionGeometry(remove).center());
        }
        check(wait_for([&] { return window->scene_placements().isEmpty(); }),
              QStringLiteral("Delete in the menu removes the box"));
        // The keys go to the canvas, as the user's would after the menu has closed.
        window->activateWindow();
        window->editor().view()->setFocus();
        check(QTest::qWaitForWindowActive(window), QStringLiteral("the window is active again"));
        const auto keys = [window](const char *sequence) {
            QWidget *target = QApplication::focusWidget();
            QTest::keySequence(target ? target : window->editor().view(),
                               QKeySequence(QString::fromLatin1(sequence)));
        };
        keys("Ctrl+Z");
        check(window->scene_placements() == before, QStringLiteral("Undo brings the box back"));
        keys("Ctrl+Shift+Z");
        check(window->scene_placements().isEmpty(), QStringLiteral("Redo deletes it again"));
        keys("Ctrl+Z");
        check(window->scene_placements() == before,
              QStringLiteral("and Undo brings it back with its logo"));
    }

    // 7. Export: the settings dialog (Save), the output folder, the summary.
    const auto run_export = [&app](MainWindow *window, const QString &folder) {
        QString summary;
        when_modal(
                [&](QWidget *modal) {
                    if (modal->windowTitle() != QLatin1String("Export Preset"))
                        return false;
                    screenshot(QStringLiteral("export-settings"), modal);
                    auto *buttons = modal->findChild<QDialogButtonBox *>();
                    buttons->button(QDialogButtonBox::Save)->click();
                    when_modal([&](QWidget *next) { return answer_file_dialog(next, folder); },
                               QStringLiteral("output folder chooser"));
                    return true;
                },
                QStringLiteral("export settings"));
        // The summary (or an error) is a message box; it is answered whenever it shows.
        auto *summary_poll = new QTimer(&app);
        QObject::connect(summary_poll, &QTimer::timeout, &app, [&summary, summary_poll, window] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            if (box->text().startsWith(QLatin1String("Export complete.")))
                summary = box->text();
            else
                fail(QStringLiteral("unexpected message: %1").arg(box->text()));
            screenshot(QStringLiteral("export-summary"), window);
            box->button(QMessageBox::Ok) ? box->button(QMessageBox::Ok)->click() : box->accept();
            if (!summary.isEmpty())
                summary_poll->stop();
        });
        summary_poll->start(50);
        click_tool(window, QStringLiteral("Output"));
        check(wait_for([&] { return !summary.isEmpty(); }, 60000),
              QStringLiteral("the export ends with its summary"));
        summary_poll->stop();
        summary_poll->deleteLater();
        return summary;
    };
    const QString summary = run_export(window, output.path());
    const QString expected_summary
            = QStringLiteral("Export complete. Rendered: %1 / %1. Skipped (no placements): 0.")
                      .arg(sample_files.size());
    check(summary == expected_summary, QStringLiteral("summary: %1").arg(summary));

    // 8. The written mockups: one per product, named {stem}_mockup.jpg, the product's size, with
    //    the logo's orange star at the box's centre and the product untouched far from it.
    const QStringList written = output.entryList(QDir::Files);
    check(written.size() == sample_files.size(),
          QStringLiteral("%1 files written").arg(written.size()));
    check(output.entryList(QDir::Hidden | QDir::System | QDir::Files).size() == written.size(),
          QStringLiteral("no temporary file left"));
    for (const QString &name : sample_files) {
        const QString stem = QFileInfo(name).completeBaseName();
        const QString mockup_path = output.filePath(stem + QStringLiteral("_mockup.jpg"));
        const QImage mockup(mockup_path);
        if (mockup.isNull() || QImageReader::imageFormat(mockup_path) != "jpeg") {
            fail(QStringLiteral("%1 is a JPEG").arg(mockup_path));
            continue;
        }
        QImageReader product_reader(products.filePath(name));
        product_reader.setAutoTransform(true);
        const QImage product = product_reader.read();
        check(mockup.size() == product.size(),
              QStringLiteral("%1 has the product's size").arg(QFileInfo(mockup_path).fileName()));
        const QPoint box_center(static_cast<int>(product.width() * (BOX_LEFT + BOX_RIGHT) / 2),
                                static_cast<int>(product.height() * (BOX_TOP + BOX_BOTTOM) / 2));
        // The star's centre sits at a third of the fitted logo's width (the logo is the star
        // beside its text): look for its orange in the box.
        bool star_found = false;
        const int box_w = static_cast<int>(product.width() * (BOX_RIGHT - BOX_LEFT));
        const int box_h = static_cast<int>(product.height() * (BOX_BOTTOM - BOX_TOP));
        for (int y = box_center.y() - box_h / 2; y < box_center.y() + box_h / 2 && !star_found;
             y += 2)
            for (int x = box_center.x() - box_w / 2; x < box_center.x() + box_w / 2; x += 2) {
                const QColor c = mockup.pixelColor(x, y);
                if (c.red() > 220 && c.green() > 110 && c.green() < 170 && c.blue() < 60) {
                    star_found = true;
                    break;
                }
            }
        check(star_found, QStringLiteral("%1 shows the logo in the box").arg(stem));
        const QPoint far(product.width() / 10, product.height() / 10);
        const QColor a = mockup.pixelColor(far), b = product.pixelColor(far);
        check(std::abs(a.red() - b.red()) < 12 && std::abs(a.green() - b.green()) < 12
                      && std::abs(a.blue() - b.blue()) < 12,
              QStringLiteral("%1 is untouched away from the box").arg(stem));
    }

    if (!screenshot_dir.isEmpty() && !written.isEmpty()) {
        const QString example = QDir(screenshot_dir).filePath(QStringLiteral("mockup-example.jpg"));
        QFile::remove(example);
        QFile::copy(output.filePath(written.last()), example);
    }

    // 9. Save the project ("Save Project" names it), quit, start again with the project on the
    // command
    //    line and export again: the same mockups, byte for byte.
    const QString project = work.filePath(QStringLiteral("shop.tarvolin"));
    when_modal([&](QWidget *modal) { return answer_file_dialog(modal, project); },
               QStringLiteral("project file chooser"));
    window->project_session()
            ->file_menu()
            ->findChild<QAction *>(QStringLiteral("save_project_action"))
            ->trigger();
    check(wait_for([&] { return QFileInfo::exists(project); }),
          QStringLiteral("the project is saved"));
    check(wait_for([&] {
              return window->windowTitle() == QLatin1String("shop[*] - products - Tarvolin");
          }),
          QStringLiteral("the title names the project: %1").arg(window->windowTitle()));
    window->project_session()->file_menu()->popup(window->mapToGlobal(QPoint(0, 0)));
    QTest::qWait(300);
    screenshot(QStringLiteral("project-menu"), window);
    window->project_session()->file_menu()->hide();
    app.setQuitOnLastWindowClosed(false);
    check(window->close(), QStringLiteral("a saved project closes without a question"));
    check(wait_for([] { return main_window() == nullptr; }), QStringLiteral("the window is gone"));

    when_modal(
            [](QWidget *modal) {
                QAbstractButton *got_it = button_with_text(modal, QStringLiteral("Got it"));
                if (got_it)
                    got_it->click();
                return got_it != nullptr;
            },
            QStringLiteral("welcome dialog at the second start"));
    window = show_main(nullptr, project);
    check(wait_for([&] {
              return window->editor().current_image_path()
                      == products.filePath(sample_files.first());
          }),
          QStringLiteral("the project opens on its first product"));
    check(window->scene_placements().size() == 1, QStringLiteral("with its box"));
    check(window->logos().logo_list()->count() == 1, QStringLiteral("and its logo"));
    const QDir again(work.filePath(QStringLiteral("mockups-again")));
    QDir().mkpath(again.path());
    check(run_export(window, again.path()) == expected_summary,
          QStringLiteral("the reopened project exports every product"));
    for (const QString &name : written) {
        QFile before(output.filePath(name)), after(again.filePath(name));
        check(before.open(QIODevice::ReadOnly) && after.open(QIODevice::ReadOnly)
                      && before.readAll() == after.readAll(),
              QStringLiteral("%1 is the same after reopening").arg(name));
    }

    window->close();
    QTest::qWait(100);
    std::printf("%s: %d failure(s)\n", failures ? "FAILED" : "PASSED", failures);
    return failures ? 1 : 0;
}
