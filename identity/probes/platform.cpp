/*
 * Chooses the platform the probes ask: the installed one, else the native one. ScopedPlatform
 * restores its predecessor, so scopes must nest.
 */
#include "identity/probes/platform.h"

namespace wren {
namespace {

Platform* g_installed_platform = nullptr;

}  // namespace

Platform& CurrentPlatform() {
  return g_installed_platform != nullptr ? *g_installed_platform : NativePlatform();
}

ScopedPlatform::ScopedPlatform(Platform& platform) : previous_(g_installed_platform) {
  g_installed_platform = &platform;
}

ScopedPlatform::~ScopedPlatform() { g_installed_platform = previous_; }

}  // namespace wren
