/*
 * Builds the window's toolbar and its window-wide shortcut actions. Tool actions are checkable,
 * and set_active_tool leaves only the triggered one checked. Live Preview is toggled on its own
 * and Output does not stay checked. Print settings, Undo and Redo belong to the window, not to the
 * toolbar.
 */
#include "shell/main_window.h"

#include <QAction>
#include <QKeySequence>
#include <QSignalBlocker>
#include <QToolBar>

#include <functional>

void MainWindow::build_toolbar()
{
    auto *toolbar = new QToolBar(QStringLiteral("Tools"), this);
    toolbar->setMovable(false);
    // Cleared first, so a repeated build does not keep actions from the previous toolbar.
    tool_actions.clear();

    // Zoom commands take a factor; bind them here so every row has the same shape.
    const std::function<void()> zoom_in = [this] { zoom_by(1.2); };
    const std::function<void()> zoom_out = [this] { zoom_by(1.0 / 1.2); };

    // Turns an action into a tool action: checkable, its check mark set before its command runs
    // (connections run in the order they were made).
    const auto bind_tool = [this](QAction *action, const std::function<void()> &handler) {
        action->setCheckable(true);
        connect(action, &QAction::triggered, this, [this, action] { set_active_tool(action); });
        connect(action, &QAction::triggered, this, [handler] { handler(); });
    };
    const auto make_action
            = [this](const char *text, const char *icon_file, const QKeySequence &shortcut) {
                  auto *action = new QAction(QString::fromUtf8(text), this);
                  // A null icon name leaves the action text-only, as for 1:1.
                  if (icon_file)
                      action->setIcon(icon(QString::fromUtf8(icon_file)));
                  if (!shortcut.isEmpty())
                      action->setShortcut(shortcut);
                  return action;
              };
    // Wraps a member command in the same std::function shape the zoom commands use, so bind_tool
    // takes both.
    const auto command = [this](void (MainWindow::*member)()) {
        return std::function<void()>([this, member] { (this->*member)(); });
    };

    QAction *load = make_action("Load Products Folder", "load_shirts.png", {});
    bind_tool(load, command(&MainWindow::load_shirts));
    QAction *add = make_action("Add Logos", "add_logos.png", {});
    bind_tool(add, command(&MainWindow::add_logos));
    QAction *draw = make_action("New Placement", "new_place.png", {});
    bind_tool(draw, command(&MainWindow::enable_draw_mode));
    QAction *assign = make_action("Assign Active Logo", "assign_logo.png", {});
    bind_tool(assign, command(&MainWindow::assign_active_logo));
    QAction *assign_all = make_action("Assign Active Logo To All", "assign_logo_all.png", {});
    bind_tool(assign_all, command(&MainWindow::assign_active_logo_selection_to_all_shirts));
    QAction *assign_selected
            = make_action("Assign Active Logo to Selected Products", "ssa1.png", {});
    bind_tool(assign_selected, command(&MainWindow::assign_active_logo_to_selected_products));
    QAction *remove = make_action("Delete Selected", "delete.png", {});
    bind_tool(remove, command(&MainWindow::delete_selected));
    QAction *copy = make_action("Copy Placements", "copy.png", QKeySequence::Copy);
    bind_tool(copy, command(&MainWindow::copy_selected_placements));
    QAction *paste = make_action("Paste Placements", "paste.png", QKeySequence::Paste);
    bind_tool(paste, command(&MainWindow::paste_placements));
    QAction *zoom_in_action = make_action("Zoom In", "zoom_in.png", QKeySequence::ZoomIn);
    bind_tool(zoom_in_action, zoom_in);
    QAction *zoom_out_action = make_action("Zoom Out", "zoom_out.png", QKeySequence::ZoomOut);
    bind_tool(zoom_out_action, zoom_out);
    QAction *fit = make_action("Fit to Window", "fit_window.png",
                               QKeySequence(QStringLiteral("Ctrl+0")));
    bind_tool(fit, command(&MainWindow::fit_to_window));
    QAction *one_to_one = make_action("1:1", nullptr, QKeySequence(QStringLiteral("Ctrl+1")));
    bind_tool(one_to_one, command(&MainWindow::zoom_one_to_one));

    preview_action = make_action("Live Preview", "live_pre.png", {});
    // Checked by the user and toggled through toggle_preview, not bound as a tool, so picking
    // tools never changes it.
    preview_action->setCheckable(true);
    preview_action->setChecked(false);
    connect(preview_action, &QAction::triggered, this, &MainWindow::toggle_preview);

    // Not checkable, so it never shows as the active tool.
    output_action = make_action("Output", "output.png", {});
    connect(output_action, &QAction::triggered, this, &MainWindow::output_all);

    toolbar->addAction(load);
    toolbar->addAction(add);
    toolbar->addSeparator();
    toolbar->addAction(draw);
    toolbar->addSeparator();
    toolbar->addAction(assign);
    toolbar->addAction(assign_all);
    toolbar->addAction(assign_selected);
    toolbar->addAction(remove);
    toolbar->addSeparator();
    toolbar->addAction(copy);
    toolbar->addAction(paste);
    toolbar->addSeparator();
    toolbar->addAction(zoom_in_action);
    toolbar->addAction(zoom_out_action);
    toolbar->addAction(fit);
    toolbar->addAction(one_to_one);
    toolbar->addSeparator();
    toolbar->addSeparator();
    toolbar->addAction(preview_action);
    toolbar->addSeparator();
    toolbar->addAction(output_action);
    addToolBar(toolbar);

    // preview_action is listed too, but set_active_tool skips it.
    tool_actions
            = { load,       add,           draw,  assign,         assign_all,      assign_selected,
                remove,     copy,          paste, zoom_in_action, zoom_out_action, fit,
                one_to_one, preview_action };

    // The print settings of the selected boxes; not on the toolbar (the box's own menu offers it).
    print_settings_action = new QAction(QStringLiteral("Print Settings..."), this);
    print_settings_action->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+P")));
    connect(print_settings_action, &QAction::triggered, this, &MainWindow::show_print_settings);
    // Added to the window so the shortcut works even though the action is on no toolbar or menu.
    addAction(print_settings_action);

    undo_action = new QAction(QStringLiteral("Undo"), this);
    undo_action->setShortcut(QKeySequence::Undo);
    connect(undo_action, &QAction::triggered, this, &MainWindow::undo_last_action);
    addAction(undo_action);

    // Ctrl+Shift+Z (the platform's Redo on this desktop) and Ctrl+Y.
    redo_action = new QAction(QStringLiteral("Redo"), this);
    // Two shortcuts fire the same Redo action.
    redo_action->setShortcuts({ QKeySequence(QStringLiteral("Ctrl+Shift+Z")),
                                QKeySequence(QStringLiteral("Ctrl+Y")) });
    connect(redo_action, &QAction::triggered, this, &MainWindow::redo_last_action);
    addAction(redo_action);
}

// Clicking the checked tool unchecks it, as Qt toggles a checkable action when it is triggered;
// this call then checks it again, so one tool always stays active.
void MainWindow::set_active_tool(QAction *action)
{
    // A triggered preview changes no tool's check mark.
    if (preview_action && action == preview_action)
        return;
    for (QAction *tool : std::as_const(tool_actions)) {
        if (tool == preview_action)
            continue;
        tool->setChecked(tool == action);
    }
}
