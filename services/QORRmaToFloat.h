// The one narrowing of feature values (doubles) to the single precision
// that the visualization library and the float lists take.
#pragma once

#include <cmath>
#include <limits>

// The nearest float, as the hardware rounds. Values past the float range
// are resolved explicitly (to the largest float or to an infinity, as IEEE
// rounding would), so that no out-of-range conversion is ever executed.
inline float QORRmaToFloat(double value) {
  if (std::isnan(value)) return std::numeric_limits<float>::quiet_NaN();
  const double limit = static_cast<double>(std::numeric_limits<float>::max());
  const double magnitude = std::fabs(value);
  if (magnitude <= limit) return static_cast<float>(value);
  // Halfway between the largest float and 2^128 ties to the even neighbour,
  // which is the infinity.
  const float result = magnitude < 0x1.ffffffp127 ? std::numeric_limits<float>::max()
                                                  : std::numeric_limits<float>::infinity();
  return value < 0.0 ? -result : result;
}
