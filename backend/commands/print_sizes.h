#pragma once

// Real print sizes in the window: the Measure tool and copying a calibration to other products,
// the selected box's size beside it and in the Print Settings panel (where a width or height can
// be typed, or a quick size chosen), the resolution mark on boxes whose logo prints blurred and
// the product badge's warning, the preferences (unit, thresholds, shop name, quick sizes) and
// "Export Proof Sheets...". The calibrations themselves are the document's, changed through
// PlacementEditor::set_calibration.

#include "model/print_preferences.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class BoxCommands;
class MeasureTool;
class PlacementEditor;
class PrintSettingsPanel;
class PrintSizeFields;
class ProductBrowser;
class QAction;
class QMenuBar;
class QToolBar;
class UserMessages;
struct Project;

class PrintSizes : public QObject
{
    Q_OBJECT
public:
    PrintSizes(Project &project, PlacementEditor &editor, ProductBrowser &products,
               BoxCommands &commands, UserMessages &messages, QObject *parent = nullptr);
    ~PrintSizes() override;

    // The project's file (empty while never saved): a proof may not be written onto it.
    std::function<QString()> project_file;

    // Puts the Measure tool on `toolbar` and the commands in a Print menu and the Edit menu.
    void install(QToolBar &toolbar, QMenuBar &menus);

    [[nodiscard]] const PrintPreferences &preferences() const { return preferences_; }
    // Keeps `preferences` in the settings and shows every size in them.
    void set_preferences(const PrintPreferences &preferences);
    // Asks the preferences in a dialog (through the Prompter).
    void edit_preferences();

    // ---- Calibration ----
    [[nodiscard]] MeasureTool &measure_tool() const { return *measure_; }
    [[nodiscard]] QAction *measure_action() const { return measure_action_; }
    // The current product's calibration for every product, or for those selected in the list.
    void apply_calibration_to_all();
    void apply_calibration_to_selected();

    // ---- Sizes ----
    // "25 x 12.5 cm" for a box of `pixels` on the current product, in the preferred unit;
    // empty when the product is not calibrated.
    [[nodiscard]] QString size_label(QSizeF pixels) const;
    // The selected boxes take `value` (in the preferred unit) as their `side`; with
    // `keep_proportions`, the other side follows the logo's proportions (the box's own without
    // a logo). One undo step.
    void type_size(bool width, double value, bool keep_proportions);
    // Brings the boxes' size labels, resolution marks and the panel's rows up to date.
    void refresh();
    [[nodiscard]] PrintSizeFields *fields() const { return fields_; }

    // ---- Resolution ----
    // Why boxes of `product` print under the low threshold (as they are now).
    [[nodiscard]] QStringList low_resolution_reasons(const QString &product) const;
    // The export summary's paragraph on the boxes of `products` under the threshold.
    [[nodiscard]] QString summary_warnings(const QStringList &products) const;

    // ---- Proofs ----
    // Asks a PDF's name and writes every product's proof sheet into it.
    void export_proof_sheets();

private:
    void add_fields(PrintSettingsPanel &panel);

    Project &project_;
    PlacementEditor &editor_;
    ProductBrowser &products_;
    BoxCommands &commands_;
    UserMessages &messages_;
    PrintPreferences preferences_;
    MeasureTool *measure_ = nullptr;
    PrintSizeFields *fields_ = nullptr; // in the Print Settings panel once it is made
    QAction *measure_action_ = nullptr;
    bool refreshing_ = false;
};
