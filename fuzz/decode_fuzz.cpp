// The decoder of pasted machine codes on arbitrary bytes: it either takes the text apart, and then composing the
// pieces again gives the text back, or it names a position inside the text and a reason.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <variant>

#include "identity/machine_code.h"
#include "identity/machine_code_reader.h"
#include "identity/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::optional<wren::CString> text =
      wren::FromUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!text) {
    return 0;
  }
  const wren::DecodeResult result = wren::DecodeMachineCode(*text);
  if (const auto* code = std::get_if<wren::DecodedMachineCode>(&result)) {
    const wren::CString again = code->hardware_part + wren::ComposeEnvironmentPart(code->time_zone, code->os_code,
                                                                                  code->language, code->ip_address);
    if (again != code->machine_code || code->machine_code.size() > text->size() ||
        text->find(code->machine_code) == wren::CString::npos) {
      std::abort();
    }
    return 0;
  }
  const auto& error = std::get<wren::DecodeError>(result);
  if (error.reason.empty() || error.position < 1 || error.position > text->size() + 1) {
    std::abort();
  }
  return 0;
}
