// The order a product's boxes go onto the canvas in: read back topmost first and put in slot
// order, the canvas gives the list it was made from, boxes sharing a slot included.

#include "model/placement.h"

#include "placement_text.h"
#include "test_main.h"

#include <QTest>

namespace {

// "2a" is a box of slot 2 told apart by its letter (kept as its logo).
QList<PlacementData> boxes(const QString &text)
{
    QList<PlacementData> records;
    for (const QString &box : text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        records.append({ box.chopped(1).toInt(),
                         { 10, 20 },
                         { 30, 40 },
                         12.5,
                         box.right(1),
                         { Finish::Fabric, 80, 90 } });
    return records;
}

QString text_of(const QList<PlacementData> &records)
{
    QStringList parts;
    for (const PlacementData &record : records)
        parts.append(QString::number(record.slot_id) + record.logo_path);
    return parts.join(QLatin1Char(' '));
}

} // namespace

class PlacementOrderTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { install_test_message_filter(); }

    void boxes_read_back_as_listed_data()
    {
        QTest::addColumn<QString>("listed"); // each slot's topmost first
        QTest::addColumn<QString>("added"); // bottom first
        QTest::newRow("none") << ""
                              << "";
        QTest::newRow("one") << "4a"
                             << "4a";
        QTest::newRow("a slot each") << "1a 2b 3c"
                                     << "1a 2b 3c";
        QTest::newRow("two sharing a slot") << "1a 2b 2c 3d"
                                            << "1a 2c 2b 3d";
        QTest::newRow("three sharing a slot") << "5a 5b 5c"
                                              << "5c 5b 5a";
        // An undo snapshot lists the canvas topmost first, not by slot.
        QTest::newRow("not by slot") << "2a 1b 2c 3d 1e"
                                     << "1e 1b 2c 2a 3d";
    }

    void boxes_read_back_as_listed()
    {
        QFETCH(QString, listed);
        QFETCH(QString, added);
        const QList<PlacementData> order = bottom_first(boxes(listed));
        QCOMPARE(text_of(order), added);
        // Each box added above the ones before: the canvas reads them topmost first.
        const QList<PlacementData> read(order.crbegin(), order.crend());
        QCOMPARE(sorted_by_slot(read), sorted_by_slot(boxes(listed)));
    }
};

TARVOLIN_TEST_MAIN(PlacementOrderTest)
#include "tst_placement_order.moc"
