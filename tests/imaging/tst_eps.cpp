// EPS logos: rendered by Ghostscript in a process of its own, at a resolution taken from the
// bounding box, and never allowed to reach outside its temporary folder, grow without bound or
// run forever.

#include "imaging/eps.h"
#include "imaging/image.h"
#include "imaging_fixtures.h"
#include "test_main.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

using fixtures::Rgba;

namespace {

// A 200 x 100 point logo: red on the left half, nothing in the third quarter, blue in the last.
const QByteArray LOGO = "%!PS-Adobe-3.0 EPSF-3.0\n"
                        "%%BoundingBox: 100 200 300 300\n"
                        "%%EndComments\n"
                        "1 0 0 setrgbcolor 100 200 100 100 rectfill\n"
                        "0 0 1 setrgbcolor 250 200 50 100 rectfill\n"
                        "showpage\n"
                        "%%EOF\n";

// The green fill after `body` paints the whole 100 x 100 point box. A render that completes is
// therefore 100 x 100 at a longer side of 100, and shows that the body ran before showpage.
QByteArray eps_with_body(const QByteArray &body)
{
    return "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 100 100\n%%EndComments\n" + body
            + "\n0 1 0 setrgbcolor 0 0 100 100 rectfill\nshowpage\n%%EOF\n";
}

} // namespace

// Drives EPS decoding through imaging::decode and imaging::dimensions, and the bounding-box and
// raster-size helpers directly. The logo fixture is written once in initTestCase.
class TestEps : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    QString path(const QString &name) const { return dir.filePath(name); }

private Q_SLOTS:
    void initTestCase();
    void renders_a_logo_with_transparency();
    void renders_at_the_size_asked_for();
    void is_recognised_by_content_not_name();
    void reads_an_eps_with_a_preview_header();
    void reads_the_bounding_box_data();
    void reads_the_bounding_box();
    void picks_a_bounded_raster_size_data();
    void picks_a_bounded_raster_size();
    void reports_dimensions_from_the_bounding_box();
    void hostile_files_touch_nothing_and_yield_no_image_data();
    void hostile_files_touch_nothing_and_yield_no_image();
    void a_file_cannot_enlarge_its_page();
    void an_endless_loop_is_stopped();
    void leaves_no_temporary_files_behind();
    void says_so_when_ghostscript_is_missing();
    void renders_on_several_threads_at_once();
};

void TestEps::initTestCase()
{
    QVERIFY(dir.isValid());
    // The other tests' expected sizes rest on these defaults: a 200 x 100 point box at a longer
    // side of 2000 gives 2000 x 1000.
    QCOMPARE(imaging::DecodeOptions {}.eps_timeout_ms, 10000);
    QCOMPARE(imaging::DecodeOptions {}.eps_min_longer_side, 2000);
    QVERIFY(fixtures::write_file(path("logo.eps"), LOGO));
}

void TestEps::renders_a_logo_with_transparency()
{
    QString error;
    const auto image = imaging::decode(path("logo.eps"), &error);
    QVERIFY2(image, qPrintable(error));
    // The logo box runs from (100, 200) to (300, 300), which is 200 x 100 points. Scaled to a
    // longer side of 2000 that is 10 pixels a point.
    QCOMPARE(image->size(), QSize(2000, 1000));
    // The fourth band is alpha, so the unpainted quarter can come out transparent and not white.
    QCOMPARE(image->bands(), 4);
    const QImage out = image->to_qimage();
    // At 10 pixels a point, the red fill covers columns 0 to 999, the unpainted quarter covers
    // 1000 to 1499 and the blue fill covers 1500 to 1999. Columns 400, 1250 and 1750 fall in each
    // of these.
    const auto red = fixtures::pixel(out, 400, 500);
    QVERIFY2(fixtures::close(red, { 255, 0, 0, 255 }, 0),
             fixtures::describe(red, { 255, 0, 0, 255 }));
    QCOMPARE(fixtures::pixel(out, 1250, 500).a, 0);
    const auto blue = fixtures::pixel(out, 1750, 500);
    QVERIFY2(fixtures::close(blue, { 0, 0, 255, 255 }, 0),
             fixtures::describe(blue, { 0, 0, 255, 255 }));
    // The bounding box's corner is the raster's: nothing is cut off or shifted.
    QCOMPARE(fixtures::pixel(out, 0, 0).a, 255);
    QCOMPARE(fixtures::pixel(out, 1999, 999).a, 255);
}

