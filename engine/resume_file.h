// The resume file: the engine's resume data of the one download, kept in the
// resume folder under the torrent's name between runs.
#pragma once

#include <libtorrent/add_torrent_params.hpp>
#include <libtorrent/file_storage.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

// The file name for a torrent name: the name followed by ".resume". Any
// package can be stamped into the program, so bytes that could lead out of
// the folder (path separators, NUL and control bytes, a name of "." or "..")
// become '_'; every other name keeps exactly its bytes, unless the file name
// would be longer than a file system allows (255 bytes): then the name is cut
// and the hex SHA-1 of the whole name follows a '~'.
std::string ResumeFileName(const std::string& torrentName);

// The temporary file a resume file is written through: short and hidden,
// in the same folder, the same one for every write of that resume file.
std::filesystem::path ResumeTemporaryPath(const std::filesystem::path& resumePath);

// Each file's size and modification time (nanoseconds), in the torrent's
// order; a missing file has size -1.
struct FileStamp {
  std::int64_t size = -1;
  std::int64_t modified = 0;
  bool operator==(const FileStamp& other) const {
    return size == other.size && modified == other.modified;
  }
};
using FileStamps = std::vector<FileStamp>;

FileStamps StampFiles(const libtorrent::file_storage& files, const std::string& folder);
// The stamp of the file at a UTF-8 path, to the finest time the system tells.
FileStamp StampFile(const std::string& path);

// The engine's resume data, and the stamps of the files it describes when it
// was saved (empty when the file holds none: the files cannot be trusted).
struct ResumeData {
  libtorrent::add_torrent_params params;
  FileStamps stamps;
};

// Drops the resume data's claims to pieces: the engine checks the files instead.
void ForgetPieces(libtorrent::add_torrent_params& params);

// Resume data from the bytes of a resume file. Throws libtorrent::system_error
// when they are no resume data.
ResumeData DecodeResumeData(const std::vector<char>& bytes);

// The resume data in the file; empty parameters when the file cannot be
// opened. Throws libtorrent::system_error when the contents are no resume data.
ResumeData ReadResumeFile(const std::filesystem::path& path);

// The engine's bencoded resume data with the stamps under a key of the
// program's own, which the engine passes over.
std::vector<char> EncodeResumeData(const ResumeData& resume);

// Replaces the file atomically: a temporary file beside it is written,
// synced and renamed over it, so a crash or a full disk leaves the old file
// or the new one whole. False with `error` set on any error (the old file
// then stays).
bool WriteResumeFile(const std::filesystem::path& path, const std::vector<char>& data,
                     std::error_code& error);

// The resume folder: "Quillow" in the user's application-data folder (else
// in the working directory, on Windows C:\Quillow), made private to the user
// when missing (one level). Nothing when it is not the user's alone (another user's folder, a
// link another user made or one to another user's folder, a folder others
// can write): no resume data is then read or written. Throws
// std::filesystem::filesystem_error when the folder cannot be made.
std::optional<std::filesystem::path> GetResumeFolder();

// Why the resume data of this run will not be kept: the resume folder, named,
// is not the user's alone or cannot be written. Nothing when it will be kept.
// Throws as GetResumeFolder.
std::optional<std::string> WhyProgressNotKept();

// The resume file of a torrent name in the resume folder (on Windows, of
// the name as Windows takes it: windows_names.h); nothing when no resume
// data is to be read or written. Throws as GetResumeFolder.
std::optional<std::filesystem::path> GetResumePath(const std::string& torrentName);
