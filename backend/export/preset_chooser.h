#pragma once

// The output presets section of the export dialog: the built-in presets and the user's own, each
// with a box to tick, and Add, Edit, Duplicate and Remove for the user's own. It holds the user's
// presets while the dialog is open; the export controller takes them when the dialog is saved.

#include "model/output_preset.h"

#include <QGroupBox>
#include <QList>
#include <QStringList>

class Prompter;
class QListWidget;
class QPushButton;

// The user's presets kept in the settings, for every project; and keeping them there.
[[nodiscard]] QList<OutputPreset> kept_presets();
void keep_presets(const QList<OutputPreset> &presets);

class PresetChooser : public QGroupBox
{
    Q_OBJECT
public:
    // Offers the built-in presets, then `own`; those named in `chosen` are ticked.
    PresetChooser(QList<OutputPreset> own, const QStringList &chosen, Prompter &prompter,
                  QWidget *parent = nullptr);

    [[nodiscard]] const QList<OutputPreset> &own() const { return own_; }
    // The ticked presets' names, in the list's order.
    [[nodiscard]] QStringList chosen() const;
    [[nodiscard]] QList<OutputPreset> chosen_presets() const;

private:
    void rebuild(const QStringList &chosen);
    // The user's preset in the current row, or none for a built-in one.
    [[nodiscard]] int current_own() const;
    void add();
    void edit();
    void duplicate();
    void remove();
    void update_buttons();
    [[nodiscard]] QStringList own_names(int except = -1) const;

    QList<OutputPreset> own_;
    Prompter &prompter_;
    QListWidget *list_ = nullptr;
    QPushButton *edit_ = nullptr;
    QPushButton *duplicate_ = nullptr;
    QPushButton *remove_ = nullptr;
};
