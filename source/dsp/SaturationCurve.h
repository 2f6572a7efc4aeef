#pragma once

/** The curve every non-linear stage of the chain saturates with; one choice for the whole chain,
    made once per block. */
enum class SaturationCurve
{
    rational, ///< u (u^2 + 27) / (9 u^2 + 27) on u clamped to -3..3: never overshoots
    tanh
};
