// The program under test: the POSIX build run natively, or Tovrila.exe run
// under Wine, and how each spells paths, options, line ends and texts.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

struct Program {
  std::string path;  // the executable
  std::string wine;  // the wine loader; empty for the native build
  std::string winePrefix;
  // The prefix of the run's unprivileged user (see RunAsStranger), made by
  // tests/wine/wine-run.sh --user: that user owns it and the folder it
  // stands in, which holds their home too. Empty where there is none.
  std::string wineUserPrefix;
  bool Windows() const { return !wine.empty(); }
};

const Program& TheProgram();

// The build a case is written for.
enum class Only { Any, Posix, Windows };
bool RunsOn(Only only);
void SetProgram(const Program& program);

// strace as found on PATH; empty where it is not installed.
std::string Strace();

// How the program under test names a folder of this machine.
std::string HostPath(const fs::path& path);
char HostDelimiter();
char OptionChar();
std::string LineEnd();

// The help screen as it reaches standard output, every line ended.
std::string HelpScreen();

// What the output of a text of the program looks like: UTF-8 in the source,
// the OEM code page from Tovrila.exe.
std::string OutputText(const std::string& utf8);

// argv and environment to start executable with args; the environment of
// the run's unprivileged user where stranger (Wine's prefix and HOME then
// are theirs).
std::vector<std::string> CommandLine(const std::string& executable,
                                     const std::vector<std::string>& args);
std::vector<std::string> Environment(bool stranger = false);
// Sets the variable of assignment ("NAME=value") in env, in place of one
// of that name: a second one would not be seen.
void SetVariable(std::vector<std::string>& env, const std::string& assignment);
