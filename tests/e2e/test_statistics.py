"""Korvel's datalogger as a technician downloads and exports it, in demo mode and from the meter
simulator on a serial line."""

import os
import unittest

from flowui import Desktop, Program, Simulator, tool_path
from steps import start_dialog, start_session

desktop = None
RECORDS = 1820  # 182 blocks of 10 records


def setUpModule():
    global desktop
    desktop = Desktop()


def tearDownModule():
    desktop.close()


class Statistics(unittest.TestCase):
    def download_and_export(self, program, demo):
        start_session(program, "Statistic", demo=demo, com=None if demo else 1)
        window = program.window("Korvel - Statistika" + (" (DEMO)" if demo else ""))
        window.find("push button", "Load").press()
        program.answer("OK", expect="Loaded succesfully!", timeout=120)
        records = window.find("tree")
        self.assertEqual(records.row_count(), RECORDS)

        window.find("push button", "Export").press()
        target = os.path.join(program.home, "datalogger.csv")
        save = program.window("Save As")
        save.find("text", "File name:").set_text(target)
        save.find("push button", "Save").press()
        program.answer("OK", expect="Export done!")

        with open(target, encoding="cp1252", newline="") as csv:
            lines = csv.read().split("\r\n")
        self.assertEqual(lines[-1], "", "the file ends with a line end")
        header, rows = lines[0].split(";"), [line.split(";") for line in lines[1:-1]]
        self.assertEqual(header, ["Date", "Time", "Total +", "Total -", "Total", "Total + (Volume)",
                                  "Total - (Volume)", "Total (Volume)", "Error code"])
        self.assertEqual(len(rows), RECORDS)
        shown = records.table()[:3]
        self.assertEqual(rows[:3], shown, "the CSV holds what the list shows")
        for row in rows:
            if row[2] not in ("", "ERROR", "-"):
                self.assertRegex(row[2], r"^-?\d+\.\d\d$")

        program.close_window(window.name)
        start_dialog(program).find("push button", "Exit").press()
        self.assertEqual(program.wait_exit(), 0)

    def test_demo_download_and_export(self):
        program = Program(desktop, tool_path("Korvel"))
        self.addCleanup(program.stop)
        self.download_and_export(program, demo=True)

    def test_meter_download_and_export(self):
        program = Program(desktop, tool_path("Korvel"))
        self.addCleanup(program.stop)
        simulator = Simulator("Korvel", program.data_home)
        self.addCleanup(simulator.stop)
        self.download_and_export(program, demo=False)


if __name__ == "__main__":
    unittest.main()
