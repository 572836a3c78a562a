// Process start and end, parameters and error texts on POSIX.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/posix/posix_internal.h"

namespace sys {
namespace {

std::vector<std::string> arguments;

}  // namespace

bool standardClosedAtStart[3];

void StartProcess(int argc, char** argv) {
  // A reader that went away is a console failure to report, not a death.
  signal(SIGPIPE, SIG_IGN);
  // A standard stream closed by the caller keeps its number taken, so that
  // no folder we open can become standard output; GetStdHandle reports it.
  for (int fd = 0; fd < 3; ++fd) {
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      standardClosedAtStart[fd] = true;
      open("/dev/null", O_RDONLY);
    }
  }
  // Every level of the walk keeps its folder open, so a deep tree needs as
  // many descriptors as it has levels; the usual soft limit of 1,024 would
  // end the walk there.
  rlimit files;
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 &&
      files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
}

void ExitProcess(unsigned exitCode) { _exit(static_cast<int>(exitCode)); }

std::vector<std::string> GetParameters(CommandLineSplitter) {
  return arguments;
}

std::string GetModuleFileNameA() {
  char buffer[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer);
  if (length < 0 || length == static_cast<ssize_t>(sizeof buffer)) return "";
  return std::string(buffer, static_cast<std::size_t>(length));
}

std::bitset<256> GetDbcsLeadBytes() { return {}; }

Dword GetLastError() { return static_cast<Dword>(errno); }

std::string DescribeError(Dword code) {
  switch (code) {
    case EBADF: return "Kanal nicht geöffnet";
    case EPIPE: return "Empfänger hat die Verbindung geschlossen";
    case ENOSPC: return "Kein Platz mehr auf dem Gerät";
    case EIO: return "Ein-/Ausgabefehler des Geräts";
    case EISDIR: return "Kanal ist ein Ordner";
    case EINVAL: return "Kanal nicht verwendbar";
    case EACCES:
    case EPERM: return "Zugriff verweigert";
    default: return "Ein-/Ausgabefehler";
  }
}

}  // namespace sys
