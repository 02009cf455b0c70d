/*
 * Builds and shows a modal dialog that explains the toolbar icons, unless the "welcome_skip"
 * setting is already true. show_welcome_dialog checks that setting first. It then stacks a logo, a
 * heading and a two-column legend grid built from LEGEND, centres the dialog on a chosen screen
 * and runs it through the prompter. The setting is written only when the dialog is accepted with
 * the box checked.
 */
#include "shell/welcome_dialog.h"

#include "common/app_config.h"
#include "common/prompter.h"

#include <QCheckBox>
#include <QCursor>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QVBoxLayout>
#include <QWindow>

namespace {

// Both strings are Latin-1 literals read with QString::fromLatin1; icon_file is relative to
// ICON_DIR.
struct LegendEntry
{
    const char *icon_file;
    const char *text;
};

// The toolbar icons the welcome dialog explains, in reading order (two per row).
constexpr LegendEntry LEGEND[] = {
    { "load_shirts.png", "Load Products" },
    { "add_logos.png", "Add Logos" },
    { "new_place.png", "New Placement" },
    { "assign_logo.png", "Assign Logo" },
    { "delete.png", "Delete Selected (placements)" },
    { "copy.png", "Copy" },
    { "paste.png", "Paste" },
    { "zoom_in.png", "Zoom In" },
    { "zoom_out.png", "Zoom Out" },
    { "fit_window.png", "Fit to Window" },
    { "output.png", "Output" },
};

// The frame is returned without a parent; the layout it is added to takes it over.
QFrame *make_rule()
{
    auto *rule = new QFrame;
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);
    return rule;
}

} // namespace

void show_welcome_dialog(QWidget *parent, Prompter &prompter)
{
    // The same settings object is both read here and written at the end, so the skip flag is
    // looked up and stored under one organisation and application pair.
    QSettings settings(QStringLiteral("Halvicor"), QStringLiteral("Tarvolin"));
    if (settings.value(QStringLiteral("welcome_skip"), false).toBool())
        return;

    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Welcome to Tarvolin"));
    dialog.setModal(true);
    dialog.setMinimumWidth(520);
    dialog.setWindowFlags(dialog.windowFlags() | Qt::WindowStaysOnTopHint);

    auto *layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(18, 16, 18, 16);
    layout->setSpacing(12);

    auto *logo = new QLabel;
    logo->setAlignment(Qt::AlignCenter);
    // When the file is missing the pixmap is null, and the label is still added, empty.
    const QPixmap logo_pixmap(ICON_DIR + QStringLiteral("/tarvolin.png"));
    if (!logo_pixmap.isNull())
        logo->setPixmap(logo_pixmap.scaledToWidth(200, Qt::SmoothTransformation));
    layout->addWidget(logo);

    auto *heading = new QLabel(QStringLiteral("Welcome to Tarvolin"));
    heading->setAlignment(Qt::AlignCenter);
    heading->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 600;"));
    layout->addWidget(heading);
    layout->addWidget(make_rule());

    auto *legend_title = new QLabel(QStringLiteral("Toolbar Icons"));
    legend_title->setStyleSheet(QStringLiteral("font-weight: 600;"));
    layout->addWidget(legend_title);

    auto *legend = new QGridLayout;
    legend->setHorizontalSpacing(10);
    legend->setVerticalSpacing(6);
    int index = 0;
    for (const LegendEntry &entry : LEGEND) {
        // Entry i goes to row i/2 and to columns 0–1 or 2–3. For example, entry 4 ("Delete
        // Selected") lands in row 2, columns 0 and 1. The eleven entries fill six rows, with the
        // right half of the last row left empty.
        const int row = index / 2;
        const int column = 2 * (index % 2);
        auto *icon_label = new QLabel;
        // An empty icon gives a null pixmap: the cell stays blank when the file is missing.
        icon_label->setPixmap(
                icon_from_file(ICON_DIR + QLatin1Char('/') + QString::fromLatin1(entry.icon_file))
                        .pixmap(20, 20));
        legend->addWidget(icon_label, row, column, Qt::AlignLeft);
        legend->addWidget(new QLabel(QString::fromLatin1(entry.text)), row, column + 1,
                          Qt::AlignLeft);
        ++index;
    }
    layout->addLayout(legend);
    layout->addWidget(make_rule());

    auto *footer = new QHBoxLayout;
    auto *skip_box = new QCheckBox(QStringLiteral("Do Not Show This Message Again"));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Got it"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    footer->addWidget(skip_box);
    footer->addStretch(1);
    footer->addWidget(buttons);
    layout->addLayout(footer);

    // This sizes the dialog from its layout before it is placed, so dialog.rect() below holds the
    // real size.
    dialog.adjustSize();

    // The screen is chosen in order: the one under the cursor, else the parent window's, else the
    // primary. With none at all, the parent's geometry centre or the origin is used.
    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen && parent && parent->windowHandle())
        screen = parent->windowHandle()->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QPoint centre = screen ? screen->availableGeometry().center()
                                 : (parent ? parent->geometry().center() : QPoint());
    // As a worked case, an available-area centre of (960,540) and a 520x400 dialog (rect centre
    // (259,199)) put the top-left corner at (701,341).
    dialog.move(centre - dialog.rect().center());

    // Only "Got it" with the box checked turns the dialog off; Escape or the close button keep
    // it coming, whatever the box says.
    const int result = prompter.exec_dialog(&dialog);
    if (result == QDialog::Accepted && skip_box->isChecked())
        settings.setValue(QStringLiteral("welcome_skip"), true);
}
