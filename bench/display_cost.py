#!/usr/bin/env python3
"""What the live display costs over a whole run of the movie maker.

For each picture type the maker runs on a pseudo-terminal played by this
script (a fake terminal that answers the maker's question of what it can
draw: a sixel terminal, a kitty terminal, or one that answers nothing), with
the type forced by WAVEMOVIE_DISPLAY; the window runs under a virtual X
server of its own (Xvfb). A headless run is the reference.

For each it reports the share of one core (user + system time over wall
time), the bytes sent to the terminal, the program's own peak memory and
the most threads seen in /proc. The peak is VmHWM from /proc/PID/status,
read while the child is stopped on its way out (it is traced for that one
stop): a forked child's ru_maxrss would carry this script's high-water mark
across execve.

    bench/display_cost.py [BUILD_DIR] [--runs N]

DISPLAY_COST_ONLY=sixel (a part of the name) measures only those cases.
"""
import argparse
import ctypes
import fcntl
import os
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time

# A terminal of 120 x 40 cells of 10 x 20 pixels.
ROWS, COLS, XPIXEL, YPIXEL = 40, 120, 1200, 800

ANSWERS = {
    "sixel": b"\x1b[?63;1;2;4;6;9;15;16;22;28c",
    "kitty": b"\x1b_Gi=31;OK\x1b\\\x1b[?62;22c",
    "none": b"",
}


def status_field(pid, field):
    """A number from /proc/PID/status (kB for sizes), 0 when it is gone."""
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith(field + ":"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


# Tracing the child for its exit: it stops before its memory goes, and the
# peak is read then.
LIBC = ctypes.CDLL(None, use_errno=True)
LIBC.ptrace.argtypes = [ctypes.c_long, ctypes.c_long, ctypes.c_void_p, ctypes.c_void_p]
PTRACE_TRACEME, PTRACE_CONT, PTRACE_SETOPTIONS = 0, 7, 0x4200
PTRACE_O_TRACEEXIT, PTRACE_O_EXITKILL, PTRACE_EVENT_EXIT = 0x40, 0x100000, 6


def traced_stop(pid, status, peak):
    """Handles a stop of the traced child; returns the peak (KiB) seen so far."""
    sig = os.WSTOPSIG(status)
    deliver = 0
    if status >> 8 == signal.SIGTRAP | PTRACE_EVENT_EXIT << 8:
        peak = max(peak, status_field(pid, "VmHWM"))
    elif sig == signal.SIGTRAP and peak < 0:  # the stop after execve: trace the exit only
        LIBC.ptrace(PTRACE_SETOPTIONS, pid, None, ctypes.c_void_p(PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL))
        peak = 0
    else:
        deliver = sig
    LIBC.ptrace(PTRACE_CONT, pid, None, ctypes.c_void_p(deliver))
    return peak


# SIGCHLD, for each stop and the end of the child, writes to this pipe.
WAKE_UP, _wake_up_writer = os.pipe()
os.set_blocking(WAKE_UP, False)
os.set_blocking(_wake_up_writer, False)
signal.signal(signal.SIGCHLD, lambda *_: None)
signal.set_wakeup_fd(_wake_up_writer)


def run(binary, env, on_terminal, answer=b""):
    """One whole run; returns (cpu seconds, wall seconds, bytes, peak KiB, threads)."""
    workdir = tempfile.mkdtemp(prefix="wm_display_cost_")
    answers_r, answers_w = os.pipe()
    os.write(answers_w, b"y\nbench.mov\n")
    os.close(answers_w)
    master = slave = -1
    if on_terminal:
        master, slave = os.openpty()
        fcntl.ioctl(master, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLS, XPIXEL, YPIXEL))
    start = time.monotonic()
    pid = os.fork()
    if pid == 0:
        try:
            os.chdir(workdir)
            os.dup2(answers_r, 0)
            null = os.open(os.devnull, os.O_WRONLY)
            if on_terminal:
                os.setsid()
                fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
                os.dup2(slave, 1)
            else:
                os.dup2(null, 1)
            os.dup2(null, 2)
            LIBC.ptrace(PTRACE_TRACEME, 0, None, None)
            os.execve(binary, [binary], env)
        finally:
            os._exit(127)
    os.close(answers_r)
    if on_terminal:
        os.close(slave)
    sent = 0
    seen = b""
    answered = False
    threads = 0
    peak = -1
    result = None
    while result is None:
        threads = max(threads, status_field(pid, "Threads"))
        peak = max(peak, status_field(pid, "VmHWM")) if peak >= 0 else peak
        # The child's stops and its end wake the loop at once (SIGCHLD).
        ready, _, _ = select.select([master, WAKE_UP] if on_terminal else [WAKE_UP], [], [], 0.02)
        if WAKE_UP in ready:
            os.read(WAKE_UP, 512)
        if on_terminal:
            if master in ready:
                try:
                    data = os.read(master, 1 << 16)
                except OSError:
                    data = b""
                sent += len(data)
                if not answered:
                    seen = (seen + data)[-4096:]
                    if b"\x1b[c" in seen:
                        answered = True
                        if answer:
                            os.write(master, answer)
        while result is None:
            waited, status, usage = os.wait4(pid, os.WNOHANG)
            if waited != pid:
                break
            if os.WIFSTOPPED(status):
                peak = traced_stop(pid, status, peak)
            else:
                result = (status, usage)
    wall = time.monotonic() - start
    status, usage = result
    if on_terminal:
        while True:
            ready, _, _ = select.select([master], [], [], 0.05)
            if not ready:
                break
            try:
                data = os.read(master, 1 << 16)
            except OSError:
                break
            if not data:
                break
            sent += len(data)
        os.close(master)
    size = os.path.getsize(os.path.join(workdir, "bench.mov")) if os.path.exists(os.path.join(workdir, "bench.mov")) else 0
    shutil.rmtree(workdir, ignore_errors=True)
    if not os.WIFEXITED(status) or os.WEXITSTATUS(status) != 0 or size != 280000:
        raise RuntimeError(f"the run failed: status {status}, movie of {size} bytes")
    return usage.ru_utime + usage.ru_stime, wall, sent, peak, threads


