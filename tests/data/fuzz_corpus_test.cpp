// The fuzz targets' checked-in corpora (seeds and every input that once failed) replayed without
// libFuzzer: each input must pass its target's properties.
#include <gtest/gtest.h>

#include <filesystem>

#include "fuzz/keys_target.h"
#include "fuzz/options_target.h"
#include "fuzz/store_target.h"
#include "tests/support/temp_dir.h"

namespace fuzz {

// Throwing ends only the input at hand: the replay loop below catches it, reports the file and
// goes on to the next one.
void property_failed(const std::string& what) { throw PropertyFailed(what); }

}  // namespace fuzz

namespace {

struct Target {
  // Serves both as the directory under fuzz/corpus and as the test's name suffix, so it must be
  // unique and hold only letters, digits or underscores.
  const char* name;
  int (*run)(const std::uint8_t*, std::size_t);
};

class FuzzCorpus : public testing::TestWithParam<Target> {};

TEST_P(FuzzCorpus, EveryInputKeepsTheProperties) {
  const std::filesystem::path dir =
      std::filesystem::path(ORLEVAN_SOURCE_DIR) / "fuzz" / "corpus" / GetParam().name;
  int inputs = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    const std::vector<std::uint8_t> bytes = testsupport::slurp(e.path().string());
    ++inputs;
    try {
      // The result is ignored; an input fails only by throwing. An exception of another type
      // leaves the loop, and the remaining inputs are not run.
      GetParam().run(bytes.data(), bytes.size());
    } catch (const fuzz::PropertyFailed& f) {
      ADD_FAILURE() << e.path().filename().string() << ": " << f.what();
    }
  }
  // Without this an empty corpus directory would pass with nothing run.
  EXPECT_GT(inputs, 0);
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzCorpus,
                         testing::Values(Target{"keys", fuzz::keys_target},
                                         Target{"options", fuzz::options_target},
                                         Target{"store", fuzz::store_target}),
                         [](const testing::TestParamInfo<Target>& i) { return std::string(i.param.name); });

}  // namespace
