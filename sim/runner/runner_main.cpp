// The process's main for a host-compiled image: builds the board, applies
// the options, runs the image from reset and writes what happened.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>

#include "seam/image.h"
#include "sim/boards/board.h"
#include "sim/machine/host_core.h"
#include "sim/runner/debug_server.h"
#include "sim/runner/exit_status.h"
#include "sim/runner/image_console.h"
#include "sim/runner/kernel_view.h"
#include "sim/runner/modules.h"
#include "sim/runner/options.h"
#include "sim/runner/outputs.h"
#include "sim/runner/run_loop.h"
#include "sim/runner/scenario.h"
#include "sim/runner/stack_report.h"
#include "sim/runner/verdict.h"
#include "sim/web/board_description.h"
#include "sim/web/event_stream.h"
#include "sim/web/inputs.h"
#include "sim/web/kernel_feed.h"

extern "C" const seam::VectorEntry g_pfnVectors[];

namespace {

using namespace sim;
using namespace sim::runner;

// The page's stream: the lines it keeps for a page that (re)connects.
constexpr std::size_t kWebLines = 200'000;

std::unique_ptr<Board> make_board() {
#if defined(KX_BOARD_KX4420)
  return make_kx4420_eval();
#else
  return make_kx5810_eval();
#endif
}

// The image's name: the program's file name.
std::string image_name(const char *argv0) {
  std::string image = argv0;
  return image.substr(image.find_last_of('/') + 1);
}

int fail(const std::string &problem) {
  std::fprintf(stderr, "kx sim: %s\n", problem.c_str());
  return exit_status::kUsage;
}

// A reset from the page: the same command from power-on, in a new process
// (the host-compiled firmware's state lives in this one), serving on the
// same listening socket, handed over in kListenerVariable, so that a page
// that connects in between waits rather than is refused. Every output is
// complete and closed before; the new run writes them afresh.
constexpr const char *kListenerVariable = "KX_SIM_WEB_LISTENER";

[[noreturn]] void restart(int argc, char **argv, std::uint16_t port, int listener) {
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--web") {
      if (i + 1 < argc && !is_option_word(argv[i + 1])) ++i;
      continue;
    }
    args.push_back(arg);
  }
  args.push_back("--web");
  args.push_back(std::to_string(port));
  std::vector<char *> exec_argv;
  for (std::string &a : args) exec_argv.push_back(a.data());
  exec_argv.push_back(nullptr);
  // No socket or file of this run passes to the next but the listener.
  close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
  if (listener >= 0 && fcntl(listener, F_SETFD, 0) == 0) setenv(kListenerVariable, std::to_string(listener).c_str(), 1);
  std::fflush(nullptr);
  execv("/proc/self/exe", exec_argv.data());
  std::fprintf(stderr, "kx sim: cannot restart for the reset: %s\n", std::strerror(errno));
  std::exit(exit_status::kUsage);
}

// The options the board itself refuses: a button or an analog input it
// does not have.
std::optional<std::string> refused_by(const Board &board, const Options &options) {
  for (const Press &p : options.presses)
    if (!board.has_button(p.button)) return p.from + ": the " + std::string(board.name()) + " board has no " + p.button;
  for (const AnalogInput &in : options.inputs)
    if (in.channel >= board.analog_inputs())
      return "--ain: the " + std::string(board.name()) + " board has no analog input " + std::to_string(in.channel);
  return std::nullopt;
}

// The page: its server runs on threads of its own and meets the board
// only through the event buffer and the input queue.
struct Page {
  std::unique_ptr<web::EventBuffer> events;
  std::unique_ptr<web::EventStream> stream;
  web::InputQueue inputs;
  std::unique_ptr<web::PageServer> server;
  std::unique_ptr<web::KernelFeed> kernel;  // the kernel panel's events
};

// How often the kernel panel's stack margins are read.
constexpr Time kWebMarginsEvery = from_ms(100);

// The task stacks, for the panel: the bytes of each that the run has not
// touched yet; the target's on the arm core, else the host's.
web::KernelFeed::MarginReader stack_margins(DebugTarget *debug) {
  return [debug] {
    std::string why;
    std::vector<std::pair<std::string, std::uint32_t>> margins;
    for (const StackUse &s : debug ? read_stacks(*debug, why) : read_host_stacks())
      if (!s.name.empty()) margins.emplace_back(s.name, s.margin);
    return margins;
  };
}

