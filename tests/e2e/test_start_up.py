"""What a user sees when the host starts: a second start bringing the running window to the front,
a headless host logging to standard error, a start without a display, and the log lines of a start
that cannot open its port. Against the real executable.
Usage: test_start_up.py <velmaris executable> [unittest args]"""

import os
import pwd
import shutil
import signal
import socket
import subprocess
import sys
import unittest

from velmaris_host import BOUND, VelmarisHost, wait_until

VELMARIS = None

NO_DISPLAY = {"DISPLAY": None, "WAYLAND_DISPLAY": None, "QT_QPA_PLATFORM": None}
SHOWN = "Velmaris è già in esecuzione: la sua finestra è in primo piano."


def port_is_free(port):
    with socket.socket() as s:
        try:
            s.bind(("127.0.0.1", port))
            return True
        except OSError:
            return False


class StartUpTest(unittest.TestCase):
    def host(self, **settings):
        host = VelmarisHost(VELMARIS, general=settings or None)
        self.addCleanup(host.stop)
        return host

    def second_start(self, host, *arguments, environment=None):
        """Another start of the same executable, in the same profile and runtime folder."""
        env = dict(os.environ, HOME=host.home, USERPROFILE=host.home, XDG_RUNTIME_DIR=host.runtime,
                   XDG_CONFIG_HOME=os.path.join(host.home, ".config"), QT_QPA_PLATFORM="offscreen",
                   QT_LOGGING_RULES="qt.qpa.*=false")
        for name, value in (environment or {}).items():
            if value is None:
                env.pop(name, None)
            else:
                env[name] = value
        return subprocess.run([host.exe, *arguments], env=env, cwd=host.dir, capture_output=True, text=True,
                              timeout=BOUND)

    def stderr_text(self, host):
        host.stderr.flush()
        with open(os.path.join(host.dir, "stderr.txt"), encoding="utf-8") as f:
            return f.read()

    def test_second_start_brings_the_window_to_the_front(self):
        # Minimised without a tray (offscreen there is none), the window is not on the screen until
        # the second start asks for it. The first answers only once its window is shown.
        for name, arguments in [("minimised", ["--minimized"]), ("shown", [])]:
            with self.subTest(name):
                host = self.host()
                host.start(*arguments)
                for _ in range(2):
                    second = self.second_start(host)
                    self.assertEqual(second.returncode, 0, second.stderr)
                    self.assertEqual(second.stdout.strip(), SHOWN)
                self.assertIsNone(host.process.poll())
                host.stop()

    def test_second_start_of_a_headless_host_says_there_is_no_window(self):
        host = self.host()
        host.start("--headless", environment=NO_DISPLAY)
        for arguments in ([], ["--headless"]):
            second = self.second_start(host, *arguments)
            self.assertEqual(second.returncode, 1)
            self.assertIn("già in esecuzione senza finestra (--headless)", second.stderr)
        self.assertIsNone(host.process.poll())

    def test_host_that_died_leaves_nothing_in_the_way(self):
        host = self.host()
        host.start()
        host.process.send_signal(signal.SIGKILL)
        host.process.wait(BOUND)
        host.stderr.close()
        self.assertTrue(os.path.exists(os.path.join(host.runtime, "velmaris.socket")))
        os.remove(os.path.join(host.prog, "Velmaris.txt"))
        host.start()
        second = self.second_start(host)
        self.assertEqual((second.returncode, second.stdout.strip()), (0, SHOWN), second.stderr)

    def test_headless_logs_to_standard_error_and_to_the_log_file(self):
        # FileLog left empty: a headless host writes the file all the same.
        host = self.host(FileLog="")
        host.start("--headless", environment=NO_DISPLAY)
        # The start is reported once the window-less start-up is over, a moment after the FTP
        # service's line that start() waits for.
        headless = "Velmaris: avviato senza finestra; file di log: " + os.path.join(host.prog, "Velmaris.txt")
        wait_until(lambda: headless in self.stderr_text(host), "the headless start's line")
        text = self.stderr_text(host)
        started = [line for line in text.splitlines() if line.endswith("avviato su porta %d" % host.port)]
        self.assertEqual(len(started), 1, text)
        # The same line as in the log file, time stamp included.
        self.assertIn(started[0], host.log())
        self.assertNotIn("This plugin does not support", text)

    def test_headless_under_the_journal_leaves_time_stamps_to_it(self):
        host = self.host()
        # systemd names the stream it connected as standard error; the journal stamps each line.
        # The host's standard error is this file (start() reopens it in place, same inode).
        stream = os.path.join(host.dir, "stderr.txt")
        open(stream, "w").close()
        status = os.stat(stream)
        host.start("--headless",
                   environment=dict(NO_DISPLAY, JOURNAL_STREAM="%d:%d" % (status.st_dev, status.st_ino)))
        wait_until(lambda: "LAN IP 127.0.0.1" in self.stderr_text(host).splitlines(), "the journal's lines")
        self.assertIn("FTPD1.0 avviato su porta %d" % host.port, self.stderr_text(host).splitlines())

    def test_without_a_display_a_desktop_start_points_to_headless(self):
        host = self.host()
        for name, environment in [("no display", NO_DISPLAY),
                                  ("display that cannot be opened",
                                   dict(NO_DISPLAY, DISPLAY=":%d" % (900 + os.getpid() % 90)))]:
            with self.subTest(name):
                result = self.second_start(host, environment=environment)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertIn("velmaris --headless", result.stderr)
                self.assertNotIn("Reinstalling the application", result.stderr)

    def test_busy_port_names_the_program_that_holds_it(self):
        host = self.host()
        with socket.socket() as holder:
            holder.bind(("127.0.0.1", host.port))
            holder.listen()
            host.start(ready="FTPD non avviabile su porta %d" % host.port)
            with open("/proc/self/comm") as f:
                program = f.read().strip()
            wait_until(lambda: any(m.startswith("La porta %d" % host.port) for m in host.messages()),
                       "the reason of the failed start")
            advice = [m for m in host.messages() if m.startswith("La porta %d" % host.port)]
            self.assertEqual(advice, ["La porta %d è già occupata da %s (pid %d): chiudere quel programma o "
                                      "indicare un'altra porta in Settings (\"FTP Port\")"
                                      % (host.port, program, os.getpid())])

    def test_port_without_permission_says_so(self):
        # A free port below 1024, opened by a user that may not open one.
        try:
            with open("/proc/sys/net/ipv4/ip_unprivileged_port_start") as f:
                unprivileged = int(f.read())
        except OSError:
            unprivileged = 1024
        low = next((p for p in range(unprivileged - 1, 0, -1) if port_is_free(p)), None)
        if low is None:
            self.skipTest("every port on this machine may be opened by anyone")
        host = self.host(FtpPort=str(low))
        if os.geteuid() == 0:
            setpriv = shutil.which("setpriv")
            if not setpriv:
                self.skipTest("root without setpriv cannot drop the permission")
            nobody = pwd.getpwnam("nobody")
            for folder, _, files in os.walk(host.dir):
                for name in [folder] + [os.path.join(folder, f) for f in files]:
                    os.chown(name, nobody.pw_uid, nobody.pw_gid)
            wrapper = os.path.join(host.dir, "as-nobody")
            with open(wrapper, "w") as f:
                f.write("#!/bin/sh\nexec '%s' --reuid=%d --regid=%d --clear-groups --inh-caps=-all "
                        "--bounding-set=-all '%s' \"$@\"\n" % (setpriv, nobody.pw_uid, nobody.pw_gid, host.exe))
            os.chmod(wrapper, 0o755)
            host.exe = wrapper
        host.start(ready="FTPD non avviabile su porta %d" % low)
        wait_until(lambda: any(m.startswith("Manca il permesso di usare la porta %d" % low)
                               for m in host.messages()), "the reason of the failed start")
        self.assertFalse(any("già occupata" in m for m in host.messages()))


if __name__ == "__main__":
    VELMARIS = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
