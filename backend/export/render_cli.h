#pragma once

// The command line of tarvolin-render: its options read into a settings struct, the export
// settings a run uses (the project's own, overridden by the options, checked as the export dialog
// checks them), and which products a run renders (--shard, --only). Free functions, no window.

#include "export/output_names.h"
#include "model/project.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace render_cli {

inline constexpr double MIN_SCALE = 0.5;
inline constexpr double MAX_SCALE = 4.0;
inline constexpr int MIN_QUALITY = 1;
inline constexpr int MAX_QUALITY = 100;
inline constexpr int MAX_JOBS = 64;

// Exit statuses.
inline constexpr int EXIT_DONE = 0; // every product written or skipped
inline constexpr int EXIT_SOME_FAILED = 1;
// bad usage, unreadable project, unusable output folder, outputs that would overwrite a file of
// the run or each other
inline constexpr int EXIT_USAGE = 2;
inline constexpr int EXIT_INTERRUPTED = 130; // SIGINT
inline constexpr int EXIT_TERMINATED = 143; // SIGTERM

// What the command line asked for. Settings left out stay empty: the project's own apply.
struct Options
{
    QString project_path;
    QString out_dir; // empty: the current folder
    std::optional<double> scale;
    std::optional<int> quality;
    std::optional<QString> suffix; // as typed
    QString only_glob; // empty: every product
    int shard_index = 1; // K of --shard K/N, from 1
    int shard_count = 1; // N
    int jobs = 1;
    bool skip_existing = false;
    bool distinct_names = false; // products that share a name get mockups named apart
    QString report_path; // empty: no report
    QString proof_path; // --proof: the proof sheets' PDF instead of mockups; empty: mockups
    bool quiet = false;
    bool help = false;
    bool version = false;
    QStringList presets; // --preset, in the order given; none: the project's chosen presets
    bool list_presets = false;

    friend bool operator==(const Options &, const Options &) = default;
};

// Reads the arguments after the program's name. On bad usage no value and `*error` says what is
// wrong in one sentence (without the program's name).
[[nodiscard]] std::optional<Options> parse_arguments(const QStringList &arguments, QString *error);

// "K/N" with 1 <= K <= N; on failure no value and `*error` says why.
[[nodiscard]] std::optional<std::pair<int, int>> parse_shard(const QString &text, QString *error);

// Whether `glob` is a usable file-name pattern (`*`, `?`, `[...]`); if not, `*error` says why.
[[nodiscard]] bool is_valid_glob(const QString &glob, QString *error);
// Whether the file name of `path` matches `glob` (case-sensitive).
[[nodiscard]] bool matches_glob(const QString &glob, const QString &path);

// Positions (from 0) of the products in shard K of N: those whose position modulo N is K - 1.
[[nodiscard]] QList<int> shard_positions(int product_count, int shard_index, int shard_count);

// The products a run renders, in the project's order: the shard's, then those matching --only.
[[nodiscard]] QStringList selected_products(const Project &project, const Options &options);

// The export settings of a run.
struct RunSettings
{
    double scale = 1.0;
    int quality = 95;
    QString suffix; // effective: trimmed, never blank
    // The output presets each product is written with; none: the plain mockup.
    QList<OutputPreset> presets;
};

// The project's export settings with the options' overrides. The scale is rounded to hundredths
// as the dialog's field rounds it. On a suffix the products cannot take, no value and `*error` is
// the dialog's message.
[[nodiscard]] std::optional<RunSettings> resolve_settings(const Project &project,
                                                          const Options &options, QString *error);

// The mockups' file names by product, chosen among every product the run writes with all its
// shards together (without --shard), so that each shard names its products alike. When a mockup
// would replace a photo, a logo or the project, two products' mockups would share a name, or the
// report would replace one of these, no value and `*error` lists every such clash in one message.
[[nodiscard]] std::optional<output_names::Verdict> output_names(const Project &project,
                                                                const Options &options,
                                                                const RunSettings &settings,
                                                                QString *error);

// The presets a run may use, for --list-presets: the built-in ones, then the project's own (none
// without a project), one a line with its format and size.
[[nodiscard]] QString presets_text(const QList<OutputPreset> &own);

[[nodiscard]] QString help_text();
[[nodiscard]] QString version_text();

} // namespace render_cli
