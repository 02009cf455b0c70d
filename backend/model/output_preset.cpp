/*
 * Defines the built-in output presets, the checks a project's own presets must pass, and their
 * JSON form. The built-in list is built once and shared. find searches the project's own list
 * before it, and list_problem refuses own names that clash with built-in ones. problem checks a
 * single preset. from_json reads each field over a default preset, keeps only the first error, and
 * then runs problem, so any preset it returns is one problem accepts. expand_pattern fills in the
 * tokens of a file-name pattern.
 */
#include "model/output_preset.h"

#include "model/mockup_names.h"

#include <QCoreApplication>
#include <QJsonValue>
#include <QRegularExpression>
#include <QSet>

#include <cmath>

namespace output_preset {

namespace {

// Uses the same "export" translation context as the mockup-name messages.
QString tr_preset(const char *text)
{
    return QCoreApplication::translate("export", text);
}

// `side` fills longest_side, width and height alike, so whichever sizing the preset uses finds
// that number. dpi, background, pattern, folder and fit keep OutputPreset's defaults.
OutputPreset made(const char *name, OutputPreset::Format format, OutputPreset::Sizing sizing,
                  int side, int quality, bool keep_transparency = false)
{
    OutputPreset preset;
    preset.name = QString::fromLatin1(name);
    preset.format = format;
    preset.sizing = sizing;
    preset.longest_side = side;
    preset.width = side;
    preset.height = side;
    preset.quality = quality;
    preset.keep_transparency = keep_transparency;
    return preset;
}

// The token names problem accepts in a pattern. expand_pattern tests the same six names on its
// own.
const QStringList &token_names()
{
    static const QStringList names { QStringLiteral("name"),   QStringLiteral("suffix"),
                                     QStringLiteral("preset"), QStringLiteral("width"),
                                     QStringLiteral("height"), QStringLiteral("ext") };
    return names;
}

// Why `text` cannot be part of a file name: a separator, a control or invisible character, a lone
// surrogate. `what` names the text in the sentence.
std::optional<QString> name_text_problem(const QString &text, const QString &what)
{
    // Only the backslash is refused here. '/' is left to the caller: the folder uses it between
    // parts, and the pattern check refuses it separately.
    if (text.contains(QLatin1Char('\\')))
        return tr_preset("%1 cannot contain \"\\\".").arg(what);
    // Walks the text by code point. A high surrogate followed by a low one is joined and both are
    // skipped; any other surrogate is a lone one.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        char32_t code_point = ch.unicode();
        if (ch.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            code_point = QChar::surrogateToUcs4(ch, text.at(i + 1));
            ++i;
        } else if (ch.isSurrogate()) {
            return tr_preset("%1 cannot contain a lone surrogate: it is not valid text.").arg(what);
        }
        if (QChar::category(code_point) == QChar::Other_Control)
            return tr_preset("%1 cannot contain control characters such as tabs or line breaks.")
                    .arg(what);
        if (mockup::is_hidden_format_character(code_point))
            return tr_preset("%1 cannot contain invisible characters that change the direction of "
                             "text or take no space.")
                    .arg(what);
    }
    return std::nullopt;
}

// These are the names written under "size", and from_json matches them back through this same
// function. The value after the switch only covers an enum value outside the three named ones.
const char *sizing_name(OutputPreset::Sizing sizing)
{
    switch (sizing) {
    case OutputPreset::Sizing::ExportScale: return "scale";
    case OutputPreset::Sizing::LongestSide: return "longest";
    case OutputPreset::Sizing::Exact: return "exact";
    }
    return "scale";
}

} // namespace

const QList<OutputPreset> &built_in()
{
    using F = OutputPreset::Format;
    using S = OutputPreset::Sizing;
    // The list is built on first use by a lambda called once. The list's order is the order in
    // which the presets appear.
    static const QList<OutputPreset> presets = [] {
        QList<OutputPreset> list {
            made("Amazon main image", F::Jpeg, S::LongestSide, 2000, 90),
            made("Etsy", F::Jpeg, S::LongestSide, 2000, 90),
            made("Shopify", F::Jpeg, S::Exact, 2048, 90),
            made("Web", F::Webp, S::LongestSide, 1000, 80),
            made("Transparent PNG", F::Png, S::ExportScale, 2000, 90, true),
        };
        return list;
    }();
    return presets;
}

bool is_built_in(const QString &name)
{
    for (const OutputPreset &preset : built_in())
        if (preset.name == name)
            return true;
    return false;
}

