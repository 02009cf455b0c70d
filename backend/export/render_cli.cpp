/*
 * Turns tarvolin-render's command line into Options and, once a project is read, into the settings
 * and product list a run uses. parse_arguments checks each option as it reads it: the shard
 * through parse_shard, --only through is_valid_glob, and the suffix without products.
 * resolve_settings then fills in whatever the command line left out from the project's export
 * settings, clamped to the dialog's ranges, and checks the suffix against the photos.
 * selected_products applies the shard first and then the glob. output_names checks the names for
 * every shard's products at once, so runs on separate machines reach the same verdict.
 */
#include "export/render_cli.h"

#include "common/app_config.h"
#include "export/mockup_geometry.h"
#include "export/output_names.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace render_cli {

namespace {

// Converts the UTF-8 text to a QString with no translation lookup; its %1 placeholders work as
// with any QString.
QString tr(const char *text)
{
    return QString::fromUtf8(text);
}

// The option's name and its value, from "--name=value" or "--name value"; `*index` moves past
// what was used. No value when the option has none.
std::optional<QString> take_value(const QStringList &arguments, qsizetype *index,
                                  const QString &name, const QString &inline_value, bool has_inline,
                                  QString *error)
{
    // The inline part is used even when empty, so "--out=" gives an empty value, which the options
    // refuse where it matters. Otherwise the next argument is taken whatever it looks like, so
    // "--out -x" names a folder "-x". At the end of the list, *error is set and *index is left
    // unchanged.
    if (has_inline)
        return inline_value;
    if (*index + 1 >= arguments.size()) {
        *error = tr("option '%1' needs a value").arg(name);
        return std::nullopt;
    }
    ++*index;
    return arguments.at(*index);
}

} // namespace

