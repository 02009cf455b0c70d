// A photo decoded on a thread of its own while it is resampled gives the pixels the resampling
// gives a photo held whole, however far it is reduced or enlarged, and lets go of the rows behind
// it only once no row still to come needs them: a photo many times taller than the rows held.

#include "imaging/flat_areas.h"
#include "imaging/image.h"
#include "imaging/read_ahead.h"
#include "imaging/vips_image.h"
#include "test_images.h"
#include "test_main.h"
#include "vips_images.h"

#include <QTemporaryDir>
#include <QTest>

#include <cmath>

namespace {

using vips::VImage;

} // namespace

class TestReadAhead : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { imaging::initialise(); }
    void rows_read_ahead_resample_as_a_photo_held_whole_data();
    void rows_read_ahead_resample_as_a_photo_held_whole();
};

void TestReadAhead::rows_read_ahead_resample_as_a_photo_held_whole_data()
{
    QTest::addColumn<QSize>("size"); // of the result, from 160 x 2400
    QTest::newRow("kept") << QSize(160, 2400);
    QTest::newRow("halved") << QSize(80, 1200);
    QTest::newRow("reduced by 0.37") << QSize(59, 888);
    QTest::newRow("reduced a lot") << QSize(16, 240);
    QTest::newRow("enlarged") << QSize(200, 3000);
    QTest::newRow("as wide, lower") << QSize(160, 1000);
    QTest::newRow("narrower, higher") << QSize(100, 2700);
}

void TestReadAhead::rows_read_ahead_resample_as_a_photo_held_whole()
{
    QFETCH(QSize, size);
    QTemporaryDir dir;
    const QString path
            = write_photo_like_image(dir.filePath(QStringLiteral("tall.jpg")), 160, 2400);
    const auto open = [&path] {
        return VImage::new_from_file(path.toUtf8().constData(),
                                     VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL));
    };
    const auto resample = [size](const VImage &rows) {
        return imaging::detail::resample_to(rows, size.width(), size.height());
    };
    const double vscale = double(size.height()) / 2400;
    const double hscale = double(size.width()) / 160;
    const VImage ahead = imaging::detail::resampled_ahead(open(), resample, [=](int row) {
        if (size == QSize(160, 2400))
            return row;
        return std::max(
                0,
                int(std::floor(imaging::detail::resampled_span(row, row + 1, vscale, hscale).lo)));
    });
    const VImage whole = resample(open().copy_memory());
    QCOMPARE(ahead.width(), size.width());
    QCOMPARE(ahead.height(), size.height());
    try {
        QVERIFY(bytes_of(ahead) == bytes_of(whole));
    } catch (const vips::VError &e) {
        QFAIL(e.what()); // rows let go too early are asked for "out of order"
    }
}

TARVOLIN_TEST_MAIN(TestReadAhead)
#include "tst_read_ahead.moc"
