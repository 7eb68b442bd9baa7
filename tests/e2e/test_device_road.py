"""A device's whole connection against the real host: login and its refusals, the packets it
downloads, the data it uploads, image lists, the lock file with the office program, and the
replies the host rewrites. Usage: test_device_road.py <velmaris executable> [unittest args]"""

import ftplib
import io
import os
import sys
import threading
import time
import unittest
import zipfile

from velmaris_host import (BOUND, LOGIN_DELAY_VARIABLE, TEST_LOGIN_DELAY_MS, VelmarisHost, recorded, run_tests,
                           wait_until, zip_bytes, zip_names)

VELMARIS = None

ALERT = ": Sincronizzazione errata"


class RoadTest(unittest.TestCase):
    def host(self, general=None, agents=None, recipients=("UFFICIO1",)):
        host = VelmarisHost(VELMARIS, general=general, agents=agents, recipients=recipients)
        self.addCleanup(host.stop)
        return host.start()

    def assertRefused(self, host, login, password, message, code="530"):
        """code: 530 for a login refused, 421 for a failure of the host's side."""
        device = host.device()
        with self.assertRaises(ftplib.error_perm if code == "530" else ftplib.error_temp) as refused:
            device.login(login, password)
        self.assertTrue(str(refused.exception).startswith(code), refused.exception)
        device.close()
        host.wait_log(message)

    def busy_host(self):
        """A host that A01's upload made busy, seen to refuse B02; returns it and A01's device."""
        host = self.host(general={"ExpSinc": "1", "CheckLckUser": "1", "RunFile": "1"},
                         agents=[("A01", "Segreta", ""), ("B02", "Altra", "")])
        device = host.device("A01")
        device.upload("/Temp/dati.zip", zip_bytes({"ordini.txt": b"ordini"}))
        self.assertRefused(host, "B02", "Altra", "Sistema occupato")
        return host, device

    def start_lock_transfer(self, host, device):
        """Uploads a data packet, then fetches the lock file; returns once the office program runs
        and before the lock transfer's final reply."""
        device.upload("/Temp/dati.zip", zip_bytes({"ordini.txt": b"ordini"}))
        device.voidcmd("TYPE I")
        with device.transfercmd("RETR /LOCK.LCK") as conn:
            self.assertEqual(conn.recv(16), b"")
        self.wait_for(lambda: recorded(host.program_record), "the office program to start")

    def wait_for(self, condition, what):
        wait_until(condition, what)


