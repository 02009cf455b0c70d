// Logo previews decoded off the GUI thread: which logos go to the worker, a large logo assigned
// to boxes (shown when its preview arrives, the proportions still read from the file), and a
// logo the worker refuses (the status bar says why, the boxes keep their logo).

#include "canvas/placement_editor.h"
#include "canvas/resizable_rect_item.h"
#include "imaging/image.h"
#include "library/logo_previews.h"
#include "library/logo_shelf.h"
#include "shell/main_window.h"

#include "hostile_samples.h"
#include "test_images.h"
#include "test_main.h"
#include "window_fixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGraphicsScene>
#include <QListWidget>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <chrono>
#include <thread>

Q_DECLARE_METATYPE(std::optional<QSize>)

namespace {

// Two boxes on a shown product, the first selected, Live Preview on, and `logo` active.
struct PreviewCanvas : WindowFixture
{
    bool open(const QString &logo)
    {
        list_products({ product(QStringLiteral("a.png"), 400, 300) });
        if (!show())
            return false;
        select_product(0);
        w->add_placement_item(QPointF(100, 100), QSizeF(120, 60), QString(), 0.0, 1, true);
        w->toggle_preview(true);
        auto *item = new QListWidgetItem(QStringLiteral("logo"));
        item->setData(Qt::UserRole, logo);
        w->logos().logo_list()->addItem(item);
        w->logos().logo_list()->setCurrentRow(0);
        return w->editor().is_live_box(w->editor().last_selected_item());
    }
};

} // namespace

class TestLogoPreviews : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { install_test_message_filter(); }

    void large_logos_and_eps_decode_on_the_worker_data();
    void large_logos_and_eps_decode_on_the_worker();
    void a_large_logo_reaches_every_box_when_its_preview_arrives();
    void a_logo_the_worker_refuses_is_named_in_the_status_bar();
    void a_stuck_preview_does_not_hold_the_close();
    void a_blocked_decoder_outlives_its_owner();
};

void TestLogoPreviews::large_logos_and_eps_decode_on_the_worker_data()
{
    QTest::addColumn<std::optional<QSize>>("stored");
    QTest::addColumn<bool>("postscript");
    QTest::addColumn<bool>("background");

    QTest::newRow("small PNG") << std::optional(QSize(400, 300)) << false << false;
    QTest::newRow("exactly the square") << std::optional(QSize(1024, 1024)) << false << false;
    QTest::newRow("one pixel more") << std::optional(QSize(1025, 1024)) << false << true;
    QTest::newRow("long and thin, few pixels") << std::optional(QSize(16000, 50)) << false << false;
    QTest::newRow("12000 x 12000") << std::optional(QSize(12000, 12000)) << false << true;
    QTest::newRow("EPS, however small") << std::optional(QSize(200, 100)) << true << true;
    QTest::newRow("no header") << std::optional<QSize>() << false << false;
}

void TestLogoPreviews::large_logos_and_eps_decode_on_the_worker()
{
    QFETCH(std::optional<QSize>, stored);
    QFETCH(bool, postscript);
    QFETCH(bool, background);
    QCOMPARE(logo_decodes_in_background(stored, postscript, 1024), background);
}

void TestLogoPreviews::a_large_logo_reaches_every_box_when_its_preview_arrives()
{
    PreviewCanvas c;
    const QString logo
            = write_solid_image(c.dir.filePath(QStringLiteral("wide.png")), 3001, 1000, Qt::red);
    QVERIFY(c.open(logo));
    ResizableRectItem *first = c.w->editor().last_selected_item();

    c.w->assign_active_logo();
    // The assignment is done at once; the preview comes later.
    QCOMPARE(first->logo_path, logo);
    QVERIFY(first->logo_item->pixmap().isNull());
    QVERIFY(c.w->logos().logo_previews().pending(logo));
    // A box made meanwhile (an Undo, a product switch) asks again and waits with the others.
    c.w->add_placement_item(QPointF(250, 200), QSizeF(90, 90), logo, 0.0, 2, false);
    ResizableRectItem *second = c.w->editor().scene_boxes().first();
    QCOMPARE(second->slot_id, 2);

    QVERIFY(c.w->logos().logo_previews().wait());
    for (ResizableRectItem *box : { first, second }) {
        QVERIFY(!box->logo_item->pixmap().isNull());
        QVERIFY(box->logo_item->isVisible());
    }
    // Decoded no larger than the preview needs; the proportions still come from the file.
    QCOMPARE(c.w->logos().logo_pixmap_cache().value(logo).size(), QSize(2048, 682));
    QCOMPARE(c.w->active_logo_aspect_ratio(), std::optional(3.001));

    // From the cache from now on: no second decode.
    c.w->add_placement_item(QPointF(300, 100), QSizeF(60, 20), logo, 0.0, 3, false);
    QVERIFY(!c.w->logos().logo_previews().busy());
    QVERIFY(!c.w->editor().scene_boxes().first()->logo_item->pixmap().isNull());
    QVERIFY(c.prompter->messages.isEmpty());
}

