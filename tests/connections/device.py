#!/usr/bin/env python3
"""A sales agent's device for the connections tests: python3 device.py SCENARIO PORT CODE PASSWORD.

At each "STEP <name>" it prints, it waits for a line on stdin before going on, so the test can
look at the host in between. Transfers go slowly enough to be seen moving. Prints OK at the end;
any failure exits non-zero with the reason on stderr.
"""
import ftplib
import io
import os
import sys
import time
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "ftpd", "clients"))
import ftp_client  # noqa: E402  the engine tests' client: one way to upload until cut

HOST = "127.0.0.1"


def step(name):
    print("STEP " + name, flush=True)
    sys.stdin.readline()


def packet(name, size):
    """A ZIP packet holding one incompressible file of size bytes."""
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_STORED) as z:
        z.writestr(name, os.urandom(size))
    return buffer.getvalue()


def slow_send(conn, data, chunk=16384, pause=0.02):
    for i in range(0, len(data), chunk):
        conn.sendall(data[i:i + chunk])
        time.sleep(pause)


def connect(port):
    ftp = ftplib.FTP()
    ftp.connect(HOST, port, timeout=30)
    return ftp


def scenario_evening(port, code, password):
    ftp = connect(port)
    step("connected")
    ftp.login(code, password)
    ftp.voidcmd("TYPE I")
    step("logged_in")
    conn = ftp.transfercmd("RETR /Temp/pktPC.zip")
    got = 0
    while True:
        data = conn.recv(65536)
        if not data:
            break
        got += len(data)
        time.sleep(0.005)
    conn.close()
    assert ftp.voidresp().startswith("226")
    step("downloaded")
    conn = ftp.transfercmd("STOR /Temp/dati.zip")
    slow_send(conn, packet("ordini.txt", 1_500_000))
    conn.close()
    assert ftp.voidresp().startswith("226")
    step("uploaded")
    ftp.quit()


def scenario_cut_upload(port, code, password):
    ftp = connect(port)
    ftp.login(code, password)
    ftp_client.upload_until_cut(ftp, "/Temp/dati.zip", packet("ordini.txt", 20_000_000), pause=0.02)


def scenario_quick(port, code, password):
    ftp = connect(port)
    ftp.login(code, password)
    ftp.storbinary("STOR /Temp/dati.zip", io.BytesIO(packet("ordini.txt", 1000)))
    ftp.quit()


def scenario_login_only(port, code, password):
    ftp = connect(port)
    ftp.login(code, password)
    ftp.quit()


def scenario_lock(port, code, password):
    """Uploads data with export synchronisation on, then fetches the lock file the office
    program works behind."""
    ftp = connect(port)
    ftp.login(code, password)
    ftp.storbinary("STOR /Temp/dati.zip", io.BytesIO(packet("ordini.txt", 1000)))
    step("uploaded")
    got = io.BytesIO()
    ftp.retrbinary("RETR /LOCK.LCK", got.write)
    ftp.quit()


def scenario_image_list(port, code, password):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as z:
        z.writestr("lstIMG.txt", "0001.jpg;1234\r\n")
    ftp = connect(port)
    ftp.login(code + "/IMG", password)
    ftp.storbinary("STOR /Temp/lstIMG.zip", io.BytesIO(buffer.getvalue()))
    ftp.quit()


def scenario_bad_packet(port, code, password):
    ftp = connect(port)
    ftp.login(code, password)
    ftp.storbinary("STOR /Temp/dati.zip", io.BytesIO(b"not a zip at all" * 100))
    ftp.quit()


def scenario_wrong_password(port, code, password):
    ftp = connect(port)
    try:
        ftp.login(code, password + "x")
        raise AssertionError("login accepted")
    except ftplib.error_perm:
        pass
    ftp.close()


def scenario_host_unavailable(port, code, password):
    ftp = connect(port)
    try:
        ftp.login(code, password)
        raise AssertionError("login accepted")
    except ftplib.error_temp:  # 421: the host could not serve it
        pass
    ftp.close()


def main():
    scenario, port, code, password = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
    globals()["scenario_" + scenario](port, code, password)
    print("OK", flush=True)


if __name__ == "__main__":
    main()
