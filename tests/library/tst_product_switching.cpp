// Product switches that do not wait for the photo: the placeholder with its boxes in place, the
// full pixels replacing it, the last click winning, a photo that fails after its placeholder was
// shown, Undo meanwhile, photos decoded ahead within the budget, and keyboard browsing.

#include "canvas/canvas_view.h"
#include "canvas/placement_editor.h"
#include "canvas/resizable_rect_item.h"
#include "library/product_browser.h"
#include "library/product_loader.h"
#include "shell/main_window.h"

#include "placement_text.h"
#include "scripted_prompter.h"
#include "test_images.h"
#include "test_main.h"
#include "window_fixture.h"

#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QListWidget>
#include <QMutex>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QWaitCondition>

#include <memory>

namespace {

// Stands in for the photo decoder: decodes for real, but each file waits until the test lets it
// through, and files marked failing give nothing. Counts the decodes of each file name.
class GatedDecoder
{
public:
    ProductLoader::Decoder decoder() const
    {
        return [state = state](const QString &path) {
            const QString name = path.section(QLatin1Char('/'), -1);
            QMutexLocker lock(&state->mutex);
            state->started.append(name);
            while (!state->all_open && !state->open.contains(name))
                state->changed.wait(&state->mutex);
            if (state->failing.contains(name))
                return QImage();
            lock.unlock();
            return QImage(path);
        };
    }
    void open(const QString &name)
    {
        QMutexLocker lock(&state->mutex);
        state->open.insert(name);
        state->changed.wakeAll();
    }
    void open_all()
    {
        QMutexLocker lock(&state->mutex);
        state->all_open = true;
        state->changed.wakeAll();
    }
    void fail(const QString &name)
    {
        QMutexLocker lock(&state->mutex);
        state->failing.insert(name);
    }
    int decodes_of(const QString &name) const
    {
        QMutexLocker lock(&state->mutex);
        return int(state->started.count(name));
    }

private:
    struct State
    {
        QMutex mutex;
        QWaitCondition changed;
        QSet<QString> open;
        QSet<QString> failing;
        QStringList started;
        bool all_open = false;
    };
    std::shared_ptr<State> state = std::make_shared<State>();
};

QGraphicsPixmapItem *product_image(const MainWindow &w)
{
    const QList<QGraphicsItem *> items = w.editor().scene()->items();
    for (QGraphicsItem *item : items) {
        if (item->type() == QGraphicsPixmapItem::Type && !item->parentItem())
            return static_cast<QGraphicsPixmapItem *>(item);
    }
    return nullptr;
}

// The colour the canvas shows in the middle of the product.
QColor shown_colour(const MainWindow &w)
{
    const QGraphicsPixmapItem *image = product_image(w);
    if (!image)
        return {};
    const QImage pixels = image->pixmap().toImage();
    return pixels.pixelColor(pixels.width() / 2, pixels.height() / 2);
}

PlacementData record(int slot, QPointF center)
{
    return PlacementData { slot, center, QSizeF(40, 30), 0.0, QString(), PrintSettings {} };
}

// A shown window whose product switches always go through the worker threads, with solid
// products of distinct colours and sizes: a red 400 x 300, b green 300 x 500, c blue 200 x 200,
// and more when asked.
struct Switching : WindowFixture
{
    GatedDecoder gate;
    QStringList paths;
    const QList<QColor> colours
            = { Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::cyan, Qt::magenta };
    const QList<QSize> sizes = { { 400, 300 }, { 300, 500 }, { 200, 200 },
                                 { 400, 300 }, { 400, 300 }, { 400, 300 } };
    // Let every decode through at the end, so that no worker waits for ever.
    QScopeGuard<std::function<void()>> release { [this] { gate.open_all(); } };

    // `uniform`: every product 400 x 300.
    explicit Switching(int count = 3, bool uniform = false)
    {
        w->products().set_instant_decode_pixels(0);
        w->products().product_loader().set_decoder(gate.decoder());
        for (int i = 0; i < count; ++i) {
            const QString name = QString(QChar(u'a' + i)) + QStringLiteral(".png");
            const QSize size = uniform ? QSize(400, 300) : sizes.at(i);
            paths.append(write_solid_image(dir.filePath(name), size.width(), size.height(),
                                           colours.at(i)));
        }
        list_products(paths);
    }

