// The failure lines of the walks and the clearing, each followed by a path.
#pragma once

inline constexpr const char* kNotCleared = "Schreibschutz nicht entfernt: ";
inline constexpr const char* kFolderNotRead = "Ordner nicht gelesen: ";
inline constexpr const char* kFolderNotReadNorCleared =
    "Ordner nicht gelesen, Schreibschutz nicht entfernt: ";
inline constexpr const char* kFolderNotReadToEnd =
    "Ordner nicht vollständig gelesen: ";
inline constexpr const char* kTargetUnreachable = "Ziel nicht erreichbar: ";
inline constexpr const char* kTargetChanged =
    "Ziel inzwischen ausgetauscht, nicht bearbeitet: ";

// Of an undo: the entry's line, or the list's name.
inline constexpr const char* kNotSet = "Schreibschutz nicht gesetzt: ";
inline constexpr const char* kNowLink =
    "Jetzt ein Link, Schreibschutz nicht gesetzt: ";
inline constexpr const char* kNowFolder =
    "Jetzt ein Ordner, Schreibschutz nicht gesetzt: ";
inline constexpr const char* kNowFile =
    "Jetzt kein Ordner, Schreibschutz nicht gesetzt: ";
inline constexpr const char* kListUtf16 =
    "Liste in UTF-16, nicht gelesen (UTF-8 erwartet): ";
inline constexpr const char* kListNotRead = "Liste nicht gelesen: ";
// "Zeile " + its number + this + the list's name.
inline constexpr const char* kLine = "Zeile ";
inline constexpr const char* kNotAbsolute =
    " ist kein absoluter Pfad, nicht bearbeitet: ";
