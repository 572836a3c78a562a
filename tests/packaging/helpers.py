"""Shared by the package checks: failing with a message, skipping when a
tool is missing, running commands, packing anew, a read-only tree for a
packaged program to clear, and a second build from a copy of the sources at
another path.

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


def expect_readable(path):
    """A release file as everyone who downloads it may read it: mode 644,
    whatever the umask of make_package."""
    mode = stat.S_IMODE(os.stat(path).st_mode)
    expect(mode == 0o644, "%s is mode %o" % (os.path.basename(path), mode))


def commit_time(source):
    result = subprocess.run(["git", "-C", source, "log", "-1", "--format=%ct"],
                            capture_output=True, text=True)
    return int(result.stdout) if result.returncode == 0 else None


def make_package(build, generator, umask=0o077, env=None):
    """Packs anew, so that a test never checks a package of an older build;
    by default under a strict umask, which must not show in the package."""
    run(["cpack", "-G", generator, "--config",
         os.path.join(build, "CPackConfig.cmake")], cwd=build,
        preexec_fn=lambda: os.umask(umask), env=env)


def copy_sources(source, destination):
    """The files a clone of source would have, with the work not yet
    committed: tracked and untracked ones, none that git ignores."""
    listed = subprocess.run(
        ["git", "-C", source, "ls-files", "-z", "--cached", "--others",
         "--exclude-standard"], capture_output=True)
    if listed.returncode != 0:
        shutil.copytree(source, destination, symlinks=True,
                        ignore=shutil.ignore_patterns(".git", "build"))
        return
    for name in sorted(set(listed.stdout.decode().split("\0")) - {""}):
        origin = os.path.join(source, name)
        if not os.path.lexists(origin):
            continue  # deleted, not yet committed
        target = os.path.join(destination, name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copy2(origin, target, follow_symlinks=False)


# What a second build takes over from the first, so that both build the
# same program.
SETTINGS = ("CMAKE_GENERATOR", "CMAKE_TOOLCHAIN_FILE", "CMAKE_BUILD_TYPE",
            "CMAKE_CXX_COMPILER", "CMAKE_CXX_FLAGS", "CMAKE_EXE_LINKER_FLAGS",
            "TOVRILA_CONTACT", "TOVRILA_WERROR", "TOVRILA_STATIC_RUNTIME")


def build_settings(build):
    settings = {}
    with open(os.path.join(build, "CMakeCache.txt")) as f:
        for line in f:
            key = line.split(":", 1)[0]
            if key in SETTINGS and "=" in line:
                settings[key] = line.split("=", 1)[1].rstrip("\n")
    return settings


def build_elsewhere(build, source, target):
    """Copies the sources to another path, longer and of other names, and
    builds target there with the settings of build, its build tree where
    build lies relative to source. Returns the new build tree."""
    other = os.path.join(build, "elsewhere", "a-longer", "path", "tovrila")
    shutil.rmtree(os.path.join(build, "elsewhere"), ignore_errors=True)
    copy_sources(source, other)
    inside = os.path.relpath(build, source)
    second = os.path.join(other, inside if not inside.startswith("..")
                          else os.path.join("build", "second"))
    settings = build_settings(build)
    toolchain = settings.get("CMAKE_TOOLCHAIN_FILE", "")
    if toolchain.startswith(source + os.sep):
        settings["CMAKE_TOOLCHAIN_FILE"] = os.path.join(
            other, os.path.relpath(toolchain, source))
    args = ["cmake", "-S", other, "-B", second,
            "-G", settings.pop("CMAKE_GENERATOR"), "-DTOVRILA_TESTS=OFF"]
    args += ["-D%s=%s" % item for item in sorted(settings.items()) if item[1]]
    run(args)
    run(["cmake", "--build", second, "--target", target])
    return second


def same_files(first, second, names):
    """Expects each of names to have the same bytes in both folders."""
    for name in names:
        expect(read(os.path.join(first, name)) ==
               read(os.path.join(second, name)),
               "two builds at different paths differ in " + name)


def package_env(source):
    """One package time for both builds of a comparison: the commit's, or a
    fixed one in a tree without git."""
    return dict(os.environ,
                SOURCE_DATE_EPOCH=str(commit_time(source) or 1700000000))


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
