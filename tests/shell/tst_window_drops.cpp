// Files dropped on the window: a folder loads as the products folder, logo files are added, and
// anything else is named in a message.

#include "canvas/canvas_view.h"
#include "canvas/placement_editor.h"
#include "common/user_messages.h"
#include "library/logo_shelf.h"
#include "library/product_browser.h"
#include "scripted_prompter.h"
#include "shell/main_window.h"
#include "shell/window_drops.h"
#include "test_images.h"
#include "test_main.h"

#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QListWidget>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Drags `mime` onto `target` at its centre and drops it there, as the platform would; returns
// whether the drag was accepted.
bool drop_on(QWidget *target, const QMimeData &mime)
{
    // All three events go to the target's centre. sendEvent delivers them synchronously, so the
    // handlers have run by the time each isAccepted is read.
    const QPointF at = QRectF(target->rect()).center();
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton,
                          Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    // A refused enter ends the drag as the platform would, with no move or drop sent; this is how
    // a drag the window does not take is told apart.
    if (!enter.isAccepted())
        return false;
    QDragMoveEvent move(at.toPoint(), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(target, &move);
    QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    // Only the drop's acceptance is returned; whether the move was accepted is not checked.
    return drop.isAccepted();
}

// Turns plain paths into file URLs in the same order, as a file manager's drag would carry them.
QList<QUrl> local(const QStringList &paths)
{
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls.append(QUrl::fromLocalFile(path));
    return urls;
}

} // namespace

class TestWindowDrops : public QObject
{
    Q_OBJECT

private:
    // Creates the parent folders and a one-byte file, so names with subfolders work and the file
    // exists and is not empty. Returns the full path under the temporary folder.
    QString file(const QString &name)
    {
        const QString path = dir.filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile out(path);
        if (out.open(QIODevice::WriteOnly))
            out.write("x");
        return path;
    }
    // mkpath also succeeds on a folder that already exists, so tests may ask for the same name
    // twice, as they do with shirts.
    QString folder(const QString &name)
    {
        QDir().mkpath(dir.filePath(name));
        return dir.filePath(name);
    }

    // A single temporary folder shared by every test in the class and deleted with it, so tests
    // whose contents matter use distinct names.
    QTemporaryDir dir;

private Q_SLOTS:
    void initTestCase()
    {
        install_test_message_filter();
        // Every test writes under dir, so an invalid temporary folder stops the run here.
        QVERIFY(dir.isValid());
    }

    // Entries are names under the test folder; "http:..." is a remote address, "missing:..." a
    // local file that is not there.
    void plan_drop_data()
    {
        // refused lists, in drop order, what was not taken: local paths by file name and remote
        // addresses in full. An empty products_folder means none is chosen, and an empty
        // message_mentions means no message at all.
        QTest::addColumn<QStringList>("dropped");
        QTest::addColumn<QString>("products_folder");
        QTest::addColumn<QStringList>("logos");
        QTest::addColumn<QStringList>("refused");
        QTest::addColumn<QStringList>("message_mentions");
        QTest::newRow("one folder") << QStringList { "shirts/" } << "shirts" << QStringList {}
                                    << QStringList {} << QStringList {};
        QTest::newRow("logos of every kind")
                << QStringList { "a.png", "b.JPG", "c.jpeg", "d.eps", "e.EPS" } << ""
                << QStringList { "a.png", "b.JPG", "c.jpeg", "d.eps", "e.EPS" } << QStringList {}
                << QStringList {};
        // Only the last extension counts, so archive.png.zip is refused. Matching ignores case, as
        // b.JPG and e.EPS in the row above show.
        QTest::newRow("other files beside a logo")
                << QStringList { "notes.txt", "a.png", "photo.webp", "archive.png.zip" } << ""
                << QStringList { "a.png" }
                << QStringList { "notes.txt", "photo.webp", "archive.png.zip" }
                << QStringList { "Not added: notes.txt, photo.webp, archive.png.zip.",
                                 "PNG, JPG, JPEG and EPS" };
        // Two folders together load neither, and both are named.
        QTest::newRow("two folders")
                << QStringList { "shirts/", "hats/" } << "" << QStringList {}
                << QStringList { "shirts", "hats" }
                << QStringList { "Not loaded: shirts, hats.", "one products folder on its own" };
        // A folder dropped with a logo is not loaded, while the logo still is.
        QTest::newRow("folder with a logo")
                << QStringList { "shirts/", "a.png" } << "" << QStringList { "a.png" }
                << QStringList { "shirts" } << QStringList { "Not loaded: shirts." };
        // A folder is taken as a folder even when its name ends in an image extension.
        QTest::newRow("folder named like an image")
                << QStringList { "odd.png/" } << "odd.png" << QStringList {} << QStringList {}
                << QStringList {};
        QTest::newRow("remote and missing")
                << QStringList { "http://example.com/logo.png", "missing:gone.png" } << ""
                << QStringList {} << QStringList { "http://example.com/logo.png", "gone.png" }
                << QStringList { "Not added: http://example.com/logo.png, gone.png." };
    }

