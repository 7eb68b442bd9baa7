"""An evening in the field replayed against the real velmaris executable on 127.0.0.1.

The host is started as a user starts it (its own profile, the executable copied into a program
folder of its own) with a passive range of --ports ports and --agents agents, each with an outbox
to fetch. --devices devices play --sessions sessions at once, each as a random agent (so one
agent is now and then on two connections): log in, fetch pktPC.zip when the listing shows one,
upload a data packet named dati.zip, quit. Faults are mixed in: uploads dropped half-way (the
data connection reset, the device gone), slow uploads, corrupt packets (kept in recupero/) and
doubled uploads (the device sends the same packet again on a second connection while the first
is still under way).

It prints sessions per second, the slowest session, the 425 replies, a ledger of every packet
answered 226 against what is in the inboxes and recupero/ (goal: nothing lost, no 425, slowest
session under 5 s), and what flushing a packet to disk costs.

Usage: bench_evening.py <velmaris executable> [--sessions N] [--devices N] [--agents N]
                        [--ports N (0: no range)] [--seed N]
"""

import argparse
import ftplib
import glob
import os
import queue
import random
import re
import shutil
import socket
import struct
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "e2e"))
import velmaris_host  # noqa: E402
from velmaris_host import RawLogin, VelmarisHost, answered_in_order, free_port_range, wait_until, zip_bytes  # noqa: E402

# Passwords stored as the host stores them, so each login costs what it does there.
velmaris_host.HASH_ITERATIONS = 20000

KB = 1024
FAULTS = [("normal", 60), ("dropped", 10), ("slow", 10), ("corrupt", 10), ("doubled", 10)]


class Ledger:
    """Every upload a device made and what the host answered."""

    def __init__(self):
        self.lock = threading.Lock()
        self.confirmed = []  # (agent, kind, payload): kind "inbox" with {entry: bytes}, "kept" with bytes
        self.refused = []  # (agent, reply) of uploads answered otherwise
        self.dropped = 0
        self.replies_425 = 0
        self.taken_by_another = 0  # packets listed, then fetched by the agent's other connection
        self.upload_replies = []  # seconds from the end of the data to the final reply

    def add(self, field, value):
        with self.lock:
            getattr(self, field).append(value)

    def count(self, field):
        with self.lock:
            setattr(self, field, getattr(self, field) + 1)


