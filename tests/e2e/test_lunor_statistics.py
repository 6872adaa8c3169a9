"""Lunor's statistics as a technician browses, exports and prints them in demo mode."""

import os
import shutil
import subprocess
import unittest

from flowui import Desktop, Program, tool_path, wait_for
from steps import choose_file, start_dialog, start_session

desktop = None
LUNOR = "LUNOR"


def setUpModule():
    global desktop
    desktop = Desktop()


def tearDownModule():
    desktop.close()


def menu_item(window, name):
    return window.find("menu item", name)


def file_command(program, window, name):
    """A command of the statistics window's File menu, by a click (its dialogs are modal, so no
    accessibility action that waits for the handler)."""
    menu_item(window, "File").do("ShowMenu")
    program.application().find("menu item", name).click()


def open_level(program, window, name, title):
    menu_item(window, name).press()
    return window.find(name=title, predicate=lambda n: n.role in ("internal frame", "frame", "window"))


class LunorStatistics(unittest.TestCase):
    def test_demo_month_and_day(self):
        program = Program(desktop, tool_path("Lunor"))
        self.addCleanup(program.stop)
        start_session(program, "Statistic", demo=True, caption=LUNOR)
        window = program.window(LUNOR, role="frame")
        window.find("label", "Demo mode")

        month = open_level(program, window, "Month", "Month Statistic")
        self.assertEqual(month.find("tree", "Table").row_count(), 12)
        window.find("spin button", "Month").set_value(3)
        day = open_level(program, window, "Day", "Day Statistic, 01/03")
        table = day.find("tree", "Table")
        self.assertEqual(table.row_count(), 31)
        out = os.environ.get("FLOW_SCREENSHOTS")
        if out:
            desktop.screenshot(os.path.join(out, "lunor-main.png"), window)

        # Save as through the file dialog; "days" gets its extension.
        file_command(program, window, "Save as")
        target = os.path.join(program.home, "days")
        choose_file(program, "Save As", target, "Save")
        wait_for(lambda: os.path.exists(target + ".csv"), "the CSV file")
        with open(target + ".csv", encoding="cp1252", newline="") as csv:
            lines = csv.read().split("\r\n")
        self.assertEqual(lines[0], '"Date","Total + [m3]","Total - [m3]","Total [m3]","Error [min]"')
        self.assertEqual(lines[-1], "", "the file ends with a line end")
        self.assertEqual(len(lines[1:-1]), 31)
        self.assertEqual(lines[1].split(",")[0], table.table()[0][0])

        day.find("page tab", "Graph").press()
        if out:
            desktop.screenshot(os.path.join(out, "lunor-graph.png"), window)

        if shutil.which("pdftotext"):
            self.print_to_pdf(program, window)

        # The saved day window closes without asking; the month window asks and is not saved.
        program.close_window(LUNOR)
        program.answer("No", expect="Save to Month Statistic?")
        start_dialog(program, LUNOR).find("push button", "Exit").press()
        self.assertEqual(program.wait_exit(), 0)
        with open(os.path.join(program.data_home, "Lunor", "Lunor.ini"), encoding="cp1252") as ini:
            self.assertIn("FlowUnit=4", ini.read().replace(" ", ""))

    def print_to_pdf(self, program, window):
        file_command(program, window, "Print")
        preview = program.window(lambda name: "Print" in name)
        preview.find("push button", lambda name: name.startswith("Print")).click()
        dialog = program.window("Print")
        target = os.path.join(program.home, "days.pdf")
        dialog.find("text", "Output file:").set_text(target)
        dialog.find("push button", "Print").press()
        wait_for(lambda: os.path.exists(target) and os.path.getsize(target) > 0, "the PDF file")
        # Printing ends the preview.
        wait_for(lambda: not preview.showing, "the print preview to close")
        text = subprocess.run(["pdftotext", "-layout", target, "-"], capture_output=True, text=True,
                              check=True).stdout
        pages = text.split("\f")
        self.assertIn("Day Statistic 01.03.00", pages[0])
        self.assertIn("Page: 1 / 1", pages[0])
        self.assertEqual(len(pages) - 1, 2, "the table, then the graph")


if __name__ == "__main__":
    unittest.main()