// Serves the page on the port asked for, or on the listener a reset
// handed over.
bool start_page(Page &page, Board &board, const Options &options, const char *argv0, std::string &error) {
  web::BoardDescription description = web::describe(board, image_name(argv0), image_uses_console());
  page.events = std::make_unique<web::EventBuffer>(kWebLines);
  page.stream = std::make_unique<web::EventStream>(*page.events, description.chart_pins, kWebPinGap);
  page.kernel = std::make_unique<web::KernelFeed>(*page.stream, kWebPinGap);
  page.server = load_page_server(std::move(description), *page.events, page.inputs, error);
  if (!page.server) return false;
  const char *handed = std::getenv(kListenerVariable);
  const int listener = handed ? std::atoi(handed) : -1;
  unsetenv(kListenerVariable);
  return listener > 2 ? page.server->start_on(listener, error) : page.server->start(*options.web_port, error);
}

// What the run writes: the verdict, each output file's writer and the
// person's view, each a listener of the machine.
struct Writers {
  explicit Writers(Machine &m) : verdict(m) {}
  Verdict verdict;
  std::unique_ptr<TraceWriter> trace;
  std::unique_ptr<ConsoleWriter> console;
  std::unique_ptr<VcdWriter> vcd;
  std::unique_ptr<PersonView> person;
};

void add_writers(Writers &w, Board &board, const Options &options, const std::vector<OutputRequest> &requests,
                 const std::vector<std::unique_ptr<OutputFile>> &files, OutputFile &screen) {
  auto file_for = [&](const std::string &option) -> OutputFile * {
    for (std::size_t i = 0; i < requests.size(); ++i)
      if (requests[i].option == option) return files[i].get();
    return nullptr;
  };
  Machine &m = board.machine();
  m.add_listener(w.verdict);
  if (OutputFile *f = file_for("--trace")) m.add_listener(*(w.trace = std::make_unique<TraceWriter>(*f)));
  if (OutputFile *f = file_for("--console")) m.add_listener(*(w.console = std::make_unique<ConsoleWriter>(*f)));
  if (OutputFile *f = file_for("--vcd"))
    m.add_listener(*(w.vcd = std::make_unique<VcdWriter>(*f, board.pins(), board.buttons(), board.analog_inputs())));
  if (!options.quiet)
    m.add_listener(
        *(w.person = std::make_unique<PersonView>(screen, board.led_pins(), board.led_names(), isatty(STDOUT_FILENO))));
}

// The inputs of the command line: the analog inputs at reset, the
// buttons' bounce and the presses, each an event at its time.
void apply_inputs(Board &board, const Options &options, std::vector<std::unique_ptr<Event>> &presses) {
  Machine &m = board.machine();
  for (const AnalogInput &in : options.inputs) board.set_analog_signal(in.channel, in.signal);
  board.set_bounce(options.bounce);
  for (const Press &p : options.presses) {
    Board *b = &board;
    const std::string button = p.button;
    // A script may make one edge bounce; --bounce makes every edge bounce.
    auto edge = [b, button, all = options.bounce](bool down, bool bounce) {
      return std::make_unique<Event>([=] {
        b->set_bounce(all || bounce);
        b->press(button, down);
        b->set_bounce(all);
      });
    };
    m.scheduler().arm(*presses.emplace_back(edge(true, p.bounce_down)), p.at);
    if (p.hold != kNever - p.at) m.scheduler().arm(*presses.emplace_back(edge(false, p.bounce_up)), p.at + p.hold);
  }
}

// The core that runs the image: the host core with the host-compiled
// firmware's own table, or the exact target image on the arm core with the
// debugger's access to it.
struct Cores {
  std::unique_ptr<HostCore> host;
  std::unique_ptr<ArmRun> core;
  DebugTarget *debug = nullptr;
};

