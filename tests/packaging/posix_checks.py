#!/usr/bin/env python3
"""The POSIX install and packages as a user gets them.

  posix_checks.py install BUILD SOURCE       cmake --install --strip
  posix_checks.py deb BUILD SOURCE VERSION   the .deb, unpacked with dpkg -x
  posix_checks.py tgz BUILD VERSION          the .tar.gz: the same files
  posix_checks.py lintian BUILD VERSION      lintian on the .deb
  posix_checks.py man PAGE LICENSE VERSION CONTACT  renders, no warning
  posix_checks.py bare SOURCE                a machine without GoogleTest
  posix_checks.py hardening PROGRAM          the ELF hardening flags
  posix_checks.py completion SOURCE PROGRAM  the bash completion
  posix_checks.py rebuild BUILD SOURCE VERSION  other paths, same bytes
  posix_checks.py readme SOURCE VERSION      the README's commands verbatim
"""

import io
import os
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile

from helpers import (build_elsewhere, clears_tree, copy_sources, expect,
                     expect_readable, main, make_package, need, package_env,
                     read, run, same_files, writable)


COMPLETION = "share/bash-completion/completions/tovrila"
# The files of a POSIX install, below the prefix.
POSIX_FILES = ["bin/tovrila", COMPLETION, "share/doc/tovrila/LICENSE",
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
        expect(read(os.path.join(prefix, COMPLETION)) ==
               read(os.path.join(source, "packaging",
                                 "tovrila.bash-completion")),
               "another completion")
        clears_tree(program, scratch)


def deb_path(build, version):
    arch = run(["dpkg", "--print-architecture"]).stdout.strip()
    return os.path.join(build, "tovrila_%s_%s.deb" % (version, arch))


def deb_check(build, source, version):
    need("dpkg-deb")
    need("dpkg-parsechangelog")
    make_package(build, "DEB")
    deb = deb_path(build, version)
    expect_readable(deb)
    fields = run(["dpkg-deb", "--field", deb]).stdout
    for field in ("Package: tovrila", "Version: " + version, "Section: utils",
                  "Depends: libc6"):
        expect(field in fields, "no %r in the control fields:\n%s" %
               (field, fields))
    with tempfile.TemporaryDirectory() as scratch:
        root = os.path.join(scratch, "root")
        run(["dpkg", "-x", deb, root])
        found = files_below(root)
        expected = sorted(["usr/bin/tovrila", "usr/" + COMPLETION,
                           "usr/share/doc/tovrila/README.md",
                           "usr/share/doc/tovrila/changelog.gz",
                           "usr/share/doc/tovrila/copyright",
                           "usr/share/lintian/overrides/tovrila",
                           "usr/share/man/man1/tovrila.1.gz"])
        expect(found == expected, "the .deb holds %s" % found)
        doc = os.path.join(root, "usr/share/doc/tovrila")
        expect_copyright(read(os.path.join(doc, "copyright")).decode(),
                         read(os.path.join(source, "LICENSE")).decode())
        expect_changelog(os.path.join(doc, "changelog.gz"), version, fields)
        tar = subprocess.run(["dpkg-deb", "--fsys-tarfile", deb],
                             capture_output=True, check=True).stdout
        with tarfile.open(fileobj=io.BytesIO(tar)) as archive:
            expect_modes(archive)
        program = os.path.join(root, "usr", "bin", "tovrila")
        expect(not unstripped(program), "keeps %s" % unstripped(program))
        clears_tree(program, scratch)


def expect_copyright(copyright, license):
    """Debian's machine-readable format, with LICENSE's holders and text."""
    header, files = copyright.split("\n\n", 1)
    expect(header.splitlines()[0] == "Format: https://www.debian.org/doc/"
           "packaging-manuals/copyright-format/1.0/",
           "copyright begins %r" % header.splitlines()[0])
    fields = dict(line.split(": ", 1) for line in header.splitlines())
    expect(fields.get("Upstream-Name") == "Tovrila" and
           "Upstream-Contact" in fields, "copyright header %s" % fields)
    lines = files.rstrip("\n").split("\n")
    holders = re.match(r"MIT License\n\nCopyright \(c\) (.+)\n", license)
    expect(holders is not None, "LICENSE has no copyright line")
    expect(lines[:3] == ["Files: *", "Copyright: " + holders.group(1),
                         "License: Expat"],
           "copyright's files paragraph begins %s" % lines[:3])
    expect(all(line.startswith(" ") for line in lines[3:]),
           "the licence text is not indented: %s" % lines[3:])
    text = "\n".join("" if line == " ." else line[1:] for line in lines[3:])
    expect(license.split("\n\n", 2)[2].rstrip("\n") == text,
           "copyright's licence text is not LICENSE's:\n" + text)


def expect_changelog(path, version, fields):
    """One entry for this version by the package's maintainer that says
    what it holds, as dpkg reads it."""
    parsed = run(["dpkg-parsechangelog", "-l", path]).stdout
    entry = dict(re.findall(r"^(\S+): (.*)$", parsed, re.M))
    expect(entry.get("Version") == version,
           "the changelog's last entry is for %s" % entry.get("Version"))
    maintainer = re.search(r"^Maintainer: (.*)$", fields, re.M).group(1)
    expect(entry.get("Maintainer") == maintainer,
           "the changelog is signed %r" % entry.get("Maintainer"))
    items = re.findall(r"^ +\* ", parsed, re.M)
    expect(len(items) >= 3, "the changelog says too little:\n" + parsed)


def tgz_check(build, version):
    make_package(build, "TGZ")
    top = "tovrila-%s-Linux/" % version
    path = os.path.join(build, top[:-1] + ".tar.gz")
    expect_readable(path)
    with tarfile.open(path) as archive:
        names = sorted(m.name for m in archive.getmembers() if m.isfile())
        expect_modes(archive)
        # Else tar makes the folder with the umask of whoever unpacks it.
        first = archive.getmembers()[0]
        expect(first.isdir() and first.name == top[:-1],
               "the .tar.gz begins with %s, not its folder" % first.name)
    expect(names == [top + n for n in POSIX_FILES],
           "the .tar.gz holds %s" % names)


# Tags a package of this project must not have at any level, also those
# lintian shows only with -I or +pedantic; and any that begins hardening-.
REFUSED_TAGS = {"binary-has-unneeded-section", "extra-license-file",
                "duplicate-files", "copyright-without-copyright-notice",
                "no-copyright-file", "debian-changelog-file-missing",
                "debian-changelog-file-missing-or-wrong-name",
                "syntax-error-in-dep5-copyright",
                "unknown-copyright-format-uri",
                "bash-completion-with-hashbang", "unused-override",
                "mismatched-override"}
# What packaging/tovrila.lintian-overrides may hide, and why it may: lintian
# counts only __*_chk calls, and package.ProgramIsHardened checks the
# program's fortified calls itself.
OVERRIDABLE_TAGS = {"hardening-no-fortify-functions"}


def lintian_check(build, version):
    need("lintian")
    deb = deb_path(build, version)
    if not os.path.exists(deb):
        make_package(build, "DEB")
    result = subprocess.run(["lintian", "-EviIL", "+pedantic",
                             "--show-overrides", "--fail-on",
                             "error,warning", deb],
                            capture_output=True, text=True)
    print(result.stdout + result.stderr)
    tags = re.findall(r"^([EWIPXO]): tovrila[^:]*: (\S+)", result.stdout,
                      re.M)
    refused = sorted({t for level, t in tags if level != "O" and
                      (t in REFUSED_TAGS or t.startswith("hardening-"))})
    expect(not refused, "lintian reports %s" % refused)
    overridden = {t for level, t in tags if level == "O"}
    expect(overridden <= OVERRIDABLE_TAGS,
           "the package overrides %s" % sorted(overridden - OVERRIDABLE_TAGS))
    expect(result.returncode == 0, "lintian reports errors or warnings")


def man_check(page, license, version, contact):
    need("man")
    need("groff")
    env = dict(os.environ, LC_ALL="C.UTF-8", MANWIDTH="80")
    result = subprocess.run(["man", "--warnings=w", "-l", page], env=env,
                            capture_output=True, text=True)
    expect(result.returncode == 0 and result.stderr == "",
           "man -l: exit %d\n%s" % (result.returncode, result.stderr))
    expect(read(page).startswith(
        b'.TH TOVRILA 1 2026 "Tovrila %s"' % version.encode()),
        "the man page names another version than " + version)
    sections = {}
    for part in re.split(r"^(?=\S)", result.stdout, flags=re.M):
        heading, _, body = part.partition("\n")
        sections[heading] = " ".join(body.split())
    for heading in ("SYNOPSIS", "OPTIONS", "TEXTS", "EXIT STATUS", "EXAMPLES",
                    "LINKS AND HIDDEN FOLDERS", "AUTHOR", "REPORTING BUGS",
                    "COPYRIGHT"):
        expect(heading in sections, "no section " + heading)
    # Read in the source, where a line break cannot hyphenate the address.
    reporting = read(page).decode().split(".SH REPORTING BUGS\n")[1]
    expect("<%s>" % contact in reporting.split("\n.SH ")[0],
           "REPORTING BUGS does not name " + contact)
    holders = re.search(r"^Copyright \(c\) (.+)$", read(license).decode(),
                        re.M).group(1)
    expect(sections["COPYRIGHT"].startswith("Copyright \u00a9 %s." % holders),
           "COPYRIGHT says %s, LICENSE %s" % (sections["COPYRIGHT"], holders))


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
        built = run(["cmake", "--build", build, "--parallel", "4"])
        expect_no_warning(built)
        clears_tree(os.path.join(build, "tovrila"), scratch)
        failed = subprocess.run(["cmake", "-DTOVRILA_TESTS=ON", build],
                                capture_output=True, text=True)
        expect(failed.returncode != 0,
               "TOVRILA_TESTS=ON configured without GoogleTest")


def expect_no_warning(result):
    said = result.stdout + result.stderr
    expect("warning" not in said.lower(), "the build warns:\n" + said)


def hardening_check(program):
    """What lintian's hardening tags look for, and the stack protector,
    which it no longer checks: also where lintian is not installed."""
    need("readelf")
    header = run(["readelf", "-hW", program]).stdout
    dynamic = run(["readelf", "-dW", program]).stdout
    segments = run(["readelf", "-lW", program]).stdout
    imported = set(re.findall(r" UND (\w+)", run(
        ["readelf", "--dyn-syms", "-W", program]).stdout))
    flags = " ".join(re.findall(r"\(FLAGS(?:_1)?\)\s+Flags: (.*)", dynamic))
    for wanted, found in (
            ("a position-independent program", "DYN" in header and
             "PIE" in flags.split()),
            ("relocations made read-only (RELRO)", "GNU_RELRO" in segments),
            ("immediate binding", "NOW" in flags.split() or
             "BIND_NOW" in flags.split()),
            ("stack protector", "__stack_chk_fail" in imported),
            # glibc's checked variants: __*_chk, and __open*_2 for open's
            # mode argument.
            ("fortified libc call", any(
                re.fullmatch(r"__\w+_chk|__open\w*_2", name) and
                name != "__stack_chk_fail" for name in imported)),
            # Only level 3 checks a copy to an offset known when it runs.
            ("checked copy", "__memcpy_chk" in imported)):
        expect(found, "%s lacks the %s" % (program, wanted))


def completion_words(script, words):
    """The words the completion offers for the command line words, the last
    being completed, and whether bash then completes names."""
    line = " ".join("'%s'" % w.replace("'", "'\\''") for w in words)
    probe = ("compopt() { [[ $* == *'+o default'* ]] && names=no; }\n"
             "source '%s'\nnames=yes\nCOMP_WORDS=(%s)\n"
             "COMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n_tovrila\n"
             "echo \"$names\"\n((${#COMPREPLY[@]})) && "
             "printf '%%s\\n' \"${COMPREPLY[@]}\"\ntrue\n"
             % (script, line))
    lines = run(["bash", "--norc", "-c", probe]).stdout.splitlines()
    return lines[1:], lines[0] == "yes"


def man_page_options(page):
    """The options the man page's OPTIONS section lists."""
    text = read(page).decode()
    options = text.split(".SH OPTIONS\n")[1].split("\n.SH ")[0]
    found = []
    for tag in re.findall(r"^\.TP\n(.*)$", options, re.M):
        found += [o.replace("\\-", "-") for o in
                  re.findall(r"(?:\\-){1,2}[\w?](?:[\w?]|\\-)*", tag)]
    return found


def completion_check(source, program):
    need("bash")
    script = os.path.join(source, "packaging", "tovrila.bash-completion")
    listed = man_page_options(os.path.join(source, "packaging", "tovrila.1"))
    offered, _ = completion_words(script, ["tovrila", "-"])
    expect(sorted(o.replace("\\?", "?") for o in offered) == sorted(listed),
           "the completion offers %s, the man page lists %s" %
           (offered, listed))
    longs = sorted(o for o in listed if o.startswith("--"))
    # Words typed so far; what is offered; whether names follow.
    cases = [
        (["tovrila", "--"], longs, False),
        (["tovrila", "--v"], ["--verbose", "--version"], False),
        (["tovrila", "folder", "--no"],
         ["--no-subdirs", "--no-preserve-root"], False),
        (["tovrila", "--h"], ["--help", "--hidden"], False),
        (["tovrila", "-Hn"], ["-Hn"], False),
        (["tovrila", "-nv"], ["-nv"], False),
        (["tovrila", "-cH"], ["-cH"], False),
        (["tovrila", "-?"], ["-\\?"], False),
        (["tovrila", "-x"], [], False),
        (["tovrila", ""], [], True),
        (["tovrila", "fo"], [], True),
        (["tovrila", "-v", "--", "-"], [], True),
        (["tovrila", "--", "--v"], [], True),
    ]
    for words, wanted, names in cases:
        got, gets_names = completion_words(script, words)
        expect(sorted(got) == sorted(wanted) and gets_names == names,
               "%s completes to %s%s, not %s%s" %
               (words, got, " and names" if gets_names else "", wanted,
                " and names" if names else ""))
    # The program takes each option offered; a misspelt one, or a letter
    # it lacks, it refuses.
    with tempfile.TemporaryDirectory() as scratch:
        for option, known in ([(o, True) for o in listed] +
                              [("--verbos", False), ("-x", False)]):
            result = subprocess.run([program, option, "--", "gone"],
                                    cwd=scratch, stdin=subprocess.DEVNULL,
                                    capture_output=True, text=True)
            expect(("Unbekannte Option" not in result.stderr) == known,
                   "%s: exit %d, %s" % (option, result.returncode,
                                        result.stderr))


def rebuild_check(build, source, version):
    """The program, the .deb and the .tar.gz built again from a copy of the
    sources at another path, later and under another umask: the same
    bytes."""
    need("dpkg-deb")
    second = build_elsewhere(build, source, "tovrila")
    env = package_env(source)
    packages = [os.path.basename(deb_path(build, version)),
                "tovrila-%s-Linux.tar.gz" % version]
    for generator in ("DEB", "TGZ"):
        make_package(build, generator, env=env)
        make_package(second, generator, umask=0o022, env=env)
    same_files(build, second, ["tovrila"] + packages)
    shutil.rmtree(os.path.join(build, "elsewhere"))


def readme_blocks(readme):
    """The first command of the README's first screen, and the commands of
    its section on installing."""
    text = read(readme).decode()
    first = re.search(r"^```sh\n(.*?)\n", text, re.M | re.S).group(1)
    install = text.split("\n### Install and packages\n")[1]
    block = re.search(r"^```sh\n(.*?)^```", install, re.M | re.S).group(1)
    return first, [line for line in block.splitlines()
                   if line and not line.startswith("#")]


def readme_check(source, version):
    """The README's first command on a fresh copy, and then each command of
    its install section, verbatim, with a home folder of the test's own."""
    need("make")
    need("dpkg-deb")
    first, install = readme_blocks(os.path.join(source, "README.md"))
    with tempfile.TemporaryDirectory() as scratch:
        tree = os.path.join(scratch, "tovrila")
        home = os.path.join(scratch, "home")
        os.mkdir(home)
        copy_sources(source, tree)
        env = dict(os.environ, HOME=home)
        result = run(["bash", "-c", first], cwd=tree, env=env,
                     stdin=subprocess.DEVNULL)
        expect_no_warning(result)
        shown = result.stdout
        # The demo shows the tree read-only, the program's echo, then the
        # tree writable.
        expect(re.search(r"^dr-xr-xr-x .*cd-copy$", shown, re.M) and
               re.search(r"^-r--r--r-- .*liste\.txt$", shown, re.M) and
               " liste.txt" in shown and
               re.search(r"^drwxr-xr-x .*cd-copy$", shown, re.M) and
               re.search(r"^-rw-r--r-- .*liste\.txt$", shown, re.M),
               "the first command shows:\n" + shown)
        demo = os.path.join(tree, "build", "program", "demo")
        for folder, names, files in os.walk(demo):
            for path in [folder] + [os.path.join(folder, f) for f in files]:
                expect(writable(path), path + " is still read-only")
        for command in install:
            run(["bash", "-c", command], cwd=tree, env=env)
        program = os.path.join(tree, "build", "program")
        expect(os.path.exists(os.path.join(home, ".local", "bin", "tovrila")),
               "the install section installs no ~/.local/bin/tovrila")
        for package in (os.path.basename(deb_path(program, version)),
                        "tovrila-%s-Linux.tar.gz" % version):
            expect(os.path.exists(os.path.join(program, package)),
                   "the install section makes no build/program/" + package)


if __name__ == "__main__":
    main(__doc__, {"install": install_check, "deb": deb_check,
                   "tgz": tgz_check, "lintian": lintian_check,
                   "man": man_check, "bare": bare_check,
                   "hardening": hardening_check,
                   "completion": completion_check,
                   "rebuild": rebuild_check, "readme": readme_check},
         sys.argv)
