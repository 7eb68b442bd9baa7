"""A Velmaris host started the way a user starts it, in a temporary profile, for device tests.

The executable is copied into the profile, so its program folder (log file, defaults) belongs
to this run alone. Everything listens on 127.0.0.1 and the process is ended when the test ends.
"""

import base64
import fcntl
import ftplib
import hashlib
import io
import os
import pty
import re
import selectors
import shutil
import socket
import sqlite3
import stat
import subprocess
import sys
import tempfile
import termios
import time
import unittest
import zipfile

BOUND = 30.0  # seconds any wait may take
# The host's own test knob: refused logins answered after this many milliseconds instead of the
# engine's second, so the tests do not spend their time waiting on refusals.
LOGIN_DELAY_VARIABLE = "VELMARIS_TEST_LOGIN_DELAY_MS"
TEST_LOGIN_DELAY_MS = 20
# PBKDF2 rounds of the stored test passwords: the least the host accepts, so tests stay quick.
HASH_ITERATIONS = 1000


def run_tests():
    """Runs the tests of the file started, or, given "K/N" as the next argument, only the K-th of
    N parts of them: the tests are dealt out in turn, so the parts can run side by side and a new
    test needs no listing."""
    if len(sys.argv) < 2 or not re.fullmatch(r"\d+/\d+", sys.argv[1]):
        unittest.main(module="__main__", verbosity=2)
        return
    index, count = (int(n) for n in sys.argv.pop(1).split("/"))

    def each(suite):
        for item in suite:
            if isinstance(item, unittest.TestSuite):
                yield from each(item)
            else:
                yield item

    tests = list(each(unittest.defaultTestLoader.loadTestsFromModule(sys.modules["__main__"])))
    if not tests or not 1 <= index <= count:
        sys.exit("no tests for part %d of %d" % (index, count))
    part = unittest.TestSuite(test for i, test in enumerate(tests) if i % count == index - 1)
    sys.exit(0 if unittest.TextTestRunner(verbosity=2).run(part).wasSuccessful() else 1)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_until(condition, what, timeout=BOUND):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if condition():
            return
        time.sleep(0.05)
    raise AssertionError("timed out waiting for " + what)


def free_port_range(count):
    """The first of `count` consecutive ports free on 127.0.0.1, below the ports the system hands
    out to outgoing connections (so no client socket takes one of them meanwhile)."""
    for low in range(20000 + os.getpid() % 5000, 32000 - count, count):
        probes = []
        try:
            for port in range(low, low + count):
                s = socket.socket()
                probes.append(s)
                s.bind(("127.0.0.1", port))
            return low
        except OSError:
            continue
        finally:
            for s in probes:
                s.close()
    raise AssertionError("no %d free consecutive ports" % count)


def password_hash(plain, iterations=None):
    """The stored form of an agent's password (salted PBKDF2-SHA256 of the case-folded text)."""
    iterations = iterations or HASH_ITERATIONS
    salt = os.urandom(16)
    digest = hashlib.pbkdf2_hmac("sha256", plain.casefold().encode(), salt, iterations)
    return "pbkdf2-sha256$%d$%s$%s" % (
        iterations, base64.b64encode(salt).decode(), base64.b64encode(digest).decode())


def zip_bytes(entries):
    """A ZIP packet in memory from {name: bytes}."""
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in entries.items():
            z.writestr(name, data)
    return buffer.getvalue()


def zip_names(path):
    with zipfile.ZipFile(path) as z:
        return sorted(os.path.basename(n) for n in z.namelist())


def write_recorder(path, record, extra=""):
    """A small program that appends its arguments, '|'-separated, as one line to record."""
    with open(path, "w") as f:
        f.write("#!/bin/sh\nline=$(printf '%%s|' \"$@\")\nprintf '%%s\\n' \"$line\" >> '%s'\n%s\n"
                % (record, extra))
    os.chmod(path, stat.S_IRWXU)


def recorded(record):
    if not os.path.exists(record):
        return []
    with open(record) as f:
        return sorted(line.rstrip("\n") for line in f if line.strip())


class RawLogin:
    """A device that sends USER and PASS at once and is read later, so many wait together."""

    def __init__(self, port, login, password):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=BOUND)
        self.sock.sendall(("USER %s\r\nPASS %s\r\n" % (login, password)).encode())
        self.buffer = b""
        self.answer = None
        self.sent_at = time.monotonic()
        self.answered_at = None

    def feed(self):
        chunk = self.sock.recv(4096)
        self.buffer += chunk
        for line in self.buffer.split(b"\r\n"):
            if line[:3] in (b"230", b"530") and self.answer is None:
                self.answer = line.decode()
                self.answered_at = time.monotonic()
        return bool(chunk)


