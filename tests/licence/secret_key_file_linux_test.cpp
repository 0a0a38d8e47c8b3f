// The Linux answers of wren-licence: a secret key file is written for its owner alone, never over another file,
// and refused where its group or others may read it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/licence/licence_system.h"

namespace wren {
namespace {

TEST(SecretKeyFile, IsTheOwnersAloneAndNeverWrittenOverAnother) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("wren-keys-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const std::string path = (folder / "vendor.key").string();
  const mode_t old_mask = umask(0);  // even with no umask to help
  EXPECT_EQ(NativeLicenceSystem().CreateSecretKeyFile(path, "wren-ed25519-secret:x\n"), std::nullopt);
  umask(old_mask);
  struct stat status {};
  ASSERT_EQ(stat(path.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  const std::optional<std::string> again = NativeLicenceSystem().CreateSecretKeyFile(path, "other\n");
  ASSERT_TRUE(again);
  EXPECT_NE(again->find("never written over"), std::string::npos);
  EXPECT_EQ(NativeLicenceSystem().ReadSecretKeyFile(path).text, "wren-ed25519-secret:x\n");

  for (const mode_t mode : {0640, 0604, 0660, 0644}) {
    chmod(path.c_str(), mode);
    const FileText read = NativeLicenceSystem().ReadSecretKeyFile(path);
    EXPECT_FALSE(read.text) << std::oct << mode;
    EXPECT_NE(read.why.find("chmod 600 " + path), std::string::npos) << read.why;
    EXPECT_EQ(read.why.find("wren-ed25519-secret"), std::string::npos) << "never the content";
  }
  // A link planted where the key is to be written is not followed.
  const std::string planted = (folder / "planted.key").string();
  std::filesystem::create_symlink(folder / "elsewhere", planted);
  EXPECT_TRUE(NativeLicenceSystem().CreateSecretKeyFile(planted, "secret\n"));
  EXPECT_FALSE(std::filesystem::exists(folder / "elsewhere"));
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace wren
