#include "sim/web/web_server.h"

#include <httplib.h>

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <type_traits>

#include "sim/web/connection_threads.h"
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
// Connections served at once, and how many of them may be event streams:
// however many pages are open, the others are left for the inputs.
constexpr std::size_t kMaxConnections = 64;
constexpr int kMaxStreams = 32;
// How long the run's last events may take to reach the pages at its end.
constexpr auto kDrain = std::chrono::seconds(1);
// How often the listener looks whether it is to stop or hand its socket on.
constexpr auto kListenPoll = std::chrono::milliseconds(50);
// Connections the socket holds while no one accepts them (a reset).
constexpr int kBacklog = 64;
constexpr const char *kLoopback = "127.0.0.1";

std::string error_json(const std::string &reason) { return nlohmann::json{{"error", reason}}.dump(); }

void refuse(httplib::Response &res, int status, const std::string &reason) {
  res.status = status;
  res.set_content(error_json(reason), "application/json");
}

// The library's server with its listening socket within reach: taken over
// from the run before, or handed on to the next.
class Server : public httplib::Server {
 public:
  socket_t socket() const { return svr_sock_; }
  void adopt(socket_t s) { svr_sock_ = s; }
  socket_t swap(socket_t s) { return svr_sock_.exchange(s); }
};

// The library deletes the queue it is given when it stops listening; the
// server keeps the threads itself, to wait on them.
class SharedQueue : public httplib::TaskQueue {
 public:
  explicit SharedQueue(std::shared_ptr<ConnectionThreads> threads) : threads_(std::move(threads)) {}
  void enqueue(std::function<void()> fn) override { threads_->enqueue(std::move(fn)); }
  void shutdown() override { threads_->shutdown(); }

 private:
  std::shared_ptr<ConnectionThreads> threads_;
};

// The Host a request names: only the loopback's names, with the port
// served. A page of another site whose name was made to resolve to
// 127.0.0.1 still names its own site there, and is refused.
bool names_this_server(std::string host, std::uint16_t port) {
  std::string host_port = "80";
  if (const auto colon = host.rfind(':'); colon != std::string::npos) {
    host_port = host.substr(colon + 1);
    host.resize(colon);
  }
  for (char &c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return (host == kLoopback || host == "localhost") && host_port == std::to_string(port);
}
}  // namespace

struct WebServer::Impl {
  Impl(BoardDescription b, EventBuffer &e, InputQueue &i) : board(std::move(b)), events(e), inputs(i) {}

  void routes();
  httplib::Server::HandlerResponse screen(const httplib::Request &req, httplib::Response &res) const;
  void accept(const httplib::Request &req, httplib::Response &res,
              const std::function<std::variant<Input, Refusal>(std::string_view)> &parse);
  struct Reader {
    EventBuffer::Cursor cursor;
    bool first = true;
    std::string status;  // the last sent
  };
  bool stream(Reader &reader, httplib::DataSink &sink);
  void open_stream(httplib::Response &res);
  // Waits, for kDrain at most, until every stream has ended.
  void drain();

  BoardDescription board;
  EventBuffer &events;
  InputQueue &inputs;
  Server server;
  std::uint16_t port = 0;
  std::thread thread;
  std::shared_ptr<ConnectionThreads> connections = std::make_shared<ConnectionThreads>(kMaxConnections);
  std::atomic<bool> stopping{false};
  std::atomic<bool> listen_ended{false};
  std::mutex streams_mutex;
  std::condition_variable stream_ended;
  int streams = 0;
};

// Before any route, and before a body is read.
httplib::Server::HandlerResponse WebServer::Impl::screen(const httplib::Request &req, httplib::Response &res) const {
  if (!names_this_server(req.get_header_value("Host"), port)) {
    refuse(res, 403,
           "this server answers only to 127.0.0.1:" + std::to_string(port) + " and localhost:" + std::to_string(port));
    return httplib::Server::HandlerResponse::Handled;
  }
  // Refused at once, not after the body was waited for.
  if (req.get_header_value<std::uint64_t>("Content-Length") > kMaxRequestBody) {
    refuse(res, 413, "a request's body is at most " + std::to_string(kMaxRequestBody) + " bytes");
    res.set_header("Connection", "close");
    return httplib::Server::HandlerResponse::Handled;
  }
  return httplib::Server::HandlerResponse::Unhandled;
}

void WebServer::Impl::accept(const httplib::Request &req, httplib::Response &res,
                             const std::function<std::variant<Input, Refusal>(std::string_view)> &parse) {
  // JSON only: a page of another site can send JSON here only after a
  // cross-origin preflight, which this server never grants, so it cannot
  // press the board's buttons or reset the run.
  if (req.get_header_value("Content-Type").rfind("application/json", 0) != 0)
    return refuse(res, 415, "the body must be application/json");
  auto parsed = parse(req.body);
  if (auto *refused = std::get_if<Refusal>(&parsed)) return refuse(res, refused->status, refused->reason);
  inputs.push(std::get<Input>(std::move(parsed)));
  res.status = 204;
}

