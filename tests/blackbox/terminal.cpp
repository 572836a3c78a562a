#include "terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/utf8_encode.h"

namespace {

// Only a run that hangs takes this long, on any machine.
constexpr auto kTimeout = std::chrono::seconds(120);

// A VT100 screen as far as the program and Wine's console use one, with
// every line that scrolled off kept above it.
class Model {
 public:
  Model(unsigned columns, unsigned rows)
      : columns_(std::max(columns, 1u)),
        rows_(std::max(rows, 1u)),
        lines_(rows_, Blank()),
        wrapped_(rows_, false) {}

  void Feed(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
      const unsigned char c = static_cast<unsigned char>(bytes[i]);
      if (c == 0x1b) {
        i += Escape(bytes.substr(i));
      } else if (c < 0x20 || c == 0x7f) {
        Control(c);
        ++i;
      } else {
        Put(Decode(bytes, i));
      }
    }
  }

  // The window made columns wide: each line as written, its wrapped rows
  // joined, cut again at the new width, the cursor kept on its character.
  void Resize(unsigned columns) {
    columns = std::max(columns, 1u);
    const std::size_t cursorRow = top_ + row_;
    std::vector<std::u32string> logical;
    std::size_t cursorLine = 0, cursorAt = 0;
    for (std::size_t r = 0; r < lines_.size(); ++r) {
      if (r == 0 || !wrapped_[r - 1]) logical.emplace_back();
      if (r == cursorRow) {
        cursorLine = logical.size() - 1;
        cursorAt = logical.back().size() + column_ + (wrapPending_ ? 1 : 0);
      }
      logical.back() += lines_[r];
    }
    // Blank lines below the cursor go, as the window's empty rows.
    while (logical.size() > cursorLine + 1 &&
           logical.back().find_first_not_of(U' ') == std::u32string::npos)
      logical.pop_back();
    lines_.clear();
    wrapped_.clear();
    std::size_t newRow = 0;
    for (std::size_t l = 0; l < logical.size(); ++l) {
      std::u32string& line = logical[l];
      std::size_t keep = line.find_last_not_of(U' ') + 1;
      if (l == cursorLine) keep = std::max(keep, cursorAt);
      line.resize(keep);
      if (l == cursorLine) newRow = lines_.size() + cursorAt / columns;
      for (std::size_t at = 0; at == 0 || at < keep; at += columns) {
        std::u32string row = line.substr(at, columns);
        row.resize(columns, U' ');
        lines_.push_back(row);
        wrapped_.push_back(at + columns < keep);
      }
    }
    columns_ = columns;
    column_ = static_cast<unsigned>(cursorAt % columns);
    wrapPending_ = false;
    while (lines_.size() < std::max<std::size_t>(newRow + 1, rows_)) {
      lines_.push_back(Blank());
      wrapped_.push_back(false);
    }
    top_ = std::min(lines_.size() - rows_, newRow);
    row_ = static_cast<unsigned>(newRow - top_);
  }