    void plan_drop()
    {
        QFETCH(QStringList, dropped);
        QFETCH(QString, products_folder);
        QFETCH(QStringList, logos);
        QFETCH(QStringList, refused);
        QFETCH(QStringList, message_mentions);
        QList<QUrl> urls;
        for (const QString &entry : dropped) {
            // Each entry becomes a URL according to its form. mid(8) strips the eight characters
            // of missing:, so missing:gone.png names gone.png under the test folder without
            // creating it. chopped(1) drops the trailing slash before the folder is made.
            if (entry.startsWith(QLatin1String("http:")))
                urls.append(QUrl(entry));
            else if (entry.startsWith(QLatin1String("missing:")))
                urls.append(QUrl::fromLocalFile(dir.filePath(entry.mid(8))));
            else if (entry.endsWith(QLatin1Char('/')))
                urls.append(QUrl::fromLocalFile(folder(entry.chopped(1))));
            else
                urls.append(QUrl::fromLocalFile(file(entry)));
        }
        const DropPlan plan = ::plan_drop(urls);
        // Expected names are made absolute under the test folder, since the plan reports full
        // paths for the loaded folder and the logos; refused names are compared as given.
        QCOMPARE(plan.products_folder,
                 products_folder.isEmpty() ? QString() : dir.filePath(products_folder));
        QStringList logo_paths;
        for (const QString &name : logos)
            logo_paths.append(dir.filePath(name));
        QCOMPARE(plan.logos, logo_paths);
        QCOMPARE(plan.refused, refused);
        // A message must exist exactly when some part is expected, and it must contain each part;
        // the full message is printed on failure.
        QCOMPARE(plan.message.isEmpty(), message_mentions.isEmpty());
        for (const QString &part : message_mentions)
            QVERIFY2(plan.message.contains(part), qPrintable(plan.message));
    }

    void capped_list_data()
    {
        // The list is capped at three names and the rest are counted, so 5000 names show n0 to n2
        // and 4997 more. The long-name row makes one 500-character name, n0 followed by 498 x's.
        // That name becomes its first 58 characters, three dots and its last 58, which is 119
        // characters in all.
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("name_length");
        QTest::addColumn<QString>("expected");
        QTest::newRow("none") << 0 << 1 << "";
        QTest::newRow("one") << 1 << 1 << "n0";
        QTest::newRow("exactly the limit") << 3 << 1 << "n0, n1, n2";
        QTest::newRow("one over") << 4 << 1 << "n0, n1, n2, and 1 more";
        QTest::newRow("thousands") << 5000 << 1 << "n0, n1, n2, and 4997 more";
        QTest::newRow("a long name is shortened")
                << 1 << 500
                << QStringLiteral("n0") + QString(56, QLatin1Char('x')) + QStringLiteral("...")
                        + QString(58, QLatin1Char('x'));
    }
    void capped_list()
    {
        QFETCH(int, count);
        QFETCH(int, name_length);
        QFETCH(QString, expected);
        QStringList names;
        // Each name is n plus its index, padded with x to name_length characters; a length of 1
        // adds no padding.
        for (int i = 0; i < count; ++i)
            names.append(QStringLiteral("n%1").arg(i) + QString(name_length - 1, QLatin1Char('x')));
        QCOMPARE(::capped_list(names, QStringLiteral(", "), 3), expected);
    }

    // Thousands of unsuitable files dropped at once give a message a person can read.
    void a_huge_drop_gives_a_short_message()
    {
        QList<QUrl> urls;
        // 20000 missing files with long names, a data URL of 100000 characters and a folder
        // dropped beside files give 20002 refused entries. The expected and 19991 more means the
        // not-added list names ten of its 20001 entries before counting the rest, which keeps the
        // message under 4000 characters.
        for (int i = 0; i < 20000; ++i)
            urls.append(QUrl::fromLocalFile(dir.filePath(
                    QStringLiteral("missing-%1-%2.txt").arg(i).arg(QString(100, 'q')))));
        urls.append(QUrl(QStringLiteral("data:text/plain,") + QString(100000, QLatin1Char('d'))));
        urls.append(QUrl::fromLocalFile(folder(QStringLiteral("shirts"))));
        const DropPlan plan = ::plan_drop(urls);
        QCOMPARE(plan.refused.size(), 20002);
        QVERIFY2(plan.message.size() < 4000, qPrintable(QString::number(plan.message.size())));
        QVERIFY(plan.message.contains(QLatin1String("Not loaded: shirts.")));
        QVERIFY(plan.message.contains(QLatin1String("missing-0-")));
        QVERIFY(plan.message.contains(QLatin1String("and 19991 more")));
    }

