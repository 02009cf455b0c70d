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

#include <QFile>
#include <QGraphicsScene>
#include <QListWidget>
#include <QStatusBar>
#include <QTest>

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

TARVOLIN_TEST_MAIN(TestLogoPreviews)

#include "tst_logo_previews.moc"