def answered_in_order(logins, timeout):
    """The logins in the order their answer came (timeout 0: those answered by now)."""
    order = []
    with selectors.DefaultSelector() as selector:
        for login in logins:
            selector.register(login.sock, selectors.EVENT_READ, login)
        deadline = time.monotonic() + timeout
        while len(order) < len(logins):
            ready = selector.select(timeout=min(0.5, max(0.0, deadline - time.monotonic())))
            if not ready and time.monotonic() >= deadline:
                break
            for key, _ in ready:
                login = key.data
                if not login.feed() or login.answer:
                    selector.unregister(login.sock)
                    order.append(login)
    return order


class Device(ftplib.FTP):
    """An FTP client that keeps every reply line, so a test can read the '150' the host sent."""

    def __init__(self, port):
        super().__init__()
        self.replies = []
        self.connect("127.0.0.1", port, timeout=BOUND)

    def getmultiline(self):
        line = super().getmultiline()
        self.replies.append(line)
        return line

    def download(self, path):
        data = bytearray()
        self.retrbinary("RETR " + path, data.extend)
        return bytes(data)

    def upload(self, path, data):
        self.storbinary("STOR " + path, io.BytesIO(data))


class VelmarisHost:
    """installed: run `velmaris` where it is (an installed layout), with the agents database and
    the mailboxes at their defaults, in the per-user data folder, which is then its program folder."""

    def __init__(self, velmaris, general=None, recipients=("UFFICIO1",), agents=None, installed=False):
        self.dir = tempfile.mkdtemp(prefix="velmaris-e2e-")
        self.home = os.path.join(self.dir, "home")
        if installed:
            self.prog = os.path.join(self.home, ".local", "share", "Velmaris", "Velmaris")
            self.database_folder = self.prog
        else:
            self.prog = os.path.join(self.dir, "prog")
            self.database_folder = self.dir
        self.bin = os.path.join(self.dir, "bin")
        self.users = os.path.join(self.prog if installed else self.dir, "Users")
        self.images = os.path.join(self.users, "Images")
        self.runtime = os.path.join(self.dir, "run")
        for d in (self.home, self.prog, self.bin, self.users, self.images, self.runtime):
            os.makedirs(d)
        os.chmod(self.runtime, stat.S_IRWXU)
        if installed:
            self.exe = velmaris
        else:
            self.exe = os.path.join(self.prog, "velmaris")
            shutil.copy2(velmaris, self.exe)
        self.sent_record = os.path.join(self.dir, "sent.txt")
        write_recorder(os.path.join(self.bin, "sent"), self.sent_record)
        self.program_record = os.path.join(self.dir, "program.txt")
        self.program = os.path.join(self.dir, "office program", "import run")
        os.makedirs(os.path.dirname(self.program))
        # The office program ends once its gate is open (30 s at most); the gate stays open unless a
        # test holds the program to see the host wait for it.
        self.program_gate = os.path.join(self.dir, "program gate")
        self.release_program()
        write_recorder(self.program, self.program_record,
                       "i=0; while [ ! -e '%s' ] && [ $i -lt 600 ]; do sleep 0.05; i=$((i+1)); done\n"
                       "touch '%s.done'" % (self.program_gate, self.program_record))
        self.port = free_port()
        closed = free_port()
        settings = {
            "FileLog": "1", "FtpPort": str(self.port), "LanIP": "127.0.0.1", "WanIP": "",
            "RunFilePath": self.program,
            "FtpBindIP": "127.0.0.1", "WanIPUrl": "http://127.0.0.1:%d/" % closed,
        }
        if not installed:
            settings.update({"UsersPath": self.users, "DBPath": self.dir})
        settings.update(general or {})
        self.settings = settings
        self.recipients = recipients
        self.write_settings()
        self.make_agents(agents if agents is not None else [("A01", "Segreta", "")])
        self.process = None
        # Put before the program on its command line (another user's runner, say).
        self.launcher = []

    def hold_program(self):
        """The office program, once started, runs until release_program()."""
        os.remove(self.program_gate)

    def release_program(self):
        with open(self.program_gate, "w"):
            pass

    def write_settings(self):
        """Writes Velmaris.ini from self.settings (section General) and self.recipients."""
        with open(os.path.join(self.home, "Velmaris.ini"), "w") as f:
            f.write("[General]\n")
            for key, value in self.settings.items():
                f.write("%s=%s\n" % (key, value))
            f.write("[Messages]\n")
            for i, name in enumerate(self.recipients):
                f.write("User%d=%s\n" % (i, name))

    def make_agents(self, agents, mailboxes=True):
        db = sqlite3.connect(os.path.join(self.database_folder, "Users.mdb"))
        db.execute("CREATE TABLE IF NOT EXISTS Users (Agente TEXT, Password TEXT, Nome TEXT, Flags TEXT)")
        for code, password, flags in agents:
            db.execute("INSERT INTO Users VALUES (?, ?, ?, ?)",
                       (code, password_hash(password), "Agente " + code, flags))
            if mailboxes:
                for sub in ("inbox", "outbox", "temp"):
                    os.makedirs(self.path(code, sub), exist_ok=True)
        db.commit()
        db.close()

    def path(self, code, *parts):
        return os.path.join(self.users, code, *parts)

    def kept(self, code):
        """The bytes of every packet kept in the agent's recupero/ folder, and that the log named
        the folder when it kept one."""
        folder = self.path(code, "recupero")
        packets = []
        for name in sorted(os.listdir(folder)) if os.path.isdir(folder) else []:
            with open(os.path.join(folder, name), "rb") as f:
                packets.append(f.read())
        logged = any("non estraibile" in m and folder in m for m in self.messages())
        return packets, logged

    def put(self, path, data):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)

    def start(self, *arguments, environment=None, ready=None, terminal=False):
        """arguments: the command line; environment: variables to set over the test's own (a value
        of None removes one); ready: the log line to wait for (by default: the server is up);
        terminal: run with a pseudo-terminal as its controlling terminal and standard input, as
        when started from a shell (its other end is self.terminal)."""
        env = dict(os.environ)
        env.update({
            "HOME": self.home, "USERPROFILE": self.home, "XDG_RUNTIME_DIR": self.runtime,
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_DATA_HOME": os.path.join(self.home, ".local", "share"),
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
            "QT_QPA_PLATFORM": "offscreen", "QT_LOGGING_RULES": "qt.qpa.*=false",
            "PATH": self.bin + os.pathsep + env.get("PATH", ""),
            LOGIN_DELAY_VARIABLE: str(TEST_LOGIN_DELAY_MS),
        })
        for name, value in (environment or {}).items():
            if value is None:
                env.pop(name, None)
            else:
                env[name] = value
        if getattr(self, "stderr", None):
            self.stderr.close()  # that of an earlier run
        self.stderr = open(os.path.join(self.dir, "stderr.txt"), "a")
        logged_before = len(self.log())  # a start after an earlier one waits for its own line
        options = {}
        if terminal:
            self.terminal, child_end = pty.openpty()
            options = {"stdin": child_end, "start_new_session": True,
                       "preexec_fn": lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0)}
        self.process = subprocess.Popen([*self.launcher, self.exe, *arguments], cwd=self.dir, env=env,
                                        stdout=self.stderr, stderr=subprocess.STDOUT, **options)
        if terminal:
            os.close(child_end)
        self.wait_log(ready or "avviato su porta %d" % self.port, since=logged_before)
        return self

    def stop_host(self):
        """Ends the host as a user closes it, keeping its files for the test to read."""
        if self.process and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(BOUND)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        if self.process and not self.stderr.closed:
            self.stderr.close()
        if getattr(self, "terminal", None) is not None:
            os.close(self.terminal)
            self.terminal = None

    def stop(self):
        self.stop_host()
        shutil.rmtree(self.dir, ignore_errors=True)

    def log(self):
        try:
            with open(os.path.join(self.prog, "Velmaris.txt"), encoding="utf-8", errors="replace") as f:
                return [line.rstrip("\r\n") for line in f]
        except FileNotFoundError:
            return []

    def messages(self):
        """The log lines without their time stamps."""
        return [line.split(": ", 1)[1] if ": " in line else line for line in self.log()]

    def wait_log(self, text, timeout=BOUND, since=0):
        """since: the number of log lines to pass over (those of an earlier run)."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if any(text in m for m in self.messages()[since:]):
                return
            if self.process.poll() is not None:
                raise AssertionError("the host ended (%s) before logging %r" % (self.process.returncode, text))
            time.sleep(0.05)
        raise AssertionError("the host did not log %r; log:\n%s" % (text, "\n".join(self.log())))

    def device(self, login=None, password="Segreta"):
        d = Device(self.port)
        if login is not None:
            d.login(login, password)
        return d