  // Every line as written, its wrapped rows joined, without trailing
  // blanks; blank lines at the end left out.
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t r = 0; r < lines_.size(); ++r) {
      for (char32_t c : lines_[r]) sys::AppendUtf8(line, c);
      if (wrapped_[r]) continue;
      line.erase(line.find_last_not_of(' ') + 1);
      lines.push_back(line);
      line.clear();
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
  }

  std::string Text() const {
    std::vector<std::string> shown;
    for (const std::u32string& line : lines_) {
      std::string text;
      for (char32_t c : line) sys::AppendUtf8(text, c);
      text.erase(text.find_last_not_of(' ') + 1);
      shown.push_back(text);
    }
    while (!shown.empty() && shown.back().empty()) shown.pop_back();
    std::string text;
    for (const std::string& line : shown) text += line + "\n";
    return text;
  }

 private:
  std::u32string Blank() const { return std::u32string(columns_, U' '); }
  std::u32string& Line() { return lines_[top_ + row_]; }

  // One character of UTF-8 at i, which moves past it; a byte of no valid
  // sequence is U+FFFD, as a terminal shows it.
  static char32_t Decode(std::string_view bytes, std::size_t& i) {
    const unsigned char lead = static_cast<unsigned char>(bytes[i]);
    const std::size_t length = lead < 0x80   ? 1
                               : lead < 0xC2 ? 0
                               : lead < 0xE0 ? 2
                               : lead < 0xF0 ? 3
                               : lead < 0xF5 ? 4
                                             : 0;
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    bool valid = length != 0 && bytes.size() - i >= length;
    for (std::size_t k = 1; valid && k < length; ++k) {
      const unsigned char next = static_cast<unsigned char>(bytes[i + k]);
      valid = (next & 0xC0) == 0x80;
      c = (c << 6) | (next & 0x3F);
    }
    if (!valid) {
      ++i;
      return U'\uFFFD';
    }
    i += length;
    return c;
  }

  void Put(char32_t c) {
    if (c >= 0x80 && c <= 0x9f) {  // a C1 control: its 7-bit form
      Put(U'^');
      Put(U'[');
      c -= 0x40;
    }
    if (wrapPending_) {
      column_ = 0;
      LineFeed();
      wrapped_[top_ + row_ - 1] = true;
    }
    Line()[column_] = c;
    if (column_ + 1 == columns_)
      wrapPending_ = true;
    else
      ++column_;
  }

  void Caret(char c) {
    Put(U'^');
    Put(static_cast<char32_t>(c));
  }

  void LineFeed() {
    wrapPending_ = false;
    if (row_ + 1 < rows_) {
      ++row_;
      return;
    }
    ++top_;
    lines_.push_back(Blank());
    wrapped_.push_back(false);
  }

  void Control(unsigned char c) {
    switch (c) {
      case '\r':
        column_ = 0;
        wrapPending_ = false;
        return;
      case '\n': LineFeed(); return;
      case '\b':
        if (column_ > 0) --column_;
        wrapPending_ = false;
        return;
      case '\t':
        column_ = std::min(columns_ - 1, (column_ / 8 + 1) * 8);
        return;
      case 0x7f: Caret('?'); return;
      default: Caret(static_cast<char>(c + 0x40));
    }
  }

  void MoveTo(long row, long column) {
    row_ = static_cast<unsigned>(std::clamp<long>(row, 0, rows_ - 1));
    column_ = static_cast<unsigned>(std::clamp<long>(column, 0, columns_ - 1));
    wrapPending_ = false;
  }

  void Erase(unsigned row, unsigned from, unsigned to) {
    std::u32string& line = lines_[top_ + row];
    for (unsigned k = from; k < to && k < columns_; ++k) line[k] = U' ';
  }

  // An escape sequence at the start of bytes; returns its length. One cut
  // off at the end waits for the rest: it is passed over.
  std::size_t Escape(std::string_view bytes) {
    if (bytes.size() < 2) return bytes.size();
    const char kind = bytes[1];
    if (kind == '[') return ControlSequence(bytes);
    if (kind == ']') {  // an operating system command, such as a title
      for (std::size_t k = 2; k < bytes.size(); ++k) {
        if (bytes[k] == '\a') return k + 1;
        if (bytes[k] == 0x1b && k + 1 < bytes.size() && bytes[k + 1] == '\\')
          return k + 2;
      }
      return bytes.size();
    }
    switch (kind) {
      case '7': saved_ = {row_, column_}; return 2;
      case '8': MoveTo(saved_.first, saved_.second); return 2;
      case '=':
      case '>': return 2;
      case '(':
      case ')': return std::min<std::size_t>(3, bytes.size());
      case 'D': LineFeed(); return 2;
      case 'E':
        column_ = 0;
        LineFeed();
        return 2;
      case 'M':
        if (row_ > 0) --row_;
        return 2;
      default:
        Caret('[');
        Put(static_cast<unsigned char>(kind));
        return 2;
    }
  }

  std::size_t ControlSequence(std::string_view bytes) {
    std::size_t end = 2;
    while (end < bytes.size() &&
           (static_cast<unsigned char>(bytes[end]) < 0x40 ||
            static_cast<unsigned char>(bytes[end]) > 0x7e))
      ++end;
    if (end == bytes.size()) return end;
    const std::string_view body = bytes.substr(2, end - 2);
    const char final = bytes[end];
    const bool isPrivate = !body.empty() && (body[0] < '0' || body[0] > ';');
    std::vector<long> values;
    if (!isPrivate) {
      long value = -1;
      for (char c : body) {
        if (c >= '0' && c <= '9') {
          value = (value < 0 ? 0 : value * 10) + (c - '0');
        } else {
          values.push_back(value);
          value = -1;
        }
      }
      values.push_back(value);
    }
    auto arg = [&](std::size_t k, long fallback) {
      return k < values.size() && values[k] >= 0 ? values[k] : fallback;
    };
    const long n = std::max(1L, arg(0, 1));
    if (isPrivate && (final == 'h' || final == 'l')) return end + 1;
    if (!isPrivate) {
      switch (final) {
        case 'A': MoveTo(long(row_) - n, column_); return end + 1;
        case 'B': MoveTo(long(row_) + n, column_); return end + 1;
        case 'C': MoveTo(row_, long(column_) + n); return end + 1;
        case 'D': MoveTo(row_, long(column_) - n); return end + 1;
        case 'E': MoveTo(long(row_) + n, 0); return end + 1;
        case 'F': MoveTo(long(row_) - n, 0); return end + 1;
        case 'G': MoveTo(row_, n - 1); return end + 1;
        case 'd': MoveTo(n - 1, column_); return end + 1;
        case 'H':
        case 'f':
          MoveTo(std::max(1L, arg(0, 1)) - 1, std::max(1L, arg(1, 1)) - 1);
          return end + 1;
        case 'J': {
          const long mode = arg(0, 0);
          for (unsigned r = 0; r < rows_; ++r) {
            if ((mode == 0 && r > row_) || (mode == 1 && r < row_) || mode >= 2)
              Erase(r, 0, columns_);
          }
          if (mode == 0) Erase(row_, column_, columns_);
          if (mode == 1) Erase(row_, 0, column_ + 1);
          return end + 1;
        }
        case 'K': {
          const long mode = arg(0, 0);
          if (mode == 0) Erase(row_, column_, columns_);
          if (mode == 1) Erase(row_, 0, column_ + 1);
          if (mode == 2) Erase(row_, 0, columns_);
          return end + 1;
        }
        case 'X': Erase(row_, column_, column_ + n); return end + 1;
        case 'P': {
          std::u32string& line = Line();
          line.erase(column_, std::min<std::size_t>(n, columns_ - column_));
          line.resize(columns_, U' ');
          return end + 1;
        }
        case '@': {
          std::u32string& line = Line();
          line.insert(column_, std::min<std::size_t>(n, columns_ - column_),
                      U' ');
          line.resize(columns_);
          return end + 1;
        }
        case 'm': return end + 1;  // colours
      }
    }
    Caret('[');
    for (char c : bytes.substr(2, end - 1)) Put(static_cast<unsigned char>(c));
    return end + 1;
  }

  unsigned columns_;
  const unsigned rows_;
  std::vector<std::u32string> lines_;  // scrolled off, then the screen
  std::vector<bool> wrapped_;          // each line's text runs on below
  std::size_t top_ = 0;                // the screen's first line
  unsigned row_ = 0;
  unsigned column_ = 0;
  bool wrapPending_ = false;  // the last column is written: wrap on the next
  std::pair<unsigned, unsigned> saved_{0, 0};
};

