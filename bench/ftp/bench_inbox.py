#!/usr/bin/env python3
"""How long a device waits for the 226 of a large packet as the inbox grows: the real host, one
device uploading a packet of --files files into an inbox already holding 0, 3000 and 12000 files
(a tenth of the packet's names replace files the inbox spells in another letter case). Prints the
time from the end of the data to the 226, best of --runs, and its ratio to the empty inbox's.

    python3 bench/ftp/bench_inbox.py build/src/app/velmaris [--files 3000] [--runs 3]
"""

import argparse
import io
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "e2e"))
from velmaris_host import VelmarisHost, zip_bytes  # noqa: E402


def one_run(velmaris, present, files):
    host = VelmarisHost(velmaris)
    try:
        inbox = host.path("A01", "inbox")
        for i in range(present):
            with open(os.path.join(inbox, "t%05d.txt" % i), "wb") as f:
                f.write(b"riga gia importata\r\n" * 10)
        first = max(0, present - files // 10)  # the last tenth of those present is replaced
        packet = zip_bytes({"T%05d.TXT" % i: b"riga nuova %d\r\n" % i * 10 for i in range(first, first + files)})
        host.start()
        device = host.device("A01")
        device.voidcmd("TYPE I")
        with device.transfercmd("STOR /Temp/dati.zip") as conn:
            conn.sendall(packet)
        sent = time.monotonic()
        reply = device.voidresp()
        waited = time.monotonic() - sent
        device.quit()
        if not reply.startswith("226"):
            raise SystemExit("unexpected reply: " + reply)
        return waited
    finally:
        host.stop()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("velmaris")
    parser.add_argument("--files", type=int, default=3000)
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    velmaris = os.path.abspath(args.velmaris)
    baseline = None
    print("%-20s %12s %8s" % ("files in the inbox", "226 after", "ratio"))
    for present in (0, 3000, 12000):
        best = min(one_run(velmaris, present, args.files) for _ in range(args.runs))
        baseline = baseline or best
        print("%-20d %10.3f s %8.2f" % (present, best, best / baseline))


if __name__ == "__main__":
    main()
