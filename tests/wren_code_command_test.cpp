#include "app/cli/wren_code_command.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <vector>

#include "tests/support/fake_platform.h"
#include "wren_version.h"

namespace wren {
namespace {

using testing::FakePlatform;

struct Outcome {
  int exit_code;
  std::string out;
  std::string err;
};

Outcome RunCommand(std::vector<const char*> arguments) {
  arguments.insert(arguments.begin(), "wren-code");
  std::ostringstream out;
  std::ostringstream err;
  const int code = RunWrenCode(static_cast<int>(arguments.size()), arguments.data(), out, err);
  return {code, out.str(), err.str()};
}

class WrenCode : public ::testing::Test {
 protected:
  FakePlatform fake;
  ScopedPlatform installed{fake};
};

TEST_F(WrenCode, PrintsTheMachineCodeAndANewline) {
  const Outcome run = RunCommand({});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, "FFKFFFFF000706C7417WAWCC4N7127456-QKWUKQUHKGSRKGMQKGKRU\n");
  EXPECT_EQ(run.err, "");
}

TEST_F(WrenCode, JsonHoldsTheCodeAndEveryPiece) {
  fake.SetDriveSerial("\xE9t\xE9");  // bytes above 0x7F reach JSON as valid UTF-8
  const Outcome run = RunCommand({"--json"});
  ASSERT_EQ(run.exit_code, 0);
  const nlohmann::json report = nlohmann::json::parse(run.out);
  EXPECT_EQ(report.at("machine_code"), report.at("hardware_part").get<std::string>() +
                                           report.at("environment_part").get<std::string>());
  EXPECT_EQ(report.at("processor_signature"), "BFEBFBFF000306C3");
  EXPECT_EQ(report.at("disk_serial"), "\xC3\xA9t\xC3\xA9");
  EXPECT_EQ(report.at("time_zone"), "8");
  EXPECT_EQ(report.at("os_code"), "W0");
  EXPECT_EQ(report.at("language"), "804");
  EXPECT_EQ(report.at("ip_address"), "192.168.1.20");
  EXPECT_EQ(report.at("environment_part"), "-QKWUKQUHKGSRKGMQKGKRU");
}

TEST_F(WrenCode, HelpAndVersionGoToStandardOutput) {
  const Outcome help = RunCommand({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.out.find("--json"), std::string::npos);
  EXPECT_NE(help.out.find("Usage"), std::string::npos);
  const Outcome version = RunCommand({"--version"});
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.out, std::string("wren-code ") + WREN_VERSION_TEXT + "\n");
  EXPECT_EQ(fake.opens, 0) << "help and version probe nothing";
}

TEST_F(WrenCode, UnknownOptionOrStrayArgumentIsAUsageError) {
  for (const std::vector<const char*>& arguments :
       {std::vector<const char*>{"--bogus"}, std::vector<const char*>{"extra"}, std::vector<const char*>{"-x"}}) {
    const Outcome run = RunCommand(arguments);
    EXPECT_EQ(run.exit_code, 2) << arguments[0];
    EXPECT_EQ(run.out, "") << arguments[0];
    EXPECT_NE(run.err.find("Usage"), std::string::npos) << arguments[0];
  }
}

}  // namespace
}  // namespace wren
