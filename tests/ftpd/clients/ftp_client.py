#!/usr/bin/env python3
"""Plays an FTP client against the engine under test: python3 ftp_client.py SCENARIO PORT USER PASSWORD.

Each scenario asserts what the client must see and prints OK at the end; any failure exits
non-zero with the reason on stderr.
"""
import ftplib
import hashlib
import io
import socket
import sys
import time

HOST = "127.0.0.1"


def connect(port, user, password, passive=True):
    ftp = ftplib.FTP()
    ftp.connect(HOST, port, timeout=20)
    ftp.login(user, password)
    ftp.set_pasv(passive)
    return ftp


def expect_error(code_prefix, call, *args):
    try:
        call(*args)
    except ftplib.all_errors as error:  # noqa: PERF203
        text = str(error)
        assert text.startswith(code_prefix), f"{args}: expected {code_prefix}, got {text}"
        return text
    raise AssertionError(f"{args}: expected {code_prefix}, got success")


def round_trip(ftp):
    data = bytes(range(256)) * 4096 + b"tail"
    ftp.voidcmd("TYPE I")
    ftp.mkd("Docs")
    ftp.cwd("docs")  # existing names are found without regard to letter case
    assert ftp.pwd() == "/docs", ftp.pwd()
    ftp.storbinary("STOR upload.bin", io.BytesIO(data))
    assert ftp.size("upload.bin") == len(data)
    got = io.BytesIO()
    ftp.retrbinary("RETR UPLOAD.BIN", got.write)
    assert got.getvalue() == data, "downloaded bytes differ"
    assert ftp.nlst() == ["upload.bin"], ftp.nlst()
    lines = []
    ftp.retrlines("LIST", lines.append)
    assert len(lines) == 1 and lines[0].startswith("-rw") and lines[0].endswith(" upload.bin"), lines
    facts = dict(ftp.mlsd())
    assert facts["upload.bin"]["type"] == "file" and facts["upload.bin"]["size"] == str(len(data)), facts
    assert ftp.sendcmd("MDTM upload.bin").startswith("213 2")
    ftp.rename("upload.bin", "/Docs/renamed.bin")
    assert ftp.nlst() == ["renamed.bin"], ftp.nlst()
    ftp.delete("renamed.bin")
    assert ftp.nlst() == [], ftp.nlst()
    ftp.cwd("..")
    ftp.rmd("Docs")
    expect_error("550", ftp.cwd, "Docs")


def scenario_passive(port, user, password):
    ftp = connect(port, user, password)
    round_trip(ftp)
    ftp.quit()


def scenario_active(port, user, password):
    ftp = connect(port, user, password, passive=False)
    round_trip(ftp)
    ftp.quit()


def scenario_ascii_listing(port, user, password):
    ftp = connect(port, user, password)
    ftp.voidcmd("TYPE A")
    ftp.storlines("STOR notes.txt", io.BytesIO(b"one\ntwo\n"))
    lines = []
    ftp.retrlines("RETR notes.txt", lines.append)
    assert lines == ["one", "two"], lines
    lines = []
    ftp.retrlines("LIST -la", lines.append)
    assert any(line.endswith(" notes.txt") for line in lines), lines
    reply = ftp.sendcmd("MLST notes.txt")
    assert reply.startswith("250-") and "type=file;" in reply and "/notes.txt" in reply, reply
    # MLSD lists folders only (RFC 3659).
    expect_error("501", ftp.sendcmd, "MLSD notes.txt")
    expect_error("550", ftp.sendcmd, "MLSD missing")
    ftp.quit()


def scenario_resume(port, user, password):
    data = b"0123456789" * 100000
    ftp = connect(port, user, password)
    ftp.voidcmd("TYPE I")
    ftp.storbinary("STOR part.bin", io.BytesIO(data[:300000]))
    # Upload the rest from the offset the server has.
    have = ftp.size("part.bin")
    ftp.storbinary("STOR part.bin", io.BytesIO(data[have:]), rest=have)
    assert ftp.size("part.bin") == len(data)
    got = io.BytesIO()
    ftp.retrbinary("RETR part.bin", got.write, rest=654321)
    assert got.getvalue() == data[654321:], "resumed download differs"
    ftp.storbinary("APPE part.bin", io.BytesIO(b"END"))
    assert ftp.size("part.bin") == len(data) + 3
    # STOU never overwrites: the upload gets a name of its own.
    ftp.storbinary("STOU part.bin", io.BytesIO(b"unique"))
    assert ftp.size("part.bin.1") == 6 and ftp.size("part.bin") == len(data) + 3
    # A restart point past the end would leave a hole of zeros reported as success: refused.
    expect_error("554", ftp.storbinary, "STOR part.bin", io.BytesIO(b"tail"), 8192, None, len(data) + 100)
    expect_error("554", ftp.storbinary, "STOR fresh.bin", io.BytesIO(b"tail"), 8192, None, 10)
    assert ftp.size("part.bin") == len(data) + 3
    assert "fresh.bin" not in ftp.nlst()
    expect_error("554", ftp.retrbinary, "RETR part.bin", lambda b: None, 8192, len(data) + 100)
    ftp.quit()


