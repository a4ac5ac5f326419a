#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <utility>

namespace zy {

// The one answer of a command: a JSON value or an error text.
class CommandOutcome {
  public:
    static CommandOutcome success(nlohmann::json value = nullptr) {
        return CommandOutcome{true, std::move(value)};
    }
    static CommandOutcome failure(std::string text) {
        return CommandOutcome{false, nlohmann::json(std::move(text))};
    }

    bool is_success() const { return m_success; }
    // The success value, or the error text as a JSON string.
    nlohmann::json const& value() const { return m_value; }
    std::string error_text() const {
        return m_success ? std::string{} : m_value.get<std::string>();
    }

  private:
    CommandOutcome(bool success, nlohmann::json value)
        : m_success(success), m_value(std::move(value)) {}

    bool m_success;
    nlohmann::json m_value;
};

} // namespace zy
