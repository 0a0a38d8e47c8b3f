/*
 * Widens 8-bit text with two MultiByteToWideChar calls, one to measure and one to fill, which must
 * agree in code page, flags and length.
 */
#include "identity/probes/windows_ansi_text.h"

#include <windows.h>

namespace wren {

CString WidenAnsi(std::string_view bytes) {
  // The Windows call fails on a length of zero, so empty text is answered here.
  if (bytes.empty()) {
    return {};
  }
  const int length = static_cast<int>(bytes.size());
  const int wide_length = MultiByteToWideChar(CP_THREAD_ACP, 0, bytes.data(), length, nullptr, 0);
  if (wide_length <= 0) {
    return FromAscii(bytes);
  }
  CString text(static_cast<std::size_t>(wide_length), L'\0');
  MultiByteToWideChar(CP_THREAD_ACP, 0, bytes.data(), length, text.data(), wide_length);
  return text;
}

}  // namespace wren
