// Resume data for the resume file's tests.
#pragma once

#include <libtorrent/add_torrent_params.hpp>
#include <libtorrent/address.hpp>
#include <libtorrent/write_resume_data.hpp>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

inline void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Resume data of a recognisable size: its peer list is padded out.
inline std::vector<char> ResumeBytes(std::size_t peers) {
  libtorrent::add_torrent_params params;
  params.save_path = "/downloads";
  params.info_hashes.v1 = libtorrent::sha1_hash("01234567890123456789");
  for (std::size_t i = 0; i < peers; ++i) {
    params.peers.emplace_back(boost::asio::ip::make_address_v4("10.0.0.1"),
                              static_cast<std::uint16_t>(i % 60000 + 1));
  }
  return libtorrent::write_resume_data_buf(params);
}
