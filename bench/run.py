#!/usr/bin/env python3
"""Tovrila benchmark: times, system calls and peak memory against chmod -R.

Usage: bench/run.py [--small] [--out FILE] [--runs N]

Prints one Markdown table (see bench/README.md). It reports figures and
never judges them: the exit status is 0 unless a tool is missing; a measured
command that fails is named in the notes.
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
DROP_CACHES = "/proc/sys/vm/drop_caches"
# Targets as ratios to chmod -R u+w, medians.
PARALLEL_RO, PARALLEL_RW, COLD, TWO_CORES, ECHO_RO = 0.25, 0.15, 0.25, 0.6, 1.1
WINE_RO, WINE_RW = 0.9, 0.15


START = time.monotonic()


def log(text):
    elapsed = int(time.monotonic() - START)
    print(f"[{elapsed // 60}:{elapsed % 60:02}] {text}", file=sys.stderr,
          flush=True)


class Failed(Exception):
    pass


def run(argv, **kwargs):
    result = subprocess.run(argv, **kwargs)
    if result.returncode != 0:
        log(f"failed ({result.returncode}): {shlex.join(argv)}")
        raise Failed(f"{shlex.join(argv)} exited with {result.returncode}")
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


def make_chains(path, chains, folders, files):
    os.mkdir(path)
    entries = 1
    for i in range(chains):
        entries += make_chain(os.path.join(path, f"c{i}"), folders, files)
    return entries


def make_flat(path, files):
    os.mkdir(path)
    fd = open_dir(path)
    make_files(fd, files)
    os.close(fd)
    return 1 + files


def count_tree(path):
    """Entries (the tree's own folder included) and links, links not followed."""
    entries, links = 1, 0
    stack = [path]
    while stack:
        with os.scandir(stack.pop()) as listing:
            for entry in listing:
                entries += 1
                if entry.is_symlink():
                    links += 1
                elif entry.is_dir(follow_symlinks=False):
                    stack.append(entry.path)
    return entries, links


def make_realistic(path, cap):
    """A copy of /usr/share, links included; with a cap, only as many of its
    top folders, smallest first, as fit under it."""
    if cap is None:
        run(["cp", "-a", "/usr/share", path])
        return
    os.mkdir(path)
    sizes = []
    for name in os.listdir("/usr/share"):
        source = os.path.join("/usr/share", name)
        size = (count_tree(source)[0] if os.path.isdir(source)
                and not os.path.islink(source) else 1)
        sizes.append((size, name))
    total = 1
    for size, name in sorted(sizes):
        if total + size > cap:
            break
        run(["cp", "-a", os.path.join("/usr/share", name), path])
        total += size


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

# Exit statuses other than 0 of measured commands, by command; the timing
# goes on, and the notes name them.
FAILURES = {}


def measured(argv, **kwargs):
    result = subprocess.run(argv, **kwargs)
    if result.returncode != 0:
        FAILURES.setdefault(shlex.join(argv), set()).add(result.returncode)
    return result


def alternating_rounds(commands, prepare, runs, scratch, warm=True):
    """Seconds of every run of each command, the commands taking turns.

    hyperfine runs all runs of one command before the next, so it is called
    once per round with all commands, their order rotated every round (for
    two, swapped); with warm, a first round only warms the caches. Run i of
    every command comes from round i, so ratios can be taken round by round.
    """
    times = [[] for _ in commands]
    json_path = os.path.join(scratch, "hyperfine.json")
    for round_no in range(runs + int(warm)):
        shift = round_no % len(commands)
        order = list(range(shift, len(commands))) + list(range(shift))
        run(["hyperfine", "-N", "-i", "--runs", "1", "--style", "none",
             "--prepare", shlex.join(prepare), "--export-json", json_path]
            + [shlex.join(commands[i]) for i in order],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(json_path) as f:
            results = json.load(f)["results"]
        for i, result in zip(order, results):
            codes = {code for code in result.get("exit_codes", []) if code}
            if codes:
                FAILURES.setdefault(shlex.join(commands[i]), set()).update(
                    codes)
        if warm and round_no == 0:
            continue
        for i, result in zip(order, results):
            times[i].append(result["median"])
    return times


# strace 6.1 shows the newest calls by number only.
UNNAMED_CALLS = {"syscall_0x1c4": "fchmodat2", "syscall_0x1d0": "getxattrat"}


def strace_counts(argv, scratch):
    """Total system calls and the calls of each kind, from a full trace:
    strace -c leaves out the calls it has no name for (fchmodat2 and
    getxattrat, which tovrila may use, in strace 6.1)."""
    out = os.path.join(scratch, "strace.txt")
    measured(["strace", "-f", "-qq", "-o", out] + argv,
             stdout=subprocess.DEVNULL)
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
    measured([GNU_TIME, "-v", "-o", out] + argv, stdout=subprocess.DEVNULL)
    with open(out) as f:
        for line in f:
            if "Maximum resident set size" in line:
                return int(line.rsplit(":", 1)[1])
    log("no peak memory in the output of " + GNU_TIME)
    sys.exit(1)


def may_drop_caches():
    if os.geteuid() != 0:
        return False
    try:
        os.sync()
        with open(DROP_CACHES, "w") as f:
            f.write("3\n")
        return True
    except OSError:
        return False


def cpu_list(cpus):
    """taskset's form of a CPU list: runs of three or more as ranges."""
    parts, run_start = [], 0
    for i in range(1, len(cpus) + 1):
        if i == len(cpus) or cpus[i] != cpus[i - 1] + 1:
            first, last = cpus[run_start], cpus[i - 1]
            parts.append(f"{first}-{last}" if last - first >= 2 else
                         ",".join(str(c) for c in cpus[run_start:i]))
            run_start = i
    return ",".join(parts)


# ---------------------------------------------------------------- output

def ms(seconds):
    return f"{seconds * 1000:,.1f} ms" if seconds < 10 else f"{seconds:,.2f} s"


def timed(runs):
    """Median with the range of the rounds."""
    mid, low, high = statistics.median(runs), min(runs), max(runs)
    if mid < 10:
        return f"{mid * 1000:,.1f} ms ({low * 1000:,.1f}–{high * 1000:,.1f})"
    return f"{mid:,.2f} s ({low:,.2f}–{high:,.2f})"


def mib(kib):
    return f"{kib / 1024:.2f} MiB"


def ratio(a, b):
    return f"{a / b:.2f}×" if b else "—"


def ratio_of(runs, anchor_runs):
    """Ratio of the medians, with the range of the ratios round by round."""
    mid = statistics.median(runs) / statistics.median(anchor_runs)
    each = [a / b for a, b in zip(runs, anchor_runs) if b]
    return f"{mid:.2f}× ({min(each):.2f}–{max(each):.2f})", mid


def target(limit, value):
    return f"≤ {limit}×, " + ("met" if value <= limit else "missed")


def breakdown(kinds, entries, top=8):
    ranked = [kv for kv in sorted(kinds.items(), key=lambda kv: -kv[1])[:top]
              if kv[1] / entries >= 0.005]
    return ", ".join(f"{name} {calls / entries:.2f}" for name, calls in ranked)


def wine_path(path):
    return "Z:" + path.replace("/", "\\")


def first_words(text, limit=120):
    line = next((l.strip() for l in (text or "").splitlines() if l.strip()), "")
    return line[:limit]


# ---------------------------------------------------------------- main

def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--small", action="store_true",
                        help="trees about 100x smaller, for a quick run")
    parser.add_argument("--out", metavar="FILE",
                        help="also write the table to FILE")
    parser.add_argument("--runs", type=int,
                        help="timed runs of each command per tree "
                        "(default 5, with --small 3)")
    args = parser.parse_args()

    ensure_tools()
    if not os.access(TOVRILA, os.X_OK):
        log(f"{TOVRILA} not found; build it first:\n"
            "  cmake --preset native && cmake --build --preset native")
        sys.exit(1)

    small = args.small
    runs = args.runs or (3 if small else 5)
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
        ("deep", make_chains, (500, 20, 5), (5, 20, 5),
         "{0:,} chains of {1} folders × {2} files"),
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

    # One copy serves as both the read-only and the writable tree: every run
    # resets the modes anyway.
    path = os.path.join(scratch, "share")
    log(f"copying /usr/share to {path}")
    make_realistic(path, 3000 if small else None)
    entries, links = count_tree(path)
    what = ("copy of /usr/share" if not small else
            "top folders of /usr/share, up to 3,000 entries")
    for ro in (True, False):
        trees.append({"shape": "realistic",
                      "name": "realistic" + (", read-only" if ro
                                             else ", writable"),
                      "what": what, "path": path, "entries": entries,
                      "ro": ro})
    realistic_note = (f"The realistic tree ({what}) holds {entries:,} entries, "
                      f"{links:,} of them links.")
    by_name = {tree["name"]: tree for tree in trees}
    read_only = [tree for tree in trees if tree["ro"]]

    rows, notes = [], [realistic_note]
    header = ("| Figure | Tree | Entries | tovrila | Anchor | "
              "Ratio or change | Target |\n|---|---|---|---|---|---|---|")

    def chmod(tree):
        return ["chmod", "-R", "u+w", tree["path"]]

    def label(tree):
        return f"{tree['name']} ({tree['what']})"

    # The parallel walk, the echoing walk and chmod take turns in the same
    # rounds.
    for tree in trees:
        log(f"timing {tree['name']}")
        reset(tree)
        t, v, c = alternating_rounds(
            [[tovrila, tree["path"]], [tovrila, tree["path"], "-v"],
             chmod(tree)], reset_argv(tree), runs, scratch)
        cell, value = ratio_of(t, c)
        rows.append([f"Median time, no V ({runs} runs)", label(tree),
                     f"{tree['entries']:,}", timed(t),
                     f"chmod -R u+w: {timed(c)}", cell,
                     target(PARALLEL_RO if tree["ro"] else PARALLEL_RW,
                            value)])
        cell, value = ratio_of(v, c)
        rows.append([f"Median time, -v > /dev/null ({runs} runs)", label(tree),
                     f"{tree['entries']:,}", timed(v),
                     f"chmod -R u+w: {timed(c)}", cell,
                     target(ECHO_RO, value) if tree["ro"] else "—"])

    # The required walk does only what the program's rules demand, in one
    # thread; all three take turns, so that the ratios come from the same
    # rounds.
    for tree in trees:
        log(f"timing {tree['name']} against the required walk")
        reset(tree)
        t, r, c = alternating_rounds(
            [[tovrila, tree["path"]], [required, tree["path"]], chmod(tree)],
            reset_argv(tree), runs, scratch)
        cell, value = ratio_of(t, r)
        rows.append([f"Median time against the required walk ({runs} runs)",
                     label(tree), f"{tree['entries']:,}", timed(t),
                     f"required: {timed(r)} ({ratio_of(r, c)[0]} of chmod -R "
                     f"u+w: {timed(c)})", cell, target(1.0, value)])

    # The program takes its thread count from the processors it may use, so
    # taskset sets it; chmod runs under the same taskset.
    cpus = sorted(os.sched_getaffinity(0))
    counts = sorted({n for n in (1, 2, 4, 8) if n < len(cpus)} | {len(cpus)})
    for name in ("wide, read-only", "realistic, read-only"):
        tree = by_name[name]
        for n in counts:
            cores = cpu_list(cpus[:n])
            log(f"timing {tree['name']} on {n} cores (taskset -c {cores})")
            reset(tree)
            pin = ["taskset", "-c", cores]
            t, c = alternating_rounds(
                [pin + [tovrila, tree["path"]], pin + chmod(tree)],
                reset_argv(tree), runs, scratch)
            cell, value = ratio_of(t, c)
            goal = (target(TWO_CORES, value) if n == 2 else
                    target(PARALLEL_RO, value) if n == len(cpus) else "—")
            rows.append([f"Median time on {n} of {len(cpus)} cores, taskset "
                         f"-c {cores} ({runs} runs)", label(tree),
                         f"{tree['entries']:,}", timed(t),
                         f"chmod -R u+w, same taskset: {timed(c)}", cell,
                         goal])

    # Cold: every run, of either command, starts from an empty page cache.
    # Each drop costs about a second whatever the tree, so --small keeps one.
    if may_drop_caches():
        for tree in read_only[:1] if small else read_only:
            log(f"timing {tree['name']} with cold caches")
            prepare = ["sh", "-c", shlex.join(reset_argv(tree))
                       + f" && sync && echo 3 > {DROP_CACHES}"]
            t, c = alternating_rounds(
                [[tovrila, tree["path"]], chmod(tree)], prepare, runs,
                scratch, warm=False)
            cell, value = ratio_of(t, c)
            rows.append([f"Median time, cold caches ({runs} runs)",
                         label(tree), f"{tree['entries']:,}", timed(t),
                         f"chmod -R u+w: {timed(c)}", cell,
                         target(COLD, value)])
    else:
        rows.append(["Median time, cold caches", "each read-only tree", "—",
                     "skipped: dropping caches is not permitted here", "—",
                     "—", f"≤ {COLD}×"])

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
        c_total, c_kinds = counted(chmod(tree), tree, "chmod -R u+w")
        # Where the calls go is what an optimization needs to see.
        notes.append(f"tovrila's calls per entry on {tree['name']}: "
                     + breakdown(t_kinds, n) + ".")
        r_total, r_kinds = counted([required, tree["path"]], tree,
                                   "The required walk")
        notes.append(f"the required walk's calls per entry on {tree['name']}: "
                     f"{r_total / n:.2f} (" + breakdown(r_kinds, n) + ").")
        if tree["name"] == "wide, read-only":
            notes.append(f"chmod -R's calls per entry on {tree['name']}: "
                         + breakdown(c_kinds, n) + ".")
        rows.append(["System calls per entry", tree["name"], f"{n:,}",
                     f"{t_total / n:.2f}", f"chmod -R: {c_total / n:.2f}",
                     ratio(t_total, c_total), "≤ chmod -R, " +
                     ("met" if t_total <= c_total else "missed")])

    for tree in trees:
        log(f"measuring peak memory on {tree['name']}")
        reset(tree)
        t = peak_rss_kib([tovrila, tree["path"]], scratch)
        reset(tree)
        c = peak_rss_kib(chmod(tree), scratch)
        rows.append(["Peak RSS", tree["name"], f"{tree['entries']:,}", mib(t),
                     f"chmod -R: {mib(c)}", ratio(t, c), "—"])

    # Width: one folder holding all files is the widest a folder gets. What
    # the walk itself holds is the growth over a run on a single file, which
    # starts every thread's worth of nothing.
    single = os.path.join(scratch, "single")
    os.close(os.open(single, os.O_CREAT | os.O_WRONLY, 0o444))
    base = peak_rss_kib([tovrila, single], scratch)
    narrow_n, wide_n = 1000, (20000 if small else 1000000)
    rss = []
    for files in (narrow_n, wide_n):
        path = os.path.join(scratch, f"flat-{files}")
        log(f"making {path}")
        tree = {"path": path, "ro": True, "entries": make_flat(path, files)}
        reset(tree)
        log(f"measuring peak memory on {path}")
        rss.append((tree["entries"], peak_rss_kib([tovrila, path], scratch)))
        subprocess.run(["rm", "-rf", path])
    growth = max(rss[0][1], rss[1][1]) - base
    rows.append([f"Peak RSS by width, all {len(cpus)} threads",
                 f"one read-only folder of {narrow_n:,} → {wide_n:,} files",
                 f"{rss[0][0]:,} → {rss[1][0]:,}",
                 f"{mib(rss[0][1])} → {mib(rss[1][1])}",
                 f"one file: {mib(base)}",
                 f"{(rss[1][1] - rss[0][1]) / 1024:+.2f} MiB; "
                 f"{growth / 1024:+.2f} MiB over one file",
                 "≤ 4 MiB for the walk, "
                 + ("met" if growth <= 4096 else "missed")
                 + "; flat (within 1 MiB), "
                 + ("met" if rss[1][1] - rss[0][1] <= 1024 else "missed")])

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

    wine_rows(small, runs, scratch, wine_env, rows, notes)

    nproc = first_line(["nproc"])
    fstype = subprocess.run(["df", "--output=fstype", scratch],
                            capture_output=True, text=True).stdout.split()
    fstype = fstype[-1] if fstype else "?"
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
             f"{nproc} cores (nproc), {len(cpus)} usable, scratch folder on "
             f"{fstype}, commit {commit}", "", header]
    lines += ["| " + " | ".join(row) + " |" for row in rows]
    lines += ["", "Times are medians, with the fastest and slowest run in "
              "brackets; ratios are the ratio of the medians, with the "
              "lowest and highest ratio of a single round in brackets. "
              "Entries count every file and folder, the tree's own folder "
              "included. Each timed round resets the modes (hyperfine "
              "--prepare) and runs each command once, in an order that "
              "rotates from round to round; a first round only warms the "
              "caches (not in the cold rows, where every run follows sync "
              "and a write of 3 to " + DROP_CACHES + "). Without V tovrila "
              "runs as many threads as the processors it may use "
              "(sched_getaffinity), so taskset sets its thread count; with "
              "-v it walks in one thread and echoes every name, here to "
              "/dev/null. The required walk (bench/required.c) does only "
              "what tovrila's rules demand, in one thread: one getdents64 "
              "reading per folder, an fstatat for every name, \".\" and "
              "\"..\" included, an fchmodat where the owner's write bit is "
              "clear, and user.DOSATTRIB of every subfolder before entering "
              "it.",
              "Tools: " + first_line(["hyperfine", "--version"]) + ", "
              + first_line(["strace", "-V"]) + ", GNU time "
              + GNU_TIME + (", " + first_line([WINE, "--version"])
                            if os.access(WINE, os.X_OK) else "") + "."]
    lines += ["- " + note for note in notes]
    for command, codes in FAILURES.items():
        lines.append(f"- {command.replace(scratch, '$SCRATCH')} exited with "
                     + ", ".join(str(c) for c in sorted(codes)) + ".")
    text = "\n".join(lines) + "\n"
    sys.stdout.write(text)
    if args.out:
        with open(args.out, "w") as f:
            f.write(text)
    log("done")


