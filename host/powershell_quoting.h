#pragma once

#include <string>
#include <string_view>

namespace zy {

// Makes `text` safe inside a single-quoted PowerShell string: every character PowerShell
// takes for a single quotation mark (U+0027, U+2018, U+2019, U+201A, U+201B) is doubled,
// which is how such a string spells it. Nothing else changes, not even ill-formed bytes.
std::string double_single_quotes(std::string_view text);

} // namespace zy
