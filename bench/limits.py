#!/usr/bin/env python3
"""Resource limits of whole games, measured from outside on the built programs.

1. The game master on a 4000 x 4000 map in quiet mode between two automatic players, over its
   first few hundred turns: peak memory of each process against the board's size, and the game
   master's own CPU per turn against a player's.
2. Whole games on 100 x 100 and 200 x 200 maps: the game master's CPU over the game against the
   two players' CPU.
3. The automatic player alone on one 4000 x 4000 turn: wall time and peak memory per cell.

The script makes itself a child subreaper, so the players (children of the game master) are
reaped here with their resource usage when the game master ends.

Usage: bench/limits.py <build dir> [--turns N] [--skip-large]
"""

import argparse
import ctypes
import os
import signal
import subprocess
import sys
import tempfile
import time

PR_SET_CHILD_SUBREAPER = 36


def make_subreaper():
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        sys.exit("prctl(PR_SET_CHILD_SUBREAPER) failed")


def write_map(path, side, starts):
    """A free square board with the given (row, column, char) start cells."""
    cells = {(r, c): ch for r, c, ch in starts}
    with open(path, "w") as out:
        empty = "." * side + "\n"
        for r in range(side):
            if any(key[0] == r for key in cells):
                row = ["."] * side
                for (rr, cc), ch in cells.items():
                    if rr == r:
                        row[cc] = ch
                out.write("".join(row) + "\n")
            else:
                out.write(empty)


def cpu_seconds(rusage):
    return rusage.ru_utime + rusage.ru_stime


def reap_all(vm_pid):
    """Waits for every child (the game master and the adopted players); returns their usage."""
    usage = {}
    while True:
        try:
            pid, status, rusage = os.wait4(-1, 0)
        except ChildProcessError:
            return usage
        usage[pid] = (rusage, "vm" if pid == vm_pid else "player")


def written_bytes(pid):
    with open(f"/proc/{pid}/io") as io:
        for line in io:
            if line.startswith("wchar:"):
                return int(line.split()[1])
    return 0


def peak_memory(pid):
    """Peak resident memory of the process's current program, in bytes (0 once it has gone)."""
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1]) * 1024
    except OSError:
        pass
    return 0


def children_of(pid):
    pids = []
    for task in os.listdir(f"/proc/{pid}/task"):
        with open(f"/proc/{pid}/task/{task}/children") as f:
            pids += [int(p) for p in f.read().split()]
    return pids


def large_game(build, directory, turns):
    side = 4000
    map_path = os.path.join(directory, "large.map")
    write_map(map_path, side, [(500, 500, "@"), (3500, 3500, "$")])
    player = os.path.join(build, "players", "stakko_players")
    vm = os.path.join(build, "vm", "stakko_vm")
    block = len(f"Anfield {side} {side}:\n") + 4 + side + 1 + side * (side + 5)
    proc = subprocess.Popen([vm, "-f", map_path, "-p1", player, "-p2", player, "-q", "-t", "30",
                             "-s", "1"], stdout=subprocess.DEVNULL)
    started = time.monotonic()
    played = 0
    peaks = {}
    while proc.poll() is None:
        played = written_bytes(proc.pid) // block
        for pid in [proc.pid] + children_of(proc.pid):
            peaks[pid] = max(peaks.get(pid, 0), peak_memory(pid))
        if played >= turns:
            break
        time.sleep(0.2)
    elapsed = time.monotonic() - started
    if proc.poll() is None:
        os.kill(proc.pid, signal.SIGTERM)  # the players then see end of input and end
    usage = reap_all(proc.pid)
    vm_usage = [u for u, kind in usage.values() if kind == "vm"][0]
    players = [u for u, kind in usage.values() if kind == "player"]
    cells = side * side
    print(f"== 4000 x 4000, quiet, first {played} turns ({elapsed:.1f} s)")
    print(f"game master: peak {peaks[proc.pid] / 2**20:.1f} MiB "
          f"({peaks[proc.pid] / cells:.2f} bytes per cell), "
          f"CPU {cpu_seconds(vm_usage) * 1000 / max(played, 1):.2f} ms per turn")
    total_player_cpu = sum(cpu_seconds(u) for u in players)
    for index, pid in enumerate(p for p in peaks if p != proc.pid):
        print(f"player {index + 1}: peak {peaks[pid] / 2**20:.1f} MiB "
              f"({peaks[pid] / cells:.2f} bytes per cell)")
    print(f"players: CPU {total_player_cpu * 1000 / max(played, 1):.2f} ms per turn; "
          f"game master / player CPU per turn = "
          f"{cpu_seconds(vm_usage) / max(total_player_cpu, 1e-9):.3f}")


