#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "identity/ascii.h"
#include "identity/pieces.h"

namespace wren {

// A list of pieces by name, as a person writes it on a command line or a licence carries it: names separated by
// commas, blanks (spaces, tabs) around a name allowed: "ip_address, time_zone". The one reading of such a list.
struct PieceList {
  PieceFlags pieces{};
  std::optional<std::string> unknown;  // the first name that is no piece ("" for an empty one), if any
};

inline PieceList ParsePieceList(std::string_view list) {
  PieceList read;
  for (std::size_t start = 0; start <= list.size();) {
    const std::size_t comma = std::min(list.find(',', start), list.size());
    std::string_view name = list.substr(start, comma - start);
    while (!name.empty() && IsAsciiBlank(name.front())) {
      name.remove_prefix(1);
    }
    while (!name.empty() && IsAsciiBlank(name.back())) {
      name.remove_suffix(1);
    }
    const std::optional<Piece> piece = PieceOfKey(name);
    if (!piece) {
      read.unknown = std::string(name);
      return read;
    }
    read.pieces[IndexOf(*piece)] = true;
    start = comma + 1;
  }
  return read;
}

}  // namespace wren