void TestLogoPreviews::a_logo_the_worker_refuses_is_named_in_the_status_bar()
{
    PreviewCanvas c;
    // A small PNG whose header declares 12000 x 12000 pixels, past the logo cap.
    const QString logo = c.dir.filePath(QStringLiteral("huge.png"));
    QFile file(logo);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(samples::png_declaring(12000, 12000));
    file.close();
    QVERIFY(c.open(logo));
    ResizableRectItem *box = c.w->editor().last_selected_item();

    c.w->assign_active_logo();
    QVERIFY(c.w->logos().logo_previews().wait());
    QCOMPARE(box->logo_path, logo);
    QVERIFY(box->logo_item->pixmap().isNull());
    QVERIFY(c.w->logos().logo_pixmap_cache().isEmpty());
    QCOMPARE(c.w->statusBar()->currentMessage(),
             imaging::too_large_message(logo, QSize(12000, 12000), imaging::Role::Logo));
}

namespace {

// Ghostscript processes started by this process and still running.
int running_ghostscripts()
{
    int count = 0;
    const QString self = QString::number(QCoreApplication::applicationPid());
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QString line = QString::fromLatin1(stat.readAll());
        // pid (comm) state ppid ...
        const QStringList after = line.mid(line.lastIndexOf(QLatin1Char(')')) + 2).split(' ');
        if (after.size() > 1 && after.at(1) == self && line.contains(QLatin1String("(gs)"))
            && after.at(0) != QLatin1String("Z"))
            ++count;
    }
    return count;
}

} // namespace

// An EPS that renders without end (Ghostscript would run until its 10 s limit) is being
// previewed when the window closes: the close does not wait for it, and Ghostscript is stopped.
void TestLogoPreviews::a_stuck_preview_does_not_hold_the_close()
{
    if (QStandardPaths::findExecutable(QStringLiteral("gs")).isEmpty())
        QSKIP("Ghostscript is not installed");
    for (int run = 0; run < 3; ++run) {
        auto c = std::make_unique<PreviewCanvas>();
        const QString logo = c->dir.filePath(QStringLiteral("endless.eps"));
        QFile file(logo);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 120 80\n{ 1 pop } loop\n");
        file.close();
        QVERIFY(c->open(logo));
        c->w->assign_active_logo();
        QVERIFY(c->w->logos().logo_previews().pending(logo));
        QTRY_VERIFY_WITH_TIMEOUT(running_ghostscripts() > 0, 5000);

        QElapsedTimer clock;
        clock.start();
        c->w.reset();
        QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
        QTRY_COMPARE_WITH_TIMEOUT(running_ghostscripts(), 0, 2000);
        c.reset(); // the folder goes while the worker may still tidy up: nothing it needs
    }
}

// A decode that never returns until released: destroying its owner returns at once, and the
// worker, released later, finds no owner and posts nothing.
void TestLogoPreviews::a_blocked_decoder_outlives_its_owner()
{
    // Real files: a missing one is refused before the decoder runs, and that refusal could be
    // delivered while the test waits.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString a = write_solid_image(dir.filePath(QStringLiteral("a.png")), 8, 8, Qt::red);
    const QString b = write_solid_image(dir.filePath(QStringLiteral("b.png")), 8, 8, Qt::blue);
    for (int run = 0; run < 20; ++run) {
        auto release = std::make_shared<std::atomic_bool>(false);
        auto finished = std::make_shared<std::atomic_int>(0);
        auto *previews = new LogoPreviews(
                [release, finished](const QString &, QString *, const std::atomic_bool *stop) {
                    while (!release->load() && !stop->load())
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    ++*finished;
                    return QImage(4, 4, QImage::Format_ARGB32);
                });
        bool delivered = false;
        QObject::connect(previews, &LogoPreviews::decoded, [&delivered] { delivered = true; });
        previews->request(a);
        previews->request(b);
        if (run % 2)
            QTest::qWait(2);
        QElapsedTimer clock;
        clock.start();
        delete previews;
        QVERIFY(clock.elapsed() < 500);
        release->store(true);
        // The queued decode is dropped; the one running (if it had started) ends once.
        QTRY_VERIFY(finished->load() <= 1);
        QTest::qWait(5);
        QCOMPARE(finished->load() <= 1, true);
        QVERIFY(!delivered);
    }
}

TARVOLIN_TEST_MAIN(TestLogoPreviews)

#include "tst_logo_previews.moc"
