#!/usr/bin/env python3
"""Tovrila benchmark: times, system calls and peak memory against chmod -R.

Usage: bench/run.py [--small] [--out FILE] [--runs N]

Prints one Markdown table (see bench/README.md). It reports figures and
never judges them: the exit status is 0 unless a tool is missing or a
measured command fails.
"""

import argparse
import atexit
import datetime
import json
import os
import re
import shlex
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TOVRILA = os.environ.get("TOVRILA_BIN",
                         os.path.join(ROOT, "build", "native", "tovrila"))
TOVRILA_EXE = os.environ.get(
    "TOVRILA_EXE", os.path.join(ROOT, "build", "windows", "Tovrila.exe"))
WINE = shutil.which("wine64") or "/usr/lib/wine/wine64"
WINESERVER = shutil.which("wineserver") or "/usr/lib/wine/wineserver"
GNU_TIME = "/usr/bin/time"
# On a writable tree there is nothing to change, so the walk alone counts;
# the more folders per entry, the more of it no shortcut can skip.
WRITABLE_TARGET = {"wide": "≤ 0.5×", "deep": "≤ 0.65×",
                   "small folders": "≤ 0.7×"}


START = time.monotonic()


def log(text):
    elapsed = int(time.monotonic() - START)
    print(f"[{elapsed // 60}:{elapsed % 60:02}] {text}", file=sys.stderr,
          flush=True)


def run(argv, **kwargs):
    result = subprocess.run(argv, **kwargs)
    if result.returncode != 0:
        log(f"failed ({result.returncode}): {shlex.join(argv)}")
        sys.exit(1)
    return result


# ---------------------------------------------------------------- tools

def ensure_tools():
    missing = [name for name, path in (("hyperfine", shutil.which("hyperfine")),
                                       ("strace", shutil.which("strace")),
                                       ("time", os.path.exists(GNU_TIME)
                                        and GNU_TIME))
               if not path]
    if not missing:
        return
    if os.geteuid() != 0:
        log("missing: " + ", ".join(missing) +
            "\ninstall them with: sudo apt-get install -y hyperfine strace time")
        sys.exit(2)
    log("installing hyperfine strace time (missing: " + ", ".join(missing) + ")")
    run(["apt-get", "update"])
    run(["apt-get", "install", "-y", "hyperfine", "strace", "time"])


def first_line(argv):
    try:
        out = subprocess.run(argv, capture_output=True, text=True)
        return (out.stdout or out.stderr).splitlines()[0].strip()
    except (OSError, IndexError):
        return "?"


# ---------------------------------------------------------------- trees

def make_files(dir_fd, count):
    for i in range(count):
        os.close(os.open(f"f{i}", os.O_CREAT | os.O_EXCL | os.O_WRONLY, 0o644,
                         dir_fd=dir_fd))


def open_dir(name, dir_fd=None):
    return os.open(name, os.O_RDONLY | os.O_DIRECTORY, dir_fd=dir_fd)


# Trees are made writable and given their modes by reset(), the same command
# that runs before every timed run.
def make_wide(path, folders, files):
    os.mkdir(path)
    root = open_dir(path)
    for i in range(folders):
        os.mkdir(f"d{i}", dir_fd=root)
        fd = open_dir(f"d{i}", root)
        make_files(fd, files)
        os.close(fd)
    os.close(root)
    return 1 + folders + folders * files


def make_chain(path, folders, files):
    # One-letter names keep the deepest full path far below PATH_MAX, the
    # limit beyond which tovrila, like Windows, leaves a tree alone.
    os.mkdir(path)
    fd = open_dir(path)
    for level in range(folders):
        make_files(fd, files)
        if level + 1 < folders:
            os.mkdir("d", dir_fd=fd)
            inner = open_dir("d", fd)
            os.close(fd)
            fd = inner
    os.close(fd)
    return folders + folders * files


def make_flat(path, files):
    os.mkdir(path)
    fd = open_dir(path)
    make_files(fd, files)
    os.close(fd)
    return 1 + files


