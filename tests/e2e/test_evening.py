"""An evening in the field against the real host: a passive range of a few ports, one agent on
two connections uploading one name at once, a burst of one agent's logins while another agent
logs in. Usage: test_evening.py <velmaris executable> [unittest args]"""

import ftplib
import io
import os
import sys
import threading
import unittest

from velmaris_host import (BOUND, RawLogin, VelmarisHost, answered_in_order, free_port_range, wait_until,
                           zip_bytes, zip_names)

VELMARIS = None
MB = 1024 * 1024


class EveningTest(unittest.TestCase):
    def host(self, general=None, agents=None):
        host = VelmarisHost(VELMARIS, general=general, agents=agents, recipients=())
        self.addCleanup(host.stop)
        return host.start()



class PassiveRangeTest(EveningTest):
    def range_host(self):
        low = free_port_range(3)
        return self.host(general={"FtpMinDataPort": str(low), "FtpMaxDataPort": str(low + 2)}), low

    def test_three_ports_serve_thirty_downloads(self):
        host, _ = self.range_host()
        for i in range(30):
            with self.subTest(download=i):
                name = "listino%02d.txt" % i
                host.put(host.path("A01", "outbox", name), b"prezzi %d" % i)
                device = host.device("A01")
                self.assertEqual(zip_names(io.BytesIO(device.download("/Temp/pktPC.zip"))), [name])
                self.assertTrue(device.replies[-1].startswith("226"), device.replies[-1])
                device.quit()
        self.assertFalse(any("Porte passive esaurite" in m for m in host.messages()))

    def test_full_range_is_refused_and_logged_once(self):
        host, low = self.range_host()
        holders = [host.device("A01") for _ in range(3)]
        for holder in holders:
            self.assertTrue(holder.sendcmd("PASV").startswith("227"))
        late = host.device("A01")
        for _ in range(2):
            with self.assertRaises(ftplib.error_temp) as refused:
                late.sendcmd("PASV")
            self.assertTrue(str(refused.exception).startswith("425"))
        full = "Porte passive esaurite (%d-%d)" % (low, low + 2)
        host.wait_log(full)
        holders.pop().quit()
        self.assertTrue(late.sendcmd("PASV").startswith("227"))
        self.assertEqual(host.messages().count(full), 1)
        for device in holders + [late]:
            device.quit()


class SameNameUploadTest(EveningTest):
    def test_two_devices_upload_one_name_at_once(self):
        host = self.host()
        devices = [host.device("A01"), host.device("A01")]
        for device in devices:
            device.voidcmd("TYPE I")
        confirmed = {}
        for round_ in range(6):
            packets = [{"r%d_d%d.txt" % (round_, d): os.urandom(150000)} for d in (0, 1)]
            data = [zip_bytes(p) for p in packets]
            conns = [device.transfercmd("STOR /Temp/dati.zip") for device in devices]
            for half in (slice(0, 50000), slice(50000, None)):
                for conn, packet in zip(conns, data):
                    conn.sendall(packet[half])
            # Either may complete first.
            order = (0, 1) if round_ % 2 == 0 else (1, 0)
            for d in order:
                conns[d].close()
            for d in order:
                reply = devices[d].voidresp()
                self.assertTrue(reply.startswith("226"), reply)
                confirmed.update(packets[d])
        wait_until(lambda: len(os.listdir(host.path("A01", "inbox"))) >= len(confirmed), "the packets unpacked")
        for name, content in confirmed.items():
            with open(host.path("A01", "inbox", name), "rb") as f:
                self.assertEqual(f.read(), content, name)
        self.assertFalse(os.path.exists(host.path("A01", "recupero")))
        self.assertEqual(os.listdir(host.path("A01", "temp")), [])
        for device in devices:
            device.quit()

    def test_one_device_sees_its_upload_as_before(self):
        host = self.host()
        orders = os.urandom(300000)
        packet = zip_bytes({"ordini.txt": orders})
        for resume in (True, False):
            with self.subTest(resume=resume):
                device = host.device("A01")
                device.voidcmd("TYPE I")
                # The link drops half-way; the device resumes, or sends the packet again whole.
                with device.transfercmd("STOR /Temp/dati.zip") as conn:
                    conn.sendall(packet[:100000])
                    self.assertTrue(device.abort().startswith("426"))
                device.voidresp()
                self.assertEqual(os.listdir(host.path("A01", "temp")), ["dati.zip"])
                self.assertIn("dati.zip", device.nlst("/Temp"))
                have = device.size("/Temp/dati.zip") if resume else 0  # what arrived before the abort
                device.storbinary("STOR /Temp/dati.zip", io.BytesIO(packet[have:]), rest=have or None)
                with open(host.path("A01", "inbox", "ordini.txt"), "rb") as f:
                    self.assertEqual(f.read(), orders)
                # Nothing of the broken-off upload is left.
                self.assertEqual(os.listdir(host.path("A01", "temp")), [])
                # Each upload was announced with the size the file had when it began.
                announced = [r for r in device.replies if r.startswith("150 Opening")]
                self.assertEqual(announced, ["150 Opening BINARY mode data connection 0 bytes",
                                             "150 Opening BINARY mode data connection %d bytes" % have])
                device.quit()

    def test_packet_that_cannot_be_kept_is_not_confirmed(self):
        host = self.host()
        host.put(host.path("A01", "recupero"), b"a file where the folder should be")
        device = host.device("A01")
        damaged = zip_bytes({"ordini.txt": os.urandom(5000)})[:-30]
        with self.assertRaises(ftplib.error_temp) as answer:
            device.upload("/Temp/dati.zip", damaged)
        self.assertTrue(str(answer.exception).startswith("451"), answer.exception)
        self.assertIn("Ricezione dati.zip da A01 non confermata: il dispositivo conserva i dati", host.messages())
        # The device sends it again: meanwhile it takes no room in temp.
        self.assertEqual(os.listdir(host.path("A01", "temp")), [])
        device.quit()


