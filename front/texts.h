// The texts of the run itself: the help screen, the question, the pause.
#pragma once

#include <string>
#include <vector>

std::vector<std::string> HelpLines();

inline constexpr const char* kQuestionStart = "Aus ";
inline constexpr const char* kQuestionEnd = " und allen Unterverzeichnissen";
inline constexpr const char* kQuestionPrompt = "entfernen ??  (J/N) ";
inline constexpr const char* kYes = "J";
inline constexpr const char* kPausePrompt = "RETURN-Taste ";

// Failure lines on standard error, each followed by a path or an option.
inline constexpr const char* kTargetUnreachable = "Ziel nicht erreichbar: ";
inline constexpr const char* kUnknownOption = "Unbekannte Option: ";

// --version, on POSIX.
std::string VersionLine();
