/*
 * Builds a PNG by hand. The pixel rows, each led by filter byte 0, are wrapped by zlib at level
 * zero, then written after the PNG signature as IHDR, one text chunk per text key, a single IDAT
 * and IEND. append_chunk frames each chunk with its big-endian length and a CRC-32, writing both
 * through append_u32, and append_text chooses tEXt or iTXt.
 */
#include "library/thumbnail_png.h"

#include <QtEndian>

#include <zlib.h>

#include <array>
#include <cstring>

namespace {

// PNG integers are big-endian: 300 appends the bytes 00 00 01 2C.
void append_u32(QByteArray &out, quint32 value)
{
    std::array<char, 4> bytes {};
    qToBigEndian(value, bytes.data());
    out.append(bytes.data(), bytes.size());
}

void append_chunk(QByteArray &out, const char (&type)[5], const QByteArray &data)
{
    // The length counts the data alone, not the type or the CRC.
    append_u32(out, quint32(data.size()));
    const qsizetype start = out.size();
    out.append(type, 4);
    out.append(data);
    // The CRC covers the type and the data, from `start` to the end, but not the length written
    // before them.
    const auto *typed = reinterpret_cast<const Bytef *>(out.constData() + start);
    append_u32(out, quint32(crc32_z(crc32_z(0, nullptr, 0), typed, size_t(out.size() - start))));
}

bool is_latin1(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() > 0xFF)
            return false;
    }
    return true;
}

// tEXt holds Latin-1; anything else goes in an uncompressed iTXt as UTF-8. Keywords are 1 to 79
// Latin-1 characters; others are left out.
void append_text(QByteArray &out, const QString &key, const QString &value)
{
    if (key.isEmpty() || key.size() > 79 || !is_latin1(key))
        return;
    // The keyword, then the null byte that ends it in both kinds of chunk.
    QByteArray data = key.toLatin1();
    data.append('\0');
    if (is_latin1(value)) {
        data.append(value.toLatin1());
        append_chunk(out, "tEXt", data);
    } else {
        // Compression flag and method, an empty language tag and translated keyword.
        data.append("\0\0\0\0", 4);
        data.append(value.toUtf8());
        append_chunk(out, "iTXt", data);
    }
}

} // namespace

QByteArray encode_stored_png(const QImage &image)
{
    if (image.isNull())
        return {};
    const bool alpha = image.hasAlphaChannel();
    const QImage pixels
            = image.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    const int channels = alpha ? 4 : 3;
    // E.g. 160 pixels wide with alpha gives 640 sample bytes, and 641 with the filter byte.
    const qsizetype row_bytes = qsizetype(pixels.width()) * channels;

    // Each row: filter type 0 (none), then its samples.
    QByteArray raw(qsizetype(pixels.height()) * (row_bytes + 1), Qt::Uninitialized);
    for (int y = 0; y < pixels.height(); ++y) {
        char *row = raw.data() + y * (row_bytes + 1);
        row[0] = 0;
        // Only row_bytes are copied, which drops the scan-line padding: an RGB888 row 3 pixels
        // wide has 9 bytes but a 12-byte scan line.
        std::memcpy(row + 1, pixels.constScanLine(y), size_t(row_bytes));
    }
    // compressBound is the most compress2 can write; deflated_size comes back as what it did
    // write.
    uLongf deflated_size = compressBound(uLong(raw.size()));
    QByteArray deflated(qsizetype(deflated_size), Qt::Uninitialized);
    // Level zero still yields a zlib stream (of stored blocks), which IDAT needs.
    if (compress2(reinterpret_cast<Bytef *>(deflated.data()), &deflated_size,
                  reinterpret_cast<const Bytef *>(raw.constData()), uLong(raw.size()),
                  Z_NO_COMPRESSION)
        != Z_OK)
        return {};
    deflated.truncate(qsizetype(deflated_size));

    QByteArray out("\x89PNG\r\n\x1a\n", 8);
    out.reserve(8 + 25 + deflated.size() + 12 + 12 + 512);
    QByteArray header;
    append_u32(header, quint32(pixels.width()));
    append_u32(header, quint32(pixels.height()));
    // Bit depth 8; colour type 2 (RGB) or 6 (RGBA); deflate; adaptive filtering; no interlace.
    header.append(char(8))
            .append(char(alpha ? 6 : 2))
            .append(char(0))
            .append(char(0))
            .append(char(0));
    append_chunk(out, "IHDR", header);
    for (const QString &key : image.textKeys())
        append_text(out, key, image.text(key));
    append_chunk(out, "IDAT", deflated);
    append_chunk(out, "IEND", {});
    return out;
}
