// Process start and end, a fault on an exhausted stack, parameters and
// error texts on POSIX.
#include <fcntl.h>
#include <malloc.h>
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

// The stack a fault is handled on once the program's own has run out.
alignas(16) char faultStack[64 * 1024];
StackExhaustedHandler stackExhausted = nullptr;

// The program's only fault is a stack that has run out. Without a handler,
// or when it returns, the fault recurs under the default action.
void OnFault(int) {
  if (stackExhausted) stackExhausted();
  signal(SIGSEGV, SIG_DFL);
}

}  // namespace

bool standardClosedAtStart[3];

void StartProcess(int argc, char** argv) {
  // A reader that went away is a console failure to report, not a death.
  signal(SIGPIPE, SIG_IGN);
  // A standard stream closed by the caller keeps its number taken, so that
  // no folder we open can become standard output; StandardHandle reports it.
  for (int fd = 0; fd < 3; ++fd) {
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      standardClosedAtStart[fd] = true;
      open("/dev/null", O_RDONLY);
    }
  }
  // The more descriptors, the fewer folders of a deep tree the walk must
  // close and open again on its way back.
  rlimit files;
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 &&
      files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }
  // The walk's threads allocate little, and in turn: an arena each would
  // cost more memory than they ever hold (a third of it on a wide folder).
  mallopt(M_ARENA_MAX, 2);
  stack_t alternate{};
  alternate.ss_sp = faultStack;
  alternate.ss_size = sizeof faultStack;
  struct sigaction fault {};
  fault.sa_handler = OnFault;
  fault.sa_flags = SA_ONSTACK;
  if (sigaltstack(&alternate, nullptr) == 0)
    sigaction(SIGSEGV, &fault, nullptr);
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
}

void OnStackExhausted(StackExhaustedHandler handler) {
  stackExhausted = handler;
}

void EndProcess(unsigned exitCode) { _exit(static_cast<int>(exitCode)); }

std::vector<std::string> GetParameters(CommandLineSplitter) {
  return arguments;
}

std::string ExecutablePath() {
  char buffer[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer);
  if (length < 0 || length == static_cast<ssize_t>(sizeof buffer)) return "";
  return std::string(buffer, static_cast<std::size_t>(length));
}

std::bitset<256> DoubleByteLeadBytes() { return {}; }

Dword GetLastError() { return static_cast<Dword>(errno); }

std::string DescribeError(Dword code) {
  // The program's own code, no constant of the switch.
  if (code == kErrorFolderMoved) return "Ordner wurde verschoben";
  if (code == kErrorUnknownRecord)
    return "DOS-Attribute (user.DOSATTRIB) in unbekannter Form, nicht geändert";
  switch (code) {
    case EBADF: return "Kanal nicht geöffnet";
    case EPIPE: return "Empfänger hat die Verbindung geschlossen";
    case ENOSPC: return "Kein Platz mehr auf dem Gerät";
    case EIO: return "Ein-/Ausgabefehler des Geräts";
    case EISDIR: return "Kanal ist ein Ordner";
    case EINVAL: return "Kanal nicht verwendbar";
    case EACCES:
    case EPERM: return "Zugriff verweigert";
    case ENOENT: return "Datei oder Ordner nicht gefunden";
    case ENOTDIR: return "Kein Ordner";
    case EMFILE:
    case ENFILE: return "Zu viele offene Dateien";
    case ENAMETOOLONG: return "Name oder Pfad zu lang";
    case ELOOP: return "Zu viele Verknüpfungen";
    case EROFS: return "Datenträger ist schreibgeschützt";
    case ENOMEM: return "Nicht genug Speicher";
    case EBUSY: return "Von einem anderen Prozess belegt";
    case ENOTSUP: return "Nicht unterstützt";
    case EUCLEAN: return "Dateisystem beschädigt";
    default: return "Ein-/Ausgabefehler";
  }
}

}  // namespace sys
