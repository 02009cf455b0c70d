/*
 * Pools uninitialised byte buffers between photos. take reuses the smallest free buffer that fits,
 * otherwise discards the smallest free one and allocates a new buffer. The returned pointer's
 * deleter gives the buffer back under the lock while fewer than `kept` are free, and frees it
 * otherwise.
 */
#include "imaging/photo_buffers.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace imaging {

struct PhotoBuffers::State
{
    std::mutex lock;
    int kept = 2;
    struct Free
    {
        std::size_t bytes = 0;
        std::unique_ptr<unsigned char[]> memory;
    };
    std::vector<Free> free; // guarded by `lock`
};

PhotoBuffers::PhotoBuffers(int kept) : state_(std::make_shared<State>())
{
    // Zero or a negative count still keeps one buffer.
    state_->kept = std::max(1, kept);
}

PhotoBuffers::~PhotoBuffers() = default;

std::shared_ptr<unsigned char> PhotoBuffers::take(std::size_t bytes)
{
    std::unique_ptr<unsigned char[]> memory;
    std::size_t size = 0;
    {
        const std::lock_guard hold(state_->lock);
        auto &free = state_->free;
        // The smallest that is large enough; one too small for this photo goes, so that the pool
        // holds what the run's photos need and no more.
        auto best = free.end();
        for (auto it = free.begin(); it != free.end(); ++it) {
            if (it->bytes >= bytes && (best == free.end() || it->bytes < best->bytes))
                best = it;
        }
        if (best != free.end()) {
            memory = std::move(best->memory);
            size = best->bytes;
            free.erase(best);
        } else if (!free.empty()) {
            // Example: free 100 and 300, request 500: the 100 is dropped, the 300 kept.
            free.erase(std::min_element(
                    free.begin(), free.end(),
                    [](const State::Free &a, const State::Free &b) { return a.bytes < b.bytes; }));
        }
    }
    if (!memory) {
        memory.reset(new unsigned char[std::max<std::size_t>(bytes, 1)]);
        // `size` records the request, so a zero-byte buffer back in the pool matches only
        // zero-byte requests.
        size = bytes;
    }
    // Weak, so outstanding buffers do not keep the state alive; once it has gone, they are simply
    // freed.
    const std::weak_ptr<State> pool = state_;
    unsigned char *raw = memory.release();
    return std::shared_ptr<unsigned char>(raw, [pool, size](unsigned char *given) {
        std::unique_ptr<unsigned char[]> back(given);
        if (const std::shared_ptr<State> state = pool.lock()) {
            const std::lock_guard hold(state->lock);
            if (int(state->free.size()) < state->kept)
                state->free.push_back({ size, std::move(back) });
        }
    });
}

} // namespace imaging