std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// A command prompt's line for cmd /c: Wine quotes the whole of it as one
// parameter, so no part of it may need quotes of its own.
std::string PromptLine(const TerminalLaunch& launch) {
  std::string line;
  if (launch.codePage)
    line = "chcp " + std::to_string(launch.codePage) + " >nul & ";
  line += HostPath(TheProgram().path);
  for (const std::string& arg : launch.args) {
    if (arg.find_first_of(" \"&|<>^%") != std::string::npos)
      ADD_FAILURE() << "no parameter for a prompt: " << arg;
    line += " " + arg;
  }
  return line;
}

std::vector<std::string> TerminalCommandLine(const TerminalLaunch& launch) {
  std::vector<std::string> line;
  if (!launch.slowFolders.empty()) {
    // Only those calls stop for strace, so the rest runs at full speed.
    line = {Strace(),
            "-f",
            "-qq",
            "--seccomp-bpf",
            "-o",
            "/dev/null",
            "-e",
            "trace=" + launch.slowCalls,
            "-e",
            "inject=" + launch.slowCalls + ":delay_enter=" +
                std::to_string(
                    std::chrono::microseconds(launch.listingDelay).count()) +
                ":when=1+" + std::to_string(std::max(launch.slowEvery, 1u))};
    for (const fs::path& folder : launch.slowFolders)
      line.insert(line.end(), {"-P", fs::absolute(folder).string()});
  }
  std::vector<std::string> program =
      !TheProgram().Windows() || (!launch.prompt && !launch.codePage)
          ? CommandLine(TheProgram().path, launch.args)
          : std::vector<std::string>{TheProgram().wine, "cmd", "/c",
                                     PromptLine(launch)};
  line.insert(line.end(), program.begin(), program.end());
  return line;
}

