// Logo variants chosen by contrast: the CPU time of the choice for one box on a 20-megapixel photo
// (the photo decoded, as the window and the export have it; the blocks under the box brought down,
// the rule applied), against 20 ms, with the decode and the logos' reading beside it; and a
// product's export with a logo that has variants against the same product exported with the
// chosen file assigned directly, in the same run, rounds interleaved, against 5 % more CPU (the
// run's logo samples shared by its products, as the window's and the renderer's runs share them).
//
//   bench_variants [rounds]    (default 5)

#include "bench_folder.h"
#include "bench_photo.h"
#include "verdict.h"

#include "export/mockup_render.h"
#include "export/variant_choice.h"
#include "imaging/compose.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int WIDTH = 5472, HEIGHT = 3648; // 20 megapixels
constexpr double CHOICE_LIMIT_MS = 20.0;
constexpr double EXPORT_LIMIT = 1.05;

struct Measured
{
    double wall_ms = -1;
    double cpu_ms = -1;
};

Measured export_once(const mockup::Job &job)
{
    QElapsedTimer clock;
    const double cpu = bench::process_cpu_ms();
    clock.start();
    try {
        mockup::render_mockup_file(job);
    } catch (const std::exception &e) {
        std::printf("export failed: %s\n", e.what());
        return {};
    }
    return { clock.nsecsElapsed() / 1e6, bench::process_cpu_ms() - cpu };
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv); // the logos are drawn with text
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    bench::Verdicts verdicts;
    verdicts.expect("choice for one box");
    verdicts.expect("export with variants");

    QTemporaryDir dir;
    const QString photo = dir.filePath(QStringLiteral("navy-tee.jpg"));
    const QString logo = dir.filePath(QStringLiteral("crest.png"));
    const QString dark_ink = dir.filePath(QStringLiteral("crest-ink.png"));
    const QString light_ink = dir.filePath(QStringLiteral("crest-white.png"));
    if (!bench::write_noisy_photo(photo, WIDTH, HEIGHT) || !bench::write_logo(logo, Qt::red)
        || !bench::write_logo(dark_ink, QColor(20, 20, 30))
        || !bench::write_logo(light_ink, QColor(250, 250, 245))) {
        std::printf("could not write the inputs\n");
        return verdicts.finish();
    }
    LogoVariantMap variants;
    variants.insert(logo, LogoVariants { dark_ink, light_ink, QString() });
    PlacementData box {
        1, QPointF(WIDTH * 0.45, HEIGHT * 0.4), QSizeF(1800, 1200), 14.0, logo, PrintSettings {}
    };
    std::printf("photo %d x %d, logos 1200 x 800, box 1800 x 1200 turned 14 degrees, %d rounds, "
                "load %s\n",
                WIDTH, HEIGHT, rounds, bench::load_average().constData());

    // The choice for one box, as the window and the export make it once the product's photo is
    // decoded (the window decodes it once per product on a worker, the export for the mockup it
    // composes) and the run's logos are read: the blocks under the box brought down and the rule
    // applied.
    const auto cpu_of = [](const std::function<void()> &work) {
        const double before = bench::process_cpu_ms();
        work();
        return bench::process_cpu_ms() - before;
    };
    variant_choice::LogoSamples run_samples;
    std::optional<imaging::Image> decoded;
    const double decode_ms = cpu_of([&] { decoded = imaging::decode_photo(photo); });
    double logos_ms = -1;
    std::vector<double> choice_cpu;
    QString chosen_file;
    if (decoded) {
        logos_ms = cpu_of([&] {
            (void)run_samples.of(dark_ink);
            (void)run_samples.of(light_ink);
        });
        for (int round = -1; round < rounds * 4; ++round) {
            QList<variant_choice::BoxVariant> chosen;
            const double used = cpu_of([&] {
                chosen = variant_choice::choose_for_product(*decoded, { box }, variants,
                                                            run_samples);
            });
            if (chosen.size() != 1 || !chosen.first().measured) {
                std::printf("the choice measured nothing\n");
                choice_cpu.clear();
                break;
            }
            chosen_file = chosen.first().file;
            if (round >= 0)
                choice_cpu.push_back(used);
        }
    } else {
        std::printf("the photo could not be decoded\n");
    }
    const double cpu_ms = choice_cpu.empty() ? -1 : bench::median(choice_cpu);
    std::printf("choice for one box: %.2f ms CPU, limit %.0f ms CPU: %s\n", cpu_ms, CHOICE_LIMIT_MS,
                verdicts.at_most("choice for one box", cpu_ms, CHOICE_LIMIT_MS));
    // What is not the choice's own: for comparison, not part of the target.
    variant_choice::PhotoSample whole;
    const double whole_ms = cpu_of([&] {
        if (decoded)
            whole = variant_choice::sample_photo(*decoded);
    });
    std::printf("  beside it: the photo decoded whole %.1f ms (the export's own decode of the "
                "mockup, the window's once per product on a worker), the whole photo brought "
                "down %.1f ms (the window, once per product), both logos read %.1f ms (once per "
                "run) (CPU)\n",
                decode_ms, whole_ms, logos_ms);
    decoded.reset();

    // The export: the logo with variants, against the chosen file assigned directly.
    // The run's logo samples are shared by its products, as the window's and the renderer's runs
    // share them; the warming round reads them.
    mockup::Job with;
    with.variant_samples = std::make_shared<variant_choice::LogoSamples>();
    with.photo_buffers = std::make_shared<imaging::PhotoBuffers>();
    with.shirt_path = photo;
    with.placements = { box };
    with.output_dir = dir.path();
    with.variants = variants;
    with.output_name = QStringLiteral("with.jpg");
    mockup::Job without = with;
    without.variants.clear();
    without.placements.first().logo_path = chosen_file;
    without.output_name = QStringLiteral("without.jpg");
    std::vector<double> with_cpu, without_cpu, with_wall, without_wall, first_cpu, first_wall;
    bool failed = chosen_file.isEmpty();
    for (int round = -1; round < rounds && !failed; ++round) {
        const Measured a = export_once(without);
        const Measured b = export_once(with);
        // A run's first product: nothing of the run read or kept yet.
        mockup::Job first = with;
        first.variant_samples = std::make_shared<variant_choice::LogoSamples>();
        first.photo_buffers = std::make_shared<imaging::PhotoBuffers>();
        const Measured c = export_once(first);
        failed = a.cpu_ms < 0 || b.cpu_ms < 0 || c.cpu_ms < 0;
        if (round >= 0 && !failed) {
            first_cpu.push_back(c.cpu_ms);
            first_wall.push_back(c.wall_ms);
            without_cpu.push_back(a.cpu_ms);
            without_wall.push_back(a.wall_ms);
            with_cpu.push_back(b.cpu_ms);
            with_wall.push_back(b.wall_ms);
        }
    }
    const double plain = failed ? -1 : bench::median(without_cpu);
    const double chosen = failed ? -1 : bench::median(with_cpu);
    const double ratio = plain > 0 && chosen >= 0 ? chosen / plain : -1;
    std::printf("export without variants: %.0f ms CPU (%.0f ms wall)\n", plain,
                failed ? -1.0 : bench::median(without_wall));
    std::printf("export with variants:    %.0f ms CPU (%.0f ms wall), %.3f x, limit %.2f x: %s\n",
                chosen, failed ? -1.0 : bench::median(with_wall), ratio, EXPORT_LIMIT,
                verdicts.at_most("export with variants", ratio, EXPORT_LIMIT));
    if (!failed)
        std::printf("  beside it, a run's first product (both logos read, the photo's memory "
                    "fresh): %.0f ms CPU (%.0f ms wall), %.3f x\n",
                    bench::median(first_cpu), bench::median(first_wall),
                    plain > 0 ? bench::median(first_cpu) / plain : -1.0);
    return verdicts.finish();
}
