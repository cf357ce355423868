// A web seed on 127.0.0.1 that can misbehave on request: it serves the files
// of a folder to Range requests (HTTP/1.1, kept alive) and, when told, flips a
// byte of what it sends, answers with an error status, ignores Range, ends
// its answers early or trickles them, answers with something else than the
// range asked for, or never answers.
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
  // From now on Range is ignored: each answer is "200" with the whole file,
  // and the connection closes after it (HTTP/1.0), as simple servers do.
  void IgnoreRange();
  // From now on each answer promises its whole body but sends at most
  // `bytes` of it, and the connection closes; -1 sends them all again.
  void EndAnswersAfter(std::int64_t bytes);
  // From now on bodies are sent at `bytesPerSecond`; 0 at full speed again.
  void Trickle(int bytesPerSecond);
  // What each answer is from now on, instead of the range asked for.
  enum class Answering {
    kFile,
    kEncoded,     // the range of the file's gzip encoding, as a server that encodes before it cuts ranges
    kOtherRange,  // a 206 for the range a byte past the one asked for
    kPage,        // "200" with a small web page
    kNothing,     // no answer at all, whatever comes (a TLS server whose handshake never ends)
  };
  void Answer(Answering answering);
  int Answers();  // requests answered so far

 private:
  struct Range {
    std::int64_t first, last;
  };
  // An answer, and whether the connection closes after it.
  struct Reply {
    std::string head, body;
    bool close = false;
  };
  void Serve();
  void Talk(int client);
  void EndConnection(int client);
  bool Send(int client, const Reply& reply);
  Reply Answer(const std::string& request);
  Reply Misanswer(Answering answering, const std::filesystem::path& file, Range range);
  std::string Body(const std::filesystem::path& file, Range range);

  std::filesystem::path folder_;
  int socket_ = -1;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::int64_t corruptOffset_ = -1;
  int corruptTimes_ = 0;
  int corruptAnswers_ = 0;
  int status_ = 0;
  bool ignoreRange_ = false;
  std::int64_t endAfter_ = -1;
  int trickle_ = 0;
  Answering answering_ = Answering::kFile;
  int answers_ = 0;
  std::vector<std::thread> clients_;
  std::thread thread_;
};
