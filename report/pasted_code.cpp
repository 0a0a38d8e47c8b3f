/*
 * Reads a pasted text into a ReadCode and derives two things from it: the other, certain reading
 * and a one-line reason. ReadPasted turns the text wide, lets ReadPastedCode decode it and moves
 * each part of the result over; CertainReading and OneLineReason work only on what it filled in.
 */
#include "report/pasted_code.h"

#include <utility>
#include <variant>

#include "identity/text.h"

namespace wren {

std::string NotUtf8Reason(std::string_view text) {
  // The offset counts from 0, the message from 1: a fault at offset 4 is "byte 5".
  return "the text is not valid UTF-8 (byte " + std::to_string(FirstInvalidUtf8Byte(text).value_or(0) + 1) + ")";
}

ReadCode ReadPasted(std::string_view text, bool repair) {
  ReadCode read;
  const std::optional<CString> wide = FromUtf8(text);
  if (!wide) {
    read.error = DecodeError{0, NotUtf8Reason(text)};
    read.not_utf8 = true;
    return read;
  }
  PastedCode pasted = ReadPastedCode(*wide, repair);
  if (auto* error = std::get_if<DecodeError>(&pasted.result)) {
    read.error = std::move(*error);
  } else {
    read.code = std::get<DecodedMachineCode>(std::move(pasted.result));
  }
  read.damage = std::move(pasted.damage);
  if (pasted.repaired) {
    read.repaired_code = ToUtf8(pasted.repaired->machine_code);
  }
  read.used_repair = pasted.used_repair;
  read.repair_uncertain = pasted.repair_uncertain;
  read.certain_code = std::move(pasted.certain);
  read.certain_damage = std::move(pasted.certain_damage);
  return read;
}

std::optional<ReadCode> CertainReading(const ReadCode& read) {
  // Without a repair in use, `read` is already the plain reading, so there is no other to offer.
  if (!read.used_repair || !read.certain_code) {
    return std::nullopt;
  }
  ReadCode certain;
  certain.code = read.certain_code;
  certain.damage = read.certain_damage;
  certain.repaired_code = ToUtf8(read.certain_code->machine_code);
  // `repair_uncertain` and `certain_code` keep their defaults, so this reading counts as certain
  // and yields no further one.
  certain.used_repair = true;
  return certain;
}

std::string OneLineReason(const ReadCode& read) {
  if (!read.error) {
    return "";
  }
  std::string reason = read.error->reason;
  // Needs both a repaired code and a step; ", ..." stands for the steps after the first.
  if (read.repaired_code && !read.damage.empty()) {
    reason += "; it looks damaged in transit (" + read.damage.front() + (read.damage.size() > 1 ? ", ..." : "") +
              ") and reads without the damage as " + *read.repaired_code;
  }
  return reason;
}

}  // namespace wren
