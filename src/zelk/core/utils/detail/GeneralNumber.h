// Text of a double in the general number format that the gateway and stored values use:
// the shortest digits that read back to the same value, fixed notation for whole numbers
// of up to 15 digits and for magnitudes down to 0.0001, otherwise "d.dddE+XX" with a
// signed exponent of at least two digits (1E+15, 1.5E-05). NaN and infinities give
// "NaN", "Infinity", "-Infinity". Any thread.
#pragma once

#include <string>

namespace zelk::core::detail {

std::string FormatGeneral(double value);

}  // namespace zelk::core::detail
