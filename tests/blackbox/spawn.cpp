#include "spawn.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <utility>

namespace {

std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// A seccomp filter that fails call with ENOSYS and lets every other call
// through.
bool Refuse(long call) {
  sock_filter program[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<__u32>(call), 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog filter{static_cast<unsigned short>(std::size(program)), program};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

// Between fork and exec only: allocates nothing, since another thread of
// the test may hold the allocator's lock at the fork.
[[noreturn]] void StartChild(const Launch& launch, int inRead, int outWrite,
                             int errWrite, char* const* argv,
                             char* const* env) {
  if (chdir(launch.cwd.c_str()) != 0) _exit(126);
  // Everything is opened before a standard stream is closed, so that no
  // open can land on the number of a closed one.
  int null = open("/dev/null", O_RDWR);
  int full = open("/dev/full", O_WRONLY);
  int writeOnly = open("/dev/null", O_WRONLY);
  int readOnly = open("/dev/null", O_RDONLY);
  dup2(launch.in == Input::Bytes        ? inRead
       : launch.in == Input::Unreadable ? writeOnly
                                        : null,
       0);
  dup2(launch.out == Output::Full       ? full
       : launch.out == Output::ReadOnly ? readOnly
                                        : outWrite,
       1);
  dup2(launch.errorToOutput ? outWrite : errWrite, 2);
  if (launch.in == Input::Closed) close(0);
  if (launch.out == Output::Closed) close(1);
  if (launch.errorClosed) close(2);
  for (int fd = 3; fd < 256; ++fd) close(fd);
  signal(SIGPIPE, SIG_DFL);
  const std::pair<int, rlim_t> limits[] = {
      {RLIMIT_NOFILE, launch.openFiles},
      {RLIMIT_AS, launch.addressSpaceKiB * 1024},
      {RLIMIT_STACK, launch.stackKiB * 1024}};
  for (auto [resource, value] : limits) {
    rlimit limit;
    if (value && getrlimit(resource, &limit) == 0) {
      limit.rlim_cur = value;
      setrlimit(resource, &limit);
    }
  }
  if (launch.openFilesHard) {
    rlimit limit{launch.openFilesHard, launch.openFilesHard};
    setrlimit(RLIMIT_NOFILE, &limit);
  }
  // Root's supplementary groups too, or the user would be in group root.
  if (launch.user != static_cast<uid_t>(-1) &&
      (setgroups(0, nullptr) != 0 || setgid(launch.user) != 0 ||
       setuid(launch.user) != 0))
    _exit(125);
  if (launch.refusedCall >= 0 && !Refuse(launch.refusedCall)) _exit(124);
  execve(argv[0], argv, env);
  _exit(127);
}

// Whether a thread of any process waits in read(2) on the pipe of inode.
bool SomeoneReads(ino_t inode) {
  const std::string wanted = "pipe:[" + std::to_string(inode) + "]";
  std::error_code ignored;
  for (const auto& process : fs::directory_iterator("/proc", ignored)) {
    const std::string pid = process.path().filename();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    for (const auto& task :
         fs::directory_iterator(process.path() / "task", ignored)) {
      std::ifstream file(task.path() / "syscall");
      long call = -1;
      unsigned long fd = 0;
      if (!(file >> call >> std::hex >> fd) || call != SYS_read) continue;
      const fs::path link = process.path() / "fd" / std::to_string(fd);
      if (fs::read_symlink(link, ignored).string() == wanted) return true;
    }
  }
  return false;
}

// Until the program has taken every byte written to the pipe: then all
// but its last read of them is done with.
void WaitUntilRead(int pipeFd, std::chrono::steady_clock::time_point deadline) {
  int unread = 0;
  while (ioctl(pipeFd, FIONREAD, &unread) == 0 && unread > 0 &&
         std::chrono::steady_clock::now() < deadline)
    usleep(5000);
}

// Whether a thread of process pid waits in a write to a pipe.
bool WaitsToWrite(pid_t pid) {
  const fs::path tasks = "/proc/" + std::to_string(pid) + "/task";
  std::error_code error;
  for (fs::directory_iterator it(tasks, error), end; !error && it != end;
       it.increment(error)) {
    std::ifstream wchan(it->path() / "wchan");
    std::string function;
    if (std::getline(wchan, function) &&
        function.find("pipe_write") != std::string::npos)
      return true;
  }
  return false;
}

Outcome RunOnce(const Launch& launch) {
  int inPipe[2], outPipe[2];
  if (pipe2(inPipe, O_CLOEXEC) != 0 || pipe2(outPipe, O_CLOEXEC) != 0)
    return {};
  if (launch.out == Output::ReaderGone) {
    close(outPipe[0]);
    outPipe[0] = -1;
  }
  std::vector<std::string> argv = CommandLine(
      launch.executable.empty() ? TheProgram().path : launch.executable,
      launch.args);
  std::vector<std::string> env =
      Environment(launch.user != static_cast<uid_t>(-1));
  for (const std::string& variable : launch.environment)
    SetVariable(env, variable);
  std::vector<char*> argvPointers = Pointers(argv);
  std::vector<char*> envPointers = Pointers(env);
  FILE* errors = std::tmpfile();
  pid_t pid = fork();
  if (pid == 0)
    StartChild(launch, inPipe[0], outPipe[1], fileno(errors),
               argvPointers.data(), envPointers.data());
  close(inPipe[0]);
  close(outPipe[1]);

  Outcome outcome;
  std::size_t written = 0;
  int inFd = inPipe[1];
  int outFd = outPipe[0];
  std::uint64_t zerosLeft = launch.zeros;
  if (launch.in != Input::Bytes ||
      (launch.input.empty() && zerosLeft == 0 && !launch.whileInputOpen &&
       launch.holdInputMs == 0)) {
    close(inFd);
    inFd = -1;
  } else {
    fcntl(inFd, F_SETFL, O_NONBLOCK);
  }
  const auto deadline = std::chrono::steady_clock::now() + launch.timeout;
  auto running = [pid] {
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(pid), &info,
                  WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == 0;
  };
  if (launch.whenReading && inFd >= 0) {
    struct stat pipe;
    fstat(inFd, &pipe);
    while (!SomeoneReads(pipe.st_ino) && running() &&
           std::chrono::steady_clock::now() < deadline)
      usleep(2000);
    launch.whenReading();
  }
  if (launch.whileOutputFull && outFd >= 0) {
    // Held: waiting in a write to the pipe, which no one reads. A full
    // pipe alone is not enough, since the program may still be between
    // its writes, acting on the entries whose names it has echoed.
    while (!WaitsToWrite(pid) && running() &&
           std::chrono::steady_clock::now() < deadline)
      usleep(2000);
    launch.whileOutputFull();
  }
  bool inputDone = inFd < 0;
  auto holdUntil = deadline;
  bool holdCounts = false;  // holdUntil is set
  signal(SIGPIPE, SIG_IGN);
  while (inFd >= 0 || outFd >= 0) {
    auto now = std::chrono::steady_clock::now();
    if (now > deadline) {
      outcome.timedOut = true;
      kill(pid, SIGKILL);
      break;
    }
    if (inputDone && inFd >= 0 && !holdCounts &&
        outcome.output.size() >= launch.holdFromOutput) {
      holdUntil = now + std::chrono::milliseconds(launch.holdInputMs);
      holdCounts = true;
    }
    if (inputDone && inFd >= 0 && now >= holdUntil) {
      outcome.outputWhileHeld = outcome.output;
      close(inFd);
      inFd = -1;
    }
    pollfd fds[2] = {{inputDone ? -1 : inFd, POLLOUT, 0}, {outFd, POLLIN, 0}};
    if (poll(fds, 2, 20) < 0 && errno != EINTR) break;
    if (!inputDone && (fds[0].revents & (POLLOUT | POLLERR | POLLHUP))) {
      static const char kZeros[65536] = {};
      bool inInput = written < launch.input.size();
      std::size_t size = inInput
                             ? launch.input.size() - written
                             : static_cast<std::size_t>(std::min<std::uint64_t>(
                                   zerosLeft, sizeof kZeros));
      ssize_t put =
          size == 0
              ? 0
              : write(inFd, inInput ? launch.input.data() + written : kZeros,
                      size);
      if (put > 0 && inInput) written += static_cast<std::size_t>(put);
      if (put > 0 && !inInput) zerosLeft -= static_cast<std::uint64_t>(put);
      bool failed = put < 0 && errno != EAGAIN;
      if (failed || (written == launch.input.size() && zerosLeft == 0)) {
        inputDone = true;
        if (!failed && launch.whileInputOpen) {
          WaitUntilRead(inFd, deadline);
          launch.whileInputOpen(pid);
        }
        if (failed) {
          holdUntil = std::chrono::steady_clock::now();
          holdCounts = true;
        }
      }
    }
    if (outFd >= 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
      char buffer[4096];
      ssize_t got = read(outFd, buffer, sizeof buffer);
      if (got > 0) {
        outcome.output.append(buffer, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        close(outFd);
        outFd = -1;
      }
    }
  }
  if (inFd >= 0) close(inFd);
  if (outFd >= 0) close(outFd);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      outcome.timedOut = true;
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    usleep(2000);
  }
  std::rewind(errors);
  for (int c; (c = std::fgetc(errors)) != EOF;)
    outcome.errors += static_cast<char>(c);
  std::fclose(errors);
  if (WIFEXITED(status)) outcome.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
  return outcome;
}

// A first user id far above those of accounts; a process's own is this
// plus its process id.
constexpr uid_t kFirstStranger = 0x60000000;

using Inodes = std::set<std::pair<dev_t, ino_t>>;

// Gives the entry name of dirFd, and all below it, to user and the group of
// the same id, but for the entries of kept themselves; through descriptors,
// so that no link of the tree is followed. Their modes stay as they were: a
// chown takes set-user-ID bits away.
void Give(int dirFd, const char* name, uid_t user, const Inodes& kept) {
  struct stat st;
  if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return;
  if (!kept.contains({st.st_dev, st.st_ino})) {
    fchownat(dirFd, name, user, user, AT_SYMLINK_NOFOLLOW);
    if (!S_ISLNK(st.st_mode)) fchmodat(dirFd, name, st.st_mode & 07777, 0);
  }
  if (!S_ISDIR(st.st_mode)) return;
  int fd = openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  DIR* dir = fdopendir(fd);
  if (!dir) {
    close(fd);
    return;
  }
  while (dirent* entry = readdir(dir)) {
    const std::string entryName = entry->d_name;
    if (entryName != "." && entryName != "..")
      Give(dirfd(dir), entry->d_name, user, kept);
  }
  closedir(dir);
}

}  // namespace

uid_t Stranger(std::string* why) {
  auto none = [why](const std::string& reason) {
    if (why) *why = reason;
    return static_cast<uid_t>(-1);
  };
  if (geteuid() != 0)
    return none("only root can start the program as another user");
  if (!TheProgram().Windows()) {
    // One of this process's own: no other case running meanwhile has it.
    static const uid_t own = [] {
      uid_t user = kFirstStranger + static_cast<uid_t>(getpid());
      while (getpwuid(user)) ++user;
      return user;
    }();
    return own;
  }
  // Wine runs only in a prefix of its user's own.
  const std::string& prefix = TheProgram().wineUserPrefix;
  struct stat st;
  if (prefix.empty() || stat((prefix + "/system.reg").c_str(), &st) != 0)
    return none("no Wine prefix of an unprivileged user (--wine-user-prefix)");
  if (st.st_uid == 0) return none(prefix + " is root's");
  return st.st_uid;
}

Outcome RunAsStranger(const fs::path& folder, Launch launch,
                      const std::vector<std::string>& keptByRoot) {
  std::string why;
  const uid_t user = Stranger(&why);
  if (user == static_cast<uid_t>(-1)) {
    Outcome none;
    none.errors = why;
    return none;
  }
  // Under Wine the user is the same for every run of this machine.
  int turn = -1;
  if (TheProgram().Windows()) {
    const fs::path lock =
        fs::temp_directory_path() /
        ("tovrila-stranger-" + std::to_string(user) + ".lock");
    turn = open(lock.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    while (turn >= 0 && flock(turn, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  Inodes kept;
  for (const std::string& relative : keptByRoot) {
    struct stat st;
    if (lstat((folder / relative).c_str(), &st) == 0)
      kept.insert({st.st_dev, st.st_ino});
  }
  const std::string path = folder.string();
  Give(AT_FDCWD, path.c_str(), user, kept);
  launch.user = user;
  Outcome outcome = RunProgram(launch);
  Give(AT_FDCWD, path.c_str(), 0, kept);
  if (turn >= 0) close(turn);
  return outcome;
}

Outcome RunProgram(const Launch& launch) {
  Outcome outcome = RunOnce(launch);
  // Tovrila.exe writes to standard error only when it ends with exit code
  // 2, or with 1 when standard output failed (a line that says so, or the
  // report of a run out of memory), or to note folders it passed over, and
  // Wine runs with its messages off, so
  // other text there with no output means that Wine itself failed to start
  // the program (seen once under heavy load): try again, once.
  const bool toldByProgram =
      outcome.exitCode == 2 ||
      (outcome.exitCode == 1 &&
       (outcome.errors.rfind("Ausgabe nicht geschrieben: ", 0) == 0 ||
        outcome.errors.rfind("Nicht genug Speicher", 0) == 0)) ||
      outcome.errors.find(" oder System-Ordner nicht durchsucht") !=
          std::string::npos;
  if (TheProgram().Windows() && outcome.output.empty() &&
      !outcome.errors.empty() && !toldByProgram) {
    std::fprintf(stderr, "Wine failed to start the program, once more: %s\n",
                 outcome.errors.c_str());
    outcome = RunOnce(launch);
  }
  return outcome;
}

Outcome RunFromBinInCodePage932(const fs::path& base,
                                const std::vector<std::string>& args) {
  fs::permissions(base / "bin", fs::perms::owner_write, fs::perm_options::add);
  fs::path copy = base / "bin" / fs::path(TheProgram().path).filename();
  fs::copy_file(TheProgram().path, copy);
  const fs::path locales = base / "locales";
  fs::create_directory(locales);
  const std::string define = "localedef -i ja_JP -f UTF-8 " + locales.string() +
                             "/ja_JP.UTF-8 >/dev/null 2>&1";
  Launch launch;
  launch.executable = copy.string();
  launch.cwd = base / "cwd";
  launch.args = args;
  launch.environment = {"LOCPATH=" + locales.string(), "LC_ALL=ja_JP.UTF-8"};
  if (std::system(define.c_str()) != 0) {
    Outcome failed;
    failed.errors = "cannot define the locale ja_JP.UTF-8";
    return failed;
  }
  return RunProgram(launch);
}
