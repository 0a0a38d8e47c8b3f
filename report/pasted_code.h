#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "identity/machine_code_reader.h"

namespace wren {

// A code as read from what a person pasted (UTF-8): the code, or why it is none, and what transit did to the
// text. Every front end reads pasted codes through this one reader, so that they give the same reasons.
struct ReadCode {
  std::optional<DecodedMachineCode> code;
  std::optional<DecodeError> error;  // set exactly when `code` is not
  bool not_utf8 = false;             // the error is that the text is not UTF-8
  std::vector<std::string> damage;   // each step that removes the damage of transit, for a person
  std::optional<std::string> repaired_code;  // the code without the damage, when that is one
  bool used_repair = false;                  // `code` is the repaired code
  bool repair_uncertain = false;  // the text is a code as it stands too, and the repair changed a character a
                                  // drive serial may hold: the repaired code may be another machine's
  // Then the other reading, with only what is transit's for certain removed, and the steps that remove it.
  std::optional<DecodedMachineCode> certain_code;
  std::vector<std::string> certain_damage;
};

// `read` as its other reading, when it has one: only what is transit's for certain removed, nothing uncertain.
std::optional<ReadCode> CertainReading(const ReadCode& read);

// Reads `text` as a pasted code; with `repair`, a code damaged in transit is read as it reads without the damage.
ReadCode ReadPasted(std::string_view text, bool repair);

// The reason a text is not UTF-8, naming the first byte at fault (counted from 1).
std::string NotUtf8Reason(std::string_view text);

// The reason of a failed read in one sentence, with the first step of any damage and the code without it: for the
// front ends that have one line to say it in (libwren's error record, a licence check).
std::string OneLineReason(const ReadCode& read);

}  // namespace wren
