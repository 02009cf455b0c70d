/*
 * Names every output of an export and checks, before anything is written, that none lands on a
 * file the run reads or on another output. A Resolver turns each path into the form the file
 * system reaches and caches folders for the length of one call. Inputs indexes the photos, logos
 * and project file both by that resolved path and by device and inode. plan_files resolves each
 * output inside the output folder, groups outputs that reach one path, and records shared outputs,
 * outputs that are inputs, and report clashes; problems_message turns those into one message.
 * check_export and check_preset_export tie this together and, when every problem is a shared name
 * under plain naming, plan again with KeepApart to learn whether that would mend them.
 */
#include "export/output_names.h"

#include "export/mockup_geometry.h"
#include "export/preset_geometry.h"
#include "imaging/image.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <functional>
#include <optional>
#include <sys/stat.h>

namespace output_names {

namespace {

// Translated in the "export" context, the same one mockup_writer uses for its words.
QString tr_export(const char *text)
{
    return QCoreApplication::translate("export", text);
}

// How deep a chain of dangling links is followed before it is taken as it stands.
constexpr int MAX_LINK_DEPTH = 40;

// Makes `path` absolute against the current folder without cleaning it, so "..", "." and links are
// left for Resolver to resolve in the order the file system would; an empty path stands for the
// current folder.
QString absolute_uncleaned(const QString &path)
{
    if (path.isEmpty())
        return QDir::currentPath();
    if (QDir::isAbsolutePath(path))
        return path;
    return QDir::currentPath() + QLatin1Char('/') + path;
}

// Avoids a double slash when `folder` already ends in one, as the root "/" does.
QString joined(const QString &folder, const QString &name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

// Resolves paths as the file system would, remembering the folders it has resolved: a run's
// photos and mockups share a few folders, and each is resolved once.
class Resolver
{
public:
    // Any path, file or folder, resolved as a whole; plan_files uses it for the output folder.
    QString folder(const QString &path) { return resolved(absolute_uncleaned(path)); }

    // The last part of `path` is looked at on its own: a link there is followed, and otherwise
    // only its folder needs resolving.
    QString file(const QString &path, int depth = 0)
    {
        const QString absolute = absolute_uncleaned(path);
        const qsizetype slash = absolute.lastIndexOf(QLatin1Char('/'));
        const QString name = absolute.mid(slash + 1);
        // A last part that is empty, "." or ".." names a folder, so the whole path is resolved as
        // one.
        if (name.isEmpty() || name == u"." || name == u"..")
            return resolved(absolute);
        // The folder part is resolved (and cached) and the name appended as written; max(slash, 1)
        // keeps "/" as the folder of "/x.jpg", whose slash is at 0.
        const QString candidate
                = joined(resolved(absolute.left(std::max<qsizetype>(slash, 1))), name);
        const QFileInfo info(candidate);
        // Not a link, or nothing there at all: the name as written is where a file would land.
        if (!info.isSymLink())
            return candidate;
        if (info.exists()) {
            // A link to something that exists is resolved to its final target; an empty canonical
            // path falls back to the name as written.
            const QString target = info.canonicalFilePath();
            return target.isEmpty() ? candidate : target;
        }
        // A link to nothing yet: a file written here is written where it points.
        if (depth >= MAX_LINK_DEPTH)
            return candidate;
        // The dangling link's target is resolved the same way one level deeper; a chain of
        // dangling links, or a loop of links (which never exists), stops after MAX_LINK_DEPTH
        // steps.
        return file(info.symLinkTarget(), depth + 1);
    }

private:
    // Memoised in `folders` by the absolute path as given, for the Resolver's lifetime, so within
    // one check each path costs at most one look at the file system.
    QString resolved(const QString &absolute)
    {
        const auto known = folders.constFind(absolute);
        if (known != folders.constEnd())
            return *known;
        QString result;
        const QFileInfo info(absolute);
        // canonicalFilePath resolves every link, "." and ".." of an existing path; an empty result
        // is handled below like a missing path.
        if (info.exists())
            result = info.canonicalFilePath();
        if (result.isEmpty()) {
            // Missing (or not searchable): its folder resolved, its own name taken as written.
            const qsizetype slash = absolute.lastIndexOf(QLatin1Char('/'));
            // No slash, or the root itself: nothing is left to resolve but cleaning.
            if (slash < 0 || absolute == u"/") {
                result = QDir::cleanPath(absolute);
            } else {
                // Recursion climbs until an ancestor exists, so /a/new/x with only /a present
                // becomes canonical /a, then "new", then "x" appended.
                const QString parent = resolved(absolute.left(std::max<qsizetype>(slash, 1)));
                const QString name = absolute.mid(slash + 1);
                // A trailing slash or "." adds nothing to the parent; ".." is cleaned against the
                // already resolved parent, so it drops that parent's last real part rather than a
                // link's name.
                if (name.isEmpty() || name == u".")
                    result = parent;
                else if (name == u"..")
                    result = QDir::cleanPath(joined(parent, name));
                else
                    result = joined(parent, name);
            }
        }
        // Kept under the unresolved path, so every later path under the same folder hits the
        // cache.
        folders.insert(absolute, result);
        return result;
    }

    QHash<QString, QString> folders;
};

// A file that exists, by device and inode: two names of one file have the same.
std::optional<QString> identity_of(const QString &path)
{
    struct stat status = {};
    // stat follows links, so a link and its target share one identity; a missing file or any stat
    // failure gives none.
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    // Device and inode as text to key a QHash; device 2049 and inode 131 give "2049:131".
    return QStringLiteral("%1:%2").arg(quint64(status.st_dev)).arg(quint64(status.st_ino));
}

// An input as the run names it, with the kind shown in messages ("product photo", "logo", "project
// file").
struct Input
{
    QString path; // as the run names it
    QString kind;
};

// The run's inputs, found by the path the file system gives them and by their identity.
class Inputs
{
public:
    void add(Resolver &resolver, const QString &path, const QString &kind)
    {
        // No project file yet: nothing to add.
        if (path.isEmpty())
            return;
        // The first input wins for each key and each identity; plan_files adds photos before
        // logos, so a file listed as both is reported as a photo.
        const QString key = resolver.file(path);
        if (!by_path.contains(key))
            by_path.insert(key, { path, kind });
        // Only an input that exists has an identity; a missing one can be found by path alone.
        if (const auto identity = identity_of(key); identity && !by_identity.contains(*identity))
            by_identity.insert(*identity, { path, kind });
    }

    std::optional<Input> find(const QString &key) const
    {
        // By resolved path first, which needs no file system call; only then is `key` stat'ed and
        // compared by device and inode, catching a hard link or a second spelling on a
        // case-insensitive disk.
        if (const auto found = by_path.constFind(key); found != by_path.constEnd())
            return *found;
        // When no input exists on disk, stat'ing `key` could not match anything.
        if (by_identity.isEmpty())
            return std::nullopt;
        if (const auto identity = identity_of(key))
            if (const auto found = by_identity.constFind(*identity);
                found != by_identity.constEnd())
                return *found;
        return std::nullopt;
    }

private:
    QHash<QString, Input> by_path;
    QHash<QString, Input> by_identity;
};

struct NameParts
{
    QString stem;
    QString extension;
    QString folder;
};

NameParts parts_of(const QString &product)
{
    const QFileInfo info(product);
    const QString name = info.fileName();
    // As the plain name splits it: only the last extension, a leading dot part of the stem.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Only a dot past the first character splits; /shots/red/tee.tar.gz gives stem "tee.tar",
    // extension "gz" and folder "red", and a photo at the root has an empty folder.
    return { dot > 0 ? name.left(dot) : name, dot > 0 ? name.mid(dot + 1) : QString(),
             QFileInfo(info.absolutePath()).fileName() };
}

// Empty parts are dropped so a missing extension or folder adds no double underscore: {"tee", "",
// "red"} with suffix "mockup" gives "tee_red_mockup.jpg".
QString name_from(const QStringList &parts, const QString &suffix)
{
    QStringList kept;
    for (const QString &part : parts)
        if (!part.isEmpty())
            kept.append(part);
    kept.append(suffix);
    return kept.join(QLatin1Char('_')) + QStringLiteral(".jpg");
}

// How a product is shown in a message: its file name, or its whole path where another product
// shown beside it has the same file name.
QStringList shown_products(const QStringList &products)
{
    // Counted once per product: one product named twice (its files under two presets) is still
    // shown by its file name.
    QHash<QString, int> count;
    // Guards the count so that a product repeated in `products` counts once.
    QSet<QString> seen;
    for (const QString &product : products)
        if (!seen.contains(product)) {
            seen.insert(product);
            ++count[QFileInfo(product).fileName()];
        }
    // One entry per position, so the result lines up with `problem.presets` by index.
    QStringList shown;
    for (const QString &product : products) {
        const QString name = QFileInfo(product).fileName();
        // /a/tee.jpg beside /b/tee.jpg are both shown whole, while /a/cap.jpg alone is shown as
        // cap.jpg.
        shown.append(count.value(name) > 1 ? product : name);
    }
    return shown;
}

QString listed_together(const QStringList &items)
{
    // One item stands alone and none gives an empty string; {"a", "b", "c"} gives "a, b and c".
    if (items.size() < 2)
        return items.value(0);
    return tr_export("%1 and %2")
            .arg(items.mid(0, items.size() - 1).join(QStringLiteral(", ")), items.last());
}

QString problem_line(const Problem &problem)
{
    QStringList products = shown_products(problem.products);
    // Presets pair with products by position; a problem without presets has an empty list and
    // nothing is added.
    for (int i = 0; i < products.size() && i < problem.presets.size(); ++i)
        if (!problem.presets.at(i).isEmpty())
            products[i] = tr_export("%1 (%2)").arg(products.at(i), problem.presets.at(i));
    switch (problem.clash) {
    case Clash::OutputIsInput:
        return tr_export("the mockup of %1 would replace the %2 %3")
                .arg(listed_together(products), problem.input_kind, problem.input);
    case Clash::SharedOutput:
        // Two products read "both", more read "all"; only the shared path's file name is shown,
        // the products telling which folder.
        return (products.size() == 2 ? tr_export("the mockups of %1 would both be named %2")
                                     : tr_export("the mockups of %1 would all be named %2"))
                .arg(listed_together(products), QFileInfo(problem.path).fileName());
    case Clash::ReportIsInput:
        return tr_export("the report would replace the %1 %2")
                .arg(problem.input_kind, problem.input);
    case Clash::ReportIsOutput:
        return tr_export("the report would replace the mockup of %1 (%2)")
                .arg(listed_together(products), problem.path);
    }
    // Keeps every path returning a value; each of the four Clash values returns inside the switch.
    return {};
}

} // namespace

QString file_system_path(const QString &path)
{
    // A fresh Resolver each call, so nothing cached earlier hides a change on disk.
    Resolver resolver;
    return resolver.file(path);
}

QStringList file_names(const QStringList &products, const QString &suffix, Naming naming)
{
    QStringList names;
    names.reserve(products.size());
    for (const QString &product : products)
        names.append(mockup::output_file_name(product, suffix));
    if (naming == Naming::Plain)
        return names;

    // A name given to one product only is final and reserved in `taken`; only positions whose
    // plain name repeats are renamed below.
    QHash<QString, int> count;
    for (const QString &name : names)
        ++count[name];
    QSet<QString> taken;
    QList<int> shared;
    for (int i = 0; i < names.size(); ++i) {
        if (count.value(names.at(i)) == 1)
            taken.insert(names.at(i));
        else
            shared.append(i);
    }
    if (shared.isEmpty())
        return names;

    QList<NameParts> parts;
    parts.reserve(products.size());
    for (const QString &product : products)
        parts.append(parts_of(product));
    // Gives each product of `group` the name `make` makes for it where no other product of the
    // group would have the same and no product has it already; returns the products left over.
    const auto settle = [&](const QList<int> &group, const auto &make) {
        // Counted before any name is given, so two products that would make the same name both
        // fall through instead of the first one winning.
        QHash<QString, int> made;
        for (const int i : group)
            ++made[make(i)];
        QList<int> left;
        for (const int i : group) {
            const QString name = make(i);
            // A name that is another product's final name is refused too: with a.jpg, a.png and
            // a_jpg.jpg, a.jpg's "a_jpg_mockup.jpg" is a_jpg.jpg's plain name, so a.jpg goes on to
            // the folder step while a.png gets "a_png_mockup.jpg".
            if (made.value(name) == 1 && !taken.contains(name)) {
                names[i] = name;
                taken.insert(name);
            } else {
                left.append(i);
            }
        }
        return left;
    };
    const auto with_extension = [&](int i) {
        return name_from({ parts.at(i).stem, parts.at(i).extension }, suffix);
    };
    const auto with_folder = [&](int i) {
        return name_from({ parts.at(i).stem, parts.at(i).extension, parts.at(i).folder }, suffix);
    };
    // Extension first, then extension and folder for those still left; each step's names join
    // `taken`, so the order decides which product keeps the shorter name.
    const QList<int> left = settle(settle(shared, with_extension), with_folder);
    for (const int i : left) {
        // The lowest free number, given in the products' order: two x/tee.jpg in different places
        // get "tee_jpg_x_1_mockup.jpg" and "tee_jpg_x_2_mockup.jpg".
        for (int number = 1;; ++number) {
            const QString name = name_from({ parts.at(i).stem, parts.at(i).extension,
                                             parts.at(i).folder, QString::number(number) },
                                           suffix);
            if (!taken.contains(name)) {
                names[i] = name;
                taken.insert(name);
                break;
            }
        }
    }
    return names;
}

QStringList file_stems(const QStringList &products, const QString &suffix, Naming naming)
{
    // Every name file_names() gives ends in the suffix and the extension.
    const QString end = QLatin1Char('_') + suffix + QStringLiteral(".jpg");
    // With suffix "mockup" the end is "_mockup.jpg", 11 characters, so "tee_jpg_red_mockup.jpg"
    // becomes "tee_jpg_red".
    QStringList stems = file_names(products, suffix, naming);
    for (QString &name : stems)
        name.chop(end.size());
    return stems;
}

Plan plan_outputs(const QStringList &products, const QString &output_dir, const QString &suffix,
                  Naming naming, const RunFiles &files)
{
    const QStringList names = file_names(products, suffix, naming);
    QList<Output> outputs;
    outputs.reserve(products.size());
    // One Output per product with no preset, so plan_files' outputs and problems follow
    // `products`.
    for (int i = 0; i < products.size(); ++i)
        outputs.append({ products.at(i), {}, names.at(i) });
    return plan_files(outputs, output_dir, files);
}

Plan plan_files(const QList<Output> &outputs, const QString &output_dir, const RunFiles &files)
{
    Plan plan;
    Resolver resolver;
    Inputs inputs;
    // Photos, then logos, then the project file, since Inputs keeps the first kind given for a
    // file listed more than once.
    for (const QString &photo : files.photos)
        inputs.add(resolver, photo, tr_export("product photo"));
    for (const QString &logo : files.logos)
        inputs.add(resolver, logo, tr_export("logo"));
    inputs.add(resolver, files.project, tr_export("project file"));

    // An empty output folder is the current folder, as absolute_uncleaned treats an empty path.
    const QDir folder(output_dir.isEmpty() ? QDir::currentPath() : output_dir);
    // The folder is resolved once; each name is joined to that resolved folder, so a preset name
    // with a subfolder ("web/x.jpg") has that subfolder resolved by file() too.
    const QString folder_key = resolver.folder(folder.path());
    QStringList keys;
    QHash<QString, QList<int>> by_key;
    bool with_presets = false;
    for (int i = 0; i < outputs.size(); ++i) {
        const QString &name = outputs.at(i).name;
        with_presets = with_presets || !outputs.at(i).preset.isEmpty();
        // The path shown and returned is the folder as given plus the name; the resolved key is
        // used only to compare.
        plan.outputs.append(folder.filePath(name));
        keys.append(resolver.file(joined(folder_key, name)));
        // Positions grouped by resolved key, so two names that reach one file through a link or
        // ".." fall into one group.
        by_key[keys.last()].append(i);
    }
    const auto products_at = [&](const QList<int> &positions) {
        QStringList at;
        for (const int i : positions)
            at.append(outputs.at(i).product);
        return at;
    };
    const auto presets_at = [&](const QList<int> &positions) {
        QStringList at;
        // Stays empty when no output has a preset, so a plain run's problems carry no preset list
        // and their lines show no "(preset)".
        if (with_presets)
            for (const int i : positions)
                at.append(outputs.at(i).preset);
        return at;
    };

    // Each output path once, at its first product.
    for (int i = 0; i < keys.size(); ++i) {
        const QList<int> &sharing = by_key[keys.at(i)];
        // Each group is reported once, at its first position, so problems follow the outputs'
        // order.
        if (sharing.first() != i)
            continue;
        if (sharing.size() > 1)
            plan.problems.append({ Clash::SharedOutput,
                                   plan.outputs.at(i),
                                   products_at(sharing),
                                   {},
                                   {},
                                   presets_at(sharing) });
        // A group that shares a path and also lands on an input gives two problems.
        if (const auto input = inputs.find(keys.at(i)))
            plan.problems.append({ Clash::OutputIsInput, plan.outputs.at(i), products_at(sharing),
                                   input->path, input->kind, presets_at(sharing) });
    }

    // The report is matched against inputs first, then an output's resolved key, then by identity
    // with outputs already on disk; it gives at most one problem.
    if (!files.report.isEmpty()) {
        const QString report_key = resolver.file(files.report);
        if (const auto input = inputs.find(report_key)) {
            plan.problems.append(
                    { Clash::ReportIsInput, files.report, {}, input->path, input->kind });
        } else if (const auto output = by_key.constFind(report_key); output != by_key.constEnd()) {
            plan.problems.append({ Clash::ReportIsOutput,
                                   plan.outputs.at(output->first()),
                                   products_at(*output),
                                   {},
                                   {},
                                   presets_at(*output) });
        } else if (const auto identity = identity_of(report_key)) {
            // The report over an existing mockup of the run under another name of the same file.
            for (int i = 0; i < keys.size(); ++i) {
                // An output that does not exist yet has no identity and never equals the report's.
                if (identity_of(keys.at(i)) == identity) {
                    const QList<int> &sharing = by_key[keys.at(i)];
                    plan.problems.append({ Clash::ReportIsOutput,
                                           plan.outputs.at(i),
                                           products_at(sharing),
                                           {},
                                           {},
                                           presets_at(sharing) });
                    break;
                }
            }
        }
    }
    return plan;
}

QString problems_message(const QList<Problem> &problems, int listed)
{
    if (problems.isEmpty())
        return {};
    QString message = tr_export("Exporting would overwrite files it reads or writes:");
    // At least one line is listed even when `listed` is zero or less; 9 problems with `listed` 6
    // give 6 lines and "and 3 more.".
    const int shown = int(std::min<qsizetype>(problems.size(), std::max(1, listed)));
    for (int i = 0; i < shown; ++i)
        message += QStringLiteral("\n  ") + problem_line(problems.at(i));
    if (problems.size() > shown)
        message += QStringLiteral("\n  ") + tr_export("and %1 more.").arg(problems.size() - shown);
    return message;
}

namespace {

// The files of `written` under `presets`, named with `naming`; `names` gets each product's.
QList<Output> preset_files(const QStringList &written, const QList<OutputPreset> &presets,
                           double export_scale, const QString &suffix, Naming naming,
                           QHash<QString, QStringList> *names)
{
    // Stems come from all the written products together, so KeepApart settles shared names across
    // the whole list before each preset builds its names from them.
    const QStringList stems = file_stems(written, suffix, naming);
    QList<Output> outputs;
    for (int i = 0; i < written.size(); ++i) {
        // The photo's header gives its size, from which preset_geometry finds each preset's canvas
        // at the export scale for the file name.
        const std::optional<QSize> photo = imaging::dimensions(written.at(i));
        if (!photo)
            continue;
        QStringList files;
        for (const OutputPreset &preset : presets) {
            const preset_geometry::Geometry geometry
                    = preset_geometry::of(preset, *photo, export_scale);
            files.append(preset_geometry::file_name(preset, stems.at(i), suffix, geometry.canvas));
            // One Output per product and preset, product by product, so plan_files reports
            // problems in that order.
            outputs.append({ written.at(i), preset.name, files.last() });
        }
        if (names)
            names->insert(written.at(i), files);
    }
    return outputs;
}

} // namespace

namespace {

// The products of `products` that have boxes: the others write nothing.
QStringList written_products(const Project &project, const QStringList &products)
{
    QStringList written;
    for (const QString &product : products)
        if (!project.placements.value(product).isEmpty())
            written.append(product);
    return written;
}

// The verdict on a run whose `plan` has problems. Where every problem is products sharing a name
// and the run was named plainly, `plan_apart` names it apart and says whether that mends them.
Verdict refused(const Plan &plan, Naming naming, const std::function<Plan()> &plan_apart)
{
    Verdict verdict;
    QList<Problem> shown = plan.problems;
    // Only SharedOutput problems can be mended by other names; a clash with an input or the report
    // cannot.
    const bool only_shared
            = std::all_of(plan.problems.begin(), plan.problems.end(),
                          [](const Problem &p) { return p.clash == Clash::SharedOutput; });
    // Under KeepApart, or with any other clash, no second plan is made and can_keep_apart stays
    // false.
    if (naming == Naming::Plain && only_shared) {
        const Plan apart = plan_apart();
        verdict.can_keep_apart = apart.problems.isEmpty();
        // Names kept apart that would meet a file of the run: said too, so the user sees why
        // they are not offered.
        shown += apart.problems;
    }
    verdict.message = problems_message(shown);
    return verdict;
}

// The logo list's files and their variants' files: all read by the run.
QStringList logo_files(const Project &project)
{
    // Every logo and each non-empty variant file, duplicates included; Inputs keeps only the first
    // of any repeat.
    QStringList files = project.logo_paths;
    for (const LogoVariants &variants : project.logo_variants) {
        for (const QString *path : { &variants.for_light_garments, &variants.for_dark_garments,
                                     &variants.single_colour }) {
            if (!path->isEmpty())
                files.append(*path);
        }
    }
    return files;
}

} // namespace

Verdict check_preset_export(const Project &project, const QStringList &products,
                            const QList<OutputPreset> &presets, const QString &output_dir,
                            const QString &suffix, Naming naming, const QString &project_file,
                            const QString &report)
{
    // Only products with boxes are named, so products without boxes take no part in KeepApart's
    // folders and numbers.
    const QStringList written = written_products(project, products);
    const RunFiles files { project.shirt_paths, logo_files(project), project_file, report };
    QHash<QString, QStringList> names;
    const Plan plan = plan_files(
            preset_files(written, presets, project.export_scale, suffix, naming, &names),
            output_dir, files);
    if (!plan.problems.isEmpty())
        return refused(plan, naming, [&] {
            return plan_files(preset_files(written, presets, project.export_scale, suffix,
                                           Naming::KeepApart, nullptr),
                              output_dir, files);
        });
    Verdict verdict;
    // `names` stays empty on a preset run; each product's files are in preset_names instead.
    verdict.preset_names = names;
    verdict.outputs = plan.outputs;
    return verdict;
}

Verdict check_export(const Project &project, const QStringList &products, const QString &output_dir,
                     const QString &suffix, Naming naming, const QString &project_file,
                     const QString &report)
{
    const QStringList written = written_products(project, products);
    const RunFiles files { project.shirt_paths, logo_files(project), project_file, report };
    const Plan plan = plan_outputs(written, output_dir, suffix, naming, files);
    if (!plan.problems.isEmpty())
        return refused(plan, naming, [&] {
            return plan_outputs(written, output_dir, suffix, Naming::KeepApart, files);
        });
    Verdict verdict;
    // Named again because the plan holds full paths; with the same products, suffix and naming
    // these are the names plan_outputs used.
    const QStringList names = file_names(written, suffix, naming);
    for (int i = 0; i < written.size(); ++i)
        verdict.names.insert(written.at(i), names.at(i));
    verdict.outputs = plan.outputs;
    return verdict;
}

} // namespace output_names
