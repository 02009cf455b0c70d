// Reading for the screen and for thumbnails: Qt's readers where they serve, the image layer where
// they do not, and the same picture either way (size, orientation, colours) as the export sees.

#include "imaging/display_read.h"
#include "imaging/image.h"
#include "imaging/vips_image.h"
#include "imaging_fixtures.h"
#include "test_images.h"
#include "test_main.h"
#include "vips_images.h"

#include <QTemporaryDir>
#include <QTest>

#include <vips/vips8>

#include <cstring>

using fixtures::Rgba;

namespace {

// Stored 40 x 20 with the left half red, tagged "rotate 90": shown 20 x 40, red on top.
QString write_turned(const QString &path, const char *suffix)
{
    // The copy gives this image a header of its own, so setting the tag below changes no image
    // that the conversion shares.
    vips::VImage tagged = vips_from_qimage(fixtures::two_halves(40, 20, Qt::red, Qt::blue)).copy();
    tagged.set("orientation", 6);
    const QByteArray jpeg = (path + "-tagged.jpg").toUtf8();
    // Orientation 6 is the EXIF value for a quarter turn clockwise, so the 40 x 20 picture is
    // shown 20 x 40 with its left half on top.
    tagged.jpegsave(jpeg.constData());
    // The JPEG writer makes the EXIF block that carries the tag; the others only copy one.
    vips::VImage::new_from_file(jpeg.constData())
            .write_to_file((path + suffix).toUtf8().constData());
    // Each call writes the intermediate "-tagged.jpg" again, so the three calls in initTestCase
    // give three files that carry the same tag.
    return path + suffix;
}

} // namespace

// Runs each display or thumbnail read against imaging::decode, the export's reader, on files
// written once in initTestCase into a temporary folder that is removed with the object.
class TestDisplayRead : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    // Every fixture and every file a test writes lives in the temporary folder, so error messages
    // can be checked for the full path.
    QString path(const QString &name) const { return dir.filePath(name); }

private Q_SLOTS:
    void initTestCase();
    void shows_what_the_export_decodes_data();
    void shows_what_the_export_decodes();
    void shows_a_45_megapixel_photo();
    void refuses_what_the_export_refuses_data();
    void refuses_what_the_export_refuses();
    void never_hands_qt_a_png_chunk_longer_than_the_file();
    void thumbnails_fit_the_square_data();
    void thumbnails_fit_the_square();
    void thumbnails_of_bad_files_are_null();
    void thumbnails_agree_with_the_canvas_in_colour_data();
    void thumbnails_agree_with_the_canvas_in_colour();
    void logo_previews_are_decoded_at_reduced_size();
    void a_png_cut_short_is_shown_and_said_to_be_damaged();
};

void TestDisplayRead::initTestCase()
{
    QVERIFY(dir.isValid());
    // Called before any libvips call below, since the fixtures are written through libvips.
    imaging::initialise();

    const QImage halves
            = fixtures::two_halves(40, 20, QColor(200, 40, 40, 128), QColor(30, 60, 210));
    halves.save(path("alpha.png"));
    halves.save(path("alpha.webp"), "WEBP", 100);
    halves.convertToFormat(QImage::Format_RGB32).save(path("plain.jpg"), "JPEG", 95);
    // The same tagged JPEG is rewritten as JPEG, PNG and WebP, so the three formats differ only in
    // how each reader treats the tag.
    write_turned(path("turned"), ".jpg");
    write_turned(path("turned"), ".png");
    write_turned(path("turned"), ".webp");
    // cmyk.jpg keeps the CMYK profile that icc_export embeds. cmyk-bare.jpg below is the same
    // picture with "strip" set, so it has no profile.
    vips_from_qimage(fixtures::two_halves(40, 20, QColor(200, 40, 40), QColor(70, 100, 150)))
            .icc_export(vips::VImage::option()->set("output_profile", "cmyk"))
            .jpegsave(path("cmyk.jpg").toUtf8().constData());
    vips_from_qimage(fixtures::two_halves(40, 20, QColor(200, 40, 40), QColor(70, 100, 150)))
            .icc_export(vips::VImage::option()->set("output_profile", "cmyk"))
            .jpegsave(path("cmyk-bare.jpg").toUtf8().constData(),
                      vips::VImage::option()->set("strip", true));
    // The bounding box is 200 x 100 points, so a thumbnail of at most 200 comes out 200 x 100.
    fixtures::write_file(path("logo.eps"),
                         "%!PS-Adobe-3.0 EPSF-3.0\n"
                         "%%BoundingBox: 0 0 200 100\n"
                         "1 0 0 setrgbcolor 0 0 100 100 rectfill\n"
                         "showpage\n");
    write_photo_like_image(path("photo.jpg"), 1600, 1200);
    write_photo_like_image(path("photo.png"), 640, 320);
    write_photo_like_image(path("photo.webp"), 640, 320);
    write_photo_like_image(path("small.jpg"), 50, 30);
    // A 1600 x 1200 photo tagged for a quarter turn, shown 1200 x 1600. A 200 thumbnail of it is
    // therefore 150 x 200.
    vips::VImage turned = vips_from_qimage(QImage(path("photo.jpg"))).copy();
    turned.set("orientation", 6);
    turned.jpegsave(path("photo-turned.jpg").toUtf8().constData());
}

