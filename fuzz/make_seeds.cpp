// Writes the seed corpus of every fuzz target into the folder given: small real images of each
// format the program reads, the quirks and the damage of tests/support/hostile_samples.h, size
// bombs, and update documents. Generated, so that no binary file lives in the repository.
//
//   make_fuzz_seeds <folder>    makes <folder>/<target>/ for each target

#include "hostile_samples.h"
#include "imaging/image.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>

#include <cstdio>

namespace {

// Encodes the image in memory with Qt's image writers, so every seed comes from real encoder
// output and no binary file has to be kept. The quality is passed on to every format; only the
// lossless WEBP seed sets it to 100.
QByteArray encoded(const QImage &image, const char *format, int quality = 80)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

// One 24 x 16 ARGB picture feeds every format. Colour and alpha change from pixel to pixel, so the
// grey, palette and opaque conversions each give different bytes. All channels stay within 0..255;
// for example, pixel (23, 15) is red 230, green 225, alpha 64 + 184 = 248.
QList<samples::Sample> image_seeds()
{
    QImage colour(24, 16, QImage::Format_ARGB32);
    for (int y = 0; y < colour.height(); ++y)
        for (int x = 0; x < colour.width(); ++x)
            colour.setPixelColor(x, y, QColor(x * 10, y * 15, 128, 64 + x * 8));
    // Real encodings of each format, plus size bombs whose headers declare huge images (20000 x
    // 20000 is 400 million pixels) in a few bytes. The GIF bytes carry their length because they
    // contain zero bytes, where a string without a length would stop. The last two seeds hold
    // content that does not match their suffix.
    QList<samples::Sample> seeds {
        { "alpha.png", encoded(colour, "PNG") },
        { "grey.png", encoded(colour.convertToFormat(QImage::Format_Grayscale8), "PNG") },
        { "palette.png", encoded(colour.convertToFormat(QImage::Format_Indexed8), "PNG") },
        { "opaque.webp", encoded(colour.convertToFormat(QImage::Format_RGB32), "WEBP") },
        { "lossless.webp", encoded(colour, "WEBP", 100) },
        { "small.jpg", encoded(colour.convertToFormat(QImage::Format_RGB32), "JPEG") },
        { "bomb.png", samples::png_declaring(20000, 20000) },
        { "bomb.webp", samples::webp_declaring(16383, 16383) },
        { "bomb.jpg", samples::jpeg_declaring(60000, 60000) },
        { "gif.gif",
          QByteArray("GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff!"
                     "\xf9\x04\x01\x00\x00\x00\x00,\x00\x00\x00\x00\x01\x00\x01\x00"
                     "\x00\x02\x02\x44\x01\x00;",
                     43) },
        { "pgm.png", QByteArray("P5\n2 2\n255\n\x10\x20\x30\x40") },
        { "text.png", QByteArray("not an image at all\n") },
    };
    // The JPEG samples are 320 x 240 photos: a few kilobytes each.
    seeds += samples::real_photo_jpegs();
    // The hostile samples are added after the encoded images, so every image target starts from
    // the same list.
    seeds += samples::damaged_jpegs();
    return seeds;
}

// Bodies for read_update_answer: a newer version with notes and a download address, the same
// version as the "1.1" that the fuzz target compares against, a fallback version field, wrong JSON
// types, a non-object, truncated JSON, invalid UTF-8 inside a string, and a file address for the
// download check.
QList<samples::Sample> update_seeds()
{
    return {
        { "newer.json",
          R"({"latest": "2.0", "notes": "Faster export.", "url": "https://example.org/d"})" },
        { "same.json", R"({"latest": "1.1"})" },
        { "fallback.json", R"({"latest": "", "version": "1.2-beta3"})" },
        { "numbers.json", R"({"latest": 2, "notes": ["a", {"b": null}], "url": false})" },
        { "not-an-object.json", R"(["2.0"])" },
        { "invalid.json", R"({"latest": "2.0",)" },
        { "bad-utf8.json", QByteArray("{\"latest\": \"3.0\", \"notes\": \"\xff\xfe\"}") },
        { "file-url.json", R"({"latest": "9", "url": "file:///etc/passwd"})" },
    };
}

// One document that fills every section, an empty one, a version above 1, a negative box size,
// JSON cut off inside a string, and product paths with "..", "." and doubled slashes.
QList<samples::Sample> project_seeds()
{
    return {
        { "full.tarvolin",
          R"({"format": "tarvolin-project", "version": 1, "products_folder": "photos",
  "products": ["photos/a.jpg", "/abs/b.png"], "logos": ["logos/l.png"],
  "placements": [{"product": "photos/a.jpg", "boxes": [{"slot": 1, "center": [10.5, 20],
  "size": [30, 40], "rotation": -12.25, "logo": "logos/l.png"}]}, {"product": "/abs/b.png", "boxes": []}],
  "export": {"scale": 1.5, "quality": 90, "format": "jpg", "suffix": "shop"},
  "list": {"sort": "Type", "view": "Grid", "product_size": 120, "logo_size": 60}})" },
        { "empty.tarvolin", R"({"format": "tarvolin-project", "version": 1})" },
        { "newer.tarvolin", R"({"format": "tarvolin-project", "version": 7})" },
        { "bad-size.tarvolin",
          R"({"format": "tarvolin-project", "version": 1, "placements": [{"product": "a", "boxes": [{"slot": 1, "center": [0, 0], "size": [-1, 2]}]}]})" },
        { "truncated.tarvolin", R"({"format": "tarvolin-project", "version": 1, "products": ["a)" },
        { "dotted.tarvolin",
          R"({"format": "tarvolin-project", "version": 1, "products": ["../x.jpg", "a/./b.jpg", "c//d.jpg"]})" },
    };
}

// Creates the folder together with any missing parents. Returns false at the first file that
// cannot be opened or is written short, so main can report the failure and exit with 1.
bool write_all(const QString &folder, const QList<samples::Sample> &seeds)
{
    if (!QDir().mkpath(folder))
        return false;
    for (const samples::Sample &seed : seeds) {
        QFile file(QDir(folder).filePath(seed.name));
        if (!file.open(QIODevice::WriteOnly) || file.write(seed.bytes) != seed.bytes.size())
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Exits with status 2 on wrong usage and 1 on a failed write, so a build step can tell the two
    // apart.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    imaging::initialise();
    // The folder comes from the command line, so it is read in the local 8-bit encoding the shell
    // uses.
    const QDir root(QString::fromLocal8Bit(argv[1]));
    const QList<samples::Sample> images = image_seeds();
    bool ok = true;
    // Each of the four image targets gets its own copy of the same image seeds. Because of the "ok
    // &&", no folder is written after the first failure.
    for (const char *target :
         { "image_dimensions", "image_decode", "image_display", "image_thumbnail" })
        ok = ok && write_all(root.filePath(QLatin1String(target)), images);
    ok = ok && write_all(root.filePath(QStringLiteral("update_document")), update_seeds());
    ok = ok && write_all(root.filePath(QStringLiteral("project_file")), project_seeds());
    if (!ok) {
        std::fprintf(stderr, "%s: could not write the seeds into %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}
