"""The service window through a gateway that forwards RTU frames over TCP, as a GPRS modem in front
of a meter does, and a gateway slower than the time-out: its answers come late and in turn, each
after the one before. Every value the window shows is the one the meter holds, whatever it cost to
get it; a late answer to one parameter never shows as another's."""

import unittest

from flowui import Desktop, Program, TcpSimulator, structure_keys, tool_path, wait_for
from steps import (identification, open_folder_through_errors, read_through_errors, service_window, start_dialog,
                   start_tcp_session)

desktop = None
# The time-out in the start dialog, in seconds, and what the slow gateway adds to every answer, in
# milliseconds: just above the time-out, as the gateway that showed the fault did, and twice it.
TIMEOUT = 1
DELAYS = (1300, 2000)
# Parameters of the user folder whose answers look alike (two registers each), their decimals, and
# the values the meter is given.
PARAMETERS = (("Time constant", "TIME_CONSTANT", 1, 123), ("Low flow cut-off", "LOW_FLOW_CUTOFF", 1, 37),
              ("Pulse width", "PULSE_WIDTH", 0, 250))


def setUpModule():
    global desktop
    desktop = Desktop()


def tearDownModule():
    desktop.close()


class Gateway(unittest.TestCase):
    def test_values_through_a_slow_gateway(self):
        keys = structure_keys("Varnex", 2010)
        for delay in DELAYS:
            with self.subTest(delay=delay):
                simulator = TcpSimulator("Varnex")
                self.addCleanup(simulator.stop)
                for _, key, _, raw in PARAMETERS:
                    simulator.command(f"set {keys[key] - 1} {raw}")
                program = Program(desktop, tool_path("Varnex"))
                self.addCleanup(program.stop)
                start_tcp_session(program, "Service", port=simulator.port, timeout=TIMEOUT)
                window = service_window(program, "Varnex", demo=False)
                self.assertEqual(identification(window)["SerNo."], str(simulator.serial_number))

                simulator.command(f"fault slow:{delay}")
                errors = open_folder_through_errors(program, window, "Password (user)")
                # Back and forth, so that each read follows one of another register.
                for name, key, decimals, raw in PARAMETERS + PARAMETERS[:1]:
                    self.assertEqual(simulator.get(keys[key] - 1), raw)
                    errors += read_through_errors(program, window, name, raw / 10 ** decimals)
                desktop.screenshot(f"/tmp/tcp-slow-{delay}.png", window)
                # The gateway was slower than the time-out: reads failed on the way, and were tried again.
                self.assertGreater(errors, 0)

                # The gateway fast again, once it has sent what it still owed: the levels close
                # with the window, at the first try.
                simulator.command("clear")
                wait_for(lambda: simulator.command("pending") == "0", "the gateway's backlog", timeout=120)
                program.close_window(window.name)
                start_dialog(program).find("push button", "Exit").press()
                self.assertEqual(program.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()