class LoginTest(RoadTest):
    def test_refusals(self):
        host = self.host(general={"CheckInBox": "1"},
                         agents=[("A01", "Segreta", ""), ("B02", "Altra", ""), ("D04", "Quarta", "")])
        host.make_agents([("C03", "Terza", "")], mailboxes=False)
        host.put(host.path("B02", "inbox", "old.dat"), b"not imported yet")
        # D04's temp cannot be made again: a file has its name. A failure of the host's side.
        host.put(host.path("D04", "outbox", "listino.txt"), b"prezzi")
        os.rmdir(host.path("D04", "temp"))
        host.put(host.path("D04", "temp"), b"not a folder")
        host.put(host.path("A01", "temp", "keep.zip"), b"stale")
        cases = [
            ("Z99", "x", "127.0.0.1 - Agente Z99", "Agente non trovato", "530"),
            ("A01", "sbagliata", "127.0.0.1 - Agente A01", "Password errata", "530"),
            ("C03/IMG", "Terza", "127.0.0.1 - Agente C03", "Impossibile leggere UsersPath", "530"),
            ("B02", "Altra", "127.0.0.1 - Agente B02", "B02: InBox pieno", "530"),
            ("D04", "Quarta", "127.0.0.1 - Agente D04", "Login di D04 rifiutato: impossibile creare", "421"),
        ]
        for login, password, first, message, code in cases:
            with self.subTest(login=login):
                self.assertRefused(host, login, password, message, code)
                messages = host.messages()
                self.assertIn(first, messages)
                self.assertTrue(any(m.startswith(message) for m in messages), message)
        self.assertIn("Manca la cartella %s dell'agente C03: crearla con \"Crea Box Agenti\" in Settings, o "
                      "controllare \"Users Path\"" % host.path("C03"), host.messages())
        # A refused login leaves the mailbox as it was.
        self.assertTrue(os.path.exists(host.path("A01", "temp", "keep.zip")))
        self.assertNotIn("Autenticato A01", host.messages())

    def test_refusal_waits_for_the_delay(self):
        # The engine's own second, unless the tests' knob shortens it, which the log then says.
        for knob, delay in ((None, 1.0), (str(TEST_LOGIN_DELAY_MS), TEST_LOGIN_DELAY_MS / 1000)):
            with self.subTest(knob=knob):
                host = VelmarisHost(VELMARIS)
                self.addCleanup(host.stop)
                host.start(environment={LOGIN_DELAY_VARIABLE: knob})
                device = host.device()
                started = time.monotonic()
                with self.assertRaises(ftplib.error_perm):
                    device.login("A01", "sbagliata")
                self.assertGreaterEqual(time.monotonic() - started, delay)
                shortened = [m for m in host.messages() if LOGIN_DELAY_VARIABLE in m]
                self.assertEqual(len(shortened), 0 if knob is None else 1, shortened)
                device.close()

    def test_busy_refuses_and_lock_release_frees(self):
        host = self.host(general={"ExpSinc": "1", "CheckLckUser": "1", "RunFile": "0"},
                         agents=[("A01", "Segreta", ""), ("B02", "Altra", "")])
        device = host.device("A01")
        device.upload("/Temp/dati.zip", zip_bytes({"ordini.txt": b"1;2;3\r\n"}))
        self.assertTrue(os.path.exists(host.path("A01", "LOCK.LCK")))
        self.assertRefused(host, "B02", "Altra", "Sistema occupato")
        # A "450" about another file leaves the busy state alone.
        with self.assertRaises(ftplib.error_temp):
            device.download("/Temp/nothing.zip")
        self.assertRefused(host, "B02", "Altra", "Sistema occupato")
        # With RunFile off the lock transfer changes nothing.
        self.assertEqual(device.download("/LOCK.LCK"), b"")
        self.assertTrue(os.path.exists(host.path("A01", "LOCK.LCK")))
        self.assertRefused(host, "B02", "Altra", "Sistema occupato")
        device.quit()

    def test_device_gone_before_the_lock_frees_the_system(self):
        host, device = self.busy_host()
        device.close()  # the link drops before the lock transfer
        host.wait_log("Disconnesso A01 prima del LOCK.LCK: sistema libero")
        host.device("B02", "Altra").quit()
        # The lock stays for the office until the agent's next login.
        self.assertTrue(os.path.exists(host.path("A01", "LOCK.LCK")))
        self.assertEqual(recorded(host.program_record), [])

    def test_login_removes_the_lock(self):
        host = self.host(general={"ExpSinc": "1"})
        device = host.device("A01")
        device.upload("/Temp/dati.zip", zip_bytes({"ordini.txt": b"ordini"}))
        self.assertTrue(os.path.exists(host.path("A01", "LOCK.LCK")))
        device.quit()
        host.device("A01").quit()
        self.assertFalse(os.path.exists(host.path("A01", "LOCK.LCK")))

    def test_packets_at_login(self):
        host = self.host(general={"SendFlags": "1"},
                         agents=[("A01", "Segreta", "1010"), ("B02", "Altra", "")])
        host.put(host.path("A01", "outbox", "listino.txt"), b"prezzi")
        host.put(host.path("A01", "temp", "partial.zip"), b"left over from a broken upload")
        host.put(os.path.join(host.images, "p1.jpg"), b"\xff\xd8 one")
        host.put(os.path.join(host.images, "p2.jpg"), b"\xff\xd8 two")

        cases = [
            # login, agent, files expected in temp, entries of pktPC.zip
            ("a01/img", "A01", ["pktIMG.zip", "pktPC.zip"], ["FLAGS.TXT", "listino.txt"]),
            ("A01/OUT", "A01", ["pktPC.zip"], ["FLAGS.TXT", "listino.txt"]),
            ("B02/IMG", "B02", ["pktIMG.zip"], None),
            ("B02", "B02", [], None),
        ]
        for login, agent, temp, entries in cases:
            with self.subTest(login=login):
                password = "Segreta" if agent == "A01" else "Altra"
                device = host.device(login, password.upper())  # letter case of passwords is ignored
                self.assertEqual(sorted(os.listdir(host.path(agent, "temp"))), temp)
                if entries is not None:
                    self.assertEqual(zip_names(host.path(agent, "temp", "pktPC.zip")), entries)
                if "pktIMG.zip" in temp:
                    self.assertEqual(zip_names(host.path(agent, "temp", "pktIMG.zip")), ["p1.jpg", "p2.jpg"])
                device.quit()
                host.wait_log("Disconnesso " + login.split("/")[0])
        with open(host.path("A01", "outbox", "FLAGS.TXT"), "rb") as f:
            self.assertEqual(f.read(), b"1010\r\n")
        messages = host.messages()
        self.assertIn("Autenticato a01", messages)
        self.assertIn("Creazione pktPC.zip", messages)
        self.assertIn("Creazione pktIMG.zip", messages)

    def test_unchanged_outbox_is_handed_out_again(self):
        host = self.host(general={"SendFlags": "1"}, agents=[("A01", "Segreta", "1010")])
        host.put(host.path("A01", "outbox", "listino.txt"), b"prezzi")
        # Files changed within the file system's time granularity of a build are not trusted
        # to stand for it: let the outbox settle first.
        time.sleep(2.5)
        packet = host.path("A01", "temp", "pktPC.zip")
        host.device("A01").quit()
        built = os.stat(packet)
        host.put(host.path("A01", "temp", "partial.zip"), b"left over from a broken upload")
        host.device("A01").quit()
        host.wait_log("pktPC.zip invariato: non ricreato")
        self.assertEqual(os.listdir(host.path("A01", "temp")), ["pktPC.zip"])
        again = os.stat(packet)
        self.assertEqual((again.st_ino, again.st_mtime_ns), (built.st_ino, built.st_mtime_ns))
        self.assertEqual(host.messages().count("Creazione pktPC.zip"), 1)

        host.put(host.path("A01", "outbox", "nuovo.txt"), b"arrived since")
        host.device("A01").quit()
        self.assertEqual(zip_names(packet), ["FLAGS.TXT", "listino.txt", "nuovo.txt"])
        self.assertEqual(host.messages().count("Creazione pktPC.zip"), 2)


