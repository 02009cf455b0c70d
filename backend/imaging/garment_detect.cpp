#include "imaging/garment_detect.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <utility>
#include <vector>

namespace garment_detect {

namespace {

struct Lab
{
    float l = 0, a = 0, b = 0;
};

float srgb_to_linear(int value)
{
    static const std::array<float, 256> table = [] {
        std::array<float, 256> t {};
        for (int i = 0; i < 256; ++i) {
            const double c = i / 255.0;
            t[size_t(i)] = float(c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
        }
        return t;
    }();
    return table[size_t(value)];
}

float lab_f(float t)
{
    return t > 0.008856f ? std::cbrt(t) : 7.787f * t + 16.0f / 116.0f;
}

Lab to_lab(QRgb pixel)
{
    const float r = srgb_to_linear(qRed(pixel));
    const float g = srgb_to_linear(qGreen(pixel));
    const float b = srgb_to_linear(qBlue(pixel));
    // sRGB to XYZ (D65), then Lab.
    const float x = (0.4124f * r + 0.3576f * g + 0.1805f * b) / 0.95047f;
    const float y = 0.2126f * r + 0.7152f * g + 0.0722f * b;
    const float z = (0.0193f * r + 0.1192f * g + 0.9505f * b) / 1.08883f;
    const float fx = lab_f(x), fy = lab_f(y), fz = lab_f(z);
    return { 116.0f * fy - 16.0f, 500.0f * (fx - fy), 200.0f * (fy - fz) };
}

float distance(const Lab &p, const Lab &q)
{
    const float dl = p.l - q.l, da = p.a - q.a, db = p.b - q.b;
    return std::sqrt(dl * dl + da * da + db * db);
}

float median_of(std::vector<float> values)
{
    if (values.empty())
        return 0;
    const auto middle = values.begin() + std::ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

using Mask = std::vector<unsigned char>;
// The least colour difference (from the backdrop, or between neighbours across an edge) taken as
// the garment, whatever the grain: about what an eye tells apart side by side.
constexpr float LEAST_DIFFERENCE = 2.5f;

// The most grain a backdrop has at the searched size, as the median colour difference of its
// border from the fitted surface: a studio backdrop brought down this far has well under one.
constexpr float MAX_GRAIN = 6.0f;

// The picture in Lab, with its size.
struct Picture
{
    int width = 0;
    int height = 0;
    std::vector<Lab> lab;

    [[nodiscard]] size_t at(int x, int y) const { return size_t(y) * size_t(width) + size_t(x); }
};

// The backdrop as a smooth surface: a polynomial in x and y for each Lab channel, of degree two
// (six terms) or three (ten). A sweep is a slope, a vignette a bowl; both are smooth enough.
class Surface
{
public:
    static constexpr int MAX_TERMS = 10;

    // Least squares over the pixels `samples`; false when they do not pin the surface down.
    bool fit(const Picture &picture, const std::vector<int> &samples, int terms)
    {
        this->terms = terms;
        std::array<double, MAX_TERMS * MAX_TERMS> normal {};
        std::array<std::array<double, MAX_TERMS>, 3> right {};
        std::array<double, MAX_TERMS> row {};
        for (const int index : samples) {
            basis(picture, index % picture.width, index / picture.width, row.data());
            const Lab &colour = picture.lab[size_t(index)];
            for (int i = 0; i < terms; ++i) {
                for (int j = i; j < terms; ++j)
                    normal[size_t(i * MAX_TERMS + j)] += row[size_t(i)] * row[size_t(j)];
                right[0][size_t(i)] += row[size_t(i)] * colour.l;
                right[1][size_t(i)] += row[size_t(i)] * colour.a;
                right[2][size_t(i)] += row[size_t(i)] * colour.b;
            }
        }
        for (int i = 0; i < terms; ++i)
            for (int j = 0; j < i; ++j)
                normal[size_t(i * MAX_TERMS + j)] = normal[size_t(j * MAX_TERMS + i)];
        // Gaussian elimination with partial pivoting, the three channels at once.
        for (int column = 0; column < terms; ++column) {
            int pivot = column;
            for (int r = column + 1; r < terms; ++r)
                if (std::abs(normal[size_t(r * MAX_TERMS + column)])
                    > std::abs(normal[size_t(pivot * MAX_TERMS + column)]))
                    pivot = r;
            if (std::abs(normal[size_t(pivot * MAX_TERMS + column)]) < 1e-9)
                return false;
            if (pivot != column) {
                for (int j = 0; j < terms; ++j)
                    std::swap(normal[size_t(pivot * MAX_TERMS + j)],
                              normal[size_t(column * MAX_TERMS + j)]);
                for (auto &channel : right)
                    std::swap(channel[size_t(pivot)], channel[size_t(column)]);
            }
            for (int r = column + 1; r < terms; ++r) {
                const double factor = normal[size_t(r * MAX_TERMS + column)]
                        / normal[size_t(column * MAX_TERMS + column)];
                for (int j = column; j < terms; ++j)
                    normal[size_t(r * MAX_TERMS + j)]
                            -= factor * normal[size_t(column * MAX_TERMS + j)];
                for (auto &channel : right)
                    channel[size_t(r)] -= factor * channel[size_t(column)];
            }
        }
        for (size_t c = 0; c < 3; ++c)
            for (int i = terms - 1; i >= 0; --i) {
                double sum = right[c][size_t(i)];
                for (int j = i + 1; j < terms; ++j)
                    sum -= normal[size_t(i * MAX_TERMS + j)] * coefficients[c][size_t(j)];
                coefficients[c][size_t(i)] = sum / normal[size_t(i * MAX_TERMS + i)];
            }
        return true;
    }

    [[nodiscard]] Lab at(const Picture &picture, int x, int y) const
    {
        std::array<double, MAX_TERMS> row {};
        basis(picture, x, y, row.data());
        std::array<double, 3> value {};
        for (size_t c = 0; c < 3; ++c)
            for (int i = 0; i < terms; ++i)
                value[c] += coefficients[c][size_t(i)] * row[size_t(i)];
        return { float(value[0]), float(value[1]), float(value[2]) };
    }

private:
    void basis(const Picture &picture, int x, int y, double *row) const
    {
        const double u = 2.0 * x / std::max(1, picture.width - 1) - 1.0;
        const double v = 2.0 * y / std::max(1, picture.height - 1) - 1.0;
        row[0] = 1;
        row[1] = u;
        row[2] = v;
        row[3] = u * u;
        row[4] = u * v;
        row[5] = v * v;
        if (terms > 6) {
            row[6] = u * u * u;
            row[7] = u * u * v;
            row[8] = u * v * v;
            row[9] = v * v * v;
        }
    }

    int terms = 6;
    std::array<std::array<double, MAX_TERMS>, 3> coefficients {};
};

// The backdrop fitted to `samples`, leaving out those that stray far from it (a sleeve or a hem at
// the border, a shadow) and fitting again. `kept` gets the share of the samples the last fit
// kept, `noise` the typical distance of those from it (the photo's grain).
bool fit_backdrop(const Picture &picture, const std::vector<int> &samples, int terms,
                  Surface *surface, float *noise, double *kept)
{
    if (samples.size() < size_t(4 * terms))
        return false;
    std::vector<float> residual(samples.size());
    // A least-squares fit is pulled far by a garment over part of the samples, so the first
    // samples kept are those near their median colour; fits follow on what is kept.
    std::vector<float> l, a, b;
    for (const int index : samples) {
        l.push_back(picture.lab[size_t(index)].l);
        a.push_back(picture.lab[size_t(index)].a);
        b.push_back(picture.lab[size_t(index)].b);
    }
    const Lab middle { median_of(l), median_of(a), median_of(b) };
    for (size_t i = 0; i < samples.size(); ++i)
        residual[i] = distance(picture.lab[size_t(samples[i])], middle);
    std::vector<int> inliers;
    std::vector<unsigned char> was_kept(samples.size(), 1);
    for (int round = 0; round < 5; ++round) {
        // The grain is measured on the samples kept last time; three times its median and a
        // little more is past nearly all of it.
        std::vector<float> counted;
        for (size_t i = 0; i < samples.size(); ++i)
            if (was_kept[i])
                counted.push_back(residual[i]);
        *noise = median_of(counted);
        const float cut = 3.0f * *noise + 1.0f;
        inliers.clear();
        for (size_t i = 0; i < samples.size(); ++i) {
            was_kept[i] = residual[i] <= cut ? 1 : 0;
            if (was_kept[i])
                inliers.push_back(samples[i]);
        }
        if (round == 4)
            break;
        if (inliers.size() < size_t(2 * terms) || !surface->fit(picture, inliers, terms))
            return false;
        for (size_t i = 0; i < samples.size(); ++i) {
            const int index = samples[i];
            residual[i]
                    = distance(picture.lab[size_t(index)],
                               surface->at(picture, index % picture.width, index / picture.width));
        }
    }
    *kept = double(inliers.size()) / double(samples.size());
    return true;
}

// Grows (`grow`) or shrinks the mask by `radius` pixels with a square, separably; outside the
// picture counts as not set.
Mask morph(const Mask &mask, int width, int height, int radius, bool grow)
{
    Mask across(mask.size()), out(mask.size());
    const unsigned char hit = grow ? 1 : 0;
    const auto value_at = [&](const Mask &m, int x, int y) -> unsigned char {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return grow ? 0 : 1;
        return m[size_t(y) * size_t(width) + size_t(x)];
    };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned char value = grow ? 0 : 1;
            for (int dx = -radius; dx <= radius && value != hit; ++dx)
                if (value_at(mask, x + dx, y) == hit)
                    value = hit;
            across[size_t(y) * size_t(width) + size_t(x)] = value;
        }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned char value = grow ? 0 : 1;
            for (int dy = -radius; dy <= radius && value != hit; ++dy)
                if (value_at(across, x, y + dy) == hit)
                    value = hit;
            out[size_t(y) * size_t(width) + size_t(x)] = value;
        }
    return out;
}

// Everything the backdrop does not reach from the border (4-connected) is garment: the plain
// middle of a white shirt ringed by its outline. A hole that is backdrop through and through (a
// bag's handle, the gap under an arm), whose colour does not lean away from the backdrop by
// `open_lean` on average, stays open.
void fill_holes(Mask *mask, const Picture &picture, const std::vector<Lab> &backdrop,
                float open_lean)
{
    const int width = picture.width, height = picture.height;
    Mask reached(mask->size(), 0);
    std::vector<int> stack;
    const auto flood = [&](int x, int y, std::vector<int> *members) {
        const size_t i = size_t(y) * size_t(width) + size_t(x);
        if ((*mask)[i] || reached[i])
            return;
        reached[i] = 1;
        stack.push_back(int(i));
        while (!stack.empty()) {
            const int at = stack.back();
            stack.pop_back();
            if (members)
                members->push_back(at);
            const int ax = at % width, ay = at / width;
            const auto next = [&](int nx, int ny) {
                const size_t n = size_t(ny) * size_t(width) + size_t(nx);
                if (!(*mask)[n] && !reached[n]) {
                    reached[n] = 1;
                    stack.push_back(int(n));
                }
            };
            if (ax > 0)
                next(ax - 1, ay);
            if (ax + 1 < width)
                next(ax + 1, ay);
            if (ay > 0)
                next(ax, ay - 1);
            if (ay + 1 < height)
                next(ax, ay + 1);
        }
    };
    for (int x = 0; x < width; ++x) {
        flood(x, 0, nullptr);
        flood(x, height - 1, nullptr);
    }
    for (int y = 0; y < height; ++y) {
        flood(0, y, nullptr);
        flood(width - 1, y, nullptr);
    }
    const size_t small_hole = std::max<size_t>(16, mask->size() / 500);
    std::vector<int> hole;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            hole.clear();
            flood(x, y, &hole);
            if (hole.empty())
                continue;
            // Averaged over the hole the grain is gone: a garment's fill close to the backdrop
            // still leans one way, the backdrop itself does not.
            double dl = 0, da = 0, db = 0;
            for (const int i : hole) {
                dl += picture.lab[size_t(i)].l - backdrop[size_t(i)].l;
                da += picture.lab[size_t(i)].a - backdrop[size_t(i)].a;
                db += picture.lab[size_t(i)].b - backdrop[size_t(i)].b;
            }
            const double lean = std::sqrt(dl * dl + da * da + db * db) / double(hole.size());
            if (hole.size() > small_hole && lean < open_lean)
                continue;
            for (const int i : hole)
                (*mask)[size_t(i)] = 1;
        }
}

// Keeps only the largest region joined side by side or corner to corner; its pixel count.
int keep_largest(Mask *mask, int width, int height)
{
    std::vector<int> label(mask->size(), 0);
    std::vector<int> stack;
    int best_count = 0, best_label = 0, next = 0;
    for (int start = 0; start < int(mask->size()); ++start) {
        if (!(*mask)[size_t(start)] || label[size_t(start)])
            continue;
        ++next;
        int count = 0;
        stack.assign(1, start);
        label[size_t(start)] = next;
        while (!stack.empty()) {
            const int at = stack.back();
            stack.pop_back();
            ++count;
            const int x = at % width, y = at / width;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= width || ny >= height)
                        continue;
                    const size_t n = size_t(ny) * size_t(width) + size_t(nx);
                    if ((*mask)[n] && !label[n]) {
                        label[n] = next;
                        stack.push_back(int(n));
                    }
                }
        }
        if (count > best_count) {
            best_count = count;
            best_label = next;
        }
    }
    for (size_t i = 0; i < mask->size(); ++i)
        (*mask)[i] = label[i] == best_label && best_label != 0 ? 1 : 0;
    return best_count;
}