std::optional<std::pair<int, int>> parse_shard(const QString &text, QString *error)
{
    // One to six digits on each side, so toInt below cannot overflow; signs, spaces and "2/ 8" do
    // not match.
    static const QRegularExpression form(QStringLiteral("^([0-9]{1,6})/([0-9]{1,6})$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch()) {
        *error = tr("--shard takes K/N, two whole numbers such as 2/8, not '%1'").arg(text);
        return std::nullopt;
    }
    const int k = match.captured(1).toInt();
    const int n = match.captured(2).toInt();
    // K counts from 1: "2/8" gives (2, 8), while "0/3", "4/3" and "1/0" are refused.
    if (n < 1 || k < 1 || k > n) {
        *error = tr("--shard K/N needs 1 <= K <= N, not '%1'").arg(text);
        return std::nullopt;
    }
    return std::pair { k, n };
}

// Sets *error and returns false for an empty pattern, a '/', or a '[' that is never closed.
bool is_valid_glob(const QString &glob, QString *error)
{
    if (glob.isEmpty()) {
        *error = tr("--only needs a pattern such as '*.jpg'");
        return false;
    }
    // Matching sees only the file name (matches_glob), so a '/' could never match; the pattern is
    // refused rather than silently selecting nothing.
    if (glob.contains(QLatin1Char('/'))) {
        *error = tr("--only matches file names, so its pattern cannot contain '/': '%1'").arg(glob);
        return false;
    }
    // A bracket that is never closed would silently match a literal '['.
    int open = -1;
    // open holds the position of a '[' still waiting for its ']'. A ']' directly after '[' or
    // after "[!" is a member of the set, not its end. So "[]a]" closes at its last character,
    // while "[!]" and "a[b" stay open and are refused.
    for (int i = 0; i < glob.size(); ++i) {
        if (open < 0 && glob.at(i) == QLatin1Char('[')) {
            open = i;
        } else if (open >= 0 && glob.at(i) == QLatin1Char(']') && i > open + 1
                   && !(i == open + 2 && glob.at(open + 1) == QLatin1Char('!'))) {
            open = -1;
        }
    }
    // Any other pattern that cannot be converted to a valid regex is refused with the same
    // message.
    const QRegularExpression regex(QRegularExpression::wildcardToRegularExpression(glob));
    if (open >= 0 || !regex.isValid()) {
        *error = tr("--only pattern '%1' has a '[' that is not closed").arg(glob);
        return false;
    }
    return true;
}

// Matches against the file name without its folder: "*.jpg" matches "/photos/tee.jpg", and "tee"
// does not.
bool matches_glob(const QString &glob, const QString &path)
{
    const QRegularExpression regex(QRegularExpression::wildcardToRegularExpression(glob));
    return regex.match(QFileInfo(path).fileName()).hasMatch();
}

// Positions, counted from 0, that are shard_index - 1 modulo shard_count: ten products with 2/4
// give 1, 5 and 9. A shard index above the product count gives none.
QList<int> shard_positions(int product_count, int shard_index, int shard_count)
{
    QList<int> positions;
    for (int i = shard_index - 1; i < product_count; i += shard_count)
        positions.append(i);
    return positions;
}

// Shard positions are counted among all the project's products before --only filters them, so a
// product's shard does not depend on the glob. With 2/2 and --only=*.png, a PNG at position 0
// belongs to shard 1, not 2.
QStringList selected_products(const Project &project, const Options &options)
{
    QStringList products;
    const QList<int> positions = shard_positions(int(project.shirt_paths.size()),
                                                 options.shard_index, options.shard_count);
    for (const int position : positions) {
        const QString &product = project.shirt_paths.at(position);
        if (options.only_glob.isEmpty() || matches_glob(options.only_glob, product))
            products.append(product);
    }
    return products;
}

// Reads the arguments in order and stops at the first bad one, with *error set. A later value for
// a single-valued option replaces an earlier one; --preset instead collects its values and refuses
// repeats.
std::optional<Options> parse_arguments(const QStringList &arguments, QString *error)
{
    Options options;
    // Records an earlier --overwrite, so a following --skip-existing is refused.
    bool overwrite_given = false;
    bool options_end = false;
    QStringList positional;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        // Anything not starting with '-', a lone "-", and everything after "--" is positional. So
        // "-- -odd.tarvolin" names a project whose name begins with '-'.
        if (options_end || !argument.startsWith(QLatin1Char('-')) || argument == u"-") {
            positional.append(argument);
            continue;
        }
        if (argument == u"--") {
            options_end = true;
            continue;
        }
        QString name = argument;
        QString inline_value;
        bool has_inline = false;
        // Only long options split at the first '=': "--out=a=b" gives the value "a=b".
        if (argument.startsWith(u"--")) {
            const qsizetype equals = argument.indexOf(QLatin1Char('='));
            if (equals > 0) {
                name = argument.left(equals);
                inline_value = argument.mid(equals + 1);
                has_inline = true;
            }
        } else if (argument.size() > 2) {
            // "-j2", "-oDIR"
            name = argument.left(2);
            inline_value = argument.mid(2);
            has_inline = true;
        }
        // May move i past the next argument, so each branch calls it only when its option takes a
        // value.
        const auto value = [&]() {
            return take_value(arguments, &i, name, inline_value, has_inline, error);
        };
        // Refuses a value given to a flag: "--quiet=yes" fails, and so does "-qV", which is read
        // as "-q" with the value "V", since short flags cannot be combined.
        const auto flag = [&]() {
            if (has_inline) {
                *error = tr("option '%1' takes no value").arg(name);
                return false;
            }
            return true;
        };

        if (name == u"--help" || name == u"-h") {
            if (!flag())
                return std::nullopt;
            options.help = true;
        } else if (name == u"--version" || name == u"-V") {
            if (!flag())
                return std::nullopt;
            options.version = true;
        } else if (name == u"--quiet" || name == u"-q") {
            if (!flag())
                return std::nullopt;
            options.quiet = true;
        } else if (name == u"--overwrite") {
            if (!flag())
                return std::nullopt;
            options.skip_existing = false;
            overwrite_given = true;
        } else if (name == u"--skip-existing") {
            if (!flag())
                return std::nullopt;
            if (overwrite_given) {
                *error = tr("--overwrite and --skip-existing cannot be used together");
                return std::nullopt;
            }
            options.skip_existing = true;
        } else if (name == u"--distinct-names") {
            if (!flag())
                return std::nullopt;
            options.distinct_names = true;
        } else if (name == u"--out" || name == u"-o") {
            const auto v = value();
            if (!v)
                return std::nullopt;
            if (v->isEmpty()) {
                *error = tr("--out needs a folder");
                return std::nullopt;
            }
            options.out_dir = *v;
        } else if (name == u"--scale") {
            const auto v = value();
            if (!v)
                return std::nullopt;
            bool ok = false;
            const double scale = v->trimmed().toDouble(&ok);
            // Written as a negated range test so that NaN, which fails every comparison, is
            // refused as well.
            if (!ok || !(scale >= MIN_SCALE && scale <= MAX_SCALE)) {
                *error = tr("--scale must be a number from %1 to %2, not '%3'")
                                 .arg(QString::number(MIN_SCALE, 'f', 1),
                                      QString::number(MAX_SCALE, 'f', 1), *v);
                return std::nullopt;
            }
            options.scale = scale;
        } else if (name == u"--quality") {
            const auto v = value();
            if (!v)
                return std::nullopt;
            bool ok = false;
            const int quality = v->trimmed().toInt(&ok);
            if (!ok || quality < MIN_QUALITY || quality > MAX_QUALITY) {
                *error = tr("--quality must be a whole number from %1 to %2, not '%3'")
                                 .arg(MIN_QUALITY)
                                 .arg(MAX_QUALITY)
                                 .arg(*v);
                return std::nullopt;
            }
            options.quality = quality;
        } else if (name == u"--suffix") {
            const auto v = value();
            if (!v)
                return std::nullopt;
            // Checked against the products once the project is read, as the dialog checks it.
            const QString suffix = mockup::effective_suffix(*v);
            // Only the effective form is checked here, against no products. The text as typed is
            // stored, and effective_suffix is applied again in resolve_settings.
            if (const auto problem = mockup::suffix_problem(suffix, {})) {
                *error = *problem;
                return std::nullopt;
            }
            options.suffix = *v;
        } else if (name == u"--only") {
            const auto v = value();
            if (!v || !is_valid_glob(*v, error))
                return std::nullopt;
            options.only_glob = *v;
        } else if (name == u"--shard") {
            const auto v = value();
            if (!v)
                return std::nullopt;
            // parse_shard writes its own message into *error.
            const auto shard = parse_shard(*v, error);
            if (!shard)
                return std::nullopt;
            options.shard_index = shard->first;
            options.shard_count = shard->second;
        } else if (name == u"--jobs" || name == u"-j") {
            const auto v = value();
            if (!v)
                return std::nullopt;
            bool ok = false;
            const int jobs = v->trimmed().toInt(&ok);
            if (!ok || jobs < 1 || jobs > MAX_JOBS) {
                *error = tr("--jobs must be a whole number from 1 to %1, not '%2'")
                                 .arg(MAX_JOBS)
                                 .arg(*v);
                return std::nullopt;
            }
            options.jobs = jobs;
        } else if (name == u"--preset") {
            const auto v = value();
            if (!v)
                return std::nullopt;
            if (v->isEmpty()) {
                *error = tr("--preset needs a preset's name");
                return std::nullopt;
            }
            // Names are compared exactly as given.
            if (options.presets.contains(*v)) {
                *error = tr("--preset '%1' is given twice").arg(*v);
                return std::nullopt;
            }
            options.presets.append(*v);
        } else if (name == u"--list-presets") {
            if (!flag())
                return std::nullopt;
            options.list_presets = true;
        } else if (name == u"--report") {
            const auto v = value();
            if (!v)
                return std::nullopt;
            if (v->isEmpty()) {
                *error = tr("--report needs a file name");
                return std::nullopt;
            }
            options.report_path = *v;
        } else if (name == u"--proof") {
            const auto v = value();
            if (!v)
                return std::nullopt;
            if (v->isEmpty()) {
                *error = tr("--proof needs a file name");
                return std::nullopt;
            }
            options.proof_path = *v;
        } else {
            *error = tr("unknown option '%1'").arg(name);
            return std::nullopt;
        }
    }
    // Help and version need no project, and --list-presets without a project lists only the
    // built-in presets. Every other run needs exactly one positional argument.
    if (options.help || options.version || (options.list_presets && positional.isEmpty()))
        return options;
    if (positional.isEmpty()) {
        *error = tr("no project given");
        return std::nullopt;
    }
    // Two positionals "a" and "b" give "one project at a time, not 2: 'a', 'b'".
    if (positional.size() > 1) {
        *error = tr("one project at a time, not %1: '%2'")
                         .arg(positional.size())
                         .arg(positional.join(QStringLiteral("', '")));
        return std::nullopt;
    }
    options.project_path = positional.first();
    return options;
}