def wine_rows(small, runs, scratch, wine_env, rows, notes):
    """Tovrila.exe against attrib under Wine, or rows that say why not."""
    folders = 10 if small else 100
    what = (f"{folders} folders × 100 files"
            + ("" if small else ", 10x narrower than the wide tree"))

    def skipped(reason):
        for kind in ("read-only", "writable"):
            rows.append(["Median time under Wine", f"wide, {kind} ({what})",
                         "—", f"skipped: {reason}", "—", "—",
                         f"≤ {WINE_RO if kind == 'read-only' else WINE_RW}×"])

    if not os.path.exists(TOVRILA_EXE):
        return skipped(f"{os.path.relpath(TOVRILA_EXE, ROOT)} not found")
    if not os.access(WINE, os.X_OK):
        return skipped(f"{WINE} not found")
    wine_env.update(os.environ, WINEPREFIX=os.path.join(scratch, "wine"),
                    WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
    # A private copy, for the same reason as the native one.
    exe_copy = os.path.join(scratch, "Tovrila.exe")
    shutil.copy2(TOVRILA_EXE, exe_copy)
    notes.append("Tovrila.exe built " + datetime.datetime.fromtimestamp(
        os.path.getmtime(exe_copy)).astimezone().strftime("%H:%M") + ".")
    try:
        log("making a Wine prefix")
        run([WINE, "wineboot", "-i"], env=wine_env, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL, timeout=300)
        # A lasting server keeps its start-up out of every timed run; it can
        # only be asked for once wineboot's own server has gone.
        run([WINESERVER, "-w"], env=wine_env, timeout=300)
        run([WINESERVER, "-p"], env=wine_env, timeout=60)
    except (Failed, subprocess.TimeoutExpired) as failure:
        return skipped(f"no Wine prefix ({failure})")
    trees = []
    for ro in (True, False):
        path = os.path.join(scratch, "wine-wide" + ("-ro" if ro else "-rw"))
        log(f"making {path}")
        trees.append({"path": path, "ro": ro,
                      "entries": make_wide(path, folders, 100),
                      "name": "wide, " + ("read-only" if ro else "writable")})
    for tree in trees:
        exe = [WINE, exe_copy, wine_path(tree["path"])]
        attrib = [WINE, "attrib", "-r", "/s", "/d",
                  wine_path(tree["path"]) + "\\*"]
        if tree["ro"]:
            for label, argv in (("Tovrila.exe", exe), ("attrib", attrib)):
                reset(tree)
                # A file, not a pipe: the Wine services a run starts keep
                # its standard error open long after it has ended.
                errors = os.path.join(scratch, "wine-stderr.txt")
                try:
                    with open(errors, "w") as err:
                        result = subprocess.run(argv, env=wine_env,
                                                stdout=subprocess.DEVNULL,
                                                stderr=err, timeout=600)
                except subprocess.TimeoutExpired:
                    return skipped(f"{label} ran longer than 10 minutes")
                if result.returncode != 0:
                    reason = f"{label} exited with {result.returncode}"
                    with open(errors, errors="replace") as err:
                        detail = first_words(err.read())
                    return skipped(reason + (f" ({detail})" if detail else ""))
                note = left_note(label + " under Wine", "the Wine tree",
                                 tree["path"], tree["entries"])
                if note:
                    notes.append(note)
        log(f"timing {tree['name']} under Wine")
        reset(tree)
        saved = dict(os.environ)
        os.environ.update(wine_env)
        try:
            t, c = alternating_rounds([exe, attrib], reset_argv(tree), runs,
                                      scratch)
        finally:
            os.environ.clear()
            os.environ.update(saved)
        cell, value = ratio_of(t, c)
        rows.append([f"Median time under Wine ({runs} runs)",
                     f"{tree['name']} ({what})", f"{tree['entries']:,}",
                     f"Tovrila.exe: {timed(t)}",
                     f"attrib -r /s /d: {timed(c)}", cell,
                     target(WINE_RO if tree["ro"] else WINE_RW, value)])


if __name__ == "__main__":
    main()
