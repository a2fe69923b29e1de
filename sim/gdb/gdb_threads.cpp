// The gdb server's threads (the kernel's tasks, and the context outside
// them) and their registers: the packets that name a thread or a register,
// and the queries.
#include <algorithm>

#include "sim/gdb/gdb_server.h"
#include "sim/gdb/registers.h"

namespace sim::gdb {

std::string GdbServer::query(const std::string &body) {
  if (starts_with(body, "qSupported")) {
    return "PacketSize=" + hex_number(static_cast<std::uint32_t>(settings_.packet_size)) +
           ";QStartNoAckMode+;qXfer:features:read+;qXfer:threads:read+;vContSupported+";
  }
  if (starts_with(body, "qAttached")) {
    return "1";  // a board that is already there: quitting detaches
  }
  if (body == "qC") {
    return "QC" + hex_number(live_thread().id);
  }
  if (body == "qfThreadInfo") {
    std::string s = "m";
    for (const Thread &t : threads()) {
      if (s.size() > 1) s += ',';
      s += hex_number(t.id);
    }
    return s;
  }
  if (body == "qsThreadInfo") {
    return "l";
  }
  if (starts_with(body, "qThreadExtraInfo,")) {
    const auto id = parse_number(std::string_view(body).substr(17));
    const Thread *t = id ? find_thread(*id) : nullptr;
    if (!id) return kErrMalformed;
    return t ? to_hex(extra_info(*t)) : kErrNoThread;
  }
  if (starts_with(body, "qXfer:")) {
    return xfer(body);
  }
  if (starts_with(body, "qSymbol:")) {
    return "OK";  // the target looks up the symbols it needs itself
  }
  return "";
}

std::string GdbServer::xfer(const std::string &body) {
  // "qXfer:OBJECT:read:ANNEX:OFFSET,LENGTH"
  std::string_view rest = std::string_view(body).substr(6);
  const auto c1 = rest.find(':');
  if (c1 == std::string_view::npos) return kErrMalformed;
  const std::string_view object = rest.substr(0, c1);
  rest = rest.substr(c1 + 1);
  if (!starts_with(rest, "read:")) return "";
  rest = rest.substr(5);
  const auto c2 = rest.find(':');
  if (c2 == std::string_view::npos) return kErrMalformed;
  const std::string_view annex = rest.substr(0, c2);
  std::uint32_t offset = 0, length = 0;
  if (!parse_addr_len(rest.substr(c2 + 1), offset, length)) return kErrMalformed;
  std::string data;
  if (object == "features") {
    if (annex != "target.xml") return kErrAnnex;
    data = target_xml();
  } else if (object == "threads") {
    if (!annex.empty()) return kErrAnnex;
    data = thread_list_xml();
  } else {
    return "";
  }
  if (offset > data.size()) return kErrMalformed;
  // Room for every byte escaped.
  length = std::min<std::uint32_t>(length, static_cast<std::uint32_t>((settings_.packet_size - 1) / 2));
  const std::string chunk = data.substr(offset, length);
  std::string out(1, offset + chunk.size() >= data.size() ? 'l' : 'm');
  return out += escape_binary(chunk);
}

std::string GdbServer::register_packet(const std::string &body) {
  const std::string_view args = std::string_view(body).substr(1);
  switch (body[0]) {
    case 'g': {
      const Thread &t = selected_thread();
      std::string s;
      for (unsigned n = 0; n < kGdbRegisterCount; ++n) s += gdb_register_hex(t, n);
      return s;
    }
    case 'G': {
      const Thread t = selected_thread();
      std::size_t total = 0;
      for (unsigned n = 0; n < kGdbRegisterCount; ++n) total += 8 * gdb_register(n).words;
      if (args.size() != total) {
        return kErrMalformed;
      }
      bool ok = true;
      std::size_t at = 0;
      for (unsigned n = 0; n < kGdbRegisterCount; ++n) {
        const std::size_t digits = 8 * gdb_register(n).words;
        const std::string_view text = args.substr(at, digits);
        at += digits;
        // A register given as it reads (or as unavailable) is left alone, so
        // that a saved context takes a G that changes only what it holds.
        if (text.find('x') != std::string_view::npos || text == gdb_register_hex(t, n)) continue;
        const auto bytes = parse_hex_bytes(text);
        if (!bytes) {
          return kErrMalformed;
        }
        ok = set_gdb_register(t, n, *bytes) && ok;
      }
      threads_.reset();
      return ok ? "OK" : kErrRegister;
    }
    case 'p': {
      const auto n = parse_number(args);
      if (!n || *n >= kGdbRegisterCount) {
        return kErrMalformed;
      }
      return gdb_register_hex(selected_thread(), *n);
    }
    case 'P': {
      const auto eq = args.find('=');
      const auto n = eq == std::string_view::npos ? std::nullopt : parse_number(args.substr(0, eq));
      const auto bytes = n ? parse_hex_bytes(args.substr(eq + 1)) : std::nullopt;
      if (!n || *n >= kGdbRegisterCount || !bytes || bytes->size() != 4 * gdb_register(*n).words) {
        return kErrMalformed;
      }
      const bool ok = set_gdb_register(selected_thread(), *n, *bytes);
      threads_.reset();
      return ok ? "OK" : kErrRegister;
    }
  }
  return "";
}

std::string GdbServer::thread_packet(const std::string &body) {
  const std::string_view args = std::string_view(body).substr(1);
  switch (body[0]) {
    case 'H': {
      const auto id = args.empty() ? std::nullopt : parse_thread_id(args.substr(1));
      if (!id || (args[0] != 'g' && args[0] != 'c')) {
        return kErrMalformed;
      }
      if (*id > 0 && !find_thread(static_cast<std::uint32_t>(*id))) {
        return kErrNoThread;
      }
      // Continue and step always act on the core; only g and p follow Hg.
      if (args[0] == 'g') selected_ = *id > 0 ? static_cast<std::uint32_t>(*id) : 0;
      return "OK";
    }
    case 'T': {
      const auto id = parse_thread_id(args);
      if (!id) {
        return kErrMalformed;
      }
      return *id > 0 && find_thread(static_cast<std::uint32_t>(*id)) ? "OK" : kErrNoThread;
    }
  }
  return "";
}

const std::vector<GdbServer::Thread> &GdbServer::threads() {
  if (threads_) return *threads_;
  if (!layout_read_) {
    std::string why;
    layout_ = read_kernel_layout(target_, why);
    layout_read_ = true;
    if (!layout_ && target_.symbol(kDescriptorSymbol) != 0 && settings_.note)
      settings_.note("gdb: " + why + "; the tasks are not shown as threads");
  }
  // The context outside the tasks (main, or an image without the kernel),
  // when no task holds the processor; then the tasks in creation order.
  std::vector<Thread> list;
  std::vector<Task> tasks;
  if (layout_) tasks = read_tasks(target_, *layout_);
  if (std::none_of(tasks.begin(), tasks.end(), [](const Task &t) { return t.holds_processor; }))
    list.push_back({0, std::nullopt, true});
  for (const Task &t : tasks) list.push_back({0, t, t.holds_processor});
  // The live thread is the one a stop names, which gdb adds first.
  for (Thread &t : list)
    if (t.live) t.id = thread_id(t);
  for (Thread &t : list)
    if (!t.live) t.id = thread_id(t);
  std::sort(list.begin(), list.end(), [](const Thread &a, const Thread &b) { return a.id < b.id; });
  threads_ = std::move(list);
  return *threads_;
}

// gdb numbers a target's threads from 1 in the order it learns of them: the
// thread a stop names first, then those of a list in its order. Ids given
// in that same order, per client, read the same in gdb's numbers and the
// target's. A task is known by its control block and creation number (a
// block reused by a later task is a new thread); the context outside the
// tasks by neither.
std::uint32_t GdbServer::thread_id(const Thread &t) {
  const auto key = t.task ? std::pair{t.task->tcb, t.task->number} : std::pair<std::uint32_t, std::uint16_t>{0, 0};
  const auto [at, added] = thread_ids_.try_emplace(key, next_thread_id_);
  if (added) ++next_thread_id_;
  return at->second;
}

const GdbServer::Thread *GdbServer::find_thread(std::uint32_t id) {
  for (const Thread &t : threads())
    if (t.id == id) return &t;
  return nullptr;
}

const GdbServer::Thread &GdbServer::live_thread() {
  for (const Thread &t : threads())
    if (t.live) return t;
  return threads().front();  // there is always one
}

const GdbServer::Thread &GdbServer::selected_thread() {
  if (selected_ != 0)
    if (const Thread *t = find_thread(selected_)) return *t;
  return live_thread();
}

std::string GdbServer::extra_info(const Thread &t) {
  if (!t.task) return layout_ ? "main: no task holds the processor" : "main";
  return t.task->name + ": " + describe(*t.task);
}

std::string GdbServer::thread_list_xml() {
  std::string x = "<?xml version=\"1.0\"?>\n<threads>\n";
  for (const Thread &t : threads()) {
    const std::string name = t.task ? t.task->name : "main";
    const std::string text = t.task ? describe(*t.task) : layout_ ? "no task holds the processor" : "";
    x += "  <thread id=\"" + hex_number(t.id) + "\" name=\"" + xml_escape(name) + "\">" + xml_escape(text) +
         "</thread>\n";
  }
  return x + "</threads>\n";
}

std::optional<std::uint32_t> GdbServer::read_reg(const Thread &t, unsigned n) {
  if (t.live || !t.task || !layout_) return target_.read_register(n);
  return SavedContext(target_, *layout_, t.task->top_of_stack).read(n);
}

bool GdbServer::write_reg(const Thread &t, unsigned n, std::uint32_t v) {
  if (t.live || !t.task || !layout_) {
    target_.write_register(n, v);
    return true;
  }
  return SavedContext(target_, *layout_, t.task->top_of_stack).write(n, v);
}

std::string GdbServer::gdb_register_hex(const Thread &t, unsigned gdb_n) {
  const GdbRegister &r = gdb_register(gdb_n);
  std::string s;
  for (unsigned w = 0; w < r.words; ++w) {
    const auto v = read_reg(t, r.first + w);
    if (!v) return std::string(8 * r.words, 'x');
    s += word_hex(*v);
  }
  return s;
}

bool GdbServer::set_gdb_register(const Thread &t, unsigned gdb_n, const std::vector<std::uint8_t> &bytes) {
  const GdbRegister &r = gdb_register(gdb_n);
  bool ok = true;
  for (unsigned w = 0; w < r.words; ++w) {
    const std::uint8_t *b = &bytes[4 * w];
    const std::uint32_t v = static_cast<std::uint32_t>(b[0] | b[1] << 8 | b[2] << 16) | static_cast<std::uint32_t>(b[3])
                                                                                            << 24;
    ok = write_reg(t, r.first + w, v) && ok;
  }
  return ok;
}

}  // namespace sim::gdb
