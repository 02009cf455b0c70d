#pragma once

// Every output of an export named before anything is written, and the run refused when an output
// would land on a file the run reads (a product photo, a logo, the project file, the report) or
// when two products' mockups would share one path. Paths are compared as the file system sees
// them: absolute, with "." and ".." and the symbolic links of what exists resolved, case-sensitive;
// an output that exists already is also compared with the inputs by its device and inode, which
// catches a second name of the same file (a hard link, a bind mount, a case-insensitive disk).
//
// Naming::KeepApart names apart the products whose mockups would share a name, leaving every other
// product's name as Naming::Plain gives it. For each product in a group that shares a plain name:
//   1. the source extension goes before the suffix: a.jpg, a.png -> a_jpg_mockup.jpg,
//      a_png_mockup.jpg;
//   2. where that name is still shared (or is another product's plain name), the name of the
//      photo's folder follows the extension: red/tee.jpg, blue/tee.jpg -> tee_jpg_red_mockup.jpg,
//      tee_jpg_blue_mockup.jpg;
//   3. where even that is shared (x/tee.jpg in two places), a number from 1 in the products'
//      order follows, the first one no other product has taken: tee_jpg_x_1_mockup.jpg.
// The names depend only on the list of products and the suffix, so every shard of a run that is
// given the run's whole list names its products alike.

#include "model/project.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace output_names {

// How many problems a message lists before "and N more".
inline constexpr int MAX_LISTED = 6;

enum class Naming {
    Plain, // "{stem}_{suffix}.jpg" for every product
    KeepApart, // the same, except products whose plain names are shared (see above)
};

// The file names of the products' mockups, one per product in the same order.
[[nodiscard]] QStringList file_names(const QStringList &products, const QString &suffix,
                                     Naming naming);

// What a run reads or writes besides its mockups: none of its mockups may be one of these.
struct RunFiles
{
    QStringList photos; // every product photo of the project, exported or not
    QStringList logos; // every logo of the project
    QString project; // the project file; empty when there is none yet
    QString report; // the report the run writes; empty when it writes none
};

enum class Clash {
    OutputIsInput, // a mockup would replace a product photo, a logo or the project file
    SharedOutput, // the mockups of several products would have one path
    ReportIsInput, // the report would replace a product photo, a logo or the project file
    ReportIsOutput, // the report would replace a mockup of the run
};

struct Problem
{
    Clash clash = Clash::SharedOutput;
    QString path; // the output (or the report) as it would be written
    QStringList products; // the products whose mockup `path` is (none for ReportIsInput)
    QString input; // OutputIsInput, ReportIsInput: the input as the run names it
    QString input_kind; // "product photo", "logo", "project file", "report"
    // With output presets: the preset of each of `products`' files, in the same order.
    QStringList presets = {};

    friend bool operator==(const Problem &, const Problem &) = default;
};

struct Plan
{
    QStringList outputs; // one path per product, in the products' order: output_dir + name
    QList<Problem> problems; // in the products' order; the report's last
};

// Names the mockups of `products` (the products the run writes) in `output_dir` and finds every
// problem. Reads the file system (never writes): folders and files that exist are resolved.
[[nodiscard]] Plan plan_outputs(const QStringList &products, const QString &output_dir,
                                const QString &suffix, Naming naming, const RunFiles &files);

// The names of the products' files before the suffix: "{stem}", or as Naming::KeepApart keeps
// them apart ("a_png"). file_names() is these with "_{suffix}.jpg".
[[nodiscard]] QStringList file_stems(const QStringList &products, const QString &suffix,
                                     Naming naming);

// One file a run writes: whose, under which preset (empty: the plain mockup), and its name
// relative to the output folder (a preset's folder included).
struct Output
{
    QString product;
    QString preset;
    QString name;
};

// plan_outputs() for any list of files: every problem among `outputs`.
[[nodiscard]] Plan plan_files(const QList<Output> &outputs, const QString &output_dir,
                              const RunFiles &files);

// One message for all the problems: a sentence, then one line each, the first `listed` of them
// and "and N more" for the rest. Empty when there are none.
[[nodiscard]] QString problems_message(const QList<Problem> &problems, int listed = MAX_LISTED);

// `path` as the file system would reach it: absolute, cleaned, with the symbolic links of the
// part that exists resolved (a dangling link at the end is followed to where it points, since a
// file written there lands at its target).
[[nodiscard]] QString file_system_path(const QString &path);

// The answer to "may this export go ahead, and under which names?".
struct Verdict
{
    // When the export may go ahead: every written product's mockup file name (in the output
    // folder), by product path, for mockup::Job::output_name; and the mockups' paths, in the
    // order of the products written.
    QHash<QString, QString> names;
    QStringList outputs;
    // With output presets: every written product's files (relative to the output folder), one
    // per preset in the presets' order; a product whose photo cannot be read has none (it fails
    // when it is rendered).
    QHash<QString, QStringList> preset_names;
    // When it may not: the message listing every problem. Empty when it may.
    QString message;
    // Whether every problem is products sharing a name and Naming::KeepApart would leave none:
    // then the export may be offered again with Naming::KeepApart.
    bool can_keep_apart = false;
};

// The check the window and tarvolin-render run before an export of `products` (those without boxes
// write nothing and are left out) of `project` into `output_dir`. `project_file` is the project's
// file, empty when unsaved; `report` the report the run writes, if any.
//
// The window asks it with Naming::Plain once the products and the folder are chosen and before
// anything is written. With no message it exports, each job named by `names`. With a message and
// `can_keep_apart` it offers "Keep Apart" or "Cancel"; Keep Apart asks again with
// Naming::KeepApart and exports under those names. With a message and no `can_keep_apart` (an
// output would be a file of the run) it shows the message and exports nothing.
[[nodiscard]] Verdict check_export(const Project &project, const QStringList &products,
                                   const QString &output_dir, const QString &suffix, Naming naming,
                                   const QString &project_file, const QString &report = {});

// check_export() for a run that writes `presets` for each product instead of the plain mockup.
// Names come from each preset's pattern; {width} and {height} from the product's header, so
// every photo's header is read.
[[nodiscard]] Verdict check_preset_export(const Project &project, const QStringList &products,
                                          const QList<OutputPreset> &presets,
                                          const QString &output_dir, const QString &suffix,
                                          Naming naming, const QString &project_file,
                                          const QString &report = {});

} // namespace output_names
