// The kernel view of a run on the host core: the recorder fed by the host
// kernel's wrapped calls and the host core's exceptions, reading the
// kernel's structures in this process's memory, and the writers the
// options ask for (--kernel-trace, --kernel-stats).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sim/arm/arm_core.h"
#include "sim/arm/kernel_source.h"
#include "sim/cortex/host_core.h"
#include "sim/kernel_view/ctf_writer.h"
#include "sim/kernel_view/kernel_stats.h"
#include "sim/kernel_view/recorder.h"
#include "sim/kernel_view/trace_event_writer.h"
#include "sim/machine/machine.h"
#include "sim/runner/outputs.h"

namespace sim::runner {

class KernelView {
 public:
  // Records the kernel of the host-compiled image whose vector table is
  // given. Nothing, with the reason, if the image has no kernel descriptor.
  static std::unique_ptr<KernelView> host(Machine &m, const Handler *vectors, unsigned vector_count,
                                          std::vector<std::string> output_pins, std::string &why);
  // Records the kernel of the exact image the arm core runs, from its
  // symbols, its memory and the core's probes.
  static std::unique_ptr<KernelView> arm(Machine &m, ArmCore &core, std::vector<std::string> output_pins,
                                         std::string &why);
  ~KernelView();

  void write_trace(OutputFile &out);
  void write_ctf(OutputFile &metadata, OutputFile &stream);
  void keep_stats();
  // The run ended: every writer completes; the table, if asked, or "".
  std::string finish(Time t);

 private:
  class HostMemory;
  class Edges;
  KernelView(Machine &m, std::unique_ptr<kview::KernelMemory> memory, std::vector<std::string> output_pins);

  Machine &m_;
  std::unique_ptr<kview::KernelMemory> memory_;
  kview::Recorder recorder_;
  std::unique_ptr<ArmKernelSource> arm_source_;
  std::unique_ptr<kview::TextOut> trace_out_;
  std::unique_ptr<kview::TraceEventWriter> trace_;
  std::unique_ptr<kview::TextOut> ctf_metadata_, ctf_stream_;
  std::unique_ptr<kview::CtfWriter> ctf_;
  std::unique_ptr<kview::KernelStats> stats_;
  std::unique_ptr<Edges> edges_;
  std::vector<std::string> output_pins_;
  bool finished_ = false;
};

}  // namespace sim::runner
