// Decoding product and logo images for the screen: Qt's readers, the image layer behind them, the
// logo pixmap cache and the active logo's proportions. Every file is generated here.

#include "imaging/image.h"
#include "library/logo_shelf.h"
#include "scripted_prompter.h"
#include "shell/main_window.h"
#include "test_images.h"
#include "test_main.h"
#include "vips_images.h"

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <vips/vips8>

#include <array>
#include <cstring>
#include <memory>

namespace {

// The red and blue are those written into the generated files. Probes that expect TRANSPARENT
// check only that alpha is zero.
const QColor RED(200, 40, 40);
const QColor BLUE(30, 60, 210);
const QColor TRANSPARENT(0, 0, 0, 0);

// Left half one colour, right half the other.
QImage two_halves(int width, int height, const QColor &left, const QColor &right,
                  QImage::Format format = QImage::Format_ARGB32)
{
    // The default format keeps alpha. Callers pass RGB32 for opaque JPEG sources and RGBA64 for
    // the 16-bit PNG.
    QImage image(width, height, format);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelColor(x, y, x < width / 2 ? left : right);
    return image;
}

// Returns true only when the file opens and every byte is written; a short write counts as a
// failure.
bool write_bytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray read_bytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The bitwise CRC-32 that PNG chunks carry. It is needed because the spliced chunk and the edited
// header must keep valid checksums.
quint32 crc32_of(const QByteArray &bytes)
{
    // The register starts with all bits set, and the result is inverted at the end, as the
    // standard requires.
    quint32 c = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        c ^= quint8(byte);
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return c ^ 0xFFFFFFFFu;
}

// Qt writes no orientation into a PNG; an eXIf chunk right after the header adds one, the way
// phones and editors store it.
QByteArray with_png_orientation(const QByteArray &png, int orientation)
{
    // A minimal big-endian TIFF block holding a single directory entry.
    QByteArray tiff("MM\0\x2a\0\0\0\x08", 8);
    tiff += QByteArray("\0\x01", 2); // one entry
    tiff += QByteArray("\x01\x12\0\x03\0\0\0\x01", 8); // Orientation, SHORT, count 1
    // The SHORT value, big-endian, fills the first two of the entry's four value bytes, and the
    // remaining two are padding.
    tiff += char(0);
    tiff += char(orientation);
    tiff += QByteArray(2, '\0');
    tiff += QByteArray(4, '\0'); // no next directory
    QByteArray chunk(4, '\0');
    // The length field of a PNG chunk counts only its data, not the type or the CRC.
    qToBigEndian<quint32>(quint32(tiff.size()), chunk.data());
    chunk += "eXIf" + tiff;
    QByteArray crc(4, '\0');
    // The CRC covers the chunk type and its data, but not the length.
    qToBigEndian<quint32>(crc32_of("eXIf" + tiff), crc.data());
    chunk += crc;
    // Signature 8, then the header chunk's length 4, type 4, data 13 and CRC 4, which puts the new
    // chunk at byte 33, just after the header chunk.
    const qsizetype after_header = 8 + 4 + 4 + 13 + 4;
    return png.left(after_header) + chunk + png.mid(after_header);
}

// A red rectangle in the middle of a 200 x 100 point page, nothing around it.
QByteArray eps_logo()
{
    // The fill colour gives 0.784 × 255 ≈ 200 and 0.157 × 255 ≈ 40, which is RED. The rectangle
    // spans 50 to 150 across and 25 to 75 up, so the centre probe lands on red and the probe at 5
    // % lands on empty page.
    return "%!PS-Adobe-3.0 EPSF-3.0\n"
           "%%BoundingBox: 0 0 200 100\n"
           "%%EndComments\n"
           "0.784 0.157 0.157 setrgbcolor\n"
           "50 25 100 50 rectfill\n"
           "showpage\n"
           "%%EOF\n";
}

// All four channels, alpha included, must lie within the tolerance.
bool close_to(const QColor &got, const QColor &want, int tolerance)
{
    return qAbs(got.red() - want.red()) <= tolerance
            && qAbs(got.green() - want.green()) <= tolerance
            && qAbs(got.blue() - want.blue()) <= tolerance
            && qAbs(got.alpha() - want.alpha()) <= tolerance;
}

// The text is returned as UTF-8 bytes so that it can be passed directly as a QVERIFY2 message.
QByteArray describe(const QColor &got, const QColor &want)
{
    return QStringLiteral("got (%1, %2, %3, %4), want (%5, %6, %7, %8)")
            .arg(got.red())
            .arg(got.green())
            .arg(got.blue())
            .arg(got.alpha())
            .arg(want.red())
            .arg(want.green())
            .arg(want.blue())
            .arg(want.alpha())
            .toUtf8();
}

// A probe position given as fractions of the image, so one row serves any rendered size.
struct Probe
{
    // Fractions of width and height, from 0 to 1.
    QPointF at;
    QColor colour;
};

} // namespace

