/*
 * Loads and saves the user's output presets as one compact JSON array in the application settings,
 * and shows the built-in and the user's presets in one checkable list with buttons to add, edit,
 * duplicate and remove the user's own. The widget holds the user's presets in own_ and treats the
 * list as a view of it. Every change edits own_, then calls rebuild with the ticked names read
 * back through chosen(), so ticks survive the clear and refill. Rows are the built-in presets
 * first, then own_ in order, which is what lets current_own turn a row into an index of own_.
 */
#include "export/preset_chooser.h"

#include "common/prompter.h"
#include "export/preset_editor.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

namespace {

// A fresh settings object is returned on each call; kept_presets and keep_presets both go through
// it, so they read and write the same store.
QSettings settings()
{
    return QSettings(QStringLiteral("Halvicor"), QStringLiteral("Tarvolin"));
}

// One key holds the whole list, so a save replaces every stored preset at once.
constexpr const char *SETTINGS_KEY = "export/presets";

} // namespace

QList<OutputPreset> kept_presets()
{
    // A missing or unparsable value gives an empty array from fromJson, so the loop below yields
    // an empty list.
    const QByteArray text = settings().value(QLatin1String(SETTINGS_KEY)).toByteArray();
    QList<OutputPreset> presets;
    // A damaged entry is passed over: the settings are the program's own, and the rest still
    // serve.
    for (const QJsonValue &value : QJsonDocument::fromJson(text).array()) {
        // An entry is kept only if it parses, does not take a built-in preset's name, and does not
        // repeat a name already kept; of two entries with one name, the first wins.
        if (const auto preset = output_preset::from_json(value.toObject(), nullptr); preset
            && !output_preset::is_built_in(preset->name)
            && !std::any_of(presets.cbegin(), presets.cend(),
                            [&](const OutputPreset &p) { return p.name == preset->name; }))
            presets.append(*preset);
        // Checked after each entry, so reading stops once MAX_PRESETS presets are held, however
        // long the stored array is.
        if (presets.size() >= output_preset::MAX_PRESETS)
            break;
    }
    return presets;
}

// Writes the given presets in their order; names and count are not checked here, since
// kept_presets filters them when reading back.
void keep_presets(const QList<OutputPreset> &presets)
{
    QJsonArray array;
    for (const OutputPreset &preset : presets)
        array.append(output_preset::to_json(preset));
    settings().setValue(QLatin1String(SETTINGS_KEY),
                        QJsonDocument(array).toJson(QJsonDocument::Compact));
}

PresetChooser::PresetChooser(QList<OutputPreset> own, const QStringList &chosen, Prompter &prompter,
                             QWidget *parent)
    : QGroupBox(QStringLiteral("Output Presets"), parent), own_(std::move(own)), prompter_(prompter)
{
    setObjectName(QStringLiteral("presets_box"));
    auto *layout = new QVBoxLayout(this);
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("presets_list"));
    list_->setMinimumHeight(120);
    layout->addWidget(list_);
    auto *row = new QHBoxLayout;
    // Each button is owned by the widget and added to the row; the row layout passes to the box's
    // layout at addLayout below.
    const auto button = [&](const char *text, const char *name) {
        auto *b = new QPushButton(QLatin1String(text), this);
        b->setObjectName(QLatin1String(name));
        row->addWidget(b);
        return b;
    };
    auto *add_button = button("Add...", "preset_add");
    edit_ = button("Edit...", "preset_edit");
    duplicate_ = button("Duplicate", "preset_duplicate");
    remove_ = button("Remove", "preset_remove");
    layout->addLayout(row);
    auto *hint = new QLabel(
            QStringLiteral("Each ticked preset writes one file per product. None ticked: one "
                           "JPEG per product, at the scale and quality above."),
            this);
    hint->setWordWrap(true);
    hint->setStyleSheet(QStringLiteral("color: #666666;"));
    layout->addWidget(hint);

    connect(add_button, &QPushButton::clicked, this, &PresetChooser::add);
    connect(edit_, &QPushButton::clicked, this, &PresetChooser::edit);
    connect(duplicate_, &QPushButton::clicked, this, &PresetChooser::duplicate);
    connect(remove_, &QPushButton::clicked, this, &PresetChooser::remove);
    connect(list_, &QListWidget::currentRowChanged, this, &PresetChooser::update_buttons);
    // Filling through rebuild also runs update_buttons, so Edit, Duplicate and Remove start in the
    // right enabled state.
    rebuild(chosen);
}

void PresetChooser::rebuild(const QStringList &chosen)
{
    // The current row is saved before clear and restored afterwards, clamped to the new count:
    // with 5 rows, row 4 current and one preset removed, row 3 becomes current; -1 stays -1.
    const int row = list_->currentRow();
    list_->clear();
    const auto append = [&](const OutputPreset &preset, bool built_in) {
        auto *item = new QListWidgetItem(
                built_in ? preset.name : QStringLiteral("%1 (yours)").arg(preset.name), list_);
        // The shown text of a user's preset carries " (yours)", so the plain name is kept in
        // UserRole for chosen() and duplicate().
        item->setData(Qt::UserRole, preset.name);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(chosen.contains(preset.name) ? Qt::Checked : Qt::Unchecked);
    };
    for (const OutputPreset &preset : output_preset::built_in())
        append(preset, true);
    for (const OutputPreset &preset : own_)
        append(preset, false);
    list_->setCurrentRow(std::min(row, list_->count() - 1));
    update_buttons();
}

