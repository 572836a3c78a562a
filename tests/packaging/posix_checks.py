#!/usr/bin/env python3
"""The POSIX install and packages as a user gets them.

  posix_checks.py install BUILD SOURCE       cmake --install --strip
  posix_checks.py deb BUILD SOURCE VERSION   the .deb, unpacked with dpkg -x
  posix_checks.py tgz BUILD VERSION          the .tar.gz: the same files
  posix_checks.py lintian BUILD VERSION      no lintian error on the .deb
  posix_checks.py man SOURCE VERSION         the man page renders, no warning
  posix_checks.py bare SOURCE                a machine without GoogleTest
"""

import io
import os
import subprocess
import sys
import tarfile
import tempfile

from helpers import clears_tree, expect, main, make_package, need, read, run


# The files of a POSIX install, below the prefix.
POSIX_FILES = ["bin/tovrila", "share/doc/tovrila/LICENSE",
               "share/doc/tovrila/README.md", "share/man/man1/tovrila.1"]


def unstripped(program):
    sections = run(["readelf", "-S", "-W", program]).stdout
    return [name for name in (".symtab", ".debug_info") if name in sections]


def expect_modes(archive):
    """Folders and programs 755, other files 644, all root's: as a package
    is expected to be, whatever the umask it was made under."""
    for member in archive.getmembers():
        wanted = 0o755 if member.isdir() or "/bin/" in member.name else 0o644
        expect(member.mode == wanted and member.uid == member.gid == 0,
               "%s is %o, owner %d:%d" % (member.name, member.mode,
                                          member.uid, member.gid))


def files_below(root):
    found = []
    for folder, _, names in os.walk(root):
        for name in names:
            found.append(os.path.relpath(os.path.join(folder, name), root))
    return sorted(found)


def install_check(build, source):
    need("readelf")
    with tempfile.TemporaryDirectory() as scratch:
        prefix = os.path.join(scratch, "prefix")
        run(["cmake", "--install", build, "--prefix", prefix, "--strip"])
        expect(files_below(prefix) == POSIX_FILES,
               "installed %s" % files_below(prefix))
        program = os.path.join(prefix, "bin", "tovrila")
        expect(not unstripped(program), "keeps %s" % unstripped(program))
        expect(read(os.path.join(prefix, "share/doc/tovrila/LICENSE")) ==
               read(os.path.join(source, "LICENSE")), "another LICENSE")
        clears_tree(program, scratch)


def deb_path(build, version):
    arch = run(["dpkg", "--print-architecture"]).stdout.strip()
    return os.path.join(build, "tovrila_%s_%s.deb" % (version, arch))


def deb_check(build, source, version):
    need("dpkg-deb")
    make_package(build, "DEB")
    deb = deb_path(build, version)
    fields = run(["dpkg-deb", "--field", deb]).stdout
    for field in ("Package: tovrila", "Version: " + version, "Section: utils",
                  "Depends: libc6"):
        expect(field in fields, "no %r in the control fields:\n%s" %
               (field, fields))
    with tempfile.TemporaryDirectory() as scratch:
        root = os.path.join(scratch, "root")
        run(["dpkg", "-x", deb, root])
        found = files_below(root)
        expected = sorted(["usr/bin/tovrila", "usr/share/doc/tovrila/LICENSE",
                           "usr/share/doc/tovrila/README.md",
                           "usr/share/doc/tovrila/changelog.gz",
                           "usr/share/doc/tovrila/copyright",
                           "usr/share/man/man1/tovrila.1.gz"])
        expect(found == expected, "the .deb holds %s" % found)
        expect(read(os.path.join(root, "usr/share/doc/tovrila/copyright")) ==
               read(os.path.join(source, "LICENSE")),
               "copyright is not LICENSE")
        tar = subprocess.run(["dpkg-deb", "--fsys-tarfile", deb],
                             capture_output=True, check=True).stdout
        with tarfile.open(fileobj=io.BytesIO(tar)) as archive:
            expect_modes(archive)
        program = os.path.join(root, "usr", "bin", "tovrila")
        expect(not unstripped(program), "keeps %s" % unstripped(program))
        clears_tree(program, scratch)


def tgz_check(build, version):
    make_package(build, "TGZ")
    top = "tovrila-%s-Linux/" % version
    with tarfile.open(os.path.join(build, top[:-1] + ".tar.gz")) as archive:
        names = sorted(m.name for m in archive.getmembers() if m.isfile())
        expect_modes(archive)
    expect(names == [top + n for n in POSIX_FILES],
           "the .tar.gz holds %s" % names)


def lintian_check(build, version):
    need("lintian")
    deb = deb_path(build, version)
    if not os.path.exists(deb):
        make_package(build, "DEB")
    result = subprocess.run(["lintian", "--fail-on", "error", deb],
                            capture_output=True, text=True)
    print(result.stdout + result.stderr)
    expect(result.returncode == 0, "lintian reports errors")


def man_check(source, version):
    need("man")
    need("groff")
    page = os.path.join(source, "packaging", "tovrila.1")
    env = dict(os.environ, LC_ALL="C.UTF-8", MANWIDTH="80")
    result = subprocess.run(["man", "--warnings=w", "-l", page], env=env,
                            capture_output=True, text=True)
    expect(result.returncode == 0 and result.stderr == "",
           "man -l: exit %d\n%s" % (result.returncode, result.stderr))
    expect(read(page).startswith(
        b'.TH TOVRILA 1 2026 "Tovrila %s"' % version.encode()),
        "the man page names another version than " + version)
    for heading in ("SYNOPSIS", "OPTIONS", "TEXTS", "EXIT STATUS", "EXAMPLES",
                    "LINKS AND HIDDEN FOLDERS"):
        expect(heading in result.stdout, "no section " + heading)


def bare_check(source):
    """The README's first command on a machine with only a compiler and
    CMake: no GoogleTest and no Ninja."""
    need("make")
    with tempfile.TemporaryDirectory() as scratch:
        build = os.path.join(scratch, "build")
        configured = run(["cmake", "-S", source, "-B", build, "-G",
                          "Unix Makefiles",
                          "-DCMAKE_BUILD_TYPE=Release",
                          "-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON"])
        notes = [line for line in configured.stdout.splitlines()
                 if "GoogleTest" in line]
        expect(notes == ["-- GoogleTest not found: the tests are left out "
                         "(scripts/test.sh installs it)"],
               "configure said %s" % notes)
        run(["cmake", "--build", build, "--parallel", "4"])
        clears_tree(os.path.join(build, "tovrila"), scratch)
        failed = subprocess.run(["cmake", "-DTOVRILA_TESTS=ON", build],
                                capture_output=True, text=True)
        expect(failed.returncode != 0,
               "TOVRILA_TESTS=ON configured without GoogleTest")



if __name__ == "__main__":
    main(__doc__, {"install": install_check, "deb": deb_check,
                   "tgz": tgz_check, "lintian": lintian_check,
                   "man": man_check, "bare": bare_check}, sys.argv)
