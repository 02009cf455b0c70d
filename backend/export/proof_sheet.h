#pragma once

// Proof sheets: one PDF page per product, for the customer's sign-off. Each page shows the
// mockup and, for every box, the logo's name and thumbnail, the print width x height, its place
// (the top edge's distance below the calibration line's midpoint and the horizontal offset from
// it), the finish and the resolution with its verdict; then the shop's name and a sign-off line.
// Written with QPdfWriter (it needs a QGuiApplication) and whole, or not at all.

#include "export/render_cli.h"
#include "model/print_preferences.h"
#include "model/project.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>

namespace proof {

struct ProofOptions
{
    QString shop_name;
    LengthUnit unit = LengthUnit::Centimetre;
    DpiThresholds thresholds;
    QDate date = QDate::currentDate();
};

[[nodiscard]] ProofOptions options_from(const PrintPreferences &preferences);

// The lines a box gets on its page, with the values the window shows: on a product without a
// calibration its size is in pixels and it has no position or resolution (the lowest of the
// variants it may print, when its logo has `variants`).
[[nodiscard]] QStringList box_lines(const PlacementData &box,
                                    const std::optional<Calibration> &calibration,
                                    const ProofOptions &options,
                                    const LogoVariantMap &variants = {});

// Writes one page per product of `products` (their boxes from `project.placements`, by slot) to
// `pdf_path`; on failure nothing is written and the reason is returned.
[[nodiscard]] std::optional<QString> write_proof_sheets(const Project &project,
                                                        const QStringList &products,
                                                        const ProofOptions &options,
                                                        const QString &pdf_path);

// Why `pdf_path` may not take the proof: it names a photo, a logo or the project the proof is
// made from; nothing when it may.
[[nodiscard]] std::optional<QString>
proof_path_problem(const Project &project, const QString &project_path, const QString &pdf_path);

// tarvolin-render --proof FILE.pdf: the selected products' proof sheets, with the preferences in
// the settings; prints what it wrote or why it could not, and returns the exit status.
int run_proof(const Project &project, const render_cli::Options &options);

} // namespace proof