// Marks both pixels of every sharp step between neighbours in `mask_out`.
void mark_sharp_steps(const Picture &picture, float threshold, Mask *mask_out)
{
    const int width = picture.width, height = picture.height;
    Mask &mask = *mask_out;
    // A pale garment on a pale backdrop may differ from it by less than the threshold over much
    // of its fill, but its outline and seams still show as sharp steps between neighbours: a step
    // past the threshold that holds at least half the change over a few pixels across it (a
    // shadow's rim or a vignette ramps instead) marks both pixels, and the holes are filled later.
    for (int y = 0; y + 1 < height; ++y)
        for (int x = 0; x + 1 < width; ++x) {
            const size_t i = picture.at(x, y);
            for (const auto &[dx, dy] : { std::pair { 1, 0 }, { 0, 1 } }) {
                const Lab &here = picture.lab[i];
                const size_t next = picture.at(x + dx, y + dy);
                const float step = distance(here, picture.lab[next]);
                if (step <= threshold)
                    continue;
                float range = 0;
                for (int k = -2; k <= 3; ++k)
                    range = std::max(range,
                                     distance(here,
                                              picture.lab[picture.at(
                                                      std::clamp(x + k * dx, 0, width - 1),
                                                      std::clamp(y + k * dy, 0, height - 1))]));
                if (step >= 0.5f * range)
                    mask[i] = mask[next] = 1;
            }
        }
}

