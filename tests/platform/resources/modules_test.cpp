// Modules: the program, the kernel, and libraries of the system directory.
#include <libloaderapi.h>
#include <winbase.h>
#include <winerror.h>

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "resources/module_image.h"
#include "scratch_directory.h"

namespace {

class Modules : public testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::copy_file(QUILLOW_TEST_MODULE, scratch_.path() / "testmod.dll");
    scratch_.Write("text.dll", "not a module");
    setenv("QUILLOW_SYSTEM_DIR", scratch_.path().c_str(), 1);
  }
  void TearDown() override { unsetenv("QUILLOW_SYSTEM_DIR"); }

  ScratchDirectory scratch_;
};

using AnswerFunction = int (*)();

// Through the generic function type, as a caller of GetProcAddress does.
AnswerFunction AsAnswer(FARPROC address) {
  return reinterpret_cast<AnswerFunction>(reinterpret_cast<void (*)()>(address));
}

TEST_F(Modules, LibraryOfTheSystemDirectoryAnswersItsExports) {
  const std::string byPath = (scratch_.path() / "testmod.dll").string();
  std::string windowsPath = byPath;
  windowsPath.replace(windowsPath.rfind('/'), 1, "\\");
  for (const std::string& name : {std::string("testmod.dll"), byPath, windowsPath}) {
    SCOPED_TRACE(name);
    HMODULE module = LoadLibraryA(name.c_str());
    ASSERT_NE(module, nullptr);
    AnswerFunction answer = AsAnswer(GetProcAddress(module, "QuillowTestAnswer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    EXPECT_EQ(GetProcAddress(module, "DllGetVersion"), nullptr);
    EXPECT_EQ(GetProcAddress(module, MAKEINTRESOURCEA(1)), nullptr);
    EXPECT_TRUE(FreeLibrary(module));
  }
}

TEST_F(Modules, LoadingTwiceCountsReferences) {
  HMODULE first = LoadLibraryA("testmod.dll");
  HMODULE second = LoadLibraryA("testmod.dll");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, second);
  EXPECT_TRUE(FreeLibrary(first));
  EXPECT_NE(GetProcAddress(second, "QuillowTestAnswer"), nullptr);
  EXPECT_TRUE(FreeLibrary(second));
  EXPECT_FALSE(FreeLibrary(second));
  EXPECT_EQ(GetProcAddress(second, "QuillowTestAnswer"), nullptr);
}

TEST_F(Modules, MissingOrBrokenLibraryFailsCleanly) {
  for (const char* name : {"absent.dll", "text.dll", "", "/nonexistent/x.dll"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(LoadLibraryA(name), nullptr);
  }
  EXPECT_EQ(LoadLibraryA(nullptr), nullptr);
  EXPECT_FALSE(FreeLibrary(nullptr));
  EXPECT_FALSE(FreeLibrary(GetModuleHandleA(nullptr)));
}

TEST_F(Modules, KernelAnswersTheFunctionsLookedUpByName) {
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  ASSERT_NE(kernel, nullptr);
  EXPECT_NE(kernel, GetModuleHandleA(nullptr));
  EXPECT_EQ(GetModuleHandleA("KERNEL32.DLL"), kernel);
  EXPECT_EQ(GetModuleHandleA("user32.dll"), nullptr);
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(kernel, "GetDiskFreeSpaceExA")),
            reinterpret_cast<void*>(&GetDiskFreeSpaceExA));
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(kernel, "GetDiskFreeSpaceA")),
            reinterpret_cast<void*>(&GetDiskFreeSpaceA));
  EXPECT_EQ(GetProcAddress(kernel, "CreateMutexA"), nullptr);
  EXPECT_EQ(GetProcAddress(GetModuleHandleA(nullptr), "GetDiskFreeSpaceExA"), nullptr);
}

// The program's own path, which its res: addresses name; a buffer too small
// takes what fits.
TEST_F(Modules, ModuleFileNameIsTheProgramsPath) {
  const std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
  char buffer[4096];
  for (HMODULE module : {HMODULE(nullptr), GetModuleHandleA(nullptr)}) {
    EXPECT_EQ(GetModuleFileNameA(module, buffer, sizeof buffer), program.size());
    EXPECT_EQ(buffer, program);
  }
  SetLastError(0);
  EXPECT_EQ(GetModuleFileNameA(nullptr, buffer, 5), 5u);
  EXPECT_EQ(buffer, program.substr(0, 4));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(GetModuleFileNameA(GetModuleHandleA("kernel32.dll"), buffer, sizeof buffer), 0u);
}