void TestDisplayRead::shows_what_the_export_decodes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("tolerance");

    QTest::newRow("JPEG") << "plain.jpg" << 0;
    QTest::newRow("PNG with alpha") << "alpha.png" << 0;
    QTest::newRow("CMYK JPEG without profile") << "cmyk-bare.jpg" << 0;
    QTest::newRow("WebP with alpha") << "alpha.webp" << 0;
    QTest::newRow("JPEG turned") << "turned.jpg" << 0;
    // Qt ignores orientation tags outside JPEG; these must still come out turned.
    QTest::newRow("PNG turned") << "turned.png" << 0;
    // The WebP and the profiled CMYK rows allow a difference of 2 per channel. Every other row
    // must match exactly.
    QTest::newRow("WebP turned") << "turned.webp" << 2;
    QTest::newRow("CMYK JPEG") << "cmyk.jpg" << 2;
    QTest::newRow("EPS") << "logo.eps" << 0;
}

void TestDisplayRead::shows_what_the_export_decodes()
{
    QFETCH(QString, name);
    QFETCH(int, tolerance);

    QString error;
    const QImage shown = imaging::read_for_display(path(name), &error);
    QVERIFY2(!shown.isNull(), qPrintable(error));
    const auto decoded = imaging::decode(path(name));
    QVERIFY(decoded);
    // The display reader and the export's decoder must agree on the size, including after a turn.
    // For the turned files that size must also be 20 x 40.
    QCOMPARE(shown.size(), decoded->size());
    if (name.startsWith("turned"))
        QCOMPARE(shown.size(), QSize(20, 40));

    const QImage reference = decoded->to_qimage();
    // The three points are near the top-left corner, near the bottom-right corner, and a quarter
    // across at three quarters down. On a turned file they fall in the red top and the blue
    // bottom.
    for (const QPoint &p : { QPoint(2, 2), QPoint(shown.width() - 3, shown.height() - 3),
                             QPoint(shown.width() / 4, shown.height() * 3 / 4) }) {
        const auto got = fixtures::pixel(shown, p.x(), p.y());
        const auto want = fixtures::pixel(reference, p.x(), p.y());
        // Transparency is shown premultiplied (as any pixmap holds it): half-transparent
        // colours come back within one step.
        const int slack = got.a < 255 ? std::max(tolerance, 1) : tolerance;
        QVERIFY2(fixtures::close(got, want, slack),
                 qPrintable(QStringLiteral("at %1,%2: ").arg(p.x()).arg(p.y())
                            + fixtures::describe(got, want)));
    }
}

void TestDisplayRead::shows_a_45_megapixel_photo()
{
    // Past Qt's default allocation limit of 128 MB.
    const QString file = path("camera.jpg");
    (vips::VImage::black(8256, 5504, vips::VImage::option()->set("bands", 3)) + 90)
            .cast(VIPS_FORMAT_UCHAR)
            .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB))
            .jpegsave(file.toUtf8().constData(), vips::VImage::option()->set("Q", 70));
    QString error;
    const QImage shown = imaging::read_for_display(file, &error);
    QVERIFY2(!shown.isNull(), qPrintable(error));
    QCOMPARE(shown.size(), QSize(8256, 5504));
    // The file is removed at once so the large JPEG does not stay in the folder for later tests.
    QFile::remove(file);
}