// Both types are data columns read through QFETCH, so they need to be registered with the
// meta-type system.
Q_DECLARE_METATYPE(Probe)
Q_DECLARE_METATYPE(std::optional<double>)

class TestImageDecoding : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    // A new window is created in init for every test function, so the logo cache starts empty each
    // time; the cache tests count its entries.
    std::unique_ptr<MainWindow> window;
    // Set in init together with each window, and read in cleanup before the window is reset.
    ScriptedPrompter *prompter = nullptr;

    QString path(const QString &name) const { return dir.filePath(name); }
    // Writes the file for a kind and returns its path. A kind it does not know gets a path with no
    // file behind it.
    QString make_file(const QString &kind);
    void make_active_logo(const QString &logo_path);

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void shows_every_kind_of_input_data();
    void shows_every_kind_of_input();
    void gives_nothing_for_what_is_not_an_image_data();
    void gives_nothing_for_what_is_not_an_image();
    void keeps_a_decoded_logo_without_reading_it_again();
    void tries_a_failed_logo_again_at_every_ask();
    void caches_under_the_path_string_as_given();
    void measures_the_active_logo_data();
    void measures_the_active_logo();
};

// The image layer must be initialised before the first decode in any test.
void TestImageDecoding::initTestCase()
{
    install_test_message_filter();
    QVERIFY(dir.isValid());
    imaging::initialise();
}

void TestImageDecoding::init()
{
    window = std::make_unique<MainWindow>();
    prompter = install_scripted_prompter(*window);
}

void TestImageDecoding::cleanup()
{
    // Nothing in this Part ever shows a message, whatever it is given.
    QCOMPARE(prompter->texts(), QStringList());
    // Resetting here drops the window and its logo cache before the next test's init creates new
    // ones.
    window.reset();
}

QString TestImageDecoding::make_file(const QString &kind)
{
    const QString file = path(kind);
    if (kind == "alpha.png") {
        // The left half is red at half alpha, so the probes check that translucent pixels come out
        // unpremultiplied.
        two_halves(40, 20, QColor(200, 40, 40, 128), BLUE).save(file);
    } else if (kind == "colour.jpg") {
        two_halves(40, 20, RED, BLUE, QImage::Format_RGB32).save(file, "JPEG", 95);
    } else if (kind == "alpha.webp") {
        // Quality 100 makes Qt's WebP writer lossless.
        two_halves(40, 20, QColor(200, 40, 40, 128), BLUE).save(file, "WEBP", 100);
    } else if (kind == "rotate-90.jpg") {
        // The orientation is set on a copy, and the JPEG is written with that tag.
        vips::VImage tagged = vips_from_qimage(two_halves(40, 20, RED, BLUE)).copy();
        tagged.set("orientation", 6);
        tagged.jpegsave(file.toUtf8().constData(), vips::VImage::option()->set("Q", 95));
    } else if (kind == "cmyk.jpg") {
        // A blue that CMYK inks can print, so the round trip through the profile stays close.
        vips_from_qimage(two_halves(40, 20, RED, QColor(70, 100, 150)))
                .icc_export(vips::VImage::option()->set("output_profile", "cmyk"))
                .jpegsave(file.toUtf8().constData(), vips::VImage::option()->set("Q", 95));
    } else if (kind == "palette-rotate-90.png" || kind == "deep-rotate-90.png"
               || kind == "grey16-rotate-90.png") {
        QImage stored;
        if (kind.startsWith("palette")) {
            stored = QImage(40, 20, QImage::Format_Indexed8);
            // Index 0 is red and index 1 is fully transparent, so the right half of the palette
            // image has no colour to probe.
            stored.setColorTable({ RED.rgba(), qRgba(0, 0, 0, 0) });
            for (int y = 0; y < 20; ++y)
                for (int x = 0; x < 40; ++x)
                    stored.setPixel(x, y, x < 20 ? 0 : 1);
        } else if (kind.startsWith("deep")) {
            // The right half is blue at half alpha, stored with 16 bits per channel.
            stored = two_halves(40, 20, RED, QColor(30, 60, 210, 128), QImage::Format_RGBA64);
        } else {
            stored = QImage(40, 20, QImage::Format_Grayscale16);
            for (int y = 0; y < 20; ++y)
                for (int x = 0; x < 40; ++x)
                    reinterpret_cast<quint16 *>(stored.scanLine(y))[x] = x < 20 ? 0xFFFF : 0x4040;
        }
        // Qt saves the plain PNG first, and its bytes are then re-read with the orientation chunk
        // spliced in.
        const QString plain = path("plain-" + kind);
        if (!stored.save(plain))
            return {};
        if (!write_bytes(file, with_png_orientation(read_bytes(plain), 6)))
            return {};
    } else if (kind == "logo.eps") {
        write_bytes(file, eps_logo());
    }
    return file;
}

