"""FTPS as the devices' own stacks use it, against the real host: a key with a pass phrase
started from a terminal, the refusal a device that does not resume the TLS session gets, the
connection limits and their log, implicit FTPS with curl.
Usage: test_ftps_devices.py <velmaris executable> [unittest args]"""

import ftplib
import itertools
import io
import os
import select
import shutil
import socket
import ssl
import subprocess
import sys
import tempfile
import unittest

from test_tls_road import TlsDevice
from velmaris_host import BOUND, VelmarisHost, free_port, run_tests, wait_until, zip_bytes, zip_names

VELMARIS = None
HERE = os.path.dirname(os.path.abspath(__file__))
COMMONS_NET = "/usr/share/java/commons-net.jar"
NOT_RESUMED = ("Connessione dati di A01 rifiutata: il dispositivo non riprende la sessione TLS; "
               "usare PROT C o un programma che la riprenda")


def openssl(*arguments):
    subprocess.run(["openssl", *arguments], check=True, capture_output=True, timeout=BOUND)


class FtpsDevicesTest(unittest.TestCase):
    def host(self, general):
        host = VelmarisHost(VELMARIS, general=general)
        self.addCleanup(host.stop)
        return host

    def test_key_with_a_passphrase_never_prompts(self):
        office = tempfile.mkdtemp(prefix="velmaris-office-")
        self.addCleanup(shutil.rmtree, office, True)
        cert, key = os.path.join(office, "office.crt"), os.path.join(office, "office.key")
        openssl("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-subj", "/CN=office",
                "-days", "2", "-passout", "pass:segreta", "-keyout", key, "-out", cert)
        host = self.host({"FtpTls": "2", "FtpCertFile": cert, "FtpKeyFile": key})
        # From a shell: OpenSSL's default would ask on this terminal and wait there for ever.
        host.start(terminal=True)
        host.wait_log("Certificato TLS non utilizzabile: la chiave %s è protetta da una passphrase: " % key)
        said = b""
        while select.select([host.terminal], [], [], 0.2)[0]:
            said += os.read(host.terminal, 4096)
        self.assertNotIn(b"pass phrase", said)
        # No fall-back to clear text: the port is open, every login is refused.
        plain = host.device()
        with self.assertRaises(ftplib.error_perm):
            plain.login("A01", "Segreta")
        plain.close()

    def test_data_connection_not_resuming_the_session(self):
        host = self.host({"FtpTls": "3"}).start()
        for attempt in range(2):
            device = ftplib.FTP_TLS(context=ssl._create_unverified_context())
            device.connect("127.0.0.1", host.port, timeout=BOUND)
            device.login("A01", "Segreta")
            device.prot_p()
            # ftplib makes a fresh TLS session on each data connection.
            with self.assertRaises((ftplib.error_temp, ssl.SSLError, OSError)):
                device.storbinary("STOR /Temp/dati.zip", io.BytesIO(zip_bytes({"ordini.txt": b"x"})))
            device.close()
            wait_until(lambda: host.messages().count(NOT_RESUMED) == attempt + 1, "the refusal's line")
        # Nothing received: no file in the agent's temp folder, nothing unpacked.
        self.assertEqual(os.listdir(host.path("A01", "temp")), [])
        self.assertEqual(os.listdir(host.path("A01", "inbox")), [])
        # The same device resuming the session gets through.
        device = TlsDevice(host.port)
        device.login("A01", "Segreta")
        device.prot_p()
        device.upload("/Temp/dati.zip", zip_bytes({"ordini.txt": b"x"}))
        device.quit()
        self.assertEqual(os.listdir(host.path("A01", "inbox")), ["ordini.txt"])

    def test_connection_limits_from_the_settings(self):
        host = self.host({"FtpMaxPerAddress": "2", "FtpMaxConnections": "tante"}).start()
        host.wait_log("Valore di FtpMaxConnections non valido (tante): uso 500")
        crowd = [socket.create_connection(("127.0.0.1", host.port), timeout=BOUND) for _ in range(2)]
        for sock in crowd:
            self.assertTrue(sock.makefile("rb").readline().startswith(b"220"))
        for _ in range(3):
            refused = socket.create_connection(("127.0.0.1", host.port), timeout=BOUND)
            self.assertTrue(refused.makefile("rb").readline().startswith(b"421"))
            refused.close()
        # The first refusal at once; the two after it wait for the next report a minute later.
        host.wait_log("Connessioni da 127.0.0.1 rifiutate: 1 (limite di 2 per indirizzo, 500 in tutto)")
        for sock in crowd:
            sock.close()

        def place_free():
            with socket.create_connection(("127.0.0.1", host.port), timeout=BOUND) as probe:
                return probe.makefile("rb").readline().startswith(b"220")
        wait_until(place_free, "a place for the device")
        host.device("A01").quit()

    def test_silent_crowd_leaves_the_device_its_place(self):
        """100 connections from one address that never log in (half idle, half stalled after AUTH
        TLS) fill its places; the device at that address is refused, then let in once they have
        had their time to log in (shortened here from 30 s)."""
        host = self.host({"FtpTls": "1"})
        host.start(environment={"VELMARIS_TEST_LOGIN_TIMEOUT_MS": "2000"})
        host.wait_log("Tempo per il login ridotto a 2000 ms per le prove (VELMARIS_TEST_LOGIN_TIMEOUT_MS)")
        crowd = []
        for i in range(100):
            sock = socket.create_connection(("127.0.0.1", host.port), timeout=BOUND)
            reader = sock.makefile("rb")
            self.assertTrue(reader.readline().startswith(b"220"))
            if i % 2:
                sock.sendall(b"AUTH TLS\r\n")
                self.assertTrue(reader.readline().startswith(b"234"))
            crowd.append(sock)
        self.addCleanup(lambda: [sock.close() for sock in crowd])
        refused = 0

        def let_in():
            nonlocal refused
            device = ftplib.FTP()
            try:
                device.connect("127.0.0.1", host.port, timeout=BOUND)
                device.login("A01", "Segreta")
                device.quit()
                return True
            except ftplib.error_temp:
                refused += 1
                return False
            finally:
                device.close()
        wait_until(let_in, "the device let in")
        self.assertGreater(refused, 0)
        host.wait_log("Connessioni da 127.0.0.1 rifiutate: 1 (limite di 100 per indirizzo, 500 in tutto)")
        # The crowd was closed by the host, each with its notice (in clear text or, after AUTH
        # TLS, none).
        for sock in crowd:
            self.assertIn(sock.recv(4096)[:3], (b"421", b""))

    def test_implicit_ftps_with_curl(self):
        implicit = free_port()
        host = self.host({"FtpTls": "3", "FtpImplicitTlsPort": str(implicit)})
        host.put(host.path("A01", "outbox", "listino.txt"), b"prezzi")
        host.start()
        host.wait_log("FTPS implicito su porta %d" % implicit)
        got = os.path.join(host.dir, "pktPC.zip")
        packet = os.path.join(host.dir, "dati.zip")
        with open(packet, "wb") as f:
            f.write(zip_bytes({"ordini.txt": b"ordini"}))
        url = "ftps://A01:Segreta@127.0.0.1:%d" % implicit
        # One curl run: the download and the upload on one connection, each data connection
        # protected without PROT P being needed, under the policy that requires it.
        run = subprocess.run(["curl", "-sS", "-k", "-o", got, url + "/Temp/pktPC.zip",
                              "--next", "-sS", "-k", "-T", packet, url + "/Temp/dati.zip"],
                             capture_output=True, text=True, timeout=BOUND)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(zip_names(got), ["listino.txt"])
        wait_until(lambda: os.listdir(host.path("A01", "inbox")) == ["ordini.txt"], "the upload unpacked")
        self.assertFalse([m for m in host.messages() if "TLS" in m and "rifiutat" in m])

    def test_commons_net(self):
        """Java's Commons Net as it comes, with clear data, and with the usual work-around that
        hands the control connection's session to each data connection, over TLS 1.3 and 1.2.
        Java uses a TLS 1.3 ticket once and reads none from an upload's data connection: the
        control connection gets a fresh one with each transfer's reply."""
        implicit = free_port()
        host = self.host({"FtpTls": "2", "FtpImplicitTlsPort": str(implicit), "ExpSinc": "1"})
        host.start()
        cases = [("explicit-clear", host.port, "OK"), ("reusing", host.port, "OK"),
                 ("implicit-reusing", implicit, "OK"), ("explicit-private", host.port, "refused RETR: 425")]
        for (mode, port, expected), protocol in itertools.product(cases, ("TLSv1.3", "TLSv1.2")):
            with self.subTest(mode=mode, protocol=protocol):
                # Something to send, so the login makes a packet.
                host.put(host.path("A01", "outbox", mode + protocol + ".txt"), b"prezzi")
                run = subprocess.run(
                    ["java", "-Djdk.tls.client.protocols=" + protocol, "--add-opens", "java.base/sun.security.ssl=ALL-UNNAMED",
                     "--add-opens", "java.base/sun.security.util=ALL-UNNAMED", "-cp", COMMONS_NET,
                     os.path.join(HERE, "clients", "CommonsNetDevice.java"), mode, str(port), "A01", "Segreta",
                     "/Temp/pktPC.zip", "/Temp/dati.zip", "4"],
                    capture_output=True, text=True, timeout=120)
                self.assertTrue(run.stdout.startswith(expected), run.stdout + run.stderr)
        self.assertIn("implicit-reusingTLSv1.3.txt", os.listdir(host.path("A01", "inbox")))
        self.assertEqual(host.messages().count(NOT_RESUMED), 2)


if __name__ == "__main__":
    VELMARIS = os.path.abspath(sys.argv.pop(1))
    run_tests()
