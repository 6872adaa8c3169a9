"""Korvel's calibration tab against the meter simulator (the automatic zero-flow constant with its
wait, the manual one, the extrapolation of the third measured value, "Write all" with the copy of
the meter's calibration it keeps first, and no sensor unit number), and the statistics print report
in demo mode, printed from its preview to a PDF file."""

import configparser
import os
import re
import unittest

from flowui import Desktop, Program, Simulator, alive, map_registers, pdf_text, tool_path, wait_for
from steps import choose, open_tab, service_window, start_dialog, start_session

desktop = None
CALIBRATION_KEYS = ("CALIBRATION_POINT_ONE", "CALIBRATION_POINT_TWO", "CALIBRATION_POINT_THREE")
MEASURED_KEYS = ("MEASURED_POINT_ONE", "MEASURED_POINT_TWO", "MEASURED_POINT_THREE")
# One l/s in m3/h.
L_PER_S_IN_M3_PER_H = 3.6


def setUpModule():
    global desktop
    desktop = Desktop()


def tearDownModule():
    desktop.close()


def labels(window):
    return [n.name for n in window.find_all(role="label")]


def set_spin(spin, value):
    spin.set_value(value)
    wait_for(lambda: abs(spin.value - value) < 1e-9, f"{spin.name} to take {value}")


class CalibrationTab(unittest.TestCase):
    def setUp(self):
        self.program = Program(desktop, tool_path("Korvel"))
        self.addCleanup(self.program.stop)
        self.meter = Simulator("Korvel", self.program.data_home)
        self.addCleanup(self.meter.stop)
        self.registers = map_registers("Korvel", self.meter.firmware)
        # A calibration of the meter's own, unlike the shipped demo values.
        self.held = {"CALIBRATION_POINT_ONE": 2000, "CALIBRATION_POINT_TWO": 6000,
                     "CALIBRATION_POINT_THREE": 12000, "MEASURED_POINT_ONE": 9000,
                     "MEASURED_POINT_TWO": 41000, "MEASURED_POINT_THREE": 83000, "ZERO_FLOW_CONSTANT": 32000}
        for key, value in self.held.items():
            self.meter.command(f"set {self.registers[key]} {value}")
        start_session(self.program, "Service", demo=False, com=1)
        self.window = service_window(self.program, "Korvel", demo=False)
        self.window.find(role="table cell", name="Information")
        open_tab(self.program, self.window, "Calibration", "3333")
        self.status("Reading successfully")

    def tearDown(self):
        self.program.close_window(self.window.name)
        start_dialog(self.program).find("push button", "Exit").press()
        self.assertEqual(self.program.wait_exit(), 0)

    def status(self, text, timeout=15):
        wait_for(lambda: text in labels(self.window), repr(text), timeout)

    def spin(self, name):
        return self.window.find("spin button", name)

    def register(self, key):
        return self.meter.get(self.registers[key])

    def test_read_zero_flow_and_calculate(self):
        window = self.window
        for n, key in enumerate(CALIBRATION_KEYS, 1):
            self.assertAlmostEqual(self.spin(f"Calibration point {n}").value, self.held[key] / 1000)
        for n, key in enumerate(MEASURED_KEYS, 1):
            self.assertEqual(self.spin(f"Measured value {n}").value, self.held[key])
        zero = self.spin("Zero flow constant")
        self.assertEqual(zero.value, self.held["ZERO_FLOW_CONSTANT"])
        # A Korvel meter has no sensor unit number.
        self.assertFalse([n for n in window.find_all() if "sensor unit" in n.name.lower()])

        # The automatic constant: the meter is told to find it, the window waits for it, then reads it.
        served = len(self.meter.requests())
        window.find("push button", "Automatic zero c.").click()
        wait = wait_for(lambda: next((w for w in self.program.windows() if w.name != window.name and any(
            "Please wait" in n.name for n in [w, *w.find_all(role="label")])), None), "the wait window")
        # The window takes no input while it waits: a click on the manual constant writes nothing.
        window.find("push button", "Manual zero c.").click()
        found = self.register("ZERO_FLOW_CONSTANT")
        self.assertNotEqual(found, self.held["ZERO_FLOW_CONSTANT"], "the meter found a constant of its own")
        self.assertEqual(zero.value, self.held["ZERO_FLOW_CONSTANT"], "shown before the wait ended")
        self.status("Zero Flow successfully writed", timeout=60)
        self.assertFalse(alive(wait) and wait.showing, "the wait window is still up")
        self.assertEqual(zero.value, found)
        traffic = self.meter.requests()[served:]
        command = [i for i, r in enumerate(traffic) if r[0] in (6, 16) and r[1] == self.registers["ZERO_FLOW"]]
        constant = [i for i, r in enumerate(traffic) if r[0] == 3 and r[1] == self.registers["ZERO_FLOW_CONSTANT"]]
        self.assertEqual(len(command), 1, traffic)
        self.assertFalse([r for r in traffic if r[0] in (6, 16) and r[1] == self.registers["ZERO_FLOW_CONSTANT"]],
                         "the click during the wait wrote the constant")
        self.assertTrue(constant and constant[0] > command[0], "the constant is read after the command")

        # The manual constant is written as typed.
        set_spin(zero, 31000)
        window.find("push button", "Manual zero c.").press()
        self.status("Zero Flow successfully writed")
        self.assertEqual(self.register("ZERO_FLOW_CONSTANT"), 31000)

        # The third measured value on the straight line through the first two; the meter is not asked.
        points, measured = (2.0, 6.0, 12.5), (9000, 41000)
        for n, value in enumerate(points, 1):
            set_spin(self.spin(f"Calibration point {n}"), value)
        for n, value in enumerate(measured, 1):
            set_spin(self.spin(f"Measured value {n}"), value)
        served = self.meter.request_count()
        window.find("push button", "Calculate mesaurement point 3").press()
        slope = (measured[1] - measured[0]) / (points[1] - points[0])
        expected = round(points[2] * slope + (measured[1] - points[1] * slope))
        wait_for(lambda: self.spin("Measured value 3").value == expected, f"measured value 3 = {expected}")
        self.assertEqual(self.meter.request_count(), served)

        # Equal first points leave no line to extrapolate on: an error, and the value stays.
        set_spin(self.spin("Calibration point 2"), points[0])
        window.find("push button", "Calculate mesaurement point 3").click()
        self.program.answer("OK")
        self.assertEqual(self.spin("Measured value 3").value, expected)

    def test_write_all_keeps_the_meter_calibration_first(self):
        window = self.window
        folder = os.path.join(self.program.data_home, "Korvel")
        before = set(os.listdir(folder))
        held = {key: self.register(key) for key in self.held}
        self.assertEqual(held, self.held)

        # Points typed in l/s are sent in thousandths of m3/h; the error percentage is not applied here.
        choose(window.find("combo box", "m3/h"), "l/s")
        points, measured = (1.5, 3.0, 4.75), (9100, 42000, 87000)
        for n, value in enumerate(points, 1):
            set_spin(self.spin(f"Calibration point {n}"), value)
        for n, value in enumerate(measured, 1):
            set_spin(self.spin(f"Measured value {n}"), value)
        set_spin(self.spin("Error 1 [%]"), 5)
        set_spin(self.spin("Zero flow constant"), 30500)
        window.find("push button", "Write all").click()
        self.status("Measurment points successfully writed")

        saved = sorted(set(os.listdir(folder)) - before)
        self.assertEqual(len(saved), 1, saved)
        self.assertRegex(saved[0], rf"^CalibrationAuto{self.meter.serial_number}.*\.ini$")
        path = os.path.join(folder, saved[0])
        self.assertIn(f'The calibration the meter held before is saved in "{path}".', labels(window))
        kept = configparser.ConfigParser()
        kept.optionxform = str
        kept.read(path, encoding="cp1252")
        calibration = kept["CALIBRATION"]
        for n, key in enumerate(CALIBRATION_KEYS, 1):
            self.assertAlmostEqual(float(calibration[f"CalibrationPoint{n}"]), held[key] / 1000)
        for n, key in enumerate(MEASURED_KEYS, 1):
            self.assertEqual(int(calibration[f"MeasuredPoint{n}"]), held[key])
        self.assertEqual(int(calibration["ZeroFlowConst"]), held["ZERO_FLOW_CONSTANT"])

        for key, point in zip(CALIBRATION_KEYS, points):
            self.assertEqual(self.register(key), round(point * L_PER_S_IN_M3_PER_H * 1000))
        for key, value in zip(MEASURED_KEYS, measured):
            self.assertEqual(self.register(key), value)
        self.assertEqual(self.register("ZERO_FLOW_CONSTANT"), 30500)