void TestImageDecoding::shows_every_kind_of_input_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QSize>("shown_size");
    QTest::addColumn<Probe>("first");
    QTest::addColumn<Probe>("second");
    QTest::addColumn<int>("tolerance");

    const QColor half_red(200, 40, 40, 128);
    // The probes sit at quarter points: left and right for images as stored, top and bottom for
    // turned ones.
    const QPointF left(0.25, 0.5), right(0.75, 0.5), top(0.5, 0.25), bottom(0.5, 0.75);
    // Read by Qt.
    QTest::newRow("PNG with alpha") << "alpha.png" << QSize(40, 20) << Probe { left, half_red }
                                    << Probe { right, BLUE } << 2;
    // JPEG is lossy, so its rows allow a wider tolerance than the lossless PNG and WebP rows.
    QTest::newRow("JPEG") << "colour.jpg" << QSize(40, 20) << Probe { left, RED }
                          << Probe { right, BLUE } << 8;
    QTest::newRow("WebP with alpha") << "alpha.webp" << QSize(40, 20) << Probe { left, half_red }
                                     << Probe { right, BLUE } << 2;
    // "Rotate 90" turns the stored picture clockwise: its left half ends on top.
    QTest::newRow("JPEG turned 90") << "rotate-90.jpg" << QSize(20, 40) << Probe { top, RED }
                                    << Probe { bottom, BLUE } << 10;
    // Through the image layer: formats and variants Qt's readers do not show as the export does.
    QTest::newRow("JPEG in CMYK") << "cmyk.jpg" << QSize(40, 20) << Probe { left, RED }
                                  << Probe { right, QColor(70, 100, 150) } << 12;
    // The tolerance is zero because red is kept exactly through the palette and the second probe
    // checks only alpha.
    QTest::newRow("palette PNG with transparency, turned 90")
            << "palette-rotate-90.png" << QSize(20, 40) << Probe { top, RED }
            << Probe { bottom, TRANSPARENT } << 0;
    QTest::newRow("16-bit PNG with alpha, turned 90")
            << "deep-rotate-90.png" << QSize(20, 40) << Probe { top, RED }
            << Probe { bottom, QColor(30, 60, 210, 128) } << 2;
    QTest::newRow("16-bit grey PNG, turned 90")
            << "grey16-rotate-90.png" << QSize(20, 40) << Probe { top, QColor(255, 255, 255) }
            << Probe { bottom, QColor(64, 64, 64) } << 1;
    // No Qt reader at all; rendered with its longer side at 2000 pixels at least.
    QTest::newRow("EPS") << "logo.eps" << QSize(2000, 1000) << Probe { QPointF(0.5, 0.5), RED }
                         << Probe { QPointF(0.05, 0.05), TRANSPARENT } << 2;
}

void TestImageDecoding::shows_every_kind_of_input()
{
    QFETCH(QString, kind);
    QFETCH(QSize, shown_size);
    QFETCH(Probe, first);
    QFETCH(Probe, second);
    QFETCH(int, tolerance);

    // An unknown kind would leave no file here and stop the test at the next check.
    const QString file = make_file(kind);
    QVERIFY(QFileInfo(file).isFile());

    // The product decoder and the logo preview decoder must each succeed on every kind, and they
    // must agree in size.
    const std::optional<QPixmap> product = window->image_pixmap(file);
    const std::optional<QPixmap> logo = window->logo_preview_pixmap(file);
    QVERIFY(product && !product->isNull());
    QVERIFY(logo && !logo->isNull());
    if (kind == "logo.eps") {
        // The renderer rounds the page to whole pixels; the proportions are what matter.
        QVERIFY(qMax(product->width(), product->height()) >= 2000);
        // The 200 × 100 point page must render at twice as wide as it is high, within 2 pixels.
        QVERIFY(qAbs(product->width() - 2 * product->height()) <= 2);
    } else {
        QCOMPARE(product->size(), shown_size);
    }
    QCOMPARE(logo->size(), product->size());

    const QImage shown = product->toImage();
    for (const Probe &probe : { first, second }) {
        // The fractions are truncated to pixels; for example, right on a 40 × 20 image is (30,
        // 10).
        const QPoint at(int(probe.at.x() * shown.width()), int(probe.at.y() * shown.height()));
        // QImage::pixelColor unpremultiplies, whatever the pixmap holds.
        const QColor got = shown.pixelColor(at);
        // Colour is undefined where alpha is zero, so only alpha is compared.
        if (probe.colour.alpha() == 0) {
            QCOMPARE(got.alpha(), 0);
            continue;
        }
        QVERIFY2(close_to(got, probe.colour, tolerance), describe(got, probe.colour));
    }
}

