#pragma once

// The window's export: the settings dialog (kept in the document), the output folder, and the
// batch that renders every product's mockup off the GUI thread behind a progress dialog, then
// says what it wrote. It knows nothing of the canvas or the lists: what it needs from them comes
// through the two functions the window plugs in.

#include "model/output_preset.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QByteArray;
class UserMessages;
struct PlacementData;
struct Project;

// The export settings as the dialog hands them back.
struct ExportSettings
{
    double scale = 1.0;
    int quality = 95;
    QString format = QStringLiteral("jpg");
    QString mode = QStringLiteral("all"); // "all" or "selected"
    // The output presets ticked, in the dialog's order; none: one plain JPEG per product.
    QList<OutputPreset> presets;
};

class ExportController : public QObject
{
    Q_OBJECT
public:
    // Writes a finished mockup's bytes to its path whole or not at all and returns a sentence for
    // the user on failure. Called on the export's worker thread.
    using MockupWriter
            = std::function<std::optional<QString>(const QString &path, const QByteArray &bytes)>;

    ExportController(Project &project, UserMessages &messages, QObject *parent = nullptr);

    // What the window plugs in: bring the document up to date with the canvas before an export,
    // name the products selected in the list, and the project's file.
    std::function<void()> store_canvas;
    std::function<QStringList()> selected_products;
    // The project's file, empty while it was never saved: an export may not write onto it.
    std::function<QString()> project_file;
    // A paragraph the summary adds about the exported products (the boxes printing under the
    // resolution threshold); empty: nothing.
    std::function<QString(const QStringList &products)> summary_warnings;

    [[nodiscard]] std::optional<ExportSettings> get_export_settings();
    void output_all();
    // Throws std::runtime_error with a sentence for the user when the mockup cannot be written.
    void render_mockup(const QString &shirt_path, const QList<PlacementData> &placements,
                       const QString &output_dir, double scale, int quality,
                       const QString &out_format) const;

    // Empty means the real writer, which writes each mockup as it is encoded; tests put an
    // observing or failing one here.
    void set_mockup_writer(MockupWriter writer) { mockup_writer_ = std::move(writer); }
    // An export is under way. Its progress dialog hides at Cancel while the product being
    // rendered finishes, and a second "Output" meanwhile would nest a second run inside it.
    [[nodiscard]] bool export_running() const { return running_; }

Q_SIGNALS:
    void document_changed();

private:
    Project &project_;
    UserMessages &messages_;
    MockupWriter mockup_writer_;
    bool running_ = false;
};
