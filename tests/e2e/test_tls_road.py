"""A device's whole road inside TLS (explicit FTPS) against the real host: the certificate the
host makes and logs, the policy's refusals, login, packets, uploads, the lock file and the 450.
Usage: test_tls_road.py <velmaris executable> [unittest args]"""

import ftplib
import hashlib
import io
import os
import ssl
import stat
import sys
import unittest

from velmaris_host import BOUND, Device, VelmarisHost, recorded, zip_bytes, zip_names

VELMARIS = None
FINGERPRINT = "Impronta SHA-256 del certificato TLS: "


class TlsDevice(Device, ftplib.FTP_TLS):
    """A device speaking FTPS: resumes the control connection's TLS session on data connections."""

    def __init__(self, port):
        super().__init__(port)
        self.context = ssl.create_default_context()
        self.context.check_hostname = False
        self.context.verify_mode = ssl.CERT_NONE
        self.auth()

    def ntransfercmd(self, cmd, rest=None):
        conn, size = ftplib.FTP.ntransfercmd(self, cmd, rest)
        if self._prot_p:
            conn = self.context.wrap_socket(conn, server_hostname=self.host, session=self.sock.session)
        return conn, size

    def fingerprint(self):
        digest = hashlib.sha256(self.sock.getpeercert(binary_form=True)).hexdigest().upper()
        return ":".join(digest[i:i + 2] for i in range(0, len(digest), 2))


class TlsRoadTest(unittest.TestCase):
    def host(self, policy, agents=None, general=None):
        settings = {"FtpTls": str(policy), "ExpSinc": "1", "CheckLckUser": "1", "RunFile": "1"}
        settings.update(general or {})
        host = VelmarisHost(VELMARIS, general=settings, agents=agents or [("A01", "Segreta", ""), ("B02", "Altra", "")])
        self.addCleanup(host.stop)
        return host.start()

    def device(self, host, login, password="Segreta"):
        device = TlsDevice(host.port)
        device.login(login, password)
        device.prot_p()
        return device

    def test_certificate_made_and_pinned(self):
        host = self.host(3)
        host.wait_log(FINGERPRINT)
        logged = next(m for m in host.messages() if m.startswith(FINGERPRINT))[len(FINGERPRINT):]
        device = TlsDevice(host.port)
        # What the operator reads in the log is what the device sees.
        self.assertEqual(device.fingerprint(), logged)
        device.quit()
        self.assertIn("Certificato TLS creato: " + os.path.join(host.prog, "FtpCert.pem"), host.messages())
        key = os.stat(os.path.join(host.prog, "FtpKey.pem"))
        self.assertEqual(stat.S_IMODE(key.st_mode), 0o600)

    def test_policy_refusals_are_logged(self):
        host = self.host(3)
        plain = ftplib.FTP()
        plain.connect("127.0.0.1", host.port, timeout=BOUND)
        with self.assertRaises(ftplib.error_perm) as refused:
            plain.login("A01", "Segreta")
        self.assertTrue(str(refused.exception).startswith("530"), refused.exception)
        plain.close()
        host.wait_log("Login di A01 da 127.0.0.1 rifiutato: connessione non cifrata, è richiesto TLS")

        device = self.device(host, "A01")
        host.put(host.path("A01", "temp", "mille.bin"), b"m" * 1000)
        device.prot_c()
        with self.assertRaises(ftplib.error_perm) as unprotected:
            device.download("/Temp/mille.bin")
        self.assertTrue(str(unprotected.exception).startswith("521"), unprotected.exception)
        host.wait_log("Trasferimento (RETR) rifiutato a 127.0.0.1: canale dati non cifrato, è richiesto PROT P")
        # Nothing moved: the file is still there for a protected download.
        device.prot_p()
        self.assertEqual(device.download("/Temp/mille.bin"), b"m" * 1000)
        device.quit()

    def test_the_road_inside_tls(self):
        host = self.host(3)
        host.put(host.path("A01", "outbox", "listino.txt"), b"prezzi")
        host.put(os.path.join(host.images, "p1.jpg"), b"\xff\xd8 one")
        device = self.device(host, "A01/IMG")
        self.assertEqual(sorted(os.listdir(host.path("A01", "temp"))), ["pktIMG.zip", "pktPC.zip"])
        size = os.path.getsize(host.path("A01", "temp", "pktPC.zip"))
        packet = device.download("/Temp/pktPC.zip")
        self.assertEqual(zip_names(io.BytesIO(packet)), ["listino.txt"])
        self.assertIn("150 Opening BINARY mode data connection %d bytes" % size, device.replies)
        self.assertEqual(zip_names(io.BytesIO(device.download("/Temp/pktIMG.zip"))), ["p1.jpg"])

        device.upload("/Temp/dati.zip", zip_bytes({"ordini.txt": b"ordini"}))
        self.assertEqual(os.listdir(host.path("A01", "inbox")), ["ordini.txt"])
        self.assertIn("Scompattamento dati.zip", host.messages())
        self.assertTrue(os.path.exists(host.path("A01", "LOCK.LCK")))
        host.put(host.path("A01", "outbox", "risposta.txt"), b"from the office")
        device.download("/LOCK.LCK")
        self.assertEqual(recorded(host.program_record), ["A01/IMG|"])
        self.assertFalse(os.path.exists(host.path("A01", "LOCK.LCK")))
        self.assertEqual(zip_names(host.path("A01", "temp", "pktPC.zip")), ["risposta.txt"])
        # Without a lock file the host answers 450, inside TLS as well.
        with self.assertRaises(ftplib.error_temp) as answer:
            device.download("/LOCK.LCK")
        self.assertTrue(str(answer.exception).startswith("450"), answer.exception)
        device.quit()
        host.wait_log("Disconnesso A01")
        self.assertFalse(any("TLS" in m and "rifiutat" in m for m in host.messages()))

    def test_plain_devices_keep_working_by_default(self):
        host = self.host(1)
        plain = host.device("B02", "Altra")
        plain.upload("/Temp/dati.zip", zip_bytes({"ordini.txt": b"ordini"}))
        self.assertEqual(os.listdir(host.path("B02", "inbox")), ["ordini.txt"])
        plain.quit()
        self.device(host, "A01").quit()

    def test_broken_certificate_alerts_and_refuses_every_login(self):
        host = VelmarisHost(VELMARIS, general={"FtpTls": "2", "FtpCertFile": "/nonexistent/cert.pem",
                                               "FtpKeyFile": "/nonexistent/key.pem"})
        self.addCleanup(host.stop)
        host.start()
        host.wait_log("Certificato TLS non utilizzabile: il certificato /nonexistent/cert.pem non si può leggere")
        plain = host.device()
        with self.assertRaises(ftplib.error_perm):
            plain.login("A01", "Segreta")
        with self.assertRaises(ftplib.error_temp) as unavailable:
            plain.sendcmd("AUTH TLS")
        self.assertTrue(str(unavailable.exception).startswith("431"), unavailable.exception)
        plain.close()


if __name__ == "__main__":
    VELMARIS = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
