/*
 * Shows a modal form for one output preset, filled from `start`, and returns the preset read back
 * from the fields only when the user confirms one that passes every check. The sizing choice
 * decides which size fields can be changed. The read lambda copies `start` and overwrites each
 * edited field, so any field the form does not show is carried over unchanged. Checks run in the
 * OK handler rather than after the dialog closes, so a refused preset shows a message and leaves
 * the dialog open with the user's input intact. The dialog runs through the prompter.
 */
#include "export/preset_editor.h"

#include "common/prompter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSpinBox>

std::optional<OutputPreset> edit_output_preset(QWidget *parent, Prompter &prompter,
                                               const OutputPreset &start, const QStringList &taken)
{
    // The dialog is on the stack and every widget is parented to it, so all of them are destroyed
    // when the function returns.
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Output Preset"));
    auto *form = new QFormLayout(&dialog);

    auto *name = new QLineEdit(start.name, &dialog);
    name->setObjectName(QStringLiteral("preset_name"));
    form->addRow(QStringLiteral("Name"), name);

    auto *format = new QComboBox(&dialog);
    format->setObjectName(QStringLiteral("preset_format"));
    // Each choice stores its enum value as item data; findData selects the value `start` holds,
    // and the read lambda casts currentData back to the enum.
    format->addItem(QStringLiteral("JPEG"), int(OutputPreset::Format::Jpeg));
    format->addItem(QStringLiteral("PNG"), int(OutputPreset::Format::Png));
    format->addItem(QStringLiteral("WebP"), int(OutputPreset::Format::Webp));
    format->addItem(QStringLiteral("AVIF"), int(OutputPreset::Format::Avif));
    format->setCurrentIndex(format->findData(int(start.format)));
    form->addRow(QStringLiteral("Format"), format);

    auto *sizing = new QComboBox(&dialog);
    sizing->setObjectName(QStringLiteral("preset_sizing"));
    sizing->addItem(QStringLiteral("Export scale"), int(OutputPreset::Sizing::ExportScale));
    sizing->addItem(QStringLiteral("Longest side"), int(OutputPreset::Sizing::LongestSide));
    sizing->addItem(QStringLiteral("Exact size"), int(OutputPreset::Sizing::Exact));
    sizing->setCurrentIndex(sizing->findData(int(start.sizing)));
    form->addRow(QStringLiteral("Size"), sizing);

    // Shared by the three side boxes; QSpinBox clamps a value outside MIN_SIDE..MAX_SIDE into that
    // range when it is set.
    const auto side_spin = [&](const char *object_name, int value) {
        auto *spin = new QSpinBox(&dialog);
        spin->setObjectName(QLatin1String(object_name));
        spin->setRange(output_preset::MIN_SIDE, output_preset::MAX_SIDE);
        spin->setSuffix(QStringLiteral(" px"));
        spin->setValue(value);
        return spin;
    };
    auto *longest = side_spin("preset_longest", start.longest_side);
    form->addRow(QStringLiteral("Longest side"), longest);
    auto *width = side_spin("preset_width", start.width);
    form->addRow(QStringLiteral("Width"), width);
    auto *height = side_spin("preset_height", start.height);
    form->addRow(QStringLiteral("Height"), height);
    auto *fit = new QComboBox(&dialog);
    fit->setObjectName(QStringLiteral("preset_fit"));
    fit->addItem(QStringLiteral("Fit inside"), int(OutputPreset::Fit::Inside));
    fit->addItem(QStringLiteral("Fill"), int(OutputPreset::Fit::Fill));
    fit->setCurrentIndex(fit->findData(int(start.fit)));
    form->addRow(QStringLiteral("Fit"), fit);

    auto *quality = new QSpinBox(&dialog);
    quality->setObjectName(QStringLiteral("preset_quality"));
    quality->setRange(1, 100);
    quality->setValue(start.quality);
    form->addRow(QStringLiteral("Quality"), quality);

    auto *background = new QLineEdit(start.background.name(QColor::HexRgb), &dialog);
    background->setObjectName(QStringLiteral("preset_background"));
    form->addRow(QStringLiteral("Background"), background);
    auto *transparent = new QCheckBox(QStringLiteral("Keep transparency (PNG, WebP)"), &dialog);
    transparent->setObjectName(QStringLiteral("preset_transparent"));
    transparent->setChecked(start.keep_transparency);
    form->addRow(transparent);

    auto *pattern = new QLineEdit(start.pattern, &dialog);
    pattern->setObjectName(QStringLiteral("preset_pattern"));
    pattern->setToolTip(QStringLiteral("Tokens: {name} {suffix} {preset} {width} {height} {ext}"));
    form->addRow(QStringLiteral("File name"), pattern);
    auto *folder = new QLineEdit(start.subfolder, &dialog);
    folder->setObjectName(QStringLiteral("preset_folder"));
    folder->setPlaceholderText(QStringLiteral("the output folder"));
    form->addRow(QStringLiteral("Folder"), folder);
    auto *dpi = new QSpinBox(&dialog);
    dpi->setObjectName(QStringLiteral("preset_dpi"));
    dpi->setRange(output_preset::MIN_DPI, output_preset::MAX_DPI);
    dpi->setSuffix(QStringLiteral(" dpi"));
    dpi->setValue(start.dpi);
    form->addRow(QStringLiteral("Resolution"), dpi);

    // Only the fields the chosen size uses can be changed.
    const auto update = [=] {
        // The widget pointers are captured by value; they live as long as the dialog, which is
        // also the connection's context.
        const auto kind = OutputPreset::Sizing(sizing->currentData().toInt());
        longest->setEnabled(kind == OutputPreset::Sizing::LongestSide);
        width->setEnabled(kind == OutputPreset::Sizing::Exact);
        height->setEnabled(kind == OutputPreset::Sizing::Exact);
        fit->setEnabled(kind == OutputPreset::Sizing::Exact);
    };
    QObject::connect(sizing, &QComboBox::currentIndexChanged, &dialog, update);
    // Called once here so the enabled state matches start's sizing before any change signal fires.
    update();

    // Disabled fields are still read, so a preset sized by its longest side keeps the width and
    // height it had.
    const auto read = [=] {
        OutputPreset preset = start;
        preset.name = name->text();
        preset.format = OutputPreset::Format(format->currentData().toInt());
        preset.sizing = OutputPreset::Sizing(sizing->currentData().toInt());
        preset.longest_side = longest->value();
        preset.width = width->value();
        preset.height = height->value();
        preset.fit = OutputPreset::Fit(fit->currentData().toInt());
        preset.quality = quality->value();
        // Only "#" and exactly six hex digits pass after trimming; "#fff" or a colour word gives
        // an invalid QColor, which the OK handler refuses.
        static const QRegularExpression hex(QStringLiteral("^#[0-9a-fA-F]{6}$"));
        const QString colour = background->text().trimmed();
        preset.background = hex.match(colour).hasMatch() ? QColor(colour) : QColor();
        preset.keep_transparency = transparent->isChecked();
        preset.pattern = pattern->text();
        // The folder is trimmed; an empty folder makes file_name put the file directly in the
        // output folder.
        preset.subfolder = folder->text().trimmed();
        preset.dpi = dpi->value();
        return preset;
    };

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    form->addRow(buttons);
    // Set only by the OK handler once every check passes; captured by reference, which holds
    // because the dialog runs to its end inside this function.
    std::optional<OutputPreset> result;
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        const OutputPreset preset = read();
        // Checks run in order and only the first problem is shown: a preset with a bad colour and
        // a taken name reports the colour.
        std::optional<QString> problem = output_preset::problem(preset);
        if (!problem && !preset.background.isValid())
            problem = QStringLiteral("The background must be a colour written #rrggbb.");
        // When editing, `taken` leaves out the preset's own name, so an unchanged name passes; a
        // built-in name is refused every time.
        if (!problem && (taken.contains(preset.name) || output_preset::is_built_in(preset.name)))
            problem = QStringLiteral("A preset named \"%1\" exists already.").arg(preset.name);
        if (problem) {
            prompter.message(&dialog, Prompter::MessageKind::Critical, QStringLiteral("Tarvolin"),
                             *problem);
            // Returning without accept keeps the dialog open for correction.
            return;
        }
        result = preset;
        dialog.accept();
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // Cancel or closing gives nothing; an Accepted result follows a passing OK, which has set
    // `result`.
    if (prompter.exec_dialog(&dialog) != QDialog::Accepted)
        return std::nullopt;
    return result;
}