class StatisticsReport(unittest.TestCase):
    def test_demo_print_to_pdf(self):
        program = Program(desktop, tool_path("Korvel"))
        self.addCleanup(program.stop)
        start_session(program, "Statistic", demo=True)
        window = program.window("Korvel - Statistika (DEMO)")
        window.find("push button", "Load").press()
        program.answer("OK", expect="Loaded succesfully!", timeout=120)
        records = window.find("tree")
        rows = records.table()
        titles = [n.name for n in window.find_all(role="table column header")]
        self.assertEqual(len(titles), 9)

        # The preview is modal: a click, not an action that waits for the handler.
        window.find("push button", "Print").click()
        preview = program.window("Print Preview")
        count = preview.find("label", lambda name: re.fullmatch(r"/ \d+", name) is not None).name
        pages = int(count[2:])
        self.assertGreater(pages, 1)
        preview.find("push button", "Last page").press()
        wait_for(lambda: any(n.text == str(pages) for n in preview.find_all(role="text")), "the last page")
        preview.find("push button", "Print").click()
        dialog = program.window("Print")
        target = os.path.join(program.home, "datalogger.pdf")
        dialog.find("text", "Output file:").set_text(target)
        dialog.find("push button", "Print").press()
        wait_for(lambda: os.path.exists(target) and os.path.getsize(target) > 0, "the PDF file", timeout=120)
        wait_for(lambda: not alive(preview) or not preview.showing, "the print preview to close")

        text = pdf_text(target)
        printed = text.split("\f")
        if printed and not printed[-1].strip():
            printed.pop()
        self.assertEqual(len(printed), pages, "the PDF holds the pages the preview counted")
        header = " ".join(titles).split()
        details = []
        for number, page in enumerate(printed, 1):
            lines = [line for line in page.splitlines() if line.strip()]
            if number == 1:
                self.assertEqual(lines.pop(0).strip(), "Datalogger (DEMO)")
            else:
                self.assertNotIn("Datalogger", page)
            with self.subTest(page=number):
                self.assertEqual(lines.pop(0).split(), header, "the column titles head every page")
            details += [line.split() for line in lines]
        # Every value of the list, whole and in its order: nothing cut or wrapped.
        self.assertEqual(len(details), len(rows))
        for index, (line, row) in enumerate(zip(details, rows)):
            if line != " ".join(row).split():
                self.fail(f"record {index + 1} prints as {line}, the list shows {row}")

        program.close_window(window.name)
        start_dialog(program).find("push button", "Exit").press()
        self.assertEqual(program.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()
