"""Whole-host figures for the FTP service, against the real velmaris executable on 127.0.0.1.

1. Sessions: 200 device sessions, 20 at a time, each a login with a 1 MB outbox, the download
   of pktPC.zip, the upload of a 100 KB data packet and QUIT. Prints sessions per second, the
   slowest session and the failures.
2. Images packet against a download: one device logs in with "/IMG" while a 300 MB images folder
   is packed; meanwhile another device (curl) downloads its 100 MB packet. Prints the download
   speed alone and during the build, and the longest stall of the host's event loop, measured as
   the worst NOOP round trip on a third, idle connection (the FTP engine answers on the UI
   thread). Repeated --repeat times; the last line is the median ratio.

Usage: bench_devices.py <velmaris executable> [--sessions N] [--parallel N] [--images-mb N]
                        [--download-mb N] [--repeat N]
"""

import argparse
import concurrent.futures
import os
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "e2e"))
import velmaris_host  # noqa: E402
from velmaris_host import VelmarisHost, zip_bytes  # noqa: E402

# Passwords stored as the agents' database stores them, so each login costs what it does there.
velmaris_host.HASH_ITERATIONS = 12000

MB = 1024 * 1024


def session(host, code, packet):
    started = time.monotonic()
    device = host.device(code, "Segreta")
    device.download("/Temp/pktPC.zip")
    device.upload("/Temp/dati.zip", packet)
    device.quit()
    return time.monotonic() - started


def bench_sessions(velmaris, count, parallel):
    agents = [("A%03d" % i, "Segreta", "") for i in range(count)]
    host = VelmarisHost(velmaris, agents=agents, recipients=())
    try:
        outbox = os.urandom(MB // 2) + bytes(MB // 2)  # half noise, half compressible
        for code, _, _ in agents:
            host.put(host.path(code, "outbox", "listino.dat"), outbox)
        packet = zip_bytes({"ordini.txt": os.urandom(50 * 1024) + b"o" * (50 * 1024)})
        host.start()
        failures = []
        times = []
        started = time.monotonic()
        with concurrent.futures.ThreadPoolExecutor(parallel) as pool:
            futures = {pool.submit(session, host, code, packet): code for code, _, _ in agents}
            for future in concurrent.futures.as_completed(futures):
                try:
                    times.append(future.result())
                except Exception as e:  # a failed session is a figure, not a crash
                    failures.append("%s: %s" % (futures[future], e))
        elapsed = time.monotonic() - started
        print("sessions: %d in %.2f s, %.1f sessions/s, slowest %.3f s, median %.3f s, failures %d"
              % (count, elapsed, count / elapsed, max(times) if times else 0,
                 sorted(times)[len(times) // 2] if times else 0, len(failures)))
        for f in failures[:10]:
            print("  failure:", f)
    finally:
        host.stop()


def timed_download(host, code, data):
    """MB/s of one device's download of its packet, by curl (a process of its own, so it shares
    no interpreter lock with the other devices played here). The login builds pktPC.zip from the
    outbox; the time counted starts after the login."""
    host.put(host.path(code, "outbox", "grande.bin"), data)  # the completed download empties it
    result = subprocess.run(
        ["curl", "-s", "-o", "/dev/null", "-w", "%{size_download} %{time_total} %{time_pretransfer}",
         "ftp://%s:Segreta@127.0.0.1:%d/Temp/pktPC.zip" % (code, host.port)],
        capture_output=True, text=True, timeout=120, check=True)
    size, total, pretransfer = result.stdout.split()
    return int(size) / (float(total) - float(pretransfer)) / MB


def bench_images(velmaris, images_mb, download_mb):
    agents = [("IMG", "Segreta", ""), ("DL", "Segreta", ""), ("IDLE", "Segreta", "")]
    host = VelmarisHost(velmaris, agents=agents, recipients=())
    try:
        chunk = os.urandom(MB)
        for i in range(images_mb // 10):
            host.put(os.path.join(host.images, "img%03d.jpg" % i), chunk * 10)
        host.start()
        large = os.urandom(MB) * download_mb
        alone = sorted(timed_download(host, "DL", large) for _ in range(3))[1]

        idle = host.device("IDLE", "Segreta")
        worst = [0.0]
        stop = threading.Event()

        def watch():
            while not stop.is_set():
                t = time.monotonic()
                idle.voidcmd("NOOP")
                worst[0] = max(worst[0], time.monotonic() - t)
                time.sleep(0.02)

        watcher = threading.Thread(target=watch)
        watcher.start()
        build = {}

        def image_login():
            t = time.monotonic()
            device = host.device("IMG/IMG", "Segreta")
            build["seconds"] = time.monotonic() - t
            device.quit()

        builder = threading.Thread(target=image_login)
        builder.start()
        time.sleep(0.05)  # the login is under way
        # Download again and again while the images packet is being built.
        speeds = []
        while builder.is_alive() or not speeds:
            overlapped = builder.is_alive()
            speed = timed_download(host, "DL", large)
            if overlapped:
                speeds.append(speed)
            elif not speeds:
                break
        builder.join()
        during = sum(speeds) / len(speeds) if speeds else 0.0
        stop.set()
        watcher.join()
        idle.quit()
        packet = os.path.getsize(host.path("IMG", "temp", "pktIMG.zip")) / MB
        print("images: %d MB packed into %.0f MB in %.2f s (login to reply)" % (images_mb, packet, build["seconds"]))
        print("download %d MB: alone %.1f MB/s, during the images build %.1f MB/s (%.0f%%, mean of %d downloads)"
              % (download_mb, alone, during, 100 * during / alone, len(speeds)))
        print("event loop: longest NOOP round trip %.1f ms" % (worst[0] * 1000))
        return during / alone
    finally:
        host.stop()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("velmaris")
    parser.add_argument("--sessions", type=int, default=200)
    parser.add_argument("--parallel", type=int, default=20)
    parser.add_argument("--images-mb", type=int, default=300)
    parser.add_argument("--download-mb", type=int, default=100)
    parser.add_argument("--repeat", type=int, default=3, help="runs of the images measurement")
    args = parser.parse_args()
    velmaris = os.path.abspath(args.velmaris)
    bench_sessions(velmaris, args.sessions, args.parallel)
    ratios = sorted(bench_images(velmaris, args.images_mb, args.download_mb) for _ in range(args.repeat))
    print("download during the images build, median of %d runs: %.0f%% of its speed alone"
          % (len(ratios), 100 * ratios[len(ratios) // 2]))


if __name__ == "__main__":
    main()