void TestEps::renders_at_the_size_asked_for()
{
    imaging::DecodeOptions options;
    options.eps_min_longer_side = 640;
    // The same 2:1 box follows the asked longer side: 640 gives 640 x 320 and 300 gives 300 x 150.
    const auto large = imaging::decode(path("logo.eps"), nullptr, options);
    QVERIFY(large);
    QCOMPARE(large->size(), QSize(640, 320));

    options.eps_min_longer_side = 300;
    const auto small = imaging::decode(path("logo.eps"), nullptr, options);
    QVERIFY(small);
    QCOMPARE(small->size(), QSize(300, 150));
}

void TestEps::is_recognised_by_content_not_name()
{
    QVERIFY(fixtures::write_file(path("misnamed.png"), LOGO));
    imaging::DecodeOptions options;
    options.eps_min_longer_side = 100;
    const auto image = imaging::decode(path("misnamed.png"), nullptr, options);
    QVERIFY(image);
    QCOMPARE(image->size(), QSize(100, 50));

    // The reverse case: a PNG named .eps is read as the PNG it is, at its own 30 x 20.
    QImage(30, 20, QImage::Format_ARGB32).save(path("really-a-png.eps"), "PNG");
    const auto png = imaging::decode(path("really-a-png.eps"));
    QVERIFY(png);
    QCOMPARE(png->size(), QSize(30, 20));
}

void TestEps::reads_an_eps_with_a_preview_header()
{
    // The binary EPS layout: a 30-byte header pointing at the PostScript and at a TIFF preview.
    QByteArray header(30, '\0');
    const uchar magic[4] = { 0xC5, 0xD0, 0xD3, 0xC6 };
    std::memcpy(header.data(), magic, 4);
    // The header gives the PostScript's offset (30, right after the header) and its length. Offset
    // 20 holds where the TIFF preview starts, just after the PostScript, and offset 24 its 64-byte
    // length.
    qToLittleEndian<quint32>(30, header.data() + 4);
    qToLittleEndian<quint32>(quint32(LOGO.size()), header.data() + 8);
    qToLittleEndian<quint32>(quint32(30 + LOGO.size()), header.data() + 20);
    qToLittleEndian<quint32>(64, header.data() + 24);
    // The checksum field holds 0xFFFF, which in this layout means no checksum is given.
    header[28] = header[29] = char(0xFF);
    QVERIFY(fixtures::write_file(path("preview.eps"), header + LOGO + QByteArray(64, 'T')));

    // The size comes from the embedded PostScript's bounding box, not from the preview, which is
    // only filler bytes.
    QCOMPARE(imaging::dimensions(path("preview.eps")), std::optional<QSize>(QSize(2000, 1000)));
    imaging::DecodeOptions options;
    options.eps_min_longer_side = 100;
    QString error;
    const auto image = imaging::decode(path("preview.eps"), &error, options);
    QVERIFY2(image, qPrintable(error));
    QCOMPARE(image->size(), QSize(100, 50));
    // Column 10 of the 100 x 50 raster lies in the red left half.
    QVERIFY(fixtures::close(fixtures::pixel(*image, 10, 25), { 255, 0, 0, 255 }, 0));
}

void TestEps::reads_the_bounding_box_data()
{
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<QRectF>("box");

    QTest::newRow("whole points") << QByteArray("%%BoundingBox: 10 20 110 70\n")
                                  << QRectF(10, 20, 100, 50);
    // When both comments are present the high-resolution box wins: 10.5 to 110.5 by 20.25 to 70.75
    // is 100 x 50.5.
    QTest::newRow("high resolution preferred") << QByteArray(
            "%%BoundingBox: 10 20 111 71\n%%HiResBoundingBox: 10.5 20.25 110.5 70.75\n")
                                               << QRectF(10.5, 20.25, 100, 50.5);
    // "(atend)" defers the box to a later comment. That later line ends in CRLF, which must still
    // parse.
    QTest::newRow("at the end") << QByteArray(
            "%%BoundingBox: (atend)\n...\n%%BoundingBox: 0 0 40 30\r\n")
                                << QRectF(0, 0, 40, 30);
    QTest::newRow("negative corner")
            << QByteArray("%%BoundingBox: -50 -25 50 25\n") << QRectF(-50, -25, 100, 50);
    // A box that cannot be read falls back to the plain box. Zero area, reversed corners, huge
    // values or fewer than four numbers give no box at all.
    QTest::newRow("broken high resolution falls back")
            << QByteArray("%%HiResBoundingBox: nan 0 1 1\n%%BoundingBox: 0 0 8 4\n")
            << QRectF(0, 0, 8, 4);
    QTest::newRow("missing") << QByteArray("%!PS\n1 0 0 setrgbcolor\n") << QRectF();
    QTest::newRow("empty area") << QByteArray("%%BoundingBox: 10 10 10 50\n") << QRectF();
    QTest::newRow("upside down") << QByteArray("%%BoundingBox: 100 100 0 0\n") << QRectF();
    QTest::newRow("absurdly large") << QByteArray("%%BoundingBox: 0 0 1e12 1e12\n") << QRectF();
    QTest::newRow("too few numbers") << QByteArray("%%BoundingBox: 0 0 100\n") << QRectF();
}

