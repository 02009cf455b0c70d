/*
 * Turns a Project into indented JSON and back, and loads, saves and repairs project files on disk.
 * to_json writes each path relative to the project file's folder when it lies inside that folder,
 * and from_json turns such paths back into absolute ones against the same folder, so a project
 * folder can move as a whole. from_json counts the bytes' lists and values before parsing, checks
 * the format name and version, then hands each section to one Reader that stops at the first
 * problem and keeps it as a sentence naming the field. load checks the file itself before reading
 * it, and missing_files and relocate_missing find paths that no longer name files and point them
 * at files of the same name under a chosen folder.
 */
#include "model/project_file.h"

#include "model/mockup_names.h"
#include "model/whole_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <cmath>
#include <functional>

#include <sys/stat.h>

namespace project_file {

namespace {

// Looks text up under the "project" translation context, so every message of this file is
// translated from that one context.
QString tr_project(const char *text)
{
    return QCoreApplication::translate("project", text);
}

// The limits of the values the window's own controls can hold.
constexpr double MIN_SCALE = 0.5;
// export_settings checks these bounds only when the file gives a scale; an absent scale keeps the
// Project default of 1.0.
constexpr double MAX_SCALE = 4.0;
// box reads slot numbers only in 1..MAX_SLOT, so zero and negative slots are refused.
constexpr int MAX_SLOT = 1000000;
// Bounds for the product list's thumbnail size, checked by list_settings. The Project default of
// 96 lies inside these bounds and inside the logo bounds below.
constexpr int MIN_PRODUCT_SIZE = 64, MAX_PRODUCT_SIZE = 200;
constexpr int MIN_LOGO_SIZE = 40, MAX_LOGO_SIZE = 120;

// Writes a point or a size as a two-number JSON list, which is the form real_pair reads back.
QJsonArray pair(double a, double b)
{
    return QJsonArray { a, b };
}

// Reads the document's fields, stopping at the first problem, which it keeps as a sentence
// naming the field.
class Reader
{
public:
    // The absolute folder of the project file; every relative path the file stores is resolved
    // against it.
    explicit Reader(QString base_dir) : base_dir_(std::move(base_dir)) { }

    [[nodiscard]] const QString &problem() const { return problem_; }
    [[nodiscard]] bool failed() const { return !problem_.isEmpty(); }

    // Keeps only the first problem, so a later failure reported while unwinding never replaces the
    // sentence naming the field that failed first. It always returns false, which lets a check end
    // with "return fail(...)".
    bool fail(const QString &problem)
    {
        if (problem_.isEmpty())
            problem_ = problem;
        return false;
    }

    // A value of `object[key]` of the expected kind; absent keys leave `out` as it is.
    bool string(const QJsonObject &object, const QString &key, const QString &where, QString &out)
    {
        // An absent key leaves out untouched, so the caller's starting value acts as the default.
        // A present key holding a number, null or list is a problem, not a default.
        const QJsonValue value = object.value(key);
        if (value.isUndefined())
            return true;
        if (!value.isString())
            return fail(tr_project("%1 must be text").arg(where));
        out = value.toString();
        return true;
    }

    bool integer(const QJsonValue &value, const QString &where, int low, int high, int &out)
    {
        if (value.isUndefined())
            return true;
        // The NaN fallback makes any non-number also fail the isfinite test. Example: 2.5 fails
        // the floor test, while 3.0 passes and becomes 3. With low 1 and high 100, the value 0
        // fails with "must lie between 1 and 100, not 0".
        const double number = value.toDouble(std::nan(""));
        if (!value.isDouble() || !std::isfinite(number) || std::floor(number) != number)
            return fail(tr_project("%1 must be a whole number").arg(where));
        if (number < low || number > high)
            return fail(tr_project("%1 must lie between %2 and %3, not %4")
                                .arg(where)
                                .arg(low)
                                .arg(high)
                                .arg(number));
        // The range check above keeps number within int's bounds, so this conversion cannot
        // overflow.
        out = int(number);
        return true;
    }

    // Unlike integer and string, real treats an absent value as a problem. Callers that allow
    // absence test for it before calling.
    bool real(const QJsonValue &value, const QString &where, double &out)
    {
        if (!value.isDouble() || !std::isfinite(value.toDouble()))
            return fail(tr_project("%1 must be a finite number").arg(where));
        out = value.toDouble();
        return true;
    }

    bool real_pair(const QJsonValue &value, const QString &where, double &a, double &b)
    {
        // toArray on a non-array gives an empty list, so the isArray test decides the message. A
        // list of one or three numbers fails the size test.
        const QJsonArray array = value.toArray();
        if (!value.isArray() || array.size() != 2)
            return fail(tr_project("%1 must be a pair of numbers").arg(where));
        // Short-circuits: if the first number fails, the second is not read, and the single
        // problem names where.
        return real(array.at(0), where, a) && real(array.at(1), where, b);
    }

    // One more path named by the file; false past MAX_PATHS.
    bool count_path()
    {
        // paths_ counts every path named anywhere in the file: lists, box logos, variants and
        // per-product entries. The limit therefore bounds the whole file, not one list.
        if (++paths_ <= MAX_PATHS)
            return true;
        return fail(tr_project("the project names more than %1 files in all, more than any "
                               "project")
                            .arg(MAX_PATHS));
    }

    // A list of at most `most` file paths, each named once; `items` says what they are.
    bool path_list(const QJsonObject &object, const QString &key, const QString &where,
                   const QString &items, int most, QStringList &out)
    {
        const QJsonValue value = object.value(key);
        if (value.isUndefined())
            return true;
        if (!value.isArray())
            return fail(tr_project("%1 must be a list of file paths").arg(where));
        const QJsonArray array = value.toArray();
        if (array.size() > most)
            return fail(tr_project("%1 has %2 %3, more than the %4 a project can hold")
                                .arg(where)
                                .arg(array.size())
                                .arg(items)
                                .arg(most));
        // Duplicates are compared after resolving. For example, "a.jpg" and "./a.jpg" under one
        // folder resolve to the same absolute path, so the second is refused as named twice.
        QSet<QString> seen;
        for (const QJsonValue &entry : array) {
            // The entry is counted before it is checked, so an entry that then fails still counts
            // toward MAX_PATHS; either way the first failure ends reading.
            if (!count_path())
                return false;
            if (!entry.isString() || entry.toString().isEmpty())
                return fail(tr_project("%1 must be a list of file paths").arg(where));
            const QString path = resolved_path(entry.toString(), base_dir_);
            if (seen.contains(path))
                return fail(tr_project("%1 names %2 twice").arg(where, path));
            seen.insert(path);
            out.append(path);
        }
        return true;
    }

