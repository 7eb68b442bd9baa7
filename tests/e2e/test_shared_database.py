"""Users.mdb shared with the office's own programs, against the real host: another process holding
the file in each of SQLite's ways while devices work, agents written in clear by another program
while the host runs, a file that cannot be written, a disk that fills up under the database and the
mailboxes. Usage: test_shared_database.py <velmaris executable> [unittest args]

The cases on a small or read-only file system run in a mount namespace of their own (unshare), so
they need no privilege; where that is not available they are skipped."""

import ftplib
import os
import shutil
import sqlite3
import subprocess
import sys
import time
import unittest

from velmaris_host import BOUND, VelmarisHost, password_hash, run_tests, wait_until, zip_bytes

VELMARIS = None
# How long a holder keeps its lock at most; the devices' work during a hold takes far less.
HOLD = 25

HOLDER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "agents", "hold_sqlite_lock.py")


class Holder:
    """Another program holding Users.mdb: 'read' (a read transaction), 'write' (a write transaction
    with a change of its own) or 'exclusive', until released or HOLD seconds have passed."""

    def __init__(self, path, kind, first=None):
        """first: a statement committed just before the lock is taken."""
        self.process = subprocess.Popen([sys.executable, HOLDER, path, kind, str(HOLD), *([first] if first else [])],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        line = self.process.stdout.readline().strip()
        if line != "held":
            raise AssertionError("the holder did not take its lock: %r" % line)

    def release(self):
        """True when the lock was still held, i.e. everything before came while it was held."""
        self.process.stdin.write("\n")
        self.process.stdin.flush()
        answer = self.process.stdout.readline().strip()
        self.process.stdin.close()
        self.process.stdout.close()
        self.process.wait(BOUND)
        return answer == "released"


def rows(path, statement):
    db = sqlite3.connect(path)
    try:
        return db.execute(statement).fetchall()
    finally:
        db.close()


def history(path):
    return {row[0]: row[1:] for row in rows(
        path, "SELECT Agente, LastLogin, LastSentName, LastReceivedName, Outcome FROM AgentHistory")}


class HostTest(unittest.TestCase):
    def host(self, **kwargs):
        host = VelmarisHost(VELMARIS, **kwargs)
        self.addCleanup(host.stop)
        return host

    def database(self, host):
        return os.path.join(host.database_folder, "Users.mdb")

    def assertUnavailable(self, host, login, password):
        """Answered as a failure of the service, more times than the lockout allows: none of
        those refusals may count toward it."""
        for _ in range(6):
            device = host.device()
            with self.assertRaises(ftplib.error_temp) as refused:
                device.login(login, password)
            self.assertTrue(str(refused.exception).startswith("421"), refused.exception)
            device.close()


class SharedDatabaseTest(HostTest):
    # One test per kind of lock, each waiting out the host's own wait for the file, so that they
    # can run side by side.
    def test_devices_are_served_while_another_program_holds_a_read_lock(self):
        self.served_while_held("read")

    def test_devices_are_served_while_another_program_holds_a_write_lock(self):
        self.served_while_held("write")

    def test_devices_are_served_while_another_program_holds_an_exclusive_lock(self):
        self.served_while_held("exclusive")

    def served_while_held(self, kind):
        host = self.host(agents=[("A01", "Segreta", ""), ("B02", "Altra", "")])
        host.put(host.path("A01", "outbox", "listino.txt"), b"prezzi")
        host.start()
        # A first session before the lock, so its history is on its way meanwhile.
        host.device("B02", "Altra").quit()
        holder = Holder(self.database(host), kind)
        try:
            device = host.device("A01")
            device.voidcmd("NOOP")
            self.assertEqual(device.download("/Temp/pktPC.zip")[:2], b"PK")
            device.upload("/Temp/dati.zip", zip_bytes({"ordini.txt": b"ordine 1"}))
            device.voidcmd("NOOP")
            device.quit()
            host.wait_log("Disconnesso A01")
            # A wrong password is still a wrong password when the copy is current.
            wrong = host.device()
            with self.assertRaises(ftplib.error_perm):
                wrong.login("B02", "sbagliata")
            wrong.close()
            host.wait_log("Password errata")
            # Held past the host's own wait for it: the history's writes are refused,
            # kept and tried again, and the host is closed with some still to store.
            host.wait_log("Storico degli agenti non salvato")
            late = host.device("A01")
            late.upload("/Temp/dati2.zip", zip_bytes({"ordini2.txt": b"ordine 2"}))
            late.quit()
            host.wait_log("Scompattamento dati2.zip")
        finally:
            held = holder.release()
        self.assertTrue(held, "the devices were answered only once the lock had gone")
        self.assertTrue(os.path.exists(host.path("A01", "inbox", "ordini.txt")))
        host.stop_host()
        self.assertEqual(host.process.returncode, 0)
        self.assertTrue(any("Storico degli agenti salvato di nuovo" in m for m in host.messages()))
        stored = history(self.database(host))
        login, sent, received, outcome = stored["A01"]
        self.assertTrue(login)
        self.assertEqual((sent, received, outcome), ("pktPC.zip", "dati2.zip", "OK"))
        self.assertEqual(stored["B02"][3], "Password errata")
        names = dict(rows(self.database(host), "SELECT Agente, Nome FROM Users"))
        expected = "scritto dall'ufficio" if kind == "write" else "Agente B02"
        self.assertEqual(names["B02"], expected)

    def test_an_agent_the_file_cannot_show_yet_is_a_failure_of_the_service(self):
        host = self.host(agents=[("A01", "Segreta", "")])
        os.makedirs(host.path("C03"))
        host.start()
        host.device("A01").quit()
        # Added by the office, which then locks the file before the host could read it again.
        holder = Holder(self.database(host), "exclusive",
                        "INSERT INTO Users VALUES ('C03', 'Nuova', 'Agente C03', '')")
        try:
            self.assertUnavailable(host, "C03", "Nuova")
            host.wait_log("Login di C03 rifiutato: database degli agenti non leggibile")
        finally:
            self.assertTrue(holder.release())

        def logs_in():
            # Told to try again later, as a device does, until the file has been read again.
            device = host.device()
            try:
                device.login("C03", "Nuova")
                device.quit()
                return True
            except ftplib.error_temp:
                device.close()
                return False
        wait_until(logs_in, "C03 to log in once the file is free")
        self.assertNotIn("Agente non trovato", host.messages())

    def test_agents_the_office_writes_in_clear_work_at_once(self):
        host = self.host(agents=[("A01", "Segreta", "")])
        host.start()
        host.device("A01").quit()
        # The office adds an agent and resets a password, in clear, while the host runs. The new
        # agent's mailbox has none of its folders yet.
        os.makedirs(host.path("C03"))
        db = sqlite3.connect(self.database(host))
        db.execute("INSERT INTO Users VALUES ('C03', 'Nuova', 'Agente C03', '')")
        db.execute("UPDATE Users SET Password = 'Cambiata' WHERE Agente = 'A01'")
        db.commit()
        db.close()

        host.device("C03", "nuova").quit()  # letters compared without regard to case
        self.assertTrue(os.path.isdir(host.path("C03", "temp")))
        self.assertTrue(os.path.isdir(host.path("C03", "outbox")))
        wrong = host.device()
        with self.assertRaises(ftplib.error_perm):
            wrong.login("A01", "Segreta")
        wrong.close()
        host.device("A01", "Cambiata").quit()
        # Hashed once they have worked, and working hashed.
        wait_until(lambda: all(p.startswith("pbkdf2-sha256$") for (p,) in rows(
            self.database(host), "SELECT Password FROM Users")), "the clear passwords to be hashed")
        host.device("C03", "Nuova").quit()
        host.device("A01", "Cambiata").quit()


def namespaced():
    """Whether this process may mount file systems (in a mount namespace of its own)."""
    return os.environ.get("VELMARIS_TEST_NAMESPACE") == "1"


def mount(*arguments):
    subprocess.run(["mount", *arguments], check=True)


def fill(folder):
    """Fills the file system of folder; returns the filler's path."""
    filler = os.path.join(folder, "filler")
    with open(filler, "wb", buffering=0) as f:
        try:
            while True:
                f.write(b"\0" * 4096)
        except OSError:
            pass
    return filler


@unittest.skipUnless(namespaced(), "no mount namespace (unshare) here")
class ConstrainedFileSystemTest(HostTest):
    def small_file_system(self, folder, size):
        os.makedirs(folder, exist_ok=True)
        mount("-t", "tmpfs", "-o", "size=%s" % size, "tmpfs", folder)
        self.addCleanup(subprocess.run, ["umount", "-l", folder])

    def test_read_only_file_with_clear_passwords_is_served_as_it_is(self):
        host = self.host(agents=[])
        folder = os.path.join(host.dir, "readonly")
        self.small_file_system(folder, "1m")
        path = os.path.join(folder, "Users.mdb")
        db = sqlite3.connect(path)
        db.execute("CREATE TABLE Users (Agente TEXT, Password TEXT, Nome TEXT, Flags TEXT)")
        db.execute("INSERT INTO Users VALUES ('A01', 'Segreta', 'Agente A01', '')")
        db.commit()
        db.close()
        for sub in ("inbox", "outbox", "temp"):
            os.makedirs(host.path("A01", sub))
        with open(path, "rb") as f:
            before = f.read()
        mount("-o", "remount,ro", folder)
        host.settings["DBPath"] = folder
        host.write_settings()
        host.start()

        device = host.device("A01", "SEGRETA")
        device.upload("/Temp/dati.zip", zip_bytes({"ordini.txt": b"ordine 1"}))
        device.quit()
        wrong = host.device()
        with self.assertRaises(ftplib.error_perm):
            wrong.login("A01", "sbagliata")
        wrong.close()
        host.wait_log("Password errata")
        host.stop_host()
        self.assertEqual(len([m for m in host.messages() if "non si può scrivere" in m and path in m]), 1)
        self.assertTrue(os.path.exists(host.path("A01", "inbox", "ordini.txt")))
        with open(path, "rb") as f:
            self.assertEqual(f.read(), before)

    def test_a_start_on_a_full_disk_keeps_the_history_until_there_is_room(self):
        host = self.host(agents=[("A01", "Segreta", "")])
        small = os.path.join(host.dir, "small")
        self.small_file_system(small, "1m")
        shutil.move(self.database(host), os.path.join(small, "Users.mdb"))
        host.database_folder = small
        host.settings["DBPath"] = small
        host.write_settings()
        filler = fill(small)
        host.start()
        host.device("A01").quit()
        host.wait_log("Storico degli agenti non salvato")
        self.assertFalse(any("non si può scrivere" in m for m in host.messages()))
        os.remove(filler)
        host.wait_log("Storico degli agenti salvato di nuovo")
        host.stop_host()
        self.assertTrue(history(self.database(host))["A01"][0])

    def test_a_full_disk_is_a_failure_of_the_service_and_loses_nothing(self):
        host = self.host(agents=[("A01", "Segreta", "")])
        host.put(host.path("A01", "outbox", "listino.txt"), os.urandom(64 * 1024))
        # Database and mailboxes on one small file system.
        small = os.path.join(host.dir, "small")
        self.small_file_system(small, "2m")
        shutil.move(self.database(host), os.path.join(small, "Users.mdb"))
        shutil.move(host.users, os.path.join(small, "Users"))
        host.users = os.path.join(small, "Users")
        host.database_folder = small
        host.settings.update({"DBPath": small, "UsersPath": host.users})
        host.write_settings()
        host.start()
        host.device("A01").quit()
        host.wait_log("Disconnesso A01")

        os.remove(host.path("A01", "temp", "pktPC.zip"))  # left by the login before
        filler = fill(small)
        self.assertUnavailable(host, "A01", "Segreta")
        host.wait_log("Storico degli agenti non salvato")
        self.assertEqual(len([m for m in host.messages() if "Storico degli agenti non salvato" in m]), 1)
        os.remove(filler)

        device = host.device("A01")
        self.assertEqual(device.download("/Temp/pktPC.zip")[:2], b"PK")
        device.quit()
        host.wait_log("Storico degli agenti salvato di nuovo")
        host.stop_host()
        login, sent, _, outcome = history(self.database(host))["A01"]
        self.assertTrue(login)
        self.assertEqual((sent, outcome), ("pktPC.zip", "OK"))
        self.assertTrue(any("Login di A01 rifiutato" in m for m in host.messages()))


if __name__ == "__main__":
    VELMARIS = os.path.abspath(sys.argv.pop(1))
    if not namespaced() and shutil.which("unshare"):
        # Again in a user and mount namespace of its own, where small file systems can be mounted.
        env = dict(os.environ, VELMARIS_TEST_NAMESPACE="1")
        probe = subprocess.run(["unshare", "-rm", "true"], capture_output=True)
        if probe.returncode == 0:
            os.execvpe("unshare", ["unshare", "-rm", sys.executable, os.path.abspath(__file__), VELMARIS,
                                   *sys.argv[1:]], env)
    run_tests()
