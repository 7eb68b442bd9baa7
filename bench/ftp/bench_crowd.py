"""A crowd at one address against the real host: connections that never log in (idle TCP, or a
TLS handshake that never starts after AUTH TLS) fill the places of that address; a device at the
same address then tries every half second until it is let in. Prints how long the device was
kept out and how many times it was refused, per kind of crowd, with the host's defaults (100
connections per address, 30 s to log in).

Usage: bench_crowd.py <velmaris executable> [--crowd N]
"""

import argparse
import ftplib
import os
import socket
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "e2e"))
from velmaris_host import VelmarisHost  # noqa: E402

LIMIT_S = 120


def greeting(port):
    sock = socket.create_connection(("127.0.0.1", port), timeout=10)
    return sock, sock.makefile("rb").readline()


def run(velmaris, kind, crowd_size):
    host = VelmarisHost(velmaris, general={"FtpTls": "1"})
    try:
        host.start()
        crowd = []
        for _ in range(crowd_size):
            sock, first = greeting(host.port)
            if kind == "auth":
                sock.sendall(b"AUTH TLS\r\n")
                sock.makefile("rb").readline()
            crowd.append(sock)
        started = time.monotonic()
        refused = 0
        while time.monotonic() - started < LIMIT_S:
            try:
                host.device("A01").quit()
                break
            except ftplib.error_temp:
                refused += 1
                time.sleep(0.5)
        kept_out = time.monotonic() - started
        logged = [m for m in host.messages() if m.startswith("Connessioni da 127.0.0.1 rifiutate")]
        for sock in crowd:
            sock.close()
        print("%-5s crowd of %d: device kept out %.1f s, refused %d times; log: %s"
              % (kind, crowd_size, kept_out, refused, logged[:1]))
    finally:
        host.stop()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("velmaris")
    parser.add_argument("--crowd", type=int, default=100)
    args = parser.parse_args()
    for kind in ("tcp", "auth"):
        run(os.path.abspath(args.velmaris), kind, args.crowd)


if __name__ == "__main__":
    main()
