"""The Debian package as scripts/package.sh makes it from this source tree: its fields, its files,
its maintainer scripts, a second build giving the same bytes, lintian at --pedantic,
hardening-check on every program, desktop-file-validate, appstreamcli, the manual pages and the
user unit, then its program, unpacked into a temporary folder and started offscreen with a
temporary profile, serving a login.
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
    "etc/velmaris/ports",
    "usr/bin/velmaris",
    "usr/libexec/velmaris/velmaris-listen",
    "usr/lib/systemd/user/velmaris.service",
    "usr/share/velmaris/ding.wav",
    "usr/share/applications/velmaris.desktop",
    "usr/share/icons/hicolor/scalable/apps/velmaris.svg",
    "usr/share/icons/hicolor/16x16/apps/velmaris.png",
    "usr/share/icons/hicolor/48x48/apps/velmaris.png",
    "usr/share/icons/hicolor/256x256/apps/velmaris.png",
    "usr/share/metainfo/org.example.velmaris.metainfo.xml",
    "usr/share/man/man1/velmaris.1.gz",
    "usr/share/man/man5/velmaris.ini.5.gz",
    "usr/share/doc/velmaris/README.md.gz",
    "usr/share/doc/velmaris/README.Debian",
    "usr/share/doc/velmaris/NEWS.Debian.gz",
    "usr/share/doc/velmaris/copyright",
    "usr/share/doc/velmaris/changelog.gz",
    "usr/share/doc/velmaris/examples/Velmaris.ini",
]
PROGRAMS = ["usr/bin/velmaris", "usr/libexec/velmaris/velmaris-listen"]


def run(*command, **kwargs):
    return subprocess.run(command, capture_output=True, text=True, timeout=300, **kwargs)


def make_package(output):
    """Runs package.sh; returns the package's path (its last line)."""
    made = run("bash", os.path.join(SOURCE, "scripts", "package.sh"), output)
    if made.returncode != 0:
        raise AssertionError("package.sh failed:\n" + made.stderr[-5000:])
    return made.stdout.strip().splitlines()[-1]


class PackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.package = make_package(os.path.join(BUILD, "package"))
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
                        "libc6", "libqt6sql6-sqlite", "libcap2-bin", "adduser", "debconf"):
            self.assertIn(package, depends)
        # The debug symbols come as a package of their own, beside it.
        dbgsym = os.path.join(os.path.dirname(self.package), "velmaris-dbgsym_%s_amd64.deb" % VERSION)
        self.assertEqual(run("dpkg-deb", "-f", dbgsym, "Package").stdout.strip(), "velmaris-dbgsym")

    def test_files(self):
        listing = run("dpkg-deb", "-c", self.package).stdout.splitlines()
        entries = {line.split()[-1].lstrip("./"): line.split()[0] for line in listing}
        for path in EXPECTED_FILES:
            self.assertIn(path, entries)
        self.assertEqual(entries["usr/bin/velmaris"], "-rwxr-xr-x")
        # Nothing from the build or test tree, and nothing outside /usr but the ports list.
        self.assertEqual([p for p in entries if not p.startswith("usr/") and p.rstrip("/") not in ("", "etc", "etc/velmaris")],
                         ["etc/velmaris/ports"])
        self.assertEqual([p for p in entries if "tst_" in p or "bench" in p], [])

    def test_maintainer_scripts_give_the_capability_to_the_helper_only(self):
        control = tempfile.mkdtemp(prefix="velmaris-control-")
        self.addCleanup(shutil.rmtree, control, ignore_errors=True)
        self.assertEqual(run("dpkg-deb", "-e", self.package, control).returncode, 0)
        for script in ("config", "postinst", "postrm"):
            path = os.path.join(control, script)
            self.assertTrue(os.access(path, os.X_OK), script)
            self.assertEqual(run("sh", "-n", path).returncode, 0, script)
        with open(os.path.join(control, "postinst")) as f:
            postinst = f.read()
        self.assertEqual(re.findall(r'setcap (\S+) "?([^\s";]+)', postinst), [("cap_net_bind_service=ep", "$HELPER")])
        self.assertIn("HELPER=/usr/libexec/velmaris/velmaris-listen\n", postinst)
        with open(os.path.join(control, "conffiles")) as f:
            self.assertEqual(f.read().split(), ["/etc/velmaris/ports"])
        with open(os.path.join(control, "templates")) as f:
            templates = f.read()
        self.assertIn("Default: true", templates)
        self.assertIn("Description-it.UTF-8:", templates)

    def test_a_second_build_gives_the_same_packages(self):
        again = make_package(os.path.join(BUILD, "package-again"))
        for name in ("velmaris_%s_amd64.deb", "velmaris-dbgsym_%s_amd64.deb"):
            with self.subTest(name % VERSION):
                first = os.path.join(os.path.dirname(self.package), name % VERSION)
                second = os.path.join(os.path.dirname(again), name % VERSION)
                with open(first, "rb") as a, open(second, "rb") as b:
                    self.assertTrue(a.read() == b.read(), "%s and %s differ" % (first, second))

    def test_hardening_check_passes_on_every_program(self):
        # Without the control-flow check: Debian 12's C start-up files carry no CET note, so no
        # program linked here can.
        programs = [os.path.join(self.root, p) for p in PROGRAMS]
        checked = run("hardening-check", "--nocfprotection", *programs)
        self.assertEqual(checked.returncode, 0, checked.stdout)

    def test_user_unit_verifies(self):
        # The unit as installed, with its program where this test unpacked it.
        folder = tempfile.mkdtemp(prefix="velmaris-unit-")
        self.addCleanup(shutil.rmtree, folder, ignore_errors=True)
        with open(os.path.join(self.root, "usr/lib/systemd/user/velmaris.service")) as f:
            unit = f.read()
        self.assertIn("\nExecStart=/usr/bin/velmaris --headless\n", unit)
        with open(os.path.join(folder, "velmaris.service"), "w") as f:
            f.write(unit.replace("/usr/bin/velmaris", os.path.join(self.root, "usr/bin/velmaris")))
        verified = run("systemd-analyze", "verify", os.path.join(folder, "velmaris.service"),
                       env=dict(os.environ, MANPATH=os.path.join(self.root, "usr/share/man")))
        self.assertEqual((verified.returncode, verified.stderr), (0, ""))

    def test_lintian_pedantic_reports_nothing(self):
        changes = os.path.join(os.path.dirname(self.package), "velmaris_%s_amd64.changes" % VERSION)
        lintian = run("lintian", "--pedantic", "--display-info", changes)
        self.assertEqual((lintian.returncode, lintian.stdout), (0, ""))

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

    def test_manual_pages_render_without_warnings(self):
        pages = [
            ("man1/velmaris.1.gz", ("--headless", "--minimized", "ENVIRONMENT", "USERPROFILE", "TMPDIR",
                                    "velmaris.lock", "FtpCert.pem", "recupero/", "/etc/velmaris/ports",
                                    "velmaris-listen", "EXIT STATUS")),
            ("man5/velmaris.ini.5.gz", ("[General]", "FtpPort", "UsersPath", "[Messages]", "User0")),
        ]
        for page, expected in pages:
            with self.subTest(page):
                rendered = run("man", "--warnings", "-E", "UTF-8", "-l", os.path.join(self.root, "usr/share/man", page),
                               env=dict(os.environ, MANWIDTH="80"))
                self.assertEqual((rendered.returncode, rendered.stderr), (0, ""))
                text = re.sub(".\x08", "", rendered.stdout)  # without the overstruck bold and underline
                for word in expected:
                    self.assertIn(word, text)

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
            entry = f.read()
        self.assertIn('\nExec="%s"\n' % program, entry)
        self.assertIn("\nTryExec=%s\n" % program, entry)
        host.process.terminate()
        self.assertEqual(host.process.wait(BOUND), 0)


if __name__ == "__main__":
    BUILD = os.path.abspath(sys.argv.pop(1))
    VERSION = sys.argv.pop(1)
    unittest.main()