def scenario_abort(port, user, password):
    ftp = connect(port, user, password)
    ftp.voidcmd("TYPE I")
    conn = ftp.transfercmd("RETR big.bin")
    received = len(conn.recv(65536))
    assert received > 0
    ftp.abort()
    conn.close()
    # 426 for the transfer, then 226 for the ABOR itself (225/226 when it had already ended).
    assert ftp.getresp()[:3] in ("225", "226")
    # The session goes on after the abort.
    ftp.voidcmd("NOOP")
    got = io.BytesIO()
    ftp.retrbinary("RETR small.txt", got.write)
    assert got.getvalue() == b"small file\n", got.getvalue()
    ftp.quit()


def scenario_drop_data(port, user, password):
    ftp = connect(port, user, password)
    ftp.voidcmd("TYPE I")
    conn = ftp.transfercmd("RETR big.bin")
    assert len(conn.recv(65536)) > 0
    # The client drops the data connection without ABOR: the transfer fails, the session lives.
    conn.close()
    expect_error("426", ftp.voidresp)
    ftp.voidcmd("NOOP")
    ftp.quit()


def scenario_concurrent(port, user, password):
    # Sessions at once, each with its own transfers: none may disturb another's connections.
    import threading
    errors = []

    def worker():
        try:
            for _ in range(5):
                ftp = connect(port, user, password)
                ftp.voidcmd("TYPE I")
                got = io.BytesIO()
                ftp.retrbinary("RETR small.txt", got.write)
                assert got.getvalue() == b"small file\n"
                assert ftp.nlst("small.txt") == ["small.txt"]
                ftp.quit()
        except Exception as error:  # noqa: BLE001
            errors.append(repr(error))

    threads = [threading.Thread(target=worker) for _ in range(10)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert not errors, errors


def scenario_stall(port, user, password):
    ftp = connect(port, user, password)
    ftp.voidcmd("TYPE I")
    # A passive port nobody connects to: 425 after the connect time-out.
    ftp.sendcmd("PASV")
    assert ftp.sendcmd("RETR small.txt").startswith("150")
    expect_error("425", ftp.voidresp)
    # A download the client stops reading, an upload that never sends: both time out.
    conn = ftp.transfercmd("RETR big.bin")
    expect_error("426", ftp.voidresp)
    conn.close()
    conn = ftp.transfercmd("STOR stalled.bin")
    expect_error("426", ftp.voidresp)
    conn.close()
    ftp.voidcmd("NOOP")
    ftp.quit()


def scenario_traversal(port, user, password):
    ftp = connect(port, user, password)
    for path in ["../secret.txt", "..\\secret.txt", "/../secret.txt", "a/../../secret.txt",
                 "/..\\..\\secret.txt", "../../../../../../etc/passwd", "/etc/passwd"]:
        expect_error("450", ftp.retrbinary, "RETR " + path, lambda b: None)
    for path in ["link_out/secret.txt", "link_out", "file_link_out"]:
        expect_error("550", ftp.retrbinary, "RETR " + path, lambda b: None)
    expect_error("550", ftp.cwd, "link_out")
    expect_error("550", ftp.storbinary, "STOR dangling_out", io.BytesIO(b"x"))
    expect_error("553", ftp.retrbinary, "RETR " + "n" * 300, lambda b: None)
    # A NUL byte never reaches a file name.
    expect_error("500", ftp.sendcmd, "RETR small.txt\0.zip")
    names = ftp.nlst()
    assert "link_out" not in names and "file_link_out" not in names and "small.txt" in names, names
    ftp.cwd("..")
    assert ftp.pwd() == "/"
    # An overlong line gets an error and the session goes on.
    expect_error("500", ftp.sendcmd, "NOOP " + "x" * 10000)
    ftp.voidcmd("NOOP")
    ftp.quit()


def scenario_port_other(port, user, password):
    ftp = connect(port, user, password)
    expect_error("500", ftp.sendcmd, "PORT 127,0,0,2,100,100")
    expect_error("500", ftp.sendcmd, "PORT 127,0,0,1,0,80")
    expect_error("500", ftp.sendcmd, "EPRT |1|10.1.2.3|5000|")
    expect_error("501", ftp.sendcmd, "PORT 1,2,3")
    assert ftp.sendcmd("PORT 127,0,0,1,100,100").startswith("200")
    ftp.quit()


def scenario_pasv_other(port, user, password):
    ftp = connect(port, user, password)
    ftp.voidcmd("TYPE I")
    reply = ftp.sendcmd("PASV")
    numbers = reply[reply.index("(") + 1:reply.index(")")].split(",")
    data_port = int(numbers[4]) * 256 + int(numbers[5])
    intruder = socket.socket()
    intruder.settimeout(10)
    intruder.bind(("127.0.0.2", 0))
    intruder.connect((HOST, data_port))
    ftp.putcmd("RETR small.txt")
    # The intruder is dropped without a byte; the real client still gets its file.
    assert intruder.recv(100) == b"", "intruder got data"
    intruder.close()
    real = socket.create_connection((HOST, data_port), timeout=10)
    assert ftp.getresp().startswith("150")
    data = b""
    while True:
        chunk = real.recv(65536)
        if not chunk:
            break
        data += chunk
    real.close()
    assert data == b"small file\n", data
    assert ftp.voidresp().startswith("226")
    ftp.quit()


def scenario_login_flood(port, user, password):
    # Wrong passwords for one name: refused, then locked out even with the right password.
    for attempt in range(6):
        ftp = ftplib.FTP()
        ftp.connect(HOST, port, timeout=20)
        assert ftp.sendcmd("USER " + user).startswith("331")
        expect_error("530", ftp.sendcmd, "PASS wrong%d" % attempt)
        ftp.close()
    ftp = ftplib.FTP()
    ftp.connect(HOST, port, timeout=20)
    expect_error("530", ftp.login, user, password)
    ftp.close()
    # Another name from the same address is not locked out.
    ftp = connect(port, "other", "otherpass")
    ftp.voidcmd("NOOP")
    ftp.quit()


def scenario_per_connection_failures(port, user, password):
    ftp = ftplib.FTP()
    ftp.connect(HOST, port, timeout=20)
    assert ftp.sendcmd("USER nobody").startswith("331"), "USER must not reveal names"
    expect_error("530", ftp.sendcmd, "PASS a")
    expect_error("530", ftp.login, "nobody", "b")
    expect_error("530", ftp.login, "nobody", "c")
    # Third failure closes the connection.
    try:
        ftp.voidcmd("NOOP")
        raise AssertionError("connection still open")
    except (EOFError, OSError, ftplib.Error):
        pass
    ftp.close()


def scenario_prelogin(port, user, password):
    ftp = ftplib.FTP()
    ftp.connect(HOST, port, timeout=20)
    for command in ["PWD", "LIST", "RETR x", "CWD /", "PASV", "STOR x", "MKD a"]:
        expect_error("530", ftp.sendcmd, command)
    assert ftp.sendcmd("SYST").startswith("215")
    assert ftp.sendcmd("FEAT").startswith("211")
    assert ftp.sendcmd("HELP").startswith("214")
    assert ftp.sendcmd("NOOP").startswith("200")
    expect_error("502", ftp.sendcmd, "XYZZY")
    expect_error("503", ftp.sendcmd, "PASS x")
    ftp.login(user, password)
    for command, code in [("TYPE X", "504"), ("MODE B", "504"), ("STRU R", "504"), ("REST abc", "501"),
                          ("RNTO x", "503"), ("RETR", "501")]:
        expect_error(code, ftp.sendcmd, command)
    for command, code in [("TYPE I", "200"), ("MODE S", "200"), ("STRU F", "200"), ("OPTS UTF8 ON", "200"),
                          ("ALLO 100", "202"), ("STAT", "211"), ("STAT /", "213"), ("CDUP", "250"), ("ABOR", "225")]:
        reply = ftp.sendcmd(command)
        assert reply.startswith(code), (command, reply)
    ftp.quit()


def scenario_vanish_upload(port, user, password):
    control = socket.create_connection((HOST, port), timeout=10)
    reader = control.makefile("rb")

    def command(text):
        control.sendall(text.encode() + b"\r\n")
        while True:
            line = reader.readline().decode()
            if len(line) >= 4 and line[3] == " ":
                return line

    assert reader.readline().startswith(b"220")
    command("USER " + user)
    assert command("PASS " + password).startswith("230")
    command("TYPE I")
    reply = command("EPSV")
    data_port = int(reply.split("|||")[1].split("|")[0])
    data = socket.create_connection((HOST, data_port), timeout=10)
    assert command("STOR vanished.bin").startswith("150")
    data.sendall(b"x" * 100000)
    # Vanish: no QUIT, no end of the data stream, the control connection reset.
    control.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, b"\x01\x00\x00\x00\x00\x00\x00\x00")
    reader.close()
    control.close()
    # The server ends the upload when it sees its control connection gone.
    data.settimeout(10)
    try:
        while data.recv(4096):
            pass
    except ConnectionResetError:
        pass
    data.close()
    # Others are still served.
    ftp = connect(port, user, password)
    ftp.voidcmd("NOOP")
    ftp.quit()