// Ours with the launch's settings; the terminal's type and a UTF-8 locale,
// in which Wine reads the command line as UTF-8 and gives its console code
// page 437, are the same for every run.
std::vector<std::string> TerminalEnvironment(const TerminalLaunch& launch) {
  std::vector<std::string> set = {"TERM=xterm", "LC_ALL=C.UTF-8"};
  set.insert(set.end(), launch.environment.begin(), launch.environment.end());
  std::vector<std::string> env;
  for (const std::string& entry : Environment()) {
    const std::string name = entry.substr(0, entry.find('=') + 1);
    if (std::none_of(set.begin(), set.end(), [&](const std::string& s) {
          return s.compare(0, name.size(), name) == 0;
        }))
      env.push_back(entry);
  }
  env.insert(env.end(), set.begin(), set.end());
  return env;
}

// Wine's console takes the terminal out of its line mode only once the
// program reads: a key typed before that would be the terminal's own, taken
// as a line feed and echoed by it. A POSIX program reads the terminal in
// its line mode, which keeps what is typed until then.
bool ReadyForKeys(int terminal) {
  if (!TheProgram().Windows()) return true;
  termios mode;
  return tcgetattr(terminal, &mode) == 0 && !(mode.c_lflag & ICANON);
}

std::size_t Occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos;
       at = text.find(part, at + 1))
    ++count;
  return count;
}

