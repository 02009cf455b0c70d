#include "imaging/png_writer.h"

#include <zlib.h>

#if defined(__SSE2__)
#    include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

namespace imaging::detail {

namespace {

using Byte = std::uint8_t;

// The raw bytes of a band of rows, about: each band is coded with its own tables, so that the
// tables follow the picture (sky, then shirt), and a few bands per thread stay in the cache.
constexpr std::size_t BAND_BYTES = 256 * 1024;
constexpr int MAX_BITS = 15;
constexpr int MAX_CODE_LENGTH_BITS = 7;
// A run of one byte is coded as repeats from this length on; shorter ones as bytes, so that the
// rare short runs of a photo do not cost a test and a code each.
constexpr std::size_t MIN_RUN = 8;
constexpr std::size_t MAX_MATCH = 258;
constexpr int END_OF_BLOCK = 256;
constexpr int LITERAL_SYMBOLS = 286;
// The PNG filter every row is given: each byte less the byte above it.
constexpr Byte FILTER_UP = 2;

struct LengthCode
{
    std::uint16_t symbol = 0;
    std::uint8_t extra_bits = 0;
    std::uint16_t extra = 0;
};

// The length symbols 257 to 285 with their extra bits (RFC 1951, 3.2.5), by match length.
constexpr std::array<LengthCode, MAX_MATCH + 1> make_length_codes()
{
    constexpr int base[29] = { 3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                               31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258 };
    constexpr int extra[29] = { 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0 };
    std::array<LengthCode, MAX_MATCH + 1> codes {};
    for (int i = 0; i < 29; ++i) {
        const int last = i == 28 ? 258 : std::min(257, base[i] + (1 << extra[i]) - 1);
        for (int length = base[i]; length <= last; ++length)
            codes[std::size_t(length)] = { std::uint16_t(257 + i), std::uint8_t(extra[i]),
                                           std::uint16_t(length - base[i]) };
    }
    return codes;
}

constexpr std::array<LengthCode, MAX_MATCH + 1> LENGTH_CODES = make_length_codes();

// Bits written first to last from the low end of each byte, as deflate wants them. Needs 8
// bytes of room past the last byte written.
class BitWriter
{
public:
    explicit BitWriter(Byte *out) : out_(out) { }

    // `count` at most 32.
    void put(std::uint64_t value, int count)
    {
        bits_ |= value << filled_;
        filled_ += count;
        std::memcpy(out_, &bits_, sizeof bits_);
        const int bytes = filled_ >> 3;
        out_ += bytes;
        bits_ >>= bytes * 8;
        filled_ &= 7;
    }

    void align()
    {
        if (filled_ > 0)
            put(0, 8 - filled_);
    }

    Byte *end() const { return out_; }

private:
    Byte *out_;
    std::uint64_t bits_ = 0;
    int filled_ = 0;
};

std::uint32_t reversed(std::uint32_t code, int length)
{
    std::uint32_t out = 0;
    for (int i = 0; i < length; ++i, code >>= 1)
        out = (out << 1) | (code & 1);
    return out;
}

// Each symbol's code with its bits reversed (sent from the low end), from its length (RFC 1951,
// 3.2.2).
std::vector<std::uint32_t> canonical_codes(const std::vector<Byte> &lengths)
{
    std::array<std::uint32_t, MAX_BITS + 2> count {};
    for (const Byte length : lengths)
        ++count[length];
    count[0] = 0;
    std::array<std::uint32_t, MAX_BITS + 2> next {};
    std::uint32_t code = 0;
    for (int bits = 1; bits <= MAX_BITS; ++bits) {
        code = (code + count[std::size_t(bits - 1)]) << 1;
        next[std::size_t(bits)] = code;
    }
    std::vector<std::uint32_t> codes(lengths.size(), 0);
    for (std::size_t symbol = 0; symbol < lengths.size(); ++symbol)
        if (const int length = lengths[symbol])
            codes[symbol] = reversed(next[std::size_t(length)]++, length);
    return codes;
}

void filter_up(const Byte *__restrict row, const Byte *__restrict prior, Byte *__restrict out,
               std::size_t size)
{
    for (std::size_t x = 0; x < size; ++x)
        out[x] = Byte(row[x] - prior[x]);
}

// How many bytes from `data` equal `value`, at most `limit`.
std::size_t run_of(const Byte *data, std::size_t limit, Byte value)
{
    const std::uint64_t spread = 0x0101010101010101ULL * value;
    std::size_t n = 0;
    while (n + 8 <= limit) {
        std::uint64_t word;
        std::memcpy(&word, data + n, sizeof word);
        if (const std::uint64_t differ = word ^ spread)
            return n + std::size_t(std::countr_zero(differ) / 8);
        n += 8;
    }
    while (n < limit && data[n] == value)
        ++n;
    return n;
}

// Whether a run of MIN_RUN bytes equal to the byte before them may start among the 16 bytes
// from `data`, which reads data[-1] to data[31].
inline __attribute__((always_inline)) bool may_start_run(const Byte *data)
{
    static_assert(MIN_RUN <= 16);
    std::uint32_t same = 0; // bit k: data[k] equals data[k - 1]
#if defined(__SSE2__)
    const auto equal_mask = [](const Byte *at) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
        const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at - 1));
        return std::uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(here, before))) & 0xffffu;
    };
    same = equal_mask(data) | (equal_mask(data + 16) << 16);