def scenario_quit_mid_upload(port, user, password):
    ftp = connect(port, user, password)
    ftp.voidcmd("TYPE I")
    conn = ftp.transfercmd("STOR quit.bin")
    conn.sendall(b"q" * 1000000)
    # QUIT before the upload has ended: the upload still completes and is answered first.
    ftp.putcmd("QUIT")
    # Nothing answers the QUIT before the upload's end: give the server a moment to read it.
    time.sleep(0.2)
    conn.sendall(b"q" * 1000000)
    conn.close()
    assert ftp.getresp().startswith("226")
    assert ftp.getresp().startswith("221")
    ftp.close()


def upload_until_cut(ftp, path, data, chunk=16384, pause=0.01, limit=30):
    """Uploads data slowly until the server ends the connection: it must say so with 421, and
    never confirm the cut upload with 226."""
    ftp.voidcmd("TYPE I")
    conn = ftp.transfercmd("STOR " + path)
    deadline = time.time() + limit
    try:
        for i in range(0, len(data), chunk):
            if time.time() > deadline:
                break
            conn.sendall(data[i:i + chunk])
            time.sleep(pause)
    except OSError:
        pass
    conn.close()
    replies = []
    try:
        while True:
            replies.append(ftp.getline())
    except (EOFError, OSError):
        pass
    assert any(line.startswith("421") for line in replies), replies
    assert not any(line.startswith("226") for line in replies), replies


