// German texts for the error codes a failure can carry, in UTF-8.
#include "platform/win32/win32_internal.h"

namespace sys {

// Works from the code passed in and never asks GetLastError, so a caller must save the code before
// another system call overwrites it.
std::string DescribeError(Dword code) {
  // The program's own code, no constant of the switch.
  if (code == kErrorFolderMoved) return "Ordner wurde verschoben";
  switch (code) {
    case ERROR_INVALID_FUNCTION: return "Unzulässige Funktion für diesen Kanal";
    case ERROR_FILE_NOT_FOUND: return "Datei oder Ordner nicht gefunden";
    case ERROR_PATH_NOT_FOUND: return "Pfad nicht gefunden";
    case ERROR_TOO_MANY_OPEN_FILES: return "Zu viele offene Dateien";
    case ERROR_ACCESS_DENIED: return "Zugriff verweigert";
    case ERROR_INVALID_HANDLE: return "Kanal nicht geöffnet";
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return "Nicht genug Speicher";
    case ERROR_WRITE_PROTECT: return "Datenträger ist schreibgeschützt";
    case ERROR_NOT_READY: return "Gerät nicht bereit";
    // WriteBytes and WriteToConsole also set this code themselves when a call succeeds but takes
    // nothing, which would otherwise loop forever.
    case ERROR_WRITE_FAULT: return "Schreibfehler des Geräts";
    case ERROR_READ_FAULT: return "Lesefehler des Geräts";
    case ERROR_GEN_FAILURE: return "Gerät funktioniert nicht";
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return "Von einem anderen Prozess belegt";
    case ERROR_HANDLE_EOF: return "Ende der Datei erreicht";
    case ERROR_NOT_SUPPORTED: return "Nicht unterstützt";
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME: return "Netzwerkpfad nicht gefunden";
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL: return "Kein Platz mehr auf dem Datenträger";
    case ERROR_INVALID_PARAMETER: return "Kanal nicht verwendbar";
    case ERROR_BROKEN_PIPE: return "Empfänger hat die Verbindung geschlossen";
    case ERROR_INVALID_NAME: return "Ungültiger Name";
    case ERROR_NO_DATA: return "Pipe wird geschlossen";
    case ERROR_FILENAME_EXCED_RANGE: return "Name oder Pfad zu lang";
    // Beyond plain files, OpenSubfolder reports a link this way, and an entry replaced since it
    // was listed.
    case ERROR_DIRECTORY: return "Kein Ordner";
    case ERROR_PIPE_NOT_CONNECTED: return "Pipe nicht verbunden";
    case ERROR_OPERATION_ABORTED: return "Vorgang abgebrochen";
    // OpenFolder swaps a not-found code for this one when the name still has attributes, so an
    // existing folder is not reported as missing.
    case ERROR_CANT_ACCESS_FILE: return "Datei nicht zugänglich";
    // Any code without a case ends here, even ERROR_NO_MORE_FILES, which the listing functions use
    // as their normal end.
    default: return "Ein-/Ausgabefehler";
  }
}

}  // namespace sys
