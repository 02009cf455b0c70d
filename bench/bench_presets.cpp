// What output presets cost: one 20-megapixel product (4000 x 5000 photo-like JPEG, two 1200 x 800
// PNG logos, one turned) written with the built-in presets, one more at a time, against the same
// product exported once as today (one JPEG at scale 1.0, quality 95), in one run. Each measurement
// runs in a fresh process, so that its peak memory is its own; rounds are interleaved and medians
// taken.
//
// Targets: each preset after the first costs at most 0.35x of the first preset's time (an AVIF
// preset at most 0.8x), and the run with every built-in preset (and with an AVIF one added) peaks
// under 150 MB.
//
//   bench_presets [--rounds N]
//   bench_presets --child plain|N|N+avif FOLDER   (one measurement: wall ms and peak KiB)
//   bench_presets --child only:K[,K...] FOLDER     (the built-in presets K, counted from 1, alone)
//   bench_presets --child run FOLDER                (a run of RUN_PRODUCTS products with every
//                                                  built-in preset and an AVIF one: peak KiB after
//                                                  the first product and after the last)

#include "bench_folder.h"
#include "verdict.h"

#include "export/mockup_render.h"
#include "export/variant_choice.h"
#include "imaging/image.h"
#include "imaging/outputs.h"
#include "imaging/photo_buffers.h"
#include "model/output_preset.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>

#include <cstdio>
#include <vector>

namespace {

constexpr double FURTHER_LIMIT = 0.35;
constexpr double AVIF_LIMIT = 0.8;
constexpr double PEAK_LIMIT_MB = 150.0;
constexpr int RUN_PRODUCTS = 8;

mockup::Job job_for(const QString &folder)
{
    mockup::Job job;
    job.shirt_path = QDir(folder).filePath(QStringLiteral("product.jpg"));
    job.placements = {
        PlacementData { 1, QPointF(1400, 1600), QSizeF(1500, 1000), 0.0,
                        QDir(folder).filePath(QStringLiteral("logo1.png")), PrintSettings {} },
        PlacementData { 2, QPointF(2600, 3400), QSizeF(1000, 700), 17.0,
                        QDir(folder).filePath(QStringLiteral("logo2.png")), PrintSettings {} },
    };
    job.output_dir = QDir(folder).filePath(QStringLiteral("out"));
    job.scale = 1.0;
    job.quality = 95;
    return job;
}

OutputPreset avif_preset()
{
    OutputPreset preset;
    preset.name = QStringLiteral("AVIF");
    preset.format = OutputPreset::Format::Avif;
    preset.sizing = OutputPreset::Sizing::LongestSide;
    preset.longest_side = 2000;
    preset.quality = 60;
    return preset;
}

// The product rendered RUN_PRODUCTS times as one run renders its products (one logo cache and
// photo memory), with every built-in preset and an AVIF one: the peak after the first and after
// the last. Memory the encoders' threads leave in the allocator would show as growth.
int run_main(const QString &folder)
{
    imaging::initialise();
    mockup::Job job = job_for(folder);
    job.logos = std::make_shared<mockup::LogoCache>();
    job.variant_samples = std::make_shared<variant_choice::LogoSamples>();
    job.photo_buffers = std::make_shared<imaging::PhotoBuffers>();
    QDir().mkpath(job.output_dir);
    job.presets = output_preset::built_in();
    job.presets.append(avif_preset());
    for (const OutputPreset &preset : job.presets)
        job.preset_names.append(QStringLiteral("product_%1.%2")
                                        .arg(output_preset::file_name_part(preset.name),
                                             output_preset::extension_of(preset.format)));
    long first = -1;
    try {
        for (int product = 0; product < RUN_PRODUCTS; ++product) {
            (void)mockup::render_preset_files(job);
            if (product == 0)
                first = bench::peak_kib();
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    std::printf("%ld %ld\n", first, bench::peak_kib());
    return 0;
}

// "plain", "N" (the first N built-in presets), "N+avif" or "only:K,...".
int child_main(const QString &what, const QString &folder)
{
    imaging::initialise();
    mockup::Job job = job_for(folder);
    QDir().mkpath(job.output_dir);
    bool ok = false;
    QElapsedTimer clock;
    clock.start();
    try {
        if (what == QLatin1String("plain")) {
            mockup::render_mockup_file(job);
        } else {
            if (what.startsWith(QLatin1String("only:"))) {
                for (const QString &k : what.mid(5).split(QLatin1Char(',')))
                    job.presets.append(output_preset::built_in().at(k.toInt() - 1));
            } else {
                const int count = what.section(QLatin1Char('+'), 0, 0).toInt();
                job.presets = output_preset::built_in().mid(0, count);
            }
            if (what.endsWith(QLatin1String("+avif")))
                job.presets.append(avif_preset());
            for (const OutputPreset &preset : job.presets)
                job.preset_names.append(QStringLiteral("product_%1.%2")
                                                .arg(output_preset::file_name_part(preset.name),
                                                     output_preset::extension_of(preset.format)));
            mockup::render_preset_files(job);
        }
        ok = true;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
    }
    std::printf("%.3f %ld\n", double(clock.nsecsElapsed()) / 1e6, bench::peak_kib());
    return ok ? 0 : 1;
}

struct Figure
{
    double ms = -1;
    double peak_mb = -1;
};

Figure measure(const QString &what, const QString &folder)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                { QStringLiteral("--child"), what, folder });
    if (!child.waitForFinished(300000) || child.exitStatus() != QProcess::NormalExit
        || child.exitCode() != 0) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(what),
                     child.readAllStandardError().constData());
        return {};
    }
    const QList<QByteArray> figures = child.readAllStandardOutput().trimmed().split(' ');
    if (figures.size() != 2)
        return {};
    return { figures.at(0).toDouble(), figures.at(1).toDouble() / 1024.0 };
}