def scenario_slow_upload(port, user, password):
    upload_until_cut(connect(port, user, password), "slow.bin", b"s" * 50_000_000)


def scenario_links_and_case(port, user, password):
    ftp = connect(port, user, password)
    # Renaming or deleting a link acts on the link, never on the file it points to.
    ftp.rename("link_in", "link_moved")
    names = ftp.nlst()
    assert "link_moved" in names and "link_in" not in names, names
    ftp.delete("link_moved")
    names = ftp.nlst()
    assert "link_moved" not in names and "small.txt" in names, names
    assert ftp.size("small.txt") == len(b"small file\n")
    # Another spelling of the same name is a real rename, not a silent no-op.
    ftp.rename("small.txt", "SMALL.TXT")
    names = ftp.nlst()
    assert "SMALL.TXT" in names and "small.txt" not in names, names
    ftp.quit()


def scenario_passive_range(port, user, password):
    # The server has three passive ports: each download leaves its port in TIME_WAIT on our side.
    ftp = connect(port, user, password)
    for _ in range(30):
        got = io.BytesIO()
        ftp.retrbinary("RETR small.txt", got.write)
        assert got.getvalue() == b"small file\n"
    ftp.quit()
    # Three connections hold the three ports with a passive listener each: the range is full.
    holders = [connect(port, user, password) for _ in range(3)]
    for holder in holders:
        assert holder.sendcmd("PASV").startswith("227")
    late = connect(port, user, password)
    for _ in range(2):
        expect_error("425", late.sendcmd, "PASV")
    holders.pop().quit()
    assert late.sendcmd("PASV").startswith("227")
    for ftp in holders + [late]:
        ftp.quit()


def scenario_same_name_uploads(port, user, password):
    # Two connections store one name at once, their data interleaved: each must land whole.
    first, second = connect(port, user, password), connect(port, user, password)
    one, two = b"1" * 300000, b"2" * 200000
    first.voidcmd("TYPE I")
    second.voidcmd("TYPE I")
    conn1 = first.transfercmd("STOR same.bin")
    conn2 = second.transfercmd("STOR same.bin")
    conn1.sendall(one[:100000])
    conn2.sendall(two[:100000])
    # While both are under way neither is listed, by that name or by one of its own.
    lister = connect(port, user, password)
    names = lister.nlst()
    assert "same.bin" not in names and not any(n.startswith(".") for n in names), names
    # Each, once complete, is what the name holds.
    for ftp, conn, data in ((first, conn1, one), (second, conn2, two)):
        conn.sendall(data[100000:])
        conn.close()
        assert ftp.voidresp().startswith("226")
        got = io.BytesIO()
        ftp.retrbinary("RETR same.bin", got.write)
        assert got.getvalue() == data, "an upload is not whole"
    assert not any(n.startswith(".") for n in lister.nlst())
    for ftp in (first, second, lister):
        ftp.quit()


def main():
    scenario, port, user, password = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
    globals()["scenario_" + scenario](port, user, password)
    print("OK")


if __name__ == "__main__":
    main()
