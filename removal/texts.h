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