def whole_game(build, map_path, label, mode):
    """mode: "quiet", "devnull" (transcript written to /dev/null) or "pipe" (read from a pipe)."""
    player = os.path.join(build, "players", "stakko_players")
    vm = os.path.join(build, "vm", "stakko_vm")
    argv = [vm, "-f", map_path, "-p1", player, "-p2", player, "-s", "7"]
    if mode == "quiet":
        argv.append("-q")
    sink = subprocess.PIPE if mode == "pipe" else subprocess.DEVNULL
    proc = subprocess.Popen(argv, stdout=sink)
    if mode == "pipe":
        while proc.stdout.read(1 << 20):
            pass
    usage = reap_all(proc.pid)
    vm_cpu = sum(cpu_seconds(u) for u, kind in usage.values() if kind == "vm")
    player_cpu = sum(cpu_seconds(u) for u, kind in usage.values() if kind == "player")
    print(f"== whole game on {label}, transcript {mode}: game master CPU {vm_cpu * 1000:.0f} ms, "
          f"players CPU {player_cpu * 1000:.0f} ms, ratio {vm_cpu / max(player_cpu, 1e-9):.3f} "
          f"(limit 0.25)")


def single_turn(build, directory):
    side = 4000
    path = os.path.join(directory, "turn.txt")
    with open(path, "w") as out:
        out.write("$$$ exec p1 : [stakko_players]\n")
        out.write(f"Anfield {side} {side}:\n    " + "".join(str(c % 10) for c in range(side)) + "\n")
        third = side // 3
        row = "@" * third + "." * (side - 2 * third) + "$" * third
        for r in range(side):
            out.write(f"{r % 1000:03d} {row}\n")
        rows, columns = side // 5, side // 5
        out.write(f"Piece {columns} {rows}:\n")
        # Ten cells, a single one in the leftmost filled column, so that the piece can rest on
        # the frontier of player 1's territory.
        for r in range(rows):
            line = ["."] * columns
            if r == rows // 2:
                for c in range(columns // 2, columns // 2 + 6):
                    line[c] = "O"
            if r == rows // 2 + 1:
                for c in range(columns // 2 + 1, columns // 2 + 5):
                    line[c] = "O"
            out.write("".join(line) + "\n")
    player = os.path.join(build, "players", "stakko_players")
    with open(path, "rb") as turn_input:
        started = time.monotonic()
        proc = subprocess.Popen([player], stdin=turn_input, stdout=subprocess.PIPE)
        answer = proc.stdout.read()
        usage = reap_all(proc.pid)
        wall = time.monotonic() - started
    u = list(usage.values())[0][0]
    print(f"== automatic player, one 4000 x 4000 turn with a {columns} x {rows} piece: "
          f"answer {answer.decode().strip()!r} in {wall * 1000:.0f} ms wall, "
          f"CPU {cpu_seconds(u) * 1000:.0f} ms, peak {u.ru_maxrss / 1024:.1f} MiB "
          f"({u.ru_maxrss * 1024 / (side * side):.2f} bytes per cell, limit 16)")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build")
    parser.add_argument("--turns", type=int, default=300)
    parser.add_argument("--skip-large", action="store_true")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    make_subreaper()
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    with tempfile.TemporaryDirectory() as directory:
        single_turn(build, directory)
        for name, label in (("large.map", "100 x 100"), ("arena.map", "200 x 200")):
            for mode in ("quiet", "devnull", "pipe"):
                whole_game(build, os.path.join(root, "maps", name), label, mode)
        if not args.skip_large:
            large_game(build, directory, args.turns)


if __name__ == "__main__":
    main()
