// Golden text files for the printouts, kept small. GOLDEN_UPDATE=1 rewrites them from the actual
// output (review the diff before committing).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace golden {

inline std::string path(const std::string& name) {
  return std::string(ORLEVAN_SOURCE_DIR) + "/tests/reports/golden/" + name;
}

// Form feeds shown as "<FF>" lines so the files stay readable.
inline std::string readable(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\f')
      out += "<FF>\n";
    else
      out += c;
  }
  return out;
}

inline void expect_matches(const std::string& name, const std::string& text) {
  const std::string actual = readable(text);
  if (std::getenv("GOLDEN_UPDATE")) {
    std::ofstream(path(name), std::ios::binary) << actual;
    return;
  }
  std::ifstream in(path(name), std::ios::binary);
  ASSERT_TRUE(in) << "missing golden file " << name << " (run with GOLDEN_UPDATE=1)";
  std::stringstream want;
  want << in.rdbuf();
  EXPECT_EQ(want.str(), actual) << "golden file " << name;
}

}  // namespace golden
