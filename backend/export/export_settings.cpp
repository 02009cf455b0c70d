/*
 * Builds the main window's export settings dialog from the project's stored values and refuses an
 * unusable filename suffix before closing. On Save it writes scale, quality, format and suffix
 * back into the project and signals the change. It returns the settings for one run, or nothing
 * when cancelled. The mode choice is not stored, and each dialog opens on Export All.
 */
#include "export/mockup_geometry.h"
#include "shell/main_window.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

std::optional<ExportSettings> MainWindow::get_export_settings()
{
    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("Export Preset"));

    auto *form = new QFormLayout(&dialog);
    form->setContentsMargins(18, 16, 18, 16);
    form->setHorizontalSpacing(14);
    form->setVerticalSpacing(10);

    auto *scale_spin = new QDoubleSpinBox(&dialog);
    scale_spin->setObjectName(QStringLiteral("scale_spin"));
    scale_spin->setRange(0.5, 4.0);
    scale_spin->setSingleStep(0.1);
    scale_spin->setDecimals(2);
    // The spin box clamps the stored value to 0.5–4.0, so a project holding 5.0 opens at 4.0 and
    // is saved back as 4.0.
    scale_spin->setValue(project.export_scale);
    form->addRow(QStringLiteral("Scale (1.0 = original)"), scale_spin);

    auto *quality_spin = new QSpinBox(&dialog);
    quality_spin->setObjectName(QStringLiteral("quality_spin"));
    quality_spin->setRange(1, 100);
    quality_spin->setValue(project.export_quality);
    form->addRow(QStringLiteral("JPG Quality"), quality_spin);

    auto *suffix_edit = new QLineEdit(project.export_suffix, &dialog);
    suffix_edit->setObjectName(QStringLiteral("suffix_edit"));
    form->addRow(QStringLiteral("Filename Suffix"), suffix_edit);

    auto *mode_box = new QGroupBox(QStringLiteral("Export"), &dialog);
    auto *mode_layout = new QVBoxLayout(mode_box);
    auto *all_radio = new QRadioButton(QStringLiteral("Export All"), mode_box);
    all_radio->setObjectName(QStringLiteral("export_all_radio"));
    auto *selected_radio = new QRadioButton(QStringLiteral("Export Selected"), mode_box);
    selected_radio->setObjectName(QStringLiteral("export_selected_radio"));
    all_radio->setChecked(true);
    mode_layout->addWidget(all_radio);
    mode_layout->addWidget(selected_radio);
    form->addRow(mode_box);

    auto *hint = new QLabel(QStringLiteral("Select a folder to save exported files to."), &dialog);
    hint->setStyleSheet(QStringLiteral("color: #666666;"));
    form->addRow(hint);

    auto *buttons
            = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, &dialog);
    form->addRow(buttons);
    // The suffix becomes part of a path: a bad one is refused here, with the reason, while the
    // user can still fix it, instead of failing product after product later.
    const QStringList products = project.shirt_paths;
    // The lambda captures the stack dialog and widgets by reference, which holds because
    // exec_dialog blocks until the dialog closes. The product list is copied, so the suffix is
    // judged against the shirts loaded when the dialog opened.
    connect(buttons, &QDialogButtonBox::accepted, &dialog, [&, products] {
        const QString suffix = mockup::effective_suffix(suffix_edit->text());
        if (const auto problem = mockup::suffix_problem(suffix, products)) {
            prompter().message(&dialog, Prompter::MessageKind::Critical, QStringLiteral("Tarvolin"),
                               *problem);
            suffix_edit->setFocus();
            return;
        }
        dialog.accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);

    // Any result but Accepted leaves the project untouched and yields nothing.
    if (prompter().exec_dialog(&dialog) != QDialog::Accepted)
        return std::nullopt;

    project.export_scale = scale_spin->value();
    project.export_quality = quality_spin->value();
    // The format is fixed to jpg whatever the project held before.
    project.export_format = QStringLiteral("jpg");
    // Stored in the same effective_suffix form that the accept handler validated.
    project.export_suffix = mockup::effective_suffix(suffix_edit->text());
    Q_EMIT document_changed();

    ExportSettings settings;
    settings.scale = project.export_scale;
    settings.quality = project.export_quality;
    settings.format = project.export_format;
    settings.mode
            = selected_radio->isChecked() ? QStringLiteral("selected") : QStringLiteral("all");
    return settings;
}
