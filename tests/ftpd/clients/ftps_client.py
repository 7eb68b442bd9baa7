#!/usr/bin/env python3
"""Plays an FTPS client against the engine under test: python3 ftps_client.py SCENARIO PORT USER PASSWORD.

Each scenario asserts what the client must see and prints OK at the end (or, for "policy", the
trace of reply codes); any failure exits non-zero with the reason on stderr.
"""
import ftplib
import io
import socket
import ssl
import sys
import time

from ftp_client import HOST, expect_error


def context():
    ctx = ssl.create_default_context()
    ctx.check_hostname = False
    ctx.verify_mode = ssl.CERT_NONE
    return ctx


class ResumingFTP_TLS(ftplib.FTP_TLS):
    """Resumes the control connection's TLS session on every data connection, as FTPS servers
    that check it require (ftplib.FTP_TLS does not)."""

    def ntransfercmd(self, cmd, rest=None):
        conn, size = ftplib.FTP.ntransfercmd(self, cmd, rest)
        if self._prot_p:
            conn = self.context.wrap_socket(conn, server_hostname=self.host, session=self.sock.session)
        return conn, size


class ForeignSessionFTP_TLS(ftplib.FTP_TLS):
    """Resumes the TLS session of another control connection (one the attacker holds)."""

    foreign_session = None

    def ntransfercmd(self, cmd, rest=None):
        conn, size = ftplib.FTP.ntransfercmd(self, cmd, rest)
        conn = self.context.wrap_socket(conn, server_hostname=self.host, session=self.foreign_session)
        return conn, size


class KeepingSSLSocket(ssl.SSLSocket):
    """Keeps its TLS session past unwrap(), which reads the server's last records (its ticket
    among them) before it lets the TLS object go."""

    kept_session = None

    def unwrap(self):
        tls = self._sslobj
        plain = super().unwrap()
        self.kept_session = tls.session
        return plain


class ChainedFTP_TLS(ftplib.FTP_TLS):
    """Resumes each data connection from the session of the one before (the first from the
    control connection's), as clients that keep only the last ticket they got do."""

    last = None
    resumed = 0
    # The sessions resumed from, by id: a fresh ticket each time.
    offered = []

    def ntransfercmd(self, cmd, rest=None):
        conn, size = ftplib.FTP.ntransfercmd(self, cmd, rest)
        session = self.last.kept_session if self.last else self.sock.session
        self.offered.append(session.id)
        self.context.sslsocket_class = KeepingSSLSocket
        conn = self.context.wrap_socket(conn, server_hostname=self.host, session=session)
        self.resumed += conn.session_reused
        self.last = conn
        return conn, size


class ImplicitFTP_TLS(ResumingFTP_TLS):
    """Implicit FTPS: TLS from the first byte, data protected without PROT P."""

    def connect(self, host, port, timeout=20):
        self.host, self.port, self.timeout = host, port, timeout
        self.sock = self.context.wrap_socket(socket.create_connection((host, port), timeout),
                                             server_hostname=host)
        self.af = self.sock.family
        self.file = self.sock.makefile("r", encoding=self.encoding)
        self.welcome = self.getresp()
        self._prot_p = True
        return self.welcome


def connect(cls, port, user, password, protect=True, ctx=None):
    ftp = cls(context=ctx or context())
    ftp.connect(HOST, port, timeout=20)
    ftp.auth()
    ftp.login(user, password)
    if protect:
        ftp.prot_p()
    return ftp


def refused_transfer(ftp, call, *args):
    """The server ends the data connection right after its handshake; the reply says why."""
    try:
        call(*args)
    except ftplib.error_temp as error:
        assert str(error).startswith("425"), error
        return
    except (ssl.SSLError, OSError):
        pass
    else:
        raise AssertionError(f"{args}: expected a refusal")
    expect_error("425", ftp.voidresp)


