/*
 * Connects a machine's kernel activity to the writers a run asks for. A recorder reads the kernel
 * through a memory object and passes events to sinks: trace files, statistics and an optional
 * panel. The set-up works in stages: before_outputs lists the files wanted and makes the view for
 * the host core, outputs_refused undoes the folder, and start makes the view for the arm core and
 * attaches the writers to the opened files. At the end, finish detaches the sources, ends the
 * recorder and returns the table.
 */
#include "sim/runner/kernel_view.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "sim/runner/host_kernel_memory.h"

extern "C" {
// The host kernel's descriptor; an image without the kernel has none.
[[gnu::weak]] extern const unsigned char kx_debug_descriptor[];
}

namespace sim::runner {

// Button presses and output pin changes, for the response times.
class KernelView::Edges : public Listener {
 public:
  Edges(kview::KernelStats &stats, const std::vector<std::string> &pins) : stats_(stats), pins_(pins) {}
  void button(Time t, std::string_view, int pressed) override {
    if (pressed) stats_.input_edge(t);
  }
  void pin_changed(Time t, std::string_view pin, int) override {
    if (watches_pin(pin)) stats_.output_change(t);
  }
  bool watches_pin(std::string_view pin) const override {
    return std::find(pins_.begin(), pins_.end(), pin) != pins_.end();
  }

 private:
  kview::KernelStats &stats_;
  const std::vector<std::string> &pins_;
};

namespace {
class FileOut : public kview::TextOut {
 public:
  explicit FileOut(OutputFile &f) : f_(f) {}
  void write(std::string_view bytes) override { f_.write(bytes); }

