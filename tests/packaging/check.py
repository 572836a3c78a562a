#!/usr/bin/env python3
"""What a user receives, checked as the user gets it.

  check.py zip BUILD SOURCE VERSION      the Windows ZIP and its SHA256SUMS
  check.py rebuild BUILD SOURCE VERSION  a second build tree, same bytes
  check.py install BUILD SOURCE          cmake --install --strip
  check.py deb BUILD SOURCE VERSION      the .deb, unpacked with dpkg -x
  check.py tgz BUILD VERSION             the .tar.gz: the same files
  check.py lintian BUILD VERSION         no lintian error on the .deb
  check.py man SOURCE VERSION            the man page renders, no warning
  check.py bare SOURCE                   a machine without GoogleTest

Exits 0 when all is well, 77 when a tool it needs is missing (CTest shows
that as skipped), 1 with a message otherwise.
"""

import hashlib
import io
import os
import shutil
import stat
import subprocess
import sys
import tarfile
import time
import tempfile
import zipfile

SKIP = 77


def fail(message):
    print("FAILED: " + message)
    sys.exit(1)


def expect(condition, message):
    if not condition:
        fail(message)


def need(tool):
    if shutil.which(tool) is None:
        print("skipped: %s is not installed" % tool)
        sys.exit(SKIP)


def run(args, **kwargs):
    result = subprocess.run(args, capture_output=True, text=True, **kwargs)
    if result.returncode != 0:
        fail("%s exited %d:\n%s%s" % (" ".join(args), result.returncode,
                                      result.stdout, result.stderr))
    return result


def read(path):
    with open(path, "rb") as f:
        return f.read()


def commit_time(source):
    result = subprocess.run(["git", "-C", source, "log", "-1", "--format=%ct"],
                            capture_output=True, text=True)
    return int(result.stdout) if result.returncode == 0 else None


def make_package(build, generator):
    """Packs anew, so that a test never checks a package of an older build;
    under a strict umask, which must not show in the package."""
    run(["cpack", "-G", generator, "--config",
         os.path.join(build, "CPackConfig.cmake")], cwd=build,
        preexec_fn=lambda: os.umask(0o077))


def read_only_tree(base):
    """A read-only folder with a read-only file, for a packaged program to
    clear; returns the paths."""
    folder = os.path.join(base, "tree")
    os.mkdir(folder)
    note = os.path.join(folder, "note.txt")
    open(note, "w").close()
    for path in (note, folder):
        os.chmod(path, 0o555 if path == folder else 0o444)
    return folder, note


def writable(path):
    return bool(os.lstat(path).st_mode & stat.S_IWUSR)


def clears_tree(program, base):
    """Runs program on a read-only tree, as a bare name in the current
    folder, and expects it cleared."""
    folder, note = read_only_tree(base)
    result = subprocess.run([program, "tree"], cwd=base, stdin=subprocess.DEVNULL,
                            capture_output=True)
    expect(result.returncode == 0, "%s exited %d" % (program, result.returncode))
    expect(writable(folder) and writable(note),
           "%s left the tree read-only" % program)


def unstripped(program):
    sections = run(["readelf", "-S", "-W", program]).stdout
    return [name for name in (".symtab", ".debug_info") if name in sections]


# The files of a POSIX install, below the prefix.
POSIX_FILES = ["bin/tovrila", "share/doc/tovrila/LICENSE",
               "share/doc/tovrila/README.md", "share/man/man1/tovrila.1"]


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
        for inside, outside in (("Tovrila.exe", os.path.join(build, "Tovrila.exe")),
                                ("LICENSE", os.path.join(source, "LICENSE")),
                                ("LIESMICH.txt", os.path.join(
                                    source, "packaging", "LIESMICH.txt"))):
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
        expect(read(os.path.join(build, name)) == read(os.path.join(second, name)),
               "two builds of one commit differ in " + name)
    shutil.rmtree(second)


def install_check(build, source):
    need("readelf")
    with tempfile.TemporaryDirectory() as scratch:
        prefix = os.path.join(scratch, "prefix")
        run(["cmake", "--install", build, "--prefix", prefix, "--strip"])
        expect(files_below(prefix) == POSIX_FILES,
               "installed %s" % files_below(prefix))
        program = os.path.join(prefix, "bin", "tovrila")
        expect(unstripped(program) == [], "not stripped: %s" % unstripped(program))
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
               read(os.path.join(source, "LICENSE")), "copyright is not LICENSE")
        tar = subprocess.run(["dpkg-deb", "--fsys-tarfile", deb],
                             capture_output=True, check=True).stdout
        with tarfile.open(fileobj=io.BytesIO(tar)) as archive:
            expect_modes(archive)
        program = os.path.join(root, "usr", "bin", "tovrila")
        expect(unstripped(program) == [], "not stripped: %s" % unstripped(program))
        clears_tree(program, scratch)


def tgz_check(build, version):
    make_package(build, "TGZ")
    top = "tovrila-%s-Linux/" % version
    with tarfile.open(os.path.join(build, top[:-1] + ".tar.gz")) as archive:
        names = sorted(m.name for m in archive.getmembers() if m.isfile())
        expect_modes(archive)
    expect(names == [top + n for n in POSIX_FILES], "the .tar.gz holds %s" % names)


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
        expect(failed.returncode != 0, "TOVRILA_TESTS=ON configured without GoogleTest")


def main(argv):
    checks = {"zip": zip_check, "rebuild": rebuild_check, "install": install_check,
              "deb": deb_check, "tgz": tgz_check, "lintian": lintian_check,
              "man": man_check, "bare": bare_check}
    if len(argv) < 2 or argv[1] not in checks:
        sys.exit(__doc__)
    checks[argv[1]](*argv[2:])
    print("passed")


if __name__ == "__main__":
    main(sys.argv)