// Own presets are searched first, so an own preset named like a built-in one would win here.
// list_problem refuses such a name.
std::optional<OutputPreset> find(const QString &name, const QList<OutputPreset> &own)
{
    for (const OutputPreset &preset : own)
        if (preset.name == name)
            return preset;
    for (const OutputPreset &preset : built_in())
        if (preset.name == name)
            return preset;
    return std::nullopt;
}

// This string is also the format's name in JSON, which format_named reads back. The value after
// the switch covers enum values outside the four named ones.
QString extension_of(OutputPreset::Format format)
{
    switch (format) {
    case OutputPreset::Format::Jpeg: return QStringLiteral("jpg");
    case OutputPreset::Format::Png: return QStringLiteral("png");
    case OutputPreset::Format::Webp: return QStringLiteral("webp");
    case OutputPreset::Format::Avif: return QStringLiteral("avif");
    }
    return QStringLiteral("jpg");
}

// The inverse of extension_of, matched exactly. "JPG" or "jpeg" gives nothing.
std::optional<OutputPreset::Format> format_named(const QString &name)
{
    for (const auto format : { OutputPreset::Format::Jpeg, OutputPreset::Format::Png,
                               OutputPreset::Format::Webp, OutputPreset::Format::Avif })
        if (extension_of(format) == name)
            return format;
    return std::nullopt;
}

bool keeps_alpha(OutputPreset::Format format)
{
    return format == OutputPreset::Format::Png || format == OutputPreset::Format::Webp;
}

// Each run of characters that are neither letters nor digits becomes one hyphen, and none is added
// at the start or end. For example, "Amazon main image" gives "amazon-main-image", and " Web!! "
// gives "web". A name with no letters or digits gives "preset".
QString file_name_part(const QString &name)
{
    QString part;
    bool gap = false;
    for (const QChar ch : name) {
        if (ch.isLetterOrNumber()) {
            if (gap && !part.isEmpty())
                part += QLatin1Char('-');
            part += ch.toLower();
            gap = false;
        } else {
            gap = true;
        }
    }
    return part.isEmpty() ? QStringLiteral("preset") : part;
}

// On each '{' the function looks for the next '}'. If the text between them is a known token, its
// value is written and the scan resumes after the '}'. Otherwise the '{' is copied as text and the
// scan goes on from the next character. For example, "{name}_{suffix}.{ext}" with "shirt",
// "mockup" and "jpg" gives "shirt_mockup.jpg". Inserted values are not rescanned, so a name
// containing "{ext}" stays as text.
QString expand_pattern(const QString &pattern, const Tokens &tokens)
{
    QString out;
    out.reserve(pattern.size() + 64);
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        if (pattern.at(i) == QLatin1Char('{')) {
            // indexOf returns -1 when there is no '}', so a '{' with none after it is copied. In
            // "a{b{name}", the first '{' reads the token "b{name", which is unknown, and so is
            // copied; the second '{' then matches {name}.
            const qsizetype end = pattern.indexOf(QLatin1Char('}'), i + 1);
            if (end > i) {
                const QStringView token = QStringView(pattern).mid(i + 1, end - i - 1);
                std::optional<QString> value;
                if (token == u"name")
                    value = tokens.name;
                else if (token == u"suffix")
                    value = tokens.suffix;
                else if (token == u"preset")
                    value = tokens.preset;
                else if (token == u"width")
                    value = QString::number(tokens.width);
                else if (token == u"height")
                    value = QString::number(tokens.height);
                else if (token == u"ext")
                    value = tokens.ext;
                if (value) {
                    out += *value;
                    i = end;
                    continue;
                }
            }
        }
        out += pattern.at(i);
    }
    return out;
}

