#!/usr/bin/env python3
"""The Windows ZIP as a user downloads it.

  windows_checks.py zip BUILD SOURCE VERSION      the ZIP and SHA256SUMS
  windows_checks.py rebuild BUILD SOURCE VERSION  a second tree, same bytes
"""

import hashlib
import os
import shutil
import sys
import time
import zipfile

from helpers import commit_time, expect, main, make_package, read, run


def zip_check(build, source, version):
    make_package(build, "ZIP")
    name = "Tovrila-%s-win64.zip" % version
    path = os.path.join(build, name)
    top = "Tovrila-%s/" % version
    with zipfile.ZipFile(path) as archive:
        files = {i.filename: i for i in archive.infolist() if not i.is_dir()}
        expect(sorted(files) == [top + n for n in
                                 ("LICENSE", "LIESMICH.txt", "Tovrila.exe")],
               "the ZIP holds %s" % sorted(files))
        expect(all(n.startswith(top) for n in archive.namelist()),
               "everything is in one folder %s" % top)
        for inside, outside in (
                ("Tovrila.exe", os.path.join(build, "Tovrila.exe")),
                ("LICENSE", os.path.join(source, "LICENSE")),
                ("LIESMICH.txt",
                 os.path.join(source, "packaging", "LIESMICH.txt"))):
            expect(archive.read(top + inside) == read(outside),
                   "%s in the ZIP is not %s" % (inside, outside))
        # Notepad and PowerShell read the note as UTF-8 only by its mark.
        note = archive.read(top + "LIESMICH.txt")
        expect(note.startswith(b"\xef\xbb\xbf"), "LIESMICH.txt has no BOM")
        expect(note.count(b"\n") == note.count(b"\r\n") > 0,
               "LIESMICH.txt has line ends other than CR LF")
        epoch = commit_time(source)
        if epoch is not None:
            # A ZIP keeps local time with two-second steps and no zone.
            stamp = time.localtime(epoch)[:6]
            for info in files.values():
                expect(abs(time.mktime(info.date_time + (0, 0, -1)) -
                           time.mktime(stamp + (0, 0, -1))) <= 2,
                       "%s is dated %s, the commit %s" %
                       (info.filename, info.date_time, stamp))
    sums = read(os.path.join(build, "SHA256SUMS")).decode()
    expect(sums == "%s  %s\n" % (hashlib.sha256(read(path)).hexdigest(), name),
           "SHA256SUMS says %r" % sums)


def rebuild_check(build, source, version):
    """Builds the program and its ZIP in a second tree, somewhere else and
    later, and expects the same bytes."""
    second = os.path.join(build, "rebuild")
    shutil.rmtree(second, ignore_errors=True)
    cache = {}
    with open(os.path.join(build, "CMakeCache.txt")) as f:
        for line in f:
            for key in ("CMAKE_TOOLCHAIN_FILE", "CMAKE_BUILD_TYPE",
                        "CMAKE_GENERATOR", "TOVRILA_CONTACT"):
                if line.startswith(key + ":"):
                    cache[key] = line.split("=", 1)[1].strip()
    run(["cmake", "-S", source, "-B", second, "-G", cache["CMAKE_GENERATOR"],
         "-DCMAKE_TOOLCHAIN_FILE=" + cache["CMAKE_TOOLCHAIN_FILE"],
         "-DCMAKE_BUILD_TYPE=" + cache["CMAKE_BUILD_TYPE"],
         "-DTOVRILA_CONTACT=" + cache["TOVRILA_CONTACT"],
         "-DTOVRILA_TESTS=OFF"])
    run(["cmake", "--build", second, "--target", "tovrila"])
    make_package(build, "ZIP")
    make_package(second, "ZIP")
    for name in ("Tovrila.exe", "Tovrila-%s-win64.zip" % version):
        expect(read(os.path.join(build, name)) ==
               read(os.path.join(second, name)),
               "two builds of one commit differ in " + name)
    shutil.rmtree(second)



if __name__ == "__main__":
    main(__doc__, {"zip": zip_check, "rebuild": rebuild_check}, sys.argv)
