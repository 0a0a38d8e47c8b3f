#include "online/licence_files.h"

#include <nlohmann/json.hpp>

namespace wren::online {
namespace {

std::string StatePath(const std::string& licence_path) { return licence_path + ".state"; }

}  // namespace

std::optional<long long> LastHeld(const std::string& licence_path) {
  const std::optional<std::string> text = ReadSmallFile(StatePath(licence_path));
  if (!text) {
    return std::nullopt;
  }
  const nlohmann::json state = nlohmann::json::parse(*text, nullptr, false);
  if (!state.is_object() || !state.contains("last_held") || !state["last_held"].is_number()) {
    return std::nullopt;
  }
  return state["last_held"].get<long long>();
}

void NoteHeld(const std::string& licence_path, long long now) {
  const std::optional<long long> held = LastHeld(licence_path);
  if (!held || now > *held) {
    StoreAtomically(StatePath(licence_path), nlohmann::json({{"last_held", now}}).dump() + "\n");
  }
}

}  // namespace wren::online
