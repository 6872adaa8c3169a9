"""The tools' windows on a meter behind a gateway that forwards RTU frames over TCP: a Varnex and a
Lunor (firmware 2xx, which speaks Modbus) service session, where the window identifies the meter and
a value is read and written as on a serial line, and Korvel's statistics window, whose datalogger is
only read over a serial line: Load says so and the window stays usable."""

import os
import unittest

from flowui import BIN_DIR, Desktop, Program, TcpSimulator, tool_path, wait_for
from steps import (LUNOR, START_DIALOG, digits, editor_status, identification, label_after, open_item, service_window,
                   set_checked, start_dialog, start_tcp_session)

desktop = None
# The start dialog's time-out for the gateway, in seconds.
TIMEOUT = 3


def setUpModule():
    global desktop
    desktop = Desktop()


def tearDownModule():
    desktop.close()


def address_map(tool, firmware):
    """Key -> 0-based register, from the address map the tool and the simulator both load."""
    with open(os.path.join(BIN_DIR, tool, f"Modbus{firmware}.dat"), encoding="cp1252") as source:
        lines = [line.strip() for line in source if line.strip()]
    return {key: int(address) - 1 for key, address in zip(lines[0::2], lines[1::2])}


def firmware_text(firmware):
    # "%2d.%0.2d": Lunor's 203 shows as " 2.03".
    return f"{firmware // 100:2d}.{firmware % 100:02d}"


class GatewayWindows(unittest.TestCase):
    def start(self, tool):
        program = Program(desktop, tool_path(tool))
        self.addCleanup(program.stop)
        return program

    def gateway(self, tool, firmware=None):
        simulator = TcpSimulator(tool, firmware=firmware)
        self.addCleanup(simulator.stop)
        return simulator

    def read_step_and_write(self, program, window, simulator, register):
        """The time constant read from the meter, stepped one tenth up and written back."""
        open_item(program, window, ["Password (user)", "Time constant"])
        held = simulator.get(register)
        before = wait_for(lambda: digits(window), "the time constant")
        self.assertAlmostEqual(float(before), held / 10)
        window.find("push button", "Digit 4 up").press()
        after = wait_for(lambda: digits(window) != before and digits(window), "the changed digit")
        self.assertAlmostEqual(float(after) - float(before), 0.1)
        served = len(simulator.requests())
        window.find("push button", "Write").press()
        wait_for(lambda: editor_status(window) == "Write OK", "Write OK")
        self.assertEqual(simulator.get(register), held + 1)
        # The write went to the gateway as a Modbus write of that register.
        self.assertTrue([r for r in simulator.requests()[served:] if r[0] in (6, 16) and r[1] == register])

    def close_and_exit(self, program, window, caption=START_DIALOG):
        program.close_window(window.name)
        start_dialog(program, caption, timeout=20)
        self.assertIsNone(program.process.poll(), "the tool ended instead of showing the start dialog")
        start_dialog(program, caption).find("push button", "Exit").press()
        self.assertEqual(program.wait_exit(), 0)

    def test_varnex_service(self):
        simulator = self.gateway("Varnex")
        program = self.start("Varnex")
        start_tcp_session(program, "Service", port=simulator.port, timeout=TIMEOUT)
        window = service_window(program, "Varnex", demo=False)
        ids = identification(window)
        self.assertEqual(ids["SerNo."], str(simulator.serial_number))
        self.assertEqual(ids["v. FW:"], firmware_text(simulator.firmware))
        self.assertNotIn("(DEMO)", window.name)
        self.read_step_and_write(program, window, simulator,
                                 address_map("Varnex", simulator.firmware)["TIME_CONSTANT"])
        self.close_and_exit(program, window)

    def test_lunor_service(self):
        simulator = self.gateway("Lunor", firmware=203)
        program = self.start("Lunor")
        start_tcp_session(program, "Service", port=simulator.port, timeout=TIMEOUT, caption=LUNOR)
        window = program.window(LUNOR, role="frame", timeout=30)
        self.assertEqual(label_after(window, "SerNo."), f"{simulator.serial_number:07d}")
        self.assertEqual(label_after(window, "v. FW:"), firmware_text(simulator.firmware))
        self.assertFalse(window.find_all("label", "Demo mode"))
        # Over Modbus the backup buttons show below the tree, as for any link but the proprietary one.
        window.find("push button", "Save backup to file")
        self.read_step_and_write(program, window, simulator, address_map("Lunor", 203)["TIME_CONSTANT"])
        self.close_and_exit(program, window, LUNOR)

    def test_korvel_statistics_not_over_tcp(self):
        simulator = self.gateway("Korvel")
        program = self.start("Korvel")
        # Korvel's start dialog keeps its gateway tab hidden: a gateway is a device of the device
        # list, saved with the gateway's tab.
        folder = os.path.join(program.data_home, "Korvel")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "Devices.ini"), "w", newline="\r\n") as devices:
            devices.write(f"[Gateway]\nDeviceType=2\nGPRSIPAddress=127.0.0.1\nGPRSPort={simulator.port}\n"
                          f"GPRSModbusTimeout={TIMEOUT}\n")
        dialog = start_dialog(program)
        dialog.find("list item", "Gateway").click()
        wait_for(lambda: dialog.find("list item", "Gateway").has_state("selected"), "the gateway selected")
        set_checked(dialog.find("check box", "Demo mode"), False)
        dialog.find("push button", "Statistic").press()
        window = program.window("Korvel - Statistika", timeout=30)
        # The firmware was read through the gateway before the window came.
        self.assertTrue(any(r[1] == 1011 for r in simulator.requests()), simulator.requests())

        served = len(simulator.requests())
        records = window.find("tree")
        # Twice: the window takes the second Load as it took the first.
        for _ in range(2):
            window.find("push button", "Load").press()
            box, text = program.message_box(timeout=30)
            self.assertEqual(text, "Not implemented!")
            self.assertEqual([b.name for b in box.find_all("push button")], ["OK"])
            program.answer("OK")
            wait_for(lambda: window.find("push button", "Load").enabled, "Load to be enabled again")
            self.assertFalse(window.find_all("progress bar"), "the gauge still shows")
            self.assertEqual(records.row_count(), 0)
        # No datalogger block was asked for over the gateway.
        self.assertEqual(simulator.requests()[served:], [])
        self.close_and_exit(program, window)


if __name__ == "__main__":
    unittest.main()