// Ticks are read from the list itself rather than tracked, so a tick set by hand counts without
// any signal.
QStringList PresetChooser::chosen() const
{
    QStringList names;
    for (int i = 0; i < list_->count(); ++i)
        if (list_->item(i)->checkState() == Qt::Checked)
            names.append(list_->item(i)->data(Qt::UserRole).toString());
    return names;
}

QList<OutputPreset> PresetChooser::chosen_presets() const
{
    QList<OutputPreset> presets;
    // A ticked name that output_preset::find does not resolve is left out of the result.
    for (const QString &name : chosen())
        if (const auto preset = output_preset::find(name, own_))
            presets.append(*preset);
    return presets;
}

int PresetChooser::current_own() const
{
    // Subtracting the built-in count maps a row to own_: with 3 built-ins, row 4 is own_[1], row 1
    // gives -2 and so -1, and no current row (-1) also gives -1.
    const int row = list_->currentRow() - int(output_preset::built_in().size());
    return row >= 0 && row < own_.size() ? row : -1;
}

// Leaving out `except` lets a preset being edited keep its own name; the default -1 leaves out
// none.
QStringList PresetChooser::own_names(int except) const
{
    QStringList names;
    for (int i = 0; i < own_.size(); ++i)
        if (i != except)
            names.append(own_.at(i).name);
    return names;
}

void PresetChooser::add()
{
    OutputPreset start;
    start.name = QStringLiteral("My preset");
    // Tries "My preset", then "My preset 2", "My preset 3" and on, until no own preset has the
    // name.
    for (int n = 2; own_names().contains(start.name); ++n)
        start.name = QStringLiteral("My preset %1").arg(n);
    if (const auto preset = edit_output_preset(this, prompter_, start, own_names())) {
        // The new preset is ticked, and the earlier ticks are kept.
        QStringList ticked = chosen();
        ticked.append(preset->name);
        own_.append(*preset);
        rebuild(ticked);
        // The new preset is the last row, since own_ follows the built-ins.
        list_->setCurrentRow(list_->count() - 1);
    }
}

void PresetChooser::edit()
{
    const int index = current_own();
    if (index < 0)
        return;
    const QString old_name = own_.at(index).name;
    // own_names(index) lets the preset keep its current name while refusing the name of any other
    // own preset.
    if (const auto preset = edit_output_preset(this, prompter_, own_.at(index), own_names(index))) {
        QStringList ticked = chosen();
        // The tick follows a rename: the old name is replaced in place, and an unticked preset
        // stays unticked.
        if (const qsizetype at = ticked.indexOf(old_name); at >= 0)
            ticked[at] = preset->name;
        own_[index] = *preset;
        rebuild(ticked);
    }
}

void PresetChooser::duplicate()
{
    const int row = list_->currentRow();
    if (row < 0)
        return;
    // Found by name, so a built-in preset can be duplicated too.
    const auto found = output_preset::find(list_->item(row)->data(Qt::UserRole).toString(), own_);
    if (!found)
        return;
    OutputPreset copy = *found;
    // The base is cut to leave 8 characters, room for a suffix such as " copy 12", so the name
    // stays within MAX_NAME_LENGTH.
    const QString base = copy.name.left(output_preset::MAX_NAME_LENGTH - 8);
    copy.name = QStringLiteral("%1 copy").arg(base);
    // Numbers go up from 2 until the name clashes with neither an own preset nor a built-in one.
    for (int n = 2; own_names().contains(copy.name) || output_preset::is_built_in(copy.name); ++n)
        copy.name = QStringLiteral("%1 copy %2").arg(base).arg(n);
    if (const auto preset = edit_output_preset(this, prompter_, copy, own_names())) {
        own_.append(*preset);
        // The duplicate starts unticked; the existing ticks are kept.
        rebuild(chosen());
        list_->setCurrentRow(list_->count() - 1);
    }
}

void PresetChooser::remove()
{
    const int index = current_own();
    if (index < 0)
        return;
    // The removed preset's name is dropped from the ticks first, so it is not carried into the
    // rebuilt list.
    QStringList ticked = chosen();
    ticked.removeAll(own_.at(index).name);
    own_.removeAt(index);
    rebuild(ticked);
}

// Edit and Remove work only on the user's own presets; Duplicate also starts from a built-in one,
// so it needs only a current row.
void PresetChooser::update_buttons()
{
    const bool own = current_own() >= 0;
    edit_->setEnabled(own);
    remove_->setEnabled(own);
    duplicate_->setEnabled(list_->currentRow() >= 0);
}