def scenario_resume(port, user, password):
    ftp = connect(ResumingFTP_TLS, port, user, password)
    data = bytes(range(256)) * 4096 + b"tail"
    for passive in (True, False):
        ftp.set_pasv(passive)
        ftp.storbinary("STOR tls.bin", io.BytesIO(data))
        got = io.BytesIO()
        ftp.retrbinary("RETR tls.bin", got.write)
        assert got.getvalue() == data, "downloaded bytes differ"
        assert "tls.bin" in ftp.nlst()
    # Clear data on an encrypted control connection stays possible under the default policy.
    ftp.prot_c()
    assert "tls.bin" in ftp.nlst()
    ftp.quit()


def scenario_chained_resume(port, user, password):
    ctx = context()
    ctx.minimum_version = ssl.TLSVersion.TLSv1_3
    ftp = connect(ChainedFTP_TLS, port, user, password, ctx=ctx)
    data = bytes(range(256)) * 1024
    for round in range(3):
        ftp.storbinary("STOR chained%d.bin" % round, io.BytesIO(data))
        got = io.BytesIO()
        ftp.retrbinary("RETR chained%d.bin" % round, got.write)
        assert got.getvalue() == data, "downloaded bytes differ"
        assert "small.txt" in ftp.nlst()
    assert ftp.resumed == 9, ftp.resumed
    assert len(set(ftp.offered)) == 9, "a data connection gave no ticket of its own"
    ftp.quit()


def scenario_implicit(port, user, password):
    ftp = ImplicitFTP_TLS(context=context())
    ftp.connect(HOST, port)
    assert ftp.welcome.startswith("220"), ftp.welcome
    ftp.login(user, password)
    # No PBSZ, no PROT: protected data from the start, also under a policy requiring it.
    got = io.BytesIO()
    ftp.retrbinary("RETR small.txt", got.write)
    assert got.getvalue() == b"small file\n", got.getvalue()
    ftp.storbinary("STOR implicit.bin", io.BytesIO(b"implicit"))
    expect_error("503", ftp.sendcmd, "AUTH TLS")
    ftp.quit()


def scenario_silent_data_thief(port, user, password):
    """Someone at the device's address takes the passive port and sends nothing: the transfer
    fails within the data connect time-out, and the next one works."""
    ftp = connect(ResumingFTP_TLS, port, user, password)
    ftp.sock.settimeout(20)
    passive_port = int(ftp.sendcmd("EPSV").split("|")[3])
    thief = socket.create_connection((HOST, passive_port), timeout=20)
    ftp.putcmd("RETR small.txt")
    assert ftp.getresp().startswith("150")
    expect_error("425", ftp.voidresp)
    thief.close()
    got = io.BytesIO()
    ftp.retrbinary("RETR small.txt", got.write)
    assert got.getvalue() == b"small file\n", got.getvalue()
    ftp.quit()


def scenario_crowd(port, user, password):
    """port is "CROWD_PORT:DEVICE_PORT:MODE": 100 connections that never log in (MODE tcp: silent
    from the start, auth: AUTH TLS and no handshake, implicit: no ClientHello), then a device that
    retries until it is let in. Prints how many 421 it got."""
    crowd_port, device_port, mode = port.split(":")
    crowd = []
    for _ in range(100):
        sock = socket.create_connection((HOST, int(crowd_port)), timeout=20)
        if mode != "implicit":
            reader = sock.makefile("rb")
            assert reader.readline().startswith(b"220")
            if mode == "auth":
                sock.sendall(b"AUTH TLS\r\n")
                assert reader.readline().startswith(b"234")
        crowd.append(sock)
    if mode == "implicit":
        # Nothing shows when the server has taken these from its other port's queue: give it a
        # moment, or the device's connection may be taken first.
        time.sleep(0.5)
    refused = 0
    for _ in range(200):
        probe = socket.create_connection((HOST, int(device_port)), timeout=20)
        first = probe.makefile("rb").readline()
        probe.close()
        if first.startswith(b"421"):
            refused += 1
            time.sleep(0.1)
            continue
        ftp = connect(ResumingFTP_TLS, int(device_port), user, password)
        assert "small.txt" in ftp.nlst()
        ftp.quit()
        break
    else:
        raise AssertionError("the device never got in")
    assert refused > 0, "the crowd did not fill the limit"
    for sock in crowd:
        sock.close()
    print("refused", refused)


