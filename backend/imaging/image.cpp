#include "imaging/image.h"
#include "imaging/compose.h"
#include "imaging/flat_areas.h"
#include "imaging/reduce_across.h"

#include "imaging/vips_image.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <numbers>
#include <optional>
#include <utility>
#include <vector>

namespace imaging {

using vips::VError;
using vips::VImage;

namespace {

qint64 pixel_cap(Role role, bool webp)
{
    const qint64 cap = role == Role::Logo ? LOGO_MAX_PIXELS : MAX_PIXELS;
    return webp ? std::min(cap, WEBP_MAX_PIXELS) : cap;
}

} // namespace

bool size_is_acceptable(qint64 width, qint64 height, Role role, bool webp)
{
    const qint64 side = role == Role::Logo ? LOGO_MAX_SIDE : MAX_SIDE;
    const qint64 pixels = pixel_cap(role, webp);
    // Each side is bounded before they are multiplied, so the product cannot overflow.
    return width > 0 && height > 0 && width <= side && height <= side && width * height <= pixels;
}

QString too_large_message(const QString &path, QSize size, Role role, bool webp)
{
    const bool logo = role == Role::Logo;
    if (webp && pixel_cap(role, webp) < pixel_cap(role, false)) {
        return QCoreApplication::translate("imaging",
                                           "The image is too large to open (%1 x %2 pixels; a "
                                           "WebP image may have at most %3 megapixels): %4")
                .arg(size.width())
                .arg(size.height())
                .arg(pixel_cap(role, webp) / 1'000'000)
                .arg(path);
    }
    const QString text = logo
            ? QCoreApplication::translate("imaging",
                                          "The image is too large to open as a logo (%1 x %2 "
                                          "pixels; a logo may have at most %3 megapixels and "
                                          "%4 pixels a side): %5")
            : QCoreApplication::translate("imaging",
                                          "The image is too large to open (%1 x %2 pixels; an "
                                          "image may have at most %3 megapixels and %4 pixels "
                                          "a side): %5");
    return text.arg(size.width())
            .arg(size.height())
            .arg((logo ? LOGO_MAX_PIXELS : MAX_PIXELS) / 1'000'000)
            .arg(logo ? LOGO_MAX_SIDE : MAX_SIDE)
            .arg(path);
}

void initialise()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // A fixed name: this may run on a worker thread before or without a QCoreApplication.
        if (VIPS_INIT("tarvolin") != 0)
            qFatal("libvips could not be started: %s", vips_error_buffer());
        // libvips also prints each decoder complaint ("not enough data", "error in tile") as a
        // warning on stderr; the failure itself reaches the caller as an error sentence.
        g_log_set_handler(
                "VIPS", G_LOG_LEVEL_WARNING,
                [](const gchar *, GLogLevelFlags, const gchar *, gpointer) {}, nullptr);
        // Loaders that were never fuzzed (ImageMagick, SVG, ...) must not see a user's files.
        vips_block_untrusted_set(TRUE);
        // Nor is the slide reader wanted, and its test of every TIFF-like file runs on each
        // header read, on the GUI thread at a product switch among others: it cost up to 11 ms.
        vips_operation_block_set("VipsForeignLoadOpenslide", TRUE);
        // The operation cache would keep whole decoded photos alive and serve a file's old
        // pixels after it changed on disk; every decode here is wanted fresh.
        vips_cache_set_max(0);
        vips_cache_set_max_mem(0);
    });
}