// Peels shadows off `mask_out`, from its outline inwards.
void peel_shadows(const Picture &picture, const std::vector<Lab> &backdrop, float threshold,
                  float sharp, Mask *mask_out)
{
    const int width = picture.width, height = picture.height;
    const size_t count = picture.lab.size();
    Mask &mask = *mask_out;
    // A shadow on the backdrop: darker (by at most about a third in lightness, so a black
    // garment on a black backdrop is not one), of about the backdrop's hue, and soft, without a
    // step to its neighbours that a garment's edge has. Such pixels reached from the backdrop are
    // peeled off the mask, never further than a shadow reaches.
    const auto shadow_like = [&](size_t i, int x, int y) {
        const Lab &p = picture.lab[i];
        const Lab &q = backdrop[i];
        const float darker = q.l - p.l;
        const float hue = std::hypot(p.a - q.a, p.b - q.b);
        if (darker <= 0 || darker > 0.35f * q.l || hue > 0.35f * darker + threshold)
            return false;
        // A step is sharp when it is clear of the grain and holds most of the change along a
        // few pixels across it: a garment's edge turns within a pixel or two at this size, a
        // shadow's rim ramps over several.
        const auto lightness = [&](int nx, int ny) {
            return picture
                    .lab[picture.at(std::clamp(nx, 0, width - 1), std::clamp(ny, 0, height - 1))]
                    .l;
        };
        for (const auto &[dx, dy] : { std::pair { 1, 0 }, { -1, 0 }, { 0, 1 }, { 0, -1 } }) {
            if (x + dx < 0 || y + dy < 0 || x + dx >= width || y + dy >= height)
                continue;
            const float step = std::abs(p.l - lightness(x + dx, y + dy));
            if (step < sharp)
                continue;
            float low = p.l, high = p.l;
            for (int k = -2; k <= 3; ++k) {
                const float value = lightness(x + k * dx, y + k * dy);
                low = std::min(low, value);
                high = std::max(high, value);
            }
            if (step >= 0.45f * (high - low))
                return false;
        }
        return true;
    };
    const int reach = std::max(2, height / 12);
    std::vector<int> depth(count, -1);
    // How dark the pixel a peel came from was: a shadow darkens on towards the hem it lies under,
    // while a grey garment reached through its hem is lighter than the shadow there.
    std::vector<float> came_from(count, 0.0f);
    const float tolerance = 0.5f * threshold;
    std::deque<int> queue;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const size_t i = picture.at(x, y);
            if (!mask[i])
                continue;
            const bool outside = (x > 0 && !mask[i - 1]) || (x + 1 < width && !mask[i + 1])
                    || (y > 0 && !mask[i - size_t(width)])
                    || (y + 1 < height && !mask[i + size_t(width)]);
            if (outside) {
                depth[i] = 0;
                queue.push_back(int(i));
            }
        }
    while (!queue.empty()) {
        const int at = queue.front();
        queue.pop_front();
        const int x = at % width, y = at / width;
        const float darker = backdrop[size_t(at)].l - picture.lab[size_t(at)].l;
        if (!mask[size_t(at)] || !shadow_like(size_t(at), x, y)
            || (depth[size_t(at)] > 0 && darker < came_from[size_t(at)] - tolerance))
            continue;
        mask[size_t(at)] = 0;
        const auto next = [&](int nx, int ny) {
            if (nx < 0 || ny < 0 || nx >= width || ny >= height)
                return;
            const size_t n = picture.at(nx, ny);
            if (mask[n] && depth[n] < 0 && depth[size_t(at)] < reach) {
                depth[n] = depth[size_t(at)] + 1;
                came_from[n] = darker;
                queue.push_back(int(n));
            }
        };
        next(x - 1, y);
        next(x + 1, y);
        next(x, y - 1);
        next(x, y + 1);
    }
}

