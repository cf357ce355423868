// The browser probe against small stand-in libraries in a temporary system
// directory, each case in a process of its own (the answer is per process).
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>

namespace fs = std::filesystem;

namespace {

struct ProbeCase {
  const char* name;
  const char* module;       // put in place as the browser library; empty for none
  const char* replacement;  // swapped in after the first call
  const char* expected;
};

std::string Output(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return output;
  std::array<char, 256> buffer;
  while (fgets(buffer.data(), buffer.size(), pipe)) output += buffer.data();
  pclose(pipe);
  return output;
}

void PrintTo(const ProbeCase& c, std::ostream* out) { *out << c.name; }

class BrowserProbe : public testing::TestWithParam<ProbeCase> {};

TEST_P(BrowserProbe, AnswersOncePerProcess) {
  const ProbeCase& c = GetParam();
  const fs::path folder = fs::path(testing::TempDir()) / (std::string("probe_") + c.name);
  fs::remove_all(folder);
  fs::create_directories(folder);
  if (*c.module) fs::copy_file(c.module, folder / "shdocvw.dll");

  const std::string command = "QUILLOW_SYSTEM_DIR='" + folder.string() + "' '" BROWSER_PROBE_CASE "' '" +
                              c.replacement + "'";
  EXPECT_EQ(Output(command), std::string(c.expected) + " unloaded\n");
  fs::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BrowserProbe,
    testing::Values(ProbeCase{"no_library", "", MODULE_MAJOR_5, "0 0"},
                    ProbeCase{"no_export", MODULE_NO_EXPORT, MODULE_MAJOR_5, "0 0"},
                    ProbeCase{"failing_export", MODULE_FAILING, MODULE_MAJOR_5, "0 0"},
                    ProbeCase{"major_4", MODULE_MAJOR_4, MODULE_MAJOR_5, "0 0"},
                    ProbeCase{"major_5", MODULE_MAJOR_5, MODULE_MAJOR_4, "1 1"}),
    [](const testing::TestParamInfo<ProbeCase>& info) { return std::string(info.param.name); });

}  // namespace