double median_of(std::vector<double> values)
{
    for (const double value : values)
        if (!bench::is_figure(value))
            return -1;
    return values.empty() ? -1 : bench::median(std::move(values));
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv); // the logos are drawn with text
    const QStringList args = app.arguments();
    if (args.size() == 4 && args.at(1) == QLatin1String("--child"))
        return args.at(2) == QLatin1String("run") ? run_main(args.at(3))
                                                  : child_main(args.at(2), args.at(3));
    int rounds = 5;
    if (args.size() == 3 && args.at(1) == QLatin1String("--rounds"))
        rounds = std::max(1, args.at(2).toInt());

    const QList<OutputPreset> &built_in = output_preset::built_in();
    const int count = int(built_in.size());
    bench::Verdicts verdicts;
    for (int k = 2; k <= count; ++k)
        verdicts.expect(QStringLiteral("preset %1 (%2) at most %3x the first preset's time")
                                .arg(k)
                                .arg(built_in.at(k - 1).name)
                                .arg(FURTHER_LIMIT)
                                .toStdString());
    verdicts.expect("an AVIF preset at most 0.8x the first preset's time");
    verdicts.expect("peak memory with every built-in preset under 150 MB");
    verdicts.expect("peak memory with an AVIF preset added under 150 MB");

    const QString folder = QDir::temp().filePath(QStringLiteral("tarvolin-bench-presets"));
    QDir().mkpath(folder);
    const QString photo = QDir(folder).filePath(QStringLiteral("product.jpg"));
    if (!QFile::exists(photo) && !bench::write_varied_photo(photo, 7)) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(photo));
        return verdicts.finish();
    }
    bench::write_logo(QDir(folder).filePath(QStringLiteral("logo1.png")), QColor(200, 30, 40));
    bench::write_logo(QDir(folder).filePath(QStringLiteral("logo2.png")), QColor(20, 90, 200));

    QStringList configurations { QStringLiteral("plain") };
    for (int k = 1; k <= count; ++k)
        configurations.append(QString::number(k));
    configurations.append(QStringLiteral("%1+avif").arg(count));
    std::vector<std::vector<double>> times(size_t(configurations.size()));
    std::vector<std::vector<double>> peaks(size_t(configurations.size()));
    std::printf("One 4000 x 5000 product, two logos; %d interleaved rounds, each measurement in a "
                "fresh process; load average %s\n",
                rounds, bench::load_average().constData());
    for (int round = -1; round < rounds; ++round) { // round -1 warms the page cache
        for (int i = 0; i < configurations.size(); ++i) {
            const Figure figure = measure(configurations.at(i), folder);
            if (round < 0)
                continue;
            times[size_t(i)].push_back(figure.ms);
            peaks[size_t(i)].push_back(figure.peak_mb);
        }
    }
    std::vector<double> ms;
    std::vector<double> peak;
    for (size_t i = 0; i < times.size(); ++i) {
        ms.push_back(median_of(times[i]));
        peak.push_back(median_of(peaks[i]));
    }

    std::printf("\nToday's export, one JPEG at scale 1.0: %.1f ms, peak %.1f MB (the reference)\n",
                ms[0], peak[0]);
    const double first = ms[1];
    std::printf("preset 1 (%s) alone: %.1f ms = %.2fx today's export, peak %.1f MB\n",
                qPrintable(built_in.at(0).name), first, first / ms[0], peak[1]);
    for (int k = 2; k <= count; ++k) {
        // A preset measured as free (within the noise) costs nothing, not less than nothing.
        const double further
                = bench::is_figure(ms[size_t(k)]) && bench::is_figure(ms[size_t(k - 1)])
                ? std::max(0.0, ms[size_t(k)] - ms[size_t(k - 1)])
                : -1;
        const double ratio = bench::is_figure(first) && first > 0 && bench::is_figure(further)
                ? further / first
                : -1;
        const std::string target
                = QStringLiteral("preset %1 (%2) at most %3x the first preset's time")
                          .arg(k)
                          .arg(built_in.at(k - 1).name)
                          .arg(FURTHER_LIMIT)
                          .toStdString();
        std::printf("+ preset %d (%s): %.1f ms more = %.2fx the first preset (target <= %.2fx: "
                    "%s); run of %d: %.1f ms, peak %.1f MB\n",
                    k, qPrintable(built_in.at(k - 1).name), further, ratio, FURTHER_LIMIT,
                    verdicts.at_most(target, ratio, FURTHER_LIMIT), k, ms[size_t(k)],
                    peak[size_t(k)]);
    }
    const size_t avif = size_t(count + 1);
    const double avif_more = bench::is_figure(ms[avif]) && bench::is_figure(ms[size_t(count)])
            ? std::max(0.0, ms[avif] - ms[size_t(count)])
            : -1;
    const double avif_ratio = bench::is_figure(avif_more) && first > 0 ? avif_more / first : -1;
    std::printf("+ an AVIF preset (2000 px, effort %d): %.1f ms more = %.2fx the first preset "
                "(target <= %.2fx: %s)\n",
                imaging::AVIF_EFFORT, avif_more, avif_ratio, AVIF_LIMIT,
                verdicts.at_most("an AVIF preset at most 0.8x the first preset's time", avif_ratio,
                                 AVIF_LIMIT));
    std::printf("peak memory, every built-in preset: %.1f MB (target < %.0f MB: %s)\n",
                peak[size_t(count)], PEAK_LIMIT_MB,
                verdicts.at_most("peak memory with every built-in preset under 150 MB",
                                 peak[size_t(count)], PEAK_LIMIT_MB));
    std::printf("peak memory, with an AVIF preset added: %.1f MB (target < %.0f MB: %s)\n",
                peak[avif], PEAK_LIMIT_MB,
                verdicts.at_most("peak memory with an AVIF preset added under 150 MB", peak[avif],
                                 PEAK_LIMIT_MB));

    // For comparison: what a run of products holds on to.
    QProcess run;
    run.start(QCoreApplication::applicationFilePath(),
              { QStringLiteral("--child"), QStringLiteral("run"), folder });
    const QList<QByteArray> run_peaks = run.waitForFinished(600000) && run.exitCode() == 0
            ? run.readAllStandardOutput().trimmed().split(' ')
            : QList<QByteArray>();
    if (run_peaks.size() == 2)
        std::printf("for comparison, a run of %d products with every built-in preset and the "
                    "AVIF one: peak %.1f MB after the first product, %.1f MB after the last\n",
                    RUN_PRODUCTS, run_peaks.at(0).toDouble() / 1024.0,
                    run_peaks.at(1).toDouble() / 1024.0);
    else
        std::printf("for comparison, a run of %d products: not measured (%s)\n", RUN_PRODUCTS,
                    run.readAllStandardError().trimmed().constData());
    return verdicts.finish();
}