def scenario_fresh_session(port, user, password):
    ftp = connect(ftplib.FTP_TLS, port, user, password)
    refused_transfer(ftp, ftp.storbinary, "STOR fresh.bin", io.BytesIO(b"must not arrive"))
    received = []
    refused_transfer(ftp, ftp.retrbinary, "RETR small.txt", received.append)
    assert not received, received
    # The control connection is still fine.
    ftp.voidcmd("NOOP")
    ftp.quit()


def scenario_foreign_session(port, user, password):
    shared = context()  # Python resumes only sessions of the same context
    owner = connect(ResumingFTP_TLS, port, user, password, ctx=shared)
    owner.nlst()  # gets a session ticket
    thief = connect(ForeignSessionFTP_TLS, port, user, password, ctx=shared)
    thief.foreign_session = owner.sock.session
    received = []
    refused_transfer(thief, thief.retrbinary, "RETR small.txt", received.append)
    assert not received, received
    thief.quit()
    owner.quit()


def scenario_commands(port, user, password):
    ftp = ftplib.FTP()
    ftp.connect(HOST, port, timeout=20)
    features = ftp.sendcmd("FEAT")
    for feature in (" AUTH TLS", " PBSZ", " PROT"):
        assert feature in features, features
    expect_error("503", ftp.sendcmd, "PBSZ 0")
    expect_error("503", ftp.sendcmd, "PROT P")
    expect_error("504", ftp.sendcmd, "AUTH GSSAPI")
    tls = ftplib.FTP_TLS(context=context())
    tls.connect(HOST, port, timeout=20)
    assert tls.sendcmd("AUTH SSL").startswith("234")
    tls.sock = tls.context.wrap_socket(tls.sock, server_hostname=HOST)
    tls.file = tls.sock.makefile("r", encoding=tls.encoding)
    assert tls.sock.version() in ("TLSv1.2", "TLSv1.3"), tls.sock.version()
    expect_error("503", tls.sendcmd, "AUTH TLS")
    assert tls.sendcmd("PBSZ 1024") == "200 PBSZ=0"
    expect_error("536", tls.sendcmd, "PROT S")
    expect_error("504", tls.sendcmd, "PROT X")
    assert tls.sendcmd("PROT P").startswith("200")
    expect_error("534", tls.sendcmd, "CCC")
    tls.login(user, password)
    tls.quit()
    ftp.close()


def scenario_prepared_connections(port, user, password):
    ftp = connect(ResumingFTP_TLS, port, user, password)
    # A passive reply made under PROT P is not used for a transfer under PROT C.
    ftp.sendcmd("EPSV")
    ftp.prot_c()
    expect_error("425", ftp.sendcmd, "RETR small.txt")
    assert "small.txt" in ftp.nlst()
    # A passive reply replaced by another, or left unused, costs nothing.
    ftp.prot_p()
    ftp.sendcmd("EPSV")
    got = io.BytesIO()
    ftp.retrbinary("RETR small.txt", got.write)
    assert got.getvalue() == b"small file\n", got.getvalue()
    ftp.sendcmd("EPSV")
    ftp.quit()


def scenario_upload_cut(port, user, password):
    ftp = connect(ResumingFTP_TLS, port, user, password)
    ftp.voidcmd("TYPE I")
    conn = ftp.transfercmd("STOR cut.bin")
    conn.sendall(b"x" * 100000)
    # The TCP connection ends without TLS's close_notify: the end of the data cannot be told
    # from a cut, so the server must not confirm it.
    conn.close()
    expect_error("426", ftp.voidresp)
    ftp.quit()


