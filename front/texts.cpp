/*
 * Builds the German help, usage and version texts as strings without line ends; RunMain and its
 * ShowHelp write them out one line at a time. The build must define both macros as string
 * literals, because they are joined to neighbouring literals at compile time; a missing one stops
 * the build.
 */
#include "front/texts.h"

#include "platform/platform.h"

#ifndef TOVRILA_CONTACT
#error "the build sets TOVRILA_CONTACT, the address on the help screen"
#endif
#ifndef TOVRILA_VERSION
#error "the build sets TOVRILA_VERSION, the version --version shows"
#endif

// The screen for a run without a usable target. Names and the option character come from the
// platform's constants, so one text serves each system; the option letters are written out and
// must be kept in step with the switches by hand.
std::vector<std::string> HelpLines() {
  const std::string exe(sys::kExecutableName);
  const std::string command(sys::kCommandName);
  // The count comes first: one copy of the character. As a string it can be joined with +, so with
  // '/' the example below would read "Ordner /N".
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
      "Optionen:  A=Ask   N=NoSubDir   V=Verbose   W=Wait   H=Hidden",
      "           C=Changes   L=ListOnly   U=Undo",
      "Beispiel:  " + command + " Ordner " + option +
          "N    nicht in Unterverzeichnissen",
      "           Optionen kann man in der Verknüpfung angeben",
      "",
      "Anregungen an: " TOVRILA_CONTACT,
  };
}

// Unlike HelpLines, this spells out the command name and the dashes, so a change to an option, its
// default or an exit code has to be made here too. "J oder j" holds because Confirmed puts the
// answer in upper case before comparing it with kYes.
std::vector<std::string> UsageLines() {
  // Each comma ends a screen line. Where a literal is followed by another without a comma, as
  // "macht " and "weiter", the two form one line; a comma lost elsewhere would silently merge two
  // lines.
  return {
      "Aufruf: tovrila [OPTION]... ZIEL...",
      "Entfernt den Schreibschutz (das fehlende Schreibrecht des Eigentümers)",
      "von jeder ZIEL-Datei und von allen Einträgen jedes ZIEL-Ordners und",
      "seiner Unterordner.",
      "",
      "  -s, -a, --ask          vor jedem Ziel fragen; nur J oder j macht "
      "weiter",
      "  -n, --no-subdirs       nur den Ordner selbst, nicht seine Unterordner",
      "  -v, --verbose          den Namen jedes Eintrags zeigen",
      "  -w, --wait             vor dem Ende auf die RETURN-Taste warten",
      "  -H, --hidden           auch versteckte, System- und Punkt-Ordner "
      "betreten",
      "  -c, --changes          jeden Eintrag, dessen Schreibschutz entfernt",
      "                         wurde, auf einer Zeile der Ausgabe nennen",
      "      --null             ebenso, jede Zeile mit NUL statt Zeilenende",
      "  -l, --dry-run          nichts ändern: nur die Liste von -c schreiben,",
      "                         die der Lauf ohne -l schriebe",
      "  -u, --undo             jedes ZIEL ist eine Liste von -c (- ist die",
      "                         Eingabe): den Schreibschutz jedes genannten",
      "                         Eintrags wieder setzen (nicht mit -n und -H)",
      "      --preserve-root    / nicht durchlaufen (Vorgabe)",
      "      --no-preserve-root / doch durchlaufen",
      "  -?, --help             diese Hilfe zeigen und beenden",
      "      --version          die Version zeigen und beenden",
      "  --                     beendet die Optionen: alles danach ist ein "
      "Ziel",
      "Groß- und Kleinbuchstaben gelten gleich (-h ist -H); mehrere Buchstaben",
      "dürfen in einem Parameter stehen (-nv). Mit -c gehen die Frage, das",
      "Warten und die Namen von -v auf die Fehlerausgabe.",
      "",
      "Rückgabewert:",
      "  0  alles Verlangte ist getan, oder die Frage wurde verneint",
      "  1  die Konsole hat versagt (Ausgabe voll, geschlossen oder weg,",
      "     Eingabe nicht lesbar), oder Speicher oder Stack reichten nicht",
      "  2  etwas konnte nicht getan werden; die Fehlerausgabe sagt, was",
      "",
      "Ausführlich: man tovrila",
      "Anregungen an: " TOVRILA_CONTACT,
  };
}

std::string VersionLine() {
  // The two literals join first, so a version of "1.2" gives " 1.2" to append to the name.
  return std::string(sys::kCommandName) + " " TOVRILA_VERSION;
}
