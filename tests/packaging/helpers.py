"""Shared by the package checks: failing with a message, skipping when a
tool is missing, running commands, packing anew, and a read-only tree for a
packaged program to clear.

A check exits 0 when all is well, 77 when a tool it needs is missing (CTest
shows that as skipped), 1 with a message otherwise.
"""

import os
import shutil
import stat
import subprocess
import sys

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
    result = subprocess.run([program, "tree"], cwd=base,
                            stdin=subprocess.DEVNULL, capture_output=True)
    expect(result.returncode == 0,
           "%s exited %d" % (program, result.returncode))
    expect(writable(folder) and writable(note),
           "%s left the tree read-only" % program)


def main(doc, checks, argv):
    if len(argv) < 2 or argv[1] not in checks:
        sys.exit(doc)
    checks[argv[1]](*argv[2:])
    print("passed")
