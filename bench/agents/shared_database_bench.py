"""Reply times of the real host while another program holds Users.mdb, beside the same work with
the file free. Usage: shared_database_bench.py <velmaris executable> [--hold 10] [--sessions 0]

For each state (no lock, a read transaction, a write transaction, an exclusive lock) a fresh host
is started; a second process takes the lock, and for --hold seconds devices log in, send NOOP,
upload a packet and quit, one after another, so the host's history writes fall inside the hold.
Then the lock is released, the host is closed, and the file is read: every session must have left
its login in AgentHistory. Prints median and worst times per reply kind."""

import argparse
import os
import sqlite3
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e"))

from velmaris_host import VelmarisHost, zip_bytes  # noqa: E402

HOLDER = os.path.join(HERE, "..", "..", "tests", "agents", "hold_sqlite_lock.py")


def timed(call):
    start = time.perf_counter()
    call()
    return time.perf_counter() - start


def run_state(velmaris, lock, hold, sessions_wanted):
    host = VelmarisHost(velmaris, agents=[("A01", "Segreta", ""), ("B02", "Altra", "")])
    try:
        host.start()
        host.device("B02", "Altra").quit()  # a history write on its way when the lock comes
        holder = None
        if lock:
            holder = subprocess.Popen([sys.executable, HOLDER, os.path.join(host.database_folder, "Users.mdb"),
                                       lock, str(hold + 30)], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                      text=True)
            assert holder.stdout.readline().strip() == "held"
        times = {"login": [], "NOOP": [], "upload": []}
        sessions = 0
        deadline = time.monotonic() + hold
        while time.monotonic() < deadline or sessions < sessions_wanted:
            device = host.device()
            times["login"].append(timed(lambda: device.login("A01", "Segreta")))
            for _ in range(5):
                times["NOOP"].append(timed(lambda: device.voidcmd("NOOP")))
            packet = zip_bytes({"ordini%d.txt" % sessions: b"ordine"})
            times["upload"].append(timed(lambda: device.upload("/Temp/dati%d.zip" % sessions, packet)))
            device.quit()
            sessions += 1
        still_held = True
        if holder:
            holder.stdin.write("\n")
            holder.stdin.flush()
            still_held = holder.stdout.readline().strip() == "released"
            holder.wait()
        host.stop_host()
        db = sqlite3.connect(os.path.join(host.database_folder, "Users.mdb"))
        stored = db.execute("SELECT LastReceivedName FROM AgentHistory WHERE Agente = 'A01'").fetchone()
        db.close()
        last = "dati%d.zip" % (sessions - 1)
        return times, sessions, still_held, bool(stored) and stored[0] == last
    finally:
        host.stop()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("velmaris")
    parser.add_argument("--hold", type=float, default=10.0)
    parser.add_argument("--sessions", type=int, default=0, help="at least this many sessions per state")
    args = parser.parse_args()
    print("%-10s %-7s %10s %10s %9s %8s %s" % ("lock", "reply", "median ms", "worst ms", "sessions",
                                               "in time", "history kept"))
    for lock in (None, "read", "write", "exclusive"):
        times, sessions, held, kept = run_state(os.path.abspath(args.velmaris), lock, args.hold, args.sessions)
        for kind, values in times.items():
            print("%-10s %-7s %10.1f %10.1f %9d %8s %s" % (
                lock or "none", kind, statistics.median(values) * 1000, max(values) * 1000, sessions,
                "yes" if held else "NO", "yes" if kept else "NO"))


if __name__ == "__main__":
    main()
