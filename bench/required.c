/* The yardstick of what the program's rules cost: the least walk that does
 * all tovrila must do, in plain C. Every folder is read once with getdents64
 * into a 32 KiB buffer; every name it lists, "." and ".." included, gets an
 * fstatat relative to the folder and an fchmodat only where the owner's
 * write bit is clear. A subfolder is entered only if it is no link, its name
 * has no leading ".", and its hidden and system attributes (user.DOSATTRIB,
 * read on the subfolder's own descriptor before listing it) are clear.
 *
 * Usage: required FOLDER. Built and run by bench/run.py. */
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

enum { kBuffer = 32 * 1024, kHidden = 0x2, kSystem = 0x4 };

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

static void Walk(int fd, size_t depth) {
  char* buffer = BufferAt(depth);
  for (;;) {
    long got = syscall(SYS_getdents64, fd, buffer, kBuffer);
    if (got <= 0) break;
    for (long at = 0; at < got;) {
      struct linux_dirent64* entry = (void*)(buffer + at);
      at += entry->d_reclen;
      const char* name = entry->d_name;
      struct stat st;
      if (fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      if (S_ISLNK(st.st_mode)) continue;
      if (!(st.st_mode & S_IWUSR))
        fchmodat(fd, name, (st.st_mode & 07777) | S_IWUSR, 0);
      if (!S_ISDIR(st.st_mode) || name[0] == '.') continue;
      int sub =
          openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub < 0) continue;
      if (!Excluded(sub)) Walk(sub, depth + 1);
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
