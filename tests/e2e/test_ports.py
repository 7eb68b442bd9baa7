"""Port settings as an operator may write them: the control port and the passive range are read by
one rule, the leading number rounded with halves to the even neighbour.
Usage: test_ports.py <velmaris executable> [unittest args]"""

import os
import socket
import sys
import unittest

from velmaris_host import VelmarisHost, free_port

VELMARIS = None


def free_even_port():
    """A free port with an even number, so that "<port>.5" rounds down to it (halves to even), where
    rounding halves up would give the next port."""
    for _ in range(100):
        port = free_port() & ~1  # the kernel tends to hand out odd ports here
        with socket.socket() as s:
            try:
                s.bind(("127.0.0.1", port))
            except OSError:
                continue
        return port
    raise AssertionError("no free even port found")


class PortsTest(unittest.TestCase):
    def test_control_and_data_ports_are_rounded_alike(self):
        # A passive range of one even port, written as "<port>.5": both ends round to that port.
        for fraction in (".4", ".5"):
            with self.subTest(fraction=fraction):
                port, data = free_even_port(), free_even_port()
                text = "%d%s" % (port, fraction)
                host = VelmarisHost(VELMARIS, general={
                    "FtpPort": text, "FtpMinDataPort": "%d.5" % data, "FtpMaxDataPort": " %d.5" % data})
                self.addCleanup(host.stop)
                host.port = port
                host.start(ready="avviato su porta " + text)
                device = host.device("A01")
                self.assertEqual(device.makepasv()[1], data)
                self.assertIn("inbox", [name.strip("/").lower() for name in device.nlst("/")])
                device.quit()
                host.stop()

    def test_port_that_rounds_out_of_range_fails_the_start(self):
        host = VelmarisHost(VELMARIS, general={"FtpPort": "65535.5"})
        self.addCleanup(host.stop)
        host.start(ready="FTPD non avviabile su porta 65535.5")
        self.assertFalse(any("avviato su porta" in m for m in host.messages()))


if __name__ == "__main__":
    VELMARIS = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
