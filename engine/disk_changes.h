// Payload files that the disk back end found changed behind its back: written,
// cut short, replaced or removed by another program. Their pieces cannot be
// trusted until the engine checks the files again, so resume data saved in
// the meantime must not claim any.
#pragma once

#include <libtorrent/error_code.hpp>

#include <string>

enum class FileChange {
  kChanged = 1,  // written or cut short by another program
  kGone,         // the path names another file, or none
};

// The error the back end answers with, which the engine shows in its words.
libtorrent::error_code FileChangeError(FileChange change);

// The files are named by their full paths.
void NoteChangedFile(const std::string& path);
void ForgetChangedFile(const std::string& path);  // the engine checks it afresh
bool IsChangedFile(const std::string& path);