void TestEps::reads_the_bounding_box()
{
    QFETCH(QByteArray, header);
    QFETCH(QRectF, box);
    const auto found = imaging::detail::bounding_box("%!PS-Adobe-3.0 EPSF-3.0\n" + header);
    // Rows expecting a null QRectF expect no box to be found at all.
    if (box.isNull())
        QVERIFY(!found);
    else
        QCOMPARE(found, std::optional<QRectF>(box));
}

void TestEps::picks_a_bounded_raster_size_data()
{
    QTest::addColumn<QRectF>("box");
    QTest::addColumn<int>("longer_side");
    QTest::addColumn<QSize>("size");

    QTest::newRow("landscape logo") << QRectF(0, 0, 200, 100) << 2000 << QSize(2000, 1000);
    QTest::newRow("portrait logo") << QRectF(0, 0, 72, 144) << 2000 << QSize(1000, 2000);
    // 2000 / 100.5 is about 19.9 pixels a point, and 33.3 times that is about 662.7, which comes
    // out as 663.
    QTest::newRow("fractional points") << QRectF(0, 0, 100.5, 33.3) << 2000 << QSize(2000, 663);
    // A resolution of 9600 dpi at most: a one-point box stays small.
    QTest::newRow("one point") << QRectF(0, 0, 1, 1) << 2000 << QSize(134, 134);
    // A box 0.001 points high still gets one row of pixels.
    QTest::newRow("a hair wide") << QRectF(0, 0, 1e6, 0.001) << 2000 << QSize(2000, 1);
    // 12000 x 6000 would be past a logo's 50 megapixels.
    QTest::newRow("caller asks too much") << QRectF(0, 0, 100, 50) << 1000000 << QSize(10000, 5000);
    // Asking for 0 still gives a 1 x 1 raster.
    QTest::newRow("caller asks nothing") << QRectF(0, 0, 100, 50) << 0 << QSize(1, 1);
}

void TestEps::picks_a_bounded_raster_size()
{
    QFETCH(QRectF, box);
    QFETCH(int, longer_side);
    QFETCH(QSize, size);
    QCOMPARE(imaging::detail::eps_raster(box, longer_side).size, size);
}

void TestEps::reports_dimensions_from_the_bounding_box()
{
    QCOMPARE(imaging::dimensions(path("logo.eps")), std::optional<QSize>(QSize(2000, 1000)));
}

void TestEps::hostile_files_touch_nothing_and_yield_no_image_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("must_not_exist");

    const QString outside = dir.filePath("outside");
    QTest::newRow("reads a system file")
            << QByteArray("(/etc/passwd) (r) file 100 string readstring pop pop") << QString();
    QTest::newRow("writes a file elsewhere")
            << ("(" + outside.toUtf8() + "-written) (w) file (owned) writestring")
            << outside + "-written";
    QTest::newRow("runs a command")
            << ("(%pipe%touch " + outside.toUtf8() + "-command) (w) file closefile")
            << outside + "-command";
    QTest::newRow("deletes a file")
            << ("(" + dir.filePath("logo.eps").toUtf8() + ") deletefile") << QString();
    QTest::newRow("lists the file system")
            << QByteArray("(/*) { = } 1024 string filenameforall") << QString();
}

