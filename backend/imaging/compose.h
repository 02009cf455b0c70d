#pragma once

// Composing an output picture from a product photo in one streaming pass: the photo is decoded,
// resampled, has its layers composited and is encoded strip by strip, so a 20-megapixel photo is
// never held whole in memory and the work overlaps across libvips' threads.

#include "imaging/fabric.h"
#include "imaging/image.h"
#include "imaging/photo_buffers.h"

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QString>

#include <functional>
#include <future>
#include <optional>

namespace imaging {

// An image laid over the photo with its top-left corner at (x, y); whatever falls outside the
// photo is dropped.
struct Layer
{
    Image image;
    int x = 0;
    int y = 0;
    // Or an image still being made on another thread, of `size`: the photo streams on meanwhile,
    // and waits for it at the first strip it covers. Made null, or of another size, it fails
    // the composition.
    std::shared_future<Image> pending = {};
    QSize size = {};
    // How it is printed onto the photo (imaging/fabric.h); Flat by default.
    PrintFinish finish = {};
    // A Flat layer may also be given as the picture it is made from: when `fitted` is not empty,
    // `image` (or what `pending` gives) is resized to it as resize() does, strip by strip as the
    // photo reaches it, so that it is never held whole; `size` is then `fitted`.
    QSize fitted = {};
};

struct Composition
{
    QString photo_path;
    // The photo already decoded whole by decode_photo() from `photo_path` (which still names it
    // in messages); when null, the photo streams from its file.
    Image photo;
    // The size to bring the decoded photo (orientation applied) to, with a Lanczos filter; the
    // photo keeps its own size when this equals it.
    QSize size;
    // Printed in order, each as its finish says (Flat: "over" on straight alpha); then the alpha
    // band is dropped, unless the composition is made for outputs.
    QList<Layer> layers;
    // Made for output presets (imaging/outputs.h): a photo whose embedded profile is not sRGB is
    // converted to sRGB, and a transparent photo keeps its alpha band for the outputs to keep or
    // fill. The plain mockup is made without.
    bool for_outputs = false;
};

// The photo as a composition reads it (orientation applied, 8 bits, an alpha band only when the
// file has one, its colour profile kept), decoded whole into memory: for a composition whose
// layers depend on the photo's own pixels, which then reads them from here instead of decoding
// the file a second time. The file is read strictly, as a composition reads it. The memory comes
// from `buffers` when given (a run's pool, so that photo after photo reuses it).
[[nodiscard]] std::optional<Image> decode_photo(const QString &path, QString *error = nullptr,
                                                PhotoBuffers *buffers = nullptr);

// Why a mockup of `size` is not made: it would be larger than the cap on any picture.
[[nodiscard]] QString output_too_large_message(QSize size);

// The composed picture in memory, 3 bands. The photo is read strictly: a truncated or corrupt
// file fails here with a sentence for the user.
[[nodiscard]] std::optional<Image> compose_flat(const Composition &composition,
                                                QString *error = nullptr);

// The composed picture encoded as JPEG at `quality` (1 to 100), without the photo's metadata.
[[nodiscard]] std::optional<QByteArray> compose_jpeg(const Composition &composition, int quality,
                                                     QString *error = nullptr);

// Takes the encoded bytes in order as the encoder makes them; false stops the encoding.
using ByteSink = std::function<bool(const char *data, qint64 length)>;

// The same JPEG handed to `sink` piece by piece while the photo streams, so that it is never
// held whole in memory. False on failure; when the sink refused, `error` says only that the
// picture could not be written, as the sink's owner knows why.
[[nodiscard]] bool compose_jpeg_to(const Composition &composition, int quality,
                                   const ByteSink &sink, QString *error = nullptr);

} // namespace imaging
