// Resources of the program's own executable, read once from its file.
#include <libloaderapi.h>

#include <mutex>

#include "archive.h"
#include "modules.h"

namespace {

// The list is filled once and not changed afterwards, which matters because resource handles are
// addresses of its entries. If the file has no readable archive it stays empty, and lookups find
// nothing.
const std::vector<resources::ResourceEntry>& ProgramResources() {
  static std::vector<resources::ResourceEntry> s_entries;
  static std::once_flag s_once;
  std::call_once(s_once, [] {
    auto archive = resources::ReadFileArchive("/proc/self/exe");
    if (archive) s_entries = std::move(archive->entries);
  });
  return s_entries;
}

resources::ResourceName NameOf(LPCSTR name) {
  // A small integer can stand in place of the string pointer; it must be recognised before
  // anything reads it as text.
  if (IS_INTRESOURCE(name)) return resources::ResourceName::Integer(LOWORD(name));
  return resources::ResourceName::String(name);
}

const resources::ResourceEntry* EntryOf(HRSRC resource) {
  return reinterpret_cast<const resources::ResourceEntry*>(resource);
}

}  // namespace

HRSRC WINAPI FindResourceA(HMODULE module, LPCSTR name, LPCSTR type) {
  if (!resources::IsProgramModule(module) || !name || !type) return nullptr;
  auto wantedName = NameOf(name);
  auto wantedType = NameOf(type);
  // The first entry with matching type and name wins; its language is not looked at.
  for (const resources::ResourceEntry& entry : ProgramResources()) {
    if (entry.type == wantedType && entry.name == wantedName)
      return reinterpret_cast<HRSRC>(const_cast<resources::ResourceEntry*>(&entry));
  }
  return nullptr;
}

DWORD WINAPI SizeofResource(HMODULE module, HRSRC resource) {
  if (!resources::IsProgramModule(module) || !resource) return 0;
  return DWORD(EntryOf(resource)->data.size());
}

HGLOBAL WINAPI LoadResource(HMODULE module, HRSRC resource) {
  if (!resources::IsProgramModule(module) || !resource) return nullptr;
  // The handle is the address of the bytes themselves, which is why LockResource can return it
  // unchanged.
  return const_cast<uint8_t*>(EntryOf(resource)->data.data());
}

LPVOID WINAPI LockResource(HGLOBAL data) { return data; }

// Loaded resources stay in memory for the life of the process.
BOOL WINAPI FreeResource(HGLOBAL) { return FALSE; }
