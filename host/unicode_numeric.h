#pragma once

namespace zy {

// Whether `c` is numeric in the Unicode sense: general category Nd, Nl or No.
bool is_unicode_numeric(char32_t c);

} // namespace zy