TEST_F(Modules, SystemDirectoryAnswersWithTheSizeItNeeds) {
  char buffer[MAX_PATH];
  const std::string configured = scratch_.path().string();
  EXPECT_EQ(GetSystemDirectoryA(buffer, sizeof buffer), configured.size());
  EXPECT_EQ(buffer, configured);
  EXPECT_EQ(GetSystemDirectoryA(buffer, UINT(configured.size())), configured.size() + 1);
}

// A copy of a program finds the folder beside it when it has one, else the
// machine's installed one; the environment overrides both.
TEST(SystemDirectoryOfACopy, ComesFromTheEnvironmentBesideTheProgramOrTheInstallation) {
  enum Beside { NOTHING, FOLDER, FILE };
  struct Case {
    const char* name;
    const char* environment;  // QUILLOW_SYSTEM_DIR, or null for none
    Beside beside;            // what "system" beside the copy is
    const char* expected;     // null: the folder beside the copy
  };
  const Case cases[] = {
      {"the environment wins", "/opt/modules", FOLDER, "/opt/modules"},
      {"an empty variable counts as none", "", FOLDER, nullptr},
      {"a folder beside the copy", nullptr, FOLDER, nullptr},
      {"no folder beside the copy", nullptr, NOTHING, QUILLOW_INSTALLED_SYSTEM_DIR},
      {"a file named system is no folder", nullptr, FILE, QUILLOW_INSTALLED_SYSTEM_DIR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory scratch;
    const auto copy = scratch.path() / "copy";
    std::filesystem::copy_file(SYSTEM_DIRECTORY_PRINTER, copy);
    const auto beside = scratch.path() / "system";
    if (c.beside == FOLDER) std::filesystem::create_directory(beside);
    if (c.beside == FILE) scratch.Write("system", "");
    const std::string environment = c.environment ? "QUILLOW_SYSTEM_DIR='" + std::string(c.environment) + "' "
                                                  : "env -u QUILLOW_SYSTEM_DIR ";
    const CommandResult result = RunCommand(environment + "'" + copy.string() + "'", scratch);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, c.expected ? std::string(c.expected) : beside.string());
  }
}

// A module the program carries is loaded from its image in memory: through a
// memory file where the machine allows it, else through a temporary file that
// is gone once the module is loaded. Either way a further dlopen of its name
// is a further reference to the same library.
TEST(ModuleImage, LoadsThroughAMemoryFileOrATemporaryFileThatIsGoneAfterwards) {
  ScratchDirectory scratch;
  std::ifstream in(QUILLOW_TEST_MODULE, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  ASSERT_FALSE(bytes.empty());
  const std::span image(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  std::string why;
  const auto fromMemory = resources::LoadModuleImage(image, "testmod.dll", why);
  ASSERT_TRUE(fromMemory) << why;
  EXPECT_TRUE(fromMemory->name.starts_with("/proc/self/fd/")) << fromMemory->name;
  const auto fromFile = resources::LoadThroughTemporaryFile(image, "testmod.dll", scratch.path(), why);
  ASSERT_TRUE(fromFile) << why;
  EXPECT_TRUE(std::filesystem::is_empty(scratch.path()));
  EXPECT_NE(fromMemory->library, fromFile->library);
  for (const resources::LoadedImage& loaded : {*fromMemory, *fromFile}) {
    SCOPED_TRACE(loaded.name);
    auto answer = reinterpret_cast<int (*)()>(dlsym(loaded.library, "QuillowTestAnswer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    void* again = dlopen(loaded.name.c_str(), RTLD_NOW | RTLD_LOCAL);
    EXPECT_EQ(again, loaded.library);
    dlclose(again);
  }
}

TEST(ModuleImage, AnImageThatIsNoModuleIsRefusedWithTheLoadersReason) {
  ScratchDirectory scratch;
  const std::string text(4096, '#');  // long enough for an ELF header
  const std::span image(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  std::string why;
  EXPECT_FALSE(resources::LoadModuleImage(image, "text.dll", why));
  EXPECT_NE(why.find("invalid ELF header"), std::string::npos) << why;
  why.clear();
  EXPECT_FALSE(resources::LoadThroughTemporaryFile(image, "text.dll", scratch.path(), why));
  EXPECT_NE(why.find("invalid ELF header"), std::string::npos) << why;
  EXPECT_TRUE(std::filesystem::is_empty(scratch.path()));
  EXPECT_FALSE(resources::LoadThroughTemporaryFile(image, "text.dll", scratch.path() / "absent", why));
  EXPECT_NE(why.find("cannot make a temporary file"), std::string::npos) << why;
}

}  // namespace