std::optional<RunSettings> resolve_settings(const Project &project, const Options &options,
                                            QString *error)
{
    RunSettings settings;
    // The dialog's field holds two decimals and keeps a value within its range.
    const double scale
            = std::clamp(options.scale.value_or(project.export_scale), MIN_SCALE, MAX_SCALE);
    settings.scale = QString::number(scale, 'f', 2).toDouble();
    settings.quality = std::clamp(options.quality.value_or(project.export_quality), MIN_QUALITY,
                                  MAX_QUALITY);
    // The command line's suffix replaces the project's; either passes through effective_suffix
    // before the check.
    settings.suffix = mockup::effective_suffix(options.suffix.value_or(project.export_suffix));
    // Unlike in parse_arguments, the suffix is checked here against the project's photos.
    if (const auto problem = mockup::suffix_problem(settings.suffix, project.shirt_paths)) {
        *error = *problem;
        return std::nullopt;
    }
    // The presets named on the command line, or else those the project's export has ticked.
    const QStringList names = options.presets.isEmpty() ? project.chosen_presets : options.presets;
    for (const QString &name : names) {
        const std::optional<OutputPreset> preset
                = output_preset::find(name, project.output_presets);
        // Any name that is not among the project's output presets, as output_preset::find looks
        // them up, fails the whole run.
        if (!preset) {
            *error = tr("there is no preset '%1' (see --list-presets)").arg(name);
            return std::nullopt;
        }
        settings.presets.append(*preset);
    }
    return settings;
}

