/*
 * Copies a resource out of the running program and decodes an extended dialog template from such
 * bytes. A single cursor moves through the template, and because names and texts vary in length,
 * each field's position depends on those before it; the reads must stay in template order. Running
 * past the end is remembered rather than reported at once, and the decoder turns it into nullopt
 * at the end.
 */
#include "tests/windows/dialog_template_reader.h"

#include <cstring>

namespace wren::testing {
namespace {

// Keeps a reference to the bytes, so the vector must outlive the reader.
class Reader {
 public:
  explicit Reader(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}

  template <typename T>
  T Read() {
    T value{};
    // A read that does not fit yields zero, leaves the cursor in place and marks the reader as
    // failed for good.
    if (at_ + sizeof(T) > bytes_.size()) {
      ok_ = false;
      return value;
    }
    // Copying avoids a misaligned access, since a field can start at an offset that does not suit
    // its type.
    std::memcpy(&value, bytes_.data() + at_, sizeof(T));
    at_ += sizeof(T);
    return value;
  }

  std::wstring ReadText() {
    std::wstring text;
    // A failed read also gives zero, so a text without a terminator ends here too.
    for (wchar_t c = static_cast<wchar_t>(Read<std::uint16_t>()); ok_ && c != 0;
         c = static_cast<wchar_t>(Read<std::uint16_t>())) {
      text.push_back(c);
    }
    return text;
  }

  // A name or an ordinal: 0 is none, 0xFFFF is followed by the ordinal, anything else starts a text.
  std::wstring ReadNameOrOrdinal() {
    const auto first = Read<std::uint16_t>();
    if (first == 0) {
      return {};
    }
    if (first == 0xFFFF) {
      return L"#" + std::to_wstring(Read<std::uint16_t>());
    }
    // The unit just read is the text's first character, so it is given back.
    at_ -= 2;
    return ReadText();
  }

  // Rounds up: with a boundary of 4, offset 30 becomes 32 and 32 stays.
  void AlignTo(std::size_t boundary) { at_ = (at_ + boundary - 1) / boundary * boundary; }
  void Skip(std::size_t count) { at_ += count; }
  // Skip and AlignTo move without a bounds check, so the position is tested here as well.
  bool ok() const { return ok_ && at_ <= bytes_.size(); }

 private:
  const std::vector<std::uint8_t>& bytes_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

}  // namespace

std::optional<std::vector<std::uint8_t>> LoadResourceBytes(const wchar_t* type, int id, WORD language) {
  const HMODULE module = GetModuleHandleW(nullptr);
  const HRSRC found = FindResourceExW(module, type, MAKEINTRESOURCEW(id), language);
  if (found == nullptr) {
    return std::nullopt;
  }
  const HGLOBAL loaded = LoadResource(module, found);
  const void* data = LockResource(loaded);
  const DWORD size = SizeofResource(module, found);
  if (data == nullptr) {
    return std::nullopt;
  }
  const auto* begin = static_cast<const std::uint8_t*>(data);
  // The locked data belongs to the module; the caller gets its own copy.
  return std::vector<std::uint8_t>(begin, begin + size);
}

std::optional<DialogTemplate> ReadDialogTemplate(const std::vector<std::uint8_t>& bytes) {
  Reader in(bytes);
  DialogTemplate dialog;
  dialog.version = in.Read<std::uint16_t>();
  dialog.signature = in.Read<std::uint16_t>();
  dialog.help_id = in.Read<std::uint32_t>();
  dialog.ex_style = in.Read<std::uint32_t>();
  dialog.style = in.Read<std::uint32_t>();
  const auto count = in.Read<std::uint16_t>();
  dialog.x = in.Read<std::int16_t>();
  dialog.y = in.Read<std::int16_t>();
  dialog.cx = in.Read<std::int16_t>();
  dialog.cy = in.Read<std::int16_t>();
  dialog.menu = in.ReadNameOrOrdinal();
  dialog.window_class = in.ReadNameOrOrdinal();
  dialog.caption = in.ReadText();
  // Without this style bit the font fields are absent, and reading them would consume the first
  // control.
  if ((dialog.style & DS_SETFONT) != 0) {  // DS_SHELLFONT includes it
    dialog.point_size = in.Read<std::uint16_t>();
    dialog.weight = in.Read<std::uint16_t>();
    dialog.italic = in.Read<std::uint8_t>();
    dialog.charset = in.Read<std::uint8_t>();
    dialog.typeface = in.ReadText();
  }
  for (std::uint16_t i = 0; i < count && in.ok(); ++i) {
    // Controls start on four-byte boundaries, counted from the start of the template.
    in.AlignTo(4);
    TemplateControl control;
    control.help_id = in.Read<std::uint32_t>();
    control.ex_style = in.Read<std::uint32_t>();
    control.style = in.Read<std::uint32_t>();
    control.x = in.Read<std::int16_t>();
    control.y = in.Read<std::int16_t>();
    control.cx = in.Read<std::int16_t>();
    control.cy = in.Read<std::int16_t>();
    control.id = in.Read<std::int32_t>();
    control.class_name = in.ReadNameOrOrdinal();
    control.text = in.ReadNameOrOrdinal();
    control.extra_bytes = in.Read<std::uint16_t>();
    in.Skip(control.extra_bytes);
    dialog.controls.push_back(control);
  }
  // A control cut short may already be in the list; the whole result is dropped.
  if (!in.ok()) {
    return std::nullopt;
  }
  return dialog;
}

}  // namespace wren::testing