#else
    for (int k = 0; k < 32; ++k)
        same |= std::uint32_t(data[k] == data[k - 1]) << k;
#endif
    std::uint32_t starts = same; // bit k: data[k] to data[k + MIN_RUN - 1] all repeat
    for (std::size_t shift = 1; shift < MIN_RUN; ++shift)
        starts &= same >> shift;
    return (starts & 0xffffu) != 0;
}

// Walks `data` as it is coded: bytes (`literals(from, count)`), or a repeat of the byte before
// (`repeat(length)`).
template<typename Literals, typename Repeat>
void walk(const Byte *data, std::size_t size, Literals literals, Repeat repeat)
{
    if (size == 0)
        return;
    literals(data, 1);
    std::size_t i = 1;
    while (i < size) {
        // Most of a photo: sixteen bytes at once where no run can start.
        if (i + 32 <= size && !may_start_run(data + i)) {
            literals(data + i, 16);
            i += 16;
            continue;
        }
        const Byte byte = data[i];
        if (byte == data[i - 1]) {
            std::size_t run = run_of(data + i, size - i, byte);
            if (run >= MIN_RUN) {
                while (run >= 3) {
                    const std::size_t length = std::min(run, MAX_MATCH);
                    repeat(length);
                    run -= length;
                    i += length;
                }
                continue;
            }
        }
        literals(data + i, 1);
        ++i;
    }
}

// The code-length sequence run-length coded (RFC 1951, 3.2.7): symbols 0 to 18, each with its
// extra bits.
struct LengthRun
{
    Byte symbol;
    Byte extra;
};

std::vector<LengthRun> coded_lengths(const std::vector<Byte> &lengths)
{
    std::vector<LengthRun> out;
    std::size_t i = 0;
    while (i < lengths.size()) {
        const Byte value = lengths[i];
        std::size_t run = 1;
        while (i + run < lengths.size() && lengths[i + run] == value)
            ++run;
        i += run;
        if (value == 0) {
            while (run >= 11) {
                const std::size_t n = std::min<std::size_t>(run, 138);
                out.push_back({ 18, Byte(n - 11) });
                run -= n;
            }
            if (run >= 3) {
                out.push_back({ 17, Byte(run - 3) });
                run = 0;
            }
        } else {
            out.push_back({ value, 0 });
            --run;
            while (run >= 3) {
                const std::size_t n = std::min<std::size_t>(run, 6);
                out.push_back({ 16, Byte(n - 3) });
                run -= n;
            }
        }
        for (; run > 0; --run)
            out.push_back({ value, 0 });
    }
    return out;
}

int extra_bits_of(Byte length_symbol)
{
    return length_symbol == 16 ? 2 : length_symbol == 17 ? 3 : length_symbol == 18 ? 7 : 0;
}

void put_big_endian(Byte *out, std::uint32_t value)
{
    out[0] = Byte(value >> 24);
    out[1] = Byte(value >> 16);
    out[2] = Byte(value >> 8);
    out[3] = Byte(value);
}

