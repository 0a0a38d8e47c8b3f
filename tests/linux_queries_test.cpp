// The real Linux answers, with the environment set the way a user would set it.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <sched.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>
#include <optional>
#include <string>

#include "identity/probes/ip_address/ip_address.h"
#include "identity/probes/language/language_linux.h"
#include "identity/probes/language/locale_key.h"
#include "identity/probes/language/locale_table.h"
#include "identity/probes/platform.h"
#include "identity/probes/processor/processor_signature.h"
#include "identity/probes/processor/processor_signature_linux.h"
#include "identity/probes/time_zone/time_zone.h"
#include "identity/probes/time_zone/time_zone_linux.h"
#include "tests/support/child_process.h"

namespace wren {
namespace {

// Sets an environment variable for one scope and puts back what was there.
class ScopedEnv {
 public:
  // Passing null removes the variable for the scope, which is not the same as setting it to an
  // empty value.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // The old value is copied into a string at once, because the pointer from getenv may no longer
    // be good after setenv or unsetenv.
    if (const char* old = std::getenv(name)) {
      old_ = old;
    }
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  // Objects in one scope are destroyed in reverse order, so several for the same variable can be
  // stacked: the later one puts back the earlier one's value, and the first puts back the
  // original.
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  // A copy would restore the variable a second time, perhaps after another object had set it.
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  // Only the pointer is kept and the destructor uses it again, so the name must outlive the
  // object. The tests pass literals.
  const char* name_;
  // Empty when the variable did not exist, so that the destructor removes it again and does not
  // leave it set to nothing.
  std::optional<std::string> old_;
};

// A folder that stands for a machine's "/": its etc/locale.conf, etc/default/locale and etc/localtime.
class ScratchRoot {
 public:
  // The process number separates test programs running side by side, and the counter separates
  // several roots within one of them.
  ScratchRoot()
      : path_(std::filesystem::temp_directory_path() / ("wren-root-" + std::to_string(getpid()) + "-" +
                                                        std::to_string(next_++))) {
    // Creates etc on the way to etc/default, so the later writes and links need no folder of their
    // own.
    std::filesystem::create_directories(path_ / "etc/default");
  }
  // remove_all deletes links and does not follow them, so a link into /usr/share/zoneinfo leaves
  // the real zone files alone.
  ~ScratchRoot() { std::filesystem::remove_all(path_); }
  ScratchRoot(const ScratchRoot&) = delete;
  ScratchRoot& operator=(const ScratchRoot&) = delete;

  std::string root() const { return path_.string(); }
  std::string operator/(const char* file) const { return (path_ / file).string(); }
  // The stream is a temporary and closes at the end of the statement, so the text is on disk
  // before the next probe reads it. Opening follows a link, so a test must remove a link at this
  // path first or it would write to the link's target.
  void Write(const char* file, const std::string& text) const { std::ofstream(path_ / file, std::ios::binary) << text; }
  // Creating a link fails where something already stands, so the old entry goes first; remove
  // takes away a link itself and not its target. The target is stored unchecked and may lead
  // nowhere, which some tests want.
  void Link(const char* file, const std::string& target) const {
    std::filesystem::remove(path_ / file);
    std::filesystem::create_symlink(target, path_ / file);
  }

