#pragma once

#include <functional>
#include <optional>
#include <string>

namespace wren::testing {

// Runs `body` in a child process (where it may change its namespaces, host name or user without touching the
// test) and returns the text it gave back; nothing when the child could not give it.
std::optional<std::string> AnswerOfChild(const std::function<std::string()>& body);

}  // namespace wren::testing
