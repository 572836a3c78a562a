#!/usr/bin/env python3
"""The Windows ZIP as a user downloads it, and Tovrila.exe in it.

  windows_checks.py zip BUILD SOURCE VERSION      the ZIP and SHA256SUMS
  windows_checks.py rebuild BUILD SOURCE VERSION  other paths, same bytes
  windows_checks.py pe EXE GUARD_CF LIBRARY...    the PE hardening flags
"""

import hashlib
import os
import re
import shutil
import sys
import time
import zipfile

from helpers import (build_elsewhere, commit_time, expect, expect_readable,
                     main, make_package, need, package_env, read, run,
                     same_files)


def crlf(text):
    """Every line ending in CR LF, as Notepad before Windows 10 1809 needs."""
    return text.count(b"\n") == text.count(b"\r\n") > 0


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
                ("LIESMICH.txt",
                 os.path.join(source, "packaging", "LIESMICH.txt"))):
            expect(archive.read(top + inside) == read(outside),
                   "%s in the ZIP is not %s" % (inside, outside))
        # Notepad and PowerShell read the note as UTF-8 only by its mark.
        note = archive.read(top + "LIESMICH.txt")
        expect(note.startswith(b"\xef\xbb\xbf"), "LIESMICH.txt has no BOM")
        # Notepad without word wrap runs a longer line off its window.
        long = [line for line in note[3:].decode().split("\r\n")
                if len(line) > 79]
        expect(not long, "LIESMICH.txt has lines over 79 characters: %r" %
               long)
        licence = archive.read(top + "LICENSE")
        for inside, text in (("LIESMICH.txt", note), ("LICENSE", licence)):
            expect(crlf(text), "%s has line ends other than CR LF" % inside)
        expect(licence.replace(b"\r\n", b"\n") ==
               read(os.path.join(source, "LICENSE")).replace(b"\r\n", b"\n"),
               "LICENSE in the ZIP is another text")
        epoch = commit_time(source)
        if epoch is not None:
            # A ZIP keeps local time with two-second steps and no zone.
            stamp = time.localtime(epoch)[:6]
            for info in files.values():
                expect(abs(time.mktime(info.date_time + (0, 0, -1)) -
                           time.mktime(stamp + (0, 0, -1))) <= 2,
                       "%s is dated %s, the commit %s" %
                       (info.filename, info.date_time, stamp))
    for release in (path, os.path.join(build, "SHA256SUMS")):
        expect_readable(release)
    sums = read(os.path.join(build, "SHA256SUMS")).decode()
    expect(sums == "%s  %s\n" % (hashlib.sha256(read(path)).hexdigest(), name),
           "SHA256SUMS says %r" % sums)


def rebuild_check(build, source, version):
    """Tovrila.exe and its ZIP built again from a copy of the sources at
    another path, later and under another umask: the same bytes."""
    second = build_elsewhere(build, source, "tovrila")
    env = package_env(source)
    make_package(build, "ZIP", env=env)
    make_package(second, "ZIP", umask=0o022, env=env)
    same_files(build, second, ["Tovrila.exe", "Tovrila-%s-win64.zip" % version,
                               "SHA256SUMS"])
    shutil.rmtree(os.path.join(build, "elsewhere"))


def pe_check(exe, guard_cf, *libraries):
    """The loader's flags for ASLR anywhere in the 64-bit address space, with
    the relocations it needs, and DEP; control-flow guard where the build
    has it. The stack protector, which leaves no flag, by the calls in the
    program's libraries and its handler linked in. (No call of the Windows
    program is one that _FORTIFY_SOURCE checks: its copies are libstdc++'s
    builtins, so there is no checked call to look for.)"""
    objdump, nm = "x86_64-w64-mingw32-objdump", "x86_64-w64-mingw32-nm"
    need(objdump)
    need(nm)
    private = run([objdump, "-p", exe]).stdout
    block = re.search(r"^DllCharacteristics\s+([0-9a-f]+)\n((?:\t+.*\n)*)",
                      private, re.M)
    expect(block is not None, "objdump shows no DllCharacteristics")
    flags = set(block.group(2).split())
    wanted = {"HIGH_ENTROPY_VA", "DYNAMIC_BASE", "NX_COMPAT"}
    if guard_cf.upper() in ("ON", "TRUE", "1", "YES"):
        wanted.add("GUARD_CF")
    expect(wanted <= flags, "Tovrila.exe lacks %s" % sorted(wanted - flags))
    sections = run([objdump, "-h", exe]).stdout
    expect(re.search(r"^\s*\d+ \.reloc\s", sections, re.M),
           "Tovrila.exe has no relocations to move it by")
    called = set()
    for library in libraries:
        called |= set(re.findall(r" U (\S+)", run([nm, library]).stdout))
    expect("__stack_chk_fail" in called,
           "no stack protector in " + " ".join(libraries))
    expect(b"*** stack smashing detected ***" in read(exe),
           "Tovrila.exe has no stack protector's handler linked in")


if __name__ == "__main__":
    main(__doc__, {"zip": zip_check, "rebuild": rebuild_check,
                   "pe": pe_check}, sys.argv)
