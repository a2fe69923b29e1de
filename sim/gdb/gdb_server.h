// A server of gdb's remote serial protocol for a debug target: one client at
// a time on 127.0.0.1 (another that comes meanwhile is refused at once, with
// an error gdb prints), with each kernel task shown as a thread.
//
// The target runs only inside step and resume, so virtual time stands still
// while the client holds it stopped. While it runs, a watcher thread reads
// the client's socket: a 0x03 stops the target at the next block boundary.
// When the client leaves (a detach, or a dropped connection) the breakpoints
// it set are removed and the target either stays stopped until the next
// client or runs on, as the settings say; a client that comes while it runs
// on stops it. When the target reaches the run's end the client sees the
// program exit, with the run's status, and the serving ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "sim/arm/debug_target.h"
#include "sim/gdb/kernel_tasks.h"
#include "sim/gdb/packet.h"

namespace sim::gdb {

class GdbServer {
 public:
  struct Settings {
    std::uint16_t port = 0;  // 0: a free port (port() tells which)
    bool run_on_when_left = false;
    std::size_t packet_size = 4096;  // the longest packet body accepted
    // Polled while waiting and while the target runs: true ends the serving
    // (the process was asked to stop).
    std::function<bool()> abandon;
    // A line for the user: a client came, left or was refused.
    std::function<void(const std::string &)> note;
    // The run's exit status, told to the client when the run ends.
    std::function<int()> exit_status;
    // Called whenever the target has stopped (its outputs can catch up).
    std::function<void()> stopped;
  };

  enum class End {
    kKilled,     // the client killed the session
    kHalted,     // the target stopped for good while it ran on without a client
    kEnded,      // the target reached the run's end
    kAbandoned,  // Settings::abandon said so
    kFailed,     // the listening socket failed
  };

  GdbServer(DebugTarget &target, Settings settings);
  ~GdbServer();
  GdbServer(const GdbServer &) = delete;
  GdbServer &operator=(const GdbServer &) = delete;

  // Binds 127.0.0.1:port; false with a reason if it cannot.
  bool listen(std::string &error);
  std::uint16_t port() const { return port_; }

  // Serves clients one after another until one of the ends.
  End serve();

 private:
  struct Thread {
    std::uint32_t id;
    std::optional<Task> task;  // none: the context outside any task (main)
    bool live;                 // the core's registers are this thread's
  };
  enum class After { kStay, kLeave, kKill, kAbandon, kEnd };
  enum class WaitResult { kClient, kAbandoned, kFailed };

  WaitResult wait_for_client();
  // One client, until it leaves or kills the session.
  After session();
  After handle(const Incoming &in);
  After command(const std::string &body);
  // Replies to the packets that read or set registers (g G p P), select or
  // test a thread (H T), and to the queries (q).
  std::string register_packet(const std::string &body);
  std::string thread_packet(const std::string &body);
  std::string query(const std::string &body);
  void reply(const std::string &body);
  void send_raw(const std::string &bytes);
  // A client that comes while another is attached.
  void refuse_client() const;

  // Running the target with the watcher on the socket.
  StopReply run(bool step);
  void clear_client_state();

  // Threads.
  const std::vector<Thread> &threads();
  std::uint32_t thread_id(const Thread &t);
  const Thread *find_thread(std::uint32_t id);
  const Thread &live_thread();
  const Thread &selected_thread();
  std::string thread_list_xml();
  std::string extra_info(const Thread &t);

  // Registers of a thread, in the target's numbering; nothing: unavailable.
  std::optional<std::uint32_t> read_reg(const Thread &t, unsigned n);
  bool write_reg(const Thread &t, unsigned n, std::uint32_t v);
  std::string gdb_register_hex(const Thread &t, unsigned gdb_n);
  bool set_gdb_register(const Thread &t, unsigned gdb_n, const std::vector<std::uint8_t> &bytes);

  std::string stop_reply();
  std::string read_memory(const std::string &args);
  std::string write_memory(const std::string &args, bool binary);
  std::string breakpoint(const std::string &body);
  std::string xfer(const std::string &body);
  After resume_packet(const std::string &body);

  DebugTarget &target_;
  Settings settings_;
  int listen_fd_ = -1;
  int client_fd_ = -1;
  std::uint16_t port_ = 0;

  // Per client.
  PacketReader reader_;
  bool no_ack_ = false;
  std::string last_reply_;
  std::string pending_;  // bytes read but not yet handled
  bool client_gone_ = false;
  std::multiset<std::uint32_t> breakpoints_;  // a Z0 and a Z1 at one address count twice
  std::uint32_t selected_ = 0;                // Hg; 0: the live thread
  std::map<std::pair<std::uint32_t, std::uint16_t>, std::uint32_t> thread_ids_;  // see thread_id
  std::uint32_t next_thread_id_ = 1;

  // Per stop.
  int stop_signal_ = 5;
  std::optional<std::vector<Thread>> threads_;

  // Per image.
  bool layout_read_ = false;
  std::optional<KernelLayout> layout_;
};

}  // namespace sim::gdb