// Nothing on a problem.
std::optional<std::string> start_core(Board &board, const Options &options, const char *argv0, Cores &arm) {
  Machine &m = board.machine();
  if (options.core != "arm") {
    arm.host = std::make_unique<HostCore>(m);
    arm.host->set_vectors(reinterpret_cast<const Handler *>(g_pfnVectors), board.vector_count());
    arm.host->set_step_polls(options.step_polls);
    return std::nullopt;
  }
  const std::string elf =
      options.elf_file.empty() ? std::string(KX_TARGET_BUILD_DIR) + "/" + image_name(argv0) + ".elf" : options.elf_file;
  const std::string rom = std::string(KX_TARGET_BUILD_DIR) + "/rom/kx_rom.elf";
  const PartTable &part = board.part();
  const ArmMemory memory{part.flash_bytes, part.sram_bytes, part.rom};
  std::string problem;
  arm.core = load_arm_core(m, memory, elf, std::filesystem::exists(rom) ? rom : std::string(), problem);
  if (!arm.core) return "--core arm: " + problem;
  arm.core->set_step_polls(options.step_polls);
  arm.debug = &arm.core->debug();
  return std::nullopt;
}

// The coverage of what ran, into its file (opened with the others).
void write_coverage(ArmRun &core, const BlockCounts &counts, std::vector<std::unique_ptr<OutputFile>> &files,
                    const std::vector<OutputRequest> &requests) {
  std::string why;
  const std::string text = core.lcov_tracefile(counts, why);
  if (!why.empty()) std::fprintf(stderr, "kx sim: --coverage: %s\n", why.c_str());
  for (std::size_t i = 0; i < requests.size(); ++i)
    if (requests[i].option == "--coverage") files[i]->write(text);
}

// gdb runs the board: it stays stopped at reset until gdb lets it go, and
// the run ends at its end as any other. At each stop the view shows all
// the board did before it, as a serial terminal would.
std::optional<Ending> serve_debugger(DebugTarget &arm, const Options &options, Writers &w, std::string &error) {
  arm.end_at(run_end(options));
  DebugHooks hooks;
  hooks.exit_status = [&w] { return w.verdict.status(); };
  hooks.stopped = [&w] {
    if (w.person) w.person->stopped_here();
  };
  const DebugEnding served = serve_gdb(
      arm, *options.gdb_port, options.gdb_run_on, [] { return stop_signal() != 0; }, error, options.gdb_port_file,
      hooks);
  if (served == DebugEnding::kFailed) return std::nullopt;
  return served == DebugEnding::kInterrupted ? Ending::kSignal : Ending::kEnd;
}

// The exit status of the run, with its reasons on stderr.
int run_status(const Writers &w, Ending ending, bool step_failed, bool written, bool resetting, Time now,
               const std::vector<OutputFile *> &all) {
  int status = exit_status::kOk;
  if (!resetting) {
    status = w.verdict.report();
    if (status == exit_status::kOk && step_failed) status = exit_status::kStepFailed;
  }
  if (ending == Ending::kSignal) {
    std::fprintf(stderr, "kx sim: interrupted at %s; the outputs end there\n", when(now).c_str());
    status = exit_status::interrupted(stop_signal());
  }
  if (!written) {
    for (OutputFile *f : all)
      if (f->failed()) std::fprintf(stderr, "kx sim: %s\n", f->problem().c_str());
    if (ending == Ending::kOutputFailed) std::fprintf(stderr, "kx sim: the run stopped at %s\n", when(now).c_str());
    status = exit_status::kOutputFailed;
  }
  return status;
}

}  // namespace

