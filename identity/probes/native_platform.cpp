/*
 * Hands callers one shared platform object, constructed on first use.
 */
#include "identity/probes/native_platform.h"

namespace wren {

Platform& NativePlatform() {
  static NativePlatformImpl platform;
  return platform;
}

}  // namespace wren
