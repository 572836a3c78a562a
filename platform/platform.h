// The system services the program uses, each named for what the program
// needs of it. platform/win32/ serves them from kernel32, user32 and ntdll;
// platform/posix/ from POSIX calls. front/, console/ and removal/ reach the
// system through this header alone. Attribute words, handles and error
// codes keep Windows' numbers on both systems.
#pragma once

#include <bitset>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sys {

using Dword = std::uint32_t;
using Handle = void*;

inline constexpr Dword kInvalidFileAttributes = 0xFFFFFFFF;
inline constexpr Dword kAttributeReadOnly = 0x01;
inline constexpr Dword kAttributeHidden = 0x02;
inline constexpr Dword kAttributeSystem = 0x04;
inline constexpr Dword kAttributeVolumeLabel = 0x08;
inline constexpr Dword kAttributeDirectory = 0x10;
inline constexpr Dword kAttributeArchive = 0x20;
inline constexpr Dword kAttributeReparsePoint = 0x400;

// Which standard handle StandardHandle gives.
inline constexpr Dword kStandardInput = static_cast<Dword>(-10);
inline constexpr Dword kStandardOutput = static_cast<Dword>(-11);
inline constexpr Dword kStandardError = static_cast<Dword>(-12);
// What FileTypeOf tells: a handle that cannot be asked, or a character
// device (a console, a terminal, the null device).
inline constexpr Dword kFileTypeUnknown = 0;
inline constexpr Dword kFileTypeCharacterDevice = 2;

inline const Handle kInvalidHandleValue =
    reinterpret_cast<Handle>(static_cast<std::intptr_t>(-1));

// The platform's conventions, one definition per platform.
extern const char kPathDelimiter;                 // appended to a folder path
extern const std::string_view kFolderDelimiters;  // end a path's folder part
extern const char kOptionChar;                    // first byte of an option
extern const std::string_view kOutputLineEnd;
extern const char kInputLineEnd;         // the byte that ends an input line
extern const int kInputLineEndFollower;  // taken after it if next; -1: none
extern const std::string_view kExecutableName;  // as the help screen names it
extern const std::string_view kCommandName;     // as typed at a prompt
// A target without a folder part: beside the executable, or else in the
// current folder.
extern const bool kBareNameBesideExecutable;
// POSIX: options may stand anywhere before "--", and long options exist.
extern const bool kOptionsAnywhere;
// A list of changes read back: its lines end at CR LF or LF, and a NUL
// marks it as UTF-16 (Windows); or they end at LF, or at NUL in a list that
// holds one, and a CR is part of a name (POSIX).
extern const bool kListLinesEndInCrLf;
// The console failure report leaves unconverted; where that means it must
// be ASCII, its umlauts are spelled out ("ue" for "ü").
extern const bool kAsciiConsoleReport;

extern const Dword kErrorBrokenPipe;
// What an entry or listing call leaves in GetLastError when what it was
// asked for is not there (any more): nothing to report.
extern const Dword kErrorFileNotFound;
extern const Dword kErrorPathNotFound;
// Whether code is one of those two.
inline bool IsNotFound(Dword code) {
  return code == kErrorFileNotFound || code == kErrorPathNotFound;
}
extern const Dword kErrorNoMoreFiles;  // a listing's regular end
// A folder to be listed that is no folder, or no longer one of the tree: a
// file or a link swapped in.
extern const Dword kErrorNotAFolder;
// A folder the walk closed to spare descriptors, and would open again
// through the one below it, is no longer where it was: the one below now
// lies in another folder.
extern const Dword kErrorFolderMoved;

// Process entry: hands over what the runtime got at start-up.
void StartProcess(int argc, char** argv);
// Ends the process at once with exitCode; nothing held back is written.
[[noreturn]] void EndProcess(unsigned exitCode);

// handler runs, on a stack of its own, when the program's stack is
// exhausted, and is to end the process; it may only write to a standard
// handle and exit.
using StackExhaustedHandler = void (*)();
void OnStackExhausted(StackExhaustedHandler handler);