class OfficeTest(EveningTest):
    """The shape of a real office: several devices at once on a passive range of a few ports, each
    agent on two connections, every device uploading packets of the same name as its twin."""

    AGENTS = ("A01", "B02", "C03")
    PACKETS = 4

    def device_evening(self, host, code, twin, confirmed, refused, failures):
        try:
            device = host.device(code)
            device.voidcmd("TYPE I")
            for n in range(self.PACKETS):
                table = {"%s_%d_%d.txt" % (code, twin, n): os.urandom(60000)}
                for _attempt in range(50):  # a full range is refused now and then; try again
                    try:
                        device.upload("/Temp/dati.zip", zip_bytes(table))
                        break
                    except ftplib.error_temp as e:
                        if not str(e).startswith("425"):
                            raise
                        refused.append(code)
                else:
                    raise AssertionError("passive range never free for %s" % code)
                reply = device.replies[-1]
                if not reply.startswith("226"):
                    raise AssertionError("%s: %s" % (code, reply))
                confirmed.append((code, table))
            device.quit()
        except Exception as e:  # reported by the test's thread
            failures.append("%s/%d: %r" % (code, twin, e))

    def test_devices_at_once_on_a_few_ports_keep_every_confirmed_packet(self):
        low = free_port_range(4)
        host = self.host(general={"FtpMinDataPort": str(low), "FtpMaxDataPort": str(low + 3)},
                         agents=[(code, "Segreta", "") for code in self.AGENTS])
        confirmed, refused, failures = [], [], []
        threads = [threading.Thread(target=self.device_evening, args=(host, code, twin, confirmed, refused, failures))
                   for code in self.AGENTS for twin in (0, 1)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join(BOUND * 2)
        self.assertFalse(any(thread.is_alive() for thread in threads), "devices still running")
        self.assertEqual(failures, [])
        self.assertEqual(len(confirmed), len(self.AGENTS) * 2 * self.PACKETS)
        for code in self.AGENTS:
            mine = [table for owner, table in confirmed if owner == code]
            wait_until(lambda: len(os.listdir(host.path(code, "inbox"))) >= len(mine), "%s unpacked" % code)
            for table in mine:
                for name, content in table.items():
                    with open(host.path(code, "inbox", name), "rb") as f:
                        self.assertEqual(f.read(), content, name)
            self.assertFalse(os.path.exists(host.path(code, "recupero")))
            self.assertEqual(os.listdir(host.path(code, "temp")), [])


class BurstTest(EveningTest):
    def test_one_agents_burst_does_not_hold_up_another(self):
        host = self.host(agents=[("BIG", "Segreta", ""), ("B02", "Altra", "")])
        # Big and incompressible, so each of its packets takes a while to build.
        host.put(host.path("BIG", "outbox", "catalogo.bin"), os.urandom(24 * MB))
        uploader = host.device("BIG")
        # More logins than the host has threads for packet work.
        burst = max(24, (os.cpu_count() or 1) + 10)
        logins = [RawLogin(host.port, "BIG", "Segreta") for _ in range(burst)]
        wait_until(lambda: host.messages().count("Autenticato BIG") == burst + 1, "the burst's logins")

        # Behind the burst's packets: an upload of the same agent, whose device leaves before its
        # answer; it is still unpacked.
        with uploader.transfercmd("STOR /Temp/ordini.zip") as conn:
            conn.sendall(zip_bytes({"ordini.txt": b"ordini della sera"}))
        host.wait_log("Ricevuto ordini.zip da BIG")
        uploader.close()
        # Three of the burst's devices give up, and another agent logs in meanwhile.
        leaving = logins[-3:]
        for login in leaving:
            login.sock.close()
        staying = logins[:-3]
        answered = answered_in_order(staying, timeout=0)
        other = RawLogin(host.port, "B02", "Altra")

        pending = [login for login in staying if login not in answered]
        order = answered_in_order(pending + [other], timeout=240)
        self.assertEqual(len(order), len(pending) + 1)
        self.assertTrue(all(login.answer.startswith("230") for login in answered + order))
        # The other agent was answered before the burst's next two packets had been built.
        self.assertLess(order.index(other), 2)
        wait_until(lambda: os.path.exists(host.path("BIG", "inbox", "ordini.txt")), "the upload unpacked")
        # The packets of the devices that left were not built.
        self.assertLess(host.messages().count("Creazione pktPC.zip"), burst + 1)
        for login in staying + [other]:
            login.sock.close()
        # The next login builds its packet afresh.
        device = host.device("BIG")
        self.assertEqual(zip_names(io.BytesIO(device.download("/Temp/pktPC.zip"))), ["catalogo.bin"])
        device.quit()


if __name__ == "__main__":
    VELMARIS = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
