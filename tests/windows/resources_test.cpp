// The resources that Wren.exe carries, read back from this test program, which links the same resource object.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "app/shell/resource.h"
#include "tests/windows/dialog_template_reader.h"

namespace wren::testing {
namespace {

// The sublanguage sits above the low ten bits that hold the primary language: 2 * 1024 + 4 = 2052,
// or 0x0804.
constexpr WORD kChinesePrc = MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED);  // 2052
constexpr WORD kEnglishUs = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);             // 1033

// Type 5 is RT_DIALOG. EXPECT is used because ASSERT can only return from a void function; a
// missing or unreadable dialog therefore comes back as an empty template, and the caller's
// comparisons fail as well instead of reading an empty optional.
DialogTemplate Template(int id) {
  const auto bytes = LoadResourceBytes(MAKEINTRESOURCEW(5), id, kChinesePrc);
  EXPECT_TRUE(bytes.has_value()) << "dialog " << id << " in language 2052";
  const auto dialog = bytes ? ReadDialogTemplate(*bytes) : std::nullopt;
  EXPECT_TRUE(dialog.has_value());
  return dialog.value_or(DialogTemplate{});
}

// The fields stand in the order of the brace lists in the tests below, so moving one silently
// changes what those rows mean. Positions and sizes are dialog units, not pixels.
struct ExpectedControl {
  std::int32_t id;
  const wchar_t* class_name;
  const wchar_t* text;
  int x, y, cx, cy;
  std::uint32_t style;
};

// Controls are compared by index, so their order in the template counts; in a dialog it also sets
// the tab order. The size check must come first, as it keeps both indexes in range. A failed
// ASSERT leaves only this helper, and the calling test goes on.
void ExpectControls(const DialogTemplate& dialog, const std::vector<ExpectedControl>& expected) {
  ASSERT_EQ(dialog.controls.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const TemplateControl& c = dialog.controls[i];
    const ExpectedControl& e = expected[i];
    EXPECT_EQ(c.id, e.id) << i;
    EXPECT_EQ(c.class_name, e.class_name) << i;
    EXPECT_EQ(c.text, e.text) << i;
    EXPECT_EQ(c.x, e.x) << i;
    EXPECT_EQ(c.y, e.y) << i;
    EXPECT_EQ(c.cx, e.cx) << i;
    EXPECT_EQ(c.cy, e.cy) << i;
    EXPECT_EQ(c.style, e.style) << i << std::hex << " style " << c.style;
    EXPECT_EQ(c.ex_style, 0u) << i;
    EXPECT_EQ(c.help_id, 0u) << i;
    EXPECT_EQ(c.extra_bytes, 0u) << i;
  }
}

// The parameters are what differs between the two dialogs. What they share is fixed here: an
// extended template at the origin, without a menu or a window class of its own, in 9-point MS
// Shell Dlg. A dialog with another font or position needs new parameters.
void ExpectDialogHeader(const DialogTemplate& d, std::uint32_t style, std::uint32_t ex_style, int cx, int cy,
                        const wchar_t* caption) {
  EXPECT_EQ(d.version, 1);
  EXPECT_EQ(d.signature, 0xFFFF) << "an extended template";
  EXPECT_EQ(d.help_id, 0u);
  EXPECT_EQ(d.style, style) << std::hex << d.style;
  EXPECT_EQ(d.ex_style, ex_style) << std::hex << d.ex_style;
  EXPECT_EQ(d.x, 0);
  EXPECT_EQ(d.y, 0);
  EXPECT_EQ(d.cx, cx);
  EXPECT_EQ(d.cy, cy);
  EXPECT_EQ(d.menu, L"");
  EXPECT_EQ(d.window_class, L"");
  EXPECT_EQ(d.caption, caption);
  EXPECT_EQ(d.point_size, 9);
  EXPECT_EQ(d.weight, 0);
  EXPECT_EQ(d.italic, 0);
  EXPECT_EQ(d.charset, 1);
  EXPECT_EQ(d.typeface, L"MS Shell Dlg");
}