def reset_argv(tree):
    # a-w rather than u-w: Wine calls an entry read-only only when no write
    # bit at all is set, and the native build is content with either.
    return ["chmod", "-R", "a-w" if tree["ro"] else "u+w", tree["path"]]


def reset(tree):
    run(reset_argv(tree))


def read_only_left(path):
    """Entries still read-only, and whether the tree's own folder is one."""
    root_left = not os.lstat(path).st_mode & 0o200
    left = int(root_left)
    for folder, dirs, files in os.walk(path):
        for name in dirs + files:
            if not os.lstat(os.path.join(folder, name)).st_mode & 0o200:
                left += 1
    return left, root_left


def left_note(label, tree_name, path, entries):
    left, root_left = read_only_left(path)
    if not left:
        return None
    what = (" (the tree's own folder)" if left == 1 and root_left else "")
    return (f"{label} left {left:,} of {entries:,} entries read-only{what} "
            f"in {tree_name}.")


# ---------------------------------------------------------------- measures

def alternating_medians(commands, prepare, runs, scratch):
    """Median seconds of each command, the commands taking turns run by run.

    hyperfine runs all runs of one command before the next, so it is called
    once per round with all commands, their order rotated every round (for
    two, swapped); the first round only warms the caches.
    """
    times = [[] for _ in commands]
    json_path = os.path.join(scratch, "hyperfine.json")
    for round_no in range(runs + 1):
        shift = round_no % len(commands)
        order = list(range(shift, len(commands))) + list(range(shift))
        run(["hyperfine", "-N", "--runs", "1", "--style", "none",
             "--prepare", shlex.join(prepare), "--export-json", json_path]
            + [shlex.join(commands[i]) for i in order],
            stdout=subprocess.DEVNULL)
        with open(json_path) as f:
            results = json.load(f)["results"]
        if round_no == 0:
            continue
        for i, result in zip(order, results):
            times[i].append(result["median"])
    return [statistics.median(t) for t in times]


# strace 6.1 shows the newest calls by number only.
UNNAMED_CALLS = {"syscall_0x1c4": "fchmodat2", "syscall_0x1d0": "getxattrat"}


def strace_counts(argv, scratch):
    """Total system calls and the calls of each kind, from a full trace:
    strace -c leaves out the calls it has no name for (fchmodat2 and
    getxattrat, which tovrila may use, in strace 6.1)."""
    out = os.path.join(scratch, "strace.txt")
    run(["strace", "-f", "-qq", "-o", out] + argv, stdout=subprocess.DEVNULL)
    kinds = {}
    with open(out, errors="replace") as f:
        for line in f:
            match = re.match(r"(?:\d+\s+)?([a-z_0-9]+)\(", line)
            if match and "resumed>" not in line:
                name = match.group(1)
                name = UNNAMED_CALLS.get(name, name)
                kinds[name] = kinds.get(name, 0) + 1
    return sum(kinds.values()), kinds


def peak_rss_kib(argv, scratch):
    out = os.path.join(scratch, "time.txt")
    run([GNU_TIME, "-v", "-o", out] + argv, stdout=subprocess.DEVNULL)
    with open(out) as f:
        for line in f:
            if "Maximum resident set size" in line:
                return int(line.rsplit(":", 1)[1])
    log("no peak memory in the output of " + GNU_TIME)
    sys.exit(1)


# ---------------------------------------------------------------- output

def ms(seconds):
    return f"{seconds * 1000:,.1f} ms" if seconds < 10 else f"{seconds:,.2f} s"


def mib(kib):
    return f"{kib / 1024:.2f} MiB"


def ratio(a, b):
    return f"{a / b:.2f}×" if b else "—"


def breakdown(kinds, entries, top=8):
    ranked = [kv for kv in sorted(kinds.items(), key=lambda kv: -kv[1])[:top]
              if kv[1] / entries >= 0.005]
    return ", ".join(f"{name} {calls / entries:.2f}" for name, calls in ranked)


def wine_path(path):
    return "Z:" + path.replace("/", "\\")


# ---------------------------------------------------------------- main