// A band coded as one IDAT chunk: one dynamic Huffman block of its filtered rows, then an empty
// stored block that leaves the stream on a byte boundary, so that the bands' chunks follow one
// another as they are.
struct CodedBand
{
    std::vector<Byte> chunk; // grown, never shrunk: `used` bytes of it are the chunk
    std::size_t used = 0;
    std::uint32_t adler = 1;
    std::size_t length = 0; // filtered bytes
};

// The most a band of `size` filtered bytes takes as a chunk: length and type, the zlib header
// before the first band, the block's header, at most 15 bits a byte, its end and the empty
// stored block, the crc, and room for the writer's last eight bytes.
std::size_t chunk_bound(std::size_t size)
{
    return 8 + 2 + 400 + size * MAX_BITS / 8 + 16 + 4 + 8;
}

// `size` bytes of filtered rows of `row_size` bytes each.
void code_band(const Byte *filtered, std::size_t size, std::size_t row_size, bool first,
               CodedBand &out)
{
    out.adler = std::uint32_t(adler32(1, filtered, uInt(size)));
    out.length = size;

    // The codes are made from the counts of every SAMPLED-th row, each symbol counted at least
    // once so that every one has a code.
    constexpr std::uint32_t SAMPLED = 4;
    std::vector<std::uint32_t> counts(LITERAL_SYMBOLS, 0);
    for (std::size_t row = 0; row < size; row += SAMPLED * row_size)
        walk(
                filtered + row, std::min(row_size, size - row),
                [&counts](const Byte *from, std::size_t count) {
                    for (std::size_t k = 0; k < count; ++k)
                        ++counts[from[k]];
                },
                [&counts](std::size_t length) { ++counts[LENGTH_CODES[length].symbol]; });
    for (std::uint32_t &count : counts)
        count = count * SAMPLED + 1;
    counts[END_OF_BLOCK] = 1;
    const int literal_count = LITERAL_SYMBOLS;
    const std::vector<Byte> lengths = limited_code_lengths(counts, MAX_BITS);
    const std::vector<std::uint32_t> codes = canonical_codes(lengths);
    // Two distance codes of one bit (a complete code, as every decoder takes): distance 1 only.
    std::vector<Byte> all_lengths = lengths;
    all_lengths.push_back(1);
    all_lengths.push_back(1);

    const std::vector<LengthRun> runs = coded_lengths(all_lengths);
    std::vector<std::uint32_t> run_counts(19, 0);
    for (const LengthRun &run : runs)
        ++run_counts[run.symbol];
    // A code of one symbol would be incomplete, which decoders refuse here: a second, unused.
    if (std::count(run_counts.begin(), run_counts.end(), 0u) == 18)
        ++run_counts[run_counts[0] == 0 ? 0 : 1];
    const std::vector<Byte> run_lengths = limited_code_lengths(run_counts, MAX_CODE_LENGTH_BITS);
    const std::vector<std::uint32_t> run_codes = canonical_codes(run_lengths);
    static constexpr int order[19]
            = { 16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15 };
    int sent = 19;
    while (sent > 4 && run_lengths[std::size_t(order[sent - 1])] == 0)
        --sent;

    // Length and type, the zlib header before the first band, the block, the crc, and room for
    // the writer's last eight bytes: at most 15 bits a byte.
    const std::size_t bound = chunk_bound(size);
    if (out.chunk.size() < bound)
        out.chunk.resize(bound);
    Byte *start = out.chunk.data();
    std::memcpy(start + 4, "IDAT", 4);
    Byte *data = start + 8;
    if (first) {
        data[0] = 0x78; // deflate, 32 KB window
        data[1] = 0x01; // the fastest level; a multiple of 31 with the byte before
    }
    BitWriter bits(first ? data + 2 : data);
    bits.put(0b100, 3); // not the last block; dynamic Huffman codes
    bits.put(std::uint64_t(literal_count - 257), 5);
    bits.put(1, 5); // two distance codes
    bits.put(std::uint64_t(sent - 4), 4);
    for (int i = 0; i < sent; ++i)
        bits.put(run_lengths[std::size_t(order[i])], 3);
    for (const LengthRun &run : runs) {
        bits.put(run_codes[run.symbol], run_lengths[run.symbol]);
        if (const int extra = extra_bits_of(run.symbol))
            bits.put(run.extra, extra);
    }
    std::array<std::uint32_t, 256> literal {};
    for (int byte = 0; byte < 256; ++byte)
        literal[std::size_t(byte)]
                = codes[std::size_t(byte)] | (std::uint32_t(lengths[std::size_t(byte)]) << 24);
    walk(
            filtered, size,
            [&bits, &literal](const Byte *from, std::size_t count) {
                std::size_t k = 0;
                for (; k + 2 <= count; k += 2) {
                    const std::uint32_t one = literal[from[k]];
                    const std::uint32_t two = literal[from[k + 1]];
                    bits.put((one & 0xffff) | (std::uint64_t(two & 0xffff) << (one >> 24)),
                             int((one >> 24) + (two >> 24)));
                }
                if (k < count) {
                    const std::uint32_t one = literal[from[k]];
                    bits.put(one & 0xffff, int(one >> 24));
                }
            },
            [&bits, &codes, &lengths](std::size_t length) {
                const LengthCode &code = LENGTH_CODES[length];
                bits.put(codes[code.symbol], lengths[code.symbol]);
                bits.put(code.extra, code.extra_bits);
                bits.put(0, 1); // distance 1: the byte before
            });
    bits.put(codes[END_OF_BLOCK], lengths[END_OF_BLOCK]);
    bits.put(0, 3); // not the last block; stored
    bits.align();
    Byte *end = bits.end();
    const Byte flush[4] = { 0x00, 0x00, 0xff, 0xff };
    std::memcpy(end, flush, 4);
    end += 4;
    const std::size_t chunk_data = std::size_t(end - data);
    put_big_endian(start, std::uint32_t(chunk_data));
    put_big_endian(end, std::uint32_t(crc32(0, start + 4, uInt(chunk_data + 4))));
    out.used = chunk_data + 12;
}

} // namespace

