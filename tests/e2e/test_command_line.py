"""The host's command line, against the real executable: what each option prints and returns
before anything starts, and how the host runs with --headless and --minimized, on a display
(Xvfb), without one, and stopped by a signal.
Usage: test_command_line.py <velmaris executable> <version> [unittest args]"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

from velmaris_host import BOUND, VelmarisHost

VELMARIS = None
VERSION = None

USAGE = "Usage: velmaris [options]"
TRY_HELP = "Try 'velmaris --help' for more information."

# (name, arguments, exit code, text on standard output, text on standard error)
ANSWERED_AT_ONCE = [
    ("help", ["--help"], 0, USAGE, None),
    ("short help", ["-h"], 0, USAGE, None),
    ("help before a run option", ["--headless", "--help"], 0, USAGE, None),
    ("version", ["--version"], 0, "velmaris %s\n", None),
    ("unknown long option", ["--bogus"], 2, None, "Unknown option 'bogus'."),
    ("unknown short option", ["-x"], 2, None, "Unknown option 'x'."),
    ("unknown option beside a good one", ["--headless", "--port=21"], 2, None, "Unknown option 'port'."),
    ("value given to a flag", ["--version=2"], 2, None, "Unexpected value after '--version'."),
    ("argument", ["agenti.mdb"], 2, None, "unexpected argument 'agenti.mdb'."),
    ("Qt's own option", ["-platform", "xcb"], 2, None, "Unknown option 'platform'."),
]


def no_display():
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    return env


class Xvfb:
    """A private X display; no TCP listener."""

    def __init__(self):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp", "-screen", "0", "1024x768x24"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            number = pipe.readline().strip()
        if not number:
            self.process.kill()
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number

    def window_names(self):
        tree = subprocess.run(["xwininfo", "-root", "-tree"], env=dict(os.environ, DISPLAY=self.display),
                              capture_output=True, text=True, timeout=BOUND, check=True).stdout
        return tree

    def stop(self):
        self.process.terminate()
        self.process.wait(BOUND)


class CommandLineTest(unittest.TestCase):
    def run_velmaris(self, arguments):
        """Runs the host with `arguments` in a fresh profile without a display; returns the result
        and the files the run left in the profile."""
        profile = tempfile.mkdtemp(prefix="velmaris-cli-")
        self.addCleanup(shutil.rmtree, profile, ignore_errors=True)
        runtime = os.path.join(profile, "run")
        os.mkdir(runtime, 0o700)
        env = dict(no_display(), HOME=profile, USERPROFILE=profile, XDG_RUNTIME_DIR=runtime,
                   XDG_CONFIG_HOME=os.path.join(profile, "config"),
                   XDG_DATA_HOME=os.path.join(profile, "data"))
        result = subprocess.run([VELMARIS, *arguments], env=env, cwd=profile, capture_output=True,
                                text=True, timeout=BOUND)
        left = sorted(os.path.relpath(os.path.join(d, f), profile)
                      for d, dirs, files in os.walk(profile) for f in files + dirs)
        return result, [f for f in left if f != "run"]

    def test_options_answered_before_anything_starts(self):
        for name, arguments, code, out, err in ANSWERED_AT_ONCE:
            with self.subTest(name):
                result, left = self.run_velmaris(arguments)
                self.assertEqual(result.returncode, code, result.stderr)
                if out is None:
                    self.assertEqual(result.stdout, "")
                elif "%s" in out:
                    self.assertEqual(result.stdout, out % VERSION)
                else:
                    self.assertIn(out, result.stdout)
                if err is None:
                    self.assertEqual(result.stderr, "")
                else:
                    self.assertIn(err, result.stderr)
                    self.assertIn(TRY_HELP, result.stderr)
                # Not started: no lock, no program folder, no settings, no log.
                self.assertEqual(left, [])

    def test_help_names_every_option(self):
        result, _ = self.run_velmaris(["--help"])
        for option in ("--help", "--version", "--minimized", "--headless"):
            self.assertIn(option, result.stdout)

    def host(self, *arguments, display=None):
        host = VelmarisHost(VELMARIS)
        self.addCleanup(host.stop)
        environment = {"QT_QPA_PLATFORM": None, "WAYLAND_DISPLAY": None, "DISPLAY": display}
        return host.start(*arguments, environment=environment)

    def serves_a_login(self, host):
        device = host.device("A01")
        self.assertEqual(device.pwd(), "/")
        device.quit()
        host.wait_log("Autenticato A01")

    def test_runs_on_a_display_with_and_without_a_window(self):
        try:
            xvfb = Xvfb()
        except (OSError, RuntimeError) as e:
            self.skipTest("no Xvfb: %s" % e)
        self.addCleanup(xvfb.stop)
        # (name, arguments, whether the window is on the display)
        for name, arguments, window in [("normal start", [], True),
                                        ("headless", ["--headless"], False),
                                        ("headless and minimized", ["--headless", "--minimized"], False)]:
            with self.subTest(name):
                host = self.host(*arguments, display=xvfb.display)
                self.serves_a_login(host)
                self.assertEqual('"Velmaris"' in xvfb.window_names(), window)
                host.stop()

    def test_headless_without_a_display_stops_in_order_on_a_signal(self):
        for name, arguments, stop in [("SIGTERM", ["--headless"], signal.SIGTERM),
                                      ("SIGINT", ["--headless"], signal.SIGINT),
                                      ("SIGTERM, minimized", ["--headless", "--minimized"], signal.SIGTERM)]:
            with self.subTest(name):
                host = self.host(*arguments)
                self.serves_a_login(host)
                host.process.send_signal(stop)
                self.assertEqual(host.process.wait(BOUND), 0)
                self.assertIn("FTP fermato", host.messages())
                host.stop()


if __name__ == "__main__":
    VELMARIS = os.path.abspath(sys.argv.pop(1))
    VERSION = sys.argv.pop(1)
    unittest.main()
