#include "identity/probes/language/locale_settings.h"

#include <algorithm>

namespace wren {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) {
    text.remove_prefix(1);
  }
  while (!text.empty() && (IsBlank(text.back()) || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

// Text files hold tabs and line ends; any other control character, the zero byte among them, means the file is
// something else.
bool IsText(std::string_view text) {
  return std::none_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && c != '\t' && c != '\n' && c != '\r') || byte == 0x7F;
  });
}

// The value of an assignment's right-hand side: bare up to the first blank, or the text between matching quotes.
// Nothing for an opening quote without its close.
std::optional<std::string_view> ValueOf(std::string_view right) {
  if (!right.empty() && (right.front() == '"' || right.front() == '\'')) {
    const std::size_t close = right.find(right.front(), 1);
    if (close == std::string_view::npos) {
      return std::nullopt;
    }
    return right.substr(1, close - 1);
  }
  return right.substr(0, std::min(right.find_first_of(" \t"), right.size()));
}

}  // namespace

LocaleSetting MessagesLocaleOfFile(std::string_view text, LocaleFileReader reader) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    text.remove_prefix(kByteOrderMark.size());
  }
  if (!IsText(text)) {
    return {std::nullopt, "", "it is no text file of assignments"};
  }
  std::optional<std::string> all;
  std::optional<std::string> messages;
  std::optional<std::string> lang;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = Trimmed(text.substr(0, end));
    text.remove_prefix(std::min(end + 1, text.size()));
    if (line.empty() || line.front() == '#') {
      continue;
    }
    if (line.substr(0, 7) == "export " || line.substr(0, 7) == "export\t") {
      line = Trimmed(line.substr(7));
    }
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
      continue;
    }
    const std::string_view name = line.substr(0, equals);
    const std::optional<std::string_view> value = ValueOf(line.substr(equals + 1));
    if (!value) {
      continue;
    }
    if (name == "LC_ALL") {
      all = std::string(*value);
    } else if (name == "LC_MESSAGES") {
      messages = std::string(*value);
    } else if (name == "LANG") {
      lang = std::string(*value);
    }
  }
  const bool honours_all = reader == LocaleFileReader::kPamEnv;
  if (honours_all && all && !all->empty()) {
    return {std::move(all), "LC_ALL", ""};
  }
  if (messages && !messages->empty()) {
    return {std::move(messages), "LC_MESSAGES", ""};
  }
  if (lang && !lang->empty()) {
    return {std::move(lang), "LANG", ""};
  }
  return {std::nullopt, "", honours_all ? "it sets none of LC_ALL, LC_MESSAGES and LANG"
                                       : "it sets neither LC_MESSAGES nor LANG"};
}

}  // namespace wren
