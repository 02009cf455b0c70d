#pragma once

// Memory for photos decoded whole (imaging::decode_photo), kept for the next photo of a run: a
// run that decodes photo after photo writes into pages already in use instead of having fresh ones
// mapped for every photo, which costs more than the copy that fills them.

#include <cstddef>
#include <memory>

namespace imaging {

class PhotoBuffers
{
public:
    // Keeps at most `kept` buffers between photos (one for each photo decoded at the same time).
    explicit PhotoBuffers(int kept = 2);
    ~PhotoBuffers();
    PhotoBuffers(const PhotoBuffers &) = delete;
    PhotoBuffers &operator=(const PhotoBuffers &) = delete;

    // At least `bytes` of memory, uninitialised. It comes back to the pool when the last copy of
    // the pointer goes, or is freed when the pool has gone or is full. Throws std::bad_alloc.
    [[nodiscard]] std::shared_ptr<unsigned char> take(std::size_t bytes);

    struct State;

private:
    std::shared_ptr<State> state_;
};

} // namespace imaging