// The checks run in a fixed order and the first failure is returned. A name with spaces around it
// is refused, not trimmed. The length limit counts UTF-16 units. Sizes are checked only for the
// sizing that uses them, so an unused width of 0 passes.
std::optional<QString> problem(const OutputPreset &preset)
{
    const QString name = preset.name.trimmed();
    if (name.isEmpty())
        return tr_preset("A preset needs a name.");
    if (name != preset.name)
        return tr_preset("The preset name \"%1\" begins or ends with a space.").arg(preset.name);
    if (name.size() > MAX_NAME_LENGTH)
        return tr_preset("The preset name \"%1\" is longer than %2 characters.")
                .arg(name)
                .arg(MAX_NAME_LENGTH);
    if (const auto text = name_text_problem(name, tr_preset("The preset name")))
        return text;
    const QString where = tr_preset("In the preset \"%1\": ").arg(name);
    if (preset.quality < 1 || preset.quality > 100)
        return where + tr_preset("the quality must lie between 1 and 100.");
    if (preset.dpi < MIN_DPI || preset.dpi > MAX_DPI)
        return where
                + tr_preset("the resolution must lie between %1 and %2 dpi.")
                          .arg(MIN_DPI)
                          .arg(MAX_DPI);
    const auto side_ok = [](int side) { return side >= MIN_SIDE && side <= MAX_SIDE; };
    if (preset.sizing == OutputPreset::Sizing::LongestSide && !side_ok(preset.longest_side))
        return where
                + tr_preset("the longest side must lie between %1 and %2 pixels.")
                          .arg(MIN_SIDE)
                          .arg(MAX_SIDE);
    if (preset.sizing == OutputPreset::Sizing::Exact
        && (!side_ok(preset.width) || !side_ok(preset.height)))
        return where
                + tr_preset("the width and height must lie between %1 and %2 pixels.")
                          .arg(MIN_SIDE)
                          .arg(MAX_SIDE);
    if (!preset.background.isValid())
        return where + tr_preset("the background is not a colour.");

    const QString &pattern = preset.pattern;
    if (const auto text = name_text_problem(pattern, where + tr_preset("the file name")))
        return text;
    if (pattern.contains(QLatin1Char('/')))
        return where
                + tr_preset("the file name cannot contain \"/\": give the folder as the "
                            "preset's folder.");
    // The pattern matches brace pairs with no braces inside, and each captured name must be a
    // known token. A lone '{' or '}' is not matched, and expand_pattern copies it as text.
    static const QRegularExpression token(QStringLiteral("\\{([^{}]*)\\}"));
    for (auto it = token.globalMatch(pattern); it.hasNext();) {
        const QString found = it.next().captured(1);
        if (!token_names().contains(found))
            return where
                    + tr_preset("the file name has the unknown token {%1}; the tokens are "
                                "{name}, {suffix}, {preset}, {width}, {height} and {ext}.")
                              .arg(found);
    }
    if (!pattern.contains(QLatin1String("{name}")))
        return where
                + tr_preset("the file name must contain {name}, or every product's file would "
                            "have one name.");
    // With ".{ext}" last, the extension is always the final part of the expanded name.
    if (!pattern.endsWith(QLatin1String(".{ext}")))
        return where
                + tr_preset("the file name must end in \".{ext}\", so that each file's type "
                            "shows in its name.");

    // An empty folder skips every folder check.
    if (!preset.subfolder.isEmpty()) {
        if (const auto text = name_text_problem(preset.subfolder, where + tr_preset("the folder")))
            return text;
        // This test runs before the split, which would otherwise report a leading '/' only as an
        // empty part.
        if (preset.subfolder.startsWith(QLatin1Char('/')))
            return where + tr_preset("the folder must lie inside the output folder.");
        // Splitting on '/' also refuses a doubled or trailing '/', as in "a//b" or "a/", since
        // both leave an empty part.
        for (const QString &part : preset.subfolder.split(QLatin1Char('/'))) {
            if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
                return where
                        + tr_preset("the folder must lie inside the output folder: \"%1\" is "
                                    "not a folder name.")
                                  .arg(part);
        }
    }
    return std::nullopt;
}

std::optional<QString> list_problem(const QList<OutputPreset> &presets)
{
    // The count is checked before any preset, so a list that is too long reports only that. Each
    // preset passes problem before the name checks, so the names compared are already trimmed. The
    // comparison is exact and case-sensitive.
    if (presets.size() > MAX_PRESETS)
        return tr_preset("A project keeps at most %1 presets of its own.").arg(MAX_PRESETS);
    QSet<QString> names;
    for (const OutputPreset &preset : presets) {
        if (const auto text = problem(preset))
            return text;
        if (is_built_in(preset.name))
            return tr_preset("\"%1\" is the name of a built-in preset: give yours another.")
                    .arg(preset.name);
        if (names.contains(preset.name))
            return tr_preset("Two presets are named \"%1\".").arg(preset.name);
        names.insert(preset.name);
    }
    return std::nullopt;
}

QJsonObject to_json(const OutputPreset &preset)
{
    const QJsonObject object {
        { QStringLiteral("name"), preset.name },
        { QStringLiteral("format"), extension_of(preset.format) },
        { QStringLiteral("size"), QString::fromLatin1(sizing_name(preset.sizing)) },
        { QStringLiteral("quality"), preset.quality },
        { QStringLiteral("background"), preset.background.name(QColor::HexRgb) },
        { QStringLiteral("keep_transparency"), preset.keep_transparency },
        { QStringLiteral("pattern"), preset.pattern },
        { QStringLiteral("folder"), preset.subfolder },
        { QStringLiteral("dpi"), preset.dpi },
        // Every size is kept, the ones the sizing does not use too, so that a preset reads back
        // as it was written.
        { QStringLiteral("longest_side"), preset.longest_side },
        { QStringLiteral("width"), preset.width },
        { QStringLiteral("height"), preset.height },
        { QStringLiteral("fit"),
          preset.fit == OutputPreset::Fit::Inside ? QStringLiteral("inside")
                                                  : QStringLiteral("fill") },
    };
    return object;
}