std::optional<output_names::Verdict> output_names(const Project &project, const Options &options,
                                                  const RunSettings &settings, QString *error)
{
    // Reset to 1/1 so the name check covers every product the glob selects, not just this shard's.
    // A name clash between two shards is then refused on both machines, even though each writes
    // only its own half.
    Options every_shard = options;
    every_shard.shard_index = 1;
    every_shard.shard_count = 1;
    const output_names::Naming naming = options.distinct_names ? output_names::Naming::KeepApart
                                                               : output_names::Naming::Plain;
    const QStringList products = selected_products(project, every_shard);
    // With presets, the check covers each preset's outputs; without them, the plain mockups.
    // Either way the project, the output folder and the report path take part.
    const output_names::Verdict verdict = settings.presets.isEmpty()
            ? output_names::check_export(project, products, options.out_dir, settings.suffix,
                                         naming, options.project_path, options.report_path)
            : output_names::check_preset_export(project, products, settings.presets,
                                                options.out_dir, settings.suffix, naming,
                                                options.project_path, options.report_path);
    // An empty message means the names are usable and nothing needs to be refused.
    if (verdict.message.isEmpty())
        return verdict;
    *error = verdict.message + QLatin1Char('\n') + tr("Nothing was written.");
    // When the verdict says the clash can be kept apart, the hint about --distinct-names follows,
    // with the suffix filled into the example name.
    if (verdict.can_keep_apart)
        *error += QLatin1Char(' ')
                + tr("With --distinct-names, products that share a name get their file type in "
                     "their mockups' names ({photo}_{type}_%1.jpg).")
                          .arg(settings.suffix);
    return std::nullopt;
}

