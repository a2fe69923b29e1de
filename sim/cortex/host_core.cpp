#include "sim/cortex/host_core.h"

namespace sim {

HostCore::HostCore(ExceptionEngine &exceptions, std::function<void(const std::string &)> report)
    : exceptions_(exceptions), report_(std::move(report)) {}

void HostCore::set_vectors(const Handler *table, unsigned count) {
  vectors_ = table;
  vector_count_ = count;
}

void HostCore::take_pending() {
  for (bool chained = false;; chained = true) {
    const unsigned n = exceptions_.acknowledge();
    if (n == ExceptionEngine::kNone) return;
    const Handler handler = n < vector_count_ ? vectors_[n] : nullptr;
    if (!handler) {
      if (report_) report_("exception " + std::to_string(n) + " taken with an empty vector entry");
      exceptions_.discard(n);
      return;
    }
    if (probe_) [[unlikely]]
      probe_->exception_entered(clock_->now(), n, chained);
    handler();
    // The innermost active exception returns. After a handler that switched
    // host contexts, that is the exception of the handler that switched back.
    exception_return();
  }
}

void HostCore::svc() {
  exceptions_.svc();
  take_pending();
}

void HostCore::exception_return() {
  const unsigned n = exceptions_.ipsr();
  exceptions_.exception_return(n);
  if (probe_) [[unlikely]]
    probe_->exception_returned(clock_->now(), n);
}

}  // namespace sim
