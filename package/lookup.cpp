/*
 * Three typed look-ups share FindKey, which gives null for an absent key; each then copies the
 * value out through its type's accessor.
 */
#include "package.h"

namespace {

// The entry's accessors throw on a value of another type.
const libtorrent::entry* FindKey(const libtorrent::entry::dictionary_type& dictionary,
                                 const std::string& key) {
  // The pointer leads into the caller's dictionary and is good only while that entry exists.
  auto found = dictionary.find(key);
  return found == dictionary.end() ? nullptr : &found->second;
}

}  // namespace

bool LookupDictionary(const libtorrent::entry::dictionary_type& dictionary, const std::string& key,
                      libtorrent::entry::dictionary_type& value) {
  const libtorrent::entry* found = FindKey(dictionary, key);
  if (!found) return false;
  // The accessor throws before the assignment begins, so a value of another type leaves `value` as
  // it was too.
  value = found->dict();
  return true;
}

bool LookupString(const libtorrent::entry::dictionary_type& dictionary, const std::string& key,
                  std::string& value) {
  const libtorrent::entry* found = FindKey(dictionary, key);
  if (!found) return false;
  value = found->string();
  return true;
}

bool LookupInteger(const libtorrent::entry::dictionary_type& dictionary, const std::string& key,
                   std::int64_t& value) {
  const libtorrent::entry* found = FindKey(dictionary, key);
  if (!found) return false;
  value = found->integer();
  return true;
}
