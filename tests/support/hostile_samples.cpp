/*
 * Builds image files for tests: well-formed JPEGs in several encodings and containers,
 * deliberately damaged JPEGs, and small PNG, WebP, JPEG and EPS files whose headers declare
 * whatever size the caller asks. photo synthesises a seeded, noisy picture with libvips, and
 * to_jpeg encodes it. Byte helpers assemble the extra structures by hand: big- and little-endian
 * integers, APPn segments, TIFF directory entries, and PNG chunks with their CRC. real_photo_jpegs
 * and damaged_jpegs each return named Sample lists built from fresh encodes of the same photo.
 */
#include "hostile_samples.h"

#include <QBuffer>
#include <QImage>
#include <QtEndian>

#include <vips/vips8>

#include <array>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

namespace samples {

namespace {

using vips::VImage;

// Every generated photo, and the arithmetic-coded one, is 320 by 240.
constexpr int WIDTH = 320;
constexpr int HEIGHT = 240;

VImage photo()
{
    // xyz gives each pixel its own coordinates as two bands, which become smooth gradients.
    const VImage xyz = VImage::xyz(WIDTH, HEIGHT);
    const VImage x = xyz.extract_band(0), y = xyz.extract_band(1);
    // Seeded: the damaged samples must be damaged the same way every run.
    const VImage noise = VImage::gaussnoise(WIDTH, HEIGHT,
                                            VImage::option()->set("sigma", 12)->set("seed", 17));
    // Three gradients, each with the same noise added, form the red, green and blue bands. The
    // result is cast to 8 bits and tagged sRGB, so encoders treat it as an ordinary colour photo.
    return VImage::bandjoin({ x * 0.8 + noise, y + noise, (x + y) * 0.4 + noise })
            .cast(VIPS_FORMAT_UCHAR)
            .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

QByteArray to_jpeg(const VImage &image, vips::VOption *options)
{
    void *buffer = nullptr;
    size_t length = 0;
    // Q 90 is added to whatever options the caller passed. libvips allocates the encoded bytes, so
    // they are copied into the QByteArray before g_free releases them.
    image.write_to_buffer(".jpg", &buffer, &length, options->set("Q", 90));
    QByteArray bytes(static_cast<const char *>(buffer), qsizetype(length));
    g_free(buffer);
    return bytes;
}

QByteArray be16(int value)
{
    // The quint16 cast keeps only the low 16 bits of value.
    QByteArray bytes(2, '\0');
    qToBigEndian<quint16>(quint16(value), bytes.data());
    return bytes;
}

QByteArray le16(int value)
{
    QByteArray bytes(2, '\0');
    qToLittleEndian<quint16>(quint16(value), bytes.data());
    return bytes;
}

QByteArray le32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian<quint32>(value, bytes.data());
    return bytes;
}

// An APPn segment: marker, big-endian length (counting itself), payload.
QByteArray segment(int marker, const QByteArray &payload)
{
    // The length counts its own two bytes and the payload but not the marker, so a 100-byte
    // payload is written with length 102. Payloads above 65533 bytes do not fit the 16-bit field.
    return QByteArray(1, '\xFF') + char(marker) + be16(int(payload.size()) + 2) + payload;
}

// One little-endian TIFF directory entry.
QByteArray ifd_entry(int tag, int type, quint32 count, quint32 value)
{
    // Twelve bytes: tag, type, count and a 32-bit value or offset, each little-endian.
    return le16(tag) + le16(type) + le32(count) + le32(value);
}

// EXIF whose second directory (IFD1) points at a thumbnail JPEG held inside the segment, as
// cameras store their preview.
QByteArray exif_with_thumbnail(const QByteArray &thumbnail)
{
    // TIFF header (8), IFD0 with no entries (2 + 4), IFD1 with two entries (2 + 24 + 4).
    const quint32 ifd1 = 8 + 6;
    // Offsets count from the start of the TIFF header: IFD1 starts at 14 and takes 30 bytes, so
    // the thumbnail starts at 44.
    const quint32 data = ifd1 + 30;
    QByteArray tiff = "II*" + QByteArray(1, '\0') + le32(8);
    tiff += le16(0) + le32(ifd1);
    // The two entries give the thumbnail's offset and byte length as 32-bit values (type 4); the
    // trailing zero ends the directory chain.
    tiff += le16(2) + ifd_entry(0x0201, 4, 1, data)
            + ifd_entry(0x0202, 4, 1, quint32(thumbnail.size())) + le32(0);
    tiff += thumbnail;
    // The segment payload is the Exif identifier with its two zero bytes, followed by the TIFF
    // block.
    return QByteArray("Exif\0\0", 6) + tiff;
}

// The MP index of a two-image MPF file: the first image here, the second after its end marker.
QByteArray mpf_index(quint32 first_size, quint32 second_offset, quint32 second_size)
{
    // The MP entries begin after the header (8), the entry count (2), three 12-byte entries and
    // the next-directory offset (4), which puts them at 50.
    const quint32 entries = 8 + 2 + 3 * 12 + 4;
    QByteArray tiff = "II*" + QByteArray(1, '\0') + le32(8);
    tiff += le16(3) + ifd_entry(0xB000, 7, 4, 0x30303130) + ifd_entry(0xB001, 4, 1, 2)
            + ifd_entry(0xB002, 7, 32, entries) + le32(0);
    // Each 16-byte MP entry holds attributes, size and offset as 32-bit values, then two 16-bit
    // dependent-image fields left zero; two entries make the 32 bytes declared above.
    tiff += le32(0x20030000) + le32(first_size) + le32(0) + le16(0) + le16(0);
    tiff += le32(0x00020000) + le32(second_size) + le32(second_offset) + le16(0) + le16(0);
    return QByteArray("MPF\0", 4) + tiff;
}

// Puts `inserted` right after the start-of-image marker.
QByteArray after_soi(const QByteArray &jpeg, const QByteArray &inserted)
{
    // The first two bytes are the start-of-image marker, so the inserted segment becomes the first
    // one after it.
    return jpeg.left(2) + inserted + jpeg.mid(2);
}

QByteArray arithmetic_jpeg()
{
    jpeg_compress_struct cinfo {};
    jpeg_error_mgr jerr {};
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char *buffer = nullptr;
    unsigned long length = 0;
    jpeg_mem_dest(&cinfo, &buffer, &length);
    cinfo.image_width = WIDTH;
    cinfo.image_height = HEIGHT;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    // jpeg_set_defaults selects Huffman coding, so arith_code must be set after it to take effect.
    cinfo.arith_code = TRUE;
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> row(size_t(WIDTH) * 3);
    while (cinfo.next_scanline < cinfo.image_height) {
        const unsigned y = cinfo.next_scanline;
        for (unsigned x = 0; x < unsigned(WIDTH); ++x) {
            // Red runs left to right, green top to bottom, and blue is an XOR pattern: at x = 160,
            // y = 0 the pixel is 127, 0, 160.
            row[x * 3] = JSAMPLE(x * 255 / WIDTH);
            row[x * 3 + 1] = JSAMPLE(y * 255 / HEIGHT);
            row[x * 3 + 2] = JSAMPLE((x ^ y) & 0xFF);
        }
        JSAMPROW rows[] = { row.data() };
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    // The bytes are copied before the compressor is destroyed, and the memory buffer is released
    // with std::free afterwards.
    QByteArray bytes(reinterpret_cast<const char *>(buffer), qsizetype(length));
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return bytes;
}

// Flips 16 bytes halfway into the file, inside the entropy-coded data, and puts a marker among
// them: flipped bits alone may decode to wrong pixels without a word, a marker where data should
// be never does.
QByteArray corrupt_middle(QByteArray bytes)
{
    // The file must be at least 32 bytes long for the 16 flipped bytes to stay inside it. Bytes 8
    // and 9 of the flipped run are then overwritten.
    const qsizetype middle = bytes.size() / 2;
    for (qsizetype i = middle; i < middle + 16; ++i)
        bytes[i] = char(bytes[i] ^ 0x5A);
    bytes[middle + 8] = '\xFF';
    bytes[middle + 9] = '\xC8';
    return bytes;
}

quint32 crc32(const QByteArray &bytes)
{
    // Built once on first use: the reflected CRC-32 table that PNG chunk checksums use.
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t {};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    quint32 c = 0xFFFFFFFFu;
    for (const char byte : bytes)
        c = table[(c ^ quint8(byte)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

} // namespace

QByteArray photo_jpeg()
{
    // The quality is supplied by to_jpeg; no other option is set.
    return to_jpeg(photo(), VImage::option());
}

QList<Sample> real_photo_jpegs()
{
    const QByteArray plain = photo_jpeg();
    // A quarter-size encode of the same photo serves both as the thumbnail and as the second
    // image.
    const QByteArray small = to_jpeg(photo().resize(0.25), VImage::option());
    const QByteArray with_index = after_soi(
            plain, segment(0xE2, mpf_index(quint32(plain.size()), 0, quint32(small.size()))));
    return {
        { QStringLiteral("baseline.jpg"), plain },
        // Padding, a second picture or a video after the end marker: never read.
        { QStringLiteral("trailing-bytes.jpg"), plain + QByteArray(4096, '\x5A') },
        { QStringLiteral("exif-thumbnail.jpg"),
          after_soi(plain, segment(0xE1, exif_with_thumbnail(small))) },
        { QStringLiteral("mpf-second-image.jpg"), with_index + small },
        { QStringLiteral("restart-markers.jpg"),
          to_jpeg(photo(), VImage::option()->set("restart_interval", 4)) },
        { QStringLiteral("progressive.jpg"),
          to_jpeg(photo(), VImage::option()->set("interlace", true)) },
        { QStringLiteral("arithmetic.jpg"), arithmetic_jpeg() },
        { QStringLiteral("cmyk.jpg"),
          to_jpeg(photo().icc_export(VImage::option()->set("output_profile", "cmyk")),
                  VImage::option()) },
    };
}

QList<Sample> damaged_jpegs()
{
    const QByteArray plain = photo_jpeg();
    // Cutting at half the bytes lands inside the entropy-coded data; the two cut samples differ
    // only in whether an end marker follows.
    const QByteArray half = plain.left(plain.size() / 2);
    return {
        { QStringLiteral("cut-with-end-marker.jpg"), half + "\xFF\xD9" },
        { QStringLiteral("cut-short.jpg"), half },
        { QStringLiteral("corrupt-restart-intervals.jpg"),
          corrupt_middle(to_jpeg(photo(), VImage::option()->set("restart_interval", 4))) },
        { QStringLiteral("corrupt-progressive.jpg"),
          corrupt_middle(to_jpeg(photo(), VImage::option()->set("interlace", true))) },
    };
}

QByteArray png_chunk(const QByteArray &type, const QByteArray &data)
{
    QByteArray chunk(4, '\0');
    // The length field counts only the data; the CRC covers the type and the data but not the
    // length.
    qToBigEndian<quint32>(quint32(data.size()), chunk.data());
    const QByteArray body = type + data;
    QByteArray crc(4, '\0');
    qToBigEndian<quint32>(crc32(body), crc.data());
    return chunk + body + crc;
}

QByteArray png_declaring(quint32 width, quint32 height)
{
    QByteArray header(13, '\0');
    // Width and height are written as given, so the header can declare any size, while the pixel
    // data that follows is always 4096 zero bytes.
    qToBigEndian<quint32>(width, header.data());
    qToBigEndian<quint32>(height, header.data() + 4);
    header[8] = 8; // bits per channel
    header[9] = 6; // RGBA
    // qCompress prefixes the zlib stream with its length; PNG wants the bare stream.
    const QByteArray rows = qCompress(QByteArray(4096, '\0')).mid(4);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + png_chunk("IHDR", header) + png_chunk("IDAT", rows)
            + png_chunk("IEND", {});
}

QByteArray webp_declaring(int width, int height)
{
    // VP8L: signature 0x2F, then width - 1 and height - 1 in 14 bits each, alpha, version 0.
    const quint32 bits = quint32(width - 1) | (quint32(height - 1) << 14);
    // RIFF chunks have even sizes.
    QByteArray payload = QByteArray(1, '\x2F') + le32(bits) + QByteArray(63, '\0');
    // The payload is 68 bytes, so the chunk is 76 bytes and the RIFF size, which counts WEBP and
    // the chunk, is 80.
    const QByteArray chunk = QByteArray("VP8L") + le32(quint32(payload.size())) + payload;
    return QByteArray("RIFF") + le32(quint32(4 + chunk.size())) + "WEBP" + chunk;
}

QByteArray jpeg_declaring(quint16 width, quint16 height)
{
    // A real 16 by 16 JPEG from Qt supplies valid tables and scan data; only the size in its frame
    // header is rewritten.
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::gray);
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG", 90);
    }
    // Scans for a baseline or progressive start-of-frame marker. The frame header holds a length
    // and a precision after the marker, so height sits 5 bytes on and width 7. The i + 9 bound
    // keeps both writes inside the array, and if no marker is found the JPEG is returned
    // unchanged.
    for (qsizetype i = 2; i + 9 < bytes.size(); ++i) {
        const auto marker = quint8(bytes[i + 1]);
        if (quint8(bytes[i]) == 0xFF && (marker == 0xC0 || marker == 0xC2)) {
            qToBigEndian<quint16>(height, bytes.data() + i + 5);
            qToBigEndian<quint16>(width, bytes.data() + i + 7);
            break;
        }
    }
    return bytes;
}

QByteArray eps_with_body(const QByteArray &body)
{
    // The body follows a header with a 200 by 200 bounding box and ends with a newline.
    return "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 200 200\n" + body + "\n";
}

} // namespace samples
