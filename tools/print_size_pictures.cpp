// Draws the README's print size pictures: a sample tee measured across its chest with two boxes
// on it (the selected one shows its print size, the other a low-resolution mark), and that
// project's proof sheets.
//
//   print_size_pictures <products folder> <logos folder> <output folder>
//
// writes <output folder>/print-size.png and <output folder>/proof.pdf (a page per product).

#include "canvas/placement_editor.h"
#include "canvas/resizable_rect_item.h"
#include "commands/print_sizes.h"
#include "common/prompter.h"
#include "export/proof_sheet.h"
#include "library/product_browser.h"
#include "shell/main_window.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <QTest>

#include <cstdio>
#include <memory>

namespace {

// Answers nothing: the pictures need no question (the welcome dialog is closed at once).
class SilentPrompter : public Prompter
{
public:
    void message(QWidget *, MessageKind, const QString &, const QString &text) override
    {
        std::fprintf(stderr, "%s\n", qPrintable(text));
    }
    QString existing_directory(QWidget *, const QString &, const QString &) override { return {}; }
    QStringList open_file_names(QWidget *, const QString &, const QString &,
                                const QString &) override
    {
        return {};
    }
    int exec_dialog(QDialog *) override { return 0; }
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr,
                     "usage: print_size_pictures <products folder> <logos folder> <output>\n");
        return 2;
    }
    const QDir products(QString::fromLocal8Bit(argv[1]));
    const QDir logos(QString::fromLocal8Bit(argv[2]));
    const QDir out(QString::fromLocal8Bit(argv[3]));
    MainWindow window;
    window.set_prompter(std::make_unique<SilentPrompter>());
    window.resize(1280, 800);
    window.show();
    QTest::qWait(200);
    window.load_products_folder(products.absolutePath());
    window.add_logo_files({ logos.absoluteFilePath(QStringLiteral("star-goods.png")),
                            logos.absoluteFilePath(QStringLiteral("leaf.eps")) });
    const QString tee = products.absoluteFilePath(QStringLiteral("tee-white.jpg"));
    QListWidget *list = window.products().shirt_list();
    for (int row = 0; row < list->count(); ++row)
        if (list->item(row)->data(Qt::UserRole).toString() == tee)
            list->setCurrentRow(row);
    if (window.editor().current_image_path() != tee || !window.wait_for_product()) {
        std::fprintf(stderr, "cannot show %s\n", qPrintable(tee));
        return 1;
    }
    PrintPreferences preferences;
    preferences.shop_name = QStringLiteral("Kestrel Print Co");
    window.print_sizes().set_preferences(preferences);
    // The chest, armpit to armpit, 52 cm on a size L tee 1200 pixels wide.
    window.editor().set_calibration(
            { tee }, Calibration { { 250, 560 }, { 950, 560 }, 52, LengthUnit::Centimetre });
    // 25 cm full front (675 px of logo: blurred) and a 9 cm left chest in EPS.
    window.editor().add_box({ 1,
                              { 600, 760 },
                              { 337, 150 },
                              0.0,
                              logos.absoluteFilePath(QStringLiteral("star-goods.png")),
                              {} },
                            false);
    ResizableRectItem *chest
            = window.editor().add_box({ 2,
                                        { 780, 560 },
                                        { 121, 121 },
                                        0.0,
                                        logos.absoluteFilePath(QStringLiteral("leaf.eps")),
                                        {} },
                                      true);
    window.editor().set_last_selected_item(chest);
    window.toggle_preview(true);
    window.print_sizes().measure_action()->trigger();
    window.fit_to_window();
    QTest::qWait(1500);
    window.print_sizes().refresh();
    QTest::qWait(200);
    if (!window.grab().save(out.filePath(QStringLiteral("print-size.png")))) {
        std::fprintf(stderr, "cannot write print-size.png\n");
        return 1;
    }
    window.editor().save_current_placements();
    proof::ProofOptions options = proof::options_from(preferences);
    if (const auto problem = proof::write_proof_sheets(window.project, { tee }, options,
                                                       out.filePath(QStringLiteral("proof.pdf")))) {
        std::fprintf(stderr, "%s\n", qPrintable(*problem));
        return 1;
    }
    return 0;
}
