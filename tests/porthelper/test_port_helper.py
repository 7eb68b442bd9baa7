"""velmaris-listen, the helper that alone may open a port below 1024: what it opens and what it
refuses, driven over a Unix socket as the host drives it; then the real host run as an ordinary
user, getting its low port from the helper while it and the programs it starts keep the user's
environment. Needs root (the ports file must be root's, the helper gets its capability with
setcap, the host runs as "nobody" through setpriv); skipped otherwise.
Usage: test_port_helper.py <helper> <its ports file> <velmaris executable> [unittest args]"""

import os
import pwd
import shutil
import socket
import stat
import struct
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from velmaris_host import BOUND, VelmarisHost, recorded, wait_until, zip_bytes  # noqa: E402

HELPER = PORTS = VELMARIS = None
NOT_ALLOWED = -1
EINVAL = 22


def free_low_ports(count):
    """Ports below 1024 free on 127.0.0.1 (root may bind them to find out)."""
    found = []
    for port in range(900 + os.getpid() % 50, 1024):
        with socket.socket() as s:
            try:
                s.bind(("127.0.0.1", port))
            except OSError:
                continue
        found.append(port)
        if len(found) == count:
            return found
    raise unittest.SkipTest("no free ports below 1024")


def ask(*arguments, stdin=None):
    """Runs the helper as the host does; returns (exit code, status, descriptor or None)."""
    ours, theirs = socket.socketpair(socket.AF_UNIX, socket.SOCK_STREAM)
    with ours, theirs:
        helper = subprocess.run([HELPER, *arguments], stdin=stdin if stdin is not None else theirs,
                                capture_output=True, timeout=BOUND)
        theirs.close()
        ours.settimeout(BOUND)
        data, fds, _, _ = socket.recv_fds(ours, 4, 1)
    status = struct.unpack("=i", data)[0] if len(data) == 4 else None
    return helper.returncode, status, (fds[0] if fds else None)


