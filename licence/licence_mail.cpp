#include "licence/licence_mail.h"

#include <array>
#include <optional>

#include "identity/text.h"

namespace wren {
namespace {

// UTF-16 of either byte order, after its byte-order mark, as UTF-8; nothing for text that is no UTF-16 (an odd
// length, a lone surrogate).
std::optional<std::string> FromUtf16(std::string_view bytes, bool big_endian) {
  if (bytes.size() % 2 != 0) {
    return std::nullopt;
  }
  const auto unit = [&](std::size_t i) {
    const auto high = static_cast<unsigned char>(bytes[big_endian ? i : i + 1]);
    const auto low = static_cast<unsigned char>(bytes[big_endian ? i + 1 : i]);
    return static_cast<char32_t>(high << 8 | low);
  };
  std::string utf8;
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    char32_t c = unit(i);
    if (c >= 0xD800 && c <= 0xDBFF && i + 2 < bytes.size() && unit(i + 2) >= 0xDC00 && unit(i + 2) <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
      i += 2;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      return std::nullopt;
    }
    AppendUtf8(utf8, c);
  }
  return utf8;
}

// Windows-1252, the "ANSI" code page of western Windows machines, as UTF-8; its five unassigned bytes stand for
// the C1 controls of the same number, as Windows' own conversion gives them.
std::string FromWindows1252(std::string_view bytes) {
  constexpr std::array<char16_t, 32> kHigh = {
      0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  std::string utf8;
  for (const char byte : bytes) {
    const auto b = static_cast<unsigned char>(byte);
    AppendUtf8(utf8, b >= 0x80 && b < 0xA0 ? static_cast<char32_t>(kHigh[b - 0x80]) : static_cast<char32_t>(b));
  }
  return utf8;
}

// A line without the marks a mail program puts before a quoted line (">", "> > ", ">>"), `depth` of them, or
// without an indentation of `indent` blanks; the blank that follows each mark goes with it, so that a continued
// value keeps its own leading space. Nothing when the line does not carry them.
std::optional<std::string_view> WithoutQuoting(std::string_view line, std::size_t depth, std::size_t indent) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  if (depth == 0) {
    for (std::size_t i = 0; i < indent; ++i) {
      if (i >= line.size() || !blank(line[i])) {
        return line.substr(i);  // a line indented less, an empty line among others
      }
    }
    return line.substr(indent);
  }
  std::size_t at = 0;
  for (std::size_t mark = 0; mark < depth; ++mark) {
    while (at < line.size() && blank(line[at])) {
      ++at;
    }
    if (at >= line.size() || line[at] != '>') {
      return at >= line.size() ? std::optional<std::string_view>(std::string_view()) : std::nullopt;
    }
    ++at;
    if (at < line.size() && blank(line[at])) {
      ++at;
    }
  }
  return line.substr(at);
}

std::string_view WithoutTrailingBlanks(std::string_view line) {
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\v' || line.back() == '\f')) {
    line.remove_suffix(1);
  }
  return line;
}

}  // namespace

std::variant<LicenceBlock, std::string> FindLicenceBlock(std::string_view bytes, std::string_view begin,
                                                         std::string_view end) {
  LicenceBlock block;
  std::string decoded;
  if (bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF") {
    const bool big_endian = bytes[0] == '\xFE';
    const std::optional<std::string> utf8 = FromUtf16(bytes.substr(2), big_endian);
    if (!utf8) {
      return std::string("the file begins as UTF-16 text but is none (an odd number of bytes, or a lone "
                         "surrogate)");
    }
    decoded = *utf8;
    bytes = decoded;
    block.read_through.push_back(big_endian ? "UTF-16, big-endian" : "UTF-16, little-endian");
  } else if (bytes.find('\0') != std::string_view::npos) {
    return std::string("the file holds zero bytes: it may be UTF-16 without a byte-order mark; save it as UTF-8 "
                       "(or as Notepad's \"Unicode\", which writes the mark)");
  }
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    bytes.remove_prefix(3);
  }
  // The lines, whatever ends them: LF, CR LF, or CR alone (as the classic Mac OS and some mail programs write).
  std::vector<std::string_view> lines;
  bool lone_cr = false;
  for (std::string_view rest = bytes;;) {
    const std::size_t stop = rest.find_first_of("\r\n");
    lines.push_back(rest.substr(0, stop));
    if (stop == std::string_view::npos) {
      break;
    }
    rest.remove_prefix(stop);
    const bool crlf = rest.substr(0, 2) == "\r\n";
    lone_cr = lone_cr || (!crlf && rest.front() == '\r');
    rest.remove_prefix(crlf ? 2 : 1);
  }
  if (lone_cr) {
    block.read_through.push_back("CR line ends");
  }
  // The first line: the marker, perhaps behind quote marks or an indentation, which every line of the block then
  // carries too.
  std::size_t first = 0;
  std::size_t depth = 0;
  std::size_t indent = 0;
  for (; first < lines.size(); ++first) {
    const std::string_view line = WithoutTrailingBlanks(lines[first]);
    const std::size_t at = line.find(begin);
    if (at == std::string_view::npos || at + begin.size() != line.size() ||
        line.substr(0, at).find_first_not_of(" \t>") != std::string_view::npos) {
      continue;
    }
    const std::string_view prefix = line.substr(0, at);
    for (const char c : prefix) {
      depth += c == '>' ? 1 : 0;
    }
    indent = depth == 0 ? prefix.size() : 0;
    break;
  }
  if (first == lines.size()) {
    return "there is no line \"" + std::string(begin) + "\"";
  }
  if (depth > 0) {
    block.read_through.push_back("quote marks \">\" (" + std::to_string(depth) + (depth == 1 ? " level)" : " levels)"));
  } else if (indent > 0) {
    block.read_through.push_back("an indentation of " + std::to_string(indent) + " blanks");
  }
  std::string raw;
  std::vector<std::size_t> numbers;
  for (std::size_t i = first; i < lines.size(); ++i) {
    const std::optional<std::string_view> line = WithoutQuoting(WithoutTrailingBlanks(lines[i]), depth, indent);
    if (!line) {
      break;  // the quotation ends: the block ends with it
    }
    raw += std::string(*line) + '\n';
    numbers.push_back(i + 1);
    if (*line == end) {
      break;
    }
  }
  // The block in UTF-8; a block that is none was saved in the "ANSI" code page, and reads so.
  std::string text = raw;
  if (FirstInvalidUtf8Byte(raw)) {
    text = FromWindows1252(raw);
    block.read_through.push_back("Windows-1252 (\"ANSI\") text, not UTF-8");
  }
  std::size_t line_start = 0;
  for (const std::size_t number : numbers) {
    const std::size_t stop = text.find('\n', line_start);
    block.lines.emplace_back(text.substr(line_start, stop - line_start), number);
    line_start = stop + 1;
  }
  return block;
}

}  // namespace wren
