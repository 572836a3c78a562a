/*
 * Spawns the program with its standard output on a pipe that is emptied only on request. StartHeld
 * fills a Held, WaitUntilQueued polls the pipe without consuming from it, and FinishHeld drains it
 * and reaps the child, so it comes last. PeakKiB needs the process still running, so it belongs
 * before that.
 */
#include "held.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

#include "program.h"

bool StartHeld(const std::vector<std::string>& args, Held& held) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return false;
  std::vector<std::string> argv = CommandLine(TheProgram().path, args);
  std::vector<std::string> env = Environment();
  std::vector<char*> argp, envp;
  // These pointers reach into argv and env, which must stay unchanged until posix_spawn returns.
  for (std::string& arg : argv) argp.push_back(arg.data());
  for (std::string& var : env) envp.push_back(var.data());
  argp.push_back(nullptr);
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  int spawned = posix_spawn(&held.pid, argp[0], &actions, nullptr, argp.data(),
                            envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // While the parent kept a write end open, FinishHeld would never read end of file.
  close(out[1]);
  if (spawned != 0) {
    close(out[0]);
    return false;
  }
  held.out = out[0];
  return true;
}

int WaitUntilQueued(const Held& held, int bytes) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(30);
  int unread = 0;
  while (ioctl(held.out, FIONREAD, &unread) == 0 && unread < bytes &&
         std::chrono::steady_clock::now() < deadline)
    usleep(2000);
  return unread;
}

int FinishHeld(Held& held) {
  char buffer[65536];
  // Draining comes before waitpid, since a child blocked on a full pipe cannot exit.
  while (read(held.out, buffer, sizeof buffer) > 0) {
  }
  close(held.out);
  held.out = -1;
  int status = 0;
  if (waitpid(held.pid, &status, 0) != held.pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

long PeakKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}
