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
import fcntl
import json
import os
import pty
import re
import shlex
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import threading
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
LOADAVG = "/proc/loadavg"
# Targets as ratios to chmod -R u+w, medians.
NO_ECHO, COLD, TWO_CORES, ECHO = 0.10, 0.10, 0.55, 1.0
WINE_RO, WINE_RW = 0.9, 0.15
# With C, to a file, against the same run without it.
CHANGES = 1.2
WALK_MIB = 4
# The chain deeper than any path may be, and than the folders the program
# may hold open at once.
CHAIN_LEVELS, SMALL_CHAIN_LEVELS = 100000, 5000
# The chain whose system calls are counted: past PATH_MAX too.
COUNTED_CHAIN_LEVELS = 5000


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


def chain_left(path):
    """Entries of a chain still read-only, the chain's own folder included,
    and the deepest level reached; through descriptors, since no path
    reaches its bottom."""
    left = int(not os.lstat(path).st_mode & 0o200)
    fd, level = open_dir(path), 0
    while True:
        inner = None
        for name in os.listdir(fd):
            st = os.stat(name, dir_fd=fd, follow_symlinks=False)
            left += not st.st_mode & 0o200
            if name == "d":
                inner = open_dir(name, fd)
        os.close(fd)
        if inner is None:
            return left, level
        fd, level = inner, level + 1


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


def loadavg():
    with open(LOADAVG) as f:
        return float(f.read().split()[0])


class LoadWatch:
    """The 1-minute load average, sampled every 5 s while the run lasts:
    others may be using the machine, and the table should say so."""

    def __init__(self):
        self.samples = [loadavg()]
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._sample, daemon=True)
        self._thread.start()

    def _sample(self):
        while not self._stop.wait(5):
            self.samples.append(loadavg())

    def stop(self):
        self._stop.set()
        self._thread.join()
        self.samples.append(loadavg())


def load_span(before):
    return f"{before:.1f} → {loadavg():.1f}"


def alternating_rounds(commands, prepare, runs, scratch, warm=True):
    """Seconds of every run of each command, the commands taking turns, and
    the load average before and after.

    A command is an argv, its output to /dev/null, or (argv, FILE), its
    output to FILE. hyperfine runs all runs of one command before the next,
    so it is called once per round, for each stretch of commands with the
    same output, their order rotated every round (for two, swapped); with
    warm, a first round only warms the caches. Run i of every command comes
    from round i, so ratios can be taken round by round.
    """
    times = [[] for _ in commands]
    json_path = os.path.join(scratch, "hyperfine.json")
    before = loadavg()
    for round_no in range(runs + int(warm)):
        shift = round_no % len(commands)
        order = list(range(shift, len(commands))) + list(range(shift))
        stretches = []
        for i in order:
            output = commands[i][1] if isinstance(commands[i], tuple) else None
            if stretches and stretches[-1][0] == output:
                stretches[-1][1].append(i)
            else:
                stretches.append((output, [i]))
        for output, members in stretches:
            argvs = [commands[i][0] if isinstance(commands[i], tuple)
                     else commands[i] for i in members]
            run(["hyperfine", "-N", "-i", "--runs", "1", "--style", "none",
                 "--prepare", shlex.join(prepare), "--export-json", json_path]
                + (["--output", output] if output else [])
                + [shlex.join(argv) for argv in argvs],
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            with open(json_path) as f:
                results = json.load(f)["results"]
            for i, argv, result in zip(members, argvs, results):
                codes = {code for code in result.get("exit_codes", []) if code}
                if codes:
                    FAILURES.setdefault(shlex.join(argv), set()).update(codes)
                if not (warm and round_no == 0):
                    times[i].append(result["median"])
    return times, load_span(before)


# What the program writes in its status line and, with ", in", its closing
# line.
STATUS_MARK = "Schreibschutz entfernt".encode()
CLOSING_MARK = STATUS_MARK + b", in "


def terminal_rounds(argv, prepare, runs, warm=True):
    """Seconds of each run of argv with standard error on a terminal (a pty
    whose other side this process drains) and, taking turns, on /dev/null;
    the status and closing lines the terminal got per run; and the load.

    hyperfine gives a command no standard error but /dev/null or its own,
    so these runs are timed here, both kinds alike: prepare, then the
    spawn, to the end of the wait."""
    master, slave = pty.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 80, 0, 0))
    received = bytearray()

    def drain():
        while True:
            try:
                data = os.read(master, 65536)
            except OSError:  # EIO: no side left open but the master
                return
            if not data:
                return
            received.extend(data)

    reader = threading.Thread(target=drain, daemon=True)
    reader.start()
    devnull = os.open(os.devnull, os.O_RDWR)
    times = {True: [], False: []}
    before = loadavg()
    try:
        for round_no in range(runs + int(warm)):
            for on_terminal in ((True, False) if round_no % 2 == 0
                                else (False, True)):
                run(prepare, stdout=subprocess.DEVNULL)
                start = time.perf_counter()
                pid = os.posix_spawnp(argv[0], argv, os.environ, file_actions=[
                    (os.POSIX_SPAWN_DUP2, devnull, 0),
                    (os.POSIX_SPAWN_DUP2, devnull, 1),
                    (os.POSIX_SPAWN_DUP2, slave if on_terminal else devnull,
                     2)])
                _, status = os.waitpid(pid, 0)
                seconds = time.perf_counter() - start
                code = os.waitstatus_to_exitcode(status)
                if code:
                    FAILURES.setdefault(
                        shlex.join(argv) + (" 2>TERMINAL" if on_terminal else
                                            " 2>/dev/null"), set()).add(code)
                if not (warm and round_no == 0):
                    times[on_terminal].append(seconds)
    finally:
        os.close(slave)
        reader.join(10)
        os.close(master)
        os.close(devnull)
    shown = bytes(received)
    closings = shown.count(CLOSING_MARK)
    per_run = runs + int(warm)
    return (times[True], times[False], (shown.count(STATUS_MARK) - closings)
            / per_run, closings / per_run, load_span(before))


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


