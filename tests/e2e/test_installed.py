"""The installed package as a user meets it (run by scripts/package-check.sh once the package is
installed; skipped otherwise): the commands on the PATH are the menu entries' command lines, the
launcher starts a tool from its installed folder, and a tool runs a demo session from another
working directory with fresh user folders."""

import configparser
import glob
import json
import os
import shutil
import subprocess
import tempfile
import unittest

from flowui import Desktop, Program, wait_for
from steps import service_window, start_dialog, start_session

desktop = None
ENTRIES = "/usr/share/applications"


def setUpModule():
    global desktop
    if os.environ.get("FLOW_INSTALLED") == "1":
        desktop = Desktop()


def tearDownModule():
    if desktop:
        desktop.close()


def entry(program):
    parser = configparser.ConfigParser(interpolation=None)
    parser.optionxform = str
    parser.read(os.path.join(ENTRIES, f"org.flowmeters.{program}.desktop"))
    return parser["Desktop Entry"]


@unittest.skipUnless(os.environ.get("FLOW_INSTALLED") == "1", "the package is not installed")
class Installed(unittest.TestCase):
    def command(self, program):
        """The menu entry's command line, found on the PATH as the desktop finds it."""
        exec_line = entry(program)["Exec"]
        path = shutil.which(exec_line.split()[0])
        self.assertIsNotNone(path, f"{exec_line} is not on the PATH")
        icons = glob.glob(f"/usr/share/icons/hicolor/*/apps/{entry(program)['Icon']}.*")
        self.assertGreaterEqual(len(icons), 2, f"the icons of {program}")
        return path

    def test_launcher_starts_a_tool(self):
        launcher = Program(desktop, self.command("Flowmeters"))
        self.addCleanup(launcher.stop)
        window = launcher.window("Flowmeters")
        window.find("push button", "Lunor").press()
        dialog = launcher.application(name="Lunor").find(role="dialog")
        dialog.find("push button", "Exit").press()
        wait_for(lambda: "Lunor" not in [app.get_name() for app in desktop.applications()], "Lunor to end")
        window.find("push button", "EXIT").press()
        self.assertEqual(launcher.wait_exit(), 0)

    def test_tools_run_a_demo_session(self):
        for tool in ("Varnex", "Korvel"):
            with self.subTest(tool=tool):
                program = Program(desktop, self.command(tool))
                self.addCleanup(program.stop)
                start_session(program, "Service", demo=True)
                window = service_window(program, tool, demo=True)
                window.find(role="table cell", name="Information")
                program.close_window(window.name)
                start_dialog(program).find("push button", "Exit").press()
                self.assertEqual(program.wait_exit(), 0)

    def test_lunor_service_in_demo_mode(self):
        program = Program(desktop, self.command("Lunor"))
        self.addCleanup(program.stop)
        start_session(program, "Service", demo=True, caption="LUNOR")
        window = program.window("LUNOR", role="frame", timeout=30)
        window.find(role="table cell", name="Information")
        program.close_window("LUNOR")
        start_dialog(program, "LUNOR").find("push button", "Exit").press()
        self.assertEqual(program.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()


@unittest.skipUnless(os.environ.get("FLOW_INSTALLED") == "1", "the package is not installed")
class InstalledFlowctl(unittest.TestCase):
    def test_flowctl_finds_each_tools_files(self):
        """flowctl on the PATH reaches each tool's installed structure files from anywhere."""
        flowctl = shutil.which("flowctl")
        self.assertIsNotNone(flowctl, "flowctl is not on the PATH")
        with tempfile.TemporaryDirectory() as home:
            environment = dict(os.environ, XDG_DATA_HOME=os.path.join(home, "data"))
            for tool in ("korvel", "varnex", "lunor"):
                with self.subTest(tool=tool):
                    done = subprocess.run([flowctl, "--tool", tool, "--demo", "--json", "get", "FLOW_RANGE"],
                                          cwd=home, env=environment, stdin=subprocess.DEVNULL,
                                          capture_output=True, text=True, timeout=60)
                    self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
                    self.assertEqual(json.loads(done.stdout)["values"][0]["key"], "FLOW_RANGE")
