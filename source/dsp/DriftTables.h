#pragma once

// Four wavetables that steer the V3 drift stage's slow wander. Each is one period of a smooth,
// zero-mean curve whose peak is exactly 1.0 and whose trough lies between -0.88 and -0.79; the
// data is written by scripts/make_drift_tables.py.
namespace drift
{
constexpr int numTables = 4;
constexpr int tableSize = 2048;

extern const float tables[numTables][tableSize];
} // namespace drift