def scenario_silent_handshake(port, user, password):
    _, reader = raw_auth(port)
    # No handshake follows: the server closes the connection, saying nothing in clear text.
    rest = reader.read()
    assert rest == b"", rest


def scenario_old_tls_refused(port, user, password):
    ftp = ftplib.FTP()
    ftp.connect(HOST, port, timeout=20)
    assert ftp.sendcmd("AUTH TLS").startswith("234")
    ctx = context()
    ctx.minimum_version = ssl.TLSVersion.TLSv1
    ctx.maximum_version = ssl.TLSVersion.TLSv1_1
    ctx.set_ciphers("ALL:@SECLEVEL=0")
    try:
        ctx.wrap_socket(ftp.sock, server_hostname=HOST)
    except (ssl.SSLError, OSError):
        pass
    else:
        raise AssertionError("TLS 1.1 was accepted")


def raw_auth(port, after=b""):
    """A bare connection that sends AUTH TLS (and `after` in the same write); returns the socket
    once the server has answered 234."""
    sock = socket.create_connection((HOST, port), timeout=20)
    reader = sock.makefile("rb")
    assert reader.readline().startswith(b"220")
    sock.sendall(b"AUTH TLS\r\n" + after)
    assert reader.readline().startswith(b"234")
    return sock, reader


def scenario_injection(port, user, password):
    # One write: the USER line rides in the same packet as AUTH and must never be run.
    sock, _ = raw_auth(port, b"USER " + user.encode() + b"\r\n")
    tls = context().wrap_socket(sock, server_hostname=HOST)
    tls_reader = tls.makefile("rb")
    tls.sendall(b"PASS " + password.encode() + b"\r\n")
    answer = tls_reader.readline()
    assert answer.startswith(b"503"), answer
    tls.sendall(b"QUIT\r\n")
    assert tls_reader.readline().startswith(b"221")


def scenario_garbage_handshake(port, user, password):
    sock, _ = raw_auth(port)
    sock.sendall(b"USER " + user.encode() + b"\r\n" + b"\x16\x03\x01garbage" * 10)
    rest = sock.recv(4096)
    while rest and sock.recv(4096):
        pass
    assert not rest.startswith(b"331"), rest


def reply_code(call, *args):
    try:
        return call(*args).split(" ", 1)[0][:3]
    except ftplib.all_errors as error:  # noqa: PERF203
        return str(error)[:3]


def scenario_policy(port, user, password):
    """Prints what a plain and a TLS client each get: AUTH, PASS and a listing, under clear
    and protected data."""
    trace = []
    plain = ftplib.FTP()
    plain.connect(HOST, port, timeout=20)
    user_code = reply_code(plain.sendcmd, "USER " + user)
    pass_code = reply_code(plain.sendcmd, "PASS " + password) if user_code == "331" else "-"
    list_code = reply_code(plain.retrlines, "LIST", lambda line: None) if pass_code == "230" else "-"
    trace.append(f"plain USER={user_code} PASS={pass_code} LIST={list_code}")
    plain.close()

    tls = ResumingFTP_TLS(context=context())
    tls.connect(HOST, port, timeout=20)
    auth_code = reply_code(tls.auth)
    if auth_code == "234":
        pass_code = reply_code(tls.login, user, password)
        clear_code = reply_code(tls.retrlines, "LIST", lambda line: None) if pass_code == "230" else "-"
        tls.prot_p()
        private_code = reply_code(tls.retrlines, "LIST", lambda line: None) if pass_code == "230" else "-"
        trace.append(f"tls AUTH=234 PASS={pass_code} LIST-C={clear_code} LIST-P={private_code}")
    else:
        trace.append(f"tls AUTH={auth_code}")
    tls.close()
    print("; ".join(trace))


def main():
    scenario, port, user, password = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4]
    port = port if ":" in port else int(port)
    globals()["scenario_" + scenario](port, user, password)
    if scenario != "policy":
        print("OK")


if __name__ == "__main__":
    main()