# One more refused login than the server tolerates before it locks an agent out.
PAST_LOCKOUT = 6
LOCKED_OUT = "Troppi tentativi errati, accesso sospeso"


class LockoutTest(RoadTest):
    def test_host_refusals_do_not_lock_out(self):
        host = self.host(general={"ExpSinc": "1", "CheckLckUser": "1", "RunFile": "1", "CheckInBox": "1"},
                         agents=[("A01", "Segreta", ""), ("B02", "Altra", "")])
        device = host.device("A01")

        def make_busy():
            device.upload("/Temp/dati.zip", zip_bytes({"ordini.txt": b"ordini"}))

        def release_busy():
            # A "450" for the lock ends the busy state once the packet is rebuilt.
            os.remove(host.path("A01", "LOCK.LCK"))
            with self.assertRaises(ftplib.error_temp):
                device.download("/LOCK.LCK")

        def fill_inbox():
            host.put(host.path("B02", "inbox", "old.dat"), b"not imported yet")

        def empty_inbox():
            os.remove(host.path("B02", "inbox", "old.dat"))

        cases = [
            ("busy", make_busy, release_busy, "Sistema occupato"),
            ("inbox full", fill_inbox, empty_inbox, "B02: InBox pieno"),
        ]
        for label, block, release, message in cases:
            with self.subTest(label):
                block()
                for _ in range(PAST_LOCKOUT):
                    self.assertRefused(host, "B02/IMG", "Altra", message)
                release()
                # The device gets in as soon as the host can take it.
                self.wait_for(lambda: _logs_in(host, "B02/IMG", "Altra"), "a login once the host is free")
        self.assertNotIn(LOCKED_OUT, host.messages())
        device.quit()

    def test_wrong_passwords_lock_out_the_agent_whatever_the_suffix(self):
        host = self.host(agents=[("A01", "Segreta", ""), ("B02", "Altra", "")])
        for login in ("A01", "a01/IMG", "A01/OUT", "a01", "A01/img")[:PAST_LOCKOUT - 1]:
            self.assertRefused(host, login, "sbagliata", "Password errata")
        # The right password no longer gets the agent in, and the operator sees why.
        self.assertRefused(host, "A01/OUT", "Segreta", LOCKED_OUT)
        messages = host.messages()
        locked = messages.index(LOCKED_OUT)
        self.assertEqual(messages[locked - 1], "127.0.0.1 - Agente A01")
        self.assertNotIn("Autenticato A01", messages)
        # Another agent on the same address is not locked out.
        host.device("B02", "Altra").quit()