// Whether a sharp step lies within `radius` of most of the region's outline.
bool outline_shows_edge(const Picture &picture, const Mask &mask, float sharp, int radius)
{
    const int width = picture.width, height = picture.height;
    const size_t count = picture.lab.size();
    std::vector<float> gradient(count, 0.0f);
    for (int y = 0; y + 1 < height; ++y)
        for (int x = 0; x + 1 < width; ++x) {
            const size_t i = picture.at(x, y);
            const float across = distance(picture.lab[i], picture.lab[i + 1]);
            const float down = distance(picture.lab[i], picture.lab[i + size_t(width)]);
            gradient[i] = std::max({ gradient[i], across, down });
            gradient[i + 1] = std::max(gradient[i + 1], across);
            gradient[i + size_t(width)] = std::max(gradient[i + size_t(width)], down);
        }
    int outline = 0, edged = 0;
    for (int y = 1; y + 1 < height; ++y)
        for (int x = 1; x + 1 < width; ++x) {
            const size_t i = picture.at(x, y);
            if (!mask[i]
                || (mask[i - 1] && mask[i + 1] && mask[i - size_t(width)]
                    && mask[i + size_t(width)]))
                continue;
            ++outline;
            bool edge = false;
            for (int dy = -radius; dy <= radius && !edge; ++dy)
                for (int dx = -radius; dx <= radius && !edge; ++dx) {
                    const int nx = std::clamp(x + dx, 0, width - 1);
                    const int ny = std::clamp(y + dy, 0, height - 1);
                    edge = gradient[picture.at(nx, ny)] >= sharp;
                }
            edged += edge ? 1 : 0;
        }
    return edged * 2 >= outline;
}

