#include "disk_back_end.h"

#include "disk_blocks.h"
#include "disk_completions.h"
#include "disk_files.h"
#include "disk_piece_hashes.h"
#include "disk_watch.h"
#include "disk_workers.h"

#include <libtorrent/disk_observer.hpp>
#include <libtorrent/error.hpp>
#include <libtorrent/hasher.hpp>
#include <libtorrent/posix_disk_io.hpp>
#include <libtorrent/settings_pack.hpp>
#include <libtorrent/storage_defs.hpp>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <optional>
#include <thread>

namespace lt = libtorrent;

namespace {

// One download's storage. Until a file is skipped, renamed or the download
// moved, blocks go through `files`; after that the POSIX back end does all of
// it, because it keeps the part file and the new names.
struct Storage {
  lt::storage_holder inner;
  std::shared_ptr<DiskFiles> files;
  std::shared_ptr<DiskPieceHashes> hashes;
  bool handedOver = false;
};

bool SkipsAFile(const lt::aux::vector<lt::download_priority_t, lt::file_index_t>& priorities) {
  return std::find(priorities.begin(), priorities.end(), lt::dont_download) != priorities.end();
}

class DiskBackEnd final : public lt::disk_interface, lt::buffer_allocator_interface {
 public:
  DiskBackEnd(lt::io_context& ios, const lt::settings_interface& settings, lt::counters& counters)
      : settings_(settings),
        completions_(DiskCompletions::Make(ios)),
        inner_(lt::posix_disk_io_constructor(ios, settings, counters)),
        blocks_(kKeptBlocks),
        workers_(Threads(), [completions = completions_] { completions->Flush(); }),
        syncs_(Threads(), [completions = completions_] { completions->Flush(); }) {}

  ~DiskBackEnd() override { DrainAll(); }

  lt::storage_holder new_torrent(const lt::storage_params& params,
                                 const std::shared_ptr<void>& torrent) override {
    lt::storage_holder inner = inner_->new_torrent(params, torrent);
    lt::storage_index_t index = inner;
    if (index >= storages_.end_index()) storages_.resize(static_cast<int>(index) + 1);
    Storage& storage = storages_[index];
    storage.inner = std::move(inner);
    storage.files = std::make_shared<DiskFiles>(
        params.mapped_files ? *params.mapped_files : params.files, params.files, params.path,
        settings_.get_int(lt::settings_pack::file_pool_size));
    storage.hashes = std::make_shared<DiskPieceHashes>(Threads(), kHeldBytes, blocks_);
    storage.handedOver = SkipsAFile(params.priorities);
    if (!storage.handedOver) watch_.Watch(storage.files);
    return lt::storage_holder(index, *this);
  }

  void remove_torrent(lt::storage_index_t index) override {
    workers_.Drain();  // queued jobs read the download's own file list
    watch_.Unwatch(storages_[index].files.get());
    storages_[index] = Storage();
  }

  void async_read(lt::storage_index_t index, const lt::peer_request& request,
                  std::function<void(lt::disk_buffer_holder, const lt::storage_error&)> handler,
                  lt::disk_job_flags_t flags) override {
    Storage& storage = storages_[index];
    if (storage.handedOver) return inner_->async_read(index, request, std::move(handler), flags);
    workers_.Add(static_cast<int>(request.piece), [this, files = storage.files, request,
                                                   handler = std::move(handler)]() mutable {
      lt::storage_error error;
      char* buffer = blocks_.Take();
      int got = files->Read(request.piece, request.start, buffer, request.length, error);
      if (got >= 0 && got < request.length) {
        error.ec = lt::errors::file_too_short;
        error.operation = lt::operation_t::file_read;
      }
      // Shared, since a batch of answers is copyable and the block is not.
      auto block = std::make_shared<lt::disk_buffer_holder>(
          lt::disk_buffer_holder(*this, buffer, request.length));
      completions_->Add([handler = std::move(handler), block, error] {
        handler(std::move(*block), error);
      });
    });
  }

