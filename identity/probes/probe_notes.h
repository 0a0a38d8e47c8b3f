#pragma once

#include <string>

namespace wren {

// Why each probe of the last run fell back to its default or found nothing; empty when it found its value.
// The notes explain a machine code to a person; they never change it, and the desktop programs do not show them.
struct ProbeNotes {
  std::string time_zone;
  std::string os_code;
  std::string language;
  std::string ip_address;
  std::string disk_serial;
};

ProbeNotes& CurrentProbeNotes();

// Sets `note` to `reason` unless a more precise reason was recorded there already during this run.
void NoteIfUnexplained(std::string& note, const char* reason);

}  // namespace wren