    bool box(const QJsonValue &value, const QString &where, PlacementData &out)
    {
        if (!value.isObject())
            return fail(tr_project("%1 must be an object").arg(where));
        const QJsonObject object = value.toObject();
        // Reset first so that a record which fails leaves no slot from an earlier use of out.
        out.slot_id = 0;
        // The slot is the only key here refused when absent, because integer alone would leave an
        // absent slot at 0.
        if (!object.contains(QLatin1String("slot")))
            return fail(tr_project("%1 has no slot").arg(where));
        if (!integer(object.value(QLatin1String("slot")), where + QLatin1String(": slot"), 1,
                     MAX_SLOT, out.slot_id))
            return false;
        double x = 0, y = 0, w = 0, h = 0;
        if (!real_pair(object.value(QLatin1String("center")), where + QLatin1String(": center"), x,
                       y)
            || !real_pair(object.value(QLatin1String("size")), where + QLatin1String(": size"), w,
                          h))
            return false;
        // Only positive sizes pass. The center may be any finite point, including negative ones.
        if (w <= 0 || h <= 0)
            return fail(
                    tr_project("%1: size must be positive, not %2 by %3").arg(where).arg(w).arg(h));
        out.center = QPointF(x, y);
        out.size = QSizeF(w, h);
        // Rotation defaults to zero when absent and is then folded by sensible_rotation, so an
        // angle of many turns is brought back into range.
        out.rotation = 0.0;
        if (object.contains(QLatin1String("rotation"))
            && !real(object.value(QLatin1String("rotation")), where + QLatin1String(": rotation"),
                     out.rotation))
            return false;
        out.rotation = sensible_rotation(out.rotation);
        QString logo;
        if (!string(object, QStringLiteral("logo"), where + QLatin1String(": logo"), logo))
            return false;
        // A box's logo counts toward MAX_PATHS only when it names one. An empty or absent logo
        // leaves logo_path empty, and to_json writes that back as empty text.
        if (!logo.isEmpty() && !count_path())
            return false;
        out.logo_path = logo.isEmpty() ? QString() : resolved_path(logo, base_dir_);
        // print, corners and variant are read in this order and stop at the first failure, so the
        // kept problem names the first bad key.
        return print(object.value(QLatin1String("print")), where + QLatin1String(": print"),
                     out.print)
                && corners(object.value(QLatin1String("corners")),
                           where + QLatin1String(": corners"), out.corners)
                && variant_pin(object, where + QLatin1String(": variant"), out.variant);
    }

    // Which variant of its logo a box prints; absent means Automatic.
    bool variant_pin(const QJsonObject &object, const QString &where, VariantPin &out)
    {
        // Starting from Automatic's name means an absent "variant" key reads as Automatic. This
        // matches to_json, which writes the key only for a pin other than Automatic.
        QString name = variant_pin_name(VariantPin::Automatic);
        if (!string(object, QStringLiteral("variant"), where, name))
            return false;
        const std::optional<VariantPin> known = variant_pin_named(name);
        if (!known)
            return fail(tr_project("%1 must be \"Automatic\", \"Light\" or \"Dark\", not \"%2\"")
                                .arg(where, name));
        out = *known;
        return true;
    }

    // The logos' variants: absent means none. Each names a logo of the logo list, once.
    bool logo_variants(const QJsonObject &root, const QStringList &logos, LogoVariantMap &out)
    {
        // Takes the logo list already read, so from_json must read "logos" first. Each entry's
        // logo is resolved and must be one of that list's paths.
        const QJsonValue value = root.value(QLatin1String("logo_variants"));
        if (value.isUndefined())
            return true;
        if (!value.isArray())
            return fail(tr_project("\"logo_variants\" must be a list"));
        const QJsonArray entries = value.toArray();
        if (entries.size() > MAX_LOGOS)
            return fail(tr_project("\"logo_variants\" has %1 logos, more than the %2 a project "
                                   "can hold")
                                .arg(entries.size())
                                .arg(MAX_LOGOS));
        for (const QJsonValue &entry : entries) {
            // toObject on a non-object gives an empty object whose "logo" is undefined, so the one
            // test below refuses both a non-object and an object without a logo.
            const QJsonObject object = entry.toObject();
            const QJsonValue logo = object.value(QLatin1String("logo"));
            if (!entry.isObject() || !logo.isString() || logo.toString().isEmpty())
                return fail(tr_project("every entry of \"logo_variants\" must name its logo"));
            if (!count_path())
                return false;
            const QString path = resolved_path(logo.toString(), base_dir_);
            if (!logos.contains(path))
                return fail(tr_project("\"logo_variants\" names %1, which is not in the logo list")
                                    .arg(path));
            if (out.contains(path))
                return fail(tr_project("\"logo_variants\" names %1 twice").arg(path));
            const QString where = tr_project("the variants of %1").arg(path);
            LogoVariants variants;
            // Each key points at the field it fills, so one loop reads all three variant files
            // under the same rules.
            const std::pair<const char *, QString *> fields[] = {
                { "for_light_garments", &variants.for_light_garments },
                { "for_dark_garments", &variants.for_dark_garments },
                { "single_colour", &variants.single_colour },
            };
            for (const auto &[key, field] : fields) {
                const QString name = QString::fromLatin1(key);
                QString stored;
                if (!string(object, name, where + QLatin1String(": ") + name, stored))
                    return false;
                // An empty or absent variant is skipped: it is neither counted toward MAX_PATHS
                // nor resolved, so the field stays empty.
                if (stored.isEmpty())
                    continue;
                if (!count_path())
                    return false;
                *field = resolved_path(stored, base_dir_);
            }
            // An entry that names only its logo is refused; to_json never writes such an entry.
            if (variants.is_empty())
                return fail(tr_project("%1 names no variant file").arg(where));
            out.insert(path, variants);
        }
        return true;
    }

