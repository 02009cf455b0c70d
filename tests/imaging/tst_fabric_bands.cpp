// The bands of rows the Fabric printer holds together: each print that is not Flat reaches its
// rectangle, the margin its folds may move it by and the smoothing around that, within the photo;
// Flat layers sharing a row widen a band; bands that meet or touch become one; and each band
// lists the layers that have a row in it, in their order.

#include "imaging/fabric_bands.h"

#include "imaging_fixtures.h"
#include "test_main.h"

#include <QTest>

#include <algorithm>
#include <future>

Q_DECLARE_METATYPE(imaging::Layer)

namespace {

using imaging::Layer;
using imaging::PrintFinish;

// A layer of `width` x `height` at (x, y), printed with `fabric` and `opacity` (Flat at 0 and 1).
Layer print(int x, int y, int width, int height, double fabric, double opacity = 1.0)
{
    Layer layer;
    layer.image = fixtures::solid(width, height, { 200, 60, 40, 230 });
    layer.x = x;
    layer.y = y;
    layer.finish = PrintFinish { fabric, opacity };
    return layer;
}

Layer flat(int x, int y, int width, int height)
{
    return print(x, y, width, height, 0.0);
}

// A layer whose picture could not be made: no image and nothing coming.
Layer nothing(int x, int y, double fabric)
{
    Layer layer;
    layer.x = x;
    layer.y = y;
    layer.finish = PrintFinish { fabric, 1.0 };
    return layer;
}

// A layer of `width` x `height` still being made on another thread.
Layer pending(int x, int y, int width, int height, double fabric)
{
    std::promise<imaging::Image> made;
    made.set_value(fixtures::solid(width, height, { 10, 120, 220, 255 }));
    Layer layer;
    layer.x = x;
    layer.y = y;
    layer.pending = made.get_future().share();
    layer.size = QSize(width, height);
    layer.finish = PrintFinish { fabric, 0.75 };
    return layer;
}

// A Flat layer given as its `picture` x `picture` picture, to be resized to `width` x `height`.
Layer fitted(int x, int y, int picture, int width, int height)
{
    Layer layer = flat(x, y, picture, picture);
    layer.fitted = QSize(width, height);
    layer.size = layer.fitted;
    return layer;
}

// "TOP-BOTTOM: i j; ..." with the layers named by their place in `layers` (each case gives its
// layers different x).
QString described(const std::vector<imaging::detail::Band> &bands, const QList<Layer> &layers)
{
    QStringList out;
    for (const imaging::detail::Band &band : bands) {
        QString text = QStringLiteral("%1-%2:").arg(band.top).arg(band.bottom);
        for (const Layer &layer : band.layers) {
            const auto found = std::find_if(layers.begin(), layers.end(), [&](const Layer &l) {
                return l.x == layer.x && l.y == layer.y;
            });
            text += QLatin1Char(' ') + QString::number(found - layers.begin());
        }
        out.append(text);
    }
    return out.join(QStringLiteral("; "));
}

} // namespace

class TestFabricBands : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void bands_of_data();
    void bands_of();
};

// The photo is 1000 x 2000. A 200 x 100 print at full strength reaches 7 rows beyond its own:
// the folds move it at most 1 pixel (1 % of 100), a margin of 2; the smoothing's sigma is 1
// pixel, 5 more rows.
void TestFabricBands::bands_of_data()
{
    QTest::addColumn<QList<Layer>>("layers");
    QTest::addColumn<QString>("bands");

    QTest::newRow("a Fabric print: its rows, the folds' margin and the smoothing")
            << QList<Layer> { print(100, 500, 200, 100, 1.0) } << "493-607: 0";
    // Folds of 2 pixels (margin 3) and a sigma of 4 pixels (14 rows).
    QTest::newRow("a larger print at half strength")
            << QList<Layer> { print(0, 200, 400, 1000, 0.5) } << "183-1217: 0";
    QTest::newRow("an opacity alone holds the print's own rows")
            << QList<Layer> { print(100, 500, 200, 100, 0.0, 0.5) } << "500-600: 0";
    QTest::newRow("Flat layers alone make no band")
            << QList<Layer> { flat(100, 500, 200, 100), flat(300, 900, 50, 50) } << "";
    QTest::newRow("a Flat layer sharing rows widens the band")
            << QList<Layer> { print(100, 500, 200, 100, 1.0), flat(600, 550, 100, 300) }
            << "493-850: 0 1";
    QTest::newRow("a Flat layer elsewhere stays out")
            << QList<Layer> { print(100, 500, 200, 100, 1.0), flat(0, 1000, 100, 100) }
            << "493-607: 0";
    QTest::newRow("reaches that overlap become one band")
            << QList<Layer> { print(100, 500, 200, 100, 1.0), print(500, 560, 200, 100, 1.0) }
            << "493-667: 0 1";
    QTest::newRow("reaches that touch become one band")
            << QList<Layer> { print(100, 500, 200, 100, 1.0), print(500, 614, 200, 100, 1.0) }
            << "493-721: 0 1";
    QTest::newRow("bands apart come from the top")
            << QList<Layer> { print(500, 1500, 200, 100, 1.0), print(100, 500, 200, 100, 1.0) }
            << "493-607: 1; 1493-1607: 0";
    QTest::newRow("a Flat layer joins two bands into one")
            << QList<Layer> { print(100, 500, 200, 100, 1.0), flat(0, 600, 100, 200),
                              print(500, 790, 200, 100, 1.0) }
            << "493-897: 0 1 2";
    QTest::newRow("cut at the photo's top and bottom")
            << QList<Layer> { print(-50, -30, 200, 100, 1.0), print(300, 1950, 200, 100, 1.0) }
            << "0-77: 0; 1943-2000: 1";
    QTest::newRow("prints below or beside the photo make no band")
            << QList<Layer> { print(100, 2100, 200, 100, 1.0), print(1100, 500, 200, 100, 1.0) }
            << "";
    QTest::newRow("layers with nothing to print are left out")
            << QList<Layer> { nothing(10, 500, 1.0), print(100, 500, 200, 100, 1.0),
                              nothing(20, 520, 0.0) }
            << "493-607: 1";
    QTest::newRow("a layer still being made counts at its size")
            << QList<Layer> { pending(0, 300, 200, 100, 1.0) } << "293-407: 0";
    QTest::newRow("a Flat layer given by its picture counts at its fitted size")
            << QList<Layer> { print(100, 500, 200, 100, 1.0), fitted(600, 560, 50, 100, 400) }
            << "493-960: 0 1";
}

void TestFabricBands::bands_of()
{
    QFETCH(QList<Layer>, layers);
    QFETCH(QString, bands);
    QCOMPARE(described(imaging::detail::bands_of(layers, QRect(0, 0, 1000, 2000)), layers), bands);
}

TARVOLIN_TEST_MAIN(TestFabricBands)
#include "tst_fabric_bands.moc"
