/*
 * Keeps a bounded stack of snapshots for Redo: record appends the newest last, and take pops from
 * that end.
 */
#include "canvas/redo_history.h"

void RedoHistory::record(UndoSnapshot state)
{
    states.append(std::move(state));
    // The oldest snapshots go first, so after 51 records the newest 50 remain.
    while (states.size() > LIMIT)
        states.removeFirst();
}

std::optional<UndoSnapshot> RedoHistory::take()
{
    if (states.isEmpty())
        return std::nullopt;
    return states.takeLast();
}