std::string FirstLine(const std::string& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

// Each process that holds the terminal's other end open: its id, name,
// state (R, S, D, t when traced and stopped, Z when ended but not
// waited for), its parent, and what it waits in.
std::string TerminalHolders(const std::string& slave) {
  std::string holders;
  std::error_code error;
  for (const auto& process : fs::directory_iterator("/proc", error)) {
    const std::string pid = process.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    bool holds = false;
    for (const auto& fd :
         fs::directory_iterator(process.path() / "fd", error)) {
      std::error_code unreadable;
      if (fs::read_symlink(fd.path(), unreadable) == slave) {
        holds = true;
        break;
      }
    }
    error.clear();
    if (!holds) continue;
    const std::string stat = FirstLine(process.path() / "stat");
    const std::size_t close = stat.rfind(')');
    std::string state =
        close == std::string::npos
            ? "?"
            : stat.substr(close + 2, stat.find(' ', close + 2) - close - 2);
    if (close != std::string::npos) {
      std::istringstream rest(stat.substr(close + 2));
      std::string ignored, parent;
      rest >> ignored >> parent;
      state += ", parent " + parent;
    }
    holders += "  " + pid + " " + FirstLine(process.path() / "comm") + " (" +
               state + ", in " + FirstLine(process.path() / "wchan") + ")\n";
  }
  return holders.empty() ? "  none\n" : holders;
}

// What a run that timed out waited for, and who held it up: the process
// started, Wine or strace, and any that holds the terminal.
std::string Stuck(const std::string& wait, pid_t started,
                  const std::string& slave) {
  const std::string stat =
      FirstLine("/proc/" + std::to_string(started) + "/stat");
  const std::size_t close = stat.rfind(')');
  std::string stuck =
      "timed out " + wait + "; the process started, " +
      std::to_string(started) + ": " +
      (close == std::string::npos ? "gone" : stat.substr(close + 2, 1)) +
      "; the processes that held the terminal:\n" + TerminalHolders(slave);
  std::fprintf(stderr, "%s", stuck.c_str());
  return stuck;
}

}  // namespace

std::string Screen(std::string_view bytes, unsigned columns, unsigned rows) {
  Model model(columns, rows);
  model.Feed(bytes);
  return model.Text();
}

std::vector<std::string> ReflowedLines(const TerminalOutcome& outcome,
                                       unsigned columns, unsigned rows) {
  Model model(columns, rows);
  std::string_view bytes = outcome.bytes;
  std::size_t fed = 0;
  for (const auto& [at, width] : outcome.resizes) {
    model.Feed(bytes.substr(fed, at - fed));
    fed = at;
    model.Resize(width);
  }
  model.Feed(bytes.substr(fed));
  return model.Lines();
}

