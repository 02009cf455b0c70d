#pragma once

// What Undo took back, so that Redo can bring it again: the state of every product's boxes just
// before each Undo, newest last. It mirrors the undo history and has a limit of its own; a new
// change makes it meaningless, so recording one clears it.

#include "model/placement.h"

#include <QList>

#include <optional>

class RedoHistory
{
public:
    static constexpr qsizetype LIMIT = 50;

    // The state an Undo is about to leave; the oldest goes beyond LIMIT.
    void record(UndoSnapshot state);
    // The state the last Undo left, removed from the history; no value when there is none.
    [[nodiscard]] std::optional<UndoSnapshot> take();
    void clear() { states.clear(); }
    [[nodiscard]] bool is_empty() const { return states.isEmpty(); }
    [[nodiscard]] qsizetype size() const { return states.size(); }

private:
    QList<UndoSnapshot> states;
};
