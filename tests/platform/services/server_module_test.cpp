/*
 * Tests how CoCreateInstance finds a class in the modules of a system directory. The fixture makes
 * an empty directory and names it in QUILLOW_SYSTEM_DIR; each test copies prebuilt modules into it
 * under names of its choice and then asks for a class. A class that no module serves must give
 * REGDB_E_CLASSNOTREG.
 */
#include <windows.h>
#include <ole2.h>

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "test_server.h"

namespace {

namespace fs = std::filesystem;

DEFINE_GUID(CLSID_Unserved, 0x5a1d0c1e, 0x0012, 0x4000, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x12);

// A system directory holding copies of the test modules under library names.
class SystemDirectory : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "system-XXXXXX").string();
    directory_ = mkdtemp(pattern.data());
    setenv("QUILLOW_SYSTEM_DIR", directory_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("QUILLOW_SYSTEM_DIR");
    fs::remove_all(directory_);
  }
  // Must be given a new name each time, since copy_file throws when the target exists.
  void Install(const char* builtModule, const char* libraryName) {
    fs::copy_file(builtModule, directory_ / libraryName);
  }
  fs::path directory_;
};

TEST_F(SystemDirectory, ServerModuleMakesItsClass) {
  Install(TEST_NO_EXPORT_MODULE, "a_plain.dll");  // asked first, and passed over
  Install(TEST_SERVER_MODULE, "b_server.dll");
  Install(TEST_SERVER_MODULE, "notamodule.txt");
  IAnswer* answer = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_TestServed, nullptr, CLSCTX_INPROC_SERVER, IID_IAnswer,
                             reinterpret_cast<void**>(&answer)),
            S_OK);
  EXPECT_EQ(answer->Answer(), 42);
  // A count of 0 shows that creation left the caller the only reference.
  EXPECT_EQ(answer->Release(), 0u);

  // Preset to a non-null value, so the check below proves that a failed call clears it.
  void* object = &object;
  EXPECT_EQ(CoCreateInstance(CLSID_Unserved, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
            REGDB_E_CLASSNOTREG);
  EXPECT_EQ(object, nullptr);
}

TEST_F(SystemDirectory, ModuleWithoutTheExportServesNothing) {
  Install(TEST_NO_EXPORT_MODULE, "plain.dll");
  void* object = &object;
  EXPECT_EQ(CoCreateInstance(CLSID_TestServed, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
            REGDB_E_CLASSNOTREG);
  EXPECT_EQ(object, nullptr);
}

TEST_F(SystemDirectory, EmptyOrMissingDirectoryServesNothing) {
  void* object = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_TestServed, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
            REGDB_E_CLASSNOTREG);
  // TearDown unsets the variable and still removes the real directory, whose path is kept in the
  // fixture.
  setenv("QUILLOW_SYSTEM_DIR", (directory_ / "missing").c_str(), 1);
  EXPECT_EQ(CoCreateInstance(CLSID_TestServed, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
            REGDB_E_CLASSNOTREG);
}

}  // namespace