def packet_for(agent, number, rng):
    entries = {}
    for table in ("ordini", "incassi"):
        size = rng.randint(10, 40) * KB
        entries["%s_%04d_%s.txt" % (agent, number, table)] = os.urandom(size // 2) + b"riga;" * (size // 10)
    return entries


def send(device, ledger, data, pieces=1, pause=0.0, reset_at=None):
    """Uploads data as /Temp/dati.zip; returns the final reply, or None when dropped."""
    device.voidcmd("TYPE I")
    conn = device.transfercmd("STOR /Temp/dati.zip")
    step = max(1, len(data) // pieces)
    for offset in range(0, len(data), step):
        if reset_at is not None and offset >= reset_at:
            # A network drop: the data connection is reset, the device is gone.
            conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            conn.close()
            device.sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            device.close()
            ledger.count("dropped")
            return None
        conn.sendall(data[offset:offset + step])
        if pause:
            time.sleep(pause)
    conn.close()
    ended = time.monotonic()
    try:
        reply = device.voidresp()
    except ftplib.Error as e:
        reply = str(e)
    ledger.add("upload_replies", time.monotonic() - ended)
    return reply


def record(ledger, agent, reply, kind, payload):
    if reply is None:
        return
    if reply.startswith("226"):
        ledger.add("confirmed", (agent, kind, payload))
    else:
        ledger.add("refused", (agent, reply))


def fetch_packet(device, ledger):
    try:
        names = device.nlst("/Temp")
        if any(n.endswith("pktPC.zip") for n in names):
            device.download("/Temp/pktPC.zip")
    except ftplib.error_temp as e:
        if str(e).startswith("425"):
            raise
        # 450: another connection of the agent fetched the packet after the listing.
        ledger.count("taken_by_another")


def session(host, ledger, agent, number, fault, seed):
    rng = random.Random(seed)
    started = time.monotonic()
    device = host.device(agent, "Segreta")
    fetch_packet(device, ledger)
    entries = packet_for(agent, number, rng)
    data = zip_bytes(entries)
    if fault == "dropped":
        send(device, ledger, data, pieces=4, reset_at=len(data) // 2)
        return time.monotonic() - started
    if fault == "corrupt":
        broken = data[:-30]
        record(ledger, agent, send(device, ledger, broken), "kept", broken)
    elif fault == "slow":
        record(ledger, agent, send(device, ledger, data, pieces=20, pause=0.04), "inbox", entries)
    elif fault == "doubled":
        # The first connection is still sending when the device, after a hand-over, sends again.
        first = {}
        slow = threading.Thread(target=lambda: first.update(reply=send(device, ledger, data, pieces=10, pause=0.05)))
        slow.start()
        time.sleep(0.1)
        again = host.device(agent, "Segreta")
        record(ledger, agent, send(again, ledger, data), "inbox", entries)
        again.quit()
        slow.join()
        record(ledger, agent, first.get("reply"), "inbox", entries)
    else:
        record(ledger, agent, send(device, ledger, data), "inbox", entries)
    device.quit()
    return time.monotonic() - started


def device_loop(host, ledger, work, times, failures):
    while True:
        try:
            planned = work.get_nowait()
        except queue.Empty:
            return
        try:
            times.append(session(host, ledger, *planned))
        except Exception as e:  # a failed session is a figure, not a crash
            if "425" in str(e):
                ledger.count("replies_425")
            failures.append("%s/%s: %s" % (planned[0], planned[2], e))


def check_ledger(host, ledger):
    found = lost = 0
    missing = []
    for agent, kind, payload in ledger.confirmed:
        if kind == "inbox":
            whole = True
            for name, content in payload.items():
                try:
                    with open(host.path(agent, "inbox", name), "rb") as f:
                        whole = whole and f.read() == content
                except FileNotFoundError:
                    whole = False
        else:
            whole = False
            for kept in glob.glob(host.path(agent, "recupero", "*")):
                with open(kept, "rb") as f:
                    if f.read() == payload:
                        whole = True
                        break
        if whole:
            found += 1
        else:
            lost += 1
            missing.append("%s %s" % (agent, kind))
    return found, lost, missing


def lone_uploads(host, rng, count):
    """One device uploads count packets one after another; the median time to each 226, in ms."""
    device = host.device("A000", "Segreta")
    device.voidcmd("TYPE I")
    answered = []
    for _ in range(count):
        data = zip_bytes(packet_for("A000", rng.randrange(10000, 99999), rng))
        with device.transfercmd("STOR /Temp/dati.zip") as conn:
            conn.sendall(data)
        t = time.monotonic()
        device.voidresp()
        answered.append(time.monotonic() - t)
    device.quit()
    return sorted(answered)[count // 2] * 1000


def fsync_in_host(host, rng, count=50):
    """What the host spends in fsync per packet, measured in the running host: strace attaches to
    all its threads and times every fsync while one device uploads `count` packets one after
    another (alone, so the figure is the disk's, not the evening's). Returns (milliseconds per
    packet, fsync calls per packet), or None without strace."""
    if not shutil.which("strace"):
        return None
    trace = os.path.join(host.dir, "fsync.strace")
    tracer = subprocess.Popen(["strace", "-f", "-T", "-e", "trace=fsync,fdatasync", "-o", trace,
                               "-p", str(host.process.pid)], stderr=subprocess.PIPE, text=True)
    try:
        # strace reports each thread it attached to; once it has, the tracing is on.
        if "attached" not in tracer.stderr.readline():
            return None
        lone_uploads(host, rng, count)
    finally:
        tracer.terminate()
        tracer.wait()
    with open(trace) as f:
        seconds = [float(s) for s in re.findall(r"<([0-9.]+)>\s*$", f.read(), re.MULTILINE)]
    return sum(seconds) / count * 1000, len(seconds) / count


def burst(host, count, outbox_mb):
    """One agent's logins at once, each building a packet of a big outbox, then another agent's
    login: how long the other waits, and how many of the burst were answered before it. The
    burst's devices then leave."""
    host.put(host.path("A001", "outbox", "catalogo.bin"), os.urandom(outbox_mb * 1024 * KB))
    before = host.messages().count("Autenticato A001")
    logins = [RawLogin(host.port, "A001", "Segreta") for _ in range(count)]
    wait_until(lambda: host.messages().count("Autenticato A001") >= before + count, "the burst's logins", 120)
    other = RawLogin(host.port, "A002", "Segreta")
    answered_in_order([other], timeout=120)
    ahead = len(answered_in_order(logins, timeout=0))
    for login in logins + [other]:
        login.sock.close()
    if other.answered_at is None:
        return None, ahead
    return other.answered_at - other.sent_at, ahead


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("velmaris")
    parser.add_argument("--sessions", type=int, default=300)
    parser.add_argument("--devices", type=int, default=30)
    parser.add_argument("--agents", type=int, default=150)
    parser.add_argument("--ports", type=int, default=50)
    parser.add_argument("--seed", type=int, default=20261224)
    parser.add_argument("--burst", type=int, default=45, help="logins of one agent at once (0: none)")
    parser.add_argument("--burst-mb", type=int, default=32, help="that agent's outbox")
    args = parser.parse_args()
    rng = random.Random(args.seed)

    # --ports 0: no passive range, any free port.
    low = free_port_range(args.ports) if args.ports > 0 else 0
    high = low + args.ports - 1 if args.ports > 0 else 0
    agents = [("A%03d" % i, "Segreta", "") for i in range(args.agents)]
    host = VelmarisHost(os.path.abspath(args.velmaris), agents=agents,
                        general={"FtpMinDataPort": str(low), "FtpMaxDataPort": str(high)})
    try:
        for code, _, _ in agents:
            host.put(host.path(code, "outbox", "listino.dat"), os.urandom(64 * KB) + b"prezzo;" * 20000)
        host.start()
        work = queue.Queue()
        kinds = [k for k, weight in FAULTS for _ in range(weight)]
        for number in range(args.sessions):
            work.put((rng.choice(agents)[0], number, rng.choice(kinds), rng.random()))
        ledger, times, failures = Ledger(), [], []
        started = time.monotonic()
        devices = [threading.Thread(target=device_loop, args=(host, ledger, work, times, failures))
                   for _ in range(args.devices)]
        for d in devices:
            d.start()
        for d in devices:
            d.join()
        elapsed = time.monotonic() - started

        times.sort()
        print("evening: %d sessions from %d devices over %d agents, passive ports %s"
              % (args.sessions, args.devices, args.agents, "%d-%d" % (low, high) if low else "any"))
        print("sessions: %.1f sessions/s (%d in %.2f s), slowest %.2f s, median %.2f s, failures %d"
              % (len(times) / elapsed, len(times), elapsed, times[-1] if times else 0,
                 times[len(times) // 2] if times else 0, len(failures)))
        for f in failures[:10]:
            print("  failure:", f)
        print("425 replies: %d; pktPC.zip listed but fetched meanwhile by the agent's other connection "
              "(450): %d" % (ledger.replies_425, ledger.taken_by_another))
        found, lost, missing = check_ledger(host, ledger)
        kept = sum(1 for _, kind, _ in ledger.confirmed if kind == "kept")
        print("ledger: %d packets answered 226 (%d for the inboxes, %d kept in recupero/): %d found whole, %d lost"
              % (len(ledger.confirmed), len(ledger.confirmed) - kept, kept, found, lost))
        for m in missing[:10]:
            print("  lost:", m)
        print("        %d uploads dropped by their devices (not confirmed), %d answered otherwise%s"
              % (ledger.dropped, len(ledger.refused),
                 "" if not ledger.refused else ": " + ", ".join(r for _, r in ledger.refused[:5])))
        replies = sorted(ledger.upload_replies)
        print("226 after an upload's last byte: median %.1f ms, slowest %.1f ms"
              % (1000 * replies[len(replies) // 2] if replies else 0, 1000 * replies[-1] if replies else 0))
        print("226 after an upload's last byte, one device alone: median %.1f ms" % lone_uploads(host, rng, 50))
        measured = fsync_in_host(host, rng)
        if measured is None:
            print("fsync per packet: not measured (strace is missing or may not attach)")
        else:
            print("fsync per packet: %.2f ms in %.1f calls (the unpacked files and the inbox folder), "
                  "timed in the host over 50 uploads of one device alone" % measured)
        if args.burst > 0:
            waited, ahead = burst(host, args.burst, args.burst_mb)
            print("burst: %d logins of one agent with a %d MB outbox, then another agent's login: %s, "
                  "%d of the burst answered before it"
                  % (args.burst, args.burst_mb,
                     "not answered" if waited is None else "answered in %.2f s" % waited, ahead))
    finally:
        host.stop()


if __name__ == "__main__":
    main()
