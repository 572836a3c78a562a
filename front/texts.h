// Every text the program shows, in one place.
#pragma once

#include <string>
#include <vector>

std::vector<std::string> HelpLines();

inline constexpr const char* kQuestionStart = "Aus ";
inline constexpr const char* kQuestionEnd = " und allen Unterverzeichnissen";
inline constexpr const char* kQuestionPrompt = "entfernen ??  (J/N) ";
inline constexpr const char* kYes = "J";
inline constexpr const char* kPausePrompt = "RETURN-Taste ";
inline constexpr const char* kOutOfMemory = "Nicht genug Speicher";
