/*
 * Joins the engine's resume data and the file stamps in one bencoded dictionary, and takes them
 * apart again. Encoding adds the stamps to the engine's dictionary as a list of size and time
 * pairs. Decoding parses the same bytes twice, by the engine for its parameters and here for the
 * stamps, so bad resume data throws while a bad stamp list costs only the stamps.
 */
#include "resume_file.h"

#include <libtorrent/bdecode.hpp>
#include <libtorrent/bencode.hpp>
#include <libtorrent/read_resume_data.hpp>
#include <libtorrent/write_resume_data.hpp>

#include <iterator>

namespace {

const char kStampsKey[] = "quillow-file-stamps";

bool IsInteger(const libtorrent::bdecode_node& node) {
  return node.type() == libtorrent::bdecode_node::int_t;
}

// The stamps saved with the resume data; none when they are missing or malformed.
FileStamps ReadStamps(const std::vector<char>& bytes) {
  libtorrent::error_code error;
  libtorrent::bdecode_node resume = libtorrent::bdecode(bytes, error);
  if (error || resume.type() != libtorrent::bdecode_node::dict_t) return {};
  libtorrent::bdecode_node list = resume.dict_find_list(kStampsKey);
  // A missing key gives a node of no type, so it ends here too.
  if (list.type() != libtorrent::bdecode_node::list_t) return {};
  FileStamps stamps;
  for (int i = 0; i < list.list_size(); ++i) {
    libtorrent::bdecode_node stamp = list.list_at(i);
    if (stamp.type() != libtorrent::bdecode_node::list_t || stamp.list_size() != 2 ||
        !IsInteger(stamp.list_at(0)) || !IsInteger(stamp.list_at(1))) {
      // One bad pair drops them all: a stamp belongs to a file by position, and a gap would shift
      // the rest.
      return {};
    }
    stamps.push_back({stamp.list_at(0).int_value(), stamp.list_at(1).int_value()});
  }
  return stamps;
}

}  // namespace

FileStamps StampFiles(const libtorrent::file_storage& files, const std::string& folder) {
  FileStamps stamps;
  for (libtorrent::file_index_t index : files.file_range()) {
    stamps.push_back(StampFile(files.file_path(index, folder)));
  }
  return stamps;
}

void ForgetPieces(libtorrent::add_torrent_params& params) {
  params.have_pieces.clear();
  params.verified_pieces.clear();
  params.unfinished_pieces.clear();
  // Seed mode has the engine take all pieces as present, whatever the lists above say.
  params.flags &= ~libtorrent::torrent_flags::seed_mode;
}

ResumeData DecodeResumeData(const std::vector<char>& bytes) {
  return {libtorrent::read_resume_data(bytes), ReadStamps(bytes)};
}

std::vector<char> EncodeResumeData(const ResumeData& resume) {
  libtorrent::entry data = libtorrent::write_resume_data(resume.params);
  libtorrent::entry::list_type& stamps = data[kStampsKey].list();
  for (const FileStamp& stamp : resume.stamps) {
    stamps.push_back(libtorrent::entry::list_type{stamp.size, stamp.modified});
  }
  std::vector<char> bytes;
  libtorrent::bencode(std::back_inserter(bytes), data);
  return bytes;
}