namespace detail {

VImage computed(const VImage &image)
{
    // Pixels already in memory are not computed: there is nothing to watch, nor to copy.
    const VipsImageType type = image.get_image()->dtype;
    if (type == VIPS_IMAGE_SETBUF || type == VIPS_IMAGE_SETBUF_FOREIGN)
        return image.copy_memory();
    const WatchedImage watched(image);
    VImage pixels;
    try {
        pixels = watched.image().copy_memory();
    } catch (const VError &) {
        watched.require_whole(); // the failed strip's own words, when one failed
        throw;
    }
    watched.require_whole();
    return pixels;
}

Image materialise(const VImage &image)
{
    auto impl = std::make_shared<Image::Impl>();
    impl->pixels = computed(image);
    return Image(std::move(impl));
}

const VImage &pixels_of(const Image &image)
{
    return image.impl()->pixels;
}

namespace {

// 8-bit sRGB colours of any decoded image, its bands as they come (1 to 4, or more).
VImage to_srgb8_bands(VImage image)
{
    if (image.get_image()->Coding == VIPS_CODING_LABQ)
        image = image.LabQ2Lab();
    else if (image.get_image()->Coding == VIPS_CODING_RAD)
        image = image.rad2float();

    const VipsInterpretation interpretation = image.interpretation();
    switch (interpretation) {
    case VIPS_INTERPRETATION_sRGB: break;
    case VIPS_INTERPRETATION_MULTIBAND:
    case VIPS_INTERPRETATION_HISTOGRAM:
    case VIPS_INTERPRETATION_FOURIER:
    case VIPS_INTERPRETATION_MATRIX:
        // No colour meaning recorded: take the bands for grey or RGB as they come.
        image = image.copy(VImage::option()->set("interpretation",
                                                 image.bands() < 3 ? VIPS_INTERPRETATION_B_W
                                                                   : VIPS_INTERPRETATION_sRGB));
        if (image.bands() < 3)
            image = image.colourspace(VIPS_INTERPRETATION_sRGB);
        break;
    default:
        // CMYK goes through the embedded profile, or libvips' own CMYK profile when there is
        // none; greyscale is expanded to three bands; 16-bit RGB and grey come down to 8 bits.
        image = image.colourspace(VIPS_INTERPRETATION_sRGB);
        break;
    }

    if (image.format() == VIPS_FORMAT_USHORT)
        image = image.cast(VIPS_FORMAT_UCHAR, VImage::option()->set("shift", true));
    else if (image.format() != VIPS_FORMAT_UCHAR)
        image = image.cast(VIPS_FORMAT_UCHAR);
    return image;
}

} // namespace

VImage to_rgba8(VImage image)
{
    image = to_srgb8_bands(std::move(image));
    if (image.bands() == 1)
        image = VImage::bandjoin({ image, image, image });
    else if (image.bands() == 2) {
        const VImage grey = image.extract_band(0);
        image = VImage::bandjoin({ grey, grey, grey, image.extract_band(1) });
    }
    if (image.bands() == 3)
        image = image.bandjoin_const({ 255 });
    else if (image.bands() > 4)
        image = image.extract_band(0, VImage::option()->set("n", 4));

    return image.copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

namespace {

// Whether an ICC profile describes sRGB itself, by the name it gives (in ASCII for version 2
// profiles, UTF-16 for version 4): converting through it would change nothing.
bool describes_srgb(const void *data, size_t length)
{
    const QByteArray bytes
            = QByteArray::fromRawData(static_cast<const char *>(data), qsizetype(length));
    return bytes.contains("sRGB") || bytes.contains(QByteArray("s\0R\0G\0B", 7));
}

} // namespace

VImage converted_to_srgb(const VImage &image)
{
    const VipsInterpretation kind = image.interpretation();
    const bool rgb_or_grey = kind == VIPS_INTERPRETATION_sRGB || kind == VIPS_INTERPRETATION_RGB16
            || kind == VIPS_INTERPRETATION_B_W || kind == VIPS_INTERPRETATION_GREY16;
    if (!rgb_or_grey || image.get_typeof(VIPS_META_ICC_NAME) == 0)
        return image;
    size_t length = 0;
    const void *data = image.get_blob(VIPS_META_ICC_NAME, &length);
    if (!data || length == 0 || describes_srgb(data, length))
        return image;
    // A profile that does not fit the picture (or is damaged) leaves the colours as they are.
    try {
        return image.icc_transform("srgb",
                                   VImage::option()
                                           ->set("embedded", true)
                                           ->set("intent", VIPS_INTENT_RELATIVE)
                                           ->set("depth", 8));
    } catch (const VError &) {
        vips_error_clear();
        return image;
    }
}

VImage to_rgb8(VImage image)
{
    image = to_srgb8_bands(std::move(image));
    if (image.bands() == 1)
        image = VImage::bandjoin({ image, image, image });
    else if (image.bands() == 2) {
        const VImage grey = image.extract_band(0);
        image = VImage::bandjoin({ grey, grey, grey });
    } else if (image.bands() > 3)
        image = image.extract_band(0, VImage::option()->set("n", 3));
    if (image.interpretation() == VIPS_INTERPRETATION_sRGB)
        return image;
    return image.copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

VImage resample_to(const VImage &image, int width, int height)
{
    const double hscale = double(width) / image.width();
    const double vscale = double(height) / image.height();
    VImage out = image;
    // Reductions by libvips' Lanczos resize, which aligns pixel centres. It reduces down the
    // columns first, then across the rows; 8-bit rows are reduced across with vector
    // instructions, to the same pixels.
    if (hscale < 1.0 || vscale < 1.0) {
        std::optional<VImage> across;
        if (hscale < 1.0 && out.format() == VIPS_FORMAT_UCHAR) {
            const VImage down = vscale < 1.0
                    ? out.resize(1.0,
                                 VImage::option()
                                         ->set("vscale", vscale)
                                         ->set("kernel", VIPS_KERNEL_LANCZOS3))
                    : out;
            across = reduced_across(down, width);
        }
        out = across ? *across
                     : out.resize(std::min(hscale, 1.0),
                                  VImage::option()
                                          ->set("vscale", std::min(vscale, 1.0))
                                          ->set("kernel", VIPS_KERNEL_LANCZOS3));
    }
    // Enlargements here: libvips' resize shifts them by half an output pixel right and down.
    // Output = scale * input + offset, pixel centres on whole coordinates; an axis left at its
    // size maps onto itself.
    if (hscale > 1.0 || vscale > 1.0) {
        const double x_scale = double(width) / out.width();
        const double y_scale = double(height) / out.height();
        out = out.affine({ x_scale, 0.0, 0.0, y_scale },
                         VImage::option()
                                 ->set("interpolate", vips::VInterpolate::new_from_name("bicubic"))
                                 ->set("oarea", std::vector<int> { 0, 0, width, height })
                                 ->set("odx", (x_scale - 1.0) / 2.0)
                                 ->set("ody", (y_scale - 1.0) / 2.0)
                                 ->set("extend", VIPS_EXTEND_COPY)
                                 ->set("premultiplied", true));
    }
    if (out.width() != width || out.height() != height) {
        // Never seen, but callers rely on the exact size: trim or pad by edge copies.
        out = out.embed(0, 0, width, height, VImage::option()->set("extend", VIPS_EXTEND_COPY));
    }
    return out;
}

namespace {

// The failure a pass of the layer's own reported on this thread (see first_error_line()).
thread_local std::string noted_failure;

} // namespace

std::string first_error_line()
{
    if (!noted_failure.empty())
        return std::exchange(noted_failure, std::string());
    std::string text = vips_error_buffer();
    const auto newline = text.find('\n');
    if (newline != std::string::npos)
        text.resize(newline);
    return text;
}

void forget_failure()
{
    noted_failure.clear();
}

int failed_with(const std::string &failure, const char *domain)
{
    const auto colon = failure.find(": ");
    if (colon == std::string::npos)
        vips_error(domain, "%s", failure.c_str());
    else
        vips_error(failure.substr(0, colon).c_str(), "%s", failure.substr(colon + 2).c_str());
    if (noted_failure.empty())
        noted_failure = colon == std::string::npos ? std::string(domain) + ": " + failure : failure;
    return -1;
}

// ---- A picture checked whole after its sink ----

struct WatchedImage::State
{
    VImage image;
    std::mutex lock; // guards everything below
    std::string failure; // the first strip's failure
    std::vector<int> made; // pixels of each row handed on
};

namespace {

// What the watching image holds; the WatchedImage holds the state too, to look afterwards.
struct Held
{
    std::shared_ptr<WatchedImage::State> state;
};

void *start_watch(VipsImage *, void *a, void *)
{
    return vips_region_new(static_cast<Held *>(a)->state->image.get_image());
}

int stop_watch(void *s, void *, void *)
{
    g_object_unref(static_cast<VipsRegion *>(s));
    return 0;
}

int generate_watch(VipsRegion *out, void *s, void *a, void *, gboolean *)
{
    auto *from = static_cast<VipsRegion *>(s);
    WatchedImage::State &state = *static_cast<Held *>(a)->state;
    const VipsRect wanted = out->valid;
    forget_failure();
    if (vips_region_prepare(from, &wanted)
        || vips_region_region(out, from, &wanted, wanted.left, wanted.top)) {
        std::string failure = first_error_line();
        if (failure.empty())
            failure = "composing: a strip of the picture could not be made";
        std::lock_guard hold(state.lock);
        if (state.failure.empty())
            state.failure = failure;
        return failed_with(failure, "composing");
    }
    std::lock_guard hold(state.lock);
    for (int y = wanted.top; y < wanted.top + wanted.height; ++y)
        state.made[std::size_t(y)] += wanted.width;
    return 0;
}

} // namespace

WatchedImage::WatchedImage(const VImage &image) : state(std::make_shared<State>())
{
    state->image = image;
    state->made.assign(std::size_t(image.height()), 0);
    auto held = std::make_unique<Held>(Held { state });
    watched = generated_image(image, VIPS_DEMAND_STYLE_THINSTRIP, std::move(held), start_watch,
                              generate_watch, stop_watch);
}

void WatchedImage::require_whole() const
{
    std::lock_guard hold(state->lock);
    if (!state->failure.empty())
        throw VError(state->failure);
    const int width = state->image.width();
    if (std::any_of(state->made.begin(), state->made.end(),
                    [width](int pixels) { return pixels < width; }))
        throw VError("composing: the picture was not made whole");
}

QString reason_of(const VError &error)
{
    QString text = QString::fromUtf8(error.what()).trimmed();
    const qsizetype newline = text.indexOf(QLatin1Char('\n'));
    if (newline >= 0)
        text.truncate(newline);
    // libvips keeps adding to one error buffer; what was read is cleared, so that the next
    // failure is not reported with this one's words.
    vips_error_clear();
    // "VipsJpeg: Corrupt JPEG data: ..." - the library's class name says nothing to a user.
    // Plain string work, no static pattern: this runs on workers that may still be running while
    // the program's statics are destroyed at exit.
    if (text.startsWith(QLatin1String("Vips"))) {
        qsizetype end = 4;
        while (end < text.size() && (text[end].isLetterOrNumber() || text[end] == QLatin1Char('_')))
            ++end;
        if (end < text.size() && text[end] == QLatin1Char(':')) {
            ++end;
            while (end < text.size() && text[end].isSpace())
                ++end;
            text.remove(0, end);
        }
    }
    // Some decoders fail without a word ("()" said nothing to anyone).
    if (text.isEmpty())
        text = tr_imaging("the decoder gave no reason");
    return text;
}

QString with_detail(const QString &sentence, const QString &detail)
{
    const QString trimmed = detail.trimmed();
    return trimmed.isEmpty() ? sentence : QStringLiteral("%1 (%2)").arg(sentence, trimmed);
}

QString damaged_message(const QString &path, const QString &detail)
{
    return with_detail(tr_imaging("The image file is damaged: %1").arg(path), detail);
}

} // namespace detail

Image::Image() = default;

Image::Image(std::shared_ptr<const Impl> impl) : d(std::move(impl)) { }

bool Image::is_null() const
{
    return !d;
}

int Image::width() const
{
    return d ? d->pixels.width() : 0;
}

int Image::height() const
{
    return d ? d->pixels.height() : 0;
}

int Image::bands() const
{
    return d ? d->pixels.bands() : 0;
}

QImage Image::to_qimage() const
{
    if (!d || (bands() != 3 && bands() != 4))
        return {};
    QImage out(width(), height(), bands() == 4 ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    if (out.isNull())
        return {};
    const auto *data = static_cast<const uchar *>(vips_image_get_data(d->pixels.get_image()));
    if (!data)
        return {};
    const size_t row_bytes = size_t(width()) * size_t(bands());
    for (int y = 0; y < height(); ++y)
        std::memcpy(out.scanLine(y), data + size_t(y) * row_bytes, row_bytes);
    return out;
}

Image Image::from_qimage(const QImage &image)
{
    if (image.isNull())
        return {};
    initialise();
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    if (rgba.isNull())
        return {};
    const size_t row_bytes = size_t(rgba.width()) * 4;
    QByteArray packed(qsizetype(row_bytes * size_t(rgba.height())), Qt::Uninitialized);
    for (int y = 0; y < rgba.height(); ++y)
        std::memcpy(packed.data() + size_t(y) * row_bytes, rgba.constScanLine(y), row_bytes);
    VipsImage *copy
            = vips_image_new_from_memory_copy(packed.constData(), size_t(packed.size()),
                                              rgba.width(), rgba.height(), 4, VIPS_FORMAT_UCHAR);
    if (!copy) {
        vips_error_clear();
        return {};
    }
    auto impl = std::make_shared<Impl>();
    impl->pixels
            = VImage(copy).copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    // The copy above is a lazy view; make it a memory image like every other value.
    try {
        impl->pixels = impl->pixels.copy_memory();
    } catch (const VError &) {
        return {};
    }
    return Image(std::move(impl));
}

namespace detail {

Span resampled_span(int lo, int hi, double scale, double other)
{
    if (scale < 1.0) {
        Span span = reduced_span(lo, hi, 1.0 / scale);
        // An enlargement of the other axis passes this one through the bicubic filter too, at
        // whole pixels of the reduced image.
        if (other > 1.0) {
            span.lo -= 2.0 / scale + 1.0;
            span.hi += 2.0 / scale + 1.0;
        }
        return span;
    }
    if (scale == 1.0 && other < 1.0)
        return reduced_span(lo, hi, 1.0); // the reduction's filter runs over this axis too
    Span span = enlarged_span(lo, hi, scale, (scale - 1.0) / 2.0);
    if (other < 1.0)
        span = reduced_span(int(std::floor(span.lo)), int(std::ceil(span.hi)) + 1, 1.0);
    return span;
}

namespace {

VipsRect rect_of(Span x, Span y)
{
    const int left = int(std::floor(x.lo));
    const int top = int(std::floor(y.lo));
    return { left, top, int(std::ceil(x.hi)) + 1 - left, int(std::ceil(y.hi)) + 1 - top };
}

} // namespace

VImage resized(const VImage &in, int width, int height)
{
    if (width == in.width() && height == in.height())
        return in;
    const bool alpha = in.bands() == 4;
    // Resampling treats every band alike: without premultiplying, the colour of fully
    // transparent pixels bleeds into the edges of the visible ones and darkens them.
    VImage work = alpha ? in.premultiply() : in.cast(VIPS_FORMAT_FLOAT);
    work = resample_to(work, width, height);
    if (alpha)
        work = work.unpremultiply();
    // cast() truncates; round to nearest instead, and clip Lanczos' overshoot.
    work = (work + 0.5).cast(VIPS_FORMAT_UCHAR);
    work = work.copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    const double hscale = double(width) / in.width();
    const double vscale = double(height) / in.height();
    return with_flat_areas_filled(
            work, in,
            [hscale, vscale](const VipsRect &out) {
                return rect_of(resampled_span(out.left, out.left + out.width, hscale, vscale),
                               resampled_span(out.top, out.top + out.height, vscale, hscale));
            },
            Beyond::EdgeCopies);
}

} // namespace detail

Image resize(const Image &image, int width, int height)
{
    if (image.is_null() || width < 1 || height < 1)
        return {};
    const VImage &in = detail::pixels_of(image);
    if (width == in.width() && height == in.height())
        return image;
    try {
        return detail::materialise(detail::resized(in, width, height));
    } catch (const VError &) {
        return {};
    }
}

namespace {

// How many counter-clockwise quarter turns `degrees` makes, when it is a whole number of them
// within TURN_EPSILON (bounds included, as the threshold is written in decimals); otherwise none.
std::optional<int> quarter_turns(double degrees)
{
    double angle = std::fmod(degrees, 360.0);
    if (angle < 0)
        angle += 360.0;
    const double quarters = std::round(angle / 90.0);
    if (std::abs(angle - quarters * 90.0) > TURN_EPSILON + 1e-9)
        return std::nullopt;
    return int(quarters) % 4;
}

// The canvas an image of `width` x `height` is turned onto by `degrees` when the turn resamples:
// the size libvips' own rotation gives it (positive angles clockwise there), as it always was.
QSize resampled_turn_size(int width, int height, double degrees)
{
    // Only the size is asked for: no pixel of this blank image is ever computed.
    const VImage out
            = VImage::black(width, height, VImage::option()->set("bands", 4))
                      .rotate(-degrees,
                              VImage::option()->set("interpolate",
                                                    vips::VInterpolate::new_from_name("bicubic")));
    return { out.width(), out.height() };
}

} // namespace

// The lazy turn rotate() computes, with four bands.
VImage detail::turned(VImage in, double degrees)
{
    const VImage source = in;
    if (in.bands() == 3)
        in = in.bandjoin_const({ 255 });
    if (const std::optional<int> quarters = quarter_turns(degrees)) {
        // Exact: every pixel moved as it is, none resampled. libvips' quarter turns go
        // clockwise on screen; ours go counter-clockwise.
        static constexpr VipsAngle clockwise[]
                = { VIPS_ANGLE_D0, VIPS_ANGLE_D270, VIPS_ANGLE_D180, VIPS_ANGLE_D90 };
        return *quarters == 0 ? in : in.rot(clockwise[*quarters]);
    }
    const QSize canvas = resampled_turn_size(in.width(), in.height(), degrees);
    const double radians = degrees * std::numbers::pi / 180.0;
    const double c = std::cos(radians);
    const double s = std::sin(radians);
    // Output = turn(input + idx) + odx, pixel centres on whole coordinates. The turn is about the
    // image's centre and lands it on the canvas's centre, whatever the canvas's rounding; a
    // positive angle lifts the right-hand side (y grows downwards). affine() premultiplies an
    // image with alpha itself, and its default background of zero leaves uncovered pixels fully
    // transparent.
    VImage out = in.affine(
            { c, s, -s, c },
            VImage::option()
                    ->set("interpolate", vips::VInterpolate::new_from_name("bicubic"))
                    ->set("oarea", std::vector<int> { 0, 0, canvas.width(), canvas.height() })
                    ->set("idx", -(in.width() - 1) / 2.0)
                    ->set("idy", -(in.height() - 1) / 2.0)
                    ->set("odx", (canvas.width() - 1) / 2.0)
                    ->set("ody", (canvas.height() - 1) / 2.0));
    if (out.format() != VIPS_FORMAT_UCHAR)
        out = (out + 0.5).cast(VIPS_FORMAT_UCHAR);
    const double idx = -(in.width() - 1) / 2.0;
    const double idy = -(in.height() - 1) / 2.0;
    const double odx = (canvas.width() - 1) / 2.0;
    const double ody = (canvas.height() - 1) / 2.0;
    return detail::with_flat_areas_filled(
            out, source,
            [=](const VipsRect &area) {
                // The corners taken back through the turn; the bicubic filter reads pixels -1 to
                // +2 around each point, and one more each side covers rounding.
                double lo_x = HUGE_VAL, hi_x = -HUGE_VAL, lo_y = HUGE_VAL, hi_y = -HUGE_VAL;
                for (const int x : { area.left, area.left + area.width - 1 }) {
                    for (const int y : { area.top, area.top + area.height - 1 }) {
                        const double u = c * (x - odx) - s * (y - ody) - idx;
                        const double v = s * (x - odx) + c * (y - ody) - idy;
                        lo_x = std::min(lo_x, u);
                        hi_x = std::max(hi_x, u);
                        lo_y = std::min(lo_y, v);
                        hi_y = std::max(hi_y, v);
                    }
                }
                const int left = int(std::floor(lo_x)) - 4;
                const int top = int(std::floor(lo_y)) - 4;
                return VipsRect { left, top, int(std::ceil(hi_x)) + 5 - left,
                                  int(std::ceil(hi_y)) + 5 - top };
            },
            detail::Beyond::Clear);
}

Image rotate(const Image &image, double degrees)
{
    if (image.is_null() || !std::isfinite(degrees))
        return {};
    try {
        return detail::materialise(
                detail::turned(detail::pixels_of(image), degrees)
                        .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB)));
    } catch (const VError &) {
        return {};
    }
}

QSize rotated_size(QSize size, double degrees)
{
    if (size.width() < 1 || size.height() < 1 || !std::isfinite(degrees))
        return {};
    if (const std::optional<int> quarters = quarter_turns(degrees))
        return *quarters % 2 == 0 ? size : size.transposed();
    initialise();
    try {
        return resampled_turn_size(size.width(), size.height(), degrees);
    } catch (const VError &) {
        return {};
    }
}

Image composite_over(const Image &base, const Image &source, int x, int y)
{
    if (base.is_null())
        return {};
    try {
        VImage under = detail::pixels_of(base);
        if (under.bands() == 3)
            under = under.bandjoin_const({ 255 });
        if (source.is_null() || x >= under.width() || y >= under.height()
            || qint64(x) + source.width() <= 0 || qint64(y) + source.height() <= 0)
            return under.bands() == base.bands() ? base : detail::materialise(under);
        // The output takes the base's size: whatever of the source lies outside is dropped.
        return detail::materialise(
                detail::layers_over(under, { Layer { source, x, y } })
                        .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB)));
    } catch (const VError &) {
        return {};
    }
}

