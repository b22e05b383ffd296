// Replays every stored fuzz input (the seed corpora and the inputs that once broke something) through
// the checks the fuzzers apply, so they stay tested in every ordinary build. The folders are read
// when the tests run: a new file under fuzz/regressions/<target>/ is replayed without a rebuild.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "fuzz/input_checks.h"

namespace korvatelis::fuzz {
namespace {

namespace fs = std::filesystem;

const fs::path kFuzzFolder = KORVATELIS_FUZZ_DIR;

std::vector<fs::path> FilesIn(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code error;
  if (!fs::is_directory(folder, error)) return files;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
    if (entry.is_regular_file(error)) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::string ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct StoredInputs {
  std::string folder;  // "corpus" or "regressions"
  FuzzTarget target;
};

void PrintTo(const StoredInputs& inputs, std::ostream* out) { *out << inputs.folder << '/' << inputs.target.name; }

std::vector<StoredInputs> AllFolders() {
  std::vector<StoredInputs> folders;
  for (const char* folder : {"corpus", "regressions"}) {
    for (const FuzzTarget& target : kFuzzTargets) folders.push_back({folder, target});
  }
  return folders;
}

class StoredFuzzInputTest : public testing::TestWithParam<StoredInputs> {};

TEST_P(StoredFuzzInputTest, EveryInputKeepsEveryPromise) {
  const StoredInputs& inputs = GetParam();
  for (const fs::path& file : FilesIn(kFuzzFolder / inputs.folder / inputs.target.name)) {
    // Named before the check runs: a crash ends the program before any trace could be printed.
    std::cout << "replaying " << file.string() << std::endl;
    SCOPED_TRACE(file.string());
    std::ifstream readable(file, std::ios::binary);
    ASSERT_TRUE(readable.is_open());
    EXPECT_EQ(inputs.target.check(ReadBytes(file)), "");
  }
}

INSTANTIATE_TEST_SUITE_P(Folders, StoredFuzzInputTest, testing::ValuesIn(AllFolders()),
                         [](const testing::TestParamInfo<StoredInputs>& param) {
                           return param.param.folder + "_" + std::string(param.param.target.name);
                         });

// A wrong folder would leave nothing to replay and every test above passing.
TEST(StoredFuzzInputFoldersTest, EveryTargetHasSeedInputs) {
  for (const FuzzTarget& target : kFuzzTargets) {
    EXPECT_FALSE(FilesIn(kFuzzFolder / "corpus" / target.name).empty()) << "no seed inputs for " << target.name;
  }
}

}  // namespace
}  // namespace korvatelis::fuzz