// handler runs when the user interrupts the run: Ctrl-C, SIGTERM and SIGHUP
// on POSIX; Ctrl-C, Ctrl-Break and the closing of the console window on
// Windows. It is to record that, and only to end the process itself where
// nothing else moves. On POSIX it runs as a signal handler: it may only use
// atomics, write to a standard handle and call EndAsInterrupted. A second
// Ctrl-C ends the process at once. An interrupt the process was started to
// ignore stays ignored.
using InterruptHandler = void (*)();
void OnInterrupt(InterruptHandler handler);
// While breaks, a system call that waits, as for input, is not taken up
// again after the handler: where the handler cannot run before that call
// returns (under ThreadSanitizer, which holds a signal back until then), it
// runs then.
void InterruptBreaksWaits(bool breaks);
// Whether an interrupt has come.
bool Interrupted();
// Ends the process as the interrupt that came would have ended it: on POSIX
// by the same signal with its default action, on Windows with the status of
// Ctrl-C.
[[noreturn]] void EndAsInterrupted();

// The parameters after the program name: on Windows the command line cut by
// split, elsewhere the arguments as the shell passed them, split unused.
using CommandLineSplitter =
    std::function<std::vector<std::string>(std::string_view)>;
std::vector<std::string> GetParameters(CommandLineSplitter split);
std::string ExecutablePath();  // the running executable's path

// The bytes that begin a two-byte character in the program's strings, of
// which a second byte is never a delimiter: none, as they are UTF-8 on both
// systems.
std::bitset<256> DoubleByteLeadBytes();

// ---- The walk's file system: folders held open, and entries reached
// relative to the folder that listed them, never through a path that could
// be redirected meanwhile. Calls on different folders, and ClearReadOnlyOf
// on entries of one folder, may come from several threads at once; one
// folder's listing is read by one thread at a time.

// A folder held open by a walk: a descriptor or handle, with what the
// platform keeps of it. Each layer defines it.
struct HeldFolder;

// A file's or folder's identity: device and inode, or volume serial and
// file ID.
struct EntryId {
  std::uint64_t Volume = 0;
  std::uint64_t Number = 0;  // the inode or file ID on that volume
  bool operator==(const EntryId&) const = default;
};

// A path the user named as it is now, followed where it is a link, all of
// it read in one look, so that what is decided on it holds for one file.
struct TargetLook {
  // Directory and read-only from what it names, hidden as the system marks
  // it; kInvalidFileAttributes when the look failed.
  Dword Attributes = kInvalidFileAttributes;
  Dword Failure = 0;  // and why
  // None where the look could not tell it: nothing opened later then
  // passes for what was looked at.
  std::optional<EntryId> Id;
  // Windows: of a folder, the folder that lists it (for one named through
  // a link, the folder that lists what the link leads to); none for a
  // root, where it could not be told, and on POSIX.
  std::optional<EntryId> Parent;
  // The root of the whole system, under whatever name: "/" on POSIX, never
  // a drive on Windows, whose roots are walked like any folder.
  bool SystemRoot = false;
};
TargetLook LookAtTarget(const std::string& path);

// What a listing says of one entry.
struct ListedEntry {
  std::string Name;  // as the echo shows it
  // Directory, reparse point (a link, and only a link), hidden and system
  // as far as the listing shows them; read-only where ReadOnlyKnown.
  Dword Attributes = 0;
  bool ReadOnlyKnown = false;  // the listing shows the read-only bit
  // The name the entry is reached by where the system takes no call with
  // its own; empty when that is name.
  std::string AlternateName;
  std::uint64_t Number = 0;  // its file ID or inode as listed; 0: not given
};

// One read of a listing: entries[0, count). Entries past count are kept so
// that their strings' buffers serve the next read.
struct ListingPart {
  std::vector<ListedEntry> Entries;
  std::size_t Count = 0;
};

