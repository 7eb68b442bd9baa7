"""An evening against the real host: what it keeps of each agent's last session in Users.mdb,
beside an unchanged table Users. Usage: test_history.py <velmaris executable> [unittest args]"""

import ftplib
import os
import sqlite3
import sys
import time
import unittest

from velmaris_host import BOUND, VelmarisHost, zip_bytes

VELMARIS = None


class HistoryTest(unittest.TestCase):
    def history(self, host):
        db = sqlite3.connect(os.path.join(host.database_folder, "Users.mdb"))
        try:
            rows = db.execute("SELECT Agente, LastLogin, LastSentName, LastReceivedName, Outcome "
                              "FROM AgentHistory ORDER BY Agente").fetchall()
            users = [row[1] for row in db.execute("PRAGMA table_info(Users)")]
        finally:
            db.close()
        return {row[0]: row[1:] for row in rows}, users

    def test_sessions_leave_their_history(self):
        host = VelmarisHost(VELMARIS, agents=[("A01", "Segreta", ""), ("B02", "Altra", "")])
        self.addCleanup(host.stop)
        host.put(host.path("A01", "outbox", "listino.txt"), b"prezzi")
        host.start()

        device = host.device("a01", "Segreta")  # the code as a device may type it
        device.download("/Temp/pktPC.zip")
        device.upload("/Temp/dati.zip", zip_bytes({"ordini.txt": b"ordine 1"}))
        device.quit()
        wrong = host.device()
        with self.assertRaises(ftplib.error_perm):
            wrong.login("B02", "sbagliata")
        wrong.close()
        host.wait_log("Disconnesso B02")
        # The outcome is written as the session ends, just after its line in the log.
        deadline = time.monotonic() + BOUND
        while time.monotonic() < deadline and len(self.history(host)[0]) < 2:
            time.sleep(0.05)

        history, users = self.history(host)
        self.assertEqual(users, ["Agente", "Password", "Nome", "Flags"])
        login, sent, received, outcome = history["A01"]
        self.assertTrue(login)
        self.assertEqual((sent, received, outcome), ("pktPC.zip", "dati.zip", "OK"))
        self.assertEqual(history["B02"][0], None)
        self.assertEqual(history["B02"][3], "Password errata")


if __name__ == "__main__":
    VELMARIS = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
