// The texts of the run itself: the help screen, the question, the pause.
#pragma once

#include <string>
#include <vector>

std::vector<std::string> HelpLines();
// --help, on POSIX: the usage in POSIX terms.
std::vector<std::string> UsageLines();

inline constexpr const char* kQuestionStart = "Aus ";
inline constexpr const char* kQuestionEnd = " und allen Unterverzeichnissen";
inline constexpr const char* kQuestionPrompt = "entfernen ??  (J/N) ";
inline constexpr const char* kYes = "J";
inline constexpr const char* kPausePrompt = "RETURN-Taste ";
// The question of S for a list of U, followed by the list's name.
inline constexpr const char* kUndoQuestionStart = "Schreibschutz nach ";
inline constexpr const char* kUndoQuestionPrompt = "wieder setzen ??  (J/N) ";

// Failure lines on standard error, each followed by a path or an option.
inline constexpr const char* kUnknownOption = "Unbekannte Option: ";
// POSIX: a switch that means nothing with -u, followed by it.
inline constexpr const char* kNotWithUndo = "Mit -u nicht möglich: ";
// POSIX: a target given as "", which Tovrila.exe drops from its line.
inline constexpr const char* kEmptyTarget = "Leeres Ziel";
// POSIX: a command line without a target.
inline constexpr const char* kNoTarget =
    "Kein Ziel angegeben; tovrila --help zeigt die Optionen";

// A command line that is refused before anything is done; the root refusal
// is followed by the target.
inline constexpr const char* kRootRefused =
    "Wurzelordner / wird nur mit --no-preserve-root durchlaufen: ";
inline constexpr const char* kQuotesUnpaired =
    "Anführungszeichen ohne Gegenstück in der Befehlszeile";
inline constexpr const char* kControlInLine =
    "Steuerzeichen mitten in der Befehlszeile";
inline constexpr const char* kAmbiguousEscape =
    "Befehlszeile mehrdeutig: \\\" ist nur einmal erlaubt, am Ende eines "
    "Ziels in Anführungszeichen";

// --version, on POSIX.
std::string VersionLine();