void TestEps::hostile_files_touch_nothing_and_yield_no_image()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, must_not_exist);

    QVERIFY(fixtures::write_file(path("hostile.eps"), eps_with_body(body)));
    imaging::DecodeOptions options;
    // A shorter limit than the default keeps a hanging render from slowing the test.
    options.eps_timeout_ms = 5000;
    options.eps_min_longer_side = 100;
    QString error;
    const auto image = imaging::decode(path("hostile.eps"), &error, options);
    if (body.contains("filenameforall")) {
        // Listing is refused quietly: the page renders, but nothing outside was reached.
        QVERIFY(!image || image->size() == QSize(100, 100));
    } else {
        QVERIFY(!image);
        QVERIFY2(error.startsWith("The EPS file could not be rendered"), qPrintable(error));
        QVERIFY2(error.contains("hostile.eps"), qPrintable(error));
    }
    if (!must_not_exist.isEmpty())
        QVERIFY(!QFileInfo::exists(must_not_exist));
    // logo.eps is the target of the "deletes a file" row, and every row checks that it is still
    // there.
    QVERIFY(QFileInfo::exists(path("logo.eps")));
}

void TestEps::a_file_cannot_enlarge_its_page()
{
    QVERIFY(fixtures::write_file(
            path("greedy.eps"),
            eps_with_body(
                    "<< /PageSize [20000 20000] /HWResolution [4000 4000] >> setpagedevice")));
    imaging::DecodeOptions options;
    options.eps_min_longer_side = 100;
    const auto image = imaging::decode(path("greedy.eps"), nullptr, options);
    QVERIFY(image);
    QCOMPARE(image->size(), QSize(100, 100));
}

void TestEps::an_endless_loop_is_stopped()
{
    QVERIFY(fixtures::write_file(path("loop.eps"), eps_with_body("{ } loop")));
    imaging::DecodeOptions options;
    // With a 1000 ms limit, the failure must come within 6000 ms and say the render took too long.
    options.eps_timeout_ms = 1000;
    QElapsedTimer clock;
    clock.start();
    QString error;
    QVERIFY(!imaging::decode(path("loop.eps"), &error, options));
    QVERIFY2(clock.elapsed() < 6000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY2(error.startsWith("The EPS file took too long to render"), qPrintable(error));
}

void TestEps::leaves_no_temporary_files_behind()
{
    // The program's temporary folder is redirected to an empty one for the duration.
    QTemporaryDir scratch;
    // qgetenv gives a null array when the variable is unset, which lets the original state be
    // restored exactly.
    const QByteArray saved = qgetenv("TMPDIR");
    qputenv("TMPDIR", scratch.path().toUtf8());
    QVERIFY(fixtures::write_file(path("scribbler.eps"),
                                 eps_with_body("(note.txt) (w) file (left behind) writestring")));
    imaging::DecodeOptions options;
    options.eps_min_longer_side = 100;
    const auto scribbled = imaging::decode(path("scribbler.eps"), nullptr, options);
    const auto logo = imaging::decode(path("logo.eps"), nullptr, options);
    // The variable is restored before any check, since a failing QVERIFY returns at once and would
    // leave TMPDIR pointing at the scratch folder for the later tests.
    if (saved.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", saved);
    // Whether the scribbler renders is not checked. The only requirement is that its note.txt, and
    // every other file, is gone from the scratch folder afterwards.
    Q_UNUSED(scribbled);
    QVERIFY(logo);
    // Hidden entries are listed too, so a leftover dot-file would also fail the check.
    QCOMPARE(QDir(scratch.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList());
}

void TestEps::says_so_when_ghostscript_is_missing()
{
    for (const QString &program :
         { QStringLiteral("tarvolin-no-such-gs"), QStringLiteral("/nonexistent/bin/gs") }) {
        imaging::DecodeOptions options;
        options.ghostscript = program;
        QString error;
        QVERIFY(!imaging::decode(path("logo.eps"), &error, options));
        QVERIFY2(error.contains("Ghostscript (the gs program)"), qPrintable(error));
        QVERIFY2(error.contains("logo.eps"), qPrintable(error));
    }
}

void TestEps::renders_on_several_threads_at_once()
{
    // Thumbnail workers render logos side by side, each with its own gs process and folder.
    std::atomic<int> rendered { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&] {
            imaging::DecodeOptions options;
            options.eps_min_longer_side = 100;
            const auto image = imaging::decode(path("logo.eps"), nullptr, options);
            // The bool adds 1 for each thread whose render has the right size. The atomic keeps
            // concurrent increments from being lost, so all three must succeed.
            rendered += image && image->size() == QSize(100, 50);
        });
    }
    for (auto &thread : threads)
        thread.join();
    QCOMPARE(rendered.load(), 3);
}

TARVOLIN_TEST_MAIN(TestEps)
#include "tst_eps.moc"
