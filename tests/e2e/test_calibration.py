"""The Calibration tab as a technician uses it against the meter simulator: opened with the factory
password it reads the meter's calibration; a single point is written; the edits are saved to a
calibration data file and come back from it."""

import os
import tempfile
import unittest

from flowui import Desktop, Program, Simulator, tool_path, wait_for
from steps import choose_file, open_tab, service_window, start_dialog, start_session

desktop = None
# The 0-based registers of the first calibration point and the second measured value of a Varnex.
POINT_1 = 4003
MEASURED_2 = 4011
SCREENSHOT = os.environ.get("FLOW_E2E_SCREENSHOT")


def setUpModule():
    global desktop
    desktop = Desktop()


def tearDownModule():
    desktop.close()


def status(window, prefix):
    """The first status text that starts with prefix, or None."""
    return next((n.name for n in window.find_all(role="label") if n.name.startswith(prefix)), None)


class CalibrationTab(unittest.TestCase):
    def test_simulator(self):
        program = Program(desktop, tool_path("Varnex"))
        self.addCleanup(program.stop)
        simulator = Simulator("Varnex", program.data_home)
        self.addCleanup(simulator.stop)
        # The shipped demo values the simulator starts from hold 2.5 m3/h and 51655 here.
        simulator.command(f"set {MEASURED_2} 51655")
        start_session(program, "Service", demo=False, com=1)
        window = service_window(program, "Varnex", demo=False)
        window.find(role="table cell", name="Information")
        open_tab(program, window, "Calibration", "3333")
        wait_for(lambda: status(window, "Reading successful"), "Read all on entering the tab")
        point = window.find("spin button", "Calibration point 1")
        measured = window.find("spin button", "Measured value 2")
        self.assertAlmostEqual(point.value, 2.5)
        self.assertEqual(measured.value, 51655)
        if SCREENSHOT:
            desktop.screenshot(SCREENSHOT, window)

        point.set_value(3.25)
        wait_for(lambda: abs(point.value - 3.25) < 1e-9, "the new point")
        window.find("push button", "Write calibration data 1").press()
        wait_for(lambda: status(window, "Calibration point 1 successfully writed"), "the write")
        self.assertEqual(simulator.get(POINT_1), 3250)

        folder = tempfile.mkdtemp(prefix="flow-e2e-calibration-")
        path = os.path.join(folder, "Calibration.ini")
        window.find("push button", "Save data file").press()
        choose_file(program, "Save data file", path, "Save")
        wait_for(lambda: os.path.exists(path), "the calibration data file")
        with open(path, "rb") as saved:
            lines = saved.read().split(b"\r\n")
        self.assertEqual(lines[:3], [b"[CALIBRATION]", b"CalibrationPoint1=3.25", b"CalibrationPoint2=12.5"])
        self.assertEqual(lines[5], b"MeasuredPoint2=51655")

        measured.set_value(7)
        point.set_value(0)
        wait_for(lambda: measured.value == 7 and point.value == 0, "the edits changed")
        window.find("push button", "Open data file").press()
        choose_file(program, "Open data file", path, "Open")
        wait_for(lambda: measured.value == 51655, "the file's measured value")
        self.assertAlmostEqual(point.value, 3.25)

        program.close_window(window.name)
        start_dialog(program).find("push button", "Exit").press()
        self.assertEqual(program.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()
