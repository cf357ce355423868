// Modules: the program, the kernel, and libraries of the system directory.
#include <libloaderapi.h>
#include <winbase.h>
#include <winerror.h>

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "kernel/sha256.h"
#include "resources/module_image.h"
#include "resources/system_libraries.h"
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

// A copy of the program outside its build tree never loads a folder
// "system" beside it, whoever made it: it is where a downloader was saved,
// and anyone may have put that folder there. It says so once. The
// environment names a folder on purpose and is taken as it is.
TEST(SystemDirectoryOfACopy, ComesFromTheEnvironmentOrTheInstallationNeverFromBesideIt) {
  enum Beside { NOTHING, FOLDER, FILE };
  struct Case {
    const char* name;
    const char* environment;  // QUILLOW_SYSTEM_DIR, or null for none
    Beside beside;            // what "system" beside the copy is
    const char* expected;
  };
  const Case cases[] = {
      {"the environment wins", "/opt/modules", FOLDER, "/opt/modules"},
      {"an empty variable counts as none", "", FOLDER, QUILLOW_INSTALLED_SYSTEM_DIR},
      {"a folder beside the copy", nullptr, FOLDER, QUILLOW_INSTALLED_SYSTEM_DIR},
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
    const bool refused = c.beside == FOLDER && c.expected != std::string(c.environment ? c.environment : "");
    const std::string said = "debug: " + beside.string() +
                             " is not loaded: only the program in its build tree uses a folder beside it; "
                             "using the modules this program carries\n";
    EXPECT_EQ(result.output, (refused ? said : "") + c.expected);
  }
}

// The build tree as the build names it: the digest of its path.
std::string DigestOf(const std::filesystem::path& tree) {
  return platform::Sha256Hex(std::filesystem::canonical(tree).string());
}

// In the build tree, the folder beside the program is loaded only when no
// one but the user or root could have put anything into it or in its place.
TEST(SystemDirectoryOfTheBuildTree, IsUsedOnlyWhenNoOneElseCouldHaveFilledIt) {
  namespace fs = std::filesystem;
  using fs::perms;
  struct Case {
    const char* name;
    std::function<void(const fs::path& tree)> plant;  // given the build tree, its folder and a module
    const char* refusal;                               // null: the folder is used
    bool asRoot = false;                               // only root can give a file away
  };
  const auto chownToNobody = [](const fs::path& path) { ASSERT_EQ(lchown(path.c_str(), 65534, 65534), 0); };
  const Case cases[] = {
      {"the user's own folder", [](const fs::path&) {}, nullptr},
      {"a subfolder of the user's own", [](const fs::path& tree) { fs::create_directory(tree / "system" / "sub"); },
       nullptr},
      {"a folder others can write",
       [](const fs::path& tree) { fs::permissions(tree / "system", perms::others_write, fs::perm_options::add); },
       "system can be written by others"},
      {"a folder its group can write",
       [](const fs::path& tree) { fs::permissions(tree / "system", perms::group_write, fs::perm_options::add); },
       "system can be written by others"},
      {"a module others can write",
       [](const fs::path& tree) { fs::permissions(tree / "system" / "m.dll", perms::all); },
       "m.dll can be written by others"},
      {"a build tree others can write",
       [](const fs::path& tree) { fs::permissions(tree, perms::all | perms::sticky_bit); },
       " can be written by others"},
      {"a link in place of the folder",
       [](const fs::path& tree) {
         fs::rename(tree / "system", tree / "elsewhere");
         fs::create_directory_symlink(tree / "elsewhere", tree / "system");
       },
       "system is a link"},
      {"a module that is a link",
       [](const fs::path& tree) { fs::create_symlink(tree / "system" / "m.dll", tree / "system" / "n.dll"); },
       "n.dll is a link"},
      {"a folder of another user", [&](const fs::path& tree) { chownToNobody(tree / "system"); },
       "system belongs to another user", true},
      {"a module of another user", [&](const fs::path& tree) { chownToNobody(tree / "system" / "m.dll"); },
       "m.dll belongs to another user", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.asRoot && geteuid() != 0) continue;
    ScratchDirectory tree;
    fs::create_directory(tree.path() / "system");
    fs::permissions(tree.path() / "system", perms::owner_all | perms::group_read | perms::others_read |
                                                perms::group_exec | perms::others_exec);
    tree.Write("system/m.dll", "module");
    fs::permissions(tree.path() / "system" / "m.dll", perms::owner_read | perms::owner_write);
    c.plant(tree.path());
    std::string why;
    const auto folder = resources::BuildTreeFolder(tree.path() / "quillow", DigestOf(tree.path()), why);
    if (c.refusal == nullptr) {
      EXPECT_EQ(folder, tree.path() / "system");
      EXPECT_EQ(why, "");
    } else {
      EXPECT_FALSE(folder);
      EXPECT_TRUE(why.starts_with((tree.path() / "system").string() + " is not loaded: ")) << why;
      EXPECT_NE(why.find(c.refusal), std::string::npos) << why;
    }
  }
  // The same folder beside a program that is not the build tree's, and no folder at all.
  ScratchDirectory tree, copy;
  fs::create_directory(copy.path() / "system");
  std::string why;
  EXPECT_FALSE(resources::BuildTreeFolder(copy.path() / "quillow", DigestOf(tree.path()), why));
  EXPECT_NE(why.find("only the program in its build tree"), std::string::npos) << why;
  why.clear();
  EXPECT_FALSE(resources::BuildTreeFolder(tree.path() / "quillow", DigestOf(tree.path()), why));
  EXPECT_EQ(why, "");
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

// Makes this process's memory files fail with EPERM, as on a machine that
// refuses them.
bool RefuseMemoryFiles() {
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_memfd_create, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program = {static_cast<unsigned short>(std::size(filter)), filter};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// Where memory files are refused, the image goes through a temporary file;
// when that fails too, the reason names both ways and the folder tried, and
// no file that is already gone.
TEST(ModuleImage, WithoutMemoryFilesTheReasonNamesBothWaysTried) {
  ScratchDirectory scratch;
  std::ifstream in(QUILLOW_TEST_MODULE, std::ios::binary);
  const std::string module{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const std::string text(4096, '#');
  const auto imageOf = [](const std::string& bytes) {
    return std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  };
  const std::string folder = scratch.path().string();
  EXPECT_EXIT(
      {
        if (!RefuseMemoryFiles() || setenv("TMPDIR", folder.c_str(), 1) != 0) _exit(2);
        std::string why;
        const auto loaded = resources::LoadModuleImage(imageOf(module), "testmod.dll", why);
        if (!loaded || !loaded->name.starts_with(folder + "/")) _exit(3);
        const auto refused = resources::LoadModuleImage(imageOf(text), "text.dll", why);
        std::fprintf(stderr, "%s\n", why.c_str());
        const bool named = why == "no memory file: Operation not permitted; a temporary file in " + folder +
                                      " cannot be loaded: invalid ELF header";
        _exit(!refused && named && std::filesystem::is_empty(folder) ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