// Every key is optional: a missing one leaves the default preset's value. A key of the wrong type
// also leaves the default and records an error. fail keeps only the first error, but reading goes
// on. `error` is written only on failure and may be null.
std::optional<OutputPreset> from_json(const QJsonObject &object, QString *error)
{
    OutputPreset preset;
    QString problem_text;
    const auto fail = [&](const QString &text) {
        if (problem_text.isEmpty())
            problem_text = text;
    };
    const auto text = [&](const char *key, QString &out) {
        const QJsonValue value = object.value(QLatin1String(key));
        if (value.isUndefined())
            return;
        if (!value.isString())
            fail(tr_preset("the preset's \"%1\" must be text").arg(QLatin1String(key)));
        else
            out = value.toString();
    };
    const auto whole = [&](const char *key, int &out) {
        const QJsonValue value = object.value(QLatin1String(key));
        if (value.isUndefined())
            return;
        // A value that is not a number yields NaN here. Only whole numbers within ±1e9 are taken,
        // so the int conversion cannot overflow. For example, 90 and 90.0 pass, while 90.5 and the
        // string "90" are refused.
        const double number = value.toDouble(std::nan(""));
        if (!value.isDouble() || !std::isfinite(number) || std::floor(number) != number
            || std::abs(number) > 1e9)
            fail(tr_preset("the preset's \"%1\" must be a whole number").arg(QLatin1String(key)));
        else
            out = int(number);
    };

    text("name", preset.name);
    // The field is seeded with the default format's name, so a missing "format" key maps back to
    // the default.
    QString format = extension_of(preset.format);
    text("format", format);
    if (const auto known = format_named(format))
        preset.format = *known;
    else
        fail(tr_preset("the preset's format must be \"jpg\", \"png\", \"webp\" or \"avif\""));
    QString sizing = QString::fromLatin1(sizing_name(preset.sizing));
    text("size", sizing);
    bool sizing_known = false;
    for (const auto kind : { OutputPreset::Sizing::ExportScale, OutputPreset::Sizing::LongestSide,
                             OutputPreset::Sizing::Exact })
        if (sizing == QLatin1String(sizing_name(kind))) {
            preset.sizing = kind;
            sizing_known = true;
        }
    if (!sizing_known)
        fail(tr_preset("the preset's size must be \"scale\", \"longest\" or \"exact\""));
    whole("longest_side", preset.longest_side);
    whole("width", preset.width);
    whole("height", preset.height);
    // A missing "fit" key reads as inside.
    QString fit = QStringLiteral("inside");
    text("fit", fit);
    if (fit == QLatin1String("inside"))
        preset.fit = OutputPreset::Fit::Inside;
    else if (fit == QLatin1String("fill"))
        preset.fit = OutputPreset::Fit::Fill;
    else
        fail(tr_preset("the preset's fit must be \"inside\" or \"fill\""));
    whole("quality", preset.quality);
    QString background = preset.background.name(QColor::HexRgb);
    text("background", background);
    // Only six hex digits with a '#' are accepted. "#fff", colour names and "#aarrggbb" are
    // refused.
    static const QRegularExpression hex(QStringLiteral("^#[0-9a-fA-F]{6}$"));
    if (hex.match(background).hasMatch())
        preset.background = QColor(background);
    else
        fail(tr_preset("the preset's background must be a colour written #rrggbb"));
    // Only a JSON boolean is accepted; 0 and 1 are refused.
    const QJsonValue keep = object.value(QLatin1String("keep_transparency"));
    if (keep.isBool())
        preset.keep_transparency = keep.toBool();
    else if (!keep.isUndefined())
        fail(tr_preset("the preset's \"keep_transparency\" must be true or false"));
    text("pattern", preset.pattern);
    text("folder", preset.subfolder);
    whole("dpi", preset.dpi);

    // problem runs only when reading raised no error, so the message returned is the first from
    // either stage.
    if (problem_text.isEmpty())
        if (const auto unsound = problem(preset))
            problem_text = *unsound;
    if (!problem_text.isEmpty()) {
        if (error)
            *error = problem_text;
        return std::nullopt;
    }
    return preset;
}

} // namespace output_preset
