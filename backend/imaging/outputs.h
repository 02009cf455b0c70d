#pragma once

// The files an output preset writes: a composite made once per product (compose_flat() with
// `for_outputs`) brought to each preset's size, placed on its canvas and encoded as JPEG, PNG,
// WebP or AVIF. Every file is sRGB with the sRGB profile embedded, carries none of the photo's
// metadata (camera, GPS, editing) and states its resolution.

#include "imaging/compose.h"
#include "imaging/image.h"

#include <QColor>
#include <QPoint>
#include <QSize>

#include <optional>

namespace imaging {

enum class OutputFormat { Jpeg, Png, Webp, Avif };

struct OutputFile
{
    OutputFormat format = OutputFormat::Jpeg;
    // The picture's size, and where the mockup's top-left corner lands on it (negative where
    // the mockup is cropped). The mockup handed to write_output() is placed there as it is.
    QSize canvas;
    QPoint offset;
    int quality = 90; // JPEG, WebP, AVIF
    // Where the mockup is transparent, and around it on a larger canvas.
    QColor background = Qt::white;
    // PNG and WebP only: transparent areas stay transparent.
    bool keep_alpha = false;
    int dpi = 72;
};

// The AVIF encoder's effort (0 fastest to 9): at 0, libvips' encoder took about half the CPU of
// effort 2 (0.24 s against 0.50 s for 1600 x 2000), itself several times faster than the default,
// for files within 1 % of the same size.
inline constexpr int AVIF_EFFORT = 0;
// The WebP encoder's effort (0 to 6), likewise.
inline constexpr int WEBP_EFFORT = 2;

// The composite for a product's outputs, held in memory: compose_flat() of `composition` with
// `for_outputs` set (sRGB colours, alpha kept where the photo has it).
[[nodiscard]] std::optional<Image> compose_for_outputs(Composition composition,
                                                       QString *error = nullptr);

// `picture` (a composite or a picture made from one) brought to `width` x `height` for a smaller
// preset. An opaque picture is resampled in 8 bits, as the photo is when the composite itself is
// made at a preset's size, with libvips' vector code (resize() works in floating point, for any
// picture); one with alpha as resize() does. A null Image when it cannot be made.
[[nodiscard]] Image resize_for_outputs(const Image &picture, int width, int height);

// Encodes `mockup` as `file_form` says into `sink`. False on failure, with a sentence for the user
// in `error` (naming `shown_name`); when the sink refused, `error` says only that the picture could
// not be written, as the sink's owner knows why.
[[nodiscard]] bool write_output(const Image &mockup, const OutputFile &file_form,
                                const ByteSink &sink, const QString &shown_name,
                                QString *error = nullptr);

} // namespace imaging
