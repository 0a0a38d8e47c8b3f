#pragma once

#include <optional>
#include <string>

namespace wren::online {

// A file's text (at most 256 KiB read), or nothing when there is no such file (or it cannot be read).
std::optional<std::string> ReadSmallFile(const std::string& path);

// Writes `text` to `path` so that a reader, or a start after a crash, finds the old file or the new one whole: a
// file beside it (readable by this user alone), written and flushed to the disk, then renamed over it. An empty
// text on success, else why not.
std::string StoreAtomically(const std::string& path, const std::string& text);

// The latest time a licence held here (seconds since 1970), from the state file beside the licence.
std::optional<long long> LastHeld(const std::string& licence_path);

// Records `now` in that state file when it is later than what it holds. A folder the product may not write to
// keeps the licence good: the guard then has the issue date alone.
void NoteHeld(const std::string& licence_path, long long now);

}  // namespace wren::online
