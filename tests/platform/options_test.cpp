// OPTIONS.CTL: only a file with the signature and the full body counts; any content is safe. The
// environment variables over it: the values allowed and the one line for any other.
#include "platform/options.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <random>

#include "tests/support/environment.h"
#include "tests/support/temp_dir.h"

namespace {

using platform::Settings;

// Builds the smallest file that counts: four signature bytes and a body of zeros. The body starts
// at offset 4, hence the 4 + in the indexes of the tests. Tests change single bytes of it to
// switch one setting at a time.
std::string valid_file() {
  std::string f = "\x86\xA7";
  // The two zero bytes are added by count because a zero inside the literal would end the string
  // there.
  f += std::string(2, '\0');
  f += std::string(platform::kOptionsBody, '\0');
  return f;
}

// Checks the settings that apply when a file is refused; from_file tells this apart from a file
// that was accepted but holds nothing but zeros.
void expect_defaults(const Settings& s, const char* what) {
  EXPECT_FALSE(s.from_file) << what;
  EXPECT_EQ(s.translate, Settings::identity()) << what;
  EXPECT_EQ(s.esc_timeout_ms, 50) << what;
  EXPECT_TRUE(s.sound) << what;
  EXPECT_EQ(s.colours, platform::ColourMode::Auto) << what;
}

TEST(Options, ValidFileGivesItsSettings) {
  // Within the body, the byte at a character's own code is its replacement, bytes 256 and 257 are
  // the Esc timeout with the low byte first, 258 turns sounds off and 259 picks the colours.
  std::string f = valid_file();
  f[4 + 'a'] = 'b';        // typed a becomes b
  f[4 + 256] = char(200);  // Esc timeout 200 ms
  f[4 + 258] = 1;          // sounds off
  f[4 + 259] = 2;          // 24-bit colour
  const Settings s = platform::parse_options(f);
  EXPECT_TRUE(s.from_file);
  EXPECT_EQ(platform::translate_key(s, 'a'), 'b');
  EXPECT_EQ(platform::translate_key(s, 'c'), 'c') << "0 in the table leaves the character";
  EXPECT_EQ(platform::translate_key(s, 256), 256) << "keys other than characters pass";
  EXPECT_EQ(s.esc_timeout_ms, 200);
  EXPECT_FALSE(s.sound);
  EXPECT_EQ(s.colours, platform::ColourMode::Truecolor);

  // Both bytes at 0xFF make 65535 ms, which is cut to the upper limit.
  f[4 + 256] = char(0xFF), f[4 + 257] = char(0xFF);
  EXPECT_EQ(platform::parse_options(f).esc_timeout_ms, 2000) << "clamped";
  const Settings zeroed = platform::parse_options(valid_file());
  EXPECT_TRUE(zeroed.from_file);
  EXPECT_EQ(zeroed.translate, Settings::identity()) << "a zeroed body changes nothing";
  // A timeout of zero means not set and gives the default of 50, not the lower limit of 10.
  EXPECT_EQ(zeroed.esc_timeout_ms, 50);
  EXPECT_TRUE(zeroed.sound);
}

TEST(Options, WrongSignatureOrShortFileIsIgnored) {
  std::string f = valid_file();
  // With sounds off in the body, a refused file whose body was applied all the same would show up
  // in expect_defaults.
  f[4 + 258] = 1;
  EXPECT_TRUE(platform::parse_options(f).from_file);
  expect_defaults(platform::parse_options(f.substr(0, f.size() - 1)), "one byte short");
  for (int i = 0; i < 4; ++i) {
    std::string g = f;
    // One flipped bit in each of the four bytes in turn, the two zeros included, is enough to
    // refuse the file.
    g[i] ^= 0x01;
    expect_defaults(platform::parse_options(g), "signature byte changed");
  }
  expect_defaults(platform::parse_options(""), "empty");
  EXPECT_TRUE(platform::parse_options(f + "more bytes after").from_file) << "longer is fine";
}

TEST(Options, ReadFromTheFileOrDefaultsWithoutIt) {
  const testsupport::TempDir dir("options");
  const std::string path = dir / "OPTIONS.CTL";
  expect_defaults(platform::read_options(path), "missing");
  std::string f = valid_file();
  f[4 + 258] = 1;
  // The stream is a temporary that closes at the end of the statement, so the bytes are in the
  // file before the next line reads it.
  std::ofstream(path, std::ios::binary) << f;
  EXPECT_FALSE(platform::read_options(path).sound);
  // The signature is intact here; the file is refused for its length alone.
  std::ofstream(path, std::ios::binary) << f.substr(0, 1000);
  expect_defaults(platform::read_options(path), "truncated file");
  std::remove(path.c_str());
  expect_defaults(platform::read_options(dir.string()), "a folder");
}

TEST(Options, AnyContentIsSafe) {
  // The fixed seed gives the same files on each run.
  std::mt19937 rng(3);
  for (int i = 0; i < 300; ++i) {
    // Odd rounds have the full length and get their signature back below, so random bodies are
    // really parsed; even rounds are of random length, 0 to 1999 bytes, with a random start as
    // well.
    std::string f = i % 2 ? valid_file() : std::string(rng() % 2000, '\0');
    for (auto& c : f) c = char(rng());
    // The length 4 is given because the text would otherwise end at its first zero byte.
    if (i % 2) f.replace(0, 4, std::string("\x86\xA7\0\0", 4));
    const Settings s = platform::parse_options(f);
    EXPECT_GE(s.esc_timeout_ms, 10);
    EXPECT_LE(s.esc_timeout_ms, 2000);
    // Starts at 1 because the rule is that a real character is not translated to 0, whatever the
    // table holds.
    for (int c = 1; c < 256; ++c) EXPECT_NE(platform::translate_key(s, c), 0);
  }
}

TEST(Options, EnvironmentChoosesColoursTheCenturyPivotAndThePrintTimeOut) {
  constexpr const char* kTimeOut = "ORLEVAN_PRINT_TIMEOUT must be a whole number of seconds, 1 to 86400";
  // Each row sets up to three variables and gives the choices or the complaint expected. "0300" is
  // decimal 300 despite its leading zero, and the 20-digit number exceeds 64 bits, so it must be
  // refused rather than wrap into the range. In rows with a complaint the mode, pivot and seconds
  // are not compared.
  const struct {
    const char* colours;  // nullptr: unset
    const char* pivot;
    const char* print_timeout;
    platform::ColourMode mode;
    int century_pivot;
    int seconds;
    const char* problem;  // what the complaint names, "" for none
  } cases[] = {
      {nullptr, nullptr, nullptr, platform::ColourMode::Auto, 0, 60, ""},
      {"16", "50", "1", platform::ColourMode::Sixteen, 50, 1, ""},
      {"256", "00", "86400", platform::ColourMode::Palette256, 0, 86400, ""},
      {"24bit", "99", "0300", platform::ColourMode::Truecolor, 99, 300, ""},
      {"truecolor", nullptr, nullptr, platform::ColourMode::Auto, 0, 60,
       "ORLEVAN_COLOURS must be 16, 256 or 24bit"},
      {"", nullptr, nullptr, platform::ColourMode::Auto, 0, 60, "ORLEVAN_COLOURS"},
      {nullptr, "5", nullptr, platform::ColourMode::Auto, 0, 60,
       "ORLEVAN_CENTURY_PIVOT must be two digits, 00 to 99"},
      {nullptr, "100", nullptr, platform::ColourMode::Auto, 0, 60, "ORLEVAN_CENTURY_PIVOT"},
      {nullptr, "-1", nullptr, platform::ColourMode::Auto, 0, 60, "ORLEVAN_CENTURY_PIVOT"},
      {nullptr, "5a", nullptr, platform::ColourMode::Auto, 0, 60, "ORLEVAN_CENTURY_PIVOT"},
      {nullptr, " 50", nullptr, platform::ColourMode::Auto, 0, 60, "ORLEVAN_CENTURY_PIVOT"},
      {nullptr, "", nullptr, platform::ColourMode::Auto, 0, 60, "ORLEVAN_CENTURY_PIVOT"},
      {nullptr, nullptr, "abc", platform::ColourMode::Auto, 0, 60, kTimeOut},
      {nullptr, nullptr, "0", platform::ColourMode::Auto, 0, 60, kTimeOut},
      {nullptr, nullptr, "-5", platform::ColourMode::Auto, 0, 60, kTimeOut},
      {nullptr, nullptr, "86401", platform::ColourMode::Auto, 0, 60, kTimeOut},
      {nullptr, nullptr, "99999999999999999999", platform::ColourMode::Auto, 0, 60, kTimeOut},
      {nullptr, nullptr, "+5", platform::ColourMode::Auto, 0, 60, kTimeOut},
      {nullptr, nullptr, " 5", platform::ColourMode::Auto, 0, 60, kTimeOut},
      {nullptr, nullptr, "5s", platform::ColourMode::Auto, 0, 60, kTimeOut},
      {nullptr, nullptr, "1.5", platform::ColourMode::Auto, 0, 60, kTimeOut},
      {nullptr, nullptr, "", platform::ColourMode::Auto, 0, 60, kTimeOut},
  };
  for (const auto& c : cases) {
    testsupport::EnvVars vars;
    // A null pointer leaves the variable unset, while an empty string sets it to nothing, which
    // counts as a wrong value.
    if (c.colours) vars["ORLEVAN_COLOURS"] = c.colours;
    if (c.pivot) vars["ORLEVAN_CENTURY_PIVOT"] = c.pivot;
    if (c.print_timeout) vars["ORLEVAN_PRINT_TIMEOUT"] = c.print_timeout;
    const platform::EnvironmentChoices got = platform::read_environment(testsupport::environment(vars));
    const std::string what = std::string(c.colours ? c.colours : "-") + " " + (c.pivot ? c.pivot : "-") +
                             " " + (c.print_timeout ? c.print_timeout : "-");
    // Position 0 means that the message begins with the expected text, so a row may give just the
    // variable's name. An empty text is found at 0 in any message, so the next line checks
    // separately that there is no complaint.
    EXPECT_EQ(got.problem.find(c.problem), 0u) << what << ": " << got.problem;
    EXPECT_EQ(got.problem.empty(), *c.problem == 0) << what;
    if (!got.problem.empty()) continue;
    EXPECT_EQ(got.colours, c.mode) << what;
    EXPECT_EQ(got.century_pivot, c.century_pivot) << what;
    EXPECT_EQ(got.print_timeout, c.seconds) << what;
  }
  // Over the options file: a colour mode asked for wins, none asked for leaves the file's.
  Settings file;
  file.colours = platform::ColourMode::Truecolor;
  // Auto from the environment means that no mode was asked for, so it must not replace the file's
  // choice.
  EXPECT_EQ(platform::with_environment(file, {}).colours, platform::ColourMode::Truecolor);
  EXPECT_EQ(platform::with_environment(file, {.colours = platform::ColourMode::Sixteen}).colours,
            platform::ColourMode::Sixteen);
  EXPECT_EQ(platform::with_environment(file, {.century_pivot = 50}).century_pivot, 50);
}

}  // namespace