  bool async_write(lt::storage_index_t index, const lt::peer_request& request, const char* buffer,
                   std::shared_ptr<lt::disk_observer> observer,
                   std::function<void(const lt::storage_error&)> handler,
                   lt::disk_job_flags_t flags) override {
    Storage& storage = storages_[index];
    if (storage.handedOver) {
      return inner_->async_write(index, request, buffer, std::move(observer), std::move(handler),
                                 flags);
    }
    bool exceeded = QueueWrite(request.length, std::move(observer));
    char* copy = blocks_.Take();
    std::memcpy(copy, buffer, static_cast<std::size_t>(request.length));
    workers_.Add(static_cast<int>(request.piece),
                 [this, files = storage.files, hashes = storage.hashes, request, copy,
                  handler = std::move(handler)] {
                   lt::storage_error error;
                   bool held = false;
                   if (files->Write(request.piece, request.start, copy, request.length, error)) {
                     held = hashes->Hold(request.piece, request.start, copy, request.length);
                     if (held && hashes->Due(request.piece)) hashes->Run(request.piece);
                   } else {
                     hashes->Forget(request.piece);
                   }
                   if (!held) blocks_.Give(copy);
                   completions_->Add([handler, error] { handler(error); });
                   FinishWrite(request.length);
                 });
    return exceeded;
  }

  void async_hash(
      lt::storage_index_t index, lt::piece_index_t piece, lt::span<lt::sha256_hash> blockHashes,
      lt::disk_job_flags_t flags,
      std::function<void(lt::piece_index_t, const lt::sha1_hash&, const lt::storage_error&)>
          handler) override {
    Storage& storage = storages_[index];
    if (storage.handedOver) {
      return inner_->async_hash(index, piece, blockHashes, flags, std::move(handler));
    }
    bool v1 = bool(flags & lt::disk_interface::v1_hash);
    workers_.Add(static_cast<int>(piece), [this, files = storage.files, hashes = storage.hashes,
                                           piece, blockHashes, v1, handler = std::move(handler)] {
      auto answer = [this, files, piece, blockHashes, v1,
                     handler](const std::optional<lt::sha1_hash>& held) {
        lt::storage_error error;
        lt::sha1_hash hash = held ? *held : HashPiece(*files, piece, v1, blockHashes, error);
        // A piece counts only while its bytes are in the files at their paths.
        if (!error) files->CheckPiece(piece, !held, error);
        completions_->Add([handler, piece, hash, error] { handler(piece, hash, error); });
      };
      if (!v1 || !blockHashes.empty()) {
        hashes->Forget(piece);
        answer(std::nullopt);
        return;
      }
      hashes->Await(piece, files->Layout().piece_size(piece), answer);
      if (hashes->Due(piece)) {
        hashes->Run(piece);
      } else if (hashes->Waiting(piece) == 1) {
        // The first piece of its thread to wait: the others join it.
        DiskWorkers::Later([hashes, piece] {
          if (hashes->Waiting(piece) > 0) hashes->Run(piece);
        });
      }
    });
  }

  void async_hash2(
      lt::storage_index_t index, lt::piece_index_t piece, int offset, lt::disk_job_flags_t flags,
      std::function<void(lt::piece_index_t, const lt::sha256_hash&, const lt::storage_error&)>
          handler) override {
    Storage& storage = storages_[index];
    if (storage.handedOver) {
      return inner_->async_hash2(index, piece, offset, flags, std::move(handler));
    }
    workers_.Add(static_cast<int>(piece), [this, files = storage.files, piece, offset,
                                           handler = std::move(handler)] {
      lt::storage_error error;
      char block[lt::default_block_size];
      int length = std::min(lt::default_block_size, files->Original().piece_size2(piece) - offset);
      int got = files->Read(piece, offset, block, length, error);
      lt::sha256_hash hash = lt::hasher256(block, std::max(got, 0)).final();
      completions_->Add([handler, piece, hash, error] { handler(piece, hash, error); });
    });
  }

  void async_clear_piece(lt::storage_index_t index, lt::piece_index_t piece,
                         std::function<void(lt::piece_index_t)> handler) override {
    // After the piece's queued writes, as the engine expects.
    workers_.Add(static_cast<int>(piece),
                 [this, hashes = storages_[index].hashes, piece, handler = std::move(handler)] {
                   hashes->Forget(piece);
                   completions_->Add([handler, piece] { handler(piece); });
                 });
  }

  // The rest waits for the queued blocks, lets go of the files and asks the
  // POSIX back end, which answers at once.
  void async_move_storage(
      lt::storage_index_t index, std::string path, lt::move_flags_t flags,
      std::function<void(lt::status_t, const std::string&, const lt::storage_error&)> handler)
      override {
    HandOver(index);
    inner_->async_move_storage(index, std::move(path), flags, std::move(handler));
  }

