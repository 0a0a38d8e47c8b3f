#pragma once

#include <string>
#include <vector>

#include "identity/text.h"

namespace wren {

// The marks a code picks up on its way through e-mail and chat programs: line breaks where a mail program
// wrapped it, quoted-printable soft breaks ("=" at a line's end) and escapes ("=C2=A0"), "> " quote marks,
// invisible characters (zero-width spaces and joiners, soft hyphens, direction marks, byte-order marks),
// no-break spaces, typographic dashes in place of "-", and spaces around the "-" that opens the environment part.

// Whether `text` holds a character that no code composed from a printable serial holds, and that transit adds:
// a line break, an invisible character, a no-break space or a typographic dash. A code of printable ASCII never
// does, so its serial's own spaces and "=" are never taken for damage.
bool HasTransitMarks(const CString& text);

// `text` without the damage, and the steps that removed it, in the order they were taken, each naming what it
// removed and where (characters of `text` counted from 1). No steps: nothing looked like damage.
struct TransitRepair {
  std::vector<std::string> steps;
  CString text;
};
TransitRepair RepairTransitDamage(const CString& text);

// `text` without the marks that are transit's for certain, because no serial as Wren shows it holds them: line
// breaks, and the invisible characters and look-alikes outside what a serial may hold. Where this is a machine
// code too, and another than the repaired one, the text has two readings, perhaps two machines.
CString WithoutCertainDamage(const CString& text);
// The same, with the steps that removed it.
TransitRepair RepairCertainDamage(const CString& text);

// Whether a drive serial may hold `c` as Wren shows it to a person: Linux gives a serial's bytes as U+0000-U+00FF,
// Windows in the ANSI code page (Windows-1252's typographic characters among them); control characters are shown
// escaped, so a raw one is never the serial's.
bool SerialMayHold(char32_t c);

// Whether two texts of a piece differ and the only difference is damage: the same once repaired and without the
// spaces at their ends.
bool DifferOnlyByTransitDamage(const std::string& first, const std::string& second);

}  // namespace wren
