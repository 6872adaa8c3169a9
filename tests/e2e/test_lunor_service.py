"""Lunor's service window as a technician uses it: in demo mode (the tree, a value written, a
backup saved and loaded back) and against the meter simulator over the proprietary protocol (a
password node, a value read, the clock by fields, the streamed real-time values, a calibration point
written and the calibration kept in a file)."""

import configparser
import os
import unittest

from flowui import Desktop, Program, Simulator, tool_path, wait_for
from steps import (LUNOR, choose_file, digits, editor_status, label_after, open_item, open_tab, start_dialog,
                   start_session, tree_item)

desktop = None


def setUpModule():
    global desktop
    desktop = Desktop()


def tearDownModule():
    desktop.close()


def demo_value(program, address):
    values = configparser.ConfigParser()
    values.read(os.path.join(program.data_home, "Lunor", "DemoValues.dat"), encoding="cp1252")
    return int(values["Demo"][str(address)])


class LunorService(unittest.TestCase):
    def close_and_exit(self, program):
        program.close_window(LUNOR)
        start_dialog(program, LUNOR).find("push button", "Exit").press()
        self.assertEqual(program.wait_exit(), 0)

    def test_demo_tree_and_write(self):
        program = Program(desktop, tool_path("Lunor"))
        self.addCleanup(program.stop)
        start_session(program, "Service", demo=True, caption=LUNOR)
        window = program.window(LUNOR, role="frame", timeout=30)
        window.find("label", "Demo mode")
        tree_item(window, "Information")
        self.assertFalse(tree_item(window, "Password (user)").has_state("expanded"))

        # The time constant (register 2020) one tenth up.
        open_item(program, window, ["Password (user)", "Time constant"])
        before = wait_for(lambda: digits(window), "the time constant")
        self.assertEqual(editor_status(window), "Unknown")
        window.find("push button", "Digit 4 up").press()
        after = wait_for(lambda: digits(window) != before and digits(window), "the changed digit")
        window.find("push button", "Write").press()
        wait_for(lambda: editor_status(window) == "Write OK", "Write OK")
        self.assertEqual(demo_value(program, 2019), round(float(after) * 10))
        out = os.environ.get("FLOW_SCREENSHOTS")
        if out:
            desktop.screenshot(os.path.join(out, "lunor-service.png"), window)
        self.close_and_exit(program)

    def test_meter_password_and_value(self):
        program = Program(desktop, tool_path("Lunor"))
        self.addCleanup(program.stop)
        simulator = Simulator("Lunor", program.data_home, com=3)
        self.addCleanup(simulator.stop)
        dialog = start_dialog(program, LUNOR)
        dialog.find("text", "Serial number:").set_text(f"{simulator.serial_number:07d}")
        start_session(program, "Service", demo=False, com=3, caption=LUNOR)
        window = program.window(LUNOR, role="frame", timeout=30)
        self.assertEqual(label_after(window, "SerNo."), f"{simulator.serial_number:07d}")

        # A wrong password keeps the level closed; the right one opens it.
        tree_item(window, "Password (user)").click()
        field = window.find(name="Password", predicate=lambda n: n.role in ("password text", "text"))
        field.set_text("2222")
        window.find("push button", "OK").click()
        program.answer("OK", expect="Password is incorrect")
        self.assertFalse(tree_item(window, "Password (user)").has_state("expanded"))
        open_item(program, window, ["Password (user)", "Time constant"], password="1111")
        expected = simulator.get("TIME_CONSTANT")
        wait_for(lambda: digits(window) and abs(float(digits(window)) - expected / 10) < 1e-9,
                 "the time constant read")
        self.close_and_exit(program)


    def test_demo_backup_round_trip(self):
        program = Program(desktop, tool_path("Lunor"))
        self.addCleanup(program.stop)
        start_session(program, "Service", demo=True, caption=LUNOR)
        window = program.window(LUNOR, role="frame", timeout=30)
        tree_item(window, "Information")
        path = os.path.join(program.home, "site 4.dat")
        window.find("push button", "Save backup to file").click()
        dialog = program.window("Authorization")
        dialog.find(name="Password", predicate=lambda n: n.role in ("password text", "text")).set_text("1111")
        dialog.find("push button", "OK").press()
        choose_file(program, "Save backup to file", path, "Save")
        wait_for(lambda: os.path.exists(path), "the backup file")
        with open(path, "rb") as backup:
            lines = backup.read().split(b"\r\n")
        self.assertEqual(lines[1].strip(), b"2.03")
        self.assertEqual(int(lines[3]), len(lines) - 1)

        # No password again: the user level stays open while the window is.
        window.find("push button", "Load backup from file").press()
        choose_file(program, "Load backup from file", path, "Open")
        program.answer("OK", expect="values were written to the meter and read back.")
        self.close_and_exit(program)

    def test_meter_clock_and_real_time(self):
        program = Program(desktop, tool_path("Lunor"))
        self.addCleanup(program.stop)
        simulator = Simulator("Lunor", program.data_home, com=3)
        self.addCleanup(simulator.stop)
        # Far from midnight, so that stepping and writing stay on one day.
        simulator.command("clock 2024-03-07T12:34:00")
        dialog = start_dialog(program, LUNOR)
        dialog.find("text", "Serial number:").set_text(f"{simulator.serial_number:07d}")
        start_session(program, "Service", demo=False, com=3, caption=LUNOR)
        window = program.window(LUNOR, role="frame", timeout=30)

        open_tab(program, window, "Time", "1111")
        window.find("push button", "Read Time").press()
        wait_for(lambda: label_after(window, "Now In Memory") == "12 : 34", "the meter's time")
        window.find("push button", "Hours up").press()
        window.find("push button", "Minutes down").press()
        window.find("push button", "Write Time").press()
        wait_for(lambda: label_after(window, "Now In Memory") == "13 : 33", "the time written")
        window.find("push button", "Read Time").press()
        wait_for(lambda: label_after(window, "Now In Memory") == "13 : 33", "the time read back")

        open_tab(program, window, "Real-time measurement")
        wait_for(lambda: label_after(window, "Flow:") == "6.531 l/s", "the streamed flow")
        self.assertEqual(label_after(window, "Temp:"), "21.5 \u00b0C")
        for _ in range(3):
            window.find("push button", "Next total").press()
        wait_for(lambda: label_after(window, "Flow-:") == "14.300 m3", "the reverse total")
        self.assertEqual(simulator.command("stream"), "4")
        out = os.environ.get("FLOW_SCREENSHOTS")
        if out:
            desktop.screenshot(os.path.join(out, "lunor-real-time.png"), window)
        # Leaving the tab stops the stream.
        open_tab(program, window, "Menu")
        wait_for(lambda: simulator.command("stream") == "0", "the stream stopped")
        self.close_and_exit(program)


    def test_meter_calibration(self):
        program = Program(desktop, tool_path("Lunor"))
        self.addCleanup(program.stop)
        simulator = Simulator("Lunor", program.data_home, com=3, firmware=107)
        self.addCleanup(simulator.stop)
        dialog = start_dialog(program, LUNOR)
        dialog.find("text", "Serial number:").set_text(f"{simulator.serial_number:07d}")
        start_session(program, "Service", demo=False, com=3, caption=LUNOR)
        window = program.window(LUNOR, role="frame", timeout=30)

        open_tab(program, window, "Calibration", "3333")
        wait_for(lambda: any(n.name == "Reading successfully" for n in window.find_all(role="label")),
                 "Read all on entering the tab")
        # 3.6 m3/h is 1 l/s: the meter gets 1000 thousandths.
        point = window.find("spin button", "Calibration point 2")
        point.set_value(3.6)
        wait_for(lambda: abs(point.value - 3.6) < 1e-9, "the new point")
        window.find("push button", "Write calibration data 2").press()
        wait_for(lambda: any(n.name == "CalibrationPoint2 successfully writed" for n in window.find_all(role="label")),
                 "the write")
        self.assertIn("2=1000", simulator.command("calibration").split())

        path = os.path.join(program.home, "calibration.ini")
        window.find("push button", "Save data file").press()
        choose_file(program, "Save data file", path, "Save")
        wait_for(lambda: os.path.exists(path), "the calibration data file")
        with open(path, "rb") as saved:
            text = saved.read()
        self.assertIn(b"CalibrationPoint2=1\r\n", text)
        self.assertIn(b"[INFO]", text)
        out = os.environ.get("FLOW_SCREENSHOTS")
        if out:
            desktop.screenshot(os.path.join(out, "lunor-calibration.png"), window)
        self.close_and_exit(program)


if __name__ == "__main__":
    unittest.main()