// Gives one tab-separated line per preset, built-ins first and then the project's own, each with
// its format's extension in capitals and its sizing. For example, an exact 1200 x 800 preset that
// fits inside reads "1200 x 800 px, fitted inside".
QString presets_text(const QList<OutputPreset> &own)
{
    const auto line = [](const OutputPreset &preset, const QString &whose) {
        QString size;
        switch (preset.sizing) {
        case OutputPreset::Sizing::ExportScale: size = tr("at the export scale"); break;
        case OutputPreset::Sizing::LongestSide:
            size = tr("%1 px on the longest side").arg(preset.longest_side);
            break;
        case OutputPreset::Sizing::Exact:
            size = (preset.fit == OutputPreset::Fit::Inside ? tr("%1 x %2 px, fitted inside")
                                                            : tr("%1 x %2 px, filled"))
                           .arg(preset.width)
                           .arg(preset.height);
            break;
        }
        return QStringLiteral("%1\t%2, %3 (%4)\n")
                .arg(preset.name, output_preset::extension_of(preset.format).toUpper(), size,
                     whose);
    };
    QString text;
    for (const OutputPreset &preset : output_preset::built_in())
        text += line(preset, tr("built in"));
    for (const OutputPreset &preset : own)
        text += line(preset, tr("the project's"));
    return text;
}

QString help_text()
{
    // The raw string keeps the help's layout exactly as written; it has no placeholders to fill.
    return tr(R"(Usage: tarvolin-render PROJECT.tarvolin [OPTION]...
Render the mockups of a saved Tarvolin project as JPEG files, as the window's
export does, without a window.

Settings default to the project's own export settings.
  -o, --out=DIR          write the mockups into DIR (created if missing;
                           default: the current folder)
      --scale=S          scale of the product photos, 0.5 to 4.0
      --quality=Q        JPEG quality, 1 to 100
      --suffix=TEXT      file names become {photo name}_{TEXT}.jpg
      --only=GLOB        only products whose file name matches GLOB
                           (*, ? and [...]; quote it from the shell)
      --shard=K/N        only products whose position in the project, counted
                           from 0, is K-1 modulo N (for many machines)
  -j, --jobs=J           render J products at once (default 1)
      --overwrite        replace mockups already in DIR (the default)
      --skip-existing    leave mockups already in DIR as they are
      --distinct-names   name apart the mockups of products that share a name:
                           a.jpg and a.png give a_jpg_TEXT.jpg and a_png_TEXT.jpg
                           (where that is shared too, the photo's folder follows
                           the type); other products keep {photo name}_{TEXT}.jpg
      --preset=NAME      write the output preset NAME for every product instead
                           of the plain mockup (repeatable; without it, the
                           presets ticked in the project's export, if any)
      --list-presets     print the presets: the built-in ones, and the
                           project's own when a project is given
      --report=FILE      write a JSON summary of the run to FILE
      --proof=FILE.pdf   write the proof sheets (a page per product, with print
                           sizes, positions and resolution) to FILE.pdf
                           instead of rendering mockups
  -q, --quiet            print no progress (failures are still printed)
  -h, --help             print this help and exit
  -V, --version          print the version and exit

Products without boxes are skipped. Files are written whole or not at all.
Every name is checked before anything is written: a run whose mockups would
replace a photo, a logo or the project, or each other (a.jpg and a.png both
give a_TEXT.jpg), or whose report would replace one of these, is refused.
Ctrl+C or SIGTERM stops starting new products; those being rendered finish.

Exit status:
  0    every product written or skipped
  1    some products failed
  2    bad usage, an unreadable project, an unusable output folder, or files
       that would be overwritten (nothing is written)
  130  interrupted (SIGINT)
  143  terminated (SIGTERM)
)");
}

// APP_VERSION comes from common/app_config.h; the trailing newline lets the text be printed as it
// is.
QString version_text()
{
    return tr("tarvolin-render (Tarvolin) %1\n").arg(APP_VERSION);
}

} // namespace render_cli