    // A corner-pinned box's four corners; absent means the box is its rectangle.
    bool corners(const QJsonValue &value, const QString &where, std::optional<Quad> &out)
    {
        // Reset first, so an absent key leaves the box as its plain rectangle even if out held
        // corners before.
        out.reset();
        if (value.isUndefined())
            return true;
        const QJsonArray array = value.toArray();
        if (!value.isArray() || array.size() != 4)
            return fail(tr_project("%1 must be a list of four pairs of numbers").arg(where));
        Quad quad;
        for (int i = 0; i < 4; ++i) {
            double x = 0, y = 0;
            if (!real_pair(array.at(i), where, x, y))
                return false;
            // Corners are stored in file order. is_convex_quad then refuses a shape that is not
            // convex or crosses itself, before anything reaches out.
            quad[std::size_t(i)] = QPointF(x, y);
        }
        if (!is_convex_quad(quad))
            return fail(tr_project("%1 must make a convex shape that does not cross itself")
                                .arg(where));
        out = quad;
        return true;
    }

    // A box's print settings; absent, or any key of them absent, means the defaults.
    bool print(const QJsonValue &value, const QString &where, PrintSettings &out)
    {
        // Starting from PrintSettings{} makes each absent key keep its default, since string and
        // integer leave absent values as they are.
        out = PrintSettings {};
        if (value.isUndefined())
            return true;
        if (!value.isObject())
            return fail(tr_project("%1 must be an object").arg(where));
        const QJsonObject object = value.toObject();
        // Starting from the default finish's name lets an absent "finish" pass finish_named and
        // keep the default.
        QString finish = finish_name(out.finish);
        if (!string(object, QStringLiteral("finish"), where + QLatin1String(": finish"), finish))
            return false;
        const std::optional<Finish> known = finish_named(finish);
        if (!known)
            return fail(tr_project("%1: finish must be \"Flat\" or \"Fabric\", not \"%2\"")
                                .arg(where, finish));
        out.finish = *known;
        return integer(object.value(QLatin1String("strength")), where + QLatin1String(": strength"),
                       0, 100, out.strength)
                && integer(object.value(QLatin1String("opacity")),
                           where + QLatin1String(": opacity"), 0, 100, out.opacity);
    }

    // Reads the per-product list `key` of `root` (absent means none): a list of at most
    // MAX_PRODUCTS objects, each naming its product once; `read` takes each entry with its
    // product's path resolved.
    bool per_product(const QJsonObject &root, const QString &key,
                     const std::function<bool(const QJsonObject &, const QString &)> &read)
    {
        // The shared frame of "placements", "calibrations" and "garments". It checks absence, list
        // kind, the MAX_PRODUCTS count, each product key and its uniqueness, while read handles
        // only the section's own fields.
        const QJsonValue value = root.value(key);
        if (value.isUndefined())
            return true;
        if (!value.isArray())
            return fail(tr_project("\"%1\" must be a list").arg(key));
        const QJsonArray entries = value.toArray();
        if (entries.size() > MAX_PRODUCTS)
            return fail(tr_project("\"%1\" has %2 products, more than the %3 a project can hold")
                                .arg(key)
                                .arg(entries.size())
                                .arg(MAX_PRODUCTS));
        QSet<QString> named;
        for (const QJsonValue &entry : entries) {
            // As in logo_variants, a non-object becomes an empty object, so one test covers a
            // non-object as well as a missing or empty product.
            const QJsonObject object = entry.toObject();
            const QJsonValue product = object.value(QLatin1String("product"));
            if (!entry.isObject() || !product.isString() || product.toString().isEmpty())
                return fail(tr_project("every entry of \"%1\" must name its product").arg(key));
            if (!count_path())
                return false;
            const QString path = resolved_path(product.toString(), base_dir_);
            if (named.contains(path))
                return fail(tr_project("\"%1\" names %2 twice").arg(key, path));
            named.insert(path);
            // Returning false with no message of its own relies on read having called fail, which
            // already holds the problem.
            if (!read(object, path))
                return false;
        }
        return true;
    }

    // Boxes face two limits: MAX_BOXES_PER_PRODUCT for one product, and MAX_BOXES for the running
    // total boxes_ across every product read so far.
    bool placements(const QJsonObject &root, PlacementStore &out)
    {
        return per_product(
                root, QStringLiteral("placements"),
                [&](const QJsonObject &object, const QString &path) {
                    // Unlike most keys, "boxes" must be present; a product entry without it is
                    // refused.
                    const QJsonValue boxes = object.value(QLatin1String("boxes"));
                    if (!boxes.isArray())
                        return fail(tr_project("the boxes of %1 must be a list").arg(path));
                    QList<PlacementData> records;
                    const QJsonArray array = boxes.toArray();
                    if (array.size() > MAX_BOXES_PER_PRODUCT)
                        return fail(
                                tr_project("%1 has %2 boxes, more than the %3 a product can hold")
                                        .arg(path)
                                        .arg(array.size())
                                        .arg(MAX_BOXES_PER_PRODUCT));
                    // The total grows before any box is parsed, so a product that pushes it past
                    // MAX_BOXES is refused without reading its boxes.
                    boxes_ += array.size();
                    if (boxes_ > MAX_BOXES)
                        return fail(
                                tr_project("the project has more than %1 boxes in all, more than "
                                           "any project")
                                        .arg(MAX_BOXES));
                    records.reserve(array.size());
                    for (qsizetype i = 0; i < array.size(); ++i) {
                        PlacementData record;
                        // Boxes are numbered from 1 in messages, so a product's first box is "box
                        // 1 of" its path.
                        if (!box(array.at(i), tr_project("box %1 of %2").arg(i + 1).arg(path),
                                 record))
                            return false;
                        records.append(record);
                    }
                    // A product is inserted only after all its boxes read, so a failure leaves out
                    // as it stood after the previous product.
                    out.insert(path, records);
                    return true;
                });
    }

