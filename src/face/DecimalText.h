#pragma once
// The shortest decimal text that reads back as the same value, always with a fractional
// part: 1 gives "1.0", 2.5 gives "2.5", the float nearest 0.95 gives "0.95". Very small and
// very large magnitudes use an exponent ("1e-05", "1e+16"), as the rest of the program reads.
#include <string>

namespace tarnwick {

std::string shortestDecimal(double value);
std::string shortestDecimal(float value);

} // namespace tarnwick
