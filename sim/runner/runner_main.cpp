// The process's main for a host-compiled image: builds the board, applies
// the options, runs the image from reset and writes what happened.
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "seam/image.h"
#include "sim/boards/board.h"
#include "sim/runner/options.h"
#include "sim/runner/outputs.h"

extern "C" const seam::VectorEntry g_pfnVectors[];

namespace {

using namespace sim;
using namespace sim::runner;

constexpr Time kDefaultDuration = from_ms(10000);

std::unique_ptr<Board> make_board() {
#if defined(KX_BOARD_KX4420)
  return make_kx4420_eval();
#else
  return make_kx5810_eval();
#endif
}

int fail(const std::string &problem) {
  std::fprintf(stderr, "kx sim: %s\n", problem.c_str());
  return 2;
}

// Puts the terminal in single-key mode for the realtime run, restores it after.
class RawTerminal {
 public:
  RawTerminal() {
    active_ = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved_) == 0;
    if (!active_) return;
    termios raw = saved_;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  }
  ~RawTerminal() {
    if (active_) tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
  }
  // The next key pressed, or 0.
  int key() {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    char c = 0;
    if (poll(&p, 1, 0) > 0 && read(STDIN_FILENO, &c, 1) == 1) return c;
    return 0;
  }

 private:
  termios saved_{};
  bool active_ = false;
};

void run_realtime(Board &board, Time end) {
  Machine &m = board.machine();
  RawTerminal terminal;
  std::vector<std::unique_ptr<Event>> releases;
  const auto start = std::chrono::steady_clock::now();
  const Time t0 = m.now();
  constexpr Time kSlice = from_ms(5);
  while (m.now() < end) {
    const int key = terminal.key();
    if (key == 'q') break;
    if (key == '1' || key == '2') {
      const std::string button = key == '1' ? "SW1" : "SW2";
      board.press(button, true);
      auto &release = releases.emplace_back(std::make_unique<Event>([&board, button] { board.press(button, false); }));
      m.scheduler().arm(*release, m.now() + from_ms(50));
    }
    m.run_until(std::min(end, m.now() + kSlice));
    std::this_thread::sleep_until(start + std::chrono::nanoseconds(to_ns(m.now() - t0)));
  }
}

}  // namespace

int main(int argc, char **argv) {
  std::string error;
  const auto options = parse_options(argc, argv, error);
  if (!options) return fail(error);
  if (options->help) {
    std::fputs(usage(), stdout);
    return 0;
  }

  auto board = make_board();
  board->install_rom(kx_rom_routines, kx_rom_routine_count);
  for (const Press &p : options->presses)
    if (!board->has_button(p.button)) return fail("--press: the " + std::string(board->name()) + " board has no " + p.button);
  for (const AnalogInput &in : options->inputs)
    if (in.channel >= board->analog_inputs())
      return fail("--ain: the " + std::string(board->name()) + " board has no analog input " + std::to_string(in.channel));

  struct Closer {
    void operator()(std::FILE *f) const { std::fclose(f); }
  };
  std::unique_ptr<std::FILE, Closer> console, trace, vcd;
  if (!options->console_file.empty() && !(console.reset(open_output(options->console_file, error)), console))
    return fail("--console: " + error);
  if (!options->trace_file.empty() && !(trace.reset(open_output(options->trace_file, error)), trace))
    return fail("--trace: " + error);
  if (!options->vcd_file.empty() && !(vcd.reset(open_output(options->vcd_file, error)), vcd))
    return fail("--vcd: " + error);

  Machine &m = board->machine();
  std::unique_ptr<TraceWriter> trace_writer;
  std::unique_ptr<ConsoleWriter> console_writer;
  std::unique_ptr<VcdWriter> vcd_writer;
  std::unique_ptr<PersonView> person;
  if (trace) m.add_listener(*(trace_writer = std::make_unique<TraceWriter>(trace.get())));
  if (console) m.add_listener(*(console_writer = std::make_unique<ConsoleWriter>(console.get())));
  if (vcd) m.add_listener(*(vcd_writer = std::make_unique<VcdWriter>(vcd.get())));
  if (!options->quiet) m.add_listener(*(person = std::make_unique<PersonView>(stdout, board->led_pins(), board->led_names())));

  for (const AnalogInput &in : options->inputs) board->set_analog_input(in.channel, in.volts);
  board->set_bounce(options->bounce);
  std::vector<std::unique_ptr<Event>> presses;
  for (const Press &p : options->presses) {
    Board *b = board.get();
    const std::string button = p.button;
    m.scheduler().arm(*presses.emplace_back(std::make_unique<Event>([b, button] { b->press(button, true); })), p.at);
    m.scheduler().arm(*presses.emplace_back(std::make_unique<Event>([b, button] { b->press(button, false); })),
                      p.at + p.hold);
  }

  m.set_vectors(reinterpret_cast<const Handler *>(g_pfnVectors), board->vector_count());
  const Time end = options->duration.value_or(options->realtime ? kNever : kDefaultDuration);
  const auto wall_start = std::chrono::steady_clock::now();
  if (options->realtime)
    run_realtime(*board, end);
  else
    m.run_until(end);
  const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - wall_start;

  if (person) person->finish();
  if (trace_writer) trace_writer->end(m.now());
  if (vcd_writer) vcd_writer->finish(m.now());
  if (options->speed) {
    std::string image = argv[0];
    image = image.substr(image.find_last_of('/') + 1);
    std::printf("sim.%s.speed: %.0f virtual-s/wall-s\n", image.c_str(), to_ns(m.now()) / 1e9 / wall.count());
  }
  std::fflush(stdout);
  return 0;
}