Image flatten(const Image &image)
{
    if (image.is_null())
        return {};
    if (image.bands() == 3)
        return image;
    try {
        return detail::materialise(
                detail::pixels_of(image)
                        .extract_band(0, VImage::option()->set("n", 3))
                        .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB)));
    } catch (const VError &) {
        return {};
    }
}

std::optional<QByteArray> encode_jpeg(const Image &image, int quality, QString *error)
{
    const auto fail = [error](const QString &text) -> std::optional<QByteArray> {
        if (error)
            *error = text;
        return std::nullopt;
    };
    if (image.is_null())
        return fail(QCoreApplication::translate("imaging", "There is no image to encode."));
    if (quality < 1 || quality > 100)
        return fail(QCoreApplication::translate("imaging",
                                                "The JPEG quality %1 is not between 1 and 100.")
                            .arg(quality));
    try {
        VImage in = detail::pixels_of(image);
        // JPEG has no alpha: what the caller flattened is what gets written; a four-band
        // image is flattened the same way (alpha dropped, colours kept).
        if (in.bands() == 4)
            in = in.extract_band(0, VImage::option()->set("n", 3));
        void *buffer = nullptr;
        size_t length = 0;
        // No metadata: a decoded photo still carries its EXIF block (camera, GPS position) and
        // colour profile, and a CMYK photo's profile would mislabel the RGB pixels written here.
        in.write_to_buffer(".jpg", &buffer, &length,
                           VImage::option()
                                   ->set("Q", quality)
                                   ->set("optimize_coding", true)
                                   ->set("strip", true));
        QByteArray bytes(static_cast<const char *>(buffer), qsizetype(length));
        g_free(buffer);
        return bytes;
    } catch (const VError &e) {
        return fail(
                QCoreApplication::translate("imaging", "The JPEG image could not be encoded (%1).")
                        .arg(detail::reason_of(e)));
    }
}

} // namespace imaging
