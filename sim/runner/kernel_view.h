// The kernel view of a run: the recorder fed by the core (on the host core
// by the host kernel's wrapped calls and the core's exceptions, reading the
// kernel's structures in this process's memory; on the arm core by the
// exact image's kernel source), and the writers the options ask for
// (--kernel-trace, --ctf, --kernel-stats) or the scenario's kernel steps.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/arm/arm_run.h"
#include "sim/boards/board.h"
#include "sim/kernel_view/ctf_writer.h"
#include "sim/kernel_view/kernel_stats.h"
#include "sim/kernel_view/recorder.h"
#include "sim/kernel_view/trace_event_writer.h"
#include "sim/machine/host_core.h"
#include "sim/machine/machine.h"
#include "sim/runner/options.h"
#include "sim/runner/outputs.h"
#include "sim/runner/stack_report.h"

namespace sim::runner {

class KernelView {
 public:
  // Records the kernel of the host-compiled image whose vector table is
  // given. Nothing, with the reason, if the image has no kernel descriptor.
  static std::unique_ptr<KernelView> host(Machine &m, const Handler *vectors, unsigned vector_count,
                                          std::vector<std::string> output_pins, std::string &why);
  // Records the kernel of the exact image the arm core runs, from its
  // symbols, its memory and the core's probes.
  static std::unique_ptr<KernelView> arm(Machine &m, ArmRun &core, std::vector<std::string> output_pins,
                                         std::string &why);
  ~KernelView();

  kview::Recorder &recorder() { return recorder_; }
  void write_trace(OutputFile &out);
  void write_ctf(OutputFile &metadata, OutputFile &stream);
  void keep_stats();
  // The tasks' stacks, measured at the end of the run, for the table.
  void stacks(const std::vector<StackUse> &stacks);
  // The run ended: every writer completes; the table, if asked, or "".
  std::string finish(Time t);

 private:
  class Edges;
  KernelView(Machine &m, std::unique_ptr<kview::KernelMemory> memory, std::vector<std::string> output_pins);

  Machine &m_;
  std::unique_ptr<kview::KernelMemory> memory_;
  kview::Recorder recorder_;
  ArmRun *arm_ = nullptr;  // its kernel probes reported until the run ends
  std::unique_ptr<kview::TextOut> trace_out_;
  std::unique_ptr<kview::TraceEventWriter> trace_;
  std::unique_ptr<kview::TextOut> ctf_metadata_, ctf_stream_;
  std::unique_ptr<kview::CtfWriter> ctf_;
  std::unique_ptr<kview::KernelStats> stats_;
  std::unique_ptr<Edges> edges_;
  std::vector<std::string> output_pins_;
  bool finished_ = false;
};

// The kernel view a run asks for, in the order of the run's start: the
// files it writes are requested with the others, and on the host core the
// view is made before any file is touched; the arm core's once the core
// exists.
class KernelViewSetup {
 public:
  // The page's kernel panel (when not null) takes the events too; for it
  // alone, an image without the kernel has no view and that is no problem.
  KernelViewSetup(const Options &options, bool scenario_steps, kview::KernelSink *panel = nullptr);
  // Its files among the requests, the CTF folder made if missing, and the
  // host core's view; a problem, with nothing touched.
  std::optional<std::string> before_outputs(Board &board, const Handler *vectors, std::vector<OutputRequest> &requests);
  // The outputs could not be opened: the folder it made goes again.
  void outputs_refused();
  // The arm core's view, and the writers on the opened files.
  std::optional<std::string> start(Board &board, ArmRun *arm, const std::vector<OutputRequest> &requests,
                                   const std::vector<std::unique_ptr<OutputFile>> &files);
  KernelView *view() { return view_.get(); }

 private:
  const Options &options_;
  bool asked_;
  kview::KernelSink *panel_;
  bool made_dir_ = false;
  std::unique_ptr<KernelView> view_;
};

}  // namespace sim::runner
