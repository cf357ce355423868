// Payload files that the disk back end found changed behind its back: written,
// cut short, replaced or removed by another program. Their pieces cannot be
// trusted until the engine checks the files again, so resume data saved in
// the meantime must not claim any.
#pragma once

#include <libtorrent/error_code.hpp>

#include <functional>
#include <optional>
#include <string>

enum class FileChange {
  kChanged = 1,  // written or cut short by another program
  kGone,         // the path names another file, or none
};

// The error the back end answers with, which the engine shows in its words.
libtorrent::error_code FileChangeError(FileChange change);

// The files are named by their full paths; `why` is what the engine is told.
void NoteChangedFile(const std::string& path, const libtorrent::error_code& why);
void ForgetChangedFile(const std::string& path);  // the engine checks it afresh
bool IsChangedFile(const std::string& path);
// Why the file was noted changed; nothing when it was not.
std::optional<libtorrent::error_code> FileChangeOf(const std::string& path);
// Whether any file at all is noted: the cheap look before the others.
bool AnyChangedFile();

// Files the back end has written into since the engine last checked them:
// until their pieces are checked again, what another program wrote over a
// part already written cannot be told from the back end's own writes.
void NoteWrittenFile(const std::string& path);
void ForgetWrittenFile(const std::string& path);  // the engine checks it afresh
bool IsWrittenFile(const std::string& path);

// Called on the back end's thread that noted a file changed, outside its
// locks: the engine hears of it only when it next reads the file, which a
// download that seeds with no peer may never do, so the program is woken.
void SetFileChangeListener(std::function<void()> listener);
