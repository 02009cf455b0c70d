#pragma once

// The dialog that edits one output preset (Add, Edit and Duplicate in the export dialog).

#include "model/output_preset.h"

#include <QStringList>

#include <optional>

class Prompter;
class QWidget;

// Shows `start` for editing; the edited preset, or nothing when the user cancels. A preset that
// cannot be used, or whose name is in `taken` or is a built-in one's, is refused with the reason
// while the dialog stays open.
[[nodiscard]] std::optional<OutputPreset> edit_output_preset(QWidget *parent, Prompter &prompter,
                                                             const OutputPreset &start,
                                                             const QStringList &taken);