void TestImageDecoding::gives_nothing_for_what_is_not_an_image_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("missing file") << "missing";
    QTest::newRow("directory") << "directory";
    QTest::newRow("text file") << "text";
    QTest::newRow("empty file") << "empty";
    // A PNG header declaring 100000 × 100000 pixels must be refused rather than decoded.
    QTest::newRow("PNG declaring 100000 x 100000 pixels") << "bomb";
}

void TestImageDecoding::gives_nothing_for_what_is_not_an_image()
{
    QFETCH(QString, kind);
    // For the missing kind nothing is written under this name, so the decoders are given a path
    // that does not exist.
    QString file = path("not-an-image-" + kind + ".png");
    if (kind == "directory") {
        // A folder whose name ends in .png, so only its type shows that it is not an image.
        QVERIFY(QDir(dir.path()).mkpath("folder.png"));
        file = path("folder.png");
    } else if (kind == "text") {
        QVERIFY(write_bytes(file, "Nothing to see here, only words.\n"));
    } else if (kind == "empty") {
        QVERIFY(write_bytes(file, QByteArray()));
    } else if (kind == "bomb") {
        // A valid small PNG whose header claims a picture of 40 gigapixels.
        QByteArray png = read_bytes(write_solid_image(path("small.png"), 16, 16, RED));
        // The width field starts at byte 16: 8 bytes of signature, then 4 of length and 4 of type.
        qToBigEndian<quint32>(100000, png.data() + 16);
        qToBigEndian<quint32>(100000, png.data() + 20);
        // The header chunk's type and data run from byte 12 for 17 bytes, so its CRC sits at 12 +
        // 17 = 29.
        qToBigEndian<quint32>(crc32_of(png.mid(12, 17)), png.data() + 29);
        QVERIFY(write_bytes(file, png));
    }

    // None of the three decoders gives a pixmap, and the cache stays empty, so failures are never
    // cached.
    QVERIFY(!window->image_pixmap(file));
    QVERIFY(!window->logo_preview_pixmap(file));
    QVERIFY(!window->get_logo_pixmap(file));
    QVERIFY(window->logos().logo_pixmap_cache().isEmpty());
}

void TestImageDecoding::keeps_a_decoded_logo_without_reading_it_again()
{
    // write_solid_image returns the path it wrote, and that path is the cache key below.
    const QString logo = write_solid_image(path("kept.png"), 30, 10, RED);
    const std::optional<QPixmap> first = window->get_logo_pixmap(logo);
    QVERIFY(first && !first->isNull());
    QCOMPARE(first->size(), QSize(30, 10));
    QCOMPARE(window->logos().logo_pixmap_cache().keys(), QStringList { logo });

    // Gone from the disk: only the cache can still answer.
    QVERIFY(QFile::remove(logo));
    const std::optional<QPixmap> second = window->get_logo_pixmap(logo);
    QVERIFY(second);
    // An equal cacheKey means the second answer is the same pixmap and was not decoded again.
    QCOMPARE(second->cacheKey(), first->cacheKey());
    QCOMPARE(window->logos().logo_pixmap_cache().size(), 1);
    // The uncached decoders do read the file every time.
    QVERIFY(!window->logo_preview_pixmap(logo));
}