 private:
  OutputFile &f_;
};
}  // namespace

// The recorder is built from *memory_, so memory_ must be declared before it in the class: members
// are initialised in the order of their declaration.
KernelView::KernelView(Machine &m, std::unique_ptr<kview::KernelMemory> memory, std::vector<std::string> output_pins)
    : m_(m), memory_(std::move(memory)), recorder_(*memory_), output_pins_(std::move(output_pins)) {}

std::unique_ptr<KernelView> KernelView::host(Machine &m, const Handler *vectors, unsigned vector_count,
                                             std::vector<std::string> output_pins, std::string &why) {
  // The weak symbol has a null address in an image without the kernel, which gives 0 here and an
  // empty list of ranges below.
  const auto descriptor = reinterpret_cast<std::uintptr_t>(kx_debug_descriptor);
  auto memory = std::make_unique<HostKernelMemory>(
      descriptor,
      descriptor ? HostKernelMemory::module_ranges(kx_debug_descriptor) : std::vector<HostKernelMemory::Range>{},
      vectors, vector_count);
  std::unique_ptr<KernelView> v(new KernelView(m, std::move(memory), std::move(output_pins)));
  if (!v->recorder_.ok()) {
    why = v->recorder_.problem();
    return nullptr;
  }
  m.set_kernel_probe(&v->recorder_);
  return v;
}

std::unique_ptr<KernelView> KernelView::arm(Machine &m, ArmRun &core, std::vector<std::string> output_pins,
                                            std::string &why) {
  std::unique_ptr<KernelView> v(new KernelView(m, core.kernel_memory(), std::move(output_pins)));
  if (!v->recorder_.ok()) {
    why = v->recorder_.problem();
    return nullptr;
  }
  v->arm_ = &core;
  core.watch_kernel(&v->recorder_);
  m.set_kernel_probe(&v->recorder_);  // the pends, which the machine's exception engine sees
  return v;
}

// The machine was given a pointer to the recorder, which goes away with this object.
KernelView::~KernelView() { m_.set_kernel_probe(nullptr); }

void KernelView::write_trace(OutputFile &out) {
  trace_out_ = std::make_unique<FileOut>(out);
  trace_ = std::make_unique<kview::TraceEventWriter>(*trace_out_);
  recorder_.add_sink(*trace_);
}

void KernelView::write_ctf(OutputFile &metadata, OutputFile &stream) {
  ctf_metadata_ = std::make_unique<FileOut>(metadata);
  ctf_stream_ = std::make_unique<FileOut>(stream);
  ctf_ = std::make_unique<kview::CtfWriter>(*ctf_metadata_, *ctf_stream_);
  recorder_.add_sink(*ctf_);
}

void KernelView::keep_stats() {
  // The two cores' stacks are not alike: the target's, and the host's,
  // whose frames are the PC's and carry the board's own work too.
  stats_ = std::make_unique<kview::KernelStats>(arm_ ? "M4 stack used" : "x86-64 stack used");
  recorder_.add_sink(*stats_);
  edges_ = std::make_unique<Edges>(*stats_, output_pins_);
  m_.add_listener(*edges_);
}

void KernelView::stacks(const std::vector<StackUse> &stacks) {
  // Without statistics there is no table to fill. A 512-byte stack with a margin of 200 is passed
  // on as 312 used. This has to come before finish, which returns the table.
  if (!stats_) return;
  for (const StackUse &s : stacks)
    if (!s.name.empty()) stats_->stack(s.name, s.bytes, s.bytes - s.margin, s.overflowed);
}

// The sources are detached first, so they feed nothing to the recorder after its end, and the
// table is taken once the recorder has ended. A second call returns an empty string.
std::string KernelView::finish(Time t) {
  if (finished_) return {};
  finished_ = true;
  m_.set_kernel_probe(nullptr);
  if (arm_) arm_->watch_kernel(nullptr);
  if (edges_) m_.remove_listener(*edges_);
  recorder_.end(t);
  return stats_ ? stats_->table() : std::string();
}

KernelViewSetup::KernelViewSetup(const Options &options, bool scenario_steps, kview::KernelSink *panel)
    : options_(options),
      asked_(!options.kernel_trace_file.empty() || !options.ctf_dir.empty() || options.kernel_stats || scenario_steps),
      panel_(panel) {}

std::optional<std::string> KernelViewSetup::before_outputs(Board &board, const Handler *vectors,
                                                           std::vector<OutputRequest> &requests) {
  if (!asked_ && !panel_) return std::nullopt;
  if (!options_.kernel_trace_file.empty()) requests.push_back({"--kernel-trace", options_.kernel_trace_file});
  if (!options_.ctf_dir.empty()) {
    // start takes these two as a neighbouring pair, metadata first, so their order and adjacency
    // must be kept.
    requests.push_back({"--ctf", options_.ctf_dir + "/metadata"});
    requests.push_back({"--ctf", options_.ctf_dir + "/stream"});
  }
  if (options_.core != "arm") {
    std::string why;
    view_ = KernelView::host(board.machine(), vectors, board.vector_count(), board.led_pins(), why);
    // With the panel alone, the reason is dropped and the run goes on without a view.
    if (!view_ && asked_) return "the kernel view: " + why;
  }
  // mkdir returns 0 just when it made the folder, so one that was there before is not marked and
  // outputs_refused leaves it alone.
  made_dir_ = !options_.ctf_dir.empty() && ::mkdir(options_.ctf_dir.c_str(), 0777) == 0;
  return std::nullopt;
}

void KernelViewSetup::outputs_refused() {
  if (made_dir_) ::rmdir(options_.ctf_dir.c_str());
}

// The files must run parallel to the requests: the file at an index is the one opened for the
// request at that index.
std::optional<std::string> KernelViewSetup::start(Board &board, ArmRun *arm, const std::vector<OutputRequest> &requests,
                                                  const std::vector<std::unique_ptr<OutputFile>> &files) {
  if (!asked_ && !panel_) return std::nullopt;
  if (arm) {
    std::string why;
    view_ = KernelView::arm(board.machine(), *arm, board.led_pins(), why);
    if (!view_ && asked_) return "the kernel view: " + why;
  }
  if (!view_) return std::nullopt;
  if (panel_) view_->recorder().add_sink(*panel_);
  for (std::size_t i = 0; i < requests.size(); ++i) {
    if (requests[i].option == "--kernel-trace") view_->write_trace(*files[i]);
    if (requests[i].option == "--ctf" && i + 1 < requests.size()) {
      view_->write_ctf(*files[i], *files[i + 1]);  // its metadata, then its stream
      // Steps over the stream's request, which has the same option and would otherwise be taken
      // for the metadata of another pair.
      ++i;
    }
  }
  if (options_.kernel_stats) view_->keep_stats();
  return std::nullopt;
}

}  // namespace sim::runner
