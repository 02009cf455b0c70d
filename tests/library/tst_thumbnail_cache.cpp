#include "library/list_thumbnails.h"
#include "test_main.h"

#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>

namespace {

// Stands in for the image decoder: the image of files/<i> is 10 wide and 10 * (i + 1) high, so
// an icon tells which file it came from. Counts its calls, and waits at the gate when one is set.
struct FakeDecoder
{
    std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<QSemaphore> gate;
    int delay_ms = 0;

    ThumbnailCache::Decoder decoder() const
    {
        return [calls = calls, gate = gate, delay_ms = delay_ms](const QString &path, int) {
            QThread::msleep(static_cast<unsigned long>(delay_ms));
            if (gate) {
                gate->acquire();
                gate->release(); // the gate, once open, stays open
            }
            ++*calls;
            const int index = path.section(QLatin1Char('/'), -1).toInt();
            QImage image(10, 10 * (index + 1), QImage::Format_RGB32);
            image.fill(Qt::darkCyan);
            return image;
        };
    }
};

// The size at which the item's icon is drawn in its list.
QSize shown_icon_size(const QListWidgetItem *item)
{
    return item->icon().actualSize(item->listWidget()->iconSize());
}

// The icon that files/<index> gets in a list with icons of `side`.
QSize expected_icon(int index, int side)
{
    return QSize(10, 10 * (index + 1)).scaled(side, side, Qt::KeepAspectRatio);
}

} // namespace

class ThumbnailCacheTest : public QObject
{
    Q_OBJECT

private:
    QString file(int index)
    {
        const QString path = dir.filePath(QString::number(index));
        QFile out(path);
        if (!out.exists() && out.open(QIODevice::WriteOnly))
            out.write("x");
        return path;
    }

    void fill(QListWidget &list, ListThumbnails &thumbnails, const QList<int> &indexes)
    {
        thumbnails.start_generation();
        list.clear();
        for (int index : indexes) {
            auto *item = new QListWidgetItem(QString::number(index));
            item->setData(Qt::UserRole, file(index));
            list.addItem(item);
            thumbnails.show_item(list.count() - 1);
        }
    }

    static bool wait(ListThumbnails &thumbnails)
    {
        return QTest::qWaitFor([&thumbnails] { return !thumbnails.pending(); }, 10000);
    }

    QTemporaryDir dir;

private Q_SLOTS:
    void initTestCase() { QVERIFY(dir.isValid()); }

    void one_decode_serves_every_size_and_order()
    {
        QListWidget list;
        list.setIconSize(QSize(96, 96));
        FakeDecoder fake;
        ListThumbnails thumbnails(&list, 200, fake.decoder());
        QSignalSpy arrived(&thumbnails, &ListThumbnails::all_arrived);

        fill(list, thumbnails, { 0, 1, 2 });
        QVERIFY(thumbnails.pending());
        // Rows are there at once, waiting with a blank of the icon size.
        QCOMPARE(list.count(), 3);
        QCOMPARE(shown_icon_size(list.item(0)), QSize(96, 96));
        QVERIFY(wait(thumbnails));
        QCOMPARE(arrived.count(), 1);
        QCOMPARE(fake.calls->load(), 3);

        for (int side = 64; side <= 200; side += 8) {
            list.setIconSize(QSize(side, side));
            thumbnails.refresh_icons();
            QVERIFY(!thumbnails.pending());
            for (int row = 0; row < 3; ++row)
                QCOMPARE(shown_icon_size(list.item(row)), expected_icon(row, side));
        }
        fill(list, thumbnails, { 2, 0, 1 });
        QVERIFY(!thumbnails.pending());
        QCOMPARE(shown_icon_size(list.item(0)), expected_icon(2, 200));
        QCOMPARE(fake.calls->load(), 3);
    }

    void results_for_a_rebuilt_list_go_only_to_their_own_rows()
    {
        QListWidget list;
        list.setIconSize(QSize(100, 100));
        FakeDecoder fake;
        fake.gate = std::make_shared<QSemaphore>(0);
        const auto open_gate = qScopeGuard([gate = fake.gate] { gate->release(); });
        ListThumbnails thumbnails(&list, 100, fake.decoder());

        fill(list, thumbnails, { 0, 1, 2, 3 });
        const quint64 first_generation = thumbnails.generation();
        // Decodes of the first list are running or queued when it is rebuilt in another order,
        // without file 1 and with file 4.
        fill(list, thumbnails, { 3, 4, 0, 2 });
        QVERIFY(thumbnails.generation() > first_generation);
        fake.gate->release();
        QVERIFY(wait(thumbnails));
        QThread::msleep(50); // let a late result of the first list arrive, if one were to
        QCoreApplication::processEvents();

        const QList<int> order = { 3, 4, 0, 2 };
        for (int row = 0; row < order.size(); ++row)
            QCOMPARE(shown_icon_size(list.item(row)), expected_icon(order.at(row), 100));
        QVERIFY(fake.calls->load() <= 5);
    }

    void missing_file_shows_broken_image_without_decode()
    {
        QListWidget list;
        list.setIconSize(QSize(64, 64));
        FakeDecoder fake;
        ListThumbnails thumbnails(&list, 200, fake.decoder());
        auto *item = new QListWidgetItem(QStringLiteral("gone"));
        item->setData(Qt::UserRole, dir.filePath(QStringLiteral("never-written")));
        list.addItem(item);
        thumbnails.show_item(0);
        QVERIFY(!thumbnails.pending());
        QCOMPARE(item->icon().cacheKey(), thumbnails.broken_icon().cacheKey());
        QCOMPARE(fake.calls->load(), 0);
        QCOMPARE(file_stamp(dir.filePath(QStringLiteral("never-written"))), std::nullopt);
    }

    // Stuck decodes (a file that never answers) do not hold the list's going away; released
    // later, they end on their own threads with their results unused, and the queued ones never
    // start.
    void going_away_while_decodes_are_stuck_does_not_wait()
    {
        for (int run = 0; run < 10; ++run) {
            FakeDecoder fake;
            fake.gate = std::make_shared<QSemaphore>(0);
            QElapsedTimer clock;
            {
                QListWidget list;
                list.setIconSize(QSize(64, 64));
                ListThumbnails thumbnails(&list, 200, fake.decoder());
                fill(list, thumbnails, { 0, 1, 2, 3, 4, 5, 6, 7 });
                QTest::qWait(run % 3);
                clock.start();
            }
            QVERIFY2(clock.elapsed() < 500, qPrintable(QString::number(clock.elapsed())));
            fake.gate->release();
            QTest::qWait(30);
            QVERIFY(fake.calls->load() <= std::max(1, QThread::idealThreadCount()));
        }
    }
};

TARVOLIN_TEST_MAIN(ThumbnailCacheTest)
#include "tst_thumbnail_cache.moc"