namespace {

TerminalOutcome RunOnce(const TerminalLaunch& launch) {
  std::vector<std::string> argv = TerminalCommandLine(launch);
  std::vector<std::string> env = TerminalEnvironment(launch);
  std::vector<char*> argvPointers = Pointers(argv);
  std::vector<char*> envPointers = Pointers(env);
  const std::string cwd = launch.cwd.string();
  winsize size{launch.rows, launch.columns, 0, 0};
  int terminal = -1;
  TerminalOutcome outcome;
  int pipeFds[2] = {-1, -1};
  if (launch.outputToPipe && pipe2(pipeFds, O_CLOEXEC) != 0) return outcome;
  pid_t pid = forkpty(&terminal, nullptr, nullptr, &size);
  if (pid < 0) return outcome;
  if (pid == 0) {  // allocates nothing between fork and exec
    if (chdir(cwd.c_str()) != 0) _exit(126);
    if (launch.outputToPipe) dup2(pipeFds[1], 1);
    for (int fd = 3; fd < 256; ++fd) close(fd);
    signal(SIGPIPE, SIG_DFL);
    execve(argvPointers[0], argvPointers.data(), envPointers.data());
    _exit(127);
  }
  if (pipeFds[1] >= 0) close(pipeFds[1]);
  const char* slaveName = ptsname(terminal);
  const std::string slave = slaveName ? slaveName : "";
  int output = pipeFds[0];
  const auto deadline = std::chrono::steady_clock::now() + kTimeout;
  std::size_t typed = 0;
  std::string screen;
  std::size_t screenOf = 0;  // the bytes screen shows
  for (;;) {
    if (std::chrono::steady_clock::now() > deadline) {
      outcome.timedOut = true;
      std::string wait = "while the terminal was still open";
      if (typed < launch.typing.size()) {
        const Typing& next = launch.typing[typed];
        outcome.waitingFor = next.once;
        wait =
            "waiting for \"" + next.once + "\" to type keys (" +
            (Screen(outcome.bytes, launch.columns, launch.rows)
                         .find(next.once) == std::string::npos
                 ? "not on the screen"
                 : "on the screen") +
            (ReadyForKeys(terminal) ? ", keys taken" : ", keys not taken yet") +
            ")";
      }
      outcome.stuck =
          Stuck(wait + ", after " + std::to_string(outcome.bytes.size()) +
                    " bytes; the screen:\n" +
                    Screen(outcome.bytes, launch.columns, launch.rows),
                pid, slave);
      kill(-pid, SIGKILL);
      kill(pid, SIGKILL);
      break;
    }
    pollfd fds[2] = {{terminal, POLLIN, 0}, {output, POLLIN, 0}};
    if (poll(fds, 2, 20) < 0 && errno != EINTR) break;
    char buffer[4096];
    if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
      ssize_t got = read(output, buffer, sizeof buffer);
      if (got > 0) {
        outcome.output.append(buffer, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        close(output);
        output = -1;
      }
    }
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      ssize_t got = read(terminal, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;  // EIO: no one holds the terminal any more
      outcome.bytes.append(buffer, static_cast<std::size_t>(got));
    }
    while (typed < launch.typing.size()) {
      const Typing& next = launch.typing[typed];
      if (!next.anyMode && !ReadyForKeys(terminal)) break;
      std::size_t wanted = 1;
      for (std::size_t k = 0; k < typed; ++k)
        wanted += launch.typing[k].once == next.once;
      if (outcome.bytes.size() != screenOf) {
        screen = Screen(outcome.bytes, launch.columns, launch.rows);
        screenOf = outcome.bytes.size();
      }
      if (Occurrences(screen, next.once) < wanted) break;
      if (next.columns != 0) {
        size.ws_col = next.columns;
        if (ioctl(terminal, TIOCSWINSZ, &size) != 0) break;
        outcome.resizes.emplace_back(outcome.bytes.size(), next.columns);
      }
      if (!next.keys.empty() &&
          write(terminal, next.keys.data(), next.keys.size()) < 0)
        break;
      ++typed;
    }
  }
  close(terminal);
  // What the pipe still holds: the program has ended, or is made to.
  while (output >= 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      outcome.timedOut = true;
      outcome.stuck = Stuck("reading the pipe to its end", pid, slave);
      kill(pid, SIGKILL);
      close(output);
      break;
    }
    pollfd fds = {output, POLLIN, 0};
    if (poll(&fds, 1, 20) <= 0) continue;
    char buffer[4096];
    ssize_t got = read(output, buffer, sizeof buffer);
    if (got > 0) {
      outcome.output.append(buffer, static_cast<std::size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      close(output);
      output = -1;
    }
  }
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      outcome.timedOut = true;
      outcome.stuck = Stuck("waiting for the program's end", pid, slave);
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    usleep(2000);
  }
  if (WIFEXITED(status)) outcome.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
  outcome.screen = Screen(outcome.bytes, launch.columns, launch.rows);
  return outcome;
}

}  // namespace

TerminalOutcome RunOnTerminal(const TerminalLaunch& launch) {
  TerminalOutcome outcome = RunOnce(launch);
  // Under load Wine's command prompt has now and then not found a program
  // it was to start, chcp or the one under test by its whole path, and said
  // so: that run shows nothing of the program's; try again, once. Once on
  // two loaded processors it ended at once with exit code 1 and nothing on
  // the screen at all, not even what the program writes first: the same.
  const bool prompt =
      TheProgram().Windows() && (launch.prompt || launch.codePage);
  const bool nothingShown = outcome.screen.empty() && outcome.exitCode != 0;
  if (prompt && (nothingShown ||
                 outcome.screen.find("Can't recognize") != std::string::npos)) {
    std::fprintf(stderr, "The prompt did not find the program, once more: %s",
                 outcome.screen.c_str());
    outcome = RunOnce(launch);
  }
  return outcome;
}
