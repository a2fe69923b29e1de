// A runner process watched as a person or a CI job sees it, for what
// run_image cannot show: the view on stdout as it arrives (on a pipe or a
// terminal), keys typed on stdin, signals, the exit status or the signal
// that ended it, and its peak memory.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

namespace runnertest {

enum class Stdout { kPipe, kTerminal, kFull };

class Child {
 public:
  struct Line {
    std::string text;
    double at;  // seconds after the start when it arrived
  };

  Child(const std::string &image, const std::vector<std::string> &args, Stdout out = Stdout::kPipe)
      : start_(std::chrono::steady_clock::now()) {
    int in[2], err[2], pipe_out[2] = {-1, -1}, slave = -1;
    if (pipe(in) != 0 || pipe(err) != 0) return;
    if (out == Stdout::kPipe && pipe(pipe_out) != 0) return;
    if (out == Stdout::kTerminal && openpty(&out_, &slave, nullptr, nullptr, nullptr) != 0) return;
    const std::string path = std::string(KX_HOST_IMAGES_DIR) + "/" + image;
    std::vector<std::string> words{path};
    words.insert(words.end(), args.begin(), args.end());
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], STDIN_FILENO);
      dup2(err[1], STDERR_FILENO);
      if (out == Stdout::kPipe) dup2(pipe_out[1], STDOUT_FILENO);
      if (out == Stdout::kTerminal) dup2(slave, STDOUT_FILENO);
      if (out == Stdout::kFull) dup2(open("/dev/full", O_WRONLY), STDOUT_FILENO);
      std::vector<char *> argv;
      for (auto &w : words) argv.push_back(w.data());
      argv.push_back(nullptr);
      execv(path.c_str(), argv.data());
      _exit(127);
    }
    close(in[0]);
    close(err[1]);
    in_ = in[1];
    err_ = err[0];
    if (out == Stdout::kPipe) {
      close(pipe_out[1]);
      out_ = pipe_out[0];
    }
    if (slave >= 0) close(slave);
  }

  ~Child() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    for (int fd : {in_, out_, err_})
      if (fd >= 0) close(fd);
  }

  void send(const std::string &keys) {
    if (write(in_, keys.data(), keys.size()) < 0) return;
  }
  void signal(int sig) { kill(pid_, sig); }
  double elapsed() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count(); }

  // Reads stdout until `text` has arrived `times` times (true), or the
  // output ended or `timeout` seconds passed (false).
  bool wait_for(const std::string &text, double timeout, std::size_t times = 1) {
    const double until = elapsed() + timeout;
    while (count(text) < times) {
      if (!read_some(until - elapsed())) return false;
    }
    return true;
  }
  std::size_t count(const std::string &text) const {
    std::size_t n = 0;
    for (auto at = output_.find(text); at != std::string::npos; at = output_.find(text, at + 1)) ++n;
    return n;
  }

  // Reads to the end of stdout and waits for the process: its exit status,
  // or -1 when a signal ended it.
  int finish() {
    while (read_some(120)) {
    }
    eof_at_ = elapsed();
    int raw = 0;
    rusage usage{};
    wait4(pid_, &raw, 0, &usage);
    reaped_ = true;
    max_rss_kb_ = usage.ru_maxrss;
    signalled_ = WIFSIGNALED(raw);
    char buf[4096];
    for (ssize_t n; (n = read(err_, buf, sizeof buf)) > 0;) errors_.append(buf, static_cast<std::size_t>(n));
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }

  const std::string &output() const { return output_; }
  const std::string &errors() const { return errors_; }
  const std::vector<Line> &lines() const { return lines_; }
  double eof_at() const { return eof_at_; }
  long max_rss_kb() const { return max_rss_kb_; }
  bool signalled() const { return signalled_; }

 private:
  // One read of stdout within `timeout` seconds; false at its end or on time out.
  bool read_some(double timeout) {
    if (out_ < 0 || timeout <= 0) return false;
    pollfd p{out_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(timeout * 1000)) <= 0) return false;
    char buf[4096];
    const ssize_t n = read(out_, buf, sizeof buf);
    if (n <= 0) return false;  // the end (a terminal's end reads as EIO)
    const double at = elapsed();
    for (ssize_t i = 0; i < n; ++i) {
      output_ += buf[i];
      partial_ += buf[i];
      if (buf[i] == '\n') {
        lines_.push_back({partial_, at});
        partial_.clear();
      }
    }
    return true;
  }

  std::chrono::steady_clock::time_point start_;
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1, err_ = -1;
  bool reaped_ = false, signalled_ = false;
  std::string output_, partial_, errors_;
  std::vector<Line> lines_;
  double eof_at_ = 0;
  long max_rss_kb_ = 0;
};

}  // namespace runnertest
