/* The yardstick of what the program's rules cost: the least walk that does
 * all tovrila must do, in plain C. Every folder is read once with getdents64
 * into a 32 KiB buffer. A subfolder the walk may enter (listed as a folder,
 * no leading ".") is opened without following a link and looked at no more
 * by name: its hidden and system attributes (user.DOSATTRIB) are read on its
 * own descriptor, and it is cleared through its own "." when it is listed,
 * or, passed over, through that descriptor; so the ".." of an entered folder
 * is its parent, which clears itself through its own ".", and only the
 * root's ".." is looked at. A link, listed as one, needs no call: its mode
 * cannot change. Every other name, "." included, gets an fstatat relative
 * to the folder, and a change of mode that follows no link where the
 * owner's write bit is clear.
 *
 * Usage: required FOLDER. Built and run by bench/run.py. */
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

enum { kBuffer = 32 * 1024, kHidden = 0x2, kSystem = 0x4, kFchmodat2 = 452 };

struct linux_dirent64 {
  ino_t d_ino;
  off_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[];
};

/* Hidden or system, as Samba and Wine keep them: hex text first. */
static int Excluded(int fd) {
  char value[256];
  ssize_t got = fgetxattr(fd, "user.DOSATTRIB", value, sizeof value - 1);
  if (got <= 0) return 0;
  value[got] = 0;
  return (strtoul(value, NULL, 16) & (kHidden | kSystem)) != 0;
}

/* One buffer for each level, kept for the next folder at that level. */
static char* BufferAt(size_t depth) {
  static char** buffers;
  static size_t count;
  if (depth == count) {
    buffers = realloc(buffers, (count + 1) * sizeof *buffers);
    if (!buffers || !(buffers[count] = malloc(kBuffer))) exit(1);
    ++count;
  }
  return buffers[depth];
}

/* Kernels before 6.6 lack fchmodat2; their fchmodat follows a link, which
 * costs the same one call. */
static void ChangeMode(int fd, const char* name, mode_t mode) {
  static int lacking;
  if (!lacking) {
    if (syscall(kFchmodat2, fd, name, mode, AT_SYMLINK_NOFOLLOW) == 0) return;
    if (errno != ENOSYS) return;
    lacking = 1;
  }
  fchmodat(fd, name, mode, 0);
}

static void ClearByName(int fd, const char* name) {
  struct stat st;
  if (fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return;
  if (S_ISLNK(st.st_mode) || (st.st_mode & S_IWUSR)) return;
  ChangeMode(fd, name, (st.st_mode & 07777) | S_IWUSR);
}

static void Walk(int fd, size_t depth) {
  char* buffer = BufferAt(depth);
  for (;;) {
    long got = syscall(SYS_getdents64, fd, buffer, kBuffer);
    if (got <= 0) break;
    for (long at = 0; at < got;) {
      struct linux_dirent64* entry = (void*)(buffer + at);
      at += entry->d_reclen;
      const char* name = entry->d_name;
      if (entry->d_type == DT_LNK) continue;
      if (depth > 0 && strcmp(name, "..") == 0) continue;
      if (entry->d_type != DT_DIR || name[0] == '.') {
        ClearByName(fd, name);
        continue;
      }
      int sub =
          openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub < 0) {
        /* No longer a folder, or one that may not be opened. */
        ClearByName(fd, name);
        continue;
      }
      if (!Excluded(sub)) {
        Walk(sub, depth + 1);
      } else {
        struct stat st;
        if (fstat(sub, &st) == 0 && !(st.st_mode & S_IWUSR))
          fchmod(sub, (st.st_mode & 07777) | S_IWUSR);
      }
      close(sub);
    }
  }
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  int fd = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    perror(argv[1]);
    return 1;
  }
  Walk(fd, 0);
  close(fd);
  return 0;
}
