"""scripts/install-deps.sh's groups: what the run command installs holds none of the programs that
only the tests, the package or the benchmarks need (servers such as vsftpd, clients, checkers),
neither by name nor pulled in by a dependency (apt's own resolution, simulated as on a machine
with nothing installed); and every group holds the run group. Usage: test_install_groups.py [unittest args]"""

import os
import subprocess
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "install-deps.sh")


def group(name):
    listed = subprocess.run(["bash", SCRIPT, "--list", name], capture_output=True, text=True, timeout=60, check=True)
    return set(listed.stdout.split())


class InstallGroupsTest(unittest.TestCase):
    def test_every_group_holds_the_run_group(self):
        run = group("run")
        self.assertIn("qt6-base-dev", run)
        for name in ("package", "test", "bench"):
            with self.subTest(name):
                self.assertLessEqual(run, group(name))

    def test_run_group_pulls_in_no_test_package_or_benchmark_peer(self):
        run = group("run")
        # Libraries and the interpreter are shared with what the build itself pulls in.
        others = {p for p in (group("test") | group("package") | group("bench")) - run
                  if not p.startswith(("lib", "python3"))}
        self.assertLessEqual({"vsftpd", "lintian", "curl", "xvfb"}, others)
        with tempfile.NamedTemporaryFile() as nothing_installed:
            simulated = subprocess.run(
                ["apt-get", "-s", "install", "--no-install-recommends",
                 "-o", "Dir::State::status=" + nothing_installed.name, *sorted(run)],
                capture_output=True, text=True, timeout=120)
        if simulated.returncode != 0:
            self.skipTest("apt cannot resolve here: " + simulated.stderr.strip()[-300:])
        installed = {line.split()[1] for line in simulated.stdout.splitlines() if line.startswith("Inst ")}
        self.assertLessEqual(run, installed)
        self.assertEqual(installed & others, set())


if __name__ == "__main__":
    unittest.main(verbosity=2)
