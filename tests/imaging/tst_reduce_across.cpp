// 8-bit rows reduced across with vector instructions give libvips' Lanczos3 reduction exactly,
// for any width from a quarter to almost all of the row, any number of bands, whatever the
// pixels; reductions outside that range are left to libvips; and a photo resampled on both axes
// still gives what libvips' one resize gives.

#include "imaging/image.h"
#include "imaging/reduce_across.h"
#include "imaging/vips_image.h"
#include "test_main.h"
#include "vips_images.h"

#include <QTest>

#include <random>
#include <vector>

namespace {

using vips::VImage;

// Noise, or noise with long flat runs and hard edges where clipping shows.
VImage picture(int width, int height, int bands, bool edges)
{
    std::mt19937 random(unsigned(width * 7 + height * 3 + bands));
    std::vector<unsigned char> samples(std::size_t(width) * std::size_t(height)
                                       * std::size_t(bands));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const std::size_t x = i / std::size_t(bands) % std::size_t(width);
        samples[i] = edges ? ((x / 5) % 2 ? 255 : 0) : static_cast<unsigned char>(random());
    }
    // A copy: the samples go with this function.
    return VImage(vips_image_new_from_memory_copy(samples.data(), samples.size(), width, height,
                                                  bands, VIPS_FORMAT_UCHAR));
}

VImage by_libvips(const VImage &in, double hscale, double vscale)
{
    return in.resize(hscale,
                     VImage::option()->set("vscale", vscale)->set("kernel", VIPS_KERNEL_LANCZOS3));
}

} // namespace

class TestReduceAcross : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { imaging::initialise(); }
    void rows_reduce_as_libvips_reduces_them_data();
    void rows_reduce_as_libvips_reduces_them();
    void reductions_out_of_range_are_left_to_libvips();
    void a_photo_resampled_on_both_axes_is_unchanged_data();
    void a_photo_resampled_on_both_axes_is_unchanged();
};

void TestReduceAcross::rows_reduce_as_libvips_reduces_them_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<int>("bands");
    QTest::addColumn<bool>("edges");
    QTest::newRow("halved, three bands") << 4000 << 2000 << 3 << false;
    QTest::newRow("halved, odd width") << 301 << 151 << 3 << false;
    QTest::newRow("by 0.37") << 997 << 369 << 3 << false;
    QTest::newRow("by five sixths") << 1789 << 1491 << 3 << false;
    QTest::newRow("to just over a quarter") << 400 << 101 << 3 << false;
    QTest::newRow("one pixel less") << 240 << 239 << 3 << false;
    QTest::newRow("grey") << 500 << 233 << 1 << false;
    QTest::newRow("four bands") << 500 << 233 << 4 << false;
    QTest::newRow("hard edges, clipped") << 640 << 250 << 3 << true;
}

void TestReduceAcross::rows_reduce_as_libvips_reduces_them()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(int, bands);
    QFETCH(bool, edges);
    const VImage in = picture(from, 9, bands, edges);
    const std::optional<VImage> ours = imaging::detail::reduced_across(in, to);
    QVERIFY(ours);
    const VImage theirs = by_libvips(in, double(to) / from, 1.0);
    QCOMPARE(ours->width(), theirs.width());
    QCOMPARE(ours->height(), theirs.height());
    QCOMPARE(ours->bands(), theirs.bands());
    QCOMPARE(ours->xres(), theirs.xres());
    QVERIFY(bytes_of(*ours) == bytes_of(theirs));
}

void TestReduceAcross::reductions_out_of_range_are_left_to_libvips()
{
    const VImage in = picture(400, 4, 3, false);
    QVERIFY(!imaging::detail::reduced_across(in, 100)); // libvips box-shrinks first from here
    QVERIFY(!imaging::detail::reduced_across(in, 400)); // not a reduction
    QVERIFY(!imaging::detail::reduced_across(in.cast(VIPS_FORMAT_FLOAT), 200));
}

void TestReduceAcross::a_photo_resampled_on_both_axes_is_unchanged_data()
{
    QTest::addColumn<QSize>("size"); // from 420 x 300
    QTest::newRow("halved") << QSize(210, 150);
    QTest::newRow("narrower, as high") << QSize(300, 300);
    QTest::newRow("much narrower, lower") << QSize(90, 200);
}

void TestReduceAcross::a_photo_resampled_on_both_axes_is_unchanged()
{
    QFETCH(QSize, size);
    const VImage in = picture(420, 300, 3, false);
    const VImage ours = imaging::detail::resample_to(in, size.width(), size.height());
    const VImage theirs = by_libvips(in, double(size.width()) / 420, double(size.height()) / 300);
    QCOMPARE(ours.width(), size.width());
    QCOMPARE(ours.height(), size.height());
    QVERIFY(bytes_of(ours) == bytes_of(theirs));
}

TARVOLIN_TEST_MAIN(TestReduceAcross)
#include "tst_reduce_across.moc"