    // The products' calibrations: absent means none.
    bool calibrations(const QJsonObject &root, QMap<QString, Calibration> &out)
    {
        // start, end and length must all be present. unit may be absent and then keeps
        // Calibration's default unit.
        return per_product(
                root, QStringLiteral("calibrations"),
                [&](const QJsonObject &object, const QString &path) {
                    const QString where = tr_project("the calibration of %1").arg(path);
                    Calibration calibration;
                    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
                    if (!real_pair(object.value(QLatin1String("start")),
                                   where + QLatin1String(": start"), x1, y1)
                        || !real_pair(object.value(QLatin1String("end")),
                                      where + QLatin1String(": end"), x2, y2)
                        || !real(object.value(QLatin1String("length")),
                                 where + QLatin1String(": length"), calibration.length))
                        return false;
                    calibration.start = QPointF(x1, y1);
                    calibration.end = QPointF(x2, y2);
                    QString unit = unit_name(calibration.unit);
                    if (!string(object, QStringLiteral("unit"), where + QLatin1String(": unit"),
                                unit))
                        return false;
                    const std::optional<LengthUnit> known = unit_named(unit);
                    if (!known)
                        return fail(
                                tr_project("%1: unit must be \"mm\", \"cm\" or \"in\", not \"%2\"")
                                        .arg(where, unit));
                    calibration.unit = *known;
                    // calibration_problem judges the whole record once it is read. Its message
                    // gets where as a prefix so it names the product.
                    if (const QString problem = calibration_problem(calibration);
                        !problem.isEmpty())
                        return fail(QStringLiteral("%1: %2").arg(where, problem));
                    out.insert(path, calibration);
                    return true;
                });
    }

    // Each key is optional, and a present value is checked against the window controls' bounds.
    // The user's presets live inside "export" and are read last.
    bool export_settings(const QJsonObject &root, Project &out)
    {
        const QJsonValue value = root.value(QLatin1String("export"));
        if (value.isUndefined())
            return true;
        if (!value.isObject())
            return fail(tr_project("\"export\" must be an object"));
        const QJsonObject object = value.toObject();
        const QJsonValue scale = object.value(QLatin1String("scale"));
        if (!scale.isUndefined()) {
            if (!real(scale, tr_project("the export scale"), out.export_scale))
                return false;
            // The bounds are inclusive: 0.5 and 4.0 pass, 0.4 fails.
            if (out.export_scale < MIN_SCALE || out.export_scale > MAX_SCALE)
                return fail(tr_project("the export scale must lie between %1 and %2, not %3")
                                    .arg(MIN_SCALE)
                                    .arg(MAX_SCALE)
                                    .arg(out.export_scale));
        }
        if (!integer(object.value(QLatin1String("quality")), tr_project("the JPEG quality"), 1, 100,
                     out.export_quality))
            return false;
        if (!string(object, QStringLiteral("format"), tr_project("the export format"),
                    out.export_format))
            return false;
        // The format is checked even when absent; that passes because the Project default is
        // "jpg".
        if (out.export_format != QLatin1String("jpg"))
            return fail(tr_project("the export format must be \"jpg\""));
        if (!string(object, QStringLiteral("suffix"), tr_project("the file name suffix"),
                    out.export_suffix))
            return false;
        // The suffix goes through effective_suffix before suffix_problem judges it, so the stored
        // value is the one an export uses.
        out.export_suffix = mockup::effective_suffix(out.export_suffix);
        if (const auto problem = mockup::suffix_problem(out.export_suffix, {}))
            return fail(*problem);
        return presets(object, out);
    }

    // The user's presets are read before the chosen names, because each chosen name is looked up
    // among the built-in presets and the ones just read.
    bool presets(const QJsonObject &object, Project &out)
    {
        const QJsonValue own = object.value(QLatin1String("presets"));
        if (!own.isUndefined()) {
            if (!own.isArray())
                return fail(tr_project("the output presets must be a list"));
            const QJsonArray array = own.toArray();
            if (array.size() > output_preset::MAX_PRESETS)
                return fail(tr_project("the project has more than %1 output presets")
                                    .arg(output_preset::MAX_PRESETS));
            for (const QJsonValue &value : array) {
                if (!value.isObject())
                    return fail(tr_project("each output preset must be an object"));
                QString error;
                const std::optional<OutputPreset> preset
                        = output_preset::from_json(value.toObject(), &error);
                if (!preset)
                    return fail(error);
                out.output_presets.append(*preset);
            }
            // list_problem judges the list as a whole, after each preset has passed on its own.
            if (const auto problem = output_preset::list_problem(out.output_presets))
                return fail(*problem);
        }
        const QJsonValue chosen = object.value(QLatin1String("chosen_presets"));
        if (chosen.isUndefined())
            return true;
        if (!chosen.isArray())
            return fail(tr_project("the chosen presets must be a list of names"));
        for (const QJsonValue &value : chosen.toArray()) {
            if (!value.isString())
                return fail(tr_project("the chosen presets must be a list of names"));
            const QString name = value.toString();
            if (!output_preset::find(name, out.output_presets))
                return fail(tr_project("the chosen preset \"%1\" is neither built in nor one "
                                       "of the project's")
                                    .arg(name));
            // A name chosen twice is refused; names keep the order in which they were first
            // chosen.
            if (out.chosen_presets.contains(name))
                return fail(tr_project("the preset \"%1\" is chosen twice").arg(name));
            out.chosen_presets.append(name);
        }
        return true;
    }

