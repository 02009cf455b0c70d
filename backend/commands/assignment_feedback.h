#pragma once

// The short "Assigning" tool window an assignment shows: a bar that fills in a few ticks, then the
// result's text, then it closes by itself.

#include <QString>

class QWidget;

void show_assignment_feedback(QWidget *parent,
                              const QString &label_text = QStringLiteral("Logos Assigned!"));