// The folder the user named, followed where it is a link. Null on failure,
// GetLastError telling why: kErrorNotAFolder when it is no folder. parent is
// the folder that listed it when it was looked at (TargetLook::Parent): on
// Windows its ".." is that folder, where it still lists this one as
// itself, and none at all without it; on POSIX it is the parent of the
// descriptor held, which needs no look.
HeldFolder* OpenFolder(const std::string& path,
                       const std::optional<EntryId>& parent = std::nullopt);
// A subfolder that parent listed, opened as itself and never followed: a
// link or a file that took its name fails with kErrorNotAFolder, one that is
// gone with kErrorFileNotFound. attributes gets the hidden, system and
// read-only bits read on the folder opened, so that what is checked is what
// is walked. This open is what keeps a walk out of links.
HeldFolder* OpenSubfolder(HeldFolder& parent, const ListedEntry& entry,
                          Dword& attributes);
// The folder that holds folder, opened through it, for a walk that closed
// it to spare descriptors: fails with kErrorFolderMoved unless its identity
// is expected, as when folder was moved meanwhile.
HeldFolder* OpenParent(HeldFolder& folder, const EntryId& expected);
EntryId IdOf(const HeldFolder& folder);
void CloseFolder(HeldFolder* folder);  // null: nothing

// The next part of folder's listing; false at its end, with
// kErrorNoMoreFiles, or on failure, with its code.
bool ReadListing(HeldFolder& folder, ListingPart& part);
// Starts the listing over from its top; false, with the code, on failure.
bool RewindListing(HeldFolder& folder);

enum class Outcome {
  kCleared,          // the read-only bit was set and is now clear
  kAlreadyWritable,  // it was clear: nothing written
  kLink,             // a link, left alone
  kGone,             // the entry vanished meanwhile
  // Windows: a folder that desktop.ini customises, its bit left set (see
  // ClearReadOnlyOf)
  kCustomisedFolder,
  kSwapped,  // a target swapped for something else since it was looked at:
             // left alone
  kFailed,   // GetLastError tells why
};
// Clears the read-only bit of entry, of folder's listing, as its attributes
// are when it is written, so that no bit someone else set meanwhile is
// undone. "." is the folder itself; ".." its parent. On Windows a folder
// that holds a file desktop.ini keeps the bit: Explorer takes it as the
// sign to show the folder as desktop.ini customises it, and Windows lets
// no folder's read-only bit keep anything from being written.
// With write false nothing is written: the outcome is the one the write
// would have, kCleared where the bit is set and the entry's handle or owner
// allows the change, kFailed with the code the write would meet where not;
// identity, where given, then gets the identity of the entry it would
// clear, so that an entry reached twice is told as one.
Outcome ClearReadOnlyOf(HeldFolder& folder, const ListedEntry& entry,
                        bool write = true, EntryId* identity = nullptr);
// The same for a path the user named, followed where it is a link, and
// changed only where what it leads to has the identity looked at.
Outcome ClearReadOnlyOfPath(const std::string& path,
                            const std::optional<EntryId>& looked,
                            bool write = true, EntryId* identity = nullptr);

// What setting the read-only bit again of a listed path came to.
enum class Restored {
  kSet,              // it was writable and is read-only now
  kAlreadyReadOnly,  // read-only already: nothing written
  kLink,             // a link now, or one on the way that no one but the user
                     // could have put there: left alone
  kGone,             // nothing of that path is there any more
  kNowFolder,        // a folder, where a file was listed
  kNowFile,          // no folder, where a folder was listed
  kNotAbsolute,      // the line is no absolute path of this system
  kFailed,           // GetLastError tells why
};
// Sets the read-only bit of the entry an absolute path names, which a list
// of changes gave, and nothing else; a path that ends in the delimiter (or
// in "." or "..") names a folder, any other a file. The
// path is reached a name at a time from its root, never through a link
// but one in a folder that no one but the user (or root, or the
// administrators) can rename entries in, so that no link swapped in by
// another since the list was written is followed, and reached whatever its
// length. write false: nothing is written, the outcome the write would
// have.
Restored SetReadOnlyOfListed(const std::string& path, bool write = true);