    bool list_settings(const QJsonObject &root, Project &out)
    {
        const QJsonValue value = root.value(QLatin1String("list"));
        if (value.isUndefined())
            return true;
        if (!value.isObject())
            return fail(tr_project("\"list\" must be an object"));
        const QJsonObject object = value.toObject();
        if (!string(object, QStringLiteral("sort"), tr_project("the sort order"), out.products_sort)
            || !string(object, QStringLiteral("view"), tr_project("the list view"),
                       out.products_view))
            return false;
        // Sort and view are checked even when absent; that passes because the defaults "Filename"
        // and "List" are among the allowed words.
        if (out.products_sort != QLatin1String("Filename")
            && out.products_sort != QLatin1String("Type"))
            return fail(tr_project("the sort order must be \"Filename\" or \"Type\""));
        if (out.products_view != QLatin1String("List")
            && out.products_view != QLatin1String("Grid"))
            return fail(tr_project("the list view must be \"List\" or \"Grid\""));
        // Each thumbnail size must be a whole number within its own bounds: 64..200 for products
        // and 40..120 for logos. An absent size keeps 96.
        return integer(object.value(QLatin1String("product_size")),
                       tr_project("the product thumbnail size"), MIN_PRODUCT_SIZE, MAX_PRODUCT_SIZE,
                       out.products_thumbnail_size)
                && integer(object.value(QLatin1String("logo_size")),
                           tr_project("the logo thumbnail size"), MIN_LOGO_SIZE, MAX_LOGO_SIZE,
                           out.logo_thumbnail_size);
    }

