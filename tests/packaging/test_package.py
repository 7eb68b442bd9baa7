"""The Debian package as scripts/package.sh makes it from this build: its fields, its files, its
post-installation step, lintian, desktop-file-validate and appstreamcli on it, then its program,
unpacked into a temporary folder and started offscreen with a temporary profile, serving a login.
Usage: test_package.py <build folder> <version> [unittest args]"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from velmaris_host import BOUND, VelmarisHost  # noqa: E402

SOURCE = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
BUILD = None
VERSION = None

EXPECTED_FILES = [
    "usr/bin/velmaris",
    "usr/share/velmaris/ding.wav",
    "usr/share/applications/velmaris.desktop",
    "usr/share/icons/hicolor/scalable/apps/velmaris.svg",
    "usr/share/icons/hicolor/16x16/apps/velmaris.png",
    "usr/share/icons/hicolor/48x48/apps/velmaris.png",
    "usr/share/icons/hicolor/256x256/apps/velmaris.png",
    "usr/share/metainfo/org.example.velmaris.metainfo.xml",
    "usr/share/man/man1/velmaris.1.gz",
    "usr/share/doc/velmaris/README.md",
    "usr/share/doc/velmaris/LICENSE",
    "usr/share/doc/velmaris/copyright",
    "usr/share/doc/velmaris/changelog.gz",
]


def run(*command, **kwargs):
    return subprocess.run(command, capture_output=True, text=True, timeout=300, **kwargs)


class PackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        made = run("bash", os.path.join(SOURCE, "scripts", "package.sh"), BUILD)
        if made.returncode != 0:
            raise AssertionError("package.sh failed:\n" + made.stderr)
        cls.package = made.stdout.strip().splitlines()[-1]
        cls.root = tempfile.mkdtemp(prefix="velmaris-deb-")
        extracted = run("dpkg-deb", "-x", cls.package, cls.root)
        if extracted.returncode != 0:
            raise AssertionError(extracted.stderr)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, ignore_errors=True)

    def field(self, name):
        return run("dpkg-deb", "-f", self.package, name).stdout.strip()

    def test_name_and_fields(self):
        self.assertEqual(os.path.basename(self.package), "velmaris_%s_amd64.deb" % VERSION)
        self.assertEqual(self.field("Package"), "velmaris")
        self.assertEqual(self.field("Version"), VERSION)
        self.assertRegex(self.field("Maintainer"), r"^[^<>]+ <[^@<>]+@[^@<>]+>$")
        self.assertTrue(self.field("Description").startswith("data exchange"))
        depends = [d.split()[0] for d in self.field("Depends").split(", ")]
        # Worked out from the linked libraries, plus what the scripts and plug-ins need.
        for package in ("libqt6core6", "libqt6widgets6", "libqt6multimedia6", "libzip4", "libssl3",
                        "libc6", "libqt6sql6-sqlite", "libcap2-bin"):
            self.assertIn(package, depends)

    def test_files(self):
        listing = run("dpkg-deb", "-c", self.package).stdout.splitlines()
        entries = {line.split()[-1].lstrip("./"): line.split()[0] for line in listing}
        for path in EXPECTED_FILES:
            self.assertIn(path, entries)
        self.assertEqual(entries["usr/bin/velmaris"], "-rwxr-xr-x")
        # Nothing from the build or test tree, and no folder outside /usr.
        self.assertEqual([p for p in entries if not p.startswith("usr/")], [])
        self.assertEqual([p for p in entries if "tst_" in p or "bench" in p], [])

    def test_post_installation_gives_the_port_21_capability(self):
        control = tempfile.mkdtemp(prefix="velmaris-control-")
        self.addCleanup(shutil.rmtree, control, ignore_errors=True)
        self.assertEqual(run("dpkg-deb", "-e", self.package, control).returncode, 0)
        postinst = os.path.join(control, "postinst")
        with open(postinst) as f:
            script = f.read()
        self.assertIn("setcap cap_net_bind_service=+ep /usr/bin/velmaris", script)
        self.assertTrue(os.access(postinst, os.X_OK))
        self.assertEqual(run("sh", "-n", postinst).returncode, 0)
        # Only the post-installation step: removal is dpkg's own, so nothing is left behind.
        self.assertEqual(sorted(os.listdir(control)), ["control", "md5sums", "postinst"])

    def test_lintian_reports_no_error(self):
        lintian = run("lintian", "--fail-on", "error", self.package)
        self.assertEqual(lintian.returncode, 0, lintian.stdout + lintian.stderr)
        self.assertNotRegex(lintian.stdout, r"(?m)^E: ")

    def test_desktop_entry_and_metadata_validate(self):
        desktop = run("desktop-file-validate",
                      os.path.join(self.root, "usr/share/applications/velmaris.desktop"))
        self.assertEqual((desktop.returncode, desktop.stdout), (0, ""))
        metainfo = os.path.join(self.root, "usr/share/metainfo/org.example.velmaris.metainfo.xml")
        appstream = run("appstreamcli", "validate", "--no-net", metainfo)
        self.assertEqual(appstream.returncode, 0, appstream.stdout + appstream.stderr)
        with open(metainfo) as f:
            text = f.read()
        self.assertIn("<metadata_license>CC0-1.0</metadata_license>", text)
        self.assertIn("<project_license>GPL-3.0-or-later</project_license>", text)
        self.assertIn('<release version="%s"' % VERSION, text)
        self.assertRegex(text, r"<screenshot type=\"default\">\s*<caption>[^<]+</caption>\s*<image>https://")

    def test_manual_page_renders_without_warnings(self):
        page = os.path.join(self.root, "usr/share/man/man1/velmaris.1.gz")
        rendered = run("man", "--warnings", "-E", "UTF-8", "-l", page, env=dict(os.environ, MANWIDTH="80"))
        self.assertEqual((rendered.returncode, rendered.stderr), (0, ""))
        text = re.sub(".\x08", "", rendered.stdout)  # without the overstruck bold and underline
        for expected in ("--headless", "--minimized", "cap_net_bind_service", "Velmaris.ini", "EXIT STATUS"):
            self.assertIn(expected, text)

    def test_unpacked_program_serves_a_login_from_the_per_user_folder(self):
        program = os.path.join(self.root, "usr", "bin", "velmaris")
        self.assertEqual(run(program, "--version").stdout, "velmaris %s\n" % VERSION)
        host = VelmarisHost(program, general={"Startup": "1"}, installed=True)
        self.addCleanup(host.stop)
        host.start()
        device = host.device("A01")
        self.assertEqual(device.pwd(), "/")
        self.assertIn("inbox", device.nlst())
        device.quit()
        host.wait_log("Autenticato A01")
        # Even a host that could write there (root) keeps its log and files out of /usr/bin.
        self.assertEqual(os.listdir(os.path.dirname(program)), ["velmaris"])
        self.assertTrue(os.path.isdir(os.path.join(host.prog, "Users", "Images")))
        # "Avvia con Windows" starts the installed program.
        with open(os.path.join(host.home, ".config", "autostart", "velmaris.desktop")) as f:
            self.assertIn('Exec="%s"\n' % program, f.read())
        host.process.terminate()
        self.assertEqual(host.process.wait(BOUND), 0)


if __name__ == "__main__":
    BUILD = os.path.abspath(sys.argv.pop(1))
    VERSION = sys.argv.pop(1)
    unittest.main()
