// Shared by the files of platform/posix/ only.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace sys {

// Which of standard input, output and error the process was started without.
extern bool standardClosedAtStart[3];

// A user.DOSATTRIB value whose form is not one Samba or Wine writes: left
// alone.
extern const Dword kErrorUnknownRecord;

// Writes mode to the entry of fd, an O_PATH descriptor of its own, which
// nothing swapped in meanwhile can redirect; false, with errno, on failure.
bool ChangeModeOf(int fd, mode_t mode);
// The errno a change of the mode of st, the entry name of fd as fstatat
// takes it (with flags), would fail with; 0 where it would be allowed.
Dword ModeChangeRefused(int fd, const char* name, int flags,
                        const struct stat& st);

// Whether a folder of this mode and owner can have its entries renamed by
// someone who is not this process's user (or root).
bool IsShared(mode_t mode, uid_t owner);

// ---- The Windows attribute word kept beside the mode (words.cpp).

// Where a file system may keep the word: Samba's and Wine's
// user.DOSATTRIB, where it has user extended attributes, and ntfs-3g's
// system.ntfs_attrib.
inline constexpr unsigned kWordInSamba = 1;
inline constexpr unsigned kWordInNtfs3g = 2;

// An entry whose attributes are asked: by Name relative to the folder Fd,
// never followed; or else through its own descriptor Fd, which PathOnly
// says was opened with O_PATH.
struct WordReach {
  int Fd = -1;
  const char* Name = nullptr;
  bool PathOnly = false;
};

// The places the file system of reach, on device, can keep; asked once per
// device.
unsigned WordPlaces(const WordReach& reach, dev_t device);

// An entry's words in places.
struct EntryWords {
  unsigned Present = 0;  // the places that hold one
  Dword Word = 0;        // their bits together
  bool Unknown = false;  // a value of a form not understood
  std::string Samba;     // user.DOSATTRIB as read
  std::uint32_t Ntfs3g = 0;
  bool ReadOnly() const { return Word & kAttributeReadOnly; }
};
EntryWords ReadWords(const WordReach& reach, unsigned places);

// Sets or clears the read-only bit in every word the entry has in places,
// read right before, and only that bit; changed gets the places written.
// False, errno telling why, where one could not be written or is of a
// form not understood (kErrorUnknownRecord): that one is left as it was.
bool SetWordsReadOnly(const WordReach& reach, unsigned places, bool readOnly,
                      unsigned& changed);

// The word of a user.DOSATTRIB value in any form Samba and Wine write;
// none for one not understood.
std::optional<Dword> DosRecordWord(std::string_view value);
// Sets or clears the read-only bit in such a value, in its text and its
// binary part alike, every other byte as it was; false, value unchanged,
// for one not understood.
bool SetDosRecordReadOnly(std::string& value, bool readOnly);

}  // namespace sys

// A folder held open by a walk.
struct sys::HeldFolder {
  int Fd = -1;
  mode_t Mode = 0;      // as read when opened, or written since
  bool Shared = false;  // others may rename its entries
  dev_t Device = 0;
  ino_t Inode = 0;
  unsigned Places = 0;  // where its file system may keep attribute words
  Dword Word = 0;       // its own words' bits, as read when opened
  bool WordUnknown = false;
};