def start_xvfb():
    if not shutil.which("Xvfb"):
        return None, None
    read_end, write_end = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24",
                               "-nolisten", "tcp"], pass_fds=[write_end],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    while select.select([read_end], [], [], 10)[0]:
        c = os.read(read_end, 1)
        if not c or c == b"\n":
            break
        number += c
    os.close(read_end)
    if not number:
        server.kill()
        return None, None
    return server, ":" + number.decode()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("--runs", type=int, default=1)
    args = parser.parse_args()
    binary = os.path.abspath(os.path.join(args.build, "bin", "wavemovie"))
    base = {k: v for k, v in os.environ.items()
            if k not in ("DISPLAY", "WAYLAND_DISPLAY", "WAVEMOVIE_DISPLAY", "TERM_PROGRAM", "KITTY_WINDOW_ID")}
    base.update(TERM="xterm-256color", LC_ALL="C.UTF-8")

    only = os.environ.get("DISPLAY_COST_ONLY")
    cases = [
        ("headless", dict(base, WAVEMOVIE_DISPLAY="none"), False, b""),
        ("symbols", dict(base, WAVEMOVIE_DISPLAY="symbols"), True, ANSWERS["none"]),
        ("chosen: silent terminal", dict(base, WAVEMOVIE_DISPLAY="terminal"), True, ANSWERS["none"]),
        ("chosen: vt340-like terminal", dict(base, WAVEMOVIE_DISPLAY="terminal"), True, ANSWERS["sixel"]),
        ("sixel", dict(base, WAVEMOVIE_DISPLAY="sixel"), True, ANSWERS["sixel"]),
        ("kitty", dict(base, WAVEMOVIE_DISPLAY="kitty"), True, ANSWERS["kitty"]),
    ]
    server, x_display = start_xvfb()
    if x_display:
        cases.append(("window (Xvfb)", dict(base, WAVEMOVIE_DISPLAY="window", DISPLAY=x_display), False, b""))
    else:
        print("no Xvfb: the window is not measured", file=sys.stderr)

    if only:
        cases = [c for c in cases if only in c[0]]
    print(f"{'display':28} {'core':>7} {'cpu s':>6} {'wall s':>7} {'sent MB':>8} {'peak MB':>8} {'threads':>7}")
    try:
        for name, env, on_terminal, answer in cases:
            results = [run(binary, env, on_terminal, answer) for _ in range(args.runs)]
            cpu = sum(r[0] for r in results) / len(results)
            wall = sum(r[1] for r in results) / len(results)
            sent = max(r[2] for r in results)
            rss = max(r[3] for r in results)
            threads = max(r[4] for r in results)
            print(f"{name:28} {100 * cpu / wall:6.1f}% {cpu:6.2f} {wall:7.2f} {sent / 1e6:8.2f} {rss / 1024:8.1f} {threads:7d}",
                  flush=True)
    finally:
        if server:
            server.send_signal(signal.SIGTERM)
            server.wait()


if __name__ == "__main__":
    main()
