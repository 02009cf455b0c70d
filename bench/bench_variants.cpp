// Logo variants chosen by contrast: the CPU time of the choice for one box on a 20-megapixel photo,
// cold (the photo sampled at reduced size, both variants read, the rule applied), against 20 ms,
// with where that time goes; and a product's export with a logo that has variants against the
// same product exported with the chosen file assigned directly, in the same run, rounds
// interleaved, against 5 % more CPU.
//
//   bench_variants [rounds]    (default 5)

#include "bench_folder.h"
#include "bench_photo.h"
#include "verdict.h"

#include "export/mockup_render.h"
#include "export/variant_choice.h"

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

    // The choice, cold: the photo sampled and both logos read afresh every time.
    std::vector<double> choice_cpu, choice_wall;
    QString chosen_file;
    for (int round = -1; round < rounds; ++round) { // round -1 warms the page cache
        variant_choice::LogoSamples samples;
        QElapsedTimer clock;
        const double cpu = bench::process_cpu_ms();
        clock.start();
        const QList<variant_choice::BoxVariant> chosen
                = variant_choice::choose_for_product(photo, { box }, variants, samples);
        const double wall = clock.nsecsElapsed() / 1e6;
        const double used = bench::process_cpu_ms() - cpu;
        if (chosen.size() != 1 || !chosen.first().measured) {
            std::printf("the choice measured nothing\n");
            choice_cpu.clear();
            break;
        }
        chosen_file = chosen.first().file;
        if (round >= 0) {
            choice_cpu.push_back(used);
            choice_wall.push_back(wall);
        }
    }
    const double cpu_ms = choice_cpu.empty() ? -1 : bench::median(choice_cpu);
    std::printf("choice for one box: %.1f ms CPU (%.1f ms wall), limit %.0f ms CPU: %s\n", cpu_ms,
                choice_wall.empty() ? -1.0 : bench::median(choice_wall), CHOICE_LIMIT_MS,
                verdicts.at_most("choice for one box", cpu_ms, CHOICE_LIMIT_MS));

    // Where the choice's time goes, once warm.
    {
        const auto cpu_of = [](const std::function<void()> &work) {
            const double before = bench::process_cpu_ms();
            work();
            return bench::process_cpu_ms() - before;
        };
        variant_choice::PhotoSample sample;
        variant_choice::LogoSamples samples;
        const double photo_ms = cpu_of([&] { sample = variant_choice::sample_photo(photo); });
        const double logos_ms = cpu_of([&] {
            (void)samples.of(dark_ink);
            (void)samples.of(light_ink);
        });
        const double rule_ms = cpu_of(
                [&] { (void)variant_choice::choose_for_box(box, variants, sample, samples); });
        std::printf("  of which: photo sampled %.1f ms, both logos read %.1f ms, the rule %.1f ms "
                    "(CPU); a further box of the product, its logos read, costs the rule alone\n",
                    photo_ms, logos_ms, rule_ms);
    }

    // The export: the logo with variants, against the chosen file assigned directly.
    mockup::Job with;
    with.shirt_path = photo;
    with.placements = { box };
    with.output_dir = dir.path();
    with.variants = variants;
    with.output_name = QStringLiteral("with.jpg");
    mockup::Job without = with;
    without.variants.clear();
    without.placements.first().logo_path = chosen_file;
    without.output_name = QStringLiteral("without.jpg");
    std::vector<double> with_cpu, without_cpu, with_wall, without_wall;
    bool failed = chosen_file.isEmpty();
    for (int round = -1; round < rounds && !failed; ++round) {
        const Measured a = export_once(without);
        const Measured b = export_once(with);
        failed = a.cpu_ms < 0 || b.cpu_ms < 0;
        if (round >= 0 && !failed) {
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
    return verdicts.finish();
}