void TestDisplayRead::refuses_what_the_export_refuses_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");

    // Only the header declares these sizes. Each file must be refused by its declared size before
    // any pixels are allocated.
    QTest::newRow("declares 40000 x 40000")
            << "bomb.png" << fixtures::png_declaring(40000, 40000) << "too large";
    QTest::newRow("declares 60000 x 60000")
            << "bomb.jpg" << fixtures::jpeg_declaring(60000, 60000) << "too large";
    // Too little of it decodes to show anything.
    QTest::newRow("WebP cut short") << "cut.webp" << QByteArray("photo.webp") << "damaged";
    // The export refuses what libvips will not load (the PGM reader is not one made to face
    // strangers' files); Qt would read it.
    QTest::newRow("PGM named .png")
            << "grey.png" << QByteArray("P5\n2 2\n255\n\x10\x20\x30\x40") << "not an image";
    QTest::newRow("text") << "notes.png" << QByteArray("just words\n") << "not an image";
    // An empty bytes column means no file is written, so the read meets a path that does not
    // exist.
    QTest::newRow("missing") << "gone.jpg" << QByteArray() << "could not be found";
}

void TestDisplayRead::refuses_what_the_export_refuses()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);

    // For "cut." rows the bytes column names a fixture instead of holding content. Two thirds of
    // that file are kept, so a 300-byte file becomes 200 bytes.
    if (name.startsWith("cut.")) {
        QByteArray whole = fixtures::read_file(path(QString::fromUtf8(bytes)));
        whole.truncate(whole.size() * 2 / 3);
        bytes = whole;
    }
    if (!bytes.isEmpty())
        QVERIFY(fixtures::write_file(path(name), bytes));

    QString error;
    // Every refusal must leave a null image, an error containing the row's phrase and the file's
    // path, and a null thumbnail as well.
    QVERIFY(imaging::read_for_display(path(name), &error).isNull());
    QVERIFY2(error.contains(message), qPrintable(error));
    QVERIFY2(error.contains(path(name)), qPrintable(error));
    QVERIFY(imaging::read_thumbnail(path(name), 100).isNull());
}

void TestDisplayRead::never_hands_qt_a_png_chunk_longer_than_the_file()
{
    // Qt's PNG reader reads the chunks after the pixels too, and would first allocate the 2 GB
    // the text chunk there claims; the picture goes through libvips instead, as for the export.
    const QString file = path("lying-tail.png");
    QVERIFY(fixtures::write_file(file, fixtures::png_with_lying_chunk(true)));
    // The same file is judged differently by the two calls: with false no layout problem is found,
    // with true the lying chunk is.
    QVERIFY(!imaging::detail::png_layout_problem(file, false));
    QVERIFY(imaging::detail::png_layout_problem(file, true));
    QString error;
    const QImage shown = imaging::read_for_display(file, &error);
    QVERIFY2(!shown.isNull(), qPrintable(error));
    // The 8 x 8 picture still shows, read by libvips instead of Qt.
    QCOMPARE(shown.size(), QSize(8, 8));
    QVERIFY(std::abs(fixtures::pixel(shown, 4, 4).r - 0x7f) <= 1); // shown premultiplied

    // The other variant of the lying chunk must be refused outright, with the error naming the
    // chunk's claim, and no thumbnail made.
    QVERIFY(fixtures::write_file(file, fixtures::png_with_lying_chunk(false)));
    QVERIFY(imaging::read_for_display(file, &error).isNull());
    QVERIFY2(error.contains("chunk claims"), qPrintable(error));
    QVERIFY(imaging::read_thumbnail(file, 4).isNull());
}

void TestDisplayRead::thumbnails_fit_the_square_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("max_side");
    QTest::addColumn<QSize>("size");

    // Each row's expected size fits the shown picture into max_side on its longer side. For
    // example, 1600 x 1200 at 200 gives 200 x 150, and the turned 20 x 40 at 10 gives 5 x 10. A
    // picture already inside the square keeps its size.
    QTest::newRow("JPEG, DCT scaled") << "photo.jpg" << 200 << QSize(200, 150);
    QTest::newRow("JPEG turned") << "photo-turned.jpg" << 200 << QSize(150, 200);
    QTest::newRow("PNG") << "photo.png" << 200 << QSize(200, 100);
    QTest::newRow("WebP") << "photo.webp" << 128 << QSize(128, 64);
    QTest::newRow("PNG turned") << "turned.png" << 10 << QSize(5, 10);
    QTest::newRow("EPS") << "logo.eps" << 200 << QSize(200, 100);
    QTest::newRow("already small") << "small.jpg" << 200 << QSize(50, 30);
}

