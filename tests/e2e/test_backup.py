"""A technician saves a meter's parameters to a backup file, compares the file with the meter and
writes it back, in demo mode and against the meter simulator."""

import glob
import os
import subprocess
import unittest

from flowui import BIN_DIR, Desktop, Program, Simulator, structure_keys, tool_path, wait_for
from steps import choose_file, digits, open_item, service_window, start_dialog, start_session

desktop = None


def setUpModule():
    global desktop
    desktop = Desktop()


def tearDownModule():
    desktop.close()


class Backup(unittest.TestCase):
    def open_service(self, program, demo):
        start_session(program, "Service", demo=demo, com=None if demo else 1)
        window = service_window(program, "Varnex", demo)
        # The user level opens through its folder, as for any user parameter.
        open_item(program, window, ["Password (user)", "Time constant"])
        wait_for(lambda: digits(window), "the time constant")
        return window

    def save(self, program, window, path):
        window.find("push button", "Save backup to file").press()
        choose_file(program, "Save backup to file", path, "Save")
        wait_for(lambda: os.path.exists(path), "the backup file")
        with open(path, "rb") as backup:
            lines = backup.read().split(b"\r\n")
        self.assertEqual(lines[-1], b"", "the file ends with CR LF")
        self.assertEqual(lines[1], b"20.10")
        self.assertEqual(int(lines[3]), len(lines) - 1)
        return lines

    def compare(self, program, window, path):
        """Opens the compare window for the file; returns it and its summary."""
        window.find("push button", "Compare with backup").press()
        choose_file(program, "Load backup from file", path, "Open")
        compare = program.window("Compare with backup")
        summary = wait_for(lambda: next((n.name for n in compare.find_all(role="label")
                                         if "differ" in n.name or "every value" in n.name), None), "the summary")
        return compare, summary

    def test_meter_save_compare_restore(self):
        program = Program(desktop, tool_path("Varnex"))
        self.addCleanup(program.stop)
        simulator = Simulator("Varnex", program.data_home)
        self.addCleanup(simulator.stop)
        time_constant = structure_keys("Varnex", simulator.firmware)["TIME_CONSTANT"] - 1
        original = simulator.get(time_constant)

        window = self.open_service(program, demo=False)
        path = os.path.join(program.home, "old meter.dat")
        self.save(program, window, path)

        # Another meter, or a wrong setting: the time constant differs.
        simulator.command(f"set {time_constant} {original + 37}")
        compare, summary = self.compare(program, window, path)
        self.assertEqual(summary.split(" of ")[0], "1")
        compare.find("table cell", "Time constant")
        compare.find("push button", "Restore ticked").press()
        text = program.answer("OK", expect="1 values were written to the meter and read back.")
        self.assertEqual(simulator.get(time_constant), original)
        undo = glob.glob(os.path.join(program.data_home, "Varnex", "VarnexAutoBackup7654321_*.dat"))
        self.assertEqual(len(undo), 1)
        self.assertIn(undo[0], text)

        # Load writes every value of the file.
        simulator.command(f"set {time_constant} {original + 5}")
        window.find("push button", "Load backup from file").press()
        choose_file(program, "Load backup from file", path, "Open")
        program.answer("OK", expect="values were written to the meter and read back.")
        self.assertEqual(simulator.get(time_constant), original)

        # A file cut short is refused; the meter keeps its values.
        simulator.command(f"set {time_constant} {original + 5}")
        broken = os.path.join(program.home, "broken.dat")
        with open(path, "rb") as source, open(broken, "wb") as target:
            target.write(source.read()[:-3])
        window.find("push button", "Load backup from file").press()
        choose_file(program, "Load backup from file", broken, "Open")
        program.answer("OK", expect="This backup is corupted")
        self.assertEqual(simulator.get(time_constant), original + 5)

        program.close_window(window.name)
        start_dialog(program).find("push button", "Exit").press()
        self.assertEqual(program.wait_exit(), 0)

    def test_files_exchanged_with_flowctl(self):
        """A backup saved by flowctl loads in the window, and one saved by the window restores with
        flowctl, on the same meter."""
        program = Program(desktop, tool_path("Varnex"))
        self.addCleanup(program.stop)
        simulator = Simulator("Varnex", program.data_home)
        self.addCleanup(simulator.stop)
        time_constant = structure_keys("Varnex", simulator.firmware)["TIME_CONSTANT"] - 1
        original = simulator.get(time_constant)

        def flowctl(*args):
            environment = dict(os.environ, XDG_DATA_HOME=program.data_home, FLOWCTL_PASSWORD="1111")
            done = subprocess.run([os.path.join(BIN_DIR, "flowctl"), "--tool", "varnex", "--com", "1", *args],
                                  cwd=program.home, env=environment, stdin=subprocess.DEVNULL,
                                  capture_output=True, text=True, timeout=60)
            self.assertEqual(done.returncode, 0, done.stdout + done.stderr)

        by_flowctl = os.path.join(program.home, "by flowctl.dat")
        flowctl("backup", "save", by_flowctl)
        simulator.command(f"set {time_constant} {original + 5}")
        window = self.open_service(program, demo=False)
        window.find("push button", "Load backup from file").press()
        choose_file(program, "Load backup from file", by_flowctl, "Open")
        program.answer("OK", expect="values were written to the meter and read back.")
        self.assertEqual(simulator.get(time_constant), original)

        by_window = os.path.join(program.home, "by window.dat")
        self.save(program, window, by_window)
        # The port is the window's until it closes.
        program.close_window(window.name)
        start_dialog(program)
        simulator.command(f"set {time_constant} {original + 9}")
        flowctl("backup", "restore", by_window)
        self.assertEqual(simulator.get(time_constant), original)
        start_dialog(program).find("push button", "Exit").press()
        self.assertEqual(program.wait_exit(), 0)

    def test_demo_save_and_compare(self):
        program = Program(desktop, tool_path("Varnex"))
        self.addCleanup(program.stop)
        window = self.open_service(program, demo=True)
        path = os.path.join(program.home, "demo.dat")
        self.save(program, window, path)
        compare, summary = self.compare(program, window, path)
        self.assertEqual(summary, "The meter holds every value of the backup.")
        compare.find("push button", "Close").press()
        wait_for(lambda: not compare.showing, "the compare window to close")
        program.close_window(window.name)
        start_dialog(program).find("push button", "Exit").press()
        self.assertEqual(program.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()