class TransferTest(RoadTest):
    def test_download_clears_only_what_the_packet_held(self):
        host = self.host(agents=[("A01", "Segreta", "11")])  # flags, but SendFlags off
        host.put(host.path("A01", "outbox", "listino.txt"), b"x" * 1234)
        host.put(host.path("A01", "outbox", "clienti.txt"), b"clienti")
        device = host.device("A01")
        self.assertEqual(zip_names(host.path("A01", "temp", "pktPC.zip")), ["clienti.txt", "listino.txt"])
        # The office adds one file and changes another after the packet was built.
        host.put(host.path("A01", "outbox", "nuovo.txt"), b"arrived later")
        time.sleep(0.05)
        host.put(host.path("A01", "outbox", "clienti.txt"), b"clienti, changed")
        size = os.path.getsize(host.path("A01", "temp", "pktPC.zip"))
        data = device.download("/Temp/pktPC.zip")
        self.assertEqual(len(data), size)
        self.assertIn("150 Opening BINARY mode data connection %d bytes" % size, device.replies)
        self.assertEqual(sorted(os.listdir(host.path("A01", "outbox"))), ["clienti.txt", "nuovo.txt"])
        self.assertEqual(os.listdir(host.path("A01", "temp")), [])
        self.assertIn("Inviato pktPC.zip a A01", host.messages())
        device.quit()

    def test_login_during_a_download_keeps_what_the_download_did_not_carry(self):
        host = self.host()
        # Large and incompressible, so the download is still running at the second login.
        host.put(host.path("A01", "outbox", "grande.bin"), os.urandom(16 * 1024 * 1024))
        device = host.device("A01")
        device.voidcmd("TYPE I")
        data = bytearray()
        with device.transfercmd("RETR /Temp/pktPC.zip") as conn:
            data.extend(conn.recv(65536))
            host.put(host.path("A01", "outbox", "nuovo.txt"), b"arrived during the download")
            host.device("A01/OUT").quit()  # empties temp and builds the packet again
            while chunk := conn.recv(65536):
                data.extend(chunk)
        device.voidresp()
        host.wait_log("pktPC.zip rifatto durante l'invio a A01")
        with zipfile.ZipFile(io.BytesIO(bytes(data))) as sent:
            self.assertEqual([os.path.basename(n) for n in sent.namelist()], ["grande.bin"])
        self.assertEqual(os.listdir(host.path("A01", "outbox")), ["nuovo.txt"])
        # The packet of the second login stays for its own download.
        self.assertEqual(zip_names(host.path("A01", "temp", "pktPC.zip")), ["grande.bin", "nuovo.txt"])
        self.assertNotIn("A01" + ALERT, host.messages())
        device.quit()

    def test_aborted_transfers_change_nothing(self):
        host = self.host()
        host.put(host.path("A01", "outbox", "grande.bin"), os.urandom(8 * 1024 * 1024))
        device = host.device("A01")
        device.voidcmd("TYPE I")
        packet = host.path("A01", "temp", "pktPC.zip")
        with open(packet, "rb") as f:
            whole = f.read()
        with device.transfercmd("RETR /Temp/pktPC.zip") as conn:
            part = conn.recv(65536)
            self.assertTrue(device.abort().startswith("426"))
        device.voidresp()  # 226 for the ABOR
        with device.transfercmd("STOR /Temp/dati.zip") as conn:
            conn.sendall(zip_bytes({"ordini.txt": os.urandom(1024 * 1024)})[:100000])
            self.assertTrue(device.abort().startswith("426"))
        device.voidresp()
        host.wait_log("Ricezione dati.zip da A01 interrotta")
        self.assertIn("Invio pktPC.zip a A01 interrotto", host.messages())
        self.assertEqual(os.listdir(host.path("A01", "outbox")), ["grande.bin"])
        self.assertEqual(os.listdir(host.path("A01", "inbox")), [])
        self.assertEqual(recorded(host.sent_record), [])
        # The device resumes its download where it stopped; only then is the outbox cleared.
        rest = bytearray()
        device.retrbinary("RETR /Temp/pktPC.zip", rest.extend, rest=len(part))
        self.assertEqual(part + bytes(rest), whole)
        self.assertEqual(os.listdir(host.path("A01", "outbox")), [])
        self.assertNotIn("A01" + ALERT, host.messages())
        device.quit()

    def test_download_resumed_after_a_new_login(self):
        host = self.host()
        cases = [
            # label, file the office adds while the device is away, outbox left after the resume
            ("same packet", None, []),
            ("packet built anew", "aaa.txt", ["aaa.txt", "grande.bin"]),
        ]
        for label, added, left in cases:
            with self.subTest(label):
                host.put(host.path("A01", "outbox", "grande.bin"), os.urandom(4 * 1024 * 1024))
                device = host.device("A01")
                device.voidcmd("TYPE I")
                with device.transfercmd("RETR /Temp/pktPC.zip") as conn:
                    part = conn.recv(65536)
                device.close()  # the link drops mid-way
                host.wait_log("Invio pktPC.zip a A01 interrotto")
                if added:
                    host.put(host.path("A01", "outbox", added), b"arrived while the device was away")
                device = host.device("A01")
                rest = bytearray()
                device.retrbinary("RETR /Temp/pktPC.zip", rest.extend, rest=len(part))
                self.assertEqual(sorted(os.listdir(host.path("A01", "outbox"))), left)
                device.quit()
                host.wait_log("Disconnesso A01")
                for name in os.listdir(host.path("A01", "outbox")):
                    os.remove(host.path("A01", "outbox", name))
        self.assertIn("pktPC.zip ripreso da A01 su un pacchetto diverso da quello interrotto: OutBox lasciato intatto",
                      host.messages())

    def test_second_login_keeps_an_upload_in_progress(self):
        host = self.host()
        host.put(host.path("A01", "outbox", "listino.txt"), b"prezzi")
        uploader = host.device("A01")
        uploader.voidcmd("TYPE I")
        packet = zip_bytes({"ordini.txt": os.urandom(1024 * 1024)})
        with uploader.transfercmd("STOR /Temp/dati.zip") as conn:
            conn.sendall(packet[:100000])
            # The same agent logs in again meanwhile (its temp is emptied) and takes its packet.
            other = host.device("A01")
            self.assertEqual(zip_names(io.BytesIO(other.download("/Temp/pktPC.zip"))), ["listino.txt"])
            conn.sendall(packet[100000:])
        uploader.voidresp()
        self.assertEqual(os.listdir(host.path("A01", "inbox")), ["ordini.txt"])
        self.assertEqual(os.listdir(host.path("A01", "temp")), [])
        self.assertEqual(os.listdir(host.path("A01", "outbox")), [])
        self.assertIn("dati.zip in arrivo da un'altra connessione di A01: lasciato in Temp", host.messages())
        self.assertNotIn("A01" + ALERT, host.messages())
        other.quit()
        uploader.quit()

    def test_download_with_empty_outbox_alerts_and_keeps_packet(self):
        host = self.host()
        host.put(host.path("A01", "outbox", "listino.txt"), b"prezzi")
        device = host.device("A01")
        os.remove(host.path("A01", "outbox", "listino.txt"))
        device.download("/Temp/pktPC.zip")
        host.wait_log("A01" + ALERT)
        self.assertIn("Errore A01: l'OutBox %s non contiene file" % host.path("A01", "outbox"), host.messages())
        self.assertEqual(os.listdir(host.path("A01", "temp")), ["pktPC.zip"])
        device.quit()

    def test_replies_carry_sizes(self):
        host = self.host()
        device = host.device("A01")
        host.put(host.path("A01", "temp", "mille.bin"), b"m" * 1234)
        host.put(host.path("A01", "temp", "vuoto.bin"), b"")
        for name, size in (("mille.bin", 1234), ("vuoto.bin", 0)):
            with self.subTest(name=name):
                device.download("/Temp/" + name)
                self.assertIn("150 Opening BINARY mode data connection %d bytes" % size, device.replies)
        device.quit()

    def test_announced_size_is_the_packet_sent_while_another_login_rebuilds_it(self):
        host = self.host()
        device = host.device("A01")
        device.voidcmd("TYPE I")
        stop = threading.Event()

        def rebuild():
            # The agent's second connection: each login empties temp and builds a packet of
            # another size from the growing outbox.
            for i in range(250):
                if stop.is_set():
                    return
                host.put(host.path("A01", "outbox", "nota%d.txt" % i), os.urandom(1000 + 37 * i))
                host.device("A01/OUT").quit()

        other = threading.Thread(target=rebuild)
        other.start()
        announced = 0
        try:
            deadline = time.monotonic() + 10
            while time.monotonic() < deadline and other.is_alive():
                device.replies.clear()
                try:
                    data = device.download("/Temp/pktPC.zip")
                except ftplib.error_temp:
                    continue  # temp emptied, the new packet not there yet
                opening = [r for r in device.replies if r.startswith("150")]
                self.assertEqual(opening, ["150 Opening BINARY mode data connection %d bytes" % len(data)])
                announced += 1
        finally:
            stop.set()
            other.join()
        self.assertGreater(announced, 0)
        device.quit()

    def test_uploads(self):
        host = self.host(recipients=("UFFICIO1", "UFFICIO 2"))
        packet = zip_bytes({"sub/ordini.txt": b"ordini", "incassi.txt": b"incassi"})
        cases = [
            # login, upload name, folder it lands in, notices sent
            ("A01", "dati 1.zip", "inbox",
             ["/u:UFFICIO 2|Ricevuto dati 1.zip da A01|", "/u:UFFICIO1|Ricevuto dati 1.zip da A01|"]),
            ("A01/OUT", "dall'ufficio.zip", "outbox", []),
        ]
        for login, name, folder, notices in cases:
            with self.subTest(login=login):
                for sub in ("inbox", "outbox"):
                    for f in os.listdir(host.path("A01", sub)):
                        os.remove(host.path("A01", sub, f))
                if os.path.exists(host.sent_record):
                    os.remove(host.sent_record)
                device = host.device(login)
                device.upload("/Temp/" + name, packet)
                self.assertEqual(sorted(os.listdir(host.path("A01", folder))), ["incassi.txt", "ordini.txt"])
                self.assertEqual(os.listdir(host.path("A01", "temp")), [])
                self.wait_for(lambda: len(recorded(host.sent_record)) == len(notices), "the notices")
                # Nothing tells of a notice that never comes: one sent with the others is here by now.
                time.sleep(0.2)
                self.assertEqual(recorded(host.sent_record), notices)
                messages = host.messages()
                self.assertIn("Ricevuto %s da A01" % name, messages)
                self.assertIn("Scompattamento " + name, messages)
                device.quit()

    def test_damaged_upload_is_kept(self):
        host = self.host()
        device = host.device("A01")
        damaged = zip_bytes({"ordini.txt": b"o" * 5000})[:-30]
        device.upload("/Temp/dati.zip", damaged)
        host.wait_log("A01" + ALERT)
        self.assertEqual(host.kept("A01"), ([damaged], True))
        self.assertEqual(os.listdir(host.path("A01", "temp")), [])
        self.assertEqual(recorded(host.sent_record), [])
        device.quit()

    def test_kept_packets_are_out_of_the_device_view(self):
        host = self.host()
        device = host.device("A01")
        device.upload("/Temp/dati.zip", b"not a zip")
        host.wait_log("A01" + ALERT)
        kept = os.listdir(host.path("A01", "recupero"))
        self.assertEqual(len(kept), 1)
        lines = []
        device.retrlines("LIST /", lines.append)
        self.assertTrue(any(line.endswith(" temp") for line in lines), lines)
        self.assertFalse(any("recupero" in line.lower() for line in lines), lines)
        self.assertNotIn("recupero", [n.lower() for n in device.nlst("/")])
        # Every command on it is answered as for a name that does not exist.
        for command in ("CWD /recupero", "DELE /recupero/" + kept[0], "RNFR /Recupero/" + kept[0],
                        "SIZE recupero/" + kept[0], "MKD /RECUPERO/nuova"):
            with self.subTest(command=command):
                with self.assertRaises(ftplib.error_perm) as refused:
                    device.sendcmd(command)
                self.assertTrue(str(refused.exception).startswith("550"), refused.exception)
        with self.assertRaises(ftplib.error_temp) as refused:
            device.download("/recupero/" + kept[0])
        self.assertTrue(str(refused.exception).startswith("450"), refused.exception)
        self.assertEqual(os.listdir(host.path("A01", "recupero")), kept)
        device.quit()

    def test_image_list(self):
        host = self.host()
        host.put(os.path.join(host.images, "p1.jpg"), b"1" * 100)
        host.put(os.path.join(host.images, "P2.jpg"), b"2" * 200)
        cases = [
            ("all held", b"P1.JPG;100\r\np2.jpg;200\r\n", None),
            ("one differs by a byte", b"p1.jpg;100\r\np2.jpg;201\r\n", ["P2.jpg"]),
            ("one missing", b"p1.jpg;100\n", ["P2.jpg"]),
        ]
        for label, listing, expected in cases:
            with self.subTest(label):
                device = host.device("A01")
                device.upload("/Temp/lstIMG.zip", zip_bytes({"lstIMG.txt": listing}))
                temp = sorted(os.listdir(host.path("A01", "temp")))
                if expected is None:
                    self.assertEqual(temp, [])
                else:
                    self.assertEqual(temp, ["pktIMG.zip"])
                    self.assertEqual(zip_names(host.path("A01", "temp", "pktIMG.zip")), expected)
                device.quit()

    def test_malformed_image_list(self):
        host = self.host()
        host.put(os.path.join(host.images, "p1.jpg"), b"1" * 100)
        for label, listing, problem in (("no line", b"", " non ha righe"),
                                        ("no semicolon", b"p1.jpg 100\r\n", ' ha una riga senza ";"')):
            with self.subTest(label):
                device = host.device("A01")
                device.upload("/Temp/lstIMG.zip", zip_bytes({"lstIMG.txt": listing}))
                host.wait_log("Errore A01: l'elenco immagini %s%s" % (host.path("A01", "temp", "lstIMG.txt"), problem))
                host.wait_log("A01" + ALERT)
                self.assertEqual(os.listdir(host.path("A01", "temp")), ["lstIMG.txt"])
                device.quit()


