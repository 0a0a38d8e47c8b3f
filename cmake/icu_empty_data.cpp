// An ICU common-data package with no entries, linked in place of ICU's own package where only ICU's compiled-in
// tables are used (see SelfContained.cmake). ICU finds its data package by this symbol name; a lookup in this
// one finds nothing and reports a missing resource, as it would for any absent item.
#include <unicode/udata.h>
#include <unicode/utypes.h>

#include <cstddef>
#include <cstdint>

namespace wren {

struct EmptyPackage {
  std::uint16_t header_size;  // bytes before the table of contents
  std::uint8_t magic1;
  std::uint8_t magic2;
  UDataInfo info;
  std::uint8_t padding[8];  // keeps the header a multiple of 16 bytes
  std::uint32_t entry_count;
  std::uint32_t entries[2];
};

}  // namespace wren

extern "C" {
extern const wren::EmptyPackage U_ICUDATA_ENTRY_POINT;
const wren::EmptyPackage U_ICUDATA_ENTRY_POINT = {
    offsetof(wren::EmptyPackage, entry_count),
    0xda,
    0x27,
    {sizeof(UDataInfo), 0, U_IS_BIG_ENDIAN, U_CHARSET_FAMILY, U_SIZEOF_UCHAR, 0, {'T', 'o', 'C', 'P'}, {1, 0, 0, 0},
     {0, 0, 0, 0}},
    {},
    0,
    {0, 0},
};
}
