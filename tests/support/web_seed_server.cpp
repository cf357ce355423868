/*
 * Serves the files of a folder over HTTP, by ranges, and plays the failures a test asks for. One
 * thread accepts connections, and each connection gets a thread that collects requests, has a
 * Reply made for each and sends it. The setters may be called while it runs: they change fields
 * under mutex_, which the connection threads copy out under the same lock, so no lock is held
 * while sending. The mutex is not recursive, so Body, which locks it, must be called without it.
 */
#include "web_seed_server.h"

#include "loopback.h"

#include <zlib.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string_view>

namespace {

// The limit for bytes received and not yet answered; Talk ends a connection that reaches it.
const std::size_t kLongestRequest = 65536;

bool SendAll(int client, const std::string& bytes) {
  // send may take only a part of the bytes, so the rest is sent in further rounds.
  for (std::size_t sent = 0; sent < bytes.size();) {
    ssize_t n = send(client, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

// The value of a header line, "" when absent (names as the engine spells them).
std::string Header(const std::string& request, const std::string& name) {
  std::size_t at = request.find("\r\n" + name + ": ");
  if (at == std::string::npos) return {};
  // Skips the line break, the name and the colon with its space: 2 + 5 + 2 bytes for Range. Talk
  // hands over the last header with its line break, so a value always has an end to be found.
  at += name.size() + 4;
  return request.substr(at, request.find("\r\n", at) - at);
}

std::string StatusLine(int status, const char* version = "HTTP/1.1") {
  return version + (" " + std::to_string(status)) + (status < 400 ? " OK" : " Failed") + "\r\n";
}

// The whole of `bytes` in gzip's encoding.
std::string Gzipped(const std::string& bytes) {
  z_stream stream{};
  // 15 is the largest window, and adding 16 makes zlib write a gzip header in place of its own.
  deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  // With room for the worst case, one deflate call with Z_FINISH encodes everything; the string is
  // then cut to what was written.
  std::string encoded(deflateBound(&stream, bytes.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(encoded.data());
  stream.avail_out = static_cast<uInt>(encoded.size());
  deflate(&stream, Z_FINISH);
  encoded.resize(stream.total_out);
  deflateEnd(&stream);
  return encoded;
}

std::string ContentRange(std::int64_t first, std::size_t length, std::int64_t size) {
  // The last position is inclusive: 50 bytes from 100 on are written as 100-149.
  return "Content-Range: bytes " + std::to_string(first) + "-" + std::to_string(first + std::int64_t(length) - 1) +
         "/" + std::to_string(size) + "\r\n";
}

}  // namespace

WebSeedServer::WebSeedServer(const std::filesystem::path& folder, int port)
    : folder_(folder), socket_(ListenOnLoopback(port)) {
  thread_ = std::thread([this] { Serve(); });
}

WebSeedServer::~WebSeedServer() {
  stop_ = true;
  // The accepting thread ends first: it alone adds to clients_, so the list no longer changes
  // while its threads are joined.
  thread_.join();
  for (std::thread& client : clients_) client.join();
  close(socket_);
}

void WebSeedServer::CorruptByte(std::int64_t offset, int times) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The offset counts from the start of a file, whichever file is served, and times is the number
  // of answers to spoil.
  corruptOffset_ = offset;
  corruptTimes_ = times;
}

void WebSeedServer::AnswerWith(int status) {
  std::lock_guard<std::mutex> lock(mutex_);
  status_ = status;
}

int WebSeedServer::CorruptAnswers() {
  std::lock_guard<std::mutex> lock(mutex_);
  return corruptAnswers_;
}

void WebSeedServer::IgnoreRange() {
  std::lock_guard<std::mutex> lock(mutex_);
  ignoreRange_ = true;
}

void WebSeedServer::EndAnswersAfter(std::int64_t bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Zero sends the head with no body at all; a negative value sends answers whole.
  endAfter_ = bytes;
}

void WebSeedServer::Trickle(int bytesPerSecond) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Zero means full speed.
  trickle_ = bytesPerSecond;
}

void WebSeedServer::Answer(Answering answering) {
  std::lock_guard<std::mutex> lock(mutex_);
  answering_ = answering;
}

int WebSeedServer::Answers() {
  std::lock_guard<std::mutex> lock(mutex_);
  return answers_;
}

void WebSeedServer::Serve() {
  while (!stop_) {
    pollfd waiting{socket_, POLLIN, 0};
    if (poll(&waiting, 1, 50) <= 0) continue;
    int client = accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client >= 0) clients_.emplace_back([this, client] { Talk(client); });
  }
}

// Answers the requests of one connection in order until it closes.
void WebSeedServer::Talk(int client) {
  std::string received;
  char buffer[16384];
  while (!stop_ && received.size() < kLongestRequest) {
    std::size_t end = received.find("\r\n\r\n");
    bool answers;
    {
      // Asked again in every round, so requests held back under kNothing are answered once the
      // test chooses another way of answering.
      std::lock_guard<std::mutex> lock(mutex_);
      answers = answering_ != Answering::kNothing;
    }
    if (end != std::string::npos && answers) {
      // The part passed on ends with the line break of its last header, without the empty line
      // after it.
      if (!Send(client, Answer(received.substr(0, end + 2)))) break;
      // Only the answered request is removed: the engine may have sent the next ones already, and
      // those are answered before more is read.
      received.erase(0, end + 4);
      continue;
    }
    pollfd readable{client, POLLIN, 0};
    if (poll(&readable, 1, 50) < 0) break;
    // No event within 50 ms: back to the top for another look at stop_ and the settings.
    if (!readable.revents) continue;
    ssize_t n = recv(client, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    received.append(buffer, static_cast<std::size_t>(n));
  }
  EndConnection(client);
}

// Ends the connection with a close that the engine reads as the end of the
// answer. Closed with requests it sent still unread, the socket would
// answer with a reset instead: another failure than the one played.
void WebSeedServer::EndConnection(int client) {
  // Only the sending side is closed at first; what the engine still sends is read and dropped
  // until it closes too, for five seconds at most.
  shutdown(client, SHUT_WR);
  char buffer[16384];
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!stop_ && std::chrono::steady_clock::now() < deadline) {
    pollfd readable{client, POLLIN, 0};
    if (poll(&readable, 1, 50) < 0) break;
    if (readable.revents && recv(client, buffer, sizeof buffer, 0) <= 0) break;
  }
  close(client);
}

// Sends the answer as told: whole, cut short or trickled. False when the
// connection is to close.
bool WebSeedServer::Send(int client, const Reply& reply) {
  std::int64_t endAfter;
  int trickle;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++answers_;
    endAfter = endAfter_;
    trickle = trickle_;
  }
  std::string_view body = reply.body;
  // The head keeps the full Content-Length, so the engine sees an answer that breaks off. A limit
  // beyond the end of the body cuts nothing.
  if (endAfter >= 0) body = body.substr(0, static_cast<std::size_t>(endAfter));
  if (!SendAll(client, reply.head)) return false;
  // A limit set by EndAnswersAfter closes the connection even when the body was shorter than the
  // limit.
  if (trickle == 0) return SendAll(client, std::string(body)) && !reply.close && endAfter < 0;
  // A tenth of the rate every 100 ms: at 1000 bytes per second, 100 bytes a step. Rates below 10
  // still send 1 byte a step.
  const std::size_t step = static_cast<std::size_t>(std::max(trickle / 10, 1));
  for (std::size_t sent = 0; sent < body.size() && !stop_; sent += step) {
    if (!SendAll(client, std::string(body.substr(sent, step)))) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return !stop_ && !reply.close && endAfter < 0;
}

WebSeedServer::Reply WebSeedServer::Answer(const std::string& request) {
  std::istringstream line(request);
  std::string method, target;
  line >> method >> target;
  bool ignoreRange;
  Answering answering;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A status set by the test comes before any look at the file, so it also covers files that do
    // not exist.
    if (status_ != 0) return {StatusLine(status_) + "Content-Length: 0\r\n\r\n", {}};
    ignoreRange = ignoreRange_;
    answering = answering_;
  }
  // The leading slash is dropped, as joining an absolute path would discard folder_.
  std::filesystem::path file = folder_ / PercentDecoded(target.substr(1));
  std::error_code error;
  std::int64_t size = static_cast<std::int64_t>(std::filesystem::file_size(file, error));
  if (method != "GET" || error) return {StatusLine(404) + "Content-Length: 0\r\n\r\n", {}};
  // Both ends are inclusive, so a file of 100 bytes is 0 to 99.
  Range range{0, size - 1};
  // The whole file comes with status 200 whatever range was asked for, and the third field of the
  // reply makes Send end the connection.
  if (ignoreRange) {
    std::string body = Body(file, range);
    return {StatusLine(200, "HTTP/1.0") + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n",
            body, true};
  }
  std::string asked = Header(request, "Range");
  // Both ends have to be given: an open range such as "bytes=5-" yields one number only and is
  // answered with 416.
  if (!asked.empty() && std::sscanf(asked.c_str(), "bytes=%ld-%ld", &range.first, &range.last) != 2) {
    return {StatusLine(416) + "Content-Length: 0\r\n\r\n", {}};
  }
  if (answering != Answering::kFile) return Misanswer(answering, file, range);
  std::string body = Body(file, range);
  // The length and range are taken from the bytes really read, so a range asked beyond the end of
  // the file is reported as cut.
  return {StatusLine(asked.empty() ? 200 : 206) + "Content-Length: " + std::to_string(body.size()) + "\r\n" +
              ContentRange(range.first, body.size(), size) + "\r\n",
          body};
}

WebSeedServer::Reply WebSeedServer::Misanswer(Answering answering, const std::filesystem::path& file, Range range) {
  // Answer has already found the file and its size, so the throwing form is used here.
  const std::int64_t size = static_cast<std::int64_t>(std::filesystem::file_size(file));
  if (answering == Answering::kPage) {
    const std::string page = "<!DOCTYPE html><html><body><p>Please sign in.</p></body></html>";
    return {StatusLine(200) + "Content-Type: text/html\r\nContent-Length: " + std::to_string(page.size()) +
                "\r\n\r\n",
            page};
  }
  if (answering == Answering::kOtherRange) {
    // Shifted by one byte and labelled truthfully: 0-99 asked of a larger file gives 1-100, of a
    // 100-byte file 1-99.
    range = {range.first + 1, std::min(range.last + 1, size - 1)};
    std::string body = Body(file, range);
    return {StatusLine(206) + "Content-Length: " + std::to_string(body.size()) + "\r\n" +
                ContentRange(range.first, body.size(), size) + "\r\n",
            body};
  }
  // The range is applied to the encoded file and not to the original, and the total in
  // Content-Range is the encoded size as well.
  const std::string encoded = Gzipped(Body(file, {0, size - 1}));
  const std::int64_t length = static_cast<std::int64_t>(encoded.size());
  // substr throws when it starts beyond the end; gzip may have made the file shorter than the
  // first byte asked for, and the body is then empty.
  std::string body = encoded.substr(static_cast<std::size_t>(std::min(range.first, length)),
                                    static_cast<std::size_t>(range.last - range.first + 1));
  return {StatusLine(206) + "Content-Encoding: gzip\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" +
              ContentRange(range.first, body.size(), length) + "\r\n",
          body};
}

std::string WebSeedServer::Body(const std::filesystem::path& file, Range range) {
  std::ifstream in(file, std::ios::binary);
  in.seekg(range.first);
  std::string body(static_cast<std::size_t>(range.last - range.first + 1), '\0');
  in.read(body.data(), static_cast<std::streamsize>(body.size()));
  // A range that runs past the end of the file yields only the bytes there are.
  body.resize(static_cast<std::size_t>(in.gcount()));
  std::lock_guard<std::mutex> lock(mutex_);
  // The place of the spoilt byte within this body: offset 1000 in a range from 900 on is index
  // 100. Bodies that do not hold it leave the count alone.
  std::int64_t at = corruptOffset_ - range.first;
  if (corruptTimes_ > 0 && at >= 0 && at < std::int64_t(body.size())) {
    // Flipping bits with a value other than zero always changes the byte, so the piece it belongs
    // to cannot match its hash. Once the count has run down, the same range is served unspoilt.
    body[static_cast<std::size_t>(at)] ^= 0x5a;
    --corruptTimes_;
    ++corruptAnswers_;
  }
  return body;
}