// The garment's region against the backdrop `surface`, whose grain at the border is `noise`.
Mask segment(const Picture &picture, const Surface &surface, float noise)
{
    const int width = picture.width, height = picture.height;
    const size_t count = picture.lab.size();
    std::vector<Lab> backdrop(count);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            backdrop[picture.at(x, y)] = surface.at(picture, x, y);

    // Three times the border's grain and a little more, and never less than an eye tells apart.
    const float threshold = std::max(LEAST_DIFFERENCE, 3.0f * noise + 1.0f);
    Mask mask(count);
    for (size_t i = 0; i < count; ++i)
        mask[i] = distance(picture.lab[i], backdrop[i]) > threshold ? 1 : 0;
    mark_sharp_steps(picture, threshold, &mask);
    // What a garment's edge steps by at the least, where a shadow's rim and a vignette ramp.
    const float sharp = std::max(3.0f, 1.2f * threshold);
    peel_shadows(picture, backdrop, threshold, sharp, &mask);

    // Folds, seams and a pale garment's outline are closed over, its middle filled; stray pixels
    // are dropped.
    const int radius = std::max(1, std::max(width, height) / 80);
    mask = morph(morph(mask, width, height, radius, true), width, height, radius, false);
    fill_holes(&mask, picture, backdrop, 0.35f * threshold);
    mask = morph(morph(mask, width, height, 1, false), width, height, 1, true);
    // A garment shows an edge along most of its outline; a region whose outline is soft all
    // round (the bright middle of a vignette the surface did not follow, a shadow alone) is the
    // backdrop after all.
    if (keep_largest(&mask, width, height) > 0 && !outline_shows_edge(picture, mask, sharp, radius))
        std::fill(mask.begin(), mask.end(), 0);
    return mask;
}

} // namespace

