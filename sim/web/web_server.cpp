#include "sim/web/web_server.h"

#include <httplib.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <thread>

#include "sim/web/page_files.h"

namespace sim::web {

namespace {
// An input is a few dozen bytes; anything longer is refused unread (413).
constexpr std::size_t kMaxRequestBody = 1024;
// A stream wakes this often with nothing to send, to see whether its page
// is still there and whether the server stops.
constexpr auto kStreamPoll = std::chrono::milliseconds(250);
constexpr std::size_t kLinesPerMessage = 4096;
// How soon a page reconnects to a stream that ended (a reset).
constexpr const char *kRetry = "retry: 300\n\n";

std::string error_json(const std::string &reason) { return nlohmann::json{{"error", reason}}.dump(); }
}  // namespace

struct WebServer::Impl {
  Impl(BoardDescription b, EventBuffer &e, InputQueue &i) : board(std::move(b)), events(e), inputs(i) {}

  void routes();
  void accept(const httplib::Request &req, httplib::Response &res,
              const std::function<std::variant<Input, Refusal>(std::string_view)> &parse);
  struct Reader {
    EventBuffer::Cursor cursor;
    bool first = true;
    std::string status;  // the last sent
  };
  bool stream(Reader &reader, httplib::DataSink &sink);

  BoardDescription board;
  EventBuffer &events;
  InputQueue &inputs;
  httplib::Server server;
  std::thread thread;
  std::atomic<bool> stopping{false};
  std::atomic<bool> listen_ended{false};
};

void WebServer::Impl::accept(const httplib::Request &req, httplib::Response &res,
                             const std::function<std::variant<Input, Refusal>(std::string_view)> &parse) {
  // JSON only: a page of another site can send JSON here only after a
  // cross-origin preflight, which this server never grants, so it cannot
  // press the board's buttons or reset the run.
  if (req.get_header_value("Content-Type").rfind("application/json", 0) != 0) {
    res.status = 415;
    res.set_content(error_json("the body must be application/json"), "application/json");
    return;
  }
  auto parsed = parse(req.body);
  if (auto *refused = std::get_if<Refusal>(&parsed)) {
    res.status = refused->status;
    res.set_content(error_json(refused->reason), "application/json");
    return;
  }
  inputs.push(std::get<Input>(std::move(parsed)));
  res.status = 204;
}

bool WebServer::Impl::stream(Reader &reader, httplib::DataSink &sink) {
  std::string chunk;
  if (reader.first) chunk = kRetry;
  reader.first = false;
  EventBuffer::Batch batch;
  const bool open = events.read(reader.cursor, batch, kLinesPerMessage, kStreamPoll);
  if (stopping) return false;
  if (!batch.snapshot.empty()) chunk += "event: snapshot\ndata: " + batch.snapshot + "\n\n";
  if (!batch.lines.empty()) {
    // One message per batch; the page splits it at its line ends.
    for (const std::string &l : batch.lines) {
      chunk += "data: ";
      chunk += l;
      chunk += '\n';
    }
    chunk += '\n';
  }
  if (batch.status != reader.status && !batch.status.empty()) {
    chunk += "event: status\ndata: " + batch.status + "\n\n";
    reader.status = batch.status;
  }
  // Nothing new: a comment, so that a page that went away is noticed.
  if (chunk.empty()) chunk = ": idle\n\n";
  if (!sink.write(chunk.data(), chunk.size())) return false;
  // The run is over and this page has all of it.
  if (!open) sink.done();
  return true;
}

void WebServer::Impl::routes() {
  for (const PageFile &file : page_files()) {
    const std::string path = file.path == "/index.html" ? "/" : std::string(file.path);
    server.Get(path, [&file](const httplib::Request &, httplib::Response &res) {
      res.set_content(file.body.data(), file.body.size(), std::string(file.type).c_str());
    });
  }
  server.Get("/board", [this](const httplib::Request &, httplib::Response &res) {
    res.set_content(board.json(), "application/json");
  });
  server.Get("/events", [this](const httplib::Request &, httplib::Response &res) {
    res.set_header("Cache-Control", "no-store");
    auto reader = std::make_shared<Reader>();
    res.set_chunked_content_provider(
        "text/event-stream", [this, reader](std::size_t, httplib::DataSink &sink) { return stream(*reader, sink); });
  });
  server.Post("/button", [this](const httplib::Request &req, httplib::Response &res) {
    accept(req, res, [this](std::string_view body) { return parse_button(body, board); });
  });
  server.Post("/ain", [this](const httplib::Request &req, httplib::Response &res) {
    accept(req, res, [this](std::string_view body) { return parse_analog(body, board); });
  });
  server.Post("/control", [this](const httplib::Request &req, httplib::Response &res) {
    accept(req, res, [](std::string_view body) { return parse_control(body); });
  });
}

WebServer::WebServer(BoardDescription board, EventBuffer &events, InputQueue &inputs)
    : impl_(std::make_unique<Impl>(std::move(board), events, inputs)) {
  impl_->server.set_payload_max_length(kMaxRequestBody);
  // The library's default shares the port with any other listener
  // (SO_REUSEPORT): a second run on the same port would then take half the
  // page's requests. Only reuse of a port whose last run has ended, so that
  // a reset finds its port again at once.
  impl_->server.set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  impl_->routes();
}

WebServer::~WebServer() { stop(); }

bool WebServer::start(std::uint16_t port, std::string &error) {
  constexpr const char *kLoopback = "127.0.0.1";
  int bound = port;
  if (port == 0)
    bound = impl_->server.bind_to_any_port(kLoopback);
  else if (!impl_->server.bind_to_port(kLoopback, port))
    bound = -1;
  if (bound <= 0) {
    error = "cannot listen on 127.0.0.1:" + std::to_string(port) + " (is the port in use?)";
    return false;
  }
  port_ = static_cast<std::uint16_t>(bound);
  impl_->thread = std::thread([this] {
    impl_->server.listen_after_bind();
    impl_->listen_ended = true;
  });
  // A stop before the server runs would not reach it: wait for it to run.
  while (!impl_->server.is_running() && !impl_->listen_ended) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return true;
}

void WebServer::stop() {
  if (!impl_->thread.joinable()) return;
  impl_->stopping = true;
  impl_->server.stop();
  impl_->thread.join();
}

}  // namespace sim::web
