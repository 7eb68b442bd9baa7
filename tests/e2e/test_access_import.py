"""An agents database brought from the old host (an Access file named Users.mdb) on the real host's
first start: the store it becomes, the devices' old passwords, the original kept beside it, the
rows that cannot be agents, a start killed in the middle of the import.
Usage: test_access_import.py <velmaris executable> [unittest args]"""

import ftplib
import os
import signal
import sqlite3
import subprocess
import sys
import time
import unittest

from velmaris_host import BOUND, VelmarisHost, run_tests

VELMARIS = None
DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "access")


def read(path):
    with open(path, "rb") as f:
        return f.read()


def headless_environment(host):
    """The host's profile for a start run here rather than through VelmarisHost.start."""
    return dict(os.environ, HOME=host.home, XDG_RUNTIME_DIR=host.runtime, QT_QPA_PLATFORM="offscreen",
                XDG_CONFIG_HOME=os.path.join(host.home, ".config"))


class AccessHost(VelmarisHost):
    def __init__(self, fixture):
        super().__init__(VELMARIS, agents=[])
        self.store = os.path.join(self.database_folder, "Users.mdb")
        self.original = read(os.path.join(DATA, fixture))
        with open(self.store, "wb") as f:
            f.write(self.original)

    def make_agents(self, agents, mailboxes=True):
        pass  # the Access file is the agents database

    def rows(self, statement):
        db = sqlite3.connect(self.store)
        try:
            return db.execute(statement).fetchall()
        finally:
            db.close()

    def start_killed(self, delay):
        """Starts the host without a window and kills it (SIGKILL) after delay seconds."""
        process = subprocess.Popen([self.exe, "--headless"], cwd=self.dir, env=headless_environment(self),
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(delay)
        process.send_signal(signal.SIGKILL)
        process.wait(BOUND)

    def kept_path(self, name="Users-Access.mdb"):
        return os.path.join(self.database_folder, name)


class Import(unittest.TestCase):
    def host(self, fixture):
        host = AccessHost(fixture)
        self.addCleanup(host.stop)
        return host

    def login(self, host, code, password):
        device = host.device()
        try:
            device.login(code, password)
            return True
        except ftplib.error_perm:
            return False
        finally:
            device.close()

    def test_each_format_serves_the_old_passwords(self):
        for fixture, agents, count in (("Users-2000.mdb", [("A01", "Pw37x1"), ("A09", "Pw333x9")], 12),
                                       ("Users-2003-noflags.mdb", [("B06", "Pw222x6")], 6),
                                       ("Users-2007.accdb", [("C08", "Pw296x8")], 8)):
            with self.subTest(fixture):
                host = self.host(fixture)
                host.start()
                host.wait_log("Importato il database Access")
                line = [m for m in host.messages() if "Importato il database Access" in m][0]
                self.assertIn("%d agenti" % count, line)
                self.assertIn(host.kept_path(), line)
                for code, password in agents:
                    self.assertTrue(self.login(host, code, password), code)
                    self.assertTrue(self.login(host, code.lower(), password.upper()), code)
                    self.assertFalse(self.login(host, code, "sbagliata"), code)
                self.assertEqual(read(host.kept_path()), host.original)
                with open(host.store, "rb") as f:
                    self.assertTrue(f.read(16).startswith(b"SQLite format 3"))
                names = [r[1] for r in host.rows("PRAGMA table_info(Users)")]
                self.assertEqual(names[:3], ["Agente", "Password", "Nome"])
                self.assertIn("Flags", names)
                self.assertIn(("Agente",), host.rows("SELECT name FROM sqlite_master WHERE type='index'"))
                for code, password in agents:
                    stored = host.rows("SELECT Password FROM Users WHERE Agente='%s'" % code)[0][0]
                    self.assertTrue(stored.startswith("pbkdf2-sha256$"), stored)
                self.assertNotIn(agents[0][1].encode(), read(host.store))
                for code, _ in agents:
                    for sub in ("inbox", "outbox", "temp"):
                        self.assertTrue(os.path.isdir(host.path(code, sub)), (code, sub))
                host.stop_host()
                # A second start finds the store and imports nothing.
                logged = len(host.log())
                host.start()
                self.assertFalse(any("Importato" in m for m in host.messages()[logged:]))
                self.assertEqual(read(host.kept_path()), host.original)
                self.assertFalse(os.path.exists(host.kept_path("Users-Access-2.mdb")))

    def test_columns_keep_their_values_and_types(self):
        host = self.host("Users-2000.mdb")
        host.start()
        host.wait_log("Importato il database Access")
        types = {r[1]: r[2] for r in host.rows("PRAGMA table_info(Users)")}
        self.assertEqual([r[1] for r in host.rows("PRAGMA table_info(Users)")],
                         ["Agente", "Password", "Nome", "Telefono", "Zona", "Attivo", "Inizio", "Provvigione",
                          "Visite", "Note", "Flags"])
        self.assertEqual(types["Attivo"], "BOOLEAN")
        self.assertEqual(types["Note"], "LONGTEXT")
        rows = {r[0]: r[1:] for r in host.rows(
            "SELECT Agente, Nome, Attivo, typeof(Attivo), Inizio, Provvigione, typeof(Provvigione), Visite,"
            " typeof(Visite), Note FROM Users")}
        self.assertEqual(rows["A01"][:7], ("Luca Esposito", 1, "integer", "2001-02-02", 2.75, "real", 11))
        self.assertEqual(rows["A03"][1], 0)
        self.assertEqual(rows["A02"][0], "Niccolò Esposito")
        self.assertEqual(rows["A09"][0], "Elena Ferrà")
        self.assertEqual(rows["A06"][0], "Matteo D'Angelo")
        self.assertIsNone(rows["A04"][3])  # no date
        self.assertIsNone(rows["A06"][4])  # no number
        self.assertEqual(rows["A07"][8], 'Cliente "storico", sconto; riga 1\r\nriga 2')
        self.assertEqual(len(rows), 12)

    def test_rows_that_cannot_be_agents_are_named(self):
        host = self.host("Users-difficult-rows.mdb")
        host.start()
        host.wait_log("Importato il database Access")
        self.assertEqual([r[0] for r in host.rows("SELECT Agente FROM Users ORDER BY rowid")], ["D01", "D03", "D04"])
        refused = [m for m in host.messages() if "non importata" in m]
        self.assertEqual(len(refused), 5, refused)
        for number, text in ((2, '"d01", Nome "Stesso codice in minuscolo"'), (3, "Codice vuoto"),
                             (4, "Codice nullo"), (5, '"D/02"'), (7, '".."')):
            self.assertTrue(any(("riga %d " % number) in m and text in m for m in refused), (number, refused))
        self.assertEqual(sum("righe del database Access non sono state importate" in m for m in host.messages()), 1)
        self.assertTrue(self.login(host, "D01", "uno"))
        self.assertFalse(self.login(host, "D01", "doppio"))
        self.assertFalse(self.login(host, "D04", ""))
        self.assertFalse(os.path.exists(os.path.join(host.users, "D")))

    def test_unreadable_access_file_is_left_as_it_is(self):
        good = read(os.path.join(DATA, "Users-2000.mdb"))
        for name, data in (("cut short", good[:8192]), ("damaged catalog", good[:4096] + b"\xff" * (len(good) - 4096))):
            with self.subTest(name):
                host = self.host("Users-2000.mdb")
                with open(host.store, "wb") as f:
                    f.write(data)
                host.process = None
                with self.assertRaises(AssertionError):
                    host.start("--headless")
                self.assertTrue(any("non si può importare" in m and host.store in m for m in host.messages()),
                                host.messages())
                self.assertEqual(read(host.store), data)
                self.assertFalse(os.path.exists(host.kept_path()))

    def test_a_killed_import_leaves_the_access_file_or_the_finished_store(self):
        # Killed at times spread over the start (the import takes a few tens of milliseconds after
        # some 60 ms of start-up here, longer under the sanitizers): each next start must find a
        # whole state.
        for attempt in range(24):
            with self.subTest(attempt=attempt):
                host = self.host("Users-2000.mdb")
                host.process = None
                host.start_killed(attempt * 0.015)
                present = os.listdir(host.database_folder)
                store = read(host.store)
                if store.startswith(b"SQLite format 3"):
                    self.assertEqual(read(host.kept_path()), host.original)
                    self.assertEqual(len(host.rows("SELECT * FROM Users")), 12)
                else:
                    self.assertEqual(store, host.original, present)
                host.start()
                self.assertEqual(len(host.rows("SELECT * FROM Users")), 12)
                self.assertEqual(read(host.kept_path()), host.original)
                self.assertFalse(os.path.exists(host.kept_path("Users-Access-2.mdb")))
                self.assertTrue(self.login(host, "A12", "Pw444x12"))
                host.stop()


class WindowsSettings(unittest.TestCase):
    def test_a_windows_path_stops_the_start_and_creates_nothing(self):
        for key, value in (("UsersPath", "D:\\Velmaris\\Users"), ("DBPath", "\\\\server\\share\\Velmaris"),
                           ("RunFilePath", "C:/Office/import.exe")):
            with self.subTest(key):
                host = VelmarisHost(VELMARIS, general={key: value})
                self.addCleanup(host.stop)
                before = sorted(os.listdir(host.dir))
                done = subprocess.run([host.exe, "--headless"], cwd=host.dir, env=headless_environment(host),
                                      capture_output=True, text=True, timeout=BOUND)
                self.assertEqual(done.returncode, 1, done.stderr)
                self.assertIn("%s=%s" % (key, value), done.stderr)
                self.assertIn("percorsi di Windows", done.stderr)
                self.assertEqual(sorted(os.listdir(host.dir)), before)
                self.assertEqual(sorted(os.listdir(host.prog)), ["Velmaris.txt", "velmaris"])


if __name__ == "__main__":
    VELMARIS = sys.argv.pop(1)
    run_tests()