    // The garment boxes the user corrected: absent means none.
    bool garments(const QJsonObject &root, GarmentStore &out)
    {
        return per_product(
                root, QStringLiteral("garments"),
                [&](const QJsonObject &object, const QString &path) {
                    // The garment's box is stored as an origin and a size, then judged as a whole
                    // by garment_box_problem.
                    const QString where = tr_project("the garment's box of %1").arg(path);
                    double x = 0, y = 0, width = 0, height = 0;
                    if (!real_pair(object.value(QLatin1String("origin")),
                                   where + QLatin1String(": origin"), x, y)
                        || !real_pair(object.value(QLatin1String("size")),
                                      where + QLatin1String(": size"), width, height))
                        return false;
                    const QRectF box(x, y, width, height);
                    if (const QString problem = garment_box_problem(box); !problem.isEmpty())
                        return fail(QStringLiteral("%1: %2").arg(where, problem));
                    out.insert(path, GarmentRecord { box, true });
                    return true;
                });
    }

private:
    QString base_dir_;
    // The first problem met; it stays empty while every check passes, which is what failed()
    // tests.
    QString problem_;
    // Running totals for MAX_BOXES and MAX_PATHS. They live in the one Reader, so they span the
    // whole file.
    qint64 boxes_ = 0;
    qint64 paths_ = 0;
};

// How many lists and objects, and values of any kind, `bytes` holds at least, counted without
// parsing them: every list and object opened, and every comma, outside texts.
struct Counted
{
    qint64 containers = 0;
    qint64 values = 0;
};

// Makes one pass over the raw bytes. A quote opens or closes a text, and inside a text a backslash
// skips the next byte so an escaped quote does not end it. Outside texts, each '[' or '{' counts
// as one container and one value, and each comma as one more value. Example: {"a":[1,2]} gives 2
// containers and 3 values. A lone scalar with no comma after it is not counted.
Counted count_values(const QByteArray &bytes)
{
    Counted counted;
    bool in_text = false;
    const char *p = bytes.constData();
    const char *const end = p + bytes.size();
    for (; p != end; ++p) {
        const char c = *p;
        if (in_text) {
            // The p + 1 != end test stops a trailing backslash from stepping past end.
            if (c == '\\' && p + 1 != end)
                ++p;
            else if (c == '"')
                in_text = false;
        } else if (c == '"') {
            in_text = true;
        } else if (c == '[' || c == '{') {
            ++counted.containers;
            ++counted.values;
        } else if (c == ',') {
            ++counted.values;
        }
    }
    return counted;
}

// Returns the absolute folder of the project file; a relative project path is taken against the
// current folder.
QString base_dir_of(const QString &project_path)
{
    return QFileInfo(project_path).absolutePath();
}

} // namespace

namespace {

// Whether `path` is absolute and has no empty, "." or ".." component: a path that needs no
// cleaning to be compared with another by its text.
bool is_clean_absolute(const QString &path)
{
    // Example: "/shop/a.png" passes, while "shop/a.png", "/shop//a.png", "/shop/./a.png" and
    // "/shop/.." fail. Only paths starting with '/' count as absolute here.
    if (!path.startsWith(QLatin1Char('/')))
        return false;
    return !path.contains(QLatin1String("//")) && !path.contains(QLatin1String("/./"))
            && !path.contains(QLatin1String("/../")) && !path.endsWith(QLatin1String("/."))
            && !path.endsWith(QLatin1String("/.."));
}

} // namespace

// An angle within MAX_ROTATION either way is kept unchanged. Beyond that, only its remainder after
// whole turns is kept, in [0, 360). Example: -725 gives fmod -5, then +360 makes 355.
double sensible_rotation(double degrees)
{
    if (std::abs(degrees) <= MAX_ROTATION)
        return degrees;
    // fmod is exact: the angle left is the one the turns leave.
    double angle = std::fmod(degrees, 360.0);
    if (angle < 0)
        angle += 360.0;
    return angle < 360.0 ? angle : 0.0; // a tiny negative angle rounds up to a whole turn
}

// Returns path relative to base_dir when it lies inside that folder, and unchanged otherwise. An
// empty path stays empty, so a box without a logo writes empty text.
QString stored_path(const QString &path, const QString &base_dir)
{
    if (path.isEmpty())
        return path;
    // The common case, a clean path under a clean folder, needs no file-system arithmetic.
    if (is_clean_absolute(path) && is_clean_absolute(base_dir)) {
        // Fast path examples with base "/shop": "/shop/logos/a.png" becomes "logos/a.png".
        // "/shopping/a.png" shares the prefix, but the character at index 5 is not '/', so it
        // stays absolute. With base "/", "/a.png" becomes "a.png", because the root's one
        // character is already its separator.
        const qsizetype n = base_dir.size();
        const bool root = n == 1;
        if (path.size() > n && path.startsWith(base_dir)
            && (root || path.at(n) == QLatin1Char('/')))
            return path.mid(root ? 1 : n + 1);
        // The folder itself is stored as ".", which resolved_path joins to "/shop/." and cleans
        // back to "/shop".
        if (path == base_dir)
            return QStringLiteral(".");
        return path;
    }
    // Other paths go through QDir. A result that climbs out with ".." or is still absolute keeps
    // the path as given, so only paths under base_dir are stored relative.
    const QString relative = QDir(base_dir).relativeFilePath(path);
    if (relative == QLatin1String("..") || relative.startsWith(QLatin1String("../"))
        || QDir::isAbsolutePath(relative))
        return path;
    return relative;
}

// Empty and absolute texts pass unchanged; a relative one is joined to base_dir and cleaned only
// when needed. Example with base "/shop": "logos/a.png" becomes "/shop/logos/a.png" directly,
// while "../a.png" gives "/shop/../a.png", which holds "/../" and is cleaned to "/a.png".
QString resolved_path(const QString &stored, const QString &base_dir)
{
    if (stored.isEmpty() || QDir::isAbsolutePath(stored))
        return stored;
    const QString joined = base_dir + QLatin1Char('/') + stored;
    return is_clean_absolute(joined) ? joined : QDir::cleanPath(joined);
}

// Writes every section of project and turns each path into its stored form against the project
// file's folder. Optional sections are left out when empty, so their absence reads back as the
// same empty value.
QByteArray to_json(const Project &project, const QString &project_path)
{
    const QString base = base_dir_of(project_path);
    const auto paths = [&base](const QStringList &list) {
        QJsonArray array;
        for (const QString &path : list)
            array.append(stored_path(path, base));
        return array;
    };

    QJsonArray placements;
    // Every box writes slot, center, size, rotation, logo and print, and writes corners only when
    // it has them, the same keys Reader::box reads.
    for (auto it = project.placements.cbegin(); it != project.placements.cend(); ++it) {
        QJsonArray boxes;
        for (const PlacementData &record : it.value()) {
            QJsonObject box {
                { QStringLiteral("slot"), record.slot_id },
                { QStringLiteral("center"), pair(record.center.x(), record.center.y()) },
                { QStringLiteral("size"), pair(record.size.width(), record.size.height()) },
                { QStringLiteral("rotation"), record.rotation },
                { QStringLiteral("logo"), stored_path(record.logo_path, base) },
                { QStringLiteral("print"),
                  QJsonObject { { QStringLiteral("finish"), finish_name(record.print.finish) },
                                { QStringLiteral("strength"), record.print.strength },
                                { QStringLiteral("opacity"), record.print.opacity } } },
            };
            if (record.corners) {
                QJsonArray corners;
                for (const QPointF &p : *record.corners)
                    corners.append(pair(p.x(), p.y()));
                box.insert(QStringLiteral("corners"), corners);
            }
            // Written only when pinned: a project without pins keeps its bytes.
            if (record.variant != VariantPin::Automatic)
                box.insert(QStringLiteral("variant"), variant_pin_name(record.variant));
            boxes.append(box);
        }
        placements.append(QJsonObject { { QStringLiteral("product"), stored_path(it.key(), base) },
                                        { QStringLiteral("boxes"), boxes } });
    }

    // The export object always holds scale, quality, format and suffix, so reading it back checks
    // each one.
    QJsonObject export_object { { QStringLiteral("scale"), project.export_scale },
                                { QStringLiteral("quality"), project.export_quality },
                                { QStringLiteral("format"), project.export_format },
                                { QStringLiteral("suffix"), project.export_suffix } };
    // Written only when there are any: a project without presets reads as it always has.
    if (!project.output_presets.isEmpty()) {
        QJsonArray own;
        for (const OutputPreset &preset : project.output_presets)
            own.append(output_preset::to_json(preset));
        export_object.insert(QStringLiteral("presets"), own);
    }
    if (!project.chosen_presets.isEmpty())
        export_object.insert(QStringLiteral("chosen_presets"),
                             QJsonArray::fromStringList(project.chosen_presets));

    QJsonObject root {
        { QStringLiteral("format"), QLatin1String(FORMAT_NAME) },
        { QStringLiteral("version"), FORMAT_VERSION },
        { QStringLiteral("products_folder"), stored_path(project.products_folder, base) },
        { QStringLiteral("products"), paths(project.shirt_paths) },
        { QStringLiteral("logos"), paths(project.logo_paths) },
        { QStringLiteral("placements"), placements },
        { QStringLiteral("export"), export_object },
        { QStringLiteral("list"),
          QJsonObject { { QStringLiteral("sort"), project.products_sort },
                        { QStringLiteral("view"), project.products_view },
                        { QStringLiteral("product_size"), project.products_thumbnail_size },
                        { QStringLiteral("logo_size"), project.logo_thumbnail_size } } },
    };
    // Written only when a product is calibrated: a project without any keeps its bytes.
    if (!project.calibrations.isEmpty()) {
        QJsonArray calibrations;
        for (auto it = project.calibrations.cbegin(); it != project.calibrations.cend(); ++it)
            calibrations.append(QJsonObject {
                    { QStringLiteral("product"), stored_path(it.key(), base) },
                    { QStringLiteral("start"), pair(it->start.x(), it->start.y()) },
                    { QStringLiteral("end"), pair(it->end.x(), it->end.y()) },
                    { QStringLiteral("length"), it->length },
                    { QStringLiteral("unit"), unit_name(it->unit) },
            });
        root.insert(QStringLiteral("calibrations"), calibrations);
    }
    // Written only when a logo has variants, likewise.
    if (!project.logo_variants.isEmpty()) {
        // Variants are written in the logo list's order, not the map's, and only for logos in that
        // list with a non-empty entry. A map entry for a logo no longer in the list is dropped,
        // which keeps true the reader's rule that each named logo is in the list.
        QJsonArray variants;
        for (const QString &logo : project.logo_paths) {
            const auto found = project.logo_variants.constFind(logo);
            if (found == project.logo_variants.cend() || found->is_empty())
                continue;
            QJsonObject entry { { QStringLiteral("logo"), stored_path(logo, base) } };
            // Writes a variant key only for a non-empty path, matching the reader, which treats
            // absent and empty alike.
            const auto add = [&](const char *key, const QString &path) {
                if (!path.isEmpty())
                    entry.insert(QString::fromLatin1(key), stored_path(path, base));
            };
            add("for_light_garments", found->for_light_garments);
            add("for_dark_garments", found->for_dark_garments);
            add("single_colour", found->single_colour);
            variants.append(entry);
        }
        // If every map entry was skipped, the key is left out instead of writing an empty list.
        if (!variants.isEmpty())
            root.insert(QStringLiteral("logo_variants"), variants);
    }
    // Written only when the user corrected a garment's box: a project without any keeps its
    // bytes. Boxes found by detection are found again.
    if (const GarmentStore kept = corrected_garments(project.garments); !kept.isEmpty()) {
        QJsonArray garments;
        for (auto it = kept.cbegin(); it != kept.cend(); ++it)
            garments.append(QJsonObject {
                    { QStringLiteral("product"), stored_path(it.key(), base) },
                    { QStringLiteral("origin"), pair(it->box.x(), it->box.y()) },
                    { QStringLiteral("size"), pair(it->box.width(), it->box.height()) },
            });
        root.insert(QStringLiteral("garments"), garments);
    }
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

std::optional<Project> from_json(const QByteArray &bytes, const QString &project_path,
                                 QString *error)
{
    // Fills error only when the caller passed one, and yields an empty optional either way.
    const auto refuse = [error](const QString &reason) {
        if (error)
            *error = reason;
        return std::nullopt;
    };
    // Counted before parsing, which would hold them all at once.
    const Counted counted = count_values(bytes);
    // Either count past its limit refuses the bytes before QJsonDocument builds the whole tree in
    // memory.
    if (counted.containers > MAX_CONTAINERS)
        return refuse(tr_project("it holds %1 lists and objects, more than the %2 of any project")
                              .arg(counted.containers)
                              .arg(MAX_CONTAINERS));
    if (counted.values > MAX_VALUES)
        return refuse(tr_project("it holds %1 values, more than the %2 of any project")
                              .arg(counted.values)
                              .arg(MAX_VALUES));
    QJsonParseError parse_error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parse_error);
    if (parse_error.error != QJsonParseError::NoError)
        return refuse(tr_project("it is not a Tarvolin project, or it is damaged (%1 at byte %2)")
                              .arg(parse_error.errorString())
                              .arg(parse_error.offset));
    // object() of a document that is a list gives an empty object, so the combined test refuses
    // both a list and an object whose "format" is not FORMAT_NAME.
    const QJsonObject root = document.object();
    if (!document.isObject()
        || root.value(QLatin1String("format")).toString() != QLatin1String(FORMAT_NAME))
        return refuse(tr_project("it is not a Tarvolin project"));

    const QJsonValue version_value = root.value(QLatin1String("version"));
    // A missing or non-number version becomes -1 and fails. Example: 1 passes, while 0, 1.5 and
    // the text "2" fail. A whole number above FORMAT_VERSION is refused with both numbers in the
    // message.
    const double version = version_value.toDouble(-1);
    if (!version_value.isDouble() || std::floor(version) != version || version < 1)
        return refuse(tr_project("its format version is missing or not a whole number"));
    if (version > FORMAT_VERSION)
        return refuse(tr_project("it was saved by a newer version of Tarvolin (project format %1; "
                                 "this version reads format %2 and older)")
                              .arg(version)
                              .arg(FORMAT_VERSION));

    Project project;
    // One Reader serves every section, so its path and box totals span the whole file and its
    // single problem is the first one met.
    Reader reader(base_dir_of(project_path));
    QString folder;
    // The order matters: "logos" comes before "logo_variants", which checks names against that
    // list. The chain stops at the first section that fails.
    if (!reader.string(root, QStringLiteral("products_folder"), tr_project("the products folder"),
                       folder)
        || !reader.path_list(root, QStringLiteral("products"), tr_project("the product list"),
                             tr_project("products"), MAX_PRODUCTS, project.shirt_paths)
        || !reader.path_list(root, QStringLiteral("logos"), tr_project("the logo list"),
                             tr_project("logos"), MAX_LOGOS, project.logo_paths)
        || !reader.logo_variants(root, project.logo_paths, project.logo_variants)
        || !reader.placements(root, project.placements)
        || !reader.calibrations(root, project.calibrations)
        || !reader.export_settings(root, project) || !reader.list_settings(root, project)
        || !reader.garments(root, project.garments))
        return refuse(reader.problem());
    // The products folder is resolved only after every section has read; an empty folder stays
    // empty.
    project.products_folder = resolved_path(folder, base_dir_of(project_path));
    return project;
}

// Checks the file before its contents: that it exists, that stat calls it a regular file, and that
// it is within MAX_FILE_BYTES. Then it reads the bytes and passes them to from_json. Every reason
// is wrapped in one sentence that names the file with native separators.
std::optional<Project> load(const QString &path, QString *error)
{
    const QString shown = QDir::toNativeSeparators(path);
    const auto refuse = [&](const QString &reason) {
        if (error)
            *error = tr_project("Cannot open the project %1: %2.").arg(shown, reason);
        return std::nullopt;
    };
    const QFileInfo info(path);
    if (!info.exists())
        return refuse(tr_project("the file does not exist"));
    // A named pipe or a device is never opened: reading one may never end. stat() follows a link
    // to what it names and opens nothing.
    struct stat status
    {
    };
    // If stat itself fails, these type checks are skipped, and opening the file below reports the
    // trouble instead.
    if (::stat(QFile::encodeName(path).constData(), &status) == 0) {
        const mode_t type = status.st_mode & S_IFMT;
        if (type == S_IFDIR)
            return refuse(tr_project("it is a folder, not a file"));
        if (type == S_IFIFO)
            return refuse(tr_project("it is a named pipe, not a regular file"));
        if (type == S_IFCHR || type == S_IFBLK)
            return refuse(tr_project("it is a device, not a regular file"));
        if (type != S_IFREG)
            return refuse(tr_project("it is not a regular file"));
    }
    // Both MB figures come from integer division by 1024 * 1024, so they round down.
    if (info.size() > MAX_FILE_BYTES)
        return refuse(tr_project("the file is %1 MB, larger than any project (at most %2 MB)")
                              .arg(info.size() / (1024 * 1024))
                              .arg(MAX_FILE_BYTES / (1024 * 1024)));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return refuse(tr_project("it cannot be read (%1)").arg(file.errorString()));
    // Read at most one byte past the limit: a file that grew since it was measured is refused.
    const QByteArray bytes = file.read(MAX_FILE_BYTES + 1);
    if (bytes.size() > MAX_FILE_BYTES)
        return refuse(tr_project("the file is larger than any project (at most %1 MB)")
                              .arg(MAX_FILE_BYTES / (1024 * 1024)));
    QString reason;
    // The absolute path makes base_dir_of the file's real folder, even when path was given
    // relative.
    std::optional<Project> project = from_json(bytes, QFileInfo(path).absoluteFilePath(), &reason);
    if (!project)
        return refuse(reason);
    return project;
}

// Makes path absolute before to_json, so stored relative paths are measured from the folder the
// file is written to. Returns a full sentence when writing fails, and an empty optional on
// success.
std::optional<QString> save(const Project &project, const QString &path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (const auto problem
        = write_whole_file(absolute, to_json(project, absolute), tr_project("folder")))
        return tr_project("Cannot save the project %1: %2")
                .arg(QDir::toNativeSeparators(path), *problem);
    return std::nullopt;
}

// Checks each non-empty path once, in order of first mention: products, placement keys, logos with
// their variants, then box logos. isFile is false for a folder as well as for a path that does not
// exist.
QStringList missing_files(const Project &project)
{
    QStringList missing;
    QSet<QString> seen;
    const auto check = [&](const QString &path) {
        if (path.isEmpty() || seen.contains(path))
            return;
        seen.insert(path);
        if (!QFileInfo(path).isFile())
            missing.append(path);
    };
    for (const QString &path : project.shirt_paths)
        check(path);
    for (auto it = project.placements.cbegin(); it != project.placements.cend(); ++it)
        check(it.key());
    for (const QString &path : project.logo_paths) {
        check(path);
        const LogoVariants variants = project.logo_variants.value(path);
        check(variants.for_light_garments);
        check(variants.for_dark_garments);
        check(variants.single_colour);
    }
    for (const QList<PlacementData> &records : project.placements) {
        for (const PlacementData &record : records)
            check(record.logo_path);
    }
    return missing;
}

// Collects the file names of the missing paths, searches folder and its subfolders (hidden files
// included) for files with those names, and replaces each missing path that found a match
// everywhere the project holds it. Unmatched paths stay as they were.
int relocate_missing(Project &project, const QString &folder)
{
    const QStringList missing = missing_files(project);
    if (missing.isEmpty())
        return 0;
    QSet<QString> wanted;
    for (const QString &path : missing)
        wanted.insert(QFileInfo(path).fileName());

    // The first file of each wanted name, in a stable order: the shallowest, then by path.
    QHash<QString, QString> found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    QStringList candidates;
    while (it.hasNext()) {
        const QString path = it.next();
        if (wanted.contains(it.fileName()))
            candidates.append(path);
    }
    // The shallowest candidate comes first, then the one with the smaller text. Example:
    // "/f/a.jpg" (two slashes) comes before "/f/sub/a.jpg" (three), so for the name a.jpg the
    // first is kept.
    std::sort(candidates.begin(), candidates.end(), [](const QString &a, const QString &b) {
        const auto depth_a = a.count(QLatin1Char('/')), depth_b = b.count(QLatin1Char('/'));
        return depth_a != depth_b ? depth_a < depth_b : a < b;
    });
    for (const QString &path : std::as_const(candidates)) {
        const QString name = QFileInfo(path).fileName();
        if (!found.contains(name))
            found.insert(name, QDir::cleanPath(path));
    }

    // Maps each missing path that found a match to the file found; moved returns any other path
    // unchanged.
    QHash<QString, QString> moves;
    for (const QString &path : missing) {
        const auto match = found.constFind(QFileInfo(path).fileName());
        if (match != found.cend())
            moves.insert(path, *match);
    }
    const auto moved = [&moves](const QString &path) { return moves.value(path, path); };
    for (QString &path : project.shirt_paths)
        path = moved(path);
    for (QString &path : project.logo_paths)
        path = moved(path);
    // Two missing files of one name in different folders both land on the file found.
    project.shirt_paths.removeDuplicates();
    project.logo_paths.removeDuplicates();
    // Each keyed store is rebuilt with moved keys, since a key cannot be changed in place. Box
    // logos and variant files are moved inside their records along the way.
    PlacementStore store;
    for (auto entry = project.placements.cbegin(); entry != project.placements.cend(); ++entry) {
        QList<PlacementData> records = entry.value();
        for (PlacementData &record : records)
            record.logo_path = moved(record.logo_path);
        store.insert(moved(entry.key()), records);
    }
    project.placements = store;
    LogoVariantMap variants;
    for (auto entry = project.logo_variants.cbegin(); entry != project.logo_variants.cend();
         ++entry) {
        LogoVariants moved_variants = entry.value();
        for (QString *path : { &moved_variants.for_light_garments,
                               &moved_variants.for_dark_garments, &moved_variants.single_colour })
            *path = moved(*path);
        variants.insert(moved(entry.key()), moved_variants);
    }
    project.logo_variants = variants;
    QMap<QString, Calibration> calibrations;
    for (auto entry = project.calibrations.cbegin(); entry != project.calibrations.cend(); ++entry)
        calibrations.insert(moved(entry.key()), entry.value());
    project.calibrations = calibrations;
    GarmentStore garments;
    for (auto entry = project.garments.cbegin(); entry != project.garments.cend(); ++entry)
        garments.insert(moved(entry.key()), entry.value());
    project.garments = garments;
    // Returns how many missing paths found a file, not how many places in the project changed.
    return int(moves.size());
}

} // namespace project_file