  void async_rename_file(
      lt::storage_index_t index, lt::file_index_t file, std::string name,
      std::function<void(const std::string&, lt::file_index_t, const lt::storage_error&)> handler)
      override {
    HandOver(index);
    inner_->async_rename_file(index, file, std::move(name), std::move(handler));
  }

  void async_set_file_priority(
      lt::storage_index_t index, lt::aux::vector<lt::download_priority_t, lt::file_index_t> prio,
      std::function<void(const lt::storage_error&,
                         lt::aux::vector<lt::download_priority_t, lt::file_index_t>)>
          handler) override {
    if (SkipsAFile(prio)) HandOver(index);
    inner_->async_set_file_priority(index, std::move(prio), std::move(handler));
  }

  // The engine asks for this when a download completes and before it saves
  // resume data: the answer comes once the data written is on the disk and
  // every file has been looked at for changes by other programs.
  void async_release_files(lt::storage_index_t index, std::function<void()> handler) override {
    Storage& storage = storages_[index];
    if (storage.handedOver) {
      Release(index);
      return inner_->async_release_files(index, std::move(handler));
    }
    // What was asked before is written. Syncs asked for before go on: the
    // jobs below follow them on their threads, and the engine's thread
    // must not wait for a disk (a check of the files follows completion).
    workers_.Drain();
    inner_->async_release_files(index, {});
    std::vector<std::function<void()>> jobs = storage.files->CloseAndSettle();
    auto left = std::make_shared<std::atomic<std::size_t>>(jobs.size());
    auto answer = [this, handler = std::move(handler)] {
      if (handler) completions_->Add(handler);
    };
    if (jobs.empty()) {
      answer();
      completions_->Flush();
    }
    // The files spread over the sync threads: each sync waits for its disk.
    for (std::size_t i = 0; i < jobs.size(); ++i) {
      syncs_.Add(static_cast<int>(i), [files = storage.files, job = std::move(jobs[i]), left, answer] {
        job();
        if (--*left == 0) answer();
      });
    }
    syncs_.Submit();
  }

  void async_check_files(
      lt::storage_index_t index, const lt::add_torrent_params* resumeData,
      lt::aux::vector<std::string, lt::file_index_t> links,
      std::function<void(lt::status_t, const lt::storage_error&)> handler) override {
    // The check reads the files as they are; syncs under way hold their
    // files and go on beside it.
    workers_.Drain();
    storages_[index].files->CloseAll();
    inner_->async_release_files(index, {});  // sizes are looked at afresh
    // What the engine found, and will check piece by piece, is what the back
    // end watches from now on.
    inner_->async_check_files(
        index, resumeData, std::move(links),
        [files = storages_[index].files, handler = std::move(handler)](
            lt::status_t status, const lt::storage_error& error) {
          files->TakeFilesAsTheyAre();
          handler(status, error);
        });
  }

  void async_stop_torrent(lt::storage_index_t index, std::function<void()> handler) override {
    Release(index);
    inner_->async_stop_torrent(index, std::move(handler));
  }

  void async_delete_files(lt::storage_index_t index, lt::remove_flags_t options,
                          std::function<void(const lt::storage_error&)> handler) override {
    Release(index);
    inner_->async_delete_files(index, options, std::move(handler));
  }

  void update_stats_counters(lt::counters& counters) const override {
    inner_->update_stats_counters(counters);
  }
  std::vector<lt::open_file_state> get_status(lt::storage_index_t) const override { return {}; }

  void abort(bool wait) override {
    DrainAll();
    inner_->abort(wait);
  }
  void submit_jobs() override { workers_.Submit(); }
  void settings_updated() override { inner_->settings_updated(); }

  void free_disk_buffer(char* buffer) override { blocks_.Give(buffer); }

 private:
  // Reads the piece back block by block: for SHA-1 over the piece and, for
  // v2 torrents, SHA-256 over each block.
  static lt::sha1_hash HashPiece(DiskFiles& files, lt::piece_index_t piece, bool v1,
                                 lt::span<lt::sha256_hash> blockHashes, lt::storage_error& error) {
    int size1 = v1 ? files.Layout().piece_size(piece) : 0;
    int size2 = blockHashes.empty() ? 0 : files.Original().piece_size2(piece);
    int blocks2 = blockHashes.empty() ? 0 : files.Original().blocks_in_piece2(piece);
    int blocks = std::max((size1 + lt::default_block_size - 1) / lt::default_block_size, blocks2);
    lt::hasher sha1;
    char block[lt::default_block_size];
    for (int i = 0, offset = 0; i < blocks; ++i, offset += lt::default_block_size) {
      int length1 = std::max(0, std::min(lt::default_block_size, size1 - offset));
      int length2 = i < blocks2 ? std::min(lt::default_block_size, size2 - offset) : 0;
      int got = files.Read(piece, offset, block, std::max(length1, length2), error);
      if (got <= 0) break;
      if (length1 > 0) sha1.update(block, std::min(got, length1));
      if (i < blocks2) blockHashes[i] = lt::hasher256(block, std::min(got, length2)).final();
    }
    return v1 ? sha1.final() : lt::sha1_hash();
  }