    // Shows product `row` as a click does and waits for its full pixels.
    bool show_fully(int row)
    {
        gate.open(name(row));
        w->products().shirt_list()->setCurrentRow(row);
        return w->wait_for_product(10000) && w->editor().current_image_path() == paths.at(row);
    }
    QString name(int row) const { return paths.at(row).section(QLatin1Char('/'), -1); }
};

} // namespace

class ProductSwitchingTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { install_test_message_filter(); }

    void placeholder_at_once_then_the_full_pixels()
    {
        Switching s;
        QVERIFY(s.show());
        QVERIFY(s.show_fully(0));
        s.w->project.placements.insert(s.paths.at(1), { record(1, QPointF(150, 400)) });

        s.w->products().shirt_list()->setCurrentRow(1);
        // At once: b is current, its box in place over a placeholder covering its full size.
        QVERIFY(s.w->products().product_pending());
        QCOMPARE(s.w->editor().current_image_path(), s.paths.at(1));
        QCOMPARE(s.w->editor().scene()->sceneRect(), QRectF(0, 0, 300, 500));
        QCOMPARE(product_image(*s.w)->sceneBoundingRect(), QRectF(0, 0, 300, 500));
        QCOMPARE(s.w->scene_placements(), QList<PlacementData> { record(1, QPointF(150, 400)) });
        QVERIFY(s.w->editor().view()->is_auto_fit());
        QCOMPARE(s.w->statusBar()->currentMessage(), QStringLiteral("Loading b.png..."));
        // a's boxes were saved as at any switch.
        QCOMPARE(s.w->project.placements.value(s.paths.at(0)), QList<PlacementData>());

        // Editing before the photo arrives loses nothing.
        s.w->add_placement_from_rect(QRectF(20, 20, 60, 40));
        QCOMPARE(s.w->editor().scene_boxes().size(), 2);

        s.gate.open(s.name(1));
        QVERIFY(s.w->wait_for_product());
        const QGraphicsPixmapItem *image = product_image(*s.w);
        QCOMPARE(image->pixmap().size(), QSize(300, 500));
        QVERIFY(image->transform().isIdentity());
        QCOMPARE(shown_colour(*s.w), QColor(Qt::green));
        QCOMPARE(s.w->editor().scene_boxes().size(), 2);
        QCOMPARE(s.w->editor().undo_stack().size(), 1);
        QCOMPARE(s.w->statusBar()->currentMessage(), QStringLiteral("Loaded b.png"));
        QCOMPARE(s.gate.decodes_of(s.name(1)), 1);
        s.w->save_current_placements();
        QCOMPARE(s.w->project.placements.value(s.paths.at(1)).size(), 2);

        // What a command says while the photo decodes is not overwritten when it arrives.
        s.w->products().shirt_list()->setCurrentRow(2);
        QVERIFY(s.w->products().product_pending());
        const QString said = QStringLiteral("Assigned logo to slot 1 across 3 shirt(s)");
        s.w->statusBar()->showMessage(said);
        s.gate.open(s.name(2));
        QVERIFY(s.w->wait_for_product());
        QCOMPARE(shown_colour(*s.w), QColor(Qt::blue));
        QCOMPARE(s.w->statusBar()->currentMessage(), said);
    }

    void load_shirt_image_called_directly_stays_synchronous()
    {
        Switching s;
        QVERIFY(s.show());
        QVERIFY(s.w->load_shirt_image(s.paths.at(1)));
        QVERIFY(!s.w->products().product_pending());
        QCOMPARE(product_image(*s.w)->pixmap().size(), QSize(300, 500));
        QCOMPARE(shown_colour(*s.w), QColor(Qt::green));
        QCOMPARE(s.gate.decodes_of(s.name(1)), 0);
    }

    void the_last_click_wins()
    {
        Switching s;
        QVERIFY(s.show());
        QVERIFY(s.show_fully(0));
        s.w->project.placements.insert(s.paths.at(2), { record(3, QPointF(100, 100)) });

        s.w->products().shirt_list()->setCurrentRow(1);
        s.w->products().shirt_list()->setCurrentRow(2);
        // b's photo arrives while c is on the canvas: it is not shown under c's boxes.
        s.gate.open(s.name(1));
        QTRY_VERIFY(s.w->products().product_loader().ready(s.paths.at(1)).has_value());
        QCoreApplication::processEvents();
        QCOMPARE(s.w->editor().current_image_path(), s.paths.at(2));
        QVERIFY(s.w->products().product_pending());
        QCOMPARE(s.w->editor().scene()->sceneRect(), QRectF(0, 0, 200, 200));
        QCOMPARE(product_image(*s.w)->sceneBoundingRect(), QRectF(0, 0, 200, 200));

        s.gate.open(s.name(2));
        QVERIFY(s.w->wait_for_product());
        QCOMPARE(product_image(*s.w)->pixmap().size(), QSize(200, 200));
        QCOMPARE(shown_colour(*s.w), QColor(Qt::blue));
        QCOMPARE(s.w->scene_placements(), QList<PlacementData> { record(3, QPointF(100, 100)) });
        // b was shown only as a placeholder; its (empty) boxes were saved when it was left.
        QCOMPARE(s.w->project.placements.value(s.paths.at(1)), QList<PlacementData>());

        // b, decoded meanwhile and held as c's neighbour, is shown at once.
        s.w->products().shirt_list()->setCurrentRow(1);
        QVERIFY(!s.w->products().product_pending());
        QCOMPARE(shown_colour(*s.w), QColor(Qt::green));
        QCOMPARE(s.w->project.placements.value(s.paths.at(2)),
                 QList<PlacementData> { record(3, QPointF(100, 100)) });
    }

    void photo_failing_after_its_placeholder_is_a_failed_load()
    {
        Switching s;
        QVERIFY(s.show());
        QVERIFY(s.show_fully(0));
        s.w->add_placement_item(QPointF(100, 100), QSizeF(40, 30), QString(), 15.0, 1, false);
        s.w->add_placement_item(QPointF(200, 150), QSizeF(40, 30), QString(), 0.0, 2, false);
        const QList<PlacementData> a_boxes = s.w->scene_placements();
        s.w->zoom_by(1.5);
        const QTransform zoomed = s.w->editor().view()->transform();
        const QList<PlacementData> b_entry = { record(7, QPointF(10, 10)) };
        s.w->project.placements.insert(s.paths.at(1), b_entry);
        s.gate.fail(s.name(1));

        s.w->products().shirt_list()->setCurrentRow(1);
        QVERIFY(s.w->products().product_pending());
        s.w->add_placement_from_rect(QRectF(50, 50, 30, 30)); // on b's placeholder
        s.w->save_current_placements(); // as an export would
        s.gate.open(s.name(1));
        QVERIFY(s.w->wait_for_product());

        QCOMPARE(s.prompter->last_text(),
                 QStringLiteral("Failed to load image: %1").arg(s.paths.at(1)));
        // a is current again, shown as it was: its photo, its boxes, its zoom.
        QCOMPARE(s.w->editor().current_image_path(), s.paths.at(0));
        QCOMPARE(product_image(*s.w)->pixmap().size(), QSize(400, 300));
        QCOMPARE(shown_colour(*s.w), QColor(Qt::red));
        QCOMPARE(s.w->editor().scene()->sceneRect(), QRectF(0, 0, 400, 300));
        QCOMPARE(s.w->scene_placements(), a_boxes);
        QVERIFY(!s.w->editor().view()->is_auto_fit());
        QCOMPARE(s.w->editor().view()->transform(), zoomed);
        QCOMPARE(s.w->statusBar()->currentMessage(), QStringLiteral("Loaded a.png"));
        // b's entry is as it was; the list still points at b, as after any failed load.
        QCOMPARE(s.w->project.placements.value(s.paths.at(1)), b_entry);
        QCOMPARE(s.w->products().shirt_list()->currentRow(), 1);

        // The next switch saves the boxes on the canvas under a, never under b.
        QVERIFY(s.show_fully(2));
        QCOMPARE(s.w->project.placements.value(s.paths.at(0)).size(), 2);
        QCOMPARE(s.w->project.placements.value(s.paths.at(1)), b_entry);
    }

    void failure_after_two_quick_clicks_returns_to_the_placeholder()
    {
        Switching s;
        QVERIFY(s.show());
        QVERIFY(s.show_fully(0));
        s.gate.fail(s.name(2));
        s.w->products().shirt_list()->setCurrentRow(1);
        s.w->add_placement_from_rect(QRectF(20, 20, 30, 30)); // on b's placeholder
        s.w->products().shirt_list()->setCurrentRow(2);
        s.gate.open(s.name(2));
        QTRY_COMPARE(s.w->editor().current_image_path(), s.paths.at(1));

        // b, whose placeholder was on the canvas, is current again and still coming.
        QVERIFY(s.w->products().product_pending());
        QCOMPARE(s.w->editor().scene()->sceneRect(), QRectF(0, 0, 300, 500));
        QCOMPARE(s.w->editor().scene_boxes().size(), 1);
        s.gate.open(s.name(1));
        QVERIFY(s.w->wait_for_product());
        QCOMPARE(shown_colour(*s.w), QColor(Qt::green));
        QCOMPARE(s.w->editor().scene_boxes().size(), 1);
        QVERIFY(!s.w->project.placements.contains(s.paths.at(2)));
    }

    void undo_while_a_photo_decodes_restores_the_right_product()
    {
        Switching s;
        QVERIFY(s.show());
        QVERIFY(s.show_fully(0));
        s.w->add_placement_from_rect(QRectF(20, 20, 60, 40)); // recorded
        s.w->add_placement_from_rect(QRectF(120, 20, 60, 40)); // recorded
        s.w->products().shirt_list()->setCurrentRow(1); // b still decoding
        QVERIFY(s.w->products().product_pending());

        s.w->undo_last_action();
        // a again, with the one box before the second draw, at once and fully.
        QCOMPARE(s.w->editor().current_image_path(), s.paths.at(0));
        QCOMPARE(s.w->products().shirt_list()->currentRow(), 0);
        QVERIFY(!s.w->products().product_pending());
        QCOMPARE(shown_colour(*s.w), QColor(Qt::red));
        QCOMPARE(s.w->editor().scene_boxes().size(), 1);

        // b's photo arriving later changes nothing on the canvas.
        s.gate.open(s.name(1));
        QTRY_VERIFY(s.w->products().product_loader().ready(s.paths.at(1)).has_value());
        QCoreApplication::processEvents();
        QCOMPARE(s.w->editor().current_image_path(), s.paths.at(0));
        QCOMPARE(product_image(*s.w)->pixmap().size(), QSize(400, 300));
        QCOMPARE(s.w->editor().scene_boxes().size(), 1);

        // An Undo back to a product whose photo is still coming shows its placeholder first.
        s.w->products().shirt_list()->setCurrentRow(2); // c, gate closed
        s.w->add_placement_from_rect(QRectF(10, 10, 20, 20)); // recorded with c current
        s.w->products().shirt_list()->setCurrentRow(1); // b, held: at once
        QCOMPARE(shown_colour(*s.w), QColor(Qt::green));
        s.w->undo_last_action();
        QCOMPARE(s.w->editor().current_image_path(), s.paths.at(2));
        QCOMPARE(s.w->editor().scene_boxes().size(), 0);
        s.gate.open(s.name(2));
        QVERIFY(s.w->wait_for_product());
        QCOMPARE(shown_colour(*s.w), QColor(Qt::blue));
    }

    void neighbours_decoded_ahead_within_the_budget_data()
    {
        QTest::addColumn<int>("budget_photos");
        QTest::addColumn<QStringList>("held_at_c");
        QTest::addColumn<QStringList>("held_at_d");
        // From c to d is a step down: e and f are decoded ahead, c is let go to make room.
        QTest::newRow("three photos")
                << 3 << QStringList { "b", "c", "d" } << QStringList { "d", "e", "f" };
        QTest::newRow("two photos") << 2 << QStringList { "c", "d" } << QStringList { "d", "e" };
        QTest::newRow("one photo") << 1 << QStringList { "c" } << QStringList { "d" };
    }

    void neighbours_decoded_ahead_within_the_budget()
    {
        QFETCH(int, budget_photos);
        QFETCH(QStringList, held_at_c);
        QFETCH(QStringList, held_at_d);
        Switching s(6, true);
        QVERIFY(s.show());
        s.gate.open_all();
        ProductLoader &loader = s.w->products().product_loader();
        const qint64 photo = 400 * 300 * 4;
        loader.set_budget_bytes(budget_photos * photo);
        qint64 most_held = 0;
        connect(&loader, &ProductLoader::decoded_ahead, this,
                [&] { most_held = std::max(most_held, loader.held_bytes()); });
        const auto held = [&] {
            QStringList names;
            for (const QString &path : loader.held_paths())
                names.append(path.section(QLatin1Char('/'), -1).section(QLatin1Char('.'), 0, 0));
            names.sort();
            return names;
        };

        s.w->products().shirt_list()->setCurrentRow(2);
        QVERIFY(s.w->wait_for_product());
        QTRY_VERIFY(!loader.busy());
        QCOMPARE(held(), held_at_c);

        // Paging down lands on a ready photo when one was decoded ahead.
        s.w->products().shirt_list()->setCurrentRow(3);
        QCOMPARE(s.w->products().product_pending(), budget_photos == 1);
        QVERIFY(s.w->wait_for_product());
        QCOMPARE(s.w->statusBar()->currentMessage(), QStringLiteral("Loaded d.png"));
        QTRY_VERIFY(!loader.busy());
        QCOMPARE(held(), held_at_d);
        QVERIFY(most_held <= loader.budget_bytes());
        QCOMPARE(s.gate.decodes_of(QStringLiteral("a.png")), 0);
        QCOMPARE(s.gate.decodes_of(QStringLiteral("d.png")), 1);
    }

    void rows_ahead_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("count");
        QTest::addColumn<QList<int>>("ahead");
        QTest::newRow("a click") << 5 << 7 << 10 << QList<int> { 6, 4 };
        QTest::newRow("paging down") << 5 << 1 << 10 << QList<int> { 6, 7, 4 };
        QTest::newRow("paging up") << 5 << -1 << 10 << QList<int> { 4, 3, 6 };
        QTest::newRow("down near the end") << 8 << 1 << 10 << QList<int> { 9, 7 };
        QTest::newRow("down onto the last") << 9 << 1 << 10 << QList<int> { 8 };
        QTest::newRow("up onto the first") << 0 << -1 << 10 << QList<int> { 1 };
        QTest::newRow("first, no direction") << 0 << 0 << 10 << QList<int> { 1 };
        QTest::newRow("alone") << 0 << 0 << 1 << QList<int> {};
        QTest::newRow("not in the list") << -1 << 0 << 10 << QList<int> {};
    }

    void rows_ahead()
    {
        QFETCH(int, row);
        QFETCH(int, step);
        QFETCH(int, count);
        QFETCH(QList<int>, ahead);
        QCOMPARE(::rows_ahead(row, step, count), ahead);
    }

    void keyboard_browses_the_list_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("row");
        QTest::newRow("down") << 1 << int(Qt::Key_Down) << 2;
        QTest::newRow("up") << 1 << int(Qt::Key_Up) << 0;
        QTest::newRow("home") << 4 << int(Qt::Key_Home) << 0;
        QTest::newRow("end") << 1 << int(Qt::Key_End) << 5;
        QTest::newRow("page down") << 0 << int(Qt::Key_PageDown) << -1;
        QTest::newRow("page up") << 5 << int(Qt::Key_PageUp) << -1;
    }

    void keyboard_browses_the_list()
    {
        QFETCH(int, start);
        QFETCH(int, key);
        QFETCH(int, row);
        Switching s(6);
        QVERIFY(s.show());
        s.gate.open_all();
        QVERIFY(s.show_fully(start));
        s.w->products().shirt_list()->setFocus();

        QTest::keyClick(s.w->products().shirt_list(), Qt::Key(key));
        const int landed = s.w->products().shirt_list()->currentRow();
        if (row >= 0)
            QCOMPARE(landed, row);
        else
            QVERIFY(landed != start);
        // The product switched as a click would, and its photo arrives.
        QCOMPARE(s.w->editor().current_image_path(), s.paths.at(landed));
        QVERIFY(s.w->wait_for_product());
        QCOMPARE(shown_colour(*s.w), s.colours.at(landed));
        QCOMPARE(s.w->statusBar()->currentMessage(),
                 QStringLiteral("Loaded %1").arg(s.name(landed)));
    }
};

TARVOLIN_TEST_MAIN(ProductSwitchingTest)
#include "tst_product_switching.moc"
