"""A service session of Korvel and Varnex as a technician runs it: in demo mode and against the
meter simulator on a serial line reached through the COM port mapping."""

import unittest

from flowui import Desktop, Program, Simulator, structure_keys, tool_path, wait_for
from steps import (digits, editor_status, identification, open_item, service_window, start_dialog, start_session,
                   tree_item)

desktop = None
# (tool, its demo firmware as the window shows it)
TOOLS = (("Varnex", "20.10"), ("Korvel", "10.22"))


def setUpModule():
    global desktop
    desktop = Desktop()


def tearDownModule():
    desktop.close()


class ServiceSession(unittest.TestCase):
    def open_service(self, program, tool, demo, timeout=None):
        """Service from the start dialog; checks the identification; returns the window."""
        start_session(program, "Service", demo=demo, com=None if demo else 1, timeout=timeout)
        window = service_window(program, tool, demo)
        ids = identification(window)
        self.assertRegex(ids["v. SW:"], r"^\d+\.\d+\.\d+\.\d+$")
        self.assertRegex(ids["v. FW:"], r"^\d+\.\d\d$")
        self.assertRegex(ids["SerNo."], r"^\d{6,}$")
        window.find(role="table cell", name="Information")
        return window, ids

    def time_constant(self, program, window):
        open_item(program, window, ["Password (user)", "Time constant"])
        return wait_for(lambda: digits(window), "the time constant")

    def step_and_write(self, window, before):
        """Steps the time constant's last digit up by one and writes it; returns the new text."""
        window.find("push button", "Digit 4 up").press()
        after = wait_for(lambda: digits(window) != before and digits(window), "the changed digit")
        self.assertAlmostEqual(float(after) - float(before), 0.1)
        window.find("push button", "Write").press()
        wait_for(lambda: editor_status(window) == "Write OK", "Write OK")
        return after

    def close_to_start_dialog(self, program, window):
        program.close_window(window.name)
        start_dialog(program)
        self.assertIsNone(program.process.poll(), "the tool ended instead of showing the start dialog")

    def exit(self, program):
        start_dialog(program).find("push button", "Exit").press()
        self.assertEqual(program.wait_exit(), 0)

    def test_demo_session(self):
        for tool, firmware_text in TOOLS:
            with self.subTest(tool=tool):
                program = Program(desktop, tool_path(tool))
                self.addCleanup(program.stop)
                window, ids = self.open_service(program, tool, demo=True)
                self.assertEqual(ids["v. FW:"], firmware_text)
                after = self.step_and_write(window, self.time_constant(program, window))
                self.close_to_start_dialog(program, window)

                # The demo box stays ticked, and the demo meter kept the value.
                start_dialog(program).find("push button", "Service").press()
                window = service_window(program, tool, demo=True)
                self.assertEqual(self.time_constant(program, window), after)
                self.close_to_start_dialog(program, window)
                self.exit(program)

    def test_meter_session_logs_out_on_close(self):
        for tool, _ in TOOLS:
            with self.subTest(tool=tool):
                program = Program(desktop, tool_path(tool))
                self.addCleanup(program.stop)
                simulator = Simulator(tool, program.data_home)
                self.addCleanup(simulator.stop)
                keys = structure_keys(tool, simulator.firmware)
                password_registers = {address - 1 for key, address in keys.items() if key.startswith("PASSWORD_")}

                window, ids = self.open_service(program, tool, demo=False)
                self.assertEqual(ids["v. FW:"], f"{simulator.firmware // 100}.{simulator.firmware % 100:02d}")
                self.assertEqual(ids["SerNo."], str(simulator.serial_number))
                after = self.step_and_write(window, self.time_constant(program, window))
                self.assertEqual(simulator.get(keys["TIME_CONSTANT"] - 1), round(float(after) * 10))

                served = len(simulator.requests())
                self.close_to_start_dialog(program, window)
                logout = [r for r in simulator.requests()[served:] if r[0] in (6, 16) and r[1] in password_registers]
                self.assertTrue(logout, "closing the window wrote no logout to the meter")

                # A new session reads the value from the meter again.
                start_session(program, "Service", demo=False)
                window = service_window(program, tool, demo=False)
                self.assertEqual(self.time_constant(program, window), after)
                self.close_to_start_dialog(program, window)
                self.exit(program)

    def test_clicks_and_close_wait_for_a_late_meter(self):
        """While a write waits for a slow meter, a click on another parameter and a close request are
        held off; the write completes, then the window closes and logs out."""
        program = Program(desktop, tool_path("Varnex"))
        self.addCleanup(program.stop)
        simulator = Simulator("Varnex", program.data_home)
        self.addCleanup(simulator.stop)
        keys = structure_keys("Varnex", simulator.firmware)
        password_registers = {address - 1 for key, address in keys.items() if key.startswith("PASSWORD_")}
        time_constant = keys["TIME_CONSTANT"] - 1

        window, _ = self.open_service(program, "Varnex", demo=False, timeout=3)
        before = self.time_constant(program, window)
        window.find("push button", "Digit 4 up").press()
        wait_for(lambda: digits(window) != before, "the changed digit")
        # The answer comes after 1.5 s, within the 3 s time-out.
        simulator.command(f"fault late:1500@{time_constant}*1")
        served = len(simulator.requests())
        window.find("push button", "Write").click()
        wait_for(lambda: any(r[1] == time_constant for r in simulator.requests()[served:]), "the write to go out")
        tree_item(window, "Flow range").click()
        program.close_window(window.name)

        start_dialog(program)
        self.assertIsNone(program.process.poll(), "the tool ended")
        requests = simulator.requests()[served:]
        writes = [r for r in requests if r[0] in (6, 16)]
        self.assertEqual(writes[0][1], time_constant)
        self.assertTrue(any(r[1] in password_registers for r in writes[1:]), "no logout after the write")
        self.assertEqual(simulator.get(time_constant), round((float(before) + 0.1) * 10))
        self.assertNotIn("Flow range", [w.name for w in program.windows()])
        self.exit(program)


if __name__ == "__main__":
    unittest.main()
