#pragma once

#include <string>
#include <variant>

namespace zy {

// The error text a query answers instead of its value.
struct QueryError {
    std::string text;
};

template <typename T> using QueryAnswer = std::variant<T, QueryError>;

} // namespace zy
