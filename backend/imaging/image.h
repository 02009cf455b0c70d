#pragma once

// The program's image layer: decoding, resampling, rotation, compositing and JPEG encoding of
// 8-bit images. It speaks of images only; it knows nothing of products or placements. libvips does
// the work; nothing outside this folder includes a libvips header.

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>

namespace imaging {

// What an image is for: the caps on its declared size differ.
enum class Role { Photo, Logo };

// Images whose declared size goes past these caps are refused from their header, before any pixel
// memory is taken. Product photos: the largest camera sensors give about 151 megapixels (14204 x
// 10652); one decoded copy at the cap takes 640 MB, which keeps the program under 1 GB. The side
// leaves room for stitched panoramas.
inline constexpr int MAX_SIDE = 30000;
inline constexpr qint64 MAX_PIXELS = 160'000'000;
// Logos: artwork for the largest print at 300 dpi (A2, 4961 x 7016) has 35 megapixels. A logo is
// decoded whole and then fitted, so it gets far less room than a photo.
inline constexpr int LOGO_MAX_SIDE = 16384;
inline constexpr qint64 LOGO_MAX_PIXELS = 50'000'000;
// WebP has no streaming decoder: libwebp decodes the whole picture before libvips uses a row, and
// showing or exporting one peaked at about eight bytes a pixel (1.3 GB at 160 megapixels).
inline constexpr qint64 WEBP_MAX_PIXELS = 80'000'000;

// Whether a declared size is one the layer agrees to decode for `role`, in WebP or another format.
[[nodiscard]] bool size_is_acceptable(qint64 width, qint64 height, Role role = Role::Photo,
                                      bool webp = false);

// The sentence for an image refused by its size: what it declares and the most that is opened.
[[nodiscard]] QString too_large_message(const QString &path, QSize size, Role role = Role::Photo,
                                        bool webp = false);

// Starts libvips once per process; every function below calls it, so calling it is optional.
void initialise();

// An 8-bit image with straight (not premultiplied) alpha: 4 bands (RGBA) as decoded, 3 (RGB)
// after flatten(). Values are cheap to copy and immutable: every operation returns a new image.
class Image
{
public:
    Image();
    [[nodiscard]] bool is_null() const;
    [[nodiscard]] int width() const;
    [[nodiscard]] int height() const;
    [[nodiscard]] int bands() const;
    [[nodiscard]] QSize size() const { return { width(), height() }; }

    // A deep copy into a QImage: Format_RGBA8888 for 4 bands, Format_RGB888 for 3.
    [[nodiscard]] QImage to_qimage() const;
    // From any QImage; the result has 4 bands, straight alpha.
    [[nodiscard]] static Image from_qimage(const QImage &image);

    struct Impl;
    explicit Image(std::shared_ptr<const Impl> impl);
    [[nodiscard]] const Impl *impl() const { return d.get(); }

private:
    std::shared_ptr<const Impl> d;
};

struct DecodeOptions
{
    // EPS is rasterised so that its longer side has at least this many pixels.
    int eps_min_longer_side = 2000;
    // Fail on truncated or corrupt data instead of returning a partly grey image: for JPEG, on
    // libjpeg's "Corrupt JPEG data" warnings too, which otherwise leave wrong or grey pixels.
    bool strict = true;
    // Which size cap applies (a logo's is lower than a photo's).
    Role role = Role::Photo;
    // Ghostscript renders EPS in a process of its own, killed after this long.
    int eps_timeout_ms = 10000;
    // What the Ghostscript process may take: the size of any file it writes, and its address
    // space. A file that needs more is refused as using too much memory or disk.
    qint64 eps_max_file_bytes = 256LL * 1024 * 1024;
    qint64 eps_max_memory_bytes = 1536LL * 1024 * 1024;
    // The Ghostscript program: a name looked up in PATH, or an absolute path.
    QString ghostscript = QStringLiteral("gs");
    // When set, and set to true while Ghostscript runs, it is killed at once: nobody wants the
    // result any more. Must outlive the decode.
    const std::atomic_bool *stop = nullptr;
};

// Decodes JPEG, PNG, WebP (and whatever else libvips reads safely) and EPS to 8-bit RGBA with the
// stored orientation applied. On failure returns no value and, when asked, a sentence for the user.
[[nodiscard]] std::optional<Image> decode(const QString &path, QString *error = nullptr,
                                          const DecodeOptions &options = {});

// Width and height as shown (orientation applied), read from the header without decoding pixels.
// For EPS, the size decode() renders at by default, from the bounding box.
[[nodiscard]] std::optional<QSize> dimensions(const QString &path, QString *error = nullptr);

// dimensions(), refused with too_large_message() past the cap of `role`: the check to make before
// any work that grows with the image (a refused product never has its logos fitted to it).
[[nodiscard]] std::optional<QSize> accepted_dimensions(const QString &path, Role role,
                                                       QString *error = nullptr);

// Whether the file is PostScript (EPS), which decode() rasterises at a size the caller chooses:
// for any other image, dimensions() is the size decode() gives.
[[nodiscard]] bool is_postscript(const QString &path);

// The operations below return a null image when given one, or when libvips fails (out of memory).

// Exact-size resampling, alpha premultiplied around it: Lanczos where the image shrinks, bicubic
// where it grows. Pixel centres land on pixel centres both ways: input x maps to
// (x + 0.5) * scale - 0.5, and likewise y.
[[nodiscard]] Image resize(const Image &image, int width, int height);

// An angle this close to a whole number of quarter turns (degrees, either side, bounds included)
// turns an image by exactly that many.
inline constexpr double TURN_EPSILON = 0.01;

// Turns the image about its centre by `degrees`, counter-clockwise on screen for a positive angle,
// onto a canvas enlarged to hold it, whose centre the image's centre lands on; uncovered pixels
// are transparent. A whole number of quarter turns (any multiple of 90, within TURN_EPSILON) moves
// every pixel as it is onto the swapped or same size; any other angle resamples, bicubic.
[[nodiscard]] Image rotate(const Image &image, double degrees);

// The size rotate() gives an image of `size` turned by `degrees`, found without any pixel work;
// empty for an empty size or an angle that is not a number.
[[nodiscard]] QSize rotated_size(QSize size, double degrees);

// Porter-Duff "over" of `source` onto `base` with the source's top-left corner at (x, y); source
// pixels outside the base are discarded. The result has the base's size and 4 bands.
[[nodiscard]] Image composite_over(const Image &base, const Image &source, int x, int y);

// Drops the alpha band; colour values are unchanged (nothing is blended against a background).
[[nodiscard]] Image flatten(const Image &image);

// Encodes as JPEG at `quality` (1 to 100) into memory.
[[nodiscard]] std::optional<QByteArray> encode_jpeg(const Image &image, int quality,
                                                    QString *error = nullptr);

} // namespace imaging
