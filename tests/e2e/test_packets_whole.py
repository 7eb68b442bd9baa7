"""Uploaded packets against the real host: a packet reaches the inbox whole or not at all, and
the most compressible valid packets are unpacked, with several devices at once.
Usage: test_packets_whole.py <velmaris executable> [unittest args]"""

import ftplib
import hashlib
import os
import subprocess
import sys
import tempfile
import threading
import unittest

from velmaris_host import BOUND, VelmarisHost, recorded, wait_until, zip_bytes

VELMARIS = None

ALERT = ": Sincronizzazione errata"


def folder_contents(folder):
    """Every file under folder with its bytes, and every subfolder, by relative path."""
    found = {}
    for root, dirs, files in os.walk(folder):
        for d in dirs:
            found[os.path.relpath(os.path.join(root, d), folder) + "/"] = None
        for f in files:
            with open(os.path.join(root, f), "rb") as handle:
                found[os.path.relpath(os.path.join(root, f), folder)] = handle.read()
    return found


def upload_all(host, uploads):
    """Each (login, password, name, packet) uploaded by a device of its own, all at once; answers
    the final reply of each, in order, refusals included."""
    replies = [None] * len(uploads)

    def one(i, login, password, name, packet):
        device = host.device(login, password)
        try:
            device.upload("/Temp/" + name, packet)
            replies[i] = device.lastresp
        except ftplib.Error as e:
            replies[i] = str(e)
        finally:
            device.quit()

    threads = [threading.Thread(target=one, args=(i,) + tuple(u)) for i, u in enumerate(uploads)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(BOUND * 2)
    return replies


def info_zip(entries):
    """A packet made by Info-ZIP's zip from {name: bytes}, as a device's own zip tool would."""
    with tempfile.TemporaryDirectory() as work:
        for name, data in entries.items():
            with open(os.path.join(work, name), "wb") as f:
                f.write(data)
        subprocess.run(["zip", "-q", "packet.zip"] + sorted(entries), cwd=work, check=True, timeout=BOUND)
        with open(os.path.join(work, "packet.zip"), "rb") as f:
            return f.read()


class PacketsWholeTest(unittest.TestCase):
    def host(self, agents):
        host = VelmarisHost(VELMARIS, agents=agents)
        self.addCleanup(host.stop)
        return host.start()

    def test_packet_that_cannot_be_unpacked_whole_is_refused_and_leaves_the_inbox_as_it_was(self):
        host = self.host([("A01", "Segreta", ""), ("B02", "Altra", "")])
        # A folder stands where the packet's last file must go; the first one replaces an old file.
        host.put(host.path("A01", "inbox", "a_ordini.txt"), b"ordini di ieri")
        host.put(host.path("A01", "inbox", "non_importato.txt"), b"in attesa")
        os.makedirs(host.path("A01", "inbox", "z_clienti.txt"))
        before = folder_contents(host.path("A01", "inbox"))
        blocked = zip_bytes({"a_ordini.txt": b"ordini di oggi", "m_incassi.txt": b"incassi",
                             "z_clienti.txt": b"clienti"})
        whole = zip_bytes({"ordini.txt": b"ordini di B02"})

        replies = upload_all(host, [("A01", "Segreta", "dati.zip", blocked),
                                    ("B02", "Altra", "dati.zip", whole)])
        # The folder in the way is the operator's to move: the device keeps its data meanwhile and
        # sends it again later, so the packet is not kept in recupero/ either.
        self.assertTrue(replies[0] and replies[0].startswith("451"), replies)
        self.assertTrue(replies[1] and replies[1].startswith("226"), replies)
        host.wait_log("A01" + ALERT)

        self.assertEqual(folder_contents(host.path("A01", "inbox")), before)
        self.assertEqual(host.kept("A01"), ([], False))
        # Nothing of the attempt is left in the mailbox.
        self.assertEqual(sorted(os.listdir(host.path("A01"))), ["inbox", "outbox", "temp"])
        self.assertEqual(os.listdir(host.path("A01", "temp")), [])
        # The other device's packet is unaffected.
        self.assertEqual(folder_contents(host.path("B02", "inbox")), {"ordini.txt": b"ordini di B02"})
        # The notice program runs on its own: its record may come after the replies.
        wait_until(lambda: recorded(host.sent_record), "the notice of B02's packet")
        self.assertEqual(recorded(host.sent_record), ["/u:UFFICIO1|Ricevuto dati.zip da B02|"])

    def test_most_compressible_packets_are_unpacked(self):
        host = self.host([("A01", "Segreta", ""), ("B02", "Altra", "")])
        # Runs of zeros are what deflate shrinks most (about 1030:1): valid packets all the same.
        zeros = bytes(17 * 1024 * 1024)
        by_info_zip = info_zip({"tarno.db": zeros})
        self.assertGreater(len(zeros) / len(by_info_zip), 1000)
        by_zlib = zip_bytes({"archivio.db": bytes(30 * 1024 * 1024), "ordini.txt": b"ordini"})

        replies = upload_all(host, [("A01", "Segreta", "dati.zip", by_info_zip),
                                    ("B02", "Altra", "dati.zip", by_zlib)])
        self.assertTrue(all(r and r.startswith("226") for r in replies), replies)

        def digests(code):
            return {name: hashlib.sha256(data).hexdigest()
                    for name, data in folder_contents(host.path(code, "inbox")).items()}

        self.assertEqual(digests("A01"), {"tarno.db": hashlib.sha256(zeros).hexdigest()})
        self.assertEqual(digests("B02"), {"archivio.db": hashlib.sha256(bytes(30 * 1024 * 1024)).hexdigest(),
                                          "ordini.txt": hashlib.sha256(b"ordini").hexdigest()})
        for code in ("A01", "B02"):
            self.assertEqual(host.kept(code), ([], False))
            self.assertIn("Ricevuto dati.zip da " + code, host.messages())
        self.assertFalse(any(ALERT in line for line in host.log()))


if __name__ == "__main__":
    VELMARIS = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
