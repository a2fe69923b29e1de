/*
 * Serves one gdb client at a time over a loopback TCP socket, turning remote protocol packets into
 * calls on the debug target. listen() has to succeed before serve(), which accepts a client, runs
 * session() until it leaves, clears what it set, and may let the board run on until the next.
 * Within a session, bytes pass from pending_ through the packet reader to handle(), which deals
 * with acknowledgements, and on to command(). Resuming goes through run(), which executes the
 * target on the calling thread while a watcher thread reads the sockets; bytes that came meanwhile
 * are put back in pending_ for session() to parse.
 */
#include "sim/gdb/gdb_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <thread>

#include "sim/gdb/registers.h"

namespace sim::gdb {

namespace {

constexpr int kPollMs = 50;  // how often a wait looks at Settings::abandon
constexpr int kSigInt = 2, kSigTrap = 5, kSigAbrt = 6;
// What a second client is told (gdb prints it as a "Remote failure reply"),
// and how long its connection is drained before it is closed.
constexpr const char *kBusy = "E.another gdb is attached to this board; one at a time";
constexpr auto kRefusalDrain = std::chrono::milliseconds(500);

// The result is kept in stop_signal_ and sent by stop_reply(): a finished step gives 5, so the
// client reads T05. An ended run also yields 5, but resume_packet() answers that with an exit
// packet instead.
int signal_of(StopReply r) {
  switch (r.kind) {
    case StopReply::kBreakpoint:
    case StopReply::kStep: return kSigTrap;
    case StopReply::kInterrupted: return kSigInt;
    case StopReply::kHalted: return kSigAbrt;
    case StopReply::kEnded: break;  // told as an exit, not a signal
  }
  return kSigTrap;
}

}  // namespace

// The reader takes its limit from settings_, since the parameter has been moved from; settings_
// must therefore stay declared ahead of reader_.
GdbServer::GdbServer(DebugTarget &target, Settings settings)
    : target_(target), settings_(std::move(settings)), reader_(settings_.packet_size) {}

GdbServer::~GdbServer() {
  if (client_fd_ >= 0) close(client_fd_);
  if (listen_fd_ >= 0) close(listen_fd_);
}

// On failure error is filled in and listen_fd_ is -1, which serve() answers with kFailed.
bool GdbServer::listen(std::string &error) {
  const std::string where = "127.0.0.1:" + std::to_string(settings_.port);
  // Non-blocking, so that an accept does not hang when the client seen by poll has gone before it
  // is taken.
  listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (listen_fd_ < 0) {
    error = "cannot open a socket: " + std::string(std::strerror(errno));
    return false;
  }
  // Lets a restarted server bind the port while connections of the last one are still in
  // TIME_WAIT.
  const int one = 1;
  setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(settings_.port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // never reachable from another machine
  socklen_t len = sizeof addr;
  // With port 0 the system picks a free port; getsockname() reads it back, so port_ holds the real
  // number.
  if (bind(listen_fd_, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(listen_fd_, 1) != 0 ||
      getsockname(listen_fd_, reinterpret_cast<sockaddr *>(&addr), &len) != 0) {
    error = "cannot listen on " + where + ": " + std::strerror(errno);
    close(listen_fd_);
    listen_fd_ = -1;
    return false;
  }
  port_ = ntohs(addr.sin_port);
  return true;
}

GdbServer::End GdbServer::serve() {
  if (listen_fd_ < 0) return End::kFailed;
  const auto abandoned = [&] { return settings_.abandon && settings_.abandon(); };
  const auto client_waiting = [&] {
    pollfd p{listen_fd_, POLLIN, 0};
    return poll(&p, 1, 0) > 0;
  };
  // False at first: the board waits, stopped, for its first client.
  bool running_on = false;
  for (;;) {
    if (running_on && !client_waiting()) {
      // There is no client now, so the watcher in run() stops the target when one connects, and
      // leaves it in the queue for the accept below.
      const StopReply r = run(false);
      if (abandoned()) return End::kAbandoned;
      if (r.kind == StopReply::kHalted) return End::kHalted;
      if (r.kind == StopReply::kEnded) return End::kEnded;
      // The newcomer is told of an interrupt, whatever signal run() recorded. If the target
      // stopped with no client waiting, the board stays stopped until one comes.
      if (client_waiting()) stop_signal_ = kSigInt;
      running_on = false;
    }
    if (!client_waiting()) {
      switch (wait_for_client()) {
        case WaitResult::kAbandoned: return End::kAbandoned;
        case WaitResult::kFailed: return End::kFailed;
        case WaitResult::kClient: break;
      }
    }
    client_fd_ = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    // running_on is not touched, so a board that was to run on is resumed by the next pass.
    if (client_fd_ < 0) continue;  // it went away again
    const int one = 1;
    // The protocol trades small packets that each wait for an answer; Nagle's algorithm would
    // delay them.
    setsockopt(client_fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (settings_.note) settings_.note("gdb: a client attached");
    const After after = session();
    const bool dropped = client_gone_;
    clear_client_state();
    if (after == After::kKill) return End::kKilled;
    if (after == After::kEnd) {
      if (settings_.note) settings_.note("gdb: the run reached its end; the client saw the program exit");
      return End::kEnded;
    }
    // After::kAbandon is recognised by asking again, so Settings::abandon must go on returning
    // true once it has.
    if (abandoned()) return End::kAbandoned;
    if (settings_.note)
      settings_.note(std::string(dropped ? "gdb: the client disconnected" : "gdb: the client detached") +
                     (settings_.run_on_when_left ? "; the board runs on" : "; the board stays stopped"));
    running_on = settings_.run_on_when_left;
  }
}

// Wakes every 50 ms without a client to ask Settings::abandon, which also wins over a client that
// arrives in the same wait.
GdbServer::WaitResult GdbServer::wait_for_client() {
  for (;;) {
    pollfd p{listen_fd_, POLLIN, 0};
    const int r = poll(&p, 1, kPollMs);
    if (settings_.abandon && settings_.abandon()) return WaitResult::kAbandoned;
    if (r < 0 && errno != EINTR) return WaitResult::kFailed;
    if (r > 0) return WaitResult::kClient;
  }
}

GdbServer::After GdbServer::session() {
  // Each client starts afresh: acknowledgements on, no reply to repeat, thread numbers from 1.
  // stop_signal_ is left alone, so that a first '?' tells why the board last stopped.
  reader_ = PacketReader(settings_.packet_size);
  no_ack_ = false;
  last_reply_.clear();
  pending_.clear();
  client_gone_ = false;
  selected_ = 0;
  threads_.reset();
  thread_ids_.clear();
  next_thread_id_ = 1;
  for (;;) {
    // A run while handling a packet may add the bytes that came meanwhile.
    for (std::size_t at = 0; at < pending_.size();) {
      // pending_ is indexed rather than iterated, because handle() can reach run(), whose append
      // may move the string's storage. The index moves on before the call, so a packet's last byte
      // counts as consumed.
      if (auto in = reader_.feed(pending_[at++])) {
        const After a = handle(*in);
        if (a != After::kStay) {
          pending_.erase(0, at);
          return a;
        }
      }
    }
    pending_.clear();
    // Looked at only after the buffer is drained: packets that arrived ahead of a disconnect are
    // still carried out.
    if (client_gone_) return After::kLeave;
    pollfd p[2] = {{client_fd_, POLLIN, 0}, {listen_fd_, POLLIN, 0}};
    const int r = poll(p, 2, kPollMs);
    if (settings_.abandon && settings_.abandon()) return After::kAbandon;
    if (r < 0 && errno != EINTR) return After::kLeave;
    if (r <= 0) continue;
    // The client first: one that left as the next came makes room for it.
    if (p[0].revents) {
      // Any event counts, a hang-up or an error too: recv() then returns 0 or fails, and the
      // session ends.
      char buf[4096];
      const ssize_t n = recv(client_fd_, buf, sizeof buf, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        client_gone_ = true;
        return After::kLeave;
      }
      pending_.append(buf, static_cast<std::size_t>(n));
    }
    if (p[1].revents) refuse_client();
  }
}

// The copy into a set drops repeats, so an address the client inserted twice is cleared in the
// target once.
void GdbServer::clear_client_state() {
  // The breakpoints go first: once the client sees the connection close,
  // the target is as the next client will find it.
  for (std::uint32_t addr : std::set<std::uint32_t>(breakpoints_.begin(), breakpoints_.end()))
    target_.set_breakpoint(addr, false);
  breakpoints_.clear();
  pending_.clear();
  if (client_fd_ >= 0) close(client_fd_);
  client_fd_ = -1;
}

// Sends the rest after a partial send. A failure only sets client_gone_; session() and
// resume_packet() look at it later, so callers need not check. MSG_NOSIGNAL keeps a closed
// connection from raising SIGPIPE.
void GdbServer::send_raw(const std::string &bytes) {
  std::size_t done = 0;
  while (done < bytes.size() && !client_gone_) {
    const ssize_t n = send(client_fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      client_gone_ = true;
      return;
    }
    done += static_cast<std::size_t>(n);
  }
}

// gdb reads the refusal as the reply to its first packet, prints it, and
// then finds the connection closed. What it sent meanwhile is read before
// the close, so that a reset does not overtake the refusal.
void GdbServer::refuse_client() const {
  // During a run this is called on the watcher thread, so Settings::note can be called from there
  // too.
  const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return;
  // A new connection starts with acknowledgements on, so its first packet needs a '+' ahead of the
  // reply.
  std::string refusal(1, '+');
  refusal += frame(kBusy);
  (void)!send(fd, refusal.data(), refusal.size(), MSG_NOSIGNAL);
  // Ends only the sending side: the client sees the end of the stream after the refusal, while its
  // own bytes can still be read.
  shutdown(fd, SHUT_WR);
  // One deadline covers the whole drain. After 300 ms of reading, the next poll waits at most 200
  // ms, so a client that keeps sending cannot hold up the attached one for long.
  const auto until = std::chrono::steady_clock::now() + kRefusalDrain;
  for (char buf[512];;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    pollfd p{fd, POLLIN, 0};
    if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    if (recv(fd, buf, sizeof buf, 0) <= 0) break;
  }
  close(fd);
  if (settings_.note) settings_.note("gdb: another client was refused; one is attached");
}

// The framed reply is kept for handle() to send again on a NAK. Bare acknowledgements go through
// send_raw() and do not replace it.
void GdbServer::reply(const std::string &body) {
  last_reply_ = frame(body);
  send_raw(last_reply_);
}

GdbServer::After GdbServer::handle(const Incoming &in) {
  switch (in.kind) {
    case Incoming::kAck: return After::kStay;
    case Incoming::kNak:
      if (!no_ack_ && !last_reply_.empty()) send_raw(last_reply_);
      return After::kStay;
    case Incoming::kInterrupt: return After::kStay;  // the target is stopped already
    case Incoming::kBadChecksum:
      // With acknowledgements the client sends it again; without, it waits
      // for a reply.
      if (no_ack_)
        reply(kErrMalformed);
      else
        send_raw("-");
      return After::kStay;
    case Incoming::kOversized:
      // Acknowledged although it is refused: a '-' would only bring the same oversized packet
      // again.
      if (!no_ack_) send_raw("+");
      reply(kErrTooLong);
      return After::kStay;
    case Incoming::kPacket:
      // The acknowledgement goes out before the command is carried out, since a continue may not
      // reply for a long time and the client would send the packet again.
      if (!no_ack_) send_raw("+");
      return command(in.body);
  }
  return After::kStay;
}

// An empty reply is the protocol's way to say a packet is not supported; gdb then falls back or
// does without.
GdbServer::After GdbServer::command(const std::string &body) {
  if (body.empty()) {
    reply("");
    return After::kStay;
  }
  const std::string_view args = std::string_view(body).substr(1);
  switch (body[0]) {
    case '?': reply(stop_reply()); return After::kStay;
    case 'g':
    case 'G':
    case 'p':
    case 'P': reply(register_packet(body)); return After::kStay;
    case 'm': reply(read_memory(std::string(args))); return After::kStay;
    case 'M':
    case 'X': reply(write_memory(std::string(args), body[0] == 'X')); return After::kStay;
    case 'Z':
    case 'z': reply(breakpoint(body)); return After::kStay;
    case 'c':
    case 's':
    case 'C':
    case 'S': return resume_packet(body);
    case 'H':
    case 'T': reply(thread_packet(body)); return After::kStay;
    // The reply is sent here because the connection is closed once the session returns.
    case 'D': reply("OK"); return After::kLeave;
    case 'k': return After::kKill;
    case 'v':
      if (body == "vCont?") {
        reply("vCont;c;C;s;S");
        return After::kStay;
      }
      if (starts_with(body, "vCont;")) return resume_packet(body);
      if (starts_with(body, "vKill")) {
        reply("OK");
        return After::kKill;
      }
      reply("");
      return After::kStay;
    case 'Q':
      if (body == "QStartNoAckMode") {
        reply("OK");
        // The client may still acknowledge this OK; handle() ignores a '+' in either mode.
        no_ack_ = true;
        return After::kStay;
      }
      reply("");
      return After::kStay;
    case 'q': reply(query(body)); return After::kStay;
    default: reply(""); return After::kStay;
  }
}

// Signal 5 with live thread 2 gives "T05thread:2;". Both numbers are hexadecimal.
std::string GdbServer::stop_reply() {
  char buf[48];
  std::snprintf(buf, sizeof buf, "T%02xthread:%x;", stop_signal_, live_thread().id);
  return buf;
}

std::string GdbServer::read_memory(const std::string &args) {
  std::uint32_t addr = 0, len = 0;
  if (!parse_addr_len(args, addr, len)) return kErrMalformed;
  // A reply may hold fewer bytes than asked: as many as fit a packet, and
  // of those as many as can be read from the start.
  len = std::min<std::uint32_t>(len, static_cast<std::uint32_t>(settings_.packet_size / 2));
  if (len == 0) return "";
  std::vector<std::uint8_t> buf(len);
  // Halves the length until a read succeeds. If 256 bytes are asked for and 100 can be read, 256
  // and 128 fail and 64 are returned; the client asks for the rest itself.
  for (std::uint32_t n = len; n > 0; n /= 2)
    if (target_.read_memory(addr, buf.data(), n)) return to_hex(buf.data(), n);
  return kErrMemory;
}

std::string GdbServer::write_memory(const std::string &args, bool binary) {
  const auto colon = args.find(':');
  std::uint32_t addr = 0, len = 0;
  if (colon == std::string::npos || !parse_addr_len(std::string_view(args).substr(0, colon), addr, len))
    return kErrMalformed;
  const std::string_view data = std::string_view(args).substr(colon + 1);
  const auto bytes = binary ? unescape_binary(data) : parse_hex_bytes(data);
  // The length counts decoded bytes. A mismatch refuses the whole packet, so nothing is written
  // from a damaged one.
  if (!bytes || bytes->size() != len) return kErrMalformed;
  // gdb sends an empty X packet to find out whether binary writes are supported, so it must
  // succeed without touching the target.
  if (len == 0) return "OK";
  // The write may change what threads_ was built from, so it is dropped first, whether or not the
  // write succeeds.
  threads_.reset();
  return target_.write_memory(addr, bytes->data(), bytes->size()) ? "OK" : kErrMemory;
}

std::string GdbServer::breakpoint(const std::string &body) {
  // "Z0,ADDR,KIND": software (0) and hardware (1) breakpoints are the same
  // here; watchpoints are not served.
  const bool insert = body[0] == 'Z';
  if (body.size() < 2 || (body[1] != '0' && body[1] != '1')) return "";
  if (body.size() < 3 || body[2] != ',') return kErrMalformed;
  std::string_view rest = std::string_view(body).substr(3);
  rest = rest.substr(0, rest.find(';'));  // conditions, never asked for
  std::uint32_t addr = 0, kind = 0;
  if (!parse_addr_len(rest, addr, kind)) return kErrMalformed;
  if (insert) {
    // breakpoints_ keeps an entry for each insert, but the target hears only of the first insert
    // and the last removal. After two inserts at one address, one removal leaves the breakpoint
    // set.
    if (!breakpoints_.count(addr)) target_.set_breakpoint(addr, true);
    breakpoints_.insert(addr);
  } else if (const auto it = breakpoints_.find(addr); it != breakpoints_.end()) {
    breakpoints_.erase(it);
    if (!breakpoints_.count(addr)) target_.set_breakpoint(addr, false);
  }
  return "OK";
}

// The packet is parsed in full before the target is touched, so a malformed one neither moves the
// program counter nor runs anything. Signal numbers in C and S are checked and then ignored.
GdbServer::After GdbServer::resume_packet(const std::string &body) {
  bool step = false;
  std::optional<std::uint32_t> addr;
  bool ok = true;
  const char k = body[0];
  if (k == 'c' || k == 's') {
    step = k == 's';
    if (body.size() > 1) ok = (addr = parse_number(std::string_view(body).substr(1))).has_value();
  } else if (k == 'C' || k == 'S') {
    step = k == 'S';
    const std::string_view rest = std::string_view(body).substr(1);
    const auto semi = rest.find(';');
    // "C05;8000" splits at the semicolon into signal 05, which must have two digits, and the
    // address to resume at.
    ok = parse_number(rest.substr(0, semi)).has_value() && rest.substr(0, semi).size() == 2;
    if (ok && semi != std::string_view::npos) ok = (addr = parse_number(rest.substr(semi + 1))).has_value();
  } else {
    // "vCont;ACTION[:TID]...": one core, so any step steps it and anything
    // else runs it.
    std::string_view rest = std::string_view(body).substr(6);
    bool any = false;
    // "vCont;s:1;c" steps: the s sets step and the later c does not clear it.
    while (ok && !rest.empty()) {
      const auto semi = rest.find(';');
      std::string_view action = rest.substr(0, semi);
      rest = semi == std::string_view::npos ? std::string_view() : rest.substr(semi + 1);
      const auto colon = action.find(':');
      if (colon != std::string_view::npos) {
        ok = parse_thread_id(action.substr(colon + 1)).has_value();
        action = action.substr(0, colon);
      }
      if (action.empty()) {
        ok = false;
      } else if (action == "c" || action == "s") {
        step = step || action == "s";
        any = true;
      } else if ((action[0] == 'C' || action[0] == 'S') && action.size() == 3 && parse_number(action.substr(1))) {
        step = step || action[0] == 'S';
        any = true;
      } else {
        ok = false;
      }
    }
    // Refuses "vCont;" with no action after it.
    ok = ok && any;
  }
  if (!ok) {
    reply(kErrMalformed);
    return After::kStay;
  }
  if (addr) target_.write_register(reg::kPc, *addr);
  if (run(step).kind == StopReply::kEnded) {
    // "W": the program exited, with the run's status.
    char exited[8];
    // Only the low byte fits the two digits: a status of 0x102 is sent as W02.
    std::snprintf(exited, sizeof exited, "W%02x", settings_.exit_status ? settings_.exit_status() & 0xFF : 0);
    reply(exited);
    return After::kEnd;
  }
  // From here the order matters: with the client gone there is nobody to answer, and an abandoned
  // run ends the session without a stop reply.
  if (client_gone_) return After::kLeave;
  if (settings_.abandon && settings_.abandon()) return After::kAbandon;
  reply(stop_reply());
  return After::kStay;
}

// Blocks until the target stops. Both a client's resume and the run between clients come through
// here; client_fd_ tells the watcher which it is.
StopReply GdbServer::run(bool step) {
  threads_.reset();
  selected_ = 0;
  // Every way out passes through this, so stop_signal_ is current before Settings::stopped is
  // called.
  const auto stopped = [&](StopReply r) {
    stop_signal_ = signal_of(r);
    if (settings_.stopped) settings_.stopped();
    return r;
  };
  // A single step gets no watcher and is not interrupted.
  if (step) return stopped(target_.step());
  int wake[2];
  if (pipe2(wake, O_CLOEXEC) != 0) {
    // No watcher: only Settings::abandon can stop the run.
    return stopped(target_.resume([&] { return settings_.abandon && settings_.abandon(); }));
  }
  // Only the flag is shared while both threads run, and relaxed loads are enough because nothing
  // else is read on the strength of it. arrived and gone belong to the watcher until the join.
  std::atomic<bool> stop{false};
  std::string arrived;
  bool gone = client_gone_;
  std::thread watcher([&] {
    bool on_client = client_fd_ >= 0 && !gone;
    for (;;) {
      // With a client, a newcomer on the listening socket is refused.
      pollfd p[3] = {{on_client ? client_fd_ : listen_fd_, POLLIN, 0},
                     {wake[0], POLLIN, 0},
                     {on_client ? listen_fd_ : -1, POLLIN, 0}};
      if (poll(p, 3, -1) < 0) {
        if (errno == EINTR) continue;
        stop = true;
        return;
      }
      // The pipe comes first: once the target has stopped, bytes still in the socket are left for
      // session() to read.
      if (p[1].revents) return;
      if (!p[0].revents) {
        if (p[2].revents) refuse_client();
        continue;
      }
      if (!on_client) {
        stop = true;  // a client came
        return;
      }
      char buf[512];
      const ssize_t n = recv(client_fd_, buf, sizeof buf, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        gone = true;
        // Without running on, losing the client stops the target.
        if (!settings_.run_on_when_left) {
          stop = true;
          return;
        }
        on_client = false;  // run on, and stop for the next client
        continue;
      }
      bool interrupt = false;
      // A 0x03 is taken out as the interrupt; the bytes around it are kept in order.
      for (ssize_t i = 0; i < n; ++i) {
        if (buf[i] == '\x03')
          interrupt = true;
        else
          arrived += buf[i];
      }
      if (interrupt) {
        stop = true;
        return;
      }
      if (p[2].revents) refuse_client();
    }
  });
  const StopReply r = target_.resume(
      [&] { return stop.load(std::memory_order_relaxed) || (settings_.abandon && settings_.abandon()); });
  // The empty string still supplies one byte, its terminator. If the watcher has already returned
  // the byte goes unread, but the pipe is still open, so the write does no harm.
  while (write(wake[1], "", 1) < 0 && errno == EINTR) {
  }
  // The join must come before the pipe is closed under the watcher's poll, and before gone and
  // arrived are read.
  watcher.join();
  close(wake[0]);
  close(wake[1]);
  client_gone_ = gone;
  pending_ += arrived;
  return stopped(r);
}

}  // namespace sim::gdb