// The whole of the file path names, or of standard input where path is
// empty, appended to bytes; false, with the code, when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string& bytes);

// How the list of changes names a target the user gave, so that a line
// read back in another folder, by another program, names the same entry.
struct ListedTarget {
  // The whole path: POSIX: made absolute against the current folder, "."
  // and ".." taken out, a link as the user named it; Windows: whole as
  // Win32 makes a path, but every name kept as given (Win32 would cut a
  // trailing dot or blank, and make a device of CON or nul.txt). No
  // delimiter at its end but a root's.
  std::string Path;
  // What the walk reaches through the target's "..", delimiter ended: for
  // a target that is a link (or a junction), the folder holding what it
  // leads to.
  std::string Parent;
};
// literal: both in the form a Win32 program reads literally, \\?\C:\...
// or \\?\UNC\server\share\...; no matter on POSIX.
ListedTarget ListedPaths(const std::string& path, bool literal);

// How many folders a walk may hold open at once, of what the process may
// still open.
std::size_t FoldersToHold();
// How many threads a walk without an echo uses.
unsigned WalkThreads();

// The program's UTF-8 text as a file or a pipe gets it: on Windows in the
// console's (OEM) code page, a byte of no UTF-8 as "?"; on POSIX as it is.
// Returns the bytes written to destination, never more than length.
Dword EncodeForFile(const char* source, char* destination, Dword length);

// The same a character at a time, for a filter that judges each character
// by what it becomes. The character of the program's UTF-8 text at
// position, which moves past it; false, position one byte on, for a byte
// that begins no valid character (overlong forms, encoded surrogates and
// values past U+10FFFF included).
bool NextCodePoint(std::string_view text, std::size_t& position,
                   char32_t& codePoint);
// Appends the bytes codePoint becomes in a file or a pipe, as
// EncodeForFile gives it.
void AppendEncodedForFile(char32_t codePoint, std::string& out);

// Whether file is a console: on Windows a character device with a console
// mode, on POSIX a terminal. Text for one goes through WriteToConsole.
bool IsConsole(Handle file);
// Writes the program's UTF-8 text to a console as the characters it holds,
// whatever the console's code page: on Windows as UTF-16, on POSIX as it
// is. Allocates nothing for up to 512 bytes of text.
bool WriteToConsole(Handle console, std::string_view text);

// Standard input, output or error; kInvalidHandleValue, with the code, when
// the process has none.
Handle StandardHandle(Dword which);
// What kind of file a handle leads to; kFileTypeUnknown, with the code,
// when that cannot be told.
Dword FileTypeOf(Handle file);
// Reads what is there, up to size bytes; bytesRead 0 at the input's end.
bool ReadBytes(Handle file, void* buffer, Dword size, Dword& bytesRead);
// Writes all count bytes, however many calls that takes, or fails.
bool WriteBytes(Handle file, const void* bytes, Dword count);
// Whether file can take writes at all: false, the reason in GetLastError,
// for a handle that is closed or open only for reading.
bool TakesWrites(Handle file);
bool Close(Handle file);
// The code of the last service of this header that failed, on this thread.
Dword GetLastError();

// Whether text written to one shows on the same screen as the other: both
// are one console, or one terminal.
bool IsSameConsole(Handle a, Handle b);
// The width in columns of the terminal or console that file writes to; 0
// when it writes to none.
unsigned TerminalColumns(Handle file);

// Whether the console window is this process's alone, as when it was
// started by a drop or a shortcut: the window closes when the process ends.
bool ConsoleIsOwnAlone();

// A short German text for an error code of GetLastError, in UTF-8.
std::string DescribeError(Dword code);

}  // namespace sys
