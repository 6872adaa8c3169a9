"""Ports that come and go: the cable to the meter pulled during a service session and plugged in
again. The failure is reported at once, nothing hangs, and the same window goes on reading (and
its real-time poll goes on) once the cable is back, with no restart of the program."""

import unittest

from flowui import Desktop, Program, Simulator, structure_keys, tool_path, wait_for
from steps import (LUNOR, digits, label_after, open_item, open_tab, service_window, start_dialog, start_session,
                   tree_item)

desktop = None
# The meter's time-out in the start dialog, in seconds: short, yet ample for a busy machine's pty.
TIMEOUT = 2
# A failure must be on screen well before this (three attempts of TIMEOUT each, a resync, and the
# wait for late answers of the request before); the bound only keeps a hang from stalling the suite.
REPORTED_WITHIN = 30
# Varnex's real-time poll runs every 3 s and says so after five failed polls in a row.
POLL_FAILURE_NOTICE_WITHIN = 60
# The register Varnex's error word is served from (0-based), and a word the meter did not hold.
ERROR_REGISTER = 119
ERROR_WORD = 0x80000001


def register(simulator, key):
    """How the simulator names a parameter: the Lunor protocol's meter by its key, a Modbus meter
    by its 0-based register."""
    if simulator.proprietary:
        return key
    return structure_keys(simulator.meter, simulator.firmware)[key] - 1


def setUpModule():
    global desktop
    desktop = Desktop()


def tearDownModule():
    desktop.close()


class PortsComeAndGo(unittest.TestCase):
    def open_window(self, program, tool, simulator):
        """The service window on the simulator at COM 1, its identification checked."""
        if tool == "Lunor":
            start_dialog(program, LUNOR).find("text", "Serial number:").set_text(f"{simulator.serial_number:07d}")
            start_session(program, "Service", demo=False, com=1, timeout=TIMEOUT, caption=LUNOR)
            window = program.window(LUNOR, role="frame", timeout=30)
            self.assertEqual(label_after(window, "SerNo."), f"{simulator.serial_number:07d}")
        else:
            start_session(program, "Service", demo=False, com=1, timeout=TIMEOUT)
            window = service_window(program, tool, demo=False)
            self.assertEqual(label_after(window, "SerNo."), str(simulator.serial_number))
        return window

    def read_item(self, window, name, value):
        """Selects a parameter of the open folder and waits for the value the meter holds."""
        tree_item(window, name).click()
        wait_for(lambda: tree_item(window, name).has_state("selected") and digits(window)
                 and abs(float(digits(window)) - value) < 1e-9, f"{name!r} to read {value}")

    def test_cable_pulled_and_plugged_in_again(self):
        for tool in ("Varnex", "Lunor"):
            with self.subTest(tool=tool):
                program = Program(desktop, tool_path(tool))
                self.addCleanup(program.stop)
                simulator = Simulator(tool, program.data_home)
                self.addCleanup(simulator.stop)
                window = self.open_window(program, tool, simulator)
                open_item(program, window, ["Password (user)", "Time constant"])
                wait_for(lambda: digits(window), "the time constant")

                # The cable comes out: the next read fails, and says so, on every try while it is out.
                simulator.unplug()
                # A click: the error box is modal, so no accessibility action that waits for the handler.
                tree_item(window, "Low flow cut-off").click()
                program.answer("Retry", expect="Reading error", timeout=REPORTED_WITHIN)
                program.answer("Abort", expect="Reading error", timeout=REPORTED_WITHIN)
                self.assertIsNone(program.process.poll(), "the tool ended")
                desktop.screenshot(f"/tmp/ports-{tool}-out.png", window)

                # Back in: the same window reads what the meter holds, the value that failed included.
                simulator.plug()
                simulator.command(f"set {register(simulator, 'TIME_CONSTANT')} 123")
                simulator.command(f"set {register(simulator, 'LOW_FLOW_CUTOFF')} 37")
                self.read_item(window, "Time constant", 12.3)
                self.read_item(window, "Low flow cut-off", 3.7)
                desktop.screenshot(f"/tmp/ports-{tool}-back.png", window)
                self.assertFalse([w for w in program.windows() if w.role == "alert"], "a message box is up")

                program.close_window(window.name)
                dialog = start_dialog(program, LUNOR) if tool == "Lunor" else start_dialog(program)
                dialog.find("push button", "Exit").press()
                self.assertEqual(program.wait_exit(), 0)

    def test_levels_closed_once_the_meter_answers_again(self):
        """Closing the service window locks the meter's access levels. While the meter does not answer
        the window says they could not be closed: Retry once it answers closes them, Abort leaves
        them, and the window closes either way."""
        program = Program(desktop, tool_path("Varnex"))
        self.addCleanup(program.stop)
        simulator = Simulator("Varnex", program.data_home)
        self.addCleanup(simulator.stop)
        user_level = register(simulator, "PASSWORD_USER")
        for answer in ("Retry", "Abort"):
            with self.subTest(answer=answer):
                window = self.open_window(program, "Varnex", simulator)
                open_item(program, window, ["Password (user)", "Time constant"])
                wait_for(lambda: digits(window), "the time constant")
                self.assertEqual(simulator.get(user_level), 1)

                simulator.command("fault silent")
                program.close_window(window.name)
                program.answer("Retry", expect="could not be closed", timeout=REPORTED_WITHIN)
                # Still silent: it says so again.
                program.message_box(timeout=REPORTED_WITHIN)
                simulator.command("clear")
                if answer == "Retry":
                    simulator.command(f"set {user_level} 1")
                program.answer(answer, expect="could not be closed")
                start_dialog(program)
                if answer == "Retry":
                    self.assertEqual(simulator.get(user_level), 0)
        start_dialog(program).find("push button", "Exit").press()
        self.assertEqual(program.wait_exit(), 0)

    def test_real_time_poll_goes_on_after_the_cable_is_back(self):
        program = Program(desktop, tool_path("Varnex"))
        self.addCleanup(program.stop)
        simulator = Simulator("Varnex", program.data_home)
        self.addCleanup(simulator.stop)
        window = self.open_window(program, "Varnex", simulator)
        open_tab(program, window, "Real-time measurement")
        wait_for(lambda: label_after(window, "Flow:").endswith(" m3/h"), "the first live values")
        self.assertEqual(label_after(window, "Error code:"), "0" * 32)

        simulator.unplug()
        program.answer("Retry", expect="Communictaion error", timeout=POLL_FAILURE_NOTICE_WITHIN)
        simulator.plug()
        simulator.command(f"set {ERROR_REGISTER} {ERROR_WORD}")
        wait_for(lambda: label_after(window, "Error code:") == f"{ERROR_WORD:032b}", "a poll after the cable is back",
                 timeout=30)
        program.close_window(window.name)
        start_dialog(program).find("push button", "Exit").press()
        self.assertEqual(program.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()
