#pragma once

// Reads an extended dialog template (DLGTEMPLATEEX) out of a program's resources, field by field.
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace wren::testing {

struct TemplateControl {
  std::uint32_t help_id = 0;
  std::uint32_t ex_style = 0;
  std::uint32_t style = 0;
  int x = 0, y = 0, cx = 0, cy = 0;
  std::int32_t id = 0;
  std::wstring class_name;       // a name, or "#128" style for a predefined class ordinal
  std::wstring text;             // a text, or "#128" for a resource ordinal
  std::uint16_t extra_bytes = 0;
};

struct DialogTemplate {
  std::uint16_t version = 0;
  std::uint16_t signature = 0;
  std::uint32_t help_id = 0;
  std::uint32_t ex_style = 0;
  std::uint32_t style = 0;
  int x = 0, y = 0, cx = 0, cy = 0;
  std::wstring menu;
  std::wstring window_class;
  std::wstring caption;
  std::uint16_t point_size = 0;
  std::uint16_t weight = 0;
  std::uint8_t italic = 0;
  std::uint8_t charset = 0;
  std::wstring typeface;
  std::vector<TemplateControl> controls;
};

// Resource `id` of `type` in language `language` from this program, as bytes.
std::optional<std::vector<std::uint8_t>> LoadResourceBytes(const wchar_t* type, int id, WORD language);

std::optional<DialogTemplate> ReadDialogTemplate(const std::vector<std::uint8_t>& bytes);

}  // namespace wren::testing
