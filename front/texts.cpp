#include "front/texts.h"

#include "platform/platform.h"

#ifndef TOVRILA_CONTACT
#error "the build sets TOVRILA_CONTACT, the address on the help screen"
#endif
#ifndef TOVRILA_VERSION
#error "the build sets TOVRILA_VERSION, the version --version shows"
#endif

std::vector<std::string> HelpLines() {
  const std::string exe(sys::kExecutableName);
  const std::string command(sys::kCommandName);
  const std::string option(1, sys::kOptionChar);
  return {
      "Tovrila entfernt ReadOnly (Schreibschutz) von einer Datei",
      "  oder von allen Dateien eines Ordners (und Unterordners).",
      "",
      "Aufruf: Ziel-Datei bzw. Ziel-Ordner auf " + exe + " ziehen.",
      "Für einen besonders einfachen Aufruf",
      "  einmal eine Verknüpfung mit " + exe + " auf den Desktop legen.",
      "  Dann die Ziel-Ordner auf diese Verknüpfung ziehen.",
      "",
      "Aufruf mit Parametern:  " + command + " Ziel [" + option + "Optionen]",
      "Optionen:  A=Ask   N=NoSubDir   V=Verbose   W=Wait",
      "Beispiel:  " + command + " Ordner " + option +
          "N    nicht in Unterverzeichnissen",
      "           Optionen kann man in der Verknüpfung angeben",
      "",
      "Anregungen an: " TOVRILA_CONTACT,
  };
}

std::string VersionLine() {
  return std::string(sys::kCommandName) + " " TOVRILA_VERSION;
}
