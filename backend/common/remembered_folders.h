#pragma once

// Where each chooser left the user last time: the products folder, the folder logos were added
// from, and the output folder. Kept in the settings, so a new window (or a new run) opens its
// choosers there.

#include <QString>

enum class ChooserFolder { Products, Logos, Output };

// Where the chooser for `kind` opens: the folder remembered for it, or the nearest of its parents
// that still exists; the home folder when nothing was remembered.
[[nodiscard]] QString chooser_start(ChooserFolder kind);
// Remembers `folder` for the chooser of `kind` (an empty `folder` is ignored).
void remember_chooser_folder(ChooserFolder kind, const QString &folder);

// `path` when it is an existing folder, else its nearest existing parent; `fallback` when none
// exists (or `path` is empty or relative).
[[nodiscard]] QString nearest_existing_folder(const QString &path, const QString &fallback);