std::vector<std::uint8_t> limited_code_lengths(const std::vector<std::uint32_t> &counts,
                                               int max_bits)
{
    std::vector<std::uint8_t> lengths(counts.size(), 0);
    std::vector<std::pair<std::uint64_t, int>> leaves;
    for (std::size_t symbol = 0; symbol < counts.size(); ++symbol)
        if (counts[symbol] > 0)
            leaves.push_back({ counts[symbol], int(symbol) });
    if (leaves.empty())
        return lengths;
    if (leaves.size() == 1) {
        lengths[std::size_t(leaves.front().second)] = 1;
        return lengths;
    }
    const std::size_t m = leaves.size();
    std::vector<std::uint64_t> weight(2 * m - 1);
    std::vector<std::size_t> parent(2 * m - 1);
    std::vector<int> depth(2 * m - 1);
    // Huffman's construction on the counts raised to at least `floor`; a tree too deep is built
    // again with the floor doubled, which evens out the rarest symbols (down to a balanced tree).
    for (std::uint64_t floor = 1;; floor *= 2) {
        // By raised count, then by count, so that a rarer symbol never gets the shorter code.
        std::vector<std::pair<std::uint64_t, std::pair<std::uint64_t, int>>> raised;
        for (const auto &[count, symbol] : leaves)
            raised.push_back({ std::max(count, floor), { count, symbol } });
        std::sort(raised.begin(), raised.end());
        for (std::size_t i = 0; i < m; ++i)
            weight[i] = raised[i].first;
        std::size_t next_leaf = 0;
        std::size_t next_node = m;
        const auto take = [&](std::size_t made) {
            if (next_leaf < m && (next_node >= made || weight[next_leaf] <= weight[next_node]))
                return next_leaf++;
            return next_node++;
        };
        for (std::size_t made = m; made < 2 * m - 1; ++made) {
            const std::size_t a = take(made);
            const std::size_t b = take(made);
            weight[made] = weight[a] + weight[b];
            parent[a] = parent[b] = made;
        }
        depth[2 * m - 2] = 0;
        int deepest = 0;
        for (std::size_t i = 2 * m - 2; i-- > 0;) {
            depth[i] = depth[parent[i]] + 1;
            deepest = std::max(deepest, depth[i]);
        }
        if (deepest <= max_bits) {
            for (std::size_t i = 0; i < m; ++i)
                lengths[std::size_t(raised[i].second.second)] = std::uint8_t(depth[i]);
            return lengths;
        }
    }
}

