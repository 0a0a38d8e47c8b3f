/*
 * Keeps one ProbeNotes for the whole process, shared by all callers.
 */
#include "identity/probes/probe_notes.h"

namespace wren {

ProbeNotes& CurrentProbeNotes() {
  static ProbeNotes notes;
  return notes;
}

void NoteIfUnexplained(std::string& note, const char* reason) {
  if (note.empty()) {
    note = reason;
  }
}

}  // namespace wren