std::optional<QRect> garment_box(const QImage &small, QImage *mask_out)
{
    const int width = small.width();
    const int height = small.height();
    if (width < 16 || height < 16)
        return std::nullopt;
    // A cut-out on transparency is searched as shot on white; dropping the alpha instead would
    // leave whatever colour the transparent pixels happen to carry.
    QImage rgb(small.size(), QImage::Format_RGB32);
    if (small.hasAlphaChannel()) {
        rgb.fill(Qt::white);
        QPainter painter(&rgb);
        painter.drawImage(0, 0, small);
    } else {
        rgb = small.convertToFormat(QImage::Format_RGB32);
    }
    Picture picture;
    picture.width = width;
    picture.height = height;
    picture.lab.resize(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        for (int x = 0; x < width; ++x)
            picture.lab[picture.at(x, y)] = to_lab(line[x]);
    }

    // First the border: a band around the photo.
    const int band = std::max(2, std::max(width, height) / 40);
    std::vector<int> border;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (x < band || y < band || x >= width - band || y >= height - band)
                border.push_back(int(picture.at(x, y)));
    Surface surface;
    float noise = 0;
    double kept = 0;
    // Most of the border must be one smooth backdrop with a fine grain, or this is no studio
    // shot (a busy scene, fabric filling the frame).
    if (!fit_backdrop(picture, border, 6, &surface, &noise, &kept) || kept < 0.5
        || noise > MAX_GRAIN)
        return std::nullopt;
    Mask mask = segment(picture, surface, noise);

    // Then every pixel clear of the garment found, which pins the backdrop down in the middle
    // of the photo, where a vignette is brightest and the border says least.
    const Mask clear = morph(mask, width, height, std::max(2, band), true);
    std::vector<int> backdrop;
    for (int y = 0; y < height; y += 2)
        for (int x = (y / 2) % 2; x < width; x += 2)
            if (!clear[picture.at(x, y)])
                backdrop.push_back(int(picture.at(x, y)));
    Surface refined;
    float refined_noise = 0;
    double refined_kept = 0;
    if (fit_backdrop(picture, backdrop, 10, &refined, &refined_noise, &refined_kept)
        && refined_kept >= 0.5) {
        // The grain is still the border's, measured against the better surface.
        std::vector<float> residual;
        for (const int index : border)
            residual.push_back(distance(picture.lab[size_t(index)],
                                        refined.at(picture, index % width, index / width)));
        noise = std::min(noise, median_of(residual));
        mask = segment(picture, refined, noise);
    }

    int x0 = width, y0 = height, x1 = -1, y1 = -1, area = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (mask[picture.at(x, y)]) {
                ++area;
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
    // Too small to be the garment, or a box that is the whole photo: nothing was told apart.
    if (area < 0.01 * width * height)
        return std::nullopt;
    const QRect box(QPoint(x0, y0), QPoint(x1, y1));
    if (box.width() >= width - 1 && box.height() >= height - 1)
        return std::nullopt;
    if (mask_out) {
        *mask_out = QImage(width, height, QImage::Format_Grayscale8);
        for (int y = 0; y < height; ++y) {
            uchar *line = mask_out->scanLine(y);
            for (int x = 0; x < width; ++x)
                line[x] = mask[picture.at(x, y)] ? 255 : 0;
        }
    }
    return box;
}

std::optional<Found> find_garment(const QImage &photo)
{
    if (photo.isNull())
        return std::nullopt;
    const QImage small = std::max(photo.width(), photo.height()) > SEARCH_SIDE
            ? photo.scaled(SEARCH_SIDE, SEARCH_SIDE, Qt::KeepAspectRatio, Qt::SmoothTransformation)
            : photo;
    Found found;
    const std::optional<QRect> box = garment_box(small, &found.mask);
    if (!box)
        return std::nullopt;
    found.box
            = QRectF(double(box->left()) / small.width(), double(box->top()) / small.height(),
                     double(box->width()) / small.width(), double(box->height()) / small.height());
    int inside = 0;
    for (int y = 0; y < found.mask.height(); ++y) {
        const uchar *line = found.mask.constScanLine(y);
        inside += int(std::count(line, line + found.mask.width(), uchar(255)));
    }
    found.coverage = double(inside) / (double(small.width()) * small.height());
    return found;
}

} // namespace garment_detect