bool WebServer::Impl::stream(Reader &reader, httplib::DataSink &sink) {
  std::string chunk;
  if (reader.first) chunk = kRetry;
  reader.first = false;
  EventBuffer::Batch batch;
  const bool open = events.read(reader.cursor, batch, kLinesPerMessage, kStreamPoll);
  if (stopping && open) return false;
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

void WebServer::Impl::open_stream(httplib::Response &res) {
  {
    std::lock_guard lock(streams_mutex);
    if (streams == kMaxStreams)
      return refuse(res, 503, "already " + std::to_string(kMaxStreams) + " pages follow this run");
    ++streams;
  }
  res.set_header("Cache-Control", "no-store");
  auto reader = std::make_shared<Reader>();
  res.set_chunked_content_provider(
      "text/event-stream", [this, reader](std::size_t, httplib::DataSink &sink) { return stream(*reader, sink); },
      [this](bool) {
        {
          std::lock_guard lock(streams_mutex);
          --streams;
        }
        stream_ended.notify_all();
      });
}

void WebServer::Impl::drain() {
  std::unique_lock lock(streams_mutex);
  stream_ended.wait_for(lock, kDrain, [this] { return streams == 0; });
}

void WebServer::Impl::routes() {
  server.set_pre_routing_handler(
      [this](const httplib::Request &req, httplib::Response &res) { return screen(req, res); });
  for (const PageFile &file : page_files()) {
    auto serve = [&file](const httplib::Request &, httplib::Response &res) {
      res.set_content(file.body.data(), file.body.size(), std::string(file.type).c_str());
    };
    server.Get(file.path == "/index.html" ? "/" : std::string(file.path), serve);
    // Where a browser looks for the page's icon unless told.
    if (file.path == "/favicon.svg") server.Get("/favicon.ico", serve);
  }
  server.Get("/board", [this](const httplib::Request &, httplib::Response &res) {
    res.set_content(board.json(), "application/json");
  });
  server.Get("/events", [this](const httplib::Request &, httplib::Response &res) { open_stream(res); });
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
  Server &server = impl_->server;
  server.set_payload_max_length(kMaxRequestBody);
  server.new_task_queue = [connections = impl_->connections] { return new SharedQueue(connections); };
  server.set_idle_interval(kListenPoll);
  // One request a connection: an idle kept-alive connection would hold a
  // thread, and one that a reset closes under a client's next request
  // loses that request; a new connection waits in the listener's queue.
  server.set_keep_alive_max_count(1);
  // The library's default shares the port with any other listener
  // (SO_REUSEPORT): a second run on the same port would then take half the
  // page's requests. Only reuse of a port whose last run has ended, so that
  // a reset finds its port again at once.
  server.set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  impl_->routes();
}

WebServer::~WebServer() { stop(); }

bool WebServer::start(std::uint16_t port, std::string &error) {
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
  run();
  return true;
}

bool WebServer::start_on(int sock, std::string &error) {
  int listening = 0;
  socklen_t size = sizeof listening;
  sockaddr_in address{};
  socklen_t address_size = sizeof address;
  if (getsockopt(sock, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) != 0 || !listening ||
      getsockname(sock, reinterpret_cast<sockaddr *>(&address), &address_size) != 0 || address.sin_family != AF_INET ||
      address.sin_addr.s_addr != htonl(INADDR_LOOPBACK)) {
    error = "the socket handed over (" + std::to_string(sock) + ") does not listen on 127.0.0.1";
    return false;
  }
  fcntl(sock, F_SETFD, FD_CLOEXEC);
  port_ = ntohs(address.sin_port);
  impl_->server.adopt(sock);
  run();
  return true;
}

void WebServer::run() {
  impl_->port = port_;
  ::listen(impl_->server.socket(), kBacklog);
  impl_->thread = std::thread([this] {
    impl_->server.listen_after_bind();
    impl_->listen_ended = true;
  });
  // A stop before the server runs would not reach it: wait for it to run.
  while (!impl_->server.is_running() && !impl_->listen_ended) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void WebServer::stop() {
  if (!impl_->thread.joinable()) return;
  impl_->stopping = true;
  impl_->server.stop();
  impl_->thread.join();
}

void WebServer::finish() {
  impl_->drain();
  stop();
}

int WebServer::release_listener() {
  if (!impl_->thread.joinable()) return -1;
  impl_->drain();
  // The listener goes on looking, at a pipe that never has a connection,
  // while the connections it has taken are answered: the socket's own wait
  // in its queue for the next run. Only then does the server stop.
  int never[2];
  if (pipe2(never, O_CLOEXEC) != 0) {
    stop();
    return -1;
  }
  const int sock = impl_->server.swap(never[0]);
  impl_->connections->wait_idle(kDrain);
  stop();  // closes never[0]
  close(never[1]);
  return sock;
}

}  // namespace sim::web

extern "C" std::unique_ptr<sim::web::PageServer> kx_make_page_server(sim::web::BoardDescription board,
                                                                     sim::web::EventBuffer &events,
                                                                     sim::web::InputQueue &inputs) {
  return std::make_unique<sim::web::WebServer>(std::move(board), events, inputs);
}
static_assert(std::is_same_v<decltype(kx_make_page_server), sim::web::MakePageServer>,
              "the entry is what the runner calls");