    void dropped_folder_loads_as_the_products_folder()
    {
        const QString products = folder(QStringLiteral("drop-products"));
        // b.png is written before a.jpg, yet the editor is expected to open a.jpg, so the first
        // image is chosen by name rather than by the order the files were written.
        write_photo_like_image(products + QStringLiteral("/b.png"), 120, 90);
        write_photo_like_image(products + QStringLiteral("/a.jpg"), 120, 90);
        MainWindow w;
        ScriptedPrompter *prompter = install_scripted_prompter(w);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));

        // Dropped on the canvas, which does not take files itself: the window does.
        QMimeData mime;
        mime.setUrls(local({ products }));
        QVERIFY(drop_on(w.editor().view()->viewport(), mime));
        // QTRY waits because loading may finish after the drop event returns; the checks after it
        // then read the settled state.
        QTRY_COMPARE(w.project.shirt_paths.size(), 2);
        QCOMPARE(w.project.products_folder, products);
        QCOMPARE(w.products().shirt_list()->count(), 2);
        QCOMPARE(w.editor().current_image_path(), products + QStringLiteral("/a.jpg"));
        QTRY_VERIFY(w.windowTitle().contains(QStringLiteral("drop-products")));
        QVERIFY(prompter->captions.isEmpty()); // no chooser was opened
        QVERIFY(prompter->messages.isEmpty());

        // A folder without products says so, as a chosen one does, and keeps the list.
        QMimeData empty;
        empty.setUrls(local({ folder(QStringLiteral("drop-empty")) }));
        // This time the drop lands on the logo list: a folder is still taken as a products folder
        // wherever in the window it lands.
        QVERIFY(drop_on(w.logos().logo_list()->viewport(), empty));
        QTRY_COMPARE(prompter->messages.size(), 1);
        QCOMPARE(prompter->last_text(),
                 QStringLiteral("No JPG/PNG/WEBP images found in that folder."));
        // The earlier products folder stays chosen after the empty one is turned down.
        QCOMPARE(w.project.products_folder, products);
    }

    void dropped_files_are_added_as_logos_and_others_named()
    {
        const QString png
                = write_solid_image(dir.filePath(QStringLiteral("drop-logo.png")), 40, 20, Qt::red);
        const QString eps = dir.filePath(QStringLiteral("drop-mark.eps"));
        QFile eps_file(eps);
        QVERIFY(eps_file.open(QIODevice::WriteOnly));
        // Only a header line, a bounding box and showpage are written.
        eps_file.write("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\nshowpage\n");
        eps_file.close();
        const QString text = file(QStringLiteral("readme.txt"));

        MainWindow w;
        ScriptedPrompter *prompter = install_scripted_prompter(w);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QMimeData mime;
        mime.setUrls(local({ png, text, eps }));
        // Dropped on the product list, the image files still go to the logos rather than to the
        // list they land on.
        QVERIFY(drop_on(w.products().shirt_list()->viewport(), mime));
        // Logos are added in drop order with the text file left out, and the first one added
        // becomes the active logo.
        QTRY_COMPARE(w.project.logo_paths, (QStringList { png, eps }));
        QCOMPARE(w.logos().logo_list()->count(), 2);
        QCOMPARE(w.active_logo_path(), std::optional<QString>(png));
        QTRY_COMPARE(prompter->messages.size(), 1);
        QVERIFY2(prompter->last_text().startsWith(QStringLiteral("Not added: readme.txt.")),
                 qPrintable(prompter->last_text()));

        // Only the refused: a message, and nothing changes.
        QMimeData refused;
        refused.setUrls(local({ text }));
        // Dropped on the window itself, a refused file on its own still brings a message but adds
        // nothing.
        QVERIFY(drop_on(&w, refused));
        QTRY_COMPARE(prompter->messages.size(), 2);
        QCOMPARE(w.project.logo_paths.size(), 2);

        // A drag of plain text is not taken at all.
        QMimeData words;
        words.setText(QStringLiteral("a logo"));
        // Text without URLs is refused at the enter event, so drop_on returns false and no drop is
        // sent.
        QVERIFY(!drop_on(&w, words));
        // A short wait lets anything the window might post after the drag run before the counts
        // are checked.
        QTest::qWait(10);
        QCOMPARE(prompter->messages.size(), 2);
        QCOMPARE(w.project.logo_paths.size(), 2);
    }
};

TARVOLIN_TEST_MAIN(TestWindowDrops)
#include "tst_window_drops.moc"
