/*
 * Exercises the kernel-style calls on a POSIX system: the last error, disk space, the temporary
 * path, files, debug output, interlocked counts and the search for the machine's certificates.
 * Tests that touch the disk work in a temporary directory of their own, removed when the test
 * ends. Several also change process-wide state, such as environment variables or the umask, and
 * must put it back or clear it for the tests that follow.
 */
#include <windows.h>

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "kernel/certificates.h"
#include "kernel/disk_space.h"

namespace {

namespace fs = std::filesystem;

// Makes a uniquely named directory and owns it: the destructor deletes it with all its contents,
// so paths below it must not be used after the object is gone.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "kernel-test-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

TEST(LastError, IsPerThread) {
  SetLastError(ERROR_ALREADY_EXISTS);
  // Starts as a value other than ERROR_SUCCESS, so the check passes only if the thread really read
  // its own, still clear, error.
  DWORD seenByOther = 1;
  std::thread other([&] { seenByOther = GetLastError(); });
  other.join();
  EXPECT_EQ(seenByOther, ERROR_SUCCESS);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
}

// The counts of the older call are 32 bits wide, so a large volume must be described with bigger
// clusters. 0x100000000 blocks are one too many for a DWORD; two sectors per cluster halve them to
// 0x80000000. For 2^34 blocks, four per cluster would still give 2^32, one over the limit, so
// eight are needed.
TEST(DiskSpace, ClusterCountsFitIn32Bits) {
  const struct {
    const char* label;
    platform::VolumeSpace space;
    DWORD sectorsPerCluster;
  } cases[] = {
      {"small volume", {4096, 1000, 600, 500}, 1},
      {"nothing free", {4096, 1000, 0, 0}, 1},
      {"counts just fit", {512, 0xFFFFFFFFull, 0xFFFFFFFFull, 0xFFFFFFFFull}, 1},
      {"counts one over", {512, 0x100000000ull, 7, 7}, 2},
      {"64 TiB of 4 KiB blocks", {4096, 1ull << 34, 1ull << 34, (1ull << 34) - 1}, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    platform::ClusterSpace clusters = platform::ClusterSpaceOf(c.space);
    EXPECT_EQ(clusters.sectorsPerCluster, c.sectorsPerCluster);
    EXPECT_EQ(clusters.bytesPerSector, c.space.blockSize);
    // Widened before multiplying, so that neither this product nor the next one can wrap at 32
    // bits.
    uint64_t clusterBytes = uint64_t(clusters.sectorsPerCluster) * clusters.bytesPerSector;
    uint64_t freeBytes = clusters.freeClusters * clusterBytes;
    uint64_t available = c.space.availableBlocks * c.space.blockSize;
    EXPECT_LE(freeBytes, available) << "never more than is there";
    // Rounding down may lose less than one cluster. With 2^34 - 1 blocks available and eight per
    // cluster, 7 blocks are dropped: 28672 bytes, below the cluster's 32768.
    EXPECT_LT(available - freeBytes, clusterBytes) << "less only by the rounding";
  }
}

TEST(DiskSpace, BothFormsDescribeTheVolumeOfTheFolder) {
  TempDir dir;
  // The volume is in use by others while the test runs, so only its total size is compared
  // exactly; the free figures could change between two calls.
  struct statvfs volume;
  ASSERT_EQ(statvfs(dir.path().c_str(), &volume), 0);
  ULARGE_INTEGER available{}, total{}, free{};
  ASSERT_TRUE(GetDiskFreeSpaceExA(dir.path().c_str(), &available, &total, &free));
  // statvfs counts f_blocks in units of f_frsize, not of f_bsize.
  EXPECT_EQ(total.QuadPart, uint64_t(volume.f_blocks) * volume.f_frsize);
  // Available is what the caller may use; free can also include blocks reserved for root.
  EXPECT_LE(available.QuadPart, free.QuadPart);

  DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, totalClusters = 0;
  ASSERT_TRUE(GetDiskFreeSpaceA(dir.path().c_str(), &sectorsPerCluster, &bytesPerSector,
                                &freeClusters, &totalClusters));
  EXPECT_EQ(uint64_t(totalClusters) * sectorsPerCluster * bytesPerSector, total.QuadPart);
}

TEST(DiskSpace, FailsForAFolderThatIsNotThere) {
  TempDir dir;
  const struct {
    const char* label;
    fs::path path;
    DWORD error;
  } cases[] = {
      {"missing", dir.path() / "missing", ERROR_FILE_NOT_FOUND},
      {"below a file", dir.path() / "file" / "x", ERROR_PATH_NOT_FOUND},
  };
  // Created after the table, which only holds names, but before the loop: the second case needs a
  // plain file in the place of a parent folder to get the path error rather than the file error.
  std::ofstream(dir.path() / "file") << "x";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ULARGE_INTEGER available{};
    // A marker value, so that any write to the output on failure would show.
    available.QuadPart = 77;
    EXPECT_FALSE(GetDiskFreeSpaceExA(c.path.c_str(), &available, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_EQ(available.QuadPart, 77u) << "output untouched on failure";
    DWORD clusters = 0;
    EXPECT_FALSE(GetDiskFreeSpaceA(c.path.c_str(), nullptr, nullptr, &clusters, nullptr));
  }
}

TEST(TempPath, EndsWithASeparatorAndFollowsTmpdir) {
  TempDir dir;
  const char* saved = getenv("TMPDIR");
  // Copied, because the pointer from getenv may no longer be valid once setenv changes the
  // variable.
  std::string savedValue = saved ? saved : "";
  setenv("TMPDIR", dir.path().c_str(), 1);
  char buffer[MAX_PATH];
  DWORD length = GetTempPathA(MAX_PATH, buffer);
  std::string expected = dir.path().string() + "/";
  // On success the returned length leaves out the terminating NUL.
  EXPECT_EQ(std::string(buffer, length), expected);
  // When the buffer is too small the result counts the NUL as well, hence one more than on
  // success: for "/tmp/x/" it would be 8 instead of 7.
  EXPECT_EQ(GetTempPathA(3, buffer), expected.size() + 1) << "too small: the size needed";
  // TMPDIR also steers temp_directory_path, so a value left behind would send later tests to a
  // directory that is already deleted.
  saved ? setenv("TMPDIR", savedValue.c_str(), 1) : unsetenv("TMPDIR");
}

// Gives an empty string for a file that cannot be opened, the same as for an empty file.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(Files, NewFileIsWrittenAndDeleted) {
  TempDir dir;
  std::string path = (dir.path() / "wbf1.html").string();
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(file, "<p>", 3, &written, nullptr));
  EXPECT_EQ(written, 3u);
  // The second write continues where the first ended, as the whole text read back below shows.
  EXPECT_TRUE(WriteFile(file, "hi</p>", 6, &written, nullptr));
  EXPECT_TRUE(CloseHandle(file));
  EXPECT_EQ(ReadAll(path), "<p>hi</p>");

  // CREATE_NEW must fail when the name is taken, and must do so without truncating what is there.
  EXPECT_EQ(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
  EXPECT_EQ(ReadAll(path), "<p>hi</p>") << "an existing file is left alone";

  EXPECT_TRUE(DeleteFileA(path.c_str()));
  EXPECT_FALSE(fs::exists(path));
  EXPECT_FALSE(DeleteFileA(path.c_str()));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

// A new file is private to its creator whatever the umask, and an existing
// name is refused without following a link that stands there.
TEST(Files, NewFileIsTheOwnersAloneAndNoLinkIsFollowed) {
  TempDir dir;
  // With no umask bits set, the permissions checked below come from the creating call alone. The
  // mask belongs to the whole process, so it is restored before any assertion can leave the test.
  const mode_t savedMask = umask(0);
  const std::string path = (dir.path() / "wbf2.html").string();
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  umask(savedMask);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  CloseHandle(file);
  EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write);

  const fs::path target = dir.path() / "target";
  std::ofstream(target) << "kept";
  const struct {
    const char* name;
    // The dangling link matters because a call that followed it would create the missing target
    // instead of failing.
    fs::path pointsAt;
  } links[] = {{"to a file", target}, {"dangling", dir.path() / "nothing"}};
  for (const auto& link : links) {
    SCOPED_TRACE(link.name);
    const fs::path name = dir.path() / "wbf3.html";
    fs::create_symlink(link.pointsAt, name);
    EXPECT_EQ(CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
    // Removes the link and not its target, which frees the name for the next round.
    fs::remove(name);
  }
  EXPECT_EQ(ReadAll(target), "kept");
  EXPECT_FALSE(fs::exists(dir.path() / "nothing"));
}

TEST(Files, WriteFileRefusesWhatIsNotAnOpenFile) {
  // Starts nonzero, to show that a refused write sets the count to 0.
  DWORD written = 9;
  // A valid handle of the wrong kind. The process id keeps the name apart from that of a test run
  // in parallel.
  HANDLE mutex = CreateMutexA(nullptr, TRUE, ("files test " + std::to_string(getpid())).c_str());
  EXPECT_FALSE(WriteFile(mutex, "x", 1, &written, nullptr));
  EXPECT_EQ(written, 0u);
  CloseHandle(mutex);
  EXPECT_FALSE(WriteFile(INVALID_HANDLE_VALUE, "x", 1, &written, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

// Each call yields one line with the "debug: " mark, and a newline is added only if the text does
// not end in one. Control characters inside the text come out as visible escapes, so a message can
// neither start a second line nor send the terminal a command such as setting its title.
TEST(DebugOutput, IsOneMarkedLineOnStandardError) {
  testing::internal::CaptureStderr();
  OutputDebugStringA("Webform error: tried to Set, but haven't Ready()ed");
  OutputDebugStringA("ends in a newline\n");
  OutputDebugStringA("a name with\na line break and \x1b]0;a title\x07");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "debug: Webform error: tried to Set, but haven't Ready()ed\n"
            "debug: ends in a newline\n"
            "debug: a name with\\x0aa line break and \\x1b]0;a title\\x07\n");
}

TEST(Interlocked, ReturnsTheNewCount) {
  volatile LONG count = 0;
  EXPECT_EQ(InterlockedIncrement(&count), 1);
  EXPECT_EQ(InterlockedIncrement(&count), 2);
  EXPECT_EQ(InterlockedDecrement(&count), 1);
  EXPECT_EQ(InterlockedDecrement(&count), 0);
}

// The machines' layouts, reduced to what decides: each entry is a path under
// the root, a file with a certificate, an empty file ("empty"), a folder ("/"
// at the end) or a link to a missing file ("dangling").
TEST(Certificates, TheMachinesStoreIsFoundInItsUsualPlace) {
  // Read together, the cases fix the order of choice. A folder with hashed names, eight hex
  // digits, a dot and a number, wins over a bundle; without one, the first usable bundle is taken.
  // A broken link, an empty file or a folder in a bundle's place is passed over.
  const struct {
    const char* machine;
    std::vector<std::string> entries;
    const char* variable;  // nullptr: nothing found
    const char* path;
  } cases[] = {
      {"Debian, Ubuntu", {"etc/ssl/certs/ca-certificates.crt", "etc/ssl/certs/0a1b2c3d.0", "etc/ssl/cert.pem"},
       "SSL_CERT_DIR", "etc/ssl/certs"},
      {"Fedora, RHEL", {"etc/pki/tls/certs/ca-bundle.crt", "etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem"},
       "SSL_CERT_FILE", "etc/pki/tls/certs/ca-bundle.crt"},
      {"RHEL, its link broken", {"etc/pki/tls/certs/ca-bundle.crt dangling", "etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem"},
       "SSL_CERT_FILE", "etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem"},
      {"openSUSE", {"etc/ssl/ca-bundle.pem", "var/lib/ca-certificates/ca-bundle.pem", "etc/ssl/certs/0a1b2c3d.0"},
       "SSL_CERT_DIR", "etc/ssl/certs"},
      {"openSUSE, no hashed names", {"etc/ssl/ca-bundle.pem", "var/lib/ca-certificates/ca-bundle.pem"},
       "SSL_CERT_FILE", "etc/ssl/ca-bundle.pem"},
      {"Alpine", {"etc/ssl/cert.pem", "etc/ssl/certs/"}, "SSL_CERT_FILE", "etc/ssl/cert.pem"},
      {"an empty bundle", {"etc/ssl/certs/ca-certificates.crt empty", "etc/ssl/cert.pem"},
       "SSL_CERT_FILE", "etc/ssl/cert.pem"},
      {"a folder named like a bundle", {"etc/ssl/cert.pem/", "etc/ssl/certs/0a1b2c3d.0"},
       "SSL_CERT_DIR", "etc/ssl/certs"},
      {"hashed certificates only", {"etc/pki/tls/certs/0a1b2c3d.1"}, "SSL_CERT_DIR", "etc/pki/tls/certs"},
      {"a folder without hashed names", {"etc/ssl/certs/README"}, nullptr, ""},
      {"no certificates at all", {"etc/hostname"}, nullptr, ""},
  };
  for (const auto& c : cases) {
    // A fresh root for each case, so that no entry of an earlier layout can be found.
    TempDir root;
    for (const std::string& entry : c.entries) {
      // Cuts off the marker after the space; without a space, find gives npos and the whole entry
      // is the name.
      const std::string name = entry.substr(0, entry.find(' '));
      const fs::path path = root.path() / name;
      fs::create_directories(path.parent_path());
      // For an entry ending in "/" the parent path is the folder itself, so it exists by now and
      // this call does nothing more; the branch keeps it from being opened as a file.
      if (name.back() == '/') fs::create_directory(path);
      else if (entry.ends_with(" dangling")) fs::create_symlink(root.path() / "missing.pem", path);
      else std::ofstream(path) << (entry.ends_with(" empty") ? "" : "-----BEGIN CERTIFICATE-----\n");
    }
    std::optional<platform::CertificateStore> store = platform::FindCertificateStore(root.path());
    ASSERT_EQ(store.has_value(), c.variable != nullptr) << c.machine;
    if (!store) continue;
    EXPECT_EQ(store->variable, c.variable) << c.machine;
    EXPECT_EQ(store->path, root.path() / c.path) << c.machine;
  }
}

// A folder found is the only store: OpenSSL's own bundle, parsed whole when
// the engine starts, is named away. A bundle alone is named as it is.
TEST(Certificates, AFolderFoundIsTheOnlyStore) {
  // Both variables must be clear, since a value already set counts as the user's choice and is
  // kept.
  unsetenv("SSL_CERT_FILE");
  unsetenv("SSL_CERT_DIR");
  TempDir root;
  fs::create_directories(root.path() / "etc/ssl/certs");
  std::ofstream(root.path() / "etc/ssl/certs/ca-certificates.crt") << "-----BEGIN CERTIFICATE-----\n";
  platform::UseMachineCertificates(root.path());
  EXPECT_EQ(getenv("SSL_CERT_DIR"), nullptr) << "a bundle alone";
  EXPECT_STREQ(getenv("SSL_CERT_FILE"), (root.path() / "etc/ssl/certs/ca-certificates.crt").c_str());

  // The first call set this variable itself; left in place, it would look like the user's choice
  // to the second call.
  unsetenv("SSL_CERT_FILE");
  std::ofstream(root.path() / "etc/ssl/certs/0a1b2c3d.0") << "-----BEGIN CERTIFICATE-----\n";
  platform::UseMachineCertificates(root.path());
  EXPECT_STREQ(getenv("SSL_CERT_DIR"), (root.path() / "etc/ssl/certs").c_str());
  EXPECT_STREQ(getenv("SSL_CERT_FILE"), "");
  unsetenv("SSL_CERT_FILE");
  unsetenv("SSL_CERT_DIR");
}

TEST(Certificates, TheUsersChoiceIsKept) {
  for (const char* variable : {"SSL_CERT_FILE", "SSL_CERT_DIR"}) {
    unsetenv("SSL_CERT_FILE");
    unsetenv("SSL_CERT_DIR");
    setenv(variable, "/chosen", 1);
    platform::UseMachineCertificates();
    EXPECT_STREQ(getenv(variable), "/chosen");
    // Choosing one variable also keeps the other from being filled in.
    EXPECT_EQ(getenv(std::string_view(variable) == "SSL_CERT_FILE" ? "SSL_CERT_DIR" : "SSL_CERT_FILE"), nullptr);
  }
  unsetenv("SSL_CERT_FILE");
  unsetenv("SSL_CERT_DIR");
}

}  // namespace