bool write_png(const vips::VImage &image, int dpi, std::string_view icc, const ByteSink &sink)
{
    const int width = image.width();
    const int height = image.height();
    const int bands = image.bands();
    if (image.format() != VIPS_FORMAT_UCHAR || bands < 1 || bands > 4 || width < 1 || height < 1)
        throw vips::VError("the picture is not 8-bit grey or colour");

    const auto chunk = [&sink](const char *type, const std::vector<Byte> &payload) {
        std::vector<Byte> bytes(payload.size() + 12);
        put_big_endian(bytes.data(), std::uint32_t(payload.size()));
        std::memcpy(bytes.data() + 4, type, 4);
        std::copy(payload.begin(), payload.end(), bytes.begin() + 8);
        put_big_endian(bytes.data() + 8 + payload.size(),
                       std::uint32_t(crc32(0, bytes.data() + 4, uInt(payload.size() + 4))));
        return sink(reinterpret_cast<const char *>(bytes.data()), qint64(bytes.size()));
    };
    static const Byte signature[8] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    if (!sink(reinterpret_cast<const char *>(signature), 8))
        return false;
    std::vector<Byte> header(13, 0);
    put_big_endian(header.data(), std::uint32_t(width));
    put_big_endian(header.data() + 4, std::uint32_t(height));
    static constexpr Byte colour_type[5] = { 0, 0, 4, 2, 6 };
    header[8] = 8;
    header[9] = colour_type[bands];
    if (!chunk("IHDR", header))
        return false;
    // The profile is a colour one, which PNG forbids for grey pictures.
    if (!icc.empty() && bands >= 3) {
        uLongf packed_size = compressBound(uLong(icc.size()));
        std::vector<Byte> profile(5 + packed_size);
        std::memcpy(profile.data(), "icc\0\0", 5); // the name, its end, deflate
        if (compress2(profile.data() + 5, &packed_size, reinterpret_cast<const Byte *>(icc.data()),
                      uLong(icc.size()), 9)
            != Z_OK)
            throw vips::VError("the colour profile could not be packed");
        profile.resize(5 + packed_size);
        if (!chunk("iCCP", profile))
            return false;
    }
    std::vector<Byte> resolution(9, 0);
    const auto per_metre = std::uint32_t(std::lround(dpi / 0.0254));
    put_big_endian(resolution.data(), per_metre);
    put_big_endian(resolution.data() + 4, per_metre);
    resolution[8] = 1; // per metre
    if (!chunk("pHYs", resolution))
        return false;

    const std::size_t row_bytes = std::size_t(width) * std::size_t(bands);
    const int band_rows = int(std::clamp<std::size_t>(BAND_BYTES / (row_bytes + 1), 1, 1024));
    const int band_count = (height + band_rows - 1) / band_rows;
    const int threads = std::clamp(vips_concurrency_get(), 1, 8);
    const int slot_count = 2 * threads + 2;

    struct Slot
    {
        CodedBand coded;
        int band = -1;
        bool ready = false;
    };
    auto slots = std::vector<Slot>(std::size_t(slot_count));
    std::mutex mutex;
    std::condition_variable changed;
    int next = 0;
    int written = 0;
    bool stop = false;
    std::string failure;

    // Filters and codes band `band` into its slot; false, with `failure` set, when its pixels
    // could not be made.
    const auto code = [&](int band, VipsRegion *region, std::vector<Byte> &filtered) {
        const int top = band * band_rows;
        const int rows = std::min(band_rows, height - top);
        const int above = top > 0 ? 1 : 0;
        VipsRect wanted { 0, top - above, width, rows + above };
        if (!region || vips_region_prepare(region, &wanted) != 0) {
            const std::lock_guard lock(mutex);
            if (failure.empty())
                failure = vips_error_buffer();
            if (failure.empty())
                failure = "the picture could not be made";
            stop = true;
            changed.notify_all();
            return false;
        }
        filtered.resize(std::size_t(rows) * (row_bytes + 1));
        for (int r = 0; r < rows; ++r) {
            const Byte *row = VIPS_REGION_ADDR(region, 0, top + r);
            Byte *out = filtered.data() + std::size_t(r) * (row_bytes + 1);
            out[0] = FILTER_UP;
            if (top + r > 0)
                filter_up(row, VIPS_REGION_ADDR(region, 0, top + r - 1), out + 1, row_bytes);
            else
                std::memcpy(out + 1, row, row_bytes); // the row above the first is zeros
        }
        Slot &slot = slots[std::size_t(band % slot_count)];
        code_band(filtered.data(), filtered.size(), row_bytes + 1, band == 0, slot.coded);
        const std::lock_guard lock(mutex);
        slot.band = band;
        slot.ready = true;
        changed.notify_all();
        return true;
    };
    const auto out_of_memory = [&] {
        const std::lock_guard lock(mutex);
        failure = "out of memory";
        stop = true;
        changed.notify_all();
    };
    // The large buffers are made here, on the calling thread: memory a worker thread takes stays
    // in the allocator's arena for that thread, which a run of many products kept adding to.
    const std::size_t band_size = std::size_t(band_rows) * (row_bytes + 1);
    for (Slot &slot : slots)
        slot.coded.chunk.resize(chunk_bound(band_size));
    auto filtered_buffers = std::vector<std::vector<Byte>>(std::size_t(threads));
    for (std::vector<Byte> &buffer : filtered_buffers)
        buffer.reserve(band_size);
    std::atomic<int> started { 0 };
    const auto work = [&] {
        VipsRegion *region = vips_region_new(image.get_image());
        std::vector<Byte> &filtered = filtered_buffers[std::size_t(started++)];
        try {
            for (;;) {
                int band = 0;
                {
                    std::unique_lock lock(mutex);
                    changed.wait(lock, [&] {
                        return stop || next >= band_count || next - written < slot_count;
                    });
                    if (stop || next >= band_count)
                        break;
                    band = next++;
                }
                if (!code(band, region, filtered))
                    break;
            }
        } catch (const std::bad_alloc &) {
            out_of_memory();
        }
        if (region)
            g_object_unref(region);
    };

    std::vector<std::thread> workers;
    try {
        for (int i = 0; i < threads; ++i)
            workers.emplace_back(work);
    } catch (const std::system_error &) {
        // As many as could be started; with none, the bands are coded below, one by one.
    }
    VipsRegion *own_region = workers.empty() ? vips_region_new(image.get_image()) : nullptr;
    std::vector<Byte> own_filtered;
    bool refused = false;
    std::uint32_t adler = 1;
    for (int band = 0; band < band_count; ++band) {
        Slot &slot = slots[std::size_t(band % slot_count)];
        if (workers.empty()) {
            try {
                if (!code(band, own_region, own_filtered))
                    break;
            } catch (const std::bad_alloc &) {
                out_of_memory();
                break;
            }
        }
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return stop || (slot.ready && slot.band == band); });
            if (stop)
                break;
        }
        refused = !sink(reinterpret_cast<const char *>(slot.coded.chunk.data()),
                        qint64(slot.coded.used));
        adler = std::uint32_t(adler32_combine(adler, slot.coded.adler, z_off_t(slot.coded.length)));
        const std::lock_guard lock(mutex);
        slot.ready = false;
        ++written;
        if (refused)
            stop = true;
        changed.notify_all();
        if (refused)
            break;
    }
    if (own_region)
        g_object_unref(own_region);
    for (std::thread &worker : workers)
        worker.join();
    if (refused)
        return false;
    if (!failure.empty())
        throw vips::VError(failure);

    // The last block (fixed codes, only its end), then the sum of what was coded.
    std::vector<Byte> last { 0x03, 0x00, 0, 0, 0, 0 };
    put_big_endian(last.data() + 2, adler);
    return chunk("IDAT", last) && chunk("IEND", {});
}

} // namespace imaging::detail