def threads_of(argv, scratch):
    """The threads a run starts, itself included, from a trace of its
    clone calls."""
    out = os.path.join(scratch, "threads.txt")
    measured(["strace", "-f", "-qq", "-e", "trace=clone,clone3", "-o", out]
             + argv, stdout=subprocess.DEVNULL)
    with open(out, errors="replace") as f:
        return 1 + sum(1 for line in f
                       if re.match(r"\d+\s+clone3?\(", line)
                       and "resumed>" not in line and "= -1" not in line)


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


def within_noise(limit, value, anchor_runs, anchor):
    """The rule for a time target on a shared machine: the ratio at most
    limit plus half the spread (fastest to slowest, over the median) of the
    anchor's runs in the same rounds."""
    bound = limit + (max(anchor_runs) - min(anchor_runs)) / 2 / \
        statistics.median(anchor_runs)
    return (f"≤ {bound:.2f}× ({limit} + half the spread of {anchor}), "
            + ("met" if value <= bound else "missed"))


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
    load_watch = LoadWatch()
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
              "Ratio or change | Target | Load |\n"
              "|---|---|---|---|---|---|---|---|")

    def chmod(tree):
        return ["chmod", "-R", "u+w", tree["path"]]

    def label(tree):
        return f"{tree['name']} ({tree['what']})"

    # The echo into a file: the same file each run, emptied by hyperfine.
    echo_file = os.path.join(scratch, "echo.txt")

    # The parallel walk, the echoing walk into /dev/null and into a file, and
    # chmod take turns in the same rounds.
    for tree in trees:
        log(f"timing {tree['name']}")
        reset(tree)
        (t, v, f, c), load = alternating_rounds(
            [[tovrila, tree["path"]], [tovrila, tree["path"], "-v"],
             ([tovrila, tree["path"], "-v"], echo_file), chmod(tree)],
            reset_argv(tree), runs, scratch)
        cell, value = ratio_of(t, c)
        rows.append([f"Median time, no V ({runs} runs)", label(tree),
                     f"{tree['entries']:,}", timed(t),
                     f"chmod -R u+w: {timed(c)}", cell,
                     target(NO_ECHO, value), load])
        for figure, echo in (("-v > /dev/null", v), ("-v > file", f)):
            cell, value = ratio_of(echo, c)
            rows.append([f"Median time, {figure} ({runs} runs)", label(tree),
                         f"{tree['entries']:,}", timed(echo),
                         f"chmod -R u+w: {timed(c)}", cell,
                         within_noise(ECHO, value, c, "chmod"), load])

    # The required walk does only what the program's rules demand, in one
    # thread; all three take turns, so that the ratios come from the same
    # rounds.
    for tree in trees:
        log(f"timing {tree['name']} against the required walk")
        reset(tree)
        (t, r, c), load = alternating_rounds(
            [[tovrila, tree["path"]], [required, tree["path"]], chmod(tree)],
            reset_argv(tree), runs, scratch)
        cell, value = ratio_of(t, r)
        rows.append([f"Median time against the required walk ({runs} runs)",
                     label(tree), f"{tree['entries']:,}", timed(t),
                     f"required: {timed(r)} ({ratio_of(r, c)[0]} of chmod -R "
                     f"u+w: {timed(c)})", cell, target(1.0, value), load])

    # taskset sets the processors the program's threads share, not how many
    # threads it starts; chmod runs under the same taskset.
    cpus = sorted(os.sched_getaffinity(0))
    counts = sorted({n for n in (1, 2, 4, 8) if n < len(cpus)} | {len(cpus)})
    wide_ro = by_name["wide, read-only"]
    started = []
    for n in sorted({1, 2, len(cpus)}):
        pin = ["taskset", "-c", cpu_list(cpus[:n])] if n < len(cpus) else []
        reset(wide_ro)
        threads = threads_of(pin + [tovrila, wide_ro["path"]], scratch)
        started.append(f"{threads} on {n}"
                       + (f" ({shlex.join(pin)})" if pin else ""))
    notes.append("Threads tovrila ran on wide, read-only, by the processors "
                 f"it could use of {len(cpus)}: " + ", ".join(started) + ".")
    for tree in read_only:
        sweep = tree["shape"] in ("wide", "realistic")
        for n in counts if sweep else [n for n in counts if n == 2]:
            cores = cpu_list(cpus[:n])
            log(f"timing {tree['name']} on {n} cores (taskset -c {cores})")
            reset(tree)
            pin = ["taskset", "-c", cores]
            (t, c), load = alternating_rounds(
                [pin + [tovrila, tree["path"]], pin + chmod(tree)],
                reset_argv(tree), runs, scratch)
            cell, value = ratio_of(t, c)
            goal = (target(TWO_CORES, value) if n == 2 else
                    target(NO_ECHO, value) if n == len(cpus) else "—")
            rows.append([f"Median time on {n} of {len(cpus)} cores, taskset "
                         f"-c {cores} ({runs} runs)", label(tree),
                         f"{tree['entries']:,}", timed(t),
                         f"chmod -R u+w, same taskset: {timed(c)}", cell,
                         goal, load])

    # The list of changes: -c into a file against the same walk without
    # it, in the same rounds, on every core and on two, where the walk's
    # threads and the list's writes share two processors.
    list_args = (20, 99) if small else (2000, 99)
    list_tree = {"name": "list, read-only",
                 "what": "{0:,} folders × {1} files".format(*list_args),
                 "path": os.path.join(scratch, "list-ro"), "ro": True}
    log(f"making {list_tree['path']}")
    list_tree["entries"] = make_wide(list_tree["path"], *list_args)
    list_file = os.path.join(scratch, "changes.txt")
    for n in sorted({2, len(cpus)}):
        pin = ["taskset", "-c", cpu_list(cpus[:n])] if n < len(cpus) else []
        log(f"timing -c on {n} cores")
        reset(list_tree)
        (p, c), load = alternating_rounds(
            [pin + [tovrila, list_tree["path"]],
             (pin + [tovrila, "-c", list_tree["path"]], list_file)],
            reset_argv(list_tree), runs, scratch)
        cell, value = ratio_of(c, p)
        where = (f"{n} of {len(cpus)} cores, {shlex.join(pin)}" if pin
                 else f"every core ({n})")
        rows.append([f"Median time, -c > file, on {where} ({runs} runs)",
                     label(list_tree), f"{list_tree['entries']:,}", timed(c),
                     f"the same without -c: {timed(p)}", cell,
                     target(CHANGES, value), load])
    with open(list_file, "rb") as f:
        listed = f.read().count(b"\n")
    notes.append(f"The last -c run on the list tree wrote {listed:,} lines "
                 f"for its {list_tree['entries']:,} entries.")

    # Cold: every run, of either command, starts from an empty page cache.
    # Each drop costs about a second whatever the tree, so --small keeps one.
    if may_drop_caches():
        for tree in read_only[:1] if small else read_only:
            log(f"timing {tree['name']} with cold caches")
            prepare = ["sh", "-c", shlex.join(reset_argv(tree))
                       + f" && sync && echo 3 > {DROP_CACHES}"]
            (t, c), load = alternating_rounds(
                [[tovrila, tree["path"]], chmod(tree)], prepare, runs,
                scratch, warm=False)
            cell, value = ratio_of(t, c)
            rows.append([f"Median time, cold caches ({runs} runs)",
                         label(tree), f"{tree['entries']:,}", timed(t),
                         f"chmod -R u+w: {timed(c)}", cell,
                         target(COLD, value), load])
    else:
        rows.append(["Median time, cold caches", "each read-only tree", "—",
                     "skipped: dropping caches is not permitted here", "—",
                     "—", f"≤ {COLD}×", "—"])

    # Standard error on a terminal against /dev/null: what the status line
    # and its ticker cost. These walks are short, so more rounds.
    def on_terminal(argv, tree, what, rounds):
        log(f"timing {what} with standard error on a terminal")
        tty, null, status, closing, load = terminal_rounds(
            argv, reset_argv(tree), rounds)
        cell, value = ratio_of(tty, null)
        rows.append([f"Median time, no V, standard error on a terminal "
                     f"({rounds} runs)", what, f"{tree['entries']:,}",
                     f"{timed(tty)}; {status:.0f} status lines and "
                     f"{closing:.0f} closing line a run",
                     f"2>/dev/null: {timed(null)}", cell,
                     within_noise(1, value, null, "2>/dev/null"), load])

    for tree in read_only:
        on_terminal([tovrila, tree["path"]], tree, label(tree),
                    runs if small else 3 * runs)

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
                     ("met" if t_total <= c_total else "missed"), "—"])

    for tree in trees:
        log(f"measuring peak memory on {tree['name']}")
        reset(tree)
        t = peak_rss_kib([tovrila, tree["path"]], scratch)
        reset(tree)
        c = peak_rss_kib(chmod(tree), scratch)
        rows.append(["Peak RSS", tree["name"], f"{tree['entries']:,}", mib(t),
                     f"chmod -R: {mib(c)}", ratio(t, c), "—", "—"])

    # Width: one folder holding all files is the widest a folder gets. What
    # the walk itself holds is the growth over a run on a single file, which
    # starts every thread's worth of nothing. The widest folder then serves
    # a walk of some seconds on two processors, long enough for the status
    # line, before it goes.
    single = os.path.join(scratch, "single")
    os.close(os.open(single, os.O_CREAT | os.O_WRONLY, 0o444))
    # On every processor, and on two: the same 16 threads or more, which on
    # two take turns.
    two = ["taskset", "-c", cpu_list(cpus[:2])]
    pins = [("all threads", []), ("two cores, " + shlex.join(two), two)]
    base = {label: peak_rss_kib(pin + [tovrila, single], scratch)
            for label, pin in pins}
    narrow_n, wide_n = 1000, (20000 if small else 1000000)
    rss = {label: [] for label, _ in pins}
    for files in (narrow_n, wide_n):
        path = os.path.join(scratch, f"flat-{files}")
        log(f"making {path}")
        tree = {"path": path, "ro": True, "entries": make_flat(path, files)}
        for label, pin in pins:
            reset(tree)
            log(f"measuring peak memory on {path}, {label}")
            rss[label].append((tree["entries"],
                               peak_rss_kib(pin + [tovrila, path], scratch)))
        if files == wide_n:
            on_terminal(two + [tovrila, path], tree,
                        f"one read-only folder of {wide_n:,} files, "
                        f"{shlex.join(two)}", runs)
        subprocess.run(["rm", "-rf", path])
    for label, _ in pins:
        (narrow_e, narrow_kib), (wide_e, wide_kib) = rss[label]
        growth = max(narrow_kib, wide_kib) - base[label]
        rows.append([f"Peak RSS by width, {label}",
                     f"one read-only folder of {narrow_n:,} → {wide_n:,} files",
                     f"{narrow_e:,} → {wide_e:,}",
                     f"{mib(narrow_kib)} → {mib(wide_kib)}",
                     f"one file: {mib(base[label])}",
                     f"{(wide_kib - narrow_kib) / 1024:+.2f} MiB; "
                     f"{growth / 1024:+.2f} MiB over one file",
                     f"≤ {WALK_MIB} MiB for the walk, "
                     + ("met" if growth <= WALK_MIB * 1024 else "missed")
                     + "; flat (within 1 MiB), "
                     + ("met" if wide_kib - narrow_kib <= 1024 else "missed"),
                     "—"])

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
                 "at most linear", "—"])

    chain_rows(tovrila, small, runs, scratch, base["all threads"], rows, notes,
               on_terminal)

    wine_rows(small, runs, scratch, wine_env, rows, notes)

    load_watch.stop()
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
    samples = load_watch.samples
    lines = [f"Tovrila benchmark ({'small' if small else 'full'} run), {date}, "
             f"{nproc} processors (nproc), {len(cpus)} usable, scratch folder "
             f"on {fstype}, commit {commit}; load average (1 minute) "
             f"{samples[0]:.1f} at the start, {samples[-1]:.1f} at the end, "
             f"{min(samples):.1f}–{max(samples):.1f} over the run, median "
             f"{statistics.median(samples):.1f}", "", header]
    lines += ["| " + " | ".join(row) + " |" for row in rows]
    lines += ["", "Times are medians, with the fastest and slowest run in "
              "brackets; ratios are the ratio of the medians, with the "
              "lowest and highest ratio of a single round in brackets. "
              "Entries count every file and folder, the tree's own folder "
              "included. Each timed round resets the modes (hyperfine "
              "--prepare) and runs each command once, in an order that "
              "rotates from round to round; a first round only warms the "
              "caches (not in the cold rows, where every run follows sync "
              "and a write of 3 to " + DROP_CACHES + "). Load is the 1-minute "
              "load average of the machine (" + LOADAVG + ") before and "
              "after the row's rounds, this run's own commands included. "
              "Without V tovrila runs at least 16 threads, more where more "
              "processors are usable (sched_getaffinity); taskset sets the "
              "processors they share. With -v it walks in one thread and "
              "echoes every name, to /dev/null or to a file. The terminal "
              "rows give tovrila's standard error a pseudo-terminal (80 "
              "columns) whose other side the benchmark drains, against "
              "/dev/null, in turns timed by the benchmark itself. The "
              "required walk (bench/required.c) does only what tovrila's "
              "rules demand, in one thread: one getdents64 reading per "
              "folder, user.DOSATTRIB of every subfolder on its own "
              "descriptor before entering it, which it then clears through "
              "its own \".\", no call for a link nor for the \"..\" of an "
              "entered folder, an fstatat for every other name, and a "
              "change of mode that follows no link where the owner's write "
              "bit is clear.",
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


def chain_rows(tovrila, small, runs, scratch, base, rows, notes, on_terminal):
    """A chain deeper than PATH_MAX, and in the full run than the folders
    the program may hold open: time, status line, memory, calls, and
    whether it was cleared to its bottom."""
    levels = SMALL_CHAIN_LEVELS if small else CHAIN_LEVELS
    path = os.path.join(scratch, f"chain-{levels}")
    log(f"making {path}")
    tree = {"path": path, "ro": True, "entries": make_chain(path, levels, 1)}
    what = f"read-only chain of {levels:,} folders × 1 file"
    chmod = ["chmod", "-R", "u+w", path]
    n = tree["entries"]

    log(f"timing the chain of {levels:,}")
    reset(tree)
    (t, v, f, c), load = alternating_rounds(
        [[tovrila, path], [tovrila, path, "-v"],
         ([tovrila, path, "-v"], os.path.join(scratch, "echo.txt")), chmod],
        reset_argv(tree), runs, scratch)
    for figure, mine in (("no V", t), ("-v > /dev/null", v),
                         ("-v > file", f)):
        cell, value = ratio_of(mine, c)
        rows.append([f"Median time, {figure} ({runs} runs)", what, f"{n:,}",
                     timed(mine), f"chmod -R u+w: {timed(c)}", cell,
                     within_noise(ECHO, value, c, "chmod") if mine is not t
                     else "—", load])

    on_terminal([tovrila, path], tree, what, runs)

    for label, argv in (("tovrila", [tovrila, path]),
                        ("tovrila -v", [tovrila, path, "-v"])):
        reset(tree)
        measured(argv, stdout=subprocess.DEVNULL)
        left, level = chain_left(path)
        notes.append(f"{label} on the chain of {levels:,} left {left:,} of "
                     f"{n:,} entries read-only"
                     + (f"; the check reached level {level:,}" if left else
                        ", cleared to its bottom") + ".")

    # Tracing costs 100 to 200 µs a call here, minutes on the whole chain;
    # every level of a chain takes the same calls, so a shorter one that
    # still reaches past PATH_MAX gives the same figures.
    traced = path
    if levels > COUNTED_CHAIN_LEVELS:
        traced = os.path.join(scratch, f"chain-{COUNTED_CHAIN_LEVELS}")
        log(f"making {traced}")
        make_chain(traced, COUNTED_CHAIN_LEVELS, 1)
    traced_tree = {"path": traced, "ro": True}
    traced_n = 2 * min(levels, COUNTED_CHAIN_LEVELS)
    log(f"counting system calls on the chain of "
        f"{min(levels, COUNTED_CHAIN_LEVELS):,}")
    reset(traced_tree)
    total, kinds = strace_counts([tovrila, traced], scratch)
    reset(traced_tree)
    c_total, _ = strace_counts(["chmod", "-R", "u+w", traced], scratch)
    rows.append(["System calls per entry", "read-only chain of "
                 f"{min(levels, COUNTED_CHAIN_LEVELS):,} folders × 1 file",
                 f"{traced_n:,}", f"{total / traced_n:.2f}",
                 f"chmod -R: {c_total / traced_n:.2f}", ratio(total, c_total),
                 "≤ chmod -R, " + ("met" if total <= c_total else "missed"),
                 "—"])
    notes.append("tovrila's calls per entry on the chain of "
                 f"{min(levels, COUNTED_CHAIN_LEVELS):,}: "
                 + breakdown(kinds, traced_n) + ".")
    if traced != path:
        subprocess.run(["chmod", "-R", "u+w", traced])
        subprocess.run(["rm", "-rf", traced])

    log(f"measuring peak memory on the chain of {levels:,}")
    reset(tree)
    mine = peak_rss_kib([tovrila, path], scratch)
    reset(tree)
    theirs = peak_rss_kib(chmod, scratch)
    per_level = (mine - base) * 1024 / levels
    rows.append(["Peak RSS", what, f"{n:,}", mib(mine),
                 f"chmod -R: {mib(theirs)}", ratio(mine, theirs),
                 f"at most linear: {per_level:,.0f} B per level over one file",
                 "—"])
    subprocess.run(["chmod", "-R", "u+w", path])
    subprocess.run(["rm", "-rf", path])


def wine_rows(small, runs, scratch, wine_env, rows, notes):
    """Tovrila.exe against attrib under Wine, or rows that say why not."""
    folders = 10 if small else 100
    what = (f"{folders} folders × 100 files"
            + ("" if small else ", 10x narrower than the wide tree"))

    def skipped(reason):
        for kind in ("read-only", "writable"):
            rows.append(["Median time under Wine", f"wide, {kind} ({what})",
                         "—", f"skipped: {reason}", "—", "—",
                         f"≤ {WINE_RO if kind == 'read-only' else WINE_RW}×",
                         "—"])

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
            (t, c), load = alternating_rounds([exe, attrib],
                                              reset_argv(tree), runs, scratch)
        finally:
            os.environ.clear()
            os.environ.update(saved)
        cell, value = ratio_of(t, c)
        rows.append([f"Median time under Wine ({runs} runs)",
                     f"{tree['name']} ({what})", f"{tree['entries']:,}",
                     f"Tovrila.exe: {timed(t)}",
                     f"attrib -r /s /d: {timed(c)}", cell,
                     target(WINE_RO if tree["ro"] else WINE_RW, value), load])


if __name__ == "__main__":
    main()
