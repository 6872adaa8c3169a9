"""Lunor's service window as a technician uses it: in demo mode (the tree, a value written) and
against the meter simulator over the proprietary protocol (a password node, a value read)."""

import configparser
import os
import unittest

from flowui import Desktop, Program, Simulator, tool_path, wait_for
from steps import digits, editor_status, label_after, open_item, start_dialog, start_session, tree_item

desktop = None
LUNOR = "LUNOR"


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


if __name__ == "__main__":
    unittest.main()
