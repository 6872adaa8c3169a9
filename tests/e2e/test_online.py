"""The real-time measurement tab as a technician watches it: the live flow, totals and
temperatures, the meter's error word and its table of error flags, in demo mode and against the
meter simulator on a serial line."""

import re
import unittest

from flowui import Desktop, Program, Simulator, tool_path, wait_for
from steps import label_after, open_tab, service_window, set_checked, start_dialog, start_session

desktop = None
REAL_TIME = "Real-time measurement"
# Bits of the error word, and the 0-based register the simulator serves it from.
ERROR_BITS = {"Varnex": 32, "Korvel": 16}
ERROR_REGISTER = {"Varnex": 119, "Korvel": 111}
# The first error text the tools ship (line 1: flag 0).
FIRST_ERROR_TEXT = "Empty pipe"


def setUpModule():
    global desktop
    desktop = Desktop()


def tearDownModule():
    desktop.close()


def flow(window):
    return label_after(window, "Flow:")


def error_flag(window, text):
    """Whether the error table's cell with this text is lit ("on") or not ("off")."""
    return window.find(role="label", name=text).acc.get_description()


class RealTimeTab(unittest.TestCase):
    def open_online(self, program, tool, demo):
        start_session(program, "Service", demo=demo, com=None if demo else 1)
        window = service_window(program, tool, demo)
        window.find(role="table cell", name="Information")
        open_tab(program, window, REAL_TIME)
        wait_for(lambda: flow(window).endswith(" m3/h"), "the first live values")
        return window

    def close(self, program, window):
        program.close_window(window.name)
        start_dialog(program).find("push button", "Exit").press()
        self.assertEqual(program.wait_exit(), 0)

    def test_demo(self):
        for tool in ("Varnex", "Korvel"):
            with self.subTest(tool=tool):
                program = Program(desktop, tool_path(tool))
                self.addCleanup(program.stop)
                window = self.open_online(program, tool, demo=True)
                first = flow(window)
                # The demo meter's flow wanders around its nominal value from poll to poll.
                wait_for(lambda: flow(window) != first, "the flow to change between polls", timeout=30)
                self.assertRegex(flow(window), r"^\d+\.\d{3} m3/h$")
                self.assertRegex(label_after(window, "Total +:"), r"^\d+\.\d{3} m3$")
                self.assertRegex(label_after(window, "Error code:"), f"^[01]{{{ERROR_BITS[tool]}}}$")
                window.find(role="label", name="Error table")
                self.assertIn(error_flag(window, FIRST_ERROR_TEXT), ("on", "off"))
                if tool == "Varnex":
                    self.assertRegex(label_after(window, "Temp.:"), r"^\d+\.\d °C$")
                else:
                    self.assertEqual(window.find_all(role="label", name="Temp.:"), [])
                self.close(program, window)

    def test_simulator(self):
        tool = "Varnex"
        program = Program(desktop, tool_path(tool))
        self.addCleanup(program.stop)
        simulator = Simulator(tool, program.data_home)
        self.addCleanup(simulator.stop)
        # Flags 0 and 31; the shipped demo values give a flow of 25 m3/h.
        simulator.command(f"set {ERROR_REGISTER[tool]} {0x80000001}")
        window = self.open_online(program, tool, demo=False)
        wait_for(lambda: flow(window) == "25.000 m3/h", "the simulator's flow")
        self.assertEqual(label_after(window, "Error code:"), "1" + "0" * 30 + "1")
        self.assertEqual(label_after(window, "Temp.:"), "21.5 °C")
        self.assertEqual(label_after(window, "XTemp.:"), "21.5 °C")
        self.assertEqual(label_after(window, "XPress.:"), "1.013 bar")
        self.assertEqual(error_flag(window, FIRST_ERROR_TEXT), "on")
        self.assertEqual(error_flag(window, "Excitation coil open"), "off")
        self.assertTrue(re.fullmatch(r"\d+\.\d{3} m3", label_after(window, "Total:")))

        simulator.command("set 2015 -1500")
        simulator.command(f"set {ERROR_REGISTER[tool]} 2")
        wait_for(lambda: flow(window) == "-1.500 m3/h", "the reverse flow", timeout=30)
        self.assertEqual(error_flag(window, FIRST_ERROR_TEXT), "off")
        self.assertEqual(error_flag(window, "Excitation coil open"), "on")
        self.close(program, window)

    def test_czech(self):
        """After the CZ button the tab shows the captions of the dictionary installed beside the tool."""
        tool = "Varnex"
        program = Program(desktop, tool_path(tool))
        self.addCleanup(program.stop)
        dialog = start_dialog(program)
        dialog.find(name="CZ").click()
        set_checked(dialog.find("check box", "Demo režim"), True)
        dialog.find("push button", "Servis").press()
        window = service_window(program, tool, demo=True)
        # The tree is filled once the meter is identified; the tabs open after it.
        window.find(role="table cell")
        open_tab(program, window, "Měření v reálném čase")
        wait_for(lambda: label_after(window, "Průtok:").endswith(" m3/h"), "the first live values")
        self.assertRegex(label_after(window, "Tepl.:"), r"^\d+\.\d °C$")
        for caption in ("Ext. tepl.:", "Ext. tlak:", "Tabulka chyb"):
            window.find(role="label", name=caption)
        self.assertEqual(window.find_all(role="label", name="Error table"), [])
        program.close_window(window.name)
        start_dialog(program).find("push button", "Konec").press()
        self.assertEqual(program.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()
