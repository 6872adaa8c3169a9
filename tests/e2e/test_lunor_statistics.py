"""Lunor's statistics as a technician browses, exports and prints them in demo mode."""

import datetime
import os
import shutil
import subprocess
import unittest

from flowui import Desktop, Program, Simulator, tool_path, wait_for
from steps import LUNOR, choose_file, start_dialog, start_session

desktop = None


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


def be(data):
    return int.from_bytes(data, "big")


def volume(whole_or_litres, fraction=None):
    """A total as the tables show it in m3: a month's whole m3 plus its millionths rounded to
    thousandths (halves to even), or a day's litres."""
    if whole_or_litres == 0xFFFFFFFF:
        return None
    if fraction is None:
        return whole_or_litres / 1000
    return whole_or_litres + round(fraction / 1000) / 1000


def total_cells(forward, reverse, minutes):
    shown = ["----" if v is None else f"{v:.3f}" for v in (forward, reverse)]
    total = "----" if forward is None and reverse is None else f"{(forward or 0) + (reverse or 0):.3f}"
    return shown + [total, "----" if minutes == 0xFFFF else str(minutes)]


def month_rows(simulator):
    """The month table as the meter's twelve month pages say it should read."""
    rows = []
    for month in range(1, 13):
        page = simulator.page(month * 300 + 281)
        number, year = page[1], 2000 + page[2]
        date = "----" if number in (0, 0xFF) or number > 12 or year == 2255 else f"{number:02d}/{year:04d}"
        rows.append([date] + total_cells(volume(be(page[3:7]), be(page[7:11])),
                                         volume(be(page[11:15]), be(page[15:19])), be(page[19:21])))
    return rows


def day_lines(simulator, month):
    """The CSV lines of a month's day table, from the meter's two day pages."""
    lines = []
    for page_number, first, count in ((month * 300 + 279, 1, 16), (month * 300 + 280, 17, 15)):
        page = simulator.page(page_number)
        for i in range(count):
            record = page[13 * i:13 * i + 13]
            day, number, year = record[0], record[1], 2000 + record[2]
            try:
                datetime.date(year, number, day)
                date = f"{day:02d}.{number:02d}.{year:04d}"
            except ValueError:
                date = "----"
            lines.append(",".join([date] + total_cells(volume(be(record[3:7])), volume(be(record[7:11])),
                                                       be(record[11:13]))))
    return lines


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

    def test_meter_month_day_and_a_silent_meter(self):
        program = Program(desktop, tool_path("Lunor"))
        self.addCleanup(program.stop)
        # Months after March and days after the 20th hold no data.
        simulator = Simulator("Lunor", program.data_home, com=3, extra=("--clock", "2026-03-20T10:00:00"))
        self.addCleanup(simulator.stop)
        dialog = start_dialog(program, LUNOR)
        dialog.find("text", "Serial number:").set_text(f"{simulator.serial_number:07d}")
        start_session(program, "Statistic", demo=False, com=3, caption=LUNOR)
        window = program.window(LUNOR, role="frame", timeout=30)

        month = open_level(program, window, "Month", "Month Statistic")
        self.assertEqual(month.find("tree", "Table").table(), month_rows(simulator))

        window.find("spin button", "Month").set_value(3)
        open_level(program, window, "Day", "Day Statistic, 01/03")
        file_command(program, window, "Save as")
        target = os.path.join(program.home, "march.csv")
        choose_file(program, "Save As", target, "Save")
        wait_for(lambda: os.path.exists(target), "the CSV file")
        with open(target, encoding="cp1252", newline="") as csv:
            lines = csv.read().split("\r\n")
        self.assertEqual(lines[1:-1], day_lines(simulator, 3))
        self.assertIn("20.03.2026", lines[20])
        self.assertTrue(lines[21].startswith("----,----"), "no data after the meter's day")

        # Opened again, the day level comes from memory: not one request reaches the meter.
        file_command(program, window, "Exit")
        requests = simulator.request_count()
        day = open_level(program, window, "Day", "Day Statistic, 01/03")
        self.assertEqual(day.find("tree", "Table").row_count(), 31)
        self.assertEqual(simulator.request_count(), requests)

        # A meter that stops answering leaves the hour level unread and says so; Reload reads it.
        simulator.command("fault silent")
        window.find("spin button", "Day").set_value(20)
        # A click: the error box is modal, so no accessibility action that waits for the handler.
        menu_item(window, "Hour").click()
        program.answer("Abort", expect="Reading error", timeout=60)
        hours = window.find(name="Hour Statistic, 20/03",
                            predicate=lambda n: n.role in ("internal frame", "frame", "window"))
        self.assertEqual(hours.find("tree", "Table").row_count(), 0)
        simulator.command("clear")
        menu_item(window, "Reload").press()
        wait_for(lambda: hours.find("tree", "Table").row_count() == 24, "the hours after Reload")

        program.close_window(LUNOR)
        asked = {program.answer("No", expect="Save to") for _ in range(3)}
        self.assertEqual(asked, {"Save to Month Statistic?", "Save to Day Statistic, 01/03?",
                                 "Save to Hour Statistic, 20/03?"})
        start_dialog(program, LUNOR).find("push button", "Exit").press()
        self.assertEqual(program.wait_exit(), 0)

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