// "#128" and "#129" are class ordinals, the predefined button and edit classes. The style of
// Button2, 0x40010000, lacks the WS_VISIBLE bit 0x10000000 that its neighbours' 0x50010000 and
// 0x50810080 have, so that button starts hidden.
TEST(Resources, MainDialogTemplate) {
  const DialogTemplate d = Template(IDD_WREN_DIALOG);
  ExpectDialogHeader(d, 0x90C800C8, 0x00040000, 343, 43, L"Velkar");
  ExpectControls(d, {
                        {1000, L"#128", L"Velkar", 136, 22, 50, 14, 0x50010000},
                        {1001, L"#129", L"", 7, 7, 329, 14, 0x50810080},
                        {1002, L"#128", L"Button2", 19, 22, 50, 14, 0x40010000},
                    });
}

// The header style differs from the main dialog's by WS_VISIBLE alone: 0x90C800C8 - 0x10000000 =
// 0x80C800C8. In the first row "#128" is the text, not the class: a static control with the icon
// style 3 names its icon resource by ordinal there. The labels share the id -1, so only their
// position in the list tells them apart.
TEST(Resources, AboutBoxTemplate) {
  const DialogTemplate d = Template(IDD_ABOUTBOX);
  ExpectDialogHeader(d, 0x80C800C8, 0, 170, 62, L"\u5173\u4E8E Wren");
  ExpectControls(d, {
                        {-1, L"#130", L"#128", 14, 14, 21, 20, 0x50000003},
                        {-1, L"#130", L"Wren\uFF0C1.0 \u7248", 42, 14, 114, 8, 0x50020080},
                        {-1, L"#130", L"\u663E\u793A\u672C\u673A\u7684\u673A\u5668\u7801", 42, 26, 114, 8, 0x50020000},
                        {1, L"#128", L"\u786E\u5B9A", 113, 41, 50, 14, 0x50030001},
                    });
}

// Strings are stored in blocks of 16, numbered id / 16 + 1, so block 7 holds the ids 96 to 111.
// Giving the string an id outside that range moves it to another block and fails the first check.
// That check also pins the language, which LoadStringW chooses for itself.
TEST(Resources, AboutMenuStringInBlock7) {
  EXPECT_TRUE(LoadResourceBytes(MAKEINTRESOURCEW(6), 7, kChinesePrc).has_value());
  wchar_t text[64] = {};
  ASSERT_GT(LoadStringW(GetModuleHandleW(nullptr), IDS_ABOUTBOX, text, 64), 0);
  EXPECT_EQ(std::wstring(text), L"\u5173\u4E8E Wren(&A)...");
}

TEST(Resources, IconGroupHasA32AndA16PixelSixteenColourImage) {
  const auto group = LoadResourceBytes(MAKEINTRESOURCEW(14), IDR_MAINFRAME, kChinesePrc);
  ASSERT_TRUE(group.has_value());
  // A 6-byte header and two 14-byte entries make 34 bytes. The bytes are read through a raw
  // pointer from here on, so the size has to be settled first.
  ASSERT_GE(group->size(), 6u + 2 * 14u);
  const std::uint8_t* g = group->data();
  // The fields are little-endian words, put together byte by byte; << binds tighter than |, so no
  // parentheses are needed.
  EXPECT_EQ(g[2] | g[3] << 8, 1) << "an icon group";
  ASSERT_EQ(g[4] | g[5] << 8, 2);
  const int sizes[] = {32, 16};
  for (int i = 0; i < 2; ++i) {
    // The second entry starts at 6 + 14 = 20. The order of the entries matters: the 32-pixel image
    // must come first.
    const std::uint8_t* entry = g + 6 + std::ptrdiff_t{14} * i;
    EXPECT_EQ(entry[0], sizes[i]);
    EXPECT_EQ(entry[1], sizes[i]);
    EXPECT_EQ(entry[2], 16) << "16 colours";
    EXPECT_EQ(entry[4] | entry[5] << 8, 1) << "one plane";
    EXPECT_EQ(entry[6] | entry[7] << 8, 4) << "4 bits per pixel";
  }
  // The group only describes its images, so this also has the system find one of them and make an
  // icon of it.
  EXPECT_NE(LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_MAINFRAME)), nullptr);
}

