#pragma once

// A main window for tests: shown, answering its questions from a script, with products written
// into a temporary folder and listed as the product list lists them.

#include "scripted_prompter.h"
#include "shell/main_window.h"

#include <QStringList>
#include <QTemporaryDir>

#include <memory>

struct WindowFixture
{
    QTemporaryDir dir;
    std::unique_ptr<MainWindow> w = std::make_unique<MainWindow>();
    ScriptedPrompter *prompter = install_scripted_prompter(*w);

    // Shows the window and lets its start-up timers run.
    bool show();

    // Writes a photo-like product image into the temporary folder; returns its path.
    QString product(const QString &name, int width = 400, int height = 300);

    // Fills the product list (row i shows paths[i]) without switching products.
    void list_products(const QStringList &paths);

    // Shows a listed product as a click in the list would, at one scene unit per pixel.
    void select_product(int row);
};