@unittest.skipUnless(os.geteuid() == 0, "needs root")
class PortHelperTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.allowed, cls.other = free_low_ports(2)
        cls.write_ports("# test list\n 21 \n%d # the test's\n\n" % cls.allowed, 0o644)

    @classmethod
    def tearDownClass(cls):
        if os.path.exists(PORTS):
            os.remove(PORTS)

    @staticmethod
    def write_ports(text, mode):
        if os.path.exists(PORTS):
            os.remove(PORTS)
        with open(PORTS, "w") as f:
            f.write(text)
        os.chmod(PORTS, mode)

    def test_opens_a_listed_port_and_refuses_the_rest(self):
        code, status, fd = ask(str(self.allowed), "127.0.0.1")
        self.assertEqual((code, status), (0, 0))
        self.assertIsNotNone(fd)
        with socket.socket(fileno=fd) as listening:
            self.assertEqual(listening.getsockname(), ("127.0.0.1", self.allowed))
            self.assertEqual(listening.getsockopt(socket.SOL_SOCKET, socket.SO_ACCEPTCONN), 1)
            with socket.create_connection(("127.0.0.1", self.allowed), timeout=BOUND):
                pass
        cases = [
            ("a port not in the list", [str(self.other), "127.0.0.1"], 1, NOT_ALLOWED),
            ("a listed port spelt with a sign", ["+%d" % self.allowed, "127.0.0.1"], 1, EINVAL),
            ("a number past the last port", ["65557", "127.0.0.1"], 1, EINVAL),
            ("a port with text after it", ["%dx" % self.allowed, "127.0.0.1"], 1, EINVAL),
            ("a host name, which would need a lookup", [str(self.allowed), "localhost"], 1, EINVAL),
            ("no address", [str(self.allowed)], 2, None),
            ("a further argument", [str(self.allowed), "127.0.0.1", "x"], 2, None),
        ]
        for what, arguments, expected_code, expected_status in cases:
            with self.subTest(what):
                code, status, fd = ask(*arguments)
                self.assertEqual((code, status, fd), (expected_code, expected_status, None))

    def test_refuses_without_its_unix_socket(self):
        with open(os.devnull) as stdin:
            code, status, fd = ask(str(self.allowed), "127.0.0.1", stdin=stdin)
        self.assertEqual((code, status, fd), (2, None, None))

    def test_believes_only_a_ports_file_that_only_root_can_change(self):
        self.addCleanup(self.write_ports, "%d\n" % self.allowed, 0o644)
        for what, mode, owner in (("writable by its group", 0o664, 0), ("owned by another user", 0o644, 65534)):
            with self.subTest(what):
                self.write_ports("%d\n" % self.allowed, mode)
                os.chown(PORTS, owner, 0)
                self.assertEqual(ask(str(self.allowed), "127.0.0.1")[1:], (NOT_ALLOWED, None))

    @unittest.skipUnless(shutil.which("setpriv") and shutil.which("setcap"), "needs setpriv and setcap")
    def test_host_run_by_a_user_listens_through_the_helper_in_the_users_environment(self):
        self.write_ports("%d\n" % self.allowed, 0o644)
        user = pwd.getpwnam("nobody")
        # An installed layout: the program in bin/, the helper (with its capability) in libexec/.
        prefix = tempfile.mkdtemp(prefix="velmaris-prefix-")
        self.addCleanup(shutil.rmtree, prefix, ignore_errors=True)
        os.chmod(prefix, 0o755)
        program = os.path.join(prefix, "bin", "velmaris")
        helper = os.path.join(prefix, "libexec", "velmaris", "velmaris-listen")
        for source, target in ((VELMARIS, program), (HELPER, helper)):
            os.makedirs(os.path.dirname(target), mode=0o755)
            shutil.copy2(source, target)
        subprocess.run(["setcap", "cap_net_bind_service=ep", helper], check=True, timeout=BOUND)

        for port, serves in ((self.allowed, True), (self.other, False)):
            with self.subTest(port=port, serves=serves):
                host = VelmarisHost(program, general={
                    "FtpPort": str(port), "ExpSinc": "1", "CheckLckUser": "1", "RunFile": "1"}, installed=True)
                self.addCleanup(host.stop)
                host.port = port
                tmpdir = os.path.join(host.dir, "user tmp")
                os.mkdir(tmpdir)
                seen = os.path.join(host.dir, "tmpdir.txt")
                with open(host.program, "a") as f:
                    f.write("printf '%%s' \"$TMPDIR\" > '%s'\n" % seen)
                for folder, _, files in os.walk(host.dir):
                    for name in [folder] + [os.path.join(folder, f) for f in files]:
                        os.chown(name, user.pw_uid, user.pw_gid)
                host.launcher = ["setpriv", "--reuid", str(user.pw_uid), "--regid", str(user.pw_gid),
                                 "--clear-groups", "--"]
                if not serves:
                    host.start(ready="Manca il permesso di usare la porta %d" % port)
                    self.assertFalse(any("avviato su porta" in m for m in host.messages()))
                    with self.assertRaises(OSError):
                        socket.create_connection(("127.0.0.1", port), timeout=BOUND).close()
                    continue
                host.start(environment={"TMPDIR": tmpdir})
                with open("/proc/%d/status" % host.process.pid) as f:
                    status = dict(line.split(":\t", 1) for line in f if ":\t" in line)
                self.assertEqual(int(status["Uid"].split()[1]), user.pw_uid)
                self.assertEqual(int(status["CapEff"], 16), 0)
                device = host.device("A01")
                device.upload("/Temp/dati.zip", zip_bytes({"ordini.txt": b"ordini"}))
                device.voidcmd("TYPE I")
                with device.transfercmd("RETR /LOCK.LCK") as conn:
                    self.assertEqual(conn.recv(16), b"")
                wait_until(lambda: recorded(host.program_record) and os.path.exists(seen),
                           "the office program to start")
                device.voidresp()
                device.quit()
                with open(seen) as f:
                    self.assertEqual(f.read(), tmpdir)
                host.stop()


if __name__ == "__main__":
    HELPER = os.path.abspath(sys.argv.pop(1))
    PORTS = os.path.abspath(sys.argv.pop(1))
    VELMARIS = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