void TestDisplayRead::thumbnails_fit_the_square()
{
    QFETCH(QString, name);
    QFETCH(int, max_side);
    QFETCH(QSize, size);

    const QImage thumbnail = imaging::read_thumbnail(path(name), max_side);
    QVERIFY(!thumbnail.isNull());
    QCOMPARE(thumbnail.size(), size);
    // The thumbnail is the picture, smaller, the same way up: the same places look alike.
    const auto full = imaging::decode(path(name));
    QVERIFY(full);
    const QImage reference = full->to_qimage();
    // The points are given as fractions of width and height, so the same place is sampled in the
    // full picture and in the thumbnail. A wrong turn or flip would sample different halves.
    for (const QPointF &at : { QPointF(0.5, 0.2), QPointF(0.5, 0.8), QPointF(0.3, 0.65) }) {
        const auto want = fixtures::pixel(reference, int(at.x() * reference.width()),
                                          int(at.y() * reference.height()));
        const auto got = fixtures::pixel(thumbnail, int(at.x() * size.width()),
                                         int(at.y() * size.height()));
        // The allowance of 40 per channel covers the blur of scaling down.
        QVERIFY2(fixtures::close(got, want, 40), fixtures::describe(got, want));
    }
}

void TestDisplayRead::thumbnails_of_bad_files_are_null()
{
    // A max_side of 0 gives a null thumbnail, as do a missing file and a folder.
    QVERIFY(imaging::read_thumbnail(path("photo.jpg"), 0).isNull());
    QVERIFY(imaging::read_thumbnail(path("nowhere.jpg"), 100).isNull());
    QVERIFY(imaging::read_thumbnail(dir.path(), 100).isNull());
}

void TestDisplayRead::thumbnails_agree_with_the_canvas_in_colour_data()
{
    QTest::addColumn<QString>("name");
    // Qt's JPEG reader turns CMYK into RGB without the colour profile: (255, 2, 0) where the
    // canvas and the export show (236, 36, 40).
    QTest::newRow("CMYK JPEG with profile") << "cmyk.jpg";
    QTest::newRow("CMYK JPEG without profile") << "cmyk-bare.jpg";
    QTest::newRow("RGB JPEG") << "plain.jpg";
}

void TestDisplayRead::thumbnails_agree_with_the_canvas_in_colour()
{
    QFETCH(QString, name);
    const QImage thumbnail = imaging::read_thumbnail(path(name), 20);
    const QImage shown = imaging::read_for_display(path(name));
    QVERIFY(!thumbnail.isNull() && !shown.isNull());
    // The 40 x 20 picture at a side of 20 gives 20 x 10. Thumbnail column x therefore corresponds
    // to column 2x of the full picture, and row 5 to row 10.
    QCOMPARE(thumbnail.size(), QSize(20, 10));
    // Inside each half, away from the edge the scaling blurs.
    for (const int x : { 2, 17 }) {
        const auto got = fixtures::pixel(thumbnail, x, 5);
        const auto want = fixtures::pixel(shown, x * 2, 10);
        QVERIFY2(fixtures::close(got, want, 6), fixtures::describe(got, want));
    }
}

void TestDisplayRead::logo_previews_are_decoded_at_reduced_size()
{
    QString error;
    const QImage preview
            = imaging::read_for_display(path("photo.jpg"), &error, { imaging::Role::Logo, 400 });
    QVERIFY2(!preview.isNull(), qPrintable(error));
    QCOMPARE(preview.size(), QSize(400, 300));
    // Within the square, a picture keeps its size.
    QCOMPARE(imaging::read_for_display(path("small.jpg"), &error, { imaging::Role::Logo, 400 })
                     .size(),
             QSize(50, 30));
}

void TestDisplayRead::a_png_cut_short_is_shown_and_said_to_be_damaged()
{
    QByteArray whole = fixtures::read_file(path("photo.png"));
    whole.truncate(whole.size() * 2 / 3);
    QVERIFY(fixtures::write_file(path("cut.png"), whole));
    QString error;
    QString damage;
    // Unlike a refusal, the damage message is separate from the error: the readable part is
    // returned at its full 640 x 320, and damage explains what is missing.
    const QImage shown = imaging::read_for_display(path("cut.png"), &error, {}, &damage);
    QVERIFY2(!shown.isNull(), qPrintable(error));
    QCOMPARE(shown.size(), QSize(640, 320));
    QVERIFY2(damage.startsWith("The image file is damaged: " + path("cut.png")),
             qPrintable(damage));
    // The export's decoder refuses it with the same sentence.
    QVERIFY(!imaging::decode(path("cut.png"), &error));
    QVERIFY2(error.startsWith("The image file is damaged: " + path("cut.png")), qPrintable(error));
    // Thumbnails are stricter: the damaged PNG gives none.
    QVERIFY(imaging::read_thumbnail(path("cut.png"), 100).isNull());
}

TARVOLIN_TEST_MAIN(TestDisplayRead)
#include "tst_display_read.moc"
