// Resampling that fills a logo's flat areas instead of filtering them gives the filtered picture,
// byte for byte: for every kind of picture, each way the layer resizes and turns, at the edges and
// where colours meet, whichever strips the picture is read in.

#include "imaging/image.h"
#include "imaging/vips_image.h"
#include "test_main.h"
#include "vips_images.h"

#include <QPainter>
#include <QRandomGenerator>
#include <QTest>

namespace {

using vips::VImage;

// Pictures of the kinds users bring as logos, and a few that defeat the shortcut.
QImage picture(const QString &kind, QSize size, bool opaque)
{
    QImage image(size, QImage::Format_RGBA8888);
    QRandomGenerator random(7);
    if (kind == QLatin1String("noise")) {
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                image.setPixel(x, y, random.generate());
        return image;
    }
    // Clear pixels of every colour, which all resample alike; or a flat background.
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, opaque ? 0xfff0f0e8 : random.generate() & 0x00ffffff);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    if (kind == QLatin1String("badge")) {
        painter.setBrush(QColor(200, 30, 40, 220));
        painter.setPen(QPen(Qt::white, 6));
        painter.drawEllipse(QRectF(size.width() * 0.05, size.height() * 0.08, size.width() * 0.9,
                                   size.height() * 0.84));
        painter.setFont(QFont(QStringLiteral("Sans"), size.height() / 6, QFont::Bold));
        painter.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("Tv"));
    } else if (kind == QLatin1String("to the edges")) {
        // Flat areas that touch every edge, half transparent and opaque, side by side.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(QRect(0, 0, size.width() / 2, size.height()), QColor(20, 90, 200, 128));
        painter.fillRect(QRect(size.width() / 2, 0, size.width(), size.height()),
                         QColor(250, 250, 10));
        painter.fillRect(QRect(size.width() / 3, size.height() / 3, 9, 7), QColor(0, 0, 0, 1));
        // Single pixels far apart: the filter's outermost taps are the only ones to see them.
        for (int i = 1; i < 6; ++i)
            image.setPixel(size.width() * i / 6 + i, size.height() * i / 6, 0xff000000);
    }
    return image;
}

} // namespace

class TestFlatAreas : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { imaging::initialise(); }
    void filled_areas_equal_the_filtered_picture_data();
    void filled_areas_equal_the_filtered_picture();
};

void TestFlatAreas::filled_areas_equal_the_filtered_picture_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("opaque"); // three bands
    QTest::addColumn<QSize>("size");
    QTest::addColumn<double>("degrees"); // turned after the resize when not 0

    const QSize from(240, 160);
    for (const QString &kind :
         { QStringLiteral("badge"), QStringLiteral("to the edges"), QStringLiteral("noise") }) {
        for (const bool opaque : { false, true }) {
            const QByteArray name
                    = (kind + (opaque ? QStringLiteral(", opaque") : QString())).toUtf8();
            QTest::addRow("%s: enlarged", name.constData())
                    << kind << opaque << QSize(300, 200) << 0.0;
            QTest::addRow("%s: reduced", name.constData())
                    << kind << opaque << QSize(200, 133) << 0.0;
            QTest::addRow("%s: halved", name.constData())
                    << kind << opaque << QSize(120, 80) << 0.0;
            QTest::addRow("%s: reduced a lot", name.constData())
                    << kind << opaque << QSize(67, 44) << 0.0;
            QTest::addRow("%s: reduced to a few pixels", name.constData())
                    << kind << opaque << QSize(31, 19) << 0.0;
            QTest::addRow("%s: wider, lower", name.constData())
                    << kind << opaque << QSize(331, 97) << 0.0;
            QTest::addRow("%s: as wide, lower", name.constData())
                    << kind << opaque << QSize(from.width(), 121) << 0.0;
            QTest::addRow("%s: as wide, higher", name.constData())
                    << kind << opaque << QSize(from.width(), 211) << 0.0;
            QTest::addRow("%s: turned", name.constData()) << kind << opaque << from << -17.0;
            QTest::addRow("%s: reduced and turned", name.constData())
                    << kind << opaque << QSize(200, 133) << 33.3;
        }
    }
}

void TestFlatAreas::filled_areas_equal_the_filtered_picture()
{
    QFETCH(QString, kind);
    QFETCH(bool, opaque);
    QFETCH(QSize, size);
    QFETCH(double, degrees);

    QImage drawn = picture(kind, { 240, 160 }, opaque);
    if (opaque)
        drawn = drawn.convertToFormat(QImage::Format_RGB888);
    const imaging::Image logo = imaging::Image::from_qimage(drawn);
    // from_qimage() gives four bands; the opaque kind is its colours alone.
    const VImage &pixels = imaging::detail::pixels_of(logo);
    const VImage held
            = opaque ? pixels.extract_band(0, VImage::option()->set("n", 3)).copy_memory() : pixels;
    // What the filters give without the shortcut: the same steps over a source that is not held
    // in memory, which is resampled whole.
    const VImage lazy = held.copy();

    VImage filled = imaging::detail::resized(held, size.width(), size.height());
    VImage filtered = imaging::detail::resized(lazy, size.width(), size.height());
    if (degrees != 0.0) {
        filled = imaging::detail::turned(filled.copy_memory(), degrees);
        filtered = imaging::detail::turned(filtered.copy_memory().copy(), degrees);
    }
    QCOMPARE(filled.width(), filtered.width());
    QCOMPARE(filled.height(), filtered.height());
    QCOMPARE(filled.bands(), filtered.bands());
    QVERIFY(bytes_of(filled) == bytes_of(filtered));

    // Read in thin strips, as the export reads a logo while the photo streams.
    VImage strips = filled.copy_memory();
    QByteArray by_strips;
    VipsRegion *region = vips_region_new(filled.get_image());
    for (int top = 0; top < filled.height(); top += 7) {
        const VipsRect strip { 0, top, filled.width(), std::min(7, filled.height() - top) };
        QVERIFY(vips_region_prepare(region, &strip) == 0);
        for (int y = strip.top; y < strip.top + strip.height; ++y)
            by_strips.append(reinterpret_cast<const char *>(VIPS_REGION_ADDR(region, 0, y)),
                             VIPS_REGION_SIZEOF_LINE(region));
    }
    g_object_unref(region);
    QVERIFY(by_strips == bytes_of(strips));
}

TARVOLIN_TEST_MAIN(TestFlatAreas)
#include "tst_flat_areas.moc"