 private:
  static inline int next_ = 0;
  std::filesystem::path path_;
};

// The value under test is the local hour at time 0, which is midnight UTC, under the zone's
// present rules and without its minutes.
TEST(LinuxTimeZone, TzNamesTheSessionsZoneAsTheCLibraryReadsIt) {
  struct Case {
    const char* tz;
    int hour;
  };
  // POSIX counts offsets westward, so UTC-8 lies east and gives 8, while EST5EDT gives 24 - 5 = 19
  // on the evening before. For 3:30 west the time is 20:30, and the hour is 20.
  const Case cases[] = {
      {"UTC0", 0},
      {"UTC-8", 8},                  // POSIX: eight hours east
      {"EST5EDT", 19},
      {"<+0530>-5:30", 5},           // minutes are dropped
      {"<-0330>3:30", 20},
      {"<+13>-13", 13},
      {"Asia/Shanghai", 8},
      {"America/New_York", 19},
      {"Europe/London", 0},          // its present rules: Britain kept summer time all year in 1970, but not now
      {":Europe/London", 0},
      {":/usr/share/zoneinfo/Asia/Kolkata", 5},
      {"Australia/Sydney", 11},      // summer in January
      {"", 0},                       // an empty TZ is UTC
      {"Nowhere/Atlantis", 0},       // a zone that does not exist: the C library's UTC
      {":../../../etc/passwd", 0},   // a file that is no zone file: UTC too
  };
  for (const Case& c : cases) {
    // The value is optional, so a probe without an answer fails the comparison instead of passing
    // for hour 0.
    EXPECT_EQ(LocalHourAtTimeZeroUnderTz(c.tz, "/usr/share/zoneinfo").value, c.hour) << c.tz;
  }
}

TEST(LinuxTimeZone, TheSystemZoneIsEtcLocaltimeInEveryFormAndNeverWaits) {
  const ScratchRoot root;
  const std::string etc_localtime = root / "etc/localtime";
  // Probes the scratch root anew on each call, so the steps below may change the file and simply
  // ask again.
  const auto hour = [&] { return SystemLocalHourAtTimeZero(root.root()); };

  EXPECT_EQ(hour().value, 0) << "no /etc/localtime: UTC, as the C library takes it";
  root.Link("etc/localtime", "/usr/share/zoneinfo/Asia/Tokyo");
  EXPECT_EQ(hour().value, 9);
  // The name comes from the link's target, from the part after the zoneinfo folder.
  EXPECT_EQ(SystemZoneName(root.root()), "Asia/Tokyo");
  // A relative target is resolved from the scratch etc folder. The scratch root has no
  // usr/share/zoneinfo, so this link is dangling.
  root.Link("etc/localtime", "../usr/share/zoneinfo/Nowhere/Atlantis");
  EXPECT_EQ(hour().value, 0) << "a link to no zone: UTC";
  // copy_file throws if its target exists, and the link is still there, so it has to go first.
  std::filesystem::remove(etc_localtime);
  std::filesystem::copy_file("/usr/share/zoneinfo/America/Sao_Paulo", etc_localtime);
  EXPECT_EQ(hour().value, 21) << "a copy of a zone file";
  // A copy has no link to take a name from, so the file's own path stands in, written without the
  // scratch root in front.
  EXPECT_EQ(SystemZoneName(root.root()), "/etc/localtime");
  {
    // A real zone file grown to 84 KB (transitions beyond any in tzdata) still has its footer read.
    std::ifstream zone("/usr/share/zoneinfo/Asia/Shanghai", std::ios::binary);
    // The additional parentheses keep the compiler from reading this line as the declaration of a
    // function.
    const std::string tzif((std::istreambuf_iterator<char>(zone)), std::istreambuf_iterator<char>());
    // The file ends with a newline, the zone's rule as text, and a newline. Starting the search
    // one character before the last newline finds the one that opens this footer.
    const std::size_t footer = tzif.rfind('\n', tzif.size() - 2);
    // Puts 84 * 1024 = 86016 zero bytes between the data and the footer. The counts in the header
    // no longer lead to the footer, so the expected answer is a refusal and not an hour taken from
    // the end of the file.
    root.Write("etc/localtime", tzif.substr(0, footer) + std::string(std::size_t{84} * 1024, '\0') + tzif.substr(footer));
    EXPECT_EQ(hour().why, "the time zone file /etc/localtime is a zone file Wren cannot read")
        << "the file no longer fits its own counts";
    root.Write("etc/localtime", "no zone file at all\n");
    EXPECT_EQ(hour().value, 0) << "the C library takes any other text for UTC";
    // This text begins with the mark of a zone file but stops short. It is therefore reported as
    // unreadable, whereas text without the mark counts as UTC.
    root.Write("etc/localtime", "TZif2 and then nothing");
    EXPECT_EQ(hour().why, "the time zone file /etc/localtime is a zone file Wren cannot read");
  }
  std::filesystem::remove(etc_localtime);
  // A directory and then a pipe take the file's place. Both can be told from a regular file by
  // their type, before anything is read from them.
  std::filesystem::create_directory(etc_localtime);
  EXPECT_EQ(hour().why, "the time zone /etc/localtime is not a regular file");
  std::filesystem::remove(etc_localtime);
  ASSERT_EQ(mkfifo(etc_localtime.c_str(), 0600), 0);  // opened as the C library opens it, this would wait
  EXPECT_EQ(hour().why, "the time zone /etc/localtime is not a regular file");
  std::filesystem::remove(etc_localtime);
  // 5 << 20 is 5242880 bytes. The size is refused before the content matters; the same kind of
  // text in a short file would have counted as UTC.
  root.Write("etc/localtime", std::string(5u << 20, 'x'));
  EXPECT_EQ(hour().why, "the time zone file /etc/localtime is larger than any zone file");

  // No file descriptor left, as in a vendor's process at its limit: each probe says so.
  const std::optional<std::string> said = testing::AnswerOfChild([] {
    // Opens /dev/null until the process has no descriptor left. This happens in a child so that
    // the test program keeps its own descriptors.
    std::vector<int> taken;
    for (int fd; (fd = open("/dev/null", O_RDONLY)) >= 0;) {
      taken.push_back(fd);
    }
    const ProbedText zone = CollectTimeZone(NativePlatform());
    const ProbedText address = CollectIpAddress(NativePlatform());
    // The descriptors are given back only after both probes have run, since one freed earlier
    // would let a probe succeed.
    for (const int fd : taken) {
      close(fd);
    }
    return ToUtf8(zone.text) + "|" + zone.why + "|" + ToUtf8(address.text) + "|" + address.why;
  });
  ASSERT_TRUE(said);
  EXPECT_EQ(*said,
            "+08|the time zone file /etc/localtime could not be read: Too many open files|"
            "0.0.0.0|the resolver could not run: Too many open files");
}

TEST(LinuxLanguage, TheSystemLocaleIsLocaleConfElseDefaultLocale) {
  const ScratchRoot root;
  // Reads the scratch root on each call. The steps below build on one another: a file written
  // earlier stays in force until it is replaced or removed.
  const auto language = [&] { return SystemLanguageUnder(root.root()); };
  EXPECT_EQ(language().why, "no system locale is set (neither /etc/locale.conf nor /etc/default/locale exists)");
  root.Write("etc/default/locale", "LC_ALL=ja_JP.UTF-8\nLC_MESSAGES=fr_FR.UTF-8\nLANG=de_DE.UTF-8\n");
  EXPECT_EQ(language().value, 0x0411) << "pam_env puts LC_ALL into every session, and it comes first";
  // LC_TIME governs dates and not messages, so the file counts as naming no locale, although it
  // holds a valid one.
  root.Write("etc/default/locale", "LC_TIME=ja_JP.UTF-8\n");
  EXPECT_EQ(language().why,
            "the locale file /etc/default/locale names no locale: it sets none of LC_ALL, LC_MESSAGES and LANG");
  root.Write("etc/default/locale", "#  File generated by update-locale\nLANG=de_DE.UTF-8\n");
  EXPECT_EQ(language().value, 0x0407);
  // The other file still says de_DE, so the French answer shows both that this file is read first
  // and that LC_MESSAGES goes before LANG.
  root.Write("etc/locale.conf", "LANG=ja_JP.UTF-8\nLC_MESSAGES=fr_FR.UTF-8\n");
  EXPECT_EQ(language().value, 0x040C) << "systemd's file first, its LC_MESSAGES before LANG";
  // A file that exists ends the search even when it names no usable locale. etc/default/locale
  // still offers de_DE here and is not consulted.
  root.Write("etc/locale.conf", "LC_CTYPE=ja_JP.UTF-8\n");
  EXPECT_EQ(language().why, "the locale file /etc/locale.conf names no locale: it sets neither LC_MESSAGES nor LANG");
  root.Write("etc/locale.conf", "LANG=C.UTF-8\n");
  EXPECT_EQ(language().why, "the system locale is C.UTF-8 (/etc/locale.conf), which names no language");
  root.Write("etc/locale.conf", "LANG=xx_YY\n");
  EXPECT_EQ(language().why,
            "the system locale \"xx_YY\" (/etc/locale.conf) is no locale Wren knows a Windows language identifier for");
  // The opposite of the rule for etc/default/locale, where LC_ALL came first. The two files need
  // separate lists of variables.
  root.Write("etc/locale.conf", "LC_ALL=ja_JP.UTF-8\nLANG=fr_FR.UTF-8\n");
  EXPECT_EQ(language().value, 0x040C) << "systemd ignores LC_ALL in its file";
  std::filesystem::remove(root / "etc/locale.conf");
  // The target is relative to etc, so it leads to etc/default/locale. The file is then read by the
  // rules of the name locale.conf.
  root.Link("etc/locale.conf", "default/locale");  // as Debian links it where systemd asks for it
  EXPECT_EQ(language().value, 0x0407);
  root.Link("etc/locale.conf", "nowhere");
  EXPECT_EQ(language().value, 0x0407) << "a dangling link is no file: the next one stands in";

  // The dangling link has to be removed before a directory of the same name can be created.
  std::filesystem::remove(root / "etc/locale.conf");
  std::filesystem::create_directory(root / "etc/locale.conf");
  EXPECT_EQ(language().why, "the locale file /etc/locale.conf is not a regular file");
  std::filesystem::remove(root / "etc/locale.conf");
  const std::string fifo = root / "etc/locale.conf";
  // Opening a pipe for reading would wait until someone writes to it, so the probe must learn the
  // file's type without such a wait.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(language().why, "the locale file /etc/locale.conf is not a regular file");
  std::filesystem::remove(root / "etc/locale.conf");
  // The first line alone would give German. An oversized file is refused as a whole and its
  // beginning is not used.
  root.Write("etc/locale.conf", "LANG=de_DE.UTF-8\n" + std::string(10u << 20, '#'));
  EXPECT_EQ(language().why, "the locale file /etc/locale.conf is larger than any locale file");
  // The literal is split after \x7F because the E would otherwise be read as another hexadecimal
  // digit. The length of 9 is given because the text holds zero bytes, where a plain C string
  // would end.
  root.Write("etc/locale.conf", std::string("\x7F" "ELF\x02\x01\x01\0\0", 9));
  EXPECT_EQ(language().why, "the locale file /etc/locale.conf names no locale: it is no text file of assignments");
}

// What a process of the machine under `root` composes, in every environment a program of it may start with.
TEST(LinuxSystemSettings, NoEnvironmentChangesTheLanguageOrTheZone) {
  // The files of one machine and the answers expected from it. A null pointer leaves the file out,
  // which must itself give a definite answer.
  struct Machine {
    const char* locale_conf;     // nullptr: no such file
    const char* default_locale;  // nullptr: no such file
    const char* localtime;       // a zone to link to, "copy:" and a zone to copy, or nullptr
    std::optional<std::uint16_t> language;
    int hour;
  };
  // Expected hours at midnight UTC: Berlin 1, Kolkata 5 from 5:30, no file 0 for UTC, and Chicago
  // 24 - 6 = 18.
  const Machine machines[] = {
      {"LANG=en_US.UTF-8\n", nullptr, "Europe/Berlin", 0x0409, 1},
      {nullptr, "LANG=de_DE.UTF-8\n", "copy:Asia/Kolkata", 0x0407, 5},
      {"LANG=fr_FR.UTF-8\n", "LANG=de_DE.UTF-8\n", nullptr, 0x040C, 0},
      {nullptr, nullptr, "America/Chicago", std::nullopt, 18},
  };
  // A null pointer unsets the variable, whatever the person running the tests has set.
  struct Environment {
    const char* lc_all;
    const char* lc_messages;
    const char* lang;
    const char* tz;
  };
  const Environment environments[] = {
      {nullptr, nullptr, nullptr, nullptr},  // env -i, a service, cron
      {nullptr, nullptr, "ja_JP.UTF-8", nullptr},
      {nullptr, "es_ES.UTF-8", "ja_JP.UTF-8", "Asia/Tokyo"},
      {"ru_RU.UTF-8", nullptr, nullptr, "UTC0"},
      {"", "", "", ""},
      {"C", nullptr, "POSIX", "<+14>-14"},
  };
  for (const Machine& machine : machines) {
    // A new root for each machine, so files from the one before cannot show through.
    const ScratchRoot root;
    if (machine.locale_conf != nullptr) {
      root.Write("etc/locale.conf", machine.locale_conf);
    }
    if (machine.default_locale != nullptr) {
      root.Write("etc/default/locale", machine.default_locale);
    }
    if (machine.localtime != nullptr) {
      const std::string_view zone = machine.localtime;
      // The mark "copy:" has five characters, and the rest is the zone's name. A copied file and a
      // linked one must both give the hour.
      if (zone.rfind("copy:", 0) == 0) {
        std::filesystem::copy_file("/usr/share/zoneinfo/" + std::string(zone.substr(5)), root / "etc/localtime");
      } else {
        root.Link("etc/localtime", "/usr/share/zoneinfo/" + std::string(zone));
      }
    }
    for (const Environment& environment : environments) {
      // These four objects live until the end of the round, so the next environment starts from
      // the original variables.
      const ScopedEnv all("LC_ALL", environment.lc_all);
      const ScopedEnv messages("LC_MESSAGES", environment.lc_messages);
      const ScopedEnv lang("LANG", environment.lang);
      const ScopedEnv tz("TZ", environment.tz);
      const std::string where = std::string(machine.localtime != nullptr ? machine.localtime : "UTC") + " with LANG=" +
                                (environment.lang != nullptr ? environment.lang : "(unset)");
      // The 4 machines and 6 environments make 24 pairs. For the machine without a locale file the
      // expected value is empty, so a language picked up from the environment would fail here.
      EXPECT_EQ(SystemLanguageUnder(root.root()).value, machine.language) << where;
      EXPECT_EQ(SystemLocalHourAtTimeZero(root.root()).value, machine.hour) << where;
    }
  }
}

TEST(LinuxSystemSettings, EachVariableThatWouldChangeAPieceIsNamedBesideTheSystemsSetting) {
  const ScratchRoot root;
  root.Write("etc/default/locale", "LANG=en_US.UTF-8\n");
  root.Link("etc/localtime", "/usr/share/zoneinfo/Europe/Berlin");
  const ScopedEnv all("LC_ALL", nullptr);
  const ScopedEnv messages("LC_MESSAGES", "en_US.utf8");  // the same language in another spelling: nothing to say
  const ScopedEnv lang("LANG", "de_DE.UTF-8");
  const ScopedEnv tz("TZ", "Europe/Paris");  // the same hour: nothing to say
  std::vector<IgnoredSessionSetting> ignored = IgnoredLocaleVariables(root.root());
  // Each variable is compared with the system's setting on its own: LANG is reported although
  // LC_MESSAGES, which comes before it in a session, agrees with the system.
  ASSERT_EQ(ignored.size(), 1u);
  EXPECT_EQ(ignored[0].variable, "LANG");
  EXPECT_EQ(ignored[0].value, "de_DE.UTF-8");
  EXPECT_EQ(ignored[0].system_setting, "en_US.UTF-8");
  EXPECT_TRUE(IgnoredTimeZoneVariables(root.root()).empty());

  // A second object for TZ on top of the first. New York's hour is 19 and Berlin's is 1, so now
  // there is something to report.
  const ScopedEnv other_tz("TZ", "America/New_York");
  ignored = IgnoredTimeZoneVariables(root.root());
  ASSERT_EQ(ignored.size(), 1u);
  EXPECT_EQ(ignored[0].variable, "TZ");
  EXPECT_EQ(ignored[0].system_setting, "Europe/Berlin");
  EXPECT_EQ(ignored[0].kind, IgnoredSessionSetting::kTimeZone);
  // With TZ unset nothing is being ignored, so the list is empty however the system's zone is set.
  const ScopedEnv no_tz("TZ", nullptr);
  EXPECT_TRUE(IgnoredTimeZoneVariables(root.root()).empty());
}

TEST(LinuxLanguage, CanonicalizesTheMessagesLocaleBeforeLookingItUp) {
  struct Case {
    const char* locale;
    std::optional<std::uint16_t> id;
  };
  // The encoding after the dot does not change the result: zh_CN.UTF-8 and zh_CN.GB18030 both give
  // 0x0804. A modifier such as @euro does not stand in the way either. C and POSIX name no
  // language.
  const Case cases[] = {
      {"zh_CN.UTF-8", 0x0804}, {"zh_CN.GB18030", 0x0804}, {"en_US.UTF-8", 0x0409}, {"es_ES", 0x0C0A},
      {"de_DE@euro", 0x0407},  {"zh_TW.Big5", 0x0404},    {"ja_JP.eucJP", 0x0411}, {"C", std::nullopt},
      {"POSIX", std::nullopt}, {"C.UTF-8", std::nullopt}, {"xx_YY", std::nullopt}, {"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LanguageIdForLocaleName(c.locale), c.id) << c.locale;
  }
  // A name longer than ICU's largest locale name is refused, not cut short.
  EXPECT_EQ(LanguageIdForLocaleName("zh_CN_" + std::string(400, 'X')), std::nullopt);
}

TEST(LinuxLanguage, LocaleKeysAreCanonicalAndEachParentIsOnePartMoreGeneral) {
  // A key has a lower-case language, a capitalised script and an upper-case country and variant.
  // The encoding is dropped, while a modifier is kept in the case it was given. POSIX is a variant
  // and no country, hence the empty place in en__POSIX.
  const std::pair<const char*, const char*> keys[] = {
      {"zh_cn.utf8", "zh_CN"},           {"sr_RS.UTF-8@latin", "sr_RS@latin"}, {"en_us_posix", "en_US_POSIX"},
      {"en_POSIX", "en__POSIX"},         {"zh-hant-tw", "zh_Hant_TW"},         {"es_419.UTF-8", "es_419"},
      {"de_DE.UTF-8@euro", "de_DE@euro"}, {"EN", "en"},                        {"_US", ""},
      {".UTF-8", ""},                    {"sr_RS@Latin", "sr_RS@Latin"},       {"ca_ES_valencia", "ca_ES_VALENCIA"},
  };
  for (const auto& [name, key] : keys) {
    EXPECT_EQ(LocaleKey(name), key) << name;
  }
  std::vector<std::string> chain;
  // Walks from the most specific key to the most general and stops at the empty one. The modifier
  // goes first, then one part at a time from the right.
  for (std::string_view key = "sr_Latn_RS_X@latin"; !key.empty(); key = ParentLocaleKey(key)) {
    chain.emplace_back(key);
  }
  EXPECT_EQ(chain, (std::vector<std::string>{"sr_Latn_RS_X@latin", "sr_Latn_RS_X", "sr_Latn_RS", "sr_Latn", "sr"}));
  // The empty country is passed over together with the variant, so one step leads straight to the
  // language.
  EXPECT_EQ(ParentLocaleKey("en__POSIX"), "en");
}

TEST(LinuxLanguage, EveryLocaleGlibcShipsGetsTheIdentifierWindowsUsesForItsLanguageScriptAndCountry) {
  // tests/data/locale_language_ids.tsv: derived from Windows (under Wine) and CLDR's likely scripts, not from this
  // code (tools/locale_tables/make_reference_table.py says how).
  std::ifstream table(WREN_LOCALE_TABLE);
  ASSERT_TRUE(table) << WREN_LOCALE_TABLE;
  std::string line;
  int rows = 0;
  // Mismatches are collected and reported after the loop, so one run shows the whole list.
  std::vector<std::string> wrong;
  while (std::getline(table, line)) {
    if (line.empty() || line[0] == '#') {
      continue;
    }
    const std::size_t tab = line.find('\t');
    // If a line has no second tab this is npos, and the length computed from it below is so large
    // that substr simply takes the rest of the line.
    const std::size_t second = line.find('\t', tab + 1);
    const std::string name = line.substr(0, tab);
    const std::string expected = line.substr(tab + 1, second - tab - 1);
    const std::optional<std::uint16_t> id = LanguageIdForLocaleName(name);
    // Room for "none" or for a 16-bit number, which has at most four hexadecimal digits. No
    // leading zeros are printed: 0x0407 becomes 407, and the table must spell it the same way.
    char actual[8] = "none";
    if (id) {
      std::snprintf(actual, sizeof actual, "%x", static_cast<unsigned int>(*id));
    }
    if (expected != actual) {
      wrong.push_back(name + ": " + actual + ", expected " + line.substr(tab + 1));
    }
    ++rows;
  }
  // Guards against a table that is empty or cut short, with which the loop would find nothing
  // wrong.
  EXPECT_GE(rows, 400) << "glibc ships about 500 locales";
  for (const std::string& row : wrong) {
    ADD_FAILURE() << row;
  }
}

TEST(LinuxTimeZone, EveryZoneTzdataHasGivesTheHourWindowsGivesIt) {
  // tests/data/time_zone_hours.tsv: Windows' run-time library under Wine in each zone, not this code
  // (tools/time_zones/make_reference_table.py says how).
  std::ifstream table(WREN_ZONE_TABLE);
  ASSERT_TRUE(table) << WREN_ZONE_TABLE;
  const ScratchRoot root;
  std::string line;
  int rows = 0;
  while (std::getline(table, line)) {
    if (line.empty() || line[0] == '#') {
      continue;
    }
    const std::size_t tab = line.find('\t');
    const std::string zone = line.substr(0, tab);
    // stoi stops at the first character that is no part of the number, so further text may follow
    // the hour; the failure message below shows it.
    const int hour = std::stoi(line.substr(tab + 1));
    // Link replaces the one from the row before, so a single scratch root serves the whole table.
    root.Link("etc/localtime", "/usr/share/zoneinfo/" + zone);  // as the system's zone
    EXPECT_EQ(SystemLocalHourAtTimeZero(root.root()).value, hour) << zone << " (Windows: " << line.substr(tab + 1) << ")";
    ++rows;
  }
  EXPECT_GT(rows, 500) << "every zone and link of tzdata";
}

TEST(LinuxLanguage, TheSessionsLocaleIsLcAllThenLcMessagesThenLang) {
  // The three variables are cleared first, since the settings of whoever runs the tests would
  // otherwise decide the answer.
  const ScopedEnv all("LC_ALL", nullptr);
  const ScopedEnv messages("LC_MESSAGES", nullptr);
  const ScopedEnv lang("LANG", nullptr);
  EXPECT_EQ(MessagesLocaleName(), std::nullopt);
  // From here each variable set takes precedence over the one before, so the answer must change at
  // each step. The objects need names of their own to stay alive to the end of the test.
  const ScopedEnv l("LANG", "ja_JP.UTF-8");
  EXPECT_EQ(MessagesLocaleName(), "ja_JP.UTF-8");
  const ScopedEnv m("LC_MESSAGES", "de_DE.UTF-8");
  EXPECT_EQ(MessagesLocaleName(), "de_DE.UTF-8");
  const ScopedEnv a("LC_ALL", "es_ES.UTF-8");
  EXPECT_EQ(MessagesLocaleName(), "es_ES.UTF-8");
  const ScopedEnv empty_all("LC_ALL", "");
  EXPECT_EQ(MessagesLocaleName(), "de_DE.UTF-8") << "an empty variable counts as unset";
}

// A file with `text` in place of `target`, for this process's mount namespace.
bool BindText(const char* target, const std::string& text) {
  // mkstemp writes the chosen name over the six X characters, so this must be an array that can be
  // changed and not a pointer to a literal.
  char path[] = "/tmp/wren-etc-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) {
    return false;
  }
  // A partial write counts as a failure, so a configuration cut short is not put in place.
  const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  const bool bound = written && mount(path, target, nullptr, MS_BIND, nullptr) == 0;
  // The mount holds on to the file itself, so the name in /tmp can go at once, whether or not the
  // mount succeeded.
  unlink(path);
  return bound;
}

// The resolver's configuration for one question: the name services for host names, and the name servers.
struct Resolver {
  // Written after "hosts: " in nsswitch.conf. With "files" alone no name server is asked, whatever
  // name_server says.
  const char* hosts_services;  // "files", "files dns"
  const char* name_server;     // asked only through "dns"; never one outside this machine
  bool server_listens = false;  // a server on that address that takes queries and never answers
};

// This machine's answer when its host name is `name`, asked in a child process with a UTS and a mount namespace
// of its own: "<address>" or "why: <reason>"; nothing where the system allows no namespace (a user without the
// right).
std::optional<std::string> AnswerUnderHostName(const std::string& name, const Resolver& resolver) {
  const std::optional<std::string> said = testing::AnswerOfChild([&] {
    // The order protects the real machine. The first failure ends the chain, so the host name and
    // the files under /etc are touched only once the child has namespaces of its own and its
    // mounts are private. Without the private mounts the replacements could spread to the rest of
    // the system.
    if (unshare(CLONE_NEWUTS | CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        sethostname(name.data(), name.size()) != 0 ||
        !BindText("/etc/nsswitch.conf", std::string("hosts: ") + resolver.hosts_services + "\n") ||
        !BindText("/etc/resolv.conf",
                  std::string("nameserver ") + resolver.name_server + "\noptions timeout:1 attempts:1\n")) {
      return std::string("skip");
    }
    // A datagram socket for the name server's port. It is bound only when server_listens is set
    // and nothing reads from it, so queries arrive and stay unanswered. It is left open so that it
    // is still there during the lookup.
    const int silent_server = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(53);
    inet_pton(AF_INET, resolver.name_server, &address.sin_addr);
    if (resolver.server_listens &&
        bind(silent_server, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      // Port 53 may be taken or not permitted, in which case the question cannot be put and the
      // test is skipped, not failed.
      return std::string("skip");
    }
    const Answer<CString> answer = NativePlatform().HostIpv4Address();
    return answer.value ? ToUtf8(*answer.value) : "why: " + answer.why;
  });
  // Turns the child's word for "not possible here" into no value, so that callers can tell it from
  // an address or a reason.
  return said == "skip" ? std::nullopt : said;
}

TEST(LinuxAddress, TheHostNamesFirstAddressOrWhyThereIsNone) {
  // Only the files are consulted, so the address given here is written to resolv.conf but not
  // asked.
  const Resolver files{"files", "127.0.0.1"};
  const std::optional<std::string> local = AnswerUnderHostName("localhost", files);
  // The first question also finds out whether this user may create the namespaces at all.
  if (!local) {
    GTEST_SKIP() << "no UTS and mount namespace for this user: the host name cannot be set";
  }
  EXPECT_EQ(*local, "127.0.0.1");
  // Names under .invalid are reserved and do not resolve, so the answer does not depend on the
  // network the test runs in.
  EXPECT_EQ(AnswerUnderHostName("wren-test.invalid", files), "why: the host name does not resolve");
  // A name server on this machine's loopback address where none listens: the query is refused at once.
  EXPECT_EQ(AnswerUnderHostName("wren-test.invalid", {"files dns", "127.0.0.1"}),
            "why: the name server refused the query or could not be reached");
  // One that takes the query and never answers: the resolver gives up after its timeout of a second.
  EXPECT_EQ(AnswerUnderHostName("wren-test.invalid", {"files dns", "127.0.0.1", true}),
            "why: the name server did not answer in time");
}

TEST(LinuxAddress, ThisHostsAnswerIsTheResolversFirstAddress) {
  const ProbedText probed = CollectIpAddress(NativePlatform());
  std::array<char, 256> name{};
  // The array starts zeroed and is larger than a Linux host name, so the name is terminated when
  // it is passed on.
  ASSERT_EQ(gethostname(name.data(), name.size()), 0);
  // The plain, non-reentrant lookup as an independent answer, in the resolver's order.
  const hostent* entry = gethostbyname(name.data());
  if (entry != nullptr && entry->h_addrtype == AF_INET && entry->h_addr_list[0] != nullptr) {
    in_addr first{};
    // The list holds char pointers, which promise no alignment for an in_addr, so the bytes are
    // copied and not cast.
    std::memcpy(&first, entry->h_addr_list[0], sizeof first);
    EXPECT_EQ(ToUtf8(probed.text), inet_ntoa(first));
    EXPECT_EQ(probed.why, "");
  } else {
    EXPECT_EQ(ToUtf8(probed.text), "0.0.0.0");
    EXPECT_NE(probed.why, "");
  }
}

TEST(NativeProcessor, SignatureIsSixteenUpperCaseHexDigitsOfThisProcessor) {
  const ProbedText signature = GetProcessorSignature(NativePlatform());
  // Fatal on purpose: the checks that follow mean little for a text of another length.
  ASSERT_EQ(signature.text.size(), 16u);
  for (const wchar_t c : signature.text) {
    EXPECT_TRUE((c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'F')) << ToUtf8(signature.text);
  }
  // Sixteen zeros and a reason belong together: either both are there or neither is.
  EXPECT_EQ(signature.text == L"0000000000000000", !signature.why.empty()) << signature.why;
#if defined(__x86_64__) || defined(__i386__)
  EXPECT_EQ(signature.why, "") << "every x86-64 processor has CPUID";
#else
  // Where the kernel publishes the register (any arm64 kernel since 4.11), it is read; under user emulation on
  // another processor's kernel the file is missing.
  const bool published = access(("/sys" + std::string(kCpu0MainIdPath)).c_str(), F_OK) == 0;
  // Both sides are booleans. The reason must be empty where the file exists and present where it
  // does not, so the test fits both kinds of kernel.
  EXPECT_EQ(signature.why.empty(), published) << signature.why;
#endif
}

TEST(LinuxProcessor, TheMainIdRegisterOfCpu0AsTheKernelPublishesIt) {
  char pattern[] = "/tmp/wren-sysfs-XXXXXX";
  // mkdtemp replaces the X characters in the array and creates the folder, which then plays the
  // part of /sys.
  const std::string sysfs = mkdtemp(pattern);
  const std::string file = sysfs + kCpu0MainIdPath;

  const Answer<ProcessorIdentification> missing = ReadPublishedMainId(sysfs);
  // The folder exists but is still empty, and the message gives the full path under the root that
  // was passed in.
  EXPECT_EQ(missing.why, "the kernel publishes no processor identification (" + file + " is missing)");

  std::filesystem::create_directories(std::filesystem::path(file).parent_path());
  // The temporary stream is closed at the end of the statement, so the value is on disk before it
  // is read.
  std::ofstream(file) << "0x00000000410fd083\n";
  const Answer<ProcessorIdentification> read = ReadPublishedMainId(sysfs);
  ASSERT_TRUE(read.value) << read.why;
  // The kernel's text has 16 digits, and the leading zeros vanish in the number. std::get throws
  // if the answer holds another kind of processor, which fails the test as well.
  EXPECT_EQ(std::get<ArmMainId>(*read.value).midr_el1, 0x410FD083u);

  std::ofstream(file) << "unknown\n";
  EXPECT_EQ(ReadPublishedMainId(sysfs).why, file + " holds no register value");

  // The file must go before a directory can take its name. Something is then present at the path,
  // so the reason has to differ from that for a missing file.
  std::filesystem::remove(file);
  std::filesystem::create_directory(file);  // not a plain file
  EXPECT_EQ(ReadPublishedMainId(sysfs).why, file + " could not be read: Invalid argument");
  std::filesystem::remove_all(sysfs);
}

}  // namespace
}  // namespace wren
