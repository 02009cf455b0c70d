#pragma once

// The welcome dialog: what the toolbar's icons do, and "Do Not Show This Message Again" (kept in
// the settings as "welcome_skip").

class Prompter;
class QWidget;

// Shows the dialog unless the user asked not to see it again.
void show_welcome_dialog(QWidget *parent, Prompter &prompter);
