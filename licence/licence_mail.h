#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace wren {

// What e-mail and editors do to a licence file, undone before it is read: UTF-16 (Notepad's "Unicode", either
// byte order, with its byte-order mark), CR, LF or CR LF line ends, "> " quote marks of any depth, an indentation
// of the whole block, and a block in Windows-1252 (a licensee re-saved as "ANSI", or an e-mail in Latin-1 around
// it). This is safe to do: the signature covers the fields, not their layout, so no reading can make a licence
// verify whose fields the vendor did not sign.

// The licence block's lines, from its first line to its last (or to the end of the text), without the marks
// around them, each with its number in the file (counted from 1) and in UTF-8; and what the text was read
// through, for a person ("UTF-16, little-endian").
struct LicenceBlock {
  std::vector<std::pair<std::string, std::size_t>> lines;
  std::vector<std::string> read_through;
};

// The block in `bytes` whose first line is `begin` and last `end`, or why there is none (a sentence).
std::variant<LicenceBlock, std::string> FindLicenceBlock(std::string_view bytes, std::string_view begin,
                                                         std::string_view end);

}  // namespace wren
