"""The clock tabs of the service window as a technician uses them: read the meter's time, step it
with the arrows, write it, set the computer's time; pick a date in the calendar, write it and read
it back. In demo mode and against the meter simulator on a serial line."""

import datetime
import re
import unittest

from flowui import Desktop, Program, Simulator, tool_path, wait_for
from steps import label_after, open_tab, press_until, service_window, start_dialog, start_session

desktop = None
NOW_IN_MEMORY = "Now In Memory"
# The packed clock registers (0-based) of the simulator's default firmware of each tool.
TIME_REGISTER = {"Varnex": 2087, "Korvel": 2041}
DATE_REGISTER = {"Varnex": 2085, "Korvel": 2039}
WRITES = (6, 16)


def setUpModule():
    global desktop
    desktop = Desktop()


def tearDownModule():
    desktop.close()


def time_display(window):
    """The large hours-and-minutes display of the Time tab."""
    shown = [n.name for n in window.find_all(role="label") if re.fullmatch(r"\d\d : \d\d", n.name)]
    return shown[0] if shown else None


def memory(window):
    return label_after(window, NOW_IN_MEMORY)


def hours_minutes(moment):
    return f"{moment.hour:02d} : {moment.minute:02d}"


def packed(digits):
    """A packed BCD word from its decimal digits, most significant first ("20240229")."""
    return int(digits, 16)


def pick_day(window):
    """Clicks a day in the calendar's month that is not today and appears once on the page (days 15
    to 21 never show for the neighbouring months); returns its date."""
    today = datetime.date.today()
    day = 16 if today.day != 16 else 17
    window.find(role="table cell", name=str(day)).click()
    return today.replace(day=day)


class ClockTabs(unittest.TestCase):
    def open_clock(self, program, tool, demo, password):
        start_session(program, "Service", demo=demo, com=None if demo else 1)
        window = service_window(program, tool, demo)
        window.find(role="table cell", name="Information")
        open_tab(program, window, "Time", password)
        wait_for(lambda: memory(window) == "Unknown", "the Time tab")
        return window

    def step_and_write_time(self, window, before):
        """Hours up and minutes down from the time shown; writes it; returns the text written."""
        hours, minutes = (int(part) for part in before.split(" : "))
        stepped = datetime.datetime(2000, 1, 1, hours, minutes) + datetime.timedelta(hours=1, minutes=-1)
        window.find("push button", "Hours up").press()
        window.find("push button", "Minutes down").press()
        expected = hours_minutes(stepped)
        wait_for(lambda: time_display(window) == expected, f"the display to show {expected}")
        self.assertEqual(memory(window), before)
        window.find("push button", "Write Time").press()
        wait_for(lambda: memory(window) == expected, f"Now In Memory to show {expected}")
        return expected

    def set_computer_time(self, window):
        before = datetime.datetime.now()
        window.find("push button", "Set to computer time").press()
        wait_for(lambda: memory(window) != self.last_memory, "the computer's time in memory")
        after = datetime.datetime.now()
        self.assertIn(memory(window), {hours_minutes(before), hours_minutes(after)})
        self.assertEqual(time_display(window), memory(window))

    def write_and_read_date(self, program, window):
        open_tab(program, window, "Date")
        wait_for(lambda: memory(window) == "Unknown", "the Date tab")
        picked = pick_day(window)
        window.find("push button", "Write Date").press()
        shown = picked.strftime("%d . %m . %Y")
        wait_for(lambda: memory(window) == shown, f"Now In Memory to show {shown}")
        window.find("push button", "Go Today").press()
        window.find("push button", "Read Date").press()
        cell = window.find(role="table cell", name=str(picked.day))
        wait_for(lambda: cell.has_state("selected"), "the calendar on the date read")
        self.assertEqual(memory(window), shown)
        return picked

    def close(self, program, window):
        program.close_window(window.name)
        start_dialog(program).find("push button", "Exit").press()
        self.assertEqual(program.wait_exit(), 0)

    def test_demo(self):
        program = Program(desktop, tool_path("Varnex"))
        self.addCleanup(program.stop)
        window = self.open_clock(program, "Varnex", demo=True, password="1234")
        # The demo meter's clock word holds 10:30:00.
        press_until(window.find("push button", "Read Time"), lambda: memory(window) == "10 : 30", "the demo time")
        self.assertEqual(time_display(window), "10 : 30")
        self.last_memory = self.step_and_write_time(window, "10 : 30")
        self.set_computer_time(window)
        self.write_and_read_date(program, window)
        self.close(program, window)

    def test_simulator(self):
        for tool in ("Varnex", "Korvel"):
            with self.subTest(tool=tool):
                program = Program(desktop, tool_path(tool))
                self.addCleanup(program.stop)
                simulator = Simulator(tool, program.data_home)
                self.addCleanup(simulator.stop)
                # Far from midnight, so that stepping and writing stay on one day.
                simulator.command("clock 2024-03-07T12:34:00")
                time_register, date_register = TIME_REGISTER[tool], DATE_REGISTER[tool]
                window = self.open_clock(program, tool, demo=False, password="1111")

                press_until(window.find("push button", "Read Time"), lambda: memory(window) == "12 : 34",
                            "the meter's time")
                served = len(simulator.requests())
                self.last_memory = self.step_and_write_time(window, "12 : 34")
                self.assertIn(time_register, [r[1] for r in simulator.requests()[served:] if r[0] in WRITES])
                self.assertEqual(simulator.get(time_register) >> 8, packed("1333"))

                self.set_computer_time(window)
                now = datetime.datetime.now()
                self.assertIn(simulator.get(time_register) >> 8,
                              {packed(f"{now.hour:02d}{now.minute:02d}"),
                               packed(f"{(now - datetime.timedelta(minutes=1)).hour:02d}"
                                      f"{(now - datetime.timedelta(minutes=1)).minute:02d}")})

                picked = self.write_and_read_date(program, window)
                self.assertEqual(simulator.get(date_register), packed(picked.strftime("%Y%m%d")))
                self.close(program, window)


if __name__ == "__main__":
    unittest.main()
