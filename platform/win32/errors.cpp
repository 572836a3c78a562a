// Texts for the error codes a console failure can carry. They are ASCII
// only: the failure report leaves without code-page conversion.
#include "platform/win32/win32_internal.h"

namespace sys {

std::string DescribeError(Dword code) {
  switch (code) {
    case ERROR_INVALID_FUNCTION:
      return "Unzulaessige Funktion fuer diesen Kanal";
    case ERROR_ACCESS_DENIED: return "Zugriff verweigert";
    case ERROR_INVALID_HANDLE: return "Kanal nicht geoeffnet";
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return "Nicht genug Speicher";
    case ERROR_WRITE_FAULT: return "Schreibfehler des Geraets";
    case ERROR_READ_FAULT: return "Lesefehler des Geraets";
    case ERROR_GEN_FAILURE: return "Geraet funktioniert nicht";
    case ERROR_HANDLE_EOF: return "Ende der Datei erreicht";
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL: return "Kein Platz mehr auf dem Datentraeger";
    case ERROR_INVALID_PARAMETER: return "Kanal nicht verwendbar";
    case ERROR_BROKEN_PIPE: return "Empfaenger hat die Verbindung geschlossen";
    case ERROR_NO_DATA: return "Pipe wird geschlossen";
    case ERROR_PIPE_NOT_CONNECTED: return "Pipe nicht verbunden";
    case ERROR_OPERATION_ABORTED: return "Vorgang abgebrochen";
    default: return "Ein-/Ausgabefehler";
  }
}

}  // namespace sys
