#pragma once

// Placement records as readable text for test failures, print settings included.

#include "model/placement.h"

#include <QString>

[[nodiscard]] QString describe(const PlacementData &p);

// QCOMPARE prints records it finds different (found by argument-dependent lookup).
char *toString(const PlacementData &p);