int main(int argc, char **argv) {
  std::string error;
  const auto options = parse_options(argc, argv, error);
  if (!options) return fail(error);
  if (options->help) {
    std::fputs(usage().c_str(), stdout);
    return exit_status::kOk;
  }

  auto board = make_board();
  board->install_rom(kx_rom_routines, kx_rom_routine_count);
  if (const auto refused = refused_by(*board, *options)) return fail(*refused);
  std::optional<Scenario> scenario;
  if (!options->scenario_file.empty() && !(scenario = load_scenario(options->scenario_file, *board, error)))
    return fail(error);
  // The page's port is taken before any output is touched: a port in use
  // leaves every file as it was.
  Page page;
  if (options->web_port && !start_page(page, *board, *options, argv[0], error)) return fail("--web: " + error);

  std::vector<OutputRequest> requests;
  if (!options->console_file.empty()) requests.push_back({"--console", options->console_file});
  if (!options->trace_file.empty()) requests.push_back({"--trace", options->trace_file});
  if (!options->vcd_file.empty()) requests.push_back({"--vcd", options->vcd_file});
  if (!options->coverage_file.empty()) requests.push_back({"--coverage", options->coverage_file});
  KernelViewSetup kernel(*options, scenario && uses_kernel(*scenario), page.kernel.get());
  const auto *vectors = reinterpret_cast<const Handler *>(g_pfnVectors);
  if (const auto problem = kernel.before_outputs(*board, vectors, requests)) return fail(*problem);
  // The exact image is loaded before any output is touched too.
  Cores arm;
  if (const auto problem = start_core(*board, *options, argv[0], arm)) return fail(*problem);
  auto files = open_outputs(requests, error);
  if (!files) return kernel.outputs_refused(), fail(error);
  OutputFile screen(STDOUT_FILENO, "the standard output", false);
  std::vector<OutputFile *> all{&screen};
  for (auto &f : *files) all.push_back(f.get());

  Machine &m = board->machine();
  Writers w(m);
  add_writers(w, *board, *options, requests, *files, screen);
  // Before the inputs are set: the page's snapshot tells them.
  if (page.stream) m.add_listener(*page.stream);
  std::vector<std::unique_ptr<Event>> presses;
  apply_inputs(*board, *options, presses);
  if (arm.debug) w.verdict.name_overflowed_task_with([debug = arm.debug] { return running_task_name(*debug); });
  if (const auto problem = kernel.start(*board, arm.core.get(), requests, *files)) return fail(*problem);
  if (page.kernel) page.kernel->read_margins_with(stack_margins(arm.debug), kWebMarginsEvery, arm.core ? "" : "x86-64");
  BlockCounts counts;
  if (arm.core && !options->coverage_file.empty()) arm.core->count_blocks(counts);
  if (page.server) std::fprintf(stderr, "kx sim: the board's page is at http://127.0.0.1:%u/\n", page.server->port());

  catch_signals();
  const auto wall_start = std::chrono::steady_clock::now();
  bool step_failed = false;
  Ending ending;
  if (options->gdb_port) {
    const auto served = serve_debugger(*arm.debug, *options, w, error);
    if (!served) return fail("--gdb: " + error);
    ending = *served;
  } else if (page.stream) {
    ending = run_web(*board, run_end(*options), w.person.get(), all, *page.stream, page.inputs);
  } else {
    kview::Recorder *recorder = kernel.view() ? &kernel.view()->recorder() : nullptr;
    ending = scenario ? run_steps(*board, *scenario, options->quiet, w.person.get(), all, recorder, step_failed)
                      : run(*board, run_end(*options), options->realtime, w.person.get(), all);
  }
  const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - wall_start;

  // Every output complete, whatever ended the run.
  if (w.person) w.person->finish();
  if (w.trace) w.trace->end(m.now());
  if (w.vcd) w.vcd->finish(m.now());
  if (kernel.view() && options->kernel_stats) {
    std::string why;  // the main stack's absence is no matter here
    kernel.view()->stacks(arm.debug ? read_stacks(*arm.debug, why) : read_host_stacks());
  }
  if (kernel.view()) screen.write(kernel.view()->finish(m.now()));
  if (options->stacks) {
    std::string why;
    const auto stacks = read_stacks(*arm.debug, why);
    screen.write(format_stacks(stacks));
    if (!why.empty()) std::fprintf(stderr, "kx sim: --stacks: %s\n", why.c_str());
  }
  if (arm.core && !options->coverage_file.empty()) write_coverage(*arm.core, counts, *files, requests);
  if (options->speed) {
    const std::string image = image_name(argv[0]) + (arm.core ? ".arm" : "") + (kernel.view() ? ".kview" : "") +
                              (options->coverage_file.empty() ? "" : ".coverage");
    screen.format("sim.%s.speed: %.0f virtual-s/wall-s\n", image.c_str(), to_ns(m.now()) / 1e9 / wall.count());
  }
  bool written = screen.close();
  for (auto &f : *files) written = f->close() && written;
  const bool resetting = ending == Ending::kReset && written;
  const int status = run_status(w, ending, step_failed, written, resetting, m.now(), all);
  // The page keeps the run's last state, and learns how it ended.
  if (page.server) {
    page.stream->end(m.now());
    web::RunStatus last{m.now(), 1, 0, false, m.stopped()};
    last.ended = !resetting;
    last.exit_status = status;
    last.reset = resetting;
    page.stream->publish_last(last);
    if (resetting) restart(argc, argv, page.server->port(), page.server->release_listener());
    page.server->finish();
  }
  return status;
}
