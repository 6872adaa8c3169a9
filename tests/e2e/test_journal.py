"""What was done to a meter: every change of a service session goes into the meter's journal, which
the History window lists and the service report prints for the customer; flowctl's changes go into
the same journal, and flowctl prints it and writes the report too. Against the meter simulator."""

import json
import os
import subprocess
import unittest

from flowui import BIN_DIR, Desktop, Program, Simulator, pdf_text, structure_keys, tool_path, wait_for
from steps import (choose_file, digits, editor_status, open_item, open_tab, service_window, start_dialog,
                   start_session)

desktop = None
FLOWCTL = os.path.join(BIN_DIR, "flowctl")
POINT_1 = 4003  # the 0-based register of a Varnex's first calibration point


def setUpModule():
    global desktop
    desktop = Desktop()


def tearDownModule():
    desktop.close()


def journal_lines(program, serial="7654321"):
    path = os.path.join(program.data_home, "Varnex", f"VarnexJournal{serial}.jsonl")
    with open(path, encoding="utf-8") as journal:
        return [json.loads(line) for line in journal if line.strip()]


class Journal(unittest.TestCase):
    def flowctl(self, program, *args, password="1111"):
        environment = dict(os.environ, XDG_DATA_HOME=program.data_home, FLOWCTL_PASSWORD=password)
        done = subprocess.run([FLOWCTL, "--tool", "varnex", "--com", "1", *args], cwd=program.home,
                              env=environment, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                              timeout=120)
        return done.returncode, done.stdout, done.stderr

    def test_changes_in_history_and_report(self):
        program = Program(desktop, tool_path("Varnex"))
        self.addCleanup(program.stop)
        simulator = Simulator("Varnex", program.data_home)
        self.addCleanup(simulator.stop)
        time_constant = structure_keys("Varnex", simulator.firmware)["TIME_CONSTANT"] - 1

        start_session(program, "Service", demo=False, com=1)
        window = service_window(program, "Varnex", demo=False)

        # A parameter written in its editor.
        open_item(program, window, ["Password (user)", "Time constant"])
        before = wait_for(lambda: digits(window), "the time constant")
        window.find("push button", "Digit 4 up").press()
        after = wait_for(lambda: digits(window) != before and digits(window), "the changed digit")
        window.find("push button", "Write").press()
        wait_for(lambda: editor_status(window) == "Write OK", "Write OK")

        # A backup loaded back: the time constant returns to its value before.
        path = os.path.join(program.home, "before.dat")
        simulator_value = simulator.get(time_constant)
        simulator.command(f"set {time_constant} {simulator_value - 1}")
        window.find("push button", "Save backup to file").press()
        choose_file(program, "Save backup to file", path, "Save")
        wait_for(lambda: os.path.exists(path), "the backup file")
        simulator.command(f"set {time_constant} {simulator_value}")
        window.find("push button", "Load backup from file").press()
        choose_file(program, "Load backup from file", path, "Open")
        program.answer("OK", expect="values were written to the meter and read back.")

        # A calibration point.
        open_tab(program, window, "Calibration", "3333")
        point = window.find("spin button", "Calibration point 1")
        wait_for(lambda: point.value > 0, "Read all on entering the tab")
        point.set_value(3.25)
        wait_for(lambda: abs(point.value - 3.25) < 1e-9, "the new point")
        window.find("push button", "Write calibration data 1").press()
        wait_for(lambda: simulator.get(POINT_1) == 3250, "the calibration write")
        window.find("page tab", "Menu").click()

        # The History lists them, newest first, with the values before and after.
        window.find("push button", "History").press()
        history = program.window("History")
        cells = [n.name for n in history.find_all(role="table cell")]
        self.assertIn("Time constant", cells)
        self.assertIn("Calibration point 1", cells)
        self.assertIn(f"{float(after):.1f} s", cells)
        history.find("text", "Parameter").set_text("Time constant")
        wait_for(lambda: "Calibration point 1" not in [n.name for n in history.find_all(role="table cell")],
                 "the filter")
        rows = [n.name for n in history.find_all(role="table cell")]
        # The editor's write and the restore's, which took the value back.
        self.assertEqual(rows.count("Time constant"), 2, rows)
        self.assertEqual(rows[rows.index("Time constant") + 1:][:3], [f"{float(after):.1f} s", f"{float(before):.1f} s",
                                                                     "written"])
        csv = os.path.join(program.home, "history.csv")
        history.find("push button", "Save as CSV").press()
        choose_file(program, "Save the history", csv, "Save")
        wait_for(lambda: os.path.exists(csv), "the history file")
        with open(csv, encoding="utf-8") as exported:
            header, *lines = exported.read().splitlines()
        self.assertEqual(header, "Time;Session;User;Key;Parameter;Old;New;Outcome;Message")
        self.assertTrue(lines and all(";Time constant;" in line for line in lines), lines)
        history.find("push button", "Close").press()
        wait_for(lambda: not history.showing, "the History to close")

        # The service report for the customer.
        window.find("push button", "Service report…").press()
        dialog = program.window("Service report")
        dialog.find("text", "Site").set_text("Pump station North")
        pdf = os.path.join(program.home, "report.pdf")
        dialog.find("push button", "Save as PDF...").press()
        choose_file(program, "Save as PDF...", pdf, "Save")
        wait_for(lambda: os.path.exists(pdf), "the report", timeout=120)
        text = pdf_text(pdf)
        for expected in ("Service report", "Varnex", "7654321", "Pump station North", "Time constant",
                         "Calibration point 1", "Changes made in this session", "Technician", "Customer"):
            self.assertIn(expected, text)
        self.assertRegex(text, r"\b1\b", "a page number")
        dialog.find("push button", "Close").press()
        wait_for(lambda: not dialog.showing, "the report window to close")

        # Every entry names the meter, the link, the user and the session; no password digits.
        entries = journal_lines(program)
        keys = [entry["key"] for entry in entries]
        self.assertIn("LEVEL", keys)
        self.assertIn("CALIBRATION_POINT_ONE", keys)
        self.assertTrue(all(entry["serialNumber"] == "7654321" and entry["tool"] == "Varnex" for entry in entries))
        self.assertTrue(all("COM 1" in entry["link"] for entry in entries))
        written = [entry for entry in entries if entry["name"] == "Time constant"]
        self.assertGreaterEqual(len(written), 2, "the editor's write and the restore's")
        self.assertEqual(written[0]["outcome"], "written")
        self.assertEqual(written[0]["old"]["text"], f"{float(before):.1f} s")
        with open(os.path.join(program.data_home, "Varnex", "VarnexJournal7654321.jsonl"), encoding="utf-8") as raw:
            content = raw.read()
        self.assertNotIn('"1111"', content)
        self.assertNotIn('"3333"', content)

        program.close_window(window.name)
        start_dialog(program)

        # flowctl's changes go into the same journal, which it prints too.
        code, out, err = self.flowctl(program, "set", "TIME_CONSTANT", f"{float(before):.1f}")
        self.assertEqual(code, 0, out + err)
        code, out, err = self.flowctl(program, "--json", "journal")
        self.assertEqual(code, 0, out + err)
        report = json.loads(out)
        self.assertEqual(report["command"], "journal")
        # The level opened for the write, the write read back, the levels closed again.
        self.assertEqual([(entry["key"], entry["outcome"]) for entry in report["entries"][-3:]],
                         [("LEVEL", "read back"), ("TIME_CONSTANT", "read back"), ("LEVEL", "written")],
                         report["entries"][-3:])
        self.assertEqual(len(report["entries"]), len(journal_lines(program)))
        code, out, err = self.flowctl(program, "journal", "--since", "2999-01-01")
        self.assertEqual(code, 0, out + err)
        self.assertIn("no changes recorded", out)

        by_flowctl = os.path.join(program.home, "flowctl report.pdf")
        code, out, err = self.flowctl(program, "--level", "user", "report", by_flowctl, "--site", "Well 7")
        self.assertEqual(code, 0, out + err)
        text = pdf_text(by_flowctl)
        for expected in ("Service report", "7654321", "Well 7", "Time constant"):
            self.assertIn(expected, text)

        start_dialog(program).find("push button", "Exit").press()
        self.assertEqual(program.wait_exit(), 0)

    def test_demo_history(self):
        """Demo mode keeps a journal of its own meter too; a damaged line is named, never dropped."""
        program = Program(desktop, tool_path("Varnex"))
        self.addCleanup(program.stop)
        start_session(program, "Service", demo=True)
        window = service_window(program, "Varnex", demo=True)
        open_item(program, window, ["Password (user)", "Time constant"])
        wait_for(lambda: digits(window), "the time constant")
        window.find("push button", "Digit 4 up").press()
        window.find("push button", "Write").press()
        wait_for(lambda: editor_status(window) == "Write OK", "Write OK")
        journals = [name for name in os.listdir(os.path.join(program.data_home, "Varnex"))
                    if name.startswith("VarnexJournal")]
        self.assertEqual(len(journals), 1, journals)
        with open(os.path.join(program.data_home, "Varnex", journals[0]), "a", encoding="utf-8") as journal:
            journal.write("edited by hand\n")
        window.find("push button", "History").press()
        history = program.window("History")
        history.find(role="table cell", name="Time constant")
        history.find(role="label", name=lambda name: "could not be read" in name and "2" in name)
        history.find("push button", "Close").press()
        # Closing the window while the History still blocks it is refused, as for any modal box.
        wait_for(lambda: not history.showing, "the History to close")
        program.close_window(window.name)
        start_dialog(program).find("push button", "Exit").press()
        self.assertEqual(program.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()