class LockTest(RoadTest):
    def test_lock_runs_the_office_program(self):
        # RunFilePath names the program, in a folder with a blank, without quotes.
        host = self.host(general={"ExpSinc": "1", "CheckLckUser": "1", "RunFile": "1"},
                         agents=[("A01", "Segreta", ""), ("B02", "Altra", "")])
        host.hold_program()
        device = host.device("A01/IMG")
        device.upload("/Temp/dati.zip", zip_bytes({"ordini.txt": b"ordini"}))
        self.assertTrue(os.path.exists(host.path("A01", "LOCK.LCK")))
        host.put(host.path("A01", "outbox", "risposta.txt"), b"from the office")
        device.voidcmd("TYPE I")
        with device.transfercmd("RETR /LOCK.LCK") as conn:
            self.assertEqual(conn.recv(16), b"")
        self.wait_for(lambda: recorded(host.program_record), "the office program to start")
        self.assertTrue(os.path.exists(host.path("A01", "LOCK.LCK")))
        host.release_program()
        # The final reply came only once the program had ended and the packet was rebuilt.
        device.voidresp()
        self.assertTrue(os.path.exists(host.program_record + ".done"))
        self.assertEqual(recorded(host.program_record), ["A01/IMG|"])
        self.assertFalse(os.path.exists(host.path("A01", "LOCK.LCK")))
        self.assertEqual(zip_names(host.path("A01", "temp", "pktPC.zip")), ["risposta.txt"])
        # Busy is over: other agents log in again.
        host.device("B02", "Altra").quit()
        device.quit()
        host.wait_log("Disconnesso A01")
        self.assertFalse(any("prima del LOCK.LCK" in m for m in host.messages()))

    def test_office_program_with_options(self):
        # Quoted for the blank in its folder's name; the login name comes after the options.
        host = VelmarisHost(VELMARIS, general={"ExpSinc": "1", "RunFile": "1"})
        self.addCleanup(host.stop)
        host.settings["RunFilePath"] = '"%s" "due parole" --automatico' % host.program
        host.write_settings()
        host.start()
        device = host.device("A01")
        device.upload("/Temp/dati.zip", zip_bytes({"ordini.txt": b"ordini"}))
        device.download("/LOCK.LCK")
        self.assertEqual(recorded(host.program_record), ["due parole|--automatico|A01|"])
        device.quit()

    def test_busy_lasts_while_the_office_program_runs(self):
        host = VelmarisHost(VELMARIS, general={"ExpSinc": "1", "CheckLckUser": "1", "RunFile": "1"},
                            agents=[("A01", "Segreta", ""), ("B02", "Altra", ""), ("C03", "Terza", "")])
        self.addCleanup(host.stop)
        host.hold_program()
        host.start()
        other = host.device("B02", "Altra")  # in before the host got busy
        device = host.device("A01")
        self.start_lock_transfer(host, device)
        # Another device's upload and departure while the program runs do not free the host.
        other.upload("/Temp/altri.zip", zip_bytes({"altri.txt": b"altri"}))
        other.quit()
        host.wait_log("Disconnesso B02")
        self.assertRefused(host, "C03", "Terza", "Sistema occupato")
        host.release_program()
        device.voidresp()
        self.assertTrue(_logs_in(host, "C03", "Terza"))
        self.assertFalse(any("prima del LOCK.LCK" in m for m in host.messages()))
        device.quit()

    def test_host_end_leaves_the_office_program_running(self):
        host = self.host(general={"ExpSinc": "1", "RunFile": "1"})
        host.hold_program()
        device = host.device("A01")
        self.start_lock_transfer(host, device)
        host.process.terminate()  # as when the operator ends the host
        host.process.wait(BOUND)
        host.release_program()
        self.wait_for(lambda: os.path.exists(host.program_record + ".done"), "the office program to finish")
        device.close()

    def test_450_for_the_lock_releases_busy(self):
        host, device = self.busy_host()
        os.remove(host.path("A01", "LOCK.LCK"))
        host.put(host.path("A01", "outbox", "risposta.txt"), b"from the office")
        # Big enough that building the packet takes a while.
        host.put(host.path("A01", "outbox", "foto.jpg"), os.urandom(40 * 1024 * 1024))
        with self.assertRaises(ftplib.error_temp) as answer:
            device.download("/LOCK.LCK")
        self.assertTrue(str(answer.exception).startswith("450"))
        # The 450 comes once the packet is rebuilt and the host is free again.
        packet = device.download("/Temp/pktPC.zip")
        self.assertEqual(zip_names(io.BytesIO(packet)), ["foto.jpg", "risposta.txt"])
        self.assertTrue(_logs_in(host, "B02", "Altra"))
        self.assertEqual(recorded(host.program_record), [])
        device.quit()


def _logs_in(host, login, password):
    try:
        host.device(login, password).quit()
        return True
    except ftplib.error_perm:
        return False


if __name__ == "__main__":
    VELMARIS = os.path.abspath(sys.argv.pop(1))
    run_tests()
