// Number texts of the slide writers (fixed decimals, shortest plain and debug forms) and the strict
// reading of numbers from package attributes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quor::pptx_import {

// `v` with exactly `decimals` decimals ("7.50"). A value that is not finite is written as 0, so that no
// "nan" or "inf" ever reaches a style or a coordinate.
std::string fixed(double v, int decimals);

// The shortest decimal that reads back to `v`, never with an exponent and without a fraction for whole
// numbers ("1524000", "2.5", "0.0001"). Non-finite values are written as 0.
std::string plain(double v);

// The shortest form that always shows a fraction ("90.0", "0.5") and switches to an exponent below 0.0001
// and from 1e16 in magnitude ("1e-5", "1.5e16"): the text behind hashing keys.
std::string debug_number(double v);

// Reads a plain decimal number: an optional sign, digits with at most one decimal point, an optional
// exponent. Leading and trailing white space is allowed. Anything else ("inf", "nan", "0x10", "w", "")
// gives none. Values beyond the double range read as an infinity of their sign, so callers that bound
// magnitudes see them as too large rather than as unreadable.
std::optional<double> parse_number(std::string_view text);

// `v` cut to a whole number and saturated to the 64-bit range (NaN gives 0), as whole-number attributes need.
int64_t saturate_i64(double v);

}  // namespace quor::pptx_import