  // Blocks waiting for the disk are bounded. Past the engine's limit the
  // writer is told to wait and resumes once half of them are written; a
  // peer still hands over what it had already received, so past four times
  // the limit the network thread itself waits for the disk.
  bool QueueWrite(int length, std::shared_ptr<lt::disk_observer> observer) {
    std::unique_lock<std::mutex> lock(queueMutex_);
    std::int64_t limit = settings_.get_int(lt::settings_pack::max_queued_disk_bytes);
    if (queuedBytes_ > 4 * limit) {
      lock.unlock();
      workers_.Submit();  // what this thread queued must run to free the queue
      lock.lock();
      written_.wait(lock, [&] { return queuedBytes_ <= 4 * limit; });
    }
    queuedBytes_ += length;
    if (queuedBytes_ <= limit) return false;
    if (observer) observers_.push_back(std::move(observer));
    return true;
  }

  // Under the same lock as QueueWrite: a writer told to wait is always woken.
  void FinishWrite(int length) {
    std::vector<std::shared_ptr<lt::disk_observer>> waiting;
    {
      std::lock_guard<std::mutex> lock(queueMutex_);
      queuedBytes_ -= length;
      written_.notify_all();
      if (queuedBytes_ > settings_.get_int(lt::settings_pack::max_queued_disk_bytes) / 2) return;
      waiting.swap(observers_);
    }
    if (waiting.empty()) return;
    completions_->Add([waiting] {
      for (const auto& observer : waiting) observer->on_disk();
    });
  }

  static int Threads() { return static_cast<int>(std::max(2u, std::thread::hardware_concurrency())); }

  void DrainAll() {
    workers_.Drain();
    syncs_.Drain();
  }

  void Release(lt::storage_index_t index) {
    DrainAll();
    storages_[index].files->CloseAll();
  }

  // The POSIX back end renames and moves the files from now on: what the
  // back end knew of them no longer holds.
  void HandOver(lt::storage_index_t index) {
    Release(index);
    watch_.Unwatch(storages_[index].files.get());
    storages_[index].handedOver = true;
  }

  const lt::settings_interface& settings_;
  std::shared_ptr<DiskCompletions> completions_;
  std::unique_ptr<lt::disk_interface> inner_;
  // Blocks held for hashing in lanes, at most: sixteen pieces of 512 KiB,
  // the size for a payload of a GiB or so.
  static constexpr std::int64_t kHeldBytes = 16 << 20;
  // The blocks of a full write queue (four times the engine's 1 MiB limit
  // at most) and those held, kept for reuse by the writes and reads that
  // follow.
  static constexpr std::size_t kKeptBlocks = 256 + kHeldBytes / lt::default_block_size;

  DiskBlocks blocks_;  // before the storages, whose hashes give blocks back
  lt::aux::vector<Storage, lt::storage_index_t> storages_;
  // A file cut short or changed while nothing reads it (a download that
  // seeds with no peer) is found out all the same.
  DiskWatch watch_;
  std::mutex queueMutex_;
  std::int64_t queuedBytes_ = 0;
  std::condition_variable written_;
  std::vector<std::shared_ptr<lt::disk_observer>> observers_;
  // Last: their threads stop before the rest goes.
  DiskWorkers workers_;
  // The syncs when a download completes or its resume data is to be saved
  // run beside the disk threads: a complete download keeps serving its
  // peers while its data goes to the disk, which can take seconds.
  DiskWorkers syncs_;
};

}  // namespace

std::unique_ptr<lt::disk_interface> MakeDiskBackEnd(lt::io_context& ios,
                                                    const lt::settings_interface& settings,
                                                    lt::counters& counters) {
  return std::make_unique<DiskBackEnd>(ios, settings, counters);
}
