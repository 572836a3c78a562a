// A fixture folder for one test, and small helpers to lay out read-only
// trees in it and look at their modes afterwards.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "program.h"

class TreeTest : public testing::Test {
 public:
  void SetUp() override;
  void TearDown() override;

  // Lays out a tree below base(): words such as "-T/ -T/a.txt +T/b.txt",
  // where "-" makes the entry read-only and "+" writable, a trailing "/"
  // makes a folder, "." names base() itself, and a suffix ":h" or ":s" marks
  // it hidden or system the way Samba and Wine keep those bits.
  void Lay(const std::string& words);

  // Makes relative a symbolic link to target, also in a read-only folder.
  void Link(const fs::path& target, const std::string& relative);

  // Expects the read-only state of every word of the same form.
  void ExpectModes(const std::string& words);

  bool ReadOnly(const std::string& relative);
  // Waits until the kernel's clock for file times, which moves in ticks of
  // a few milliseconds, has passed the change time of every entry laid, so
  // that a write to any of them would show.
  void WaitForLaterChangeTimes();
  // Makes relative immutable (chattr +i), which refuses root and Wine alike;
  // false where the file system or the user cannot.
  bool Freeze(const std::string& relative);
  fs::path At(const std::string& relative) { return base_ / relative; }
  // The program's own spelling of a path below base(); a trailing "/"
  // becomes its delimiter.
  std::string Host(const std::string& relative);

  fs::path base() const { return base_; }

  // Maps the drive letter to relative in the Wine prefix of RunAsStranger,
  // until TearDown; the letter and its colon, or empty where it failed.
  // A case elsewhere holding the same letter is waited for, not overrun.
  std::string MapDrive(char letter, const std::string& relative);

 private:
  fs::path base_;
  std::string driveLink_;
  int driveLock_ = -1;
};