// The path names the string table by language and code page in hexadecimal: 0804 is 2052 and 03a8
// is 936. An absent key gives a marker text, so that the comparison fails with something readable.
// The value points into the block and is copied before returning.
std::wstring VersionString(const std::vector<std::uint8_t>& block, const wchar_t* key) {
  void* value = nullptr;
  UINT length = 0;
  const std::wstring path = std::wstring(L"\\StringFileInfo\\080403a8\\") + key;
  if (!VerQueryValueW(block.data(), path.c_str(), &value, &length) || value == nullptr) {
    return L"<missing>";
  }
  return std::wstring(static_cast<const wchar_t*>(value));
}

// The block is read from this program's own executable file through the version functions, which
// need the path rather than a module handle.
TEST(Resources, VersionBlock) {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeW(path, &handle);
  ASSERT_GT(size, 0u);
  std::vector<std::uint8_t> block(size);
  ASSERT_TRUE(GetFileVersionInfoW(path, 0, size, block.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
  EXPECT_EQ(fixed->dwFileVersionLS, 0x00000001u);
  EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
  EXPECT_EQ(fixed->dwProductVersionLS, 0x00000001u);
  EXPECT_EQ(fixed->dwFileFlagsMask, 0x3Fu);
  EXPECT_EQ(fixed->dwFileOS, static_cast<DWORD>(VOS__WINDOWS32));
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
  EXPECT_EQ(VersionString(block, L"InternalName"), L"Wren.exe");
  EXPECT_EQ(VersionString(block, L"OriginalFilename"), L"Wren.exe");
  EXPECT_EQ(VersionString(block, L"FileVersion"), L"1.0.0.1");
  EXPECT_EQ(VersionString(block, L"ProductVersion"), L"1.0.0.1");
  WORD* translation = nullptr;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation),
                             &length));
  // The length is in bytes here, and one translation is two WORDs: the language and the code page.
  // They must agree with the 080403a8 in VersionString's path.
  ASSERT_GE(length, 4u);
  EXPECT_EQ(translation[0], 0x0804);
  EXPECT_EQ(translation[1], 936);
  // The version functions are given no language, so the raw resource (type 16, RT_VERSION) is
  // looked up once more under 2052.
  EXPECT_TRUE(LoadResourceBytes(MAKEINTRESOURCEW(16), 1, kChinesePrc).has_value());
}

// Type 24 is RT_MANIFEST, and id 1 is the one Windows applies when it starts a program. Unlike the
// other resources this one is stored as US English. The searches are plain text, not XML parsing:
// reordering attributes or changing the spaces between them fails the test even where the meaning
// stays the same.
TEST(Resources, ManifestAsksForCommonControls6AsInvoker) {
  const auto bytes = LoadResourceBytes(MAKEINTRESOURCEW(24), 1, kEnglishUs);
  ASSERT_TRUE(bytes.has_value()) << "manifest 1 in language 1033";
  const std::string text(bytes->begin(), bytes->end());
  // rfind with position 0 can match only at the very start, so this is a prefix test.
  EXPECT_EQ(text.rfind("\xEF\xBB\xBF", 0), 0u) << "UTF-8 with a byte-order mark";
  EXPECT_NE(text.find("manifestVersion=\"1.0\""), std::string::npos);
  EXPECT_NE(text.find("level=\"asInvoker\" uiAccess=\"false\""), std::string::npos);
  EXPECT_NE(text.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""), std::string::npos);
  EXPECT_NE(text.find("publicKeyToken=\"6595b64144ccf1df\" language=\"*\""), std::string::npos);
#ifdef _WIN64
  EXPECT_NE(text.find("processorArchitecture=\"amd64\""), std::string::npos);
#else
  EXPECT_NE(text.find("processorArchitecture=\"x86\""), std::string::npos);
#endif
}

}  // namespace
}  // namespace wren::testing
