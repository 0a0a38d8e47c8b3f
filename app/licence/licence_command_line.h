#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/licence/licence_system.h"

namespace wren {

// The command line of wren-licence: a command, its operands and options ("--name VALUE" or "--name=VALUE",
// "--json").
struct Command {
  std::string name;
  std::vector<std::string> operands;
  std::map<std::string, std::string> options;
  std::set<std::string, std::less<>> flags;  // the options without a value it was given, "--repair"
  std::vector<std::string> fields;            // each --field NAME=VALUE, in the order given
  bool as_json = false;
};

// A text as a terminal may show it: valid UTF-8, control characters escaped.
std::string Shown(std::string_view text);

// A usage error (exit status 2, with a pointer to --help), and a failure of another kind with the same status.
int Usage(std::string& err, const std::string& problem);
int Fail(std::string& err, const std::string& problem);

// A public key or keyring: the operand's own text when it is a key, else the file it names (a secret key in it
// is refused, and wiped). The exit status of the failure, with its diagnostic in `err`, when neither.
std::variant<std::string, int> ReadPublicKeyText(const std::string& operand, LicenceSystem& system, std::string& err);

}  // namespace wren
