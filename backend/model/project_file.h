#pragma once

// The project file: a `Project` as UTF-8 JSON (docs/project-format.md). Paths under the project
// file's folder are stored relative to it, others absolute, so a folder holding the project, its
// photos and its logos can be moved as a whole. Saving, opening and saving again gives the same
// bytes.

#include "model/project.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace project_file {

inline constexpr char FORMAT_NAME[] = "tarvolin-project";
inline constexpr int FORMAT_VERSION = 1;
inline constexpr char FILE_SUFFIX[] = "tarvolin";
// No project of real size comes near this (2,000 products of three boxes take about 1 MB).
inline constexpr qint64 MAX_FILE_BYTES = 64LL * 1024 * 1024;
// Nor these, which keep a file within that size also within memory and time when it is read and
// rendered (a compact file of 64 MB could hold 1.7 million boxes or 7.6 million paths, and take
// gigabytes and minutes to read). A file beyond any of them is refused.
inline constexpr int MAX_PRODUCTS = 100000; // in the product list, and products with boxes
inline constexpr int MAX_LOGOS = 10000;
inline constexpr int MAX_BOXES_PER_PRODUCT = 1000;
inline constexpr int MAX_BOXES = 250000; // in all
inline constexpr int MAX_PATHS = 400000; // every path the file names, in all
// Counted before the file is parsed, as parsing holds every one of them at once (lists and
// objects take a few hundred bytes each, other values tens): the most the limits above let a
// project hold (four lists and objects and fifteen values a box), with room to spare.
inline constexpr qint64 MAX_CONTAINERS = 1250000; // lists and objects
inline constexpr qint64 MAX_VALUES = 5000000; // numbers, texts, lists and objects

// A box's rotation in degrees as a project keeps it: any the window makes (within a few turns) as
// it is, so a file is saved again byte for byte; one beyond MAX_ROTATION degrees either way, which
// nothing makes and the image layer cannot turn by, brought into [0, 360). Needs a finite value.
inline constexpr double MAX_ROTATION = 1e6;
[[nodiscard]] double sensible_rotation(double degrees);

// The document as the file holds it. `project_path` is where it will be written (its folder is
// what paths are made relative to); it need not exist.
[[nodiscard]] QByteArray to_json(const Project &project, const QString &project_path);

// The document in `bytes`, read as if from `project_path`; on failure no value and `*error` says
// why in a sentence for the user.
[[nodiscard]] std::optional<Project> from_json(const QByteArray &bytes, const QString &project_path,
                                               QString *error);

// Reads and checks the file at `path`. On failure no value and `*error` is the whole message:
// "Cannot open the project {file}: {reason}".
[[nodiscard]] std::optional<Project> load(const QString &path, QString *error);

// Writes the file whole or not at all; on failure returns the message: "Cannot save the project
// {file}: {reason}".
[[nodiscard]] std::optional<QString> save(const Project &project, const QString &path);

// The photos and logos of `project` that are not files on disk now, photos first, each once, in
// the project's order. Boxes' logos count as logos.
[[nodiscard]] QStringList missing_files(const Project &project);

// Points every missing path of `project` at the file of the same name in `folder` (searched
// recursively), where there is one; returns how many paths were changed. Keys of the placement
// store and logos of boxes follow the paths they name.
int relocate_missing(Project &project, const QString &folder);

// A path as the file stores it: relative to `base_dir` when it lies under that folder, else
// absolute. And back: a stored path made absolute against `base_dir`.
[[nodiscard]] QString stored_path(const QString &path, const QString &base_dir);
[[nodiscard]] QString resolved_path(const QString &stored, const QString &base_dir);

} // namespace project_file