void TestImageDecoding::tries_a_failed_logo_again_at_every_ask()
{
    const QString logo = path("later.png");
    QVERIFY(write_bytes(logo, "not yet a picture"));
    QVERIFY(!window->get_logo_pixmap(logo));
    QVERIFY(!window->get_logo_pixmap(logo));
    QVERIFY(window->logos().logo_pixmap_cache().isEmpty());

    // The same path now holds a real image, and the next ask decodes it because the failures left
    // nothing cached.
    write_solid_image(logo, 12, 24, BLUE);
    const std::optional<QPixmap> fixed = window->get_logo_pixmap(logo);
    QVERIFY(fixed && !fixed->isNull());
    QCOMPARE(fixed->size(), QSize(12, 24));
    QVERIFY(window->logos().logo_pixmap_cache().contains(logo));
}

void TestImageDecoding::caches_under_the_path_string_as_given()
{
    const QString logo = write_solid_image(path("same.png"), 10, 10, RED);
    // This names the same file through a /./ segment, so it differs only as a string.
    const QString other_spelling = dir.path() + "/./same.png";
    QVERIFY(window->get_logo_pixmap(logo));
    QVERIFY(window->get_logo_pixmap(other_spelling));
    // Two entries for one file show that the cache key is the path string as given, not a resolved
    // path.
    QCOMPARE(window->logos().logo_pixmap_cache().size(), 2);
    QVERIFY(window->logos().logo_pixmap_cache().contains(logo));
    QVERIFY(window->logos().logo_pixmap_cache().contains(other_spelling));
}

// The path is stored in Qt::UserRole and the file name is used as the item text.
void TestImageDecoding::make_active_logo(const QString &logo_path)
{
    auto *item = new QListWidgetItem(QFileInfo(logo_path).fileName());
    item->setData(Qt::UserRole, logo_path);
    window->logos().logo_list()->addItem(item);
    // Making the item current is what makes it the active logo.
    window->logos().logo_list()->setCurrentItem(item);
}

void TestImageDecoding::measures_the_active_logo_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<std::optional<double>>("ratio");

    QTest::newRow("no current logo") << "none" << std::optional<double>();
    QTest::newRow("item without a path") << "empty path" << std::optional<double>();
    QTest::newRow("300 x 150 PNG") << "300x150.png" << std::optional(2.0);
    QTest::newRow("100 x 400 JPEG") << "100x400.jpg" << std::optional(0.25);
    // Stored as 40 × 20 and turned 90 degrees, the logo shows as 20 × 40, giving a ratio of 0.5.
    QTest::newRow("stored 40 x 20, turned 90") << "rotate-90.jpg" << std::optional(0.5);
    QTest::newRow("EPS page 200 x 100 points") << "logo.eps" << std::optional(2.0);
    // The image layer does not read BMP; Qt does, as the fallback.
    QTest::newRow("BMP") << "200x100.bmp" << std::optional(2.0);
    QTest::newRow("deleted after it was added") << "deleted" << std::optional<double>();
    QTest::newRow("text file") << "text" << std::optional<double>();
}

void TestImageDecoding::measures_the_active_logo()
{
    QFETCH(QString, kind);
    QFETCH(std::optional<double>, ratio);

    // The none kind adds no logo here and is handled below; the other kinds each make one item
    // current.
    if (kind == "empty path") {
        make_active_logo(QString());
    } else if (kind == "300x150.png") {
        make_active_logo(write_solid_image(path(kind), 300, 150, RED));
    } else if (kind == "100x400.jpg") {
        make_active_logo(write_solid_image(path(kind), 100, 400, RED));
    } else if (kind == "200x100.bmp") {
        make_active_logo(write_solid_image(path(kind), 200, 100, RED));
    } else if (kind == "rotate-90.jpg" || kind == "logo.eps") {
        make_active_logo(make_file(kind));
    } else if (kind == "deleted") {
        make_active_logo(write_solid_image(path("deleted.png"), 300, 150, RED));
        QVERIFY(QFile::remove(path("deleted.png")));
    } else if (kind == "text") {
        const QString file = path("words.png");
        QVERIFY(write_bytes(file, "words"));
        make_active_logo(file);
    }
    // A list with items but no current one has no active logo either.
    if (kind == "none") {
        // Setting the row to -1 clears the current item while leaving one in the list.
        window->logos().logo_list()->addItem(new QListWidgetItem("unchosen"));
        window->logos().logo_list()->setCurrentRow(-1);
    }

    const std::optional<double> got = window->active_logo_aspect_ratio();
    // Presence must match first, so that *got is read only when a ratio is expected.
    QCOMPARE(got.has_value(), ratio.has_value());
    if (ratio)
        QVERIFY2(qAbs(*got - *ratio) < 0.01, qPrintable(QString::number(*got)));
}

TARVOLIN_TEST_MAIN(TestImageDecoding)
#include "tst_image_decoding.moc"
