/*
 * Checks which global texts each entry point of the shell writes and which it leaves alone. The
 * fixture installs a scripted platform, which the entry points without arguments then read, while
 * PressMachineCode is handed it directly. Globals outlive a single test, so a test plants its own
 * "stale" or "untouched" text before the call it judges.
 */
#include "app/shell/globals.h"

#include <gtest/gtest.h>

#include "tests/support/fake_platform.h"

namespace wren {
namespace {

using testing::FakePlatform;

class ShellGlobals : public ::testing::Test {
 protected:
  // Declared before the ScopedPlatform that refers to it, so it is constructed first and destroyed
  // last.
  FakePlatform fake;
  ScopedPlatform installed{fake};
};

TEST_F(ShellGlobals, TheMainButtonLeavesEveryTextOfItsPressInItsGlobal) {
  fake.SetDriveSerial("WD-WCC4N7123456");
  g_strDiskSerial = L"stale";
  const MachineCodePress press = BuildMachineCode();
  EXPECT_EQ(press.machine_code, PressMachineCode(fake).machine_code);
  EXPECT_EQ(g_strDiskSerial, L"WD-WCC4N7123456");
  EXPECT_EQ(g_strHardwarePart, press.hardware_part);
  EXPECT_EQ(g_strEnvironmentPart, press.environment_part);
  // From the fake's defaults: hour 8, version 10.0 as "W0", and language 0x0804 in hexadecimal
  // without its leading zero.
  EXPECT_EQ(g_strTimeZone, L"8");
  EXPECT_EQ(g_strOsCode, L"W0");
  EXPECT_EQ(g_strLanguage, L"804");
  EXPECT_EQ(g_strIpAddress, L"192.168.1.20");

  fake.SetDriveUnreadable();
  BuildMachineCode();
  EXPECT_EQ(g_strDiskSerial, L"") << "nothing of an earlier serial survives";
  EXPECT_EQ(g_strHardwarePart.size(), 19u);
}

TEST_F(ShellGlobals, TheHiddenButtonBuildsTheEnvironmentPartAlone) {
  g_strHardwarePart = L"untouched";
  BuildEnvironmentPart();
  EXPECT_EQ(g_strEnvironmentPart, L"-QKWUKQUHKGSRKGMQKGKRU");
  EXPECT_EQ(g_strHardwarePart, L"untouched");
  // The environment part must be built without touching the drive.
  EXPECT_EQ(fake.drive_reads, 0);
}

TEST_F(ShellGlobals, APressOfTheCompositionTouchesNoGlobalText) {
  g_strTimeZone = L"untouched";
  g_strHardwarePart = L"untouched";
  PressMachineCode(fake);
  EXPECT_EQ(g_strTimeZone, L"untouched");
  EXPECT_EQ(g_strHardwarePart, L"untouched");
}

TEST_F(ShellGlobals, TheSeparatorIsAPeriodFromConstruction) { EXPECT_EQ(g_strSeparator, L"."); }

}  // namespace
}  // namespace wren
