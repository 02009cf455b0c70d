#pragma once

// Output presets: what an export writes for each product besides (or instead of) the plain JPEG.
// A preset names a format, a size, a quality, a background for transparent areas, a file-name
// pattern and a folder. The built-in ones cover the marketplaces; the user's own are kept in the
// project (and in the settings, so that every project offers them).

#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>

struct OutputPreset
{
    enum class Format { Jpeg, Png, Webp, Avif };
    enum class Sizing {
        ExportScale, // the photo at the export's scale, as the plain export
        LongestSide, // the longest side brought to `longest_side` pixels
        Exact, // exactly `width` x `height`, the mockup fitted inside or filling it
    };
    enum class Fit { Inside, Fill };

    QString name;
    Format format = Format::Jpeg;
    Sizing sizing = Sizing::ExportScale;
    int longest_side = 2000;
    int width = 2000;
    int height = 2000;
    Fit fit = Fit::Inside;
    int quality = 90; // JPEG, WebP and AVIF
    // Shown where the photo is transparent (always in JPEG), and around a mockup fitted inside.
    QColor background = Qt::white;
    // PNG and WebP: transparent areas stay transparent instead of taking the background.
    bool keep_transparency = false;
    // The file name, with tokens (see expand_pattern()); may not name a folder.
    QString pattern = QStringLiteral("{name}_{preset}.{ext}");
    // A folder inside the output folder for this preset's files; empty: the output folder.
    QString subfolder;
    int dpi = 72;

    friend bool operator==(const OutputPreset &, const OutputPreset &) = default;
};

namespace output_preset {

inline constexpr int MIN_SIDE = 16;
inline constexpr int MAX_SIDE = 20000;
inline constexpr int MIN_DPI = 1;
inline constexpr int MAX_DPI = 10000;
inline constexpr int MAX_NAME_LENGTH = 60;
// The most presets a project keeps of its own.
inline constexpr int MAX_PRESETS = 100;

// The presets every project offers, in the order the dialog lists them.
[[nodiscard]] const QList<OutputPreset> &built_in();
[[nodiscard]] bool is_built_in(const QString &name);

// The preset called `name` among the project's own, then the built-in ones.
[[nodiscard]] std::optional<OutputPreset> find(const QString &name, const QList<OutputPreset> &own);

// "jpg", "png", "webp", "avif": the file extension and the name the file format stores.
[[nodiscard]] QString extension_of(OutputPreset::Format format);
[[nodiscard]] std::optional<OutputPreset::Format> format_named(const QString &name);
// Whether the format can keep transparent areas.
[[nodiscard]] bool keeps_alpha(OutputPreset::Format format);
// The preset's name as it goes into a file name: lower case, runs of anything but letters and
// digits turned into one "-" ("Amazon main image" -> "amazon-main-image").
[[nodiscard]] QString file_name_part(const QString &name);

// The values a pattern's tokens take for one output.
struct Tokens
{
    QString name; // the photo's file name without its extension
    QString suffix; // the export's suffix
    QString preset; // file_name_part() of the preset's name
    int width = 0;
    int height = 0;
    QString ext;
};

// The pattern with `{name}`, `{suffix}`, `{preset}`, `{width}`, `{height}` and `{ext}` replaced.
[[nodiscard]] QString expand_pattern(const QString &pattern, const Tokens &tokens);

// Why the preset cannot be used, in one sentence for the user, or nothing when it can.
[[nodiscard]] std::optional<QString> problem(const OutputPreset &preset);
// The same for a list the user keeps: each preset sound, and no two (nor one and a built-in one)
// with one name.
[[nodiscard]] std::optional<QString> list_problem(const QList<OutputPreset> &presets);

[[nodiscard]] QJsonObject to_json(const OutputPreset &preset);
// Reads a preset as to_json() writes it; fields left out keep their defaults. On a value the
// preset cannot take, no value and `*error` names it.
[[nodiscard]] std::optional<OutputPreset> from_json(const QJsonObject &object, QString *error);

} // namespace output_preset
