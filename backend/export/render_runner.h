#pragma once

// A headless run over a project's products: each product through the same render as the window's
// export (mockup::render_mockup_file), several at once on threads of their own, stopping early when
// asked, with its outcome per product, the JSON report, and the exit status. `run_command_line`
// is everything tarvolin-render's main() does.

#include "export/mockup_writer.h"
#include "export/render_cli.h"
#include "export/variant_choice.h"
#include "model/project.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <functional>
#include <optional>

namespace render_runner {

enum class Outcome { NotStarted, Written, Skipped, Failed };

struct ProductResult
{
    QString product;
    Outcome outcome = Outcome::NotStarted;
    QString output; // the mockup's path (written, or already there when skipped as existing)
    // With output presets: each preset's file, in the presets' order, in place of `output`.
    QStringList preset_outputs;
    QString detail; // why it was skipped, or the failure's description
    // Each box's logo variant, in the stored order, when one of the product's boxes has a logo
    // with variants; empty otherwise.
    QList<variant_choice::BoxVariant> variants;
    // A box prints a variant of which less than 60 % reads on the garment.
    [[nodiscard]] bool low_contrast() const
    {
        return std::any_of(variants.cbegin(), variants.cend(),
                           [](const variant_choice::BoxVariant &box) { return box.low_contrast; });
    }
};

struct Summary
{
    QList<ProductResult> products; // in the order given
    int written = 0;
    int skipped = 0;
    int failed = 0;
    int stopped_by = 0; // the signal that stopped the run early, or 0
};

struct Run
{
    QStringList products;
    QString output_dir;
    render_cli::RunSettings settings;
    int jobs = 1;
    bool skip_existing = false;
    // Each product's mockup file name (render_cli::output_names); a product missing from it:
    // "{stem}_{suffix}.jpg".
    QHash<QString, QString> output_names;
    // With output presets (`settings.presets`): each product's files, one per preset, relative to
    // the output folder.
    QHash<QString, QStringList> preset_names;
};

// Called after each product, one call at a time, from whichever thread finished it.
using ProductDone = std::function<void(int done, int total, const ProductResult &result)>;

inline const QString SKIPPED_NO_BOXES = QStringLiteral("no boxes");
inline const QString SKIPPED_EXISTS = QStringLiteral("the mockup exists");

// Renders `run.products` of `project`. Once `stop` is non-zero no product starts; those being
// rendered finish. Its value (the signal) is kept in the summary.
[[nodiscard]] Summary render_products(const Project &project, const Run &run,
                                      const std::atomic<int> &stop, const ProductDone &done,
                                      const mockup::FileWriter &write = {});

// "written", "skipped", "failed", "not started".
[[nodiscard]] QString outcome_name(Outcome outcome);

// The report's JSON: the project, the settings, every product with its outcome (and the garment
// box `project` keeps for it, as fractions of the photo, when it keeps one), and the counts.
[[nodiscard]] QByteArray report_json(const QString &project_path, const Project &project,
                                     const Run &run, const Summary &summary);

// 0 all written or skipped, 1 some failed, 130 / 143 stopped by SIGINT / SIGTERM.
[[nodiscard]] int exit_status(const Summary &summary);

// Why mockups cannot be written into `folder`, made first when it is missing, with the system's
// reason ("cannot create the output folder out: read-only file system"); nothing when they can.
[[nodiscard]] std::optional<QString> output_folder_problem(const QString &folder);

// Why the report cannot be written at `path`: its folder is missing, not a folder or refuses
// writing, or the name is not a regular file. Checked before any product is rendered.
[[nodiscard]] std::optional<QString> report_problem(const QString &path);

// The whole program: reads the arguments (after the program's name), prints help, version,
// progress and failures, and returns the exit status.
[[nodiscard]] int run_command_line(const QStringList &arguments);

} // namespace render_runner
