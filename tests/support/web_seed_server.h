// A web seed on 127.0.0.1 that can misbehave on request: it serves the files
// of a folder to Range requests (HTTP/1.1, kept alive) and, when told, flips a
// byte of what it sends or answers with an error status.
#pragma once

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class WebSeedServer {
 public:
  WebSeedServer(const std::filesystem::path& folder, int port);
  ~WebSeedServer();

  // The next `times` answers that carry the byte at `offset` send it flipped.
  void CorruptByte(std::int64_t offset, int times);
  // Every answer from now on is `status` with an empty body; 0 serves again.
  void AnswerWith(int status);
  int CorruptAnswers();  // answers sent with a flipped byte so far

 private:
  struct Range {
    std::int64_t first, last;
  };
  void Serve();
  void Talk(int client);
  std::string Answer(const std::string& request);
  std::string Body(const std::filesystem::path& file, Range range);

  std::filesystem::path folder_;
  int socket_ = -1;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::int64_t corruptOffset_ = -1;
  int corruptTimes_ = 0;
  int corruptAnswers_ = 0;
  int status_ = 0;
  std::vector<std::thread> clients_;
  std::thread thread_;
};