def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--small", action="store_true",
                        help="trees about 100x smaller, for a quick run")
    parser.add_argument("--out", metavar="FILE",
                        help="also write the table to FILE")
    parser.add_argument("--runs", type=int, default=5,
                        help="timed runs of each command per tree (default 5)")
    args = parser.parse_args()

    ensure_tools()
    if not os.access(TOVRILA, os.X_OK):
        log(f"{TOVRILA} not found; build it first:\n"
            "  cmake --preset native && cmake --build --preset native")
        sys.exit(1)

    small = args.small
    scratch = tempfile.mkdtemp(prefix="tovrila-bench.")
    wine_env = {}

    def cleanup():
        if wine_env:
            subprocess.run([WINESERVER, "-k"], env=wine_env,
                           stderr=subprocess.DEVNULL)
        subprocess.run(["chmod", "-R", "u+w", scratch],
                       stderr=subprocess.DEVNULL)
        subprocess.run(["rm", "-rf", scratch])

    atexit.register(cleanup)
    for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(sig, lambda *_: sys.exit(130))

    # A private copy, so that a rebuild by someone else during the run does
    # not mix two binaries in one table.
    tovrila = os.path.join(scratch, "tovrila")
    shutil.copy2(TOVRILA, tovrila)
    required = os.path.join(scratch, "required")
    log("building the required walk")
    run(["cc", "-O2", "-o", required, os.path.join(ROOT, "bench", "required.c")])

    # name, maker, its arguments (full run, small run), description
    shapes = [
        ("wide", make_wide, (1000, 100), (10, 100),
         "{0:,} folders × {1} files"),
        ("deep", make_chain, (500, 10), (50, 10),
         "chain of {0:,} folders × {1} files"),
        ("small folders", make_wide, (20000, 2), (200, 2),
         "{0:,} folders × {1} files"),
    ]
    trees = []
    for name, maker, full_args, small_args, what in shapes:
        shape_args = small_args if small else full_args
        for ro in (True, False):
            path = os.path.join(scratch, name.replace(" ", "-") +
                                ("-ro" if ro else "-rw"))
            log(f"making {path}")
            entries = maker(path, *shape_args)
            trees.append({"shape": name,
                          "name": name + (", read-only" if ro else ", writable"),
                          "what": what.format(*shape_args), "path": path,
                          "entries": entries, "ro": ro})

    rows, notes = [], []
    header = ("| Figure | Tree | Entries | tovrila | Anchor | "
              "Ratio or change | Target |\n|---|---|---|---|---|---|---|")

    for tree in trees:
        log(f"timing {tree['name']}")
        reset(tree)
        t, c = alternating_medians(
            [[tovrila, tree["path"]], ["chmod", "-R", "u+w", tree["path"]]],
            reset_argv(tree), args.runs, scratch)
        target = "≤ 1.0×" if tree["ro"] else WRITABLE_TARGET[tree["shape"]]
        rows.append([f"Median time ({args.runs} runs)",
                     f"{tree['name']} ({tree['what']})",
                     f"{tree['entries']:,}", ms(t), f"chmod -R u+w: {ms(c)}",
                     ratio(t, c), target])

    # The required walk does only what the program's rules demand; all three
    # take turns, so that the ratios come from the same rounds.
    for tree in trees:
        log(f"timing {tree['name']} against the required walk")
        reset(tree)
        t, r, c = alternating_medians(
            [[tovrila, tree["path"]], [required, tree["path"]],
             ["chmod", "-R", "u+w", tree["path"]]],
            reset_argv(tree), args.runs, scratch)
        rows.append([f"Median time against the required walk ({args.runs} "
                     "runs)", f"{tree['name']} ({tree['what']})",
                     f"{tree['entries']:,}", ms(t),
                     f"required: {ms(r)} ({ratio(r, c)} of chmod -R u+w: "
                     f"{ms(c)})", ratio(t, r), "≤ 1.0×"])

    # One traced run on a fresh copy of the tree's modes; a walk that should
    # clear the tree is checked afterwards.
    def counted(argv, tree, label=None):
        reset(tree)
        counts = strace_counts(argv, scratch)
        if tree["ro"] and label:
            note = left_note(label, tree["name"], tree["path"], tree["entries"])
            if note:
                notes.append(note)
        return counts

    for tree in trees:
        log(f"counting system calls on {tree['name']}")
        n = tree["entries"]
        t_total, t_kinds = counted([tovrila, tree["path"]], tree, "tovrila")
        c_total, c_kinds = counted(["chmod", "-R", "u+w", tree["path"]], tree)
        # Where the calls go is what an optimization needs to see.
        notes.append(f"tovrila's calls per entry on {tree['name']}: "
                     + breakdown(t_kinds, n) + ".")
        r_total, r_kinds = counted([required, tree["path"]], tree,
                                   "The required walk")
        notes.append(f"the required walk's calls per entry on {tree['name']}: "
                     f"{r_total / n:.2f} (" + breakdown(r_kinds, n) + ").")
        target = "≤ chmod -R"
        if tree["name"] == "wide, read-only":
            notes.append(f"chmod -R's calls per entry on {tree['name']}: "
                         + breakdown(c_kinds, n) + ".")
        rows.append(["System calls per entry", tree["name"], f"{n:,}",
                     f"{t_total / n:.2f}", f"chmod -R: {c_total / n:.2f}",
                     ratio(t_total, c_total), target])

    for tree in trees:
        log(f"measuring peak memory on {tree['name']}")
        reset(tree)
        t = peak_rss_kib([tovrila, tree["path"]], scratch)
        reset(tree)
        c = peak_rss_kib(["chmod", "-R", "u+w", tree["path"]], scratch)
        rows.append(["Peak RSS", tree["name"], f"{tree['entries']:,}", mib(t),
                     f"chmod -R: {mib(c)}", ratio(t, c), "—"])

    # Width: one folder holding all files is the widest a folder gets.
    narrow_n, wide_n = 1000, (10000 if small else 1000000)
    rss = []
    for files in (narrow_n, wide_n):
        path = os.path.join(scratch, f"flat-{files}")
        log(f"making {path}")
        tree = {"path": path, "ro": True, "entries": make_flat(path, files)}
        reset(tree)
        log(f"measuring peak memory on {path}")
        rss.append((tree["entries"], peak_rss_kib([tovrila, path], scratch)))
        subprocess.run(["rm", "-rf", path])
    rows.append(["Peak RSS by width", f"one read-only folder of {narrow_n:,} "
                 f"→ {wide_n:,} files",
                 f"{rss[0][0]:,} → {rss[1][0]:,}",
                 f"{mib(rss[0][1])} → {mib(rss[1][1])}", "—",
                 f"{(rss[1][1] - rss[0][1]) / 1024:+.2f} MiB",
                 "flat (within 1 MiB)"])

    # Depth: the deeper chain stays below PATH_MAX with one-letter names.
    depths = (50, 200) if small else (250, 1000)
    rss = []
    for depth in depths:
        path = os.path.join(scratch, f"chain-{depth}")
        log(f"making {path}")
        tree = {"path": path, "ro": True, "entries": make_chain(path, depth, 10)}
        reset(tree)
        log(f"measuring peak memory on {path}")
        rss.append((tree["entries"], peak_rss_kib([tovrila, path], scratch)))
    growth = rss[1][1] - rss[0][1]
    per_level = growth * 1024 / (depths[1] - depths[0])
    rows.append(["Peak RSS by depth", f"read-only chain of {depths[0]:,} → "
                 f"{depths[1]:,} folders × 10 files",
                 f"{rss[0][0]:,} → {rss[1][0]:,}",
                 f"{mib(rss[0][1])} → {mib(rss[1][1])}", "—",
                 f"{growth / 1024:+.2f} MiB ({per_level:+,.0f} B per level)",
                 "at most linear"])

    # Wine spends about 0.2 ms on each entry, so its tree is 10x narrower
    # than the wide one to keep the full run within minutes.
    if not os.path.exists(TOVRILA_EXE):
        rows.append(["Median time under Wine", "—", "—", "skipped", "—", "—",
                     "—"])
        notes.append(f"Wine part skipped: {os.path.relpath(TOVRILA_EXE, ROOT)}"
                     " not found.")
    elif not os.access(WINE, os.X_OK):
        rows.append(["Median time under Wine", "—", "—", "skipped", "—", "—",
                     "—"])
        notes.append(f"Wine part skipped: {WINE} not found.")
    else:
        wine_env.update(os.environ, WINEPREFIX=os.path.join(scratch, "wine"),
                        WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
        log("making a Wine prefix")
        run([WINE, "wineboot", "-i"], env=wine_env, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        # A lasting server keeps its start-up out of every timed run; it can
        # only be asked for once wineboot's own server has gone.
        run([WINESERVER, "-w"], env=wine_env)
        run([WINESERVER, "-p"], env=wine_env)
        folders = 10 if small else 100
        path = os.path.join(scratch, "wine-wide")
        log(f"making {path}")
        tree = {"path": path, "ro": True,
                "entries": make_wide(path, folders, 100)}
        exe = [WINE, TOVRILA_EXE, wine_path(path)]
        attrib = [WINE, "attrib", "-r", "/s", "/d", wine_path(path) + "\\*"]
        for label, argv in (("Tovrila.exe", exe), ("attrib", attrib)):
            reset(tree)
            run(argv, env=wine_env, stdout=subprocess.DEVNULL)
            note = left_note(label + " under Wine", "the Wine tree", path,
                             tree["entries"])
            if note:
                notes.append(note)
        log("timing under Wine")
        os.environ.update(wine_env)
        t, c = alternating_medians([exe, attrib], reset_argv(tree), args.runs,
                                   scratch)
        rows.append([f"Median time under Wine ({args.runs} runs)",
                     f"wide, read-only ({folders} folders × 100 files"
                     + ("" if small else ", 10x narrower than above") + ")",
                     f"{tree['entries']:,}", f"Tovrila.exe: {ms(t)}",
                     f"attrib -r /s /d: {ms(c)}", ratio(t, c), "≤ 0.9×"])

    nproc = first_line(["nproc"])
    commit = first_line(["git", "-C", ROOT, "rev-parse", "--short", "HEAD"])
    # Others may be rebuilding beside an unfinished change, so the binary's
    # age says more than the commit alone.
    dirty = subprocess.run(["git", "-C", ROOT, "diff", "--quiet", "HEAD",
                            "--", ".", ":!bench"]).returncode != 0
    built = datetime.datetime.fromtimestamp(
        os.path.getmtime(tovrila)).astimezone().strftime("%H:%M")
    commit += (" with uncommitted changes" if dirty else "") + \
        f", tovrila built {built}"
    date = datetime.datetime.now().astimezone().strftime("%Y-%m-%d %H:%M %Z")
    lines = [f"Tovrila benchmark ({'small' if small else 'full'} run), {date}, "
             f"{nproc} cores (nproc), commit {commit}", "", header]
    lines += ["| " + " | ".join(row) + " |" for row in rows]
    lines += ["", "Entries count every file and folder, the tree's own folder "
              "included. Each timed round resets the modes (hyperfine "
              "--prepare) and runs each command once, in an order that "
              "rotates from round to round; a first round only warms the "
              "caches. The required walk (bench/required.c) does only what "
              "tovrila's rules demand: one getdents64 reading per folder, an "
              "fstatat for every name, \".\" and \"..\" included, an "
              "fchmodat where the owner's write bit is clear, and "
              "user.DOSATTRIB of every subfolder before entering it.",
              "Tools: " + first_line(["hyperfine", "--version"]) + ", "
              + first_line(["strace", "-V"]) + ", GNU time "
              + GNU_TIME + (", " + first_line([WINE, "--version"])
                            if os.access(WINE, os.X_OK) else "") + "."]
    lines += ["- " + note for note in notes]
    text = "\n".join(lines) + "\n"
    sys.stdout.write(text)
    if args.out:
        with open(args.out, "w") as f:
            f.write(text)
    log("done")


if __name__ == "__main__":
    main()
