"""Uploaded packets against the real host when the disk is not on its side: a folder flush the file
system refuses, a lock file that cannot be made, the host killed at each phase of an unpacking,
a disk that fills up, an inbox that cannot be written, an inbox of many thousand files.
Usage: test_unpacking.py <velmaris executable> <fault shim library> [unittest args]"""

import ftplib
import os
import shutil
import subprocess
import sys
import unittest

from velmaris_host import BOUND, VelmarisHost, zip_bytes

VELMARIS = None
SHIM = None

ALERT = ": Sincronizzazione errata"
EINVAL = 22
EIO = 5


def inbox_contents(host, code="A01"):
    folder = host.path(code, "inbox")
    found = {}
    for name in os.listdir(folder):
        with open(os.path.join(folder, name), "rb") as f:
            found[name] = f.read()
    return found


def staging_left(host, code="A01"):
    return [n for n in os.listdir(host.path(code)) if n.startswith(".scompattamento-")]


def shim(**faults):
    environment = {"LD_PRELOAD": SHIM, "ASAN_OPTIONS": os.environ.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0"}
    environment.update({"VELMARIS_FAULT_" + name: str(value) for name, value in faults.items()})
    return environment


def upload(host, packet, name="dati.zip", login="A01"):
    """The final reply to an upload, confirmed or refused, or what broke the connection off."""
    device = host.device(login)
    try:
        device.upload("/Temp/" + name, packet)
        return device.lastresp
    except (ftplib.Error, OSError, EOFError) as e:
        return str(e) or type(e).__name__
    finally:
        device.close()


class UnpackingTest(unittest.TestCase):
    def host(self, **arguments):
        host = VelmarisHost(VELMARIS, **arguments)
        self.addCleanup(host.stop)
        return host

    def test_a_packet_is_confirmed_once_whatever_fails_after_its_last_move(self):
        # fsync of a folder: EINVAL is a file system that keeps folders its own way (SMB/CIFS);
        # EIO a disk that does not confirm the write, found before the point of no return.
        for error, confirmed in ((EINVAL, True), (EIO, False)):
            with self.subTest(error=error):
                host = self.host(general={"ExpSinc": "1"})
                host.start(environment=shim(FSYNC_DIR=error, DENY_CREATE="LOCK.LCK"))
                ledger = []
                for n in range(4):
                    table = {"tabella_%d.txt" % n: b"riga %d\r\n" % n * 500}
                    ledger.append((upload(host, zip_bytes(table), "dati%d.zip" % n), table))
                arrived = inbox_contents(host)
                for reply, table in ledger:
                    name = next(iter(table))
                    # A packet heard as 226 is in the inbox, and one that is in the inbox was heard
                    # as 226: never refused after its files arrived.
                    self.assertEqual(reply.startswith("226"), name in arrived, (reply, name))
                    self.assertEqual(reply.startswith("226"), confirmed, reply)
                    if name in arrived:
                        self.assertEqual(arrived[name], table[name])
                self.assertEqual(os.listdir(host.path("A01", "temp")), [])
                self.assertEqual(staging_left(host), [])
                messages = host.messages()
                unsupported = [m for m in messages if "non scrive su disco le cartelle" in m]
                self.assertEqual(len(unsupported), 1 if confirmed else 0, unsupported)
                if confirmed:
                    # The lock file that could not be made is the operator's to see, every time.
                    self.assertEqual(len([m for m in messages if "LOCK.LCK" in m and m.startswith("Errore A01")]),
                                     4, messages)
                else:
                    self.assertEqual(len([m for m in messages if "non confermata" in m]), 4, messages)
                self.assertIn("A01" + ALERT, messages)
                host.stop()

    def test_the_start_after_a_kill_finishes_or_rolls_back_the_unpacking(self):
        old = {"t%03d.txt" % i: b"vecchio %d" % i for i in range(100)}
        old["altro.txt"] = b"non nel pacchetto"
        table = {"T%03d.txt" % i: b"nuovo %d\r\n" % i * 40 for i in range(300)}
        packet = zip_bytes({"/sdcard/OutBox/" + name: data for name, data in table.items()})
        # The first hundred replace files the inbox spells in lower case; those keep their spelling.
        whole = dict(old)
        whole.update({name if i >= 100 else name.lower(): data for i, (name, data) in enumerate(sorted(table.items()))})
        later = zip_bytes({"poi.txt": b"dopo"})
        phases = [
            # phase, kill after the n-th rename whose new path holds the text, inbox after the start,
            # its log line
            ("extracting", "50:/.scompattamento-", old, "interrotto prima dello spostamento"),
            ("moving", "150:/A01/inbox/", old, "interrotto di dati.zip annullato"),
            ("last move made", "300:/A01/inbox/", whole, "già completo"),
            ("moving, mailbox found only later", "150:/A01/inbox/", old, "interrotto di dati.zip annullato"),
        ]
        for phase, kill, recovered, line in phases:
            with self.subTest(phase=phase):
                host = self.host()
                for name, data in old.items():
                    host.put(host.path("A01", "inbox", name), data)
                host.start(environment=shim(KILL_AFTER_RENAME=kill))
                answer = upload(host, packet)
                self.assertFalse(answer and answer.startswith("226"), answer)
                host.process.wait(BOUND)
                self.assertEqual(host.process.returncode, -9)
                self.assertEqual(len(staging_left(host)), 1)

                aside = os.path.join(host.dir, "altrove")
                hidden = "later" in phase
                if hidden:
                    shutil.move(host.path("A01"), aside)
                host.start()
                if hidden:
                    # Found by the next unpacking of that mailbox instead.
                    shutil.move(aside, host.path("A01"))
                else:
                    host.wait_log(line)
                    self.assertEqual(inbox_contents(host), recovered)
                    self.assertEqual(staging_left(host), [])

                self.assertTrue(upload(host, later, "poi.zip").startswith("226"))
                host.wait_log(line)
                self.assertEqual(inbox_contents(host), dict(recovered, **{"poi.txt": b"dopo"}))
                self.assertEqual(staging_left(host), [])
                self.assertFalse(os.path.exists(host.path("A01", "recupero")))
                host.stop()

    def test_a_large_inbox_takes_a_packet_of_thousands(self):
        host = self.host()
        inbox = host.path("A01", "inbox")
        for i in range(12000):
            with open(os.path.join(inbox, "c%05d.txt" % i), "wb") as f:
                f.write(b"vecchio")
        # A thousand of the packet's files replace files the inbox spells in lower case.
        table = {"C%05d.TXT" % i: b"nuovo %d" % i for i in range(11000, 14000)}
        host.start()
        self.assertTrue(upload(host, zip_bytes(table)).startswith("226"))
        arrived = inbox_contents(host)
        self.assertEqual(len(arrived), 14000)
        self.assertEqual(arrived["c11000.txt"], b"nuovo 11000")
        self.assertEqual(arrived["C13999.TXT"], b"nuovo 13999")
        self.assertEqual(arrived["c10999.txt"], b"vecchio")
        self.assertEqual(staging_left(host), [])


class PassingCauseTest(unittest.TestCase):
    """Causes that pass are refused before the point of no return, so the device keeps its data and
    sends it again; needs root to mount file systems, skipped otherwise."""

    def setUp(self):
        self.host = VelmarisHost(VELMARIS)
        self.addCleanup(self.host.stop)
        self.mounts = []
        self.addCleanup(self.unmount_all)

    def mount(self, *arguments):
        if os.geteuid() != 0:
            self.skipTest("mounting needs root")
        result = subprocess.run(["mount", *arguments], capture_output=True, timeout=BOUND)
        if result.returncode != 0:
            self.skipTest("mounting is not allowed here: " + result.stderr.decode(errors="replace"))
        if "remount" not in arguments[-2]:
            self.mounts.append(arguments[-1])

    def unmount_all(self):
        for point in reversed(self.mounts):
            subprocess.run(["umount", "-l", point], timeout=BOUND)

    def assert_refused_whole(self, reply, code, why):
        host = self.host
        self.assertTrue(reply.startswith(code), reply)
        self.assertFalse(reply.startswith("226"), reply)
        host.wait_log(why)
        self.assertEqual(os.listdir(host.path("A01", "temp")), [])
        self.assertEqual(inbox_contents(host), {})
        self.assertEqual(staging_left(host), [])
        self.assertFalse(os.path.exists(host.path("A01", "recupero")))
        self.assertFalse(any(".ftpd-receiving" in m for m in host.messages()))

    def test_a_disk_that_fills_up(self):
        host = self.host
        mailbox = host.path("A01")
        self.mount("-t", "tmpfs", "-o", "size=100m", "tmpfs", mailbox)
        for sub in ("inbox", "outbox", "temp"):
            os.makedirs(os.path.join(mailbox, sub))
        host.start()
        packet = zip_bytes({"foto.db": os.urandom(12 * 1024 * 1024)})
        filler = os.path.join(mailbox, "riempitivo")
        # 12 MiB arrive, but 64 MiB and the packet's 12 must stay free after the unpacking.
        for filled, code, why in ((20, "452", "spazio insufficiente per scompattare dati.zip"),
                                  # The upload itself finds the disk full (the device may hear the
                                  # engine's 452 or see the data connection cut): what arrived
                                  # goes, as it takes the last free room.
                                  (95, "", "Ricezione dati.zip da A01 interrotta")):
            with self.subTest(filled=filled):
                with open(filler, "wb") as f:
                    f.write(b"\0" * (filled * 1024 * 1024))
                self.assert_refused_whole(upload(host, packet), code, why)
                os.remove(filler)
                self.assertTrue(upload(host, packet).startswith("226"))
                self.assertEqual(list(inbox_contents(host)), ["foto.db"])
                os.remove(host.path("A01", "inbox", "foto.db"))

    def test_an_inbox_that_cannot_be_written(self):
        host = self.host
        inbox = host.path("A01", "inbox")
        self.mount("--bind", inbox, inbox)
        self.mount("-o", "remount,bind,ro", inbox)
        host.start()
        packet = zip_bytes({"ordini.txt": b"ordini"})
        self.assert_refused_whole(upload(host, packet), "451", "impossibile scompattare dati.zip: la cartella %s non si può scrivere"
                                  % inbox)
        subprocess.run(["umount", inbox], check=True, timeout=BOUND)
        self.mounts.remove(inbox)
        self.assertTrue(upload(host, packet).startswith("226"))
        self.assertEqual(inbox_contents(host), {"ordini.txt": b"ordini"})


if __name__ == "__main__":
    SHIM = os.path.abspath(sys.argv.pop(2))
    VELMARIS = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
