"""The launcher as a user meets it: in the build tree it starts each tool; in a tree where a tool
is missing, that tile is grey and a click on it does nothing."""

import os
import shutil
import tempfile
import unittest

from flowui import BIN_DIR, Desktop, Program, wait_for

desktop = None
FRAME_BLUE = (0, 98, 173)
FRAME_GREY = (128, 128, 128)
TOOLS = ("Lunor", "Varnex", "Korvel")


def setUpModule():
    global desktop
    desktop = Desktop()


def tearDownModule():
    desktop.close()


def frame_colour(tile):
    """The colour of a tile's frame, read off the screen at the middle of its left edge."""
    x, y, w, h = tile.extents()
    return tuple(desktop.x.pixels(x, y + h // 2, 1, 1))


class Launcher(unittest.TestCase):
    def start_launcher(self, folder):
        launcher = Program(desktop, os.path.join(folder, "Flowmeters"))
        self.addCleanup(launcher.stop)
        return launcher, launcher.window("Flowmeters")

    def running(self, tool):
        return tool in [app.get_name() for app in desktop.applications()]

    def exit_tool(self, launcher, tool):
        """Exit in the start dialog of a tool the launcher started."""
        dialog = launcher.application(name=tool).find(role="dialog")
        # The tool found its own files: the start dialog shows both pictures.
        self.assertEqual(len(dialog.find_all(role="image",
                                             predicate=lambda n: n.extents()[2] > 1)), 2)
        dialog.find("push button", "Exit").press()
        wait_for(lambda: not self.running(tool), f"{tool} to end")

    def test_each_tile_starts_its_tool(self):
        launcher, window = self.start_launcher(BIN_DIR)
        for tool in TOOLS:
            with self.subTest(tool=tool):
                self.assertEqual(frame_colour(window.find("filler", tool)), FRAME_BLUE)
                window.find("push button", tool).press()
                wait_for(lambda: self.running(tool), f"{tool} to start")
                self.exit_tool(launcher, tool)
        window.find("push button", "EXIT").press()
        self.assertEqual(launcher.wait_exit(), 0)

    def test_missing_tool_is_grey_and_does_nothing(self):
        # A launcher tree with only Varnex, and that reached through a symbolic link.
        folder = tempfile.mkdtemp(prefix="flow-e2e-launcher-")
        self.addCleanup(shutil.rmtree, folder, True)
        for name in os.listdir(BIN_DIR):
            if name == "Flowmeters" or name.endswith(".jpg"):
                shutil.copy(os.path.join(BIN_DIR, name), folder)
        os.symlink(os.path.join(BIN_DIR, "Varnex"), os.path.join(folder, "Varnex"))

        launcher, window = self.start_launcher(folder)
        self.assertEqual(frame_colour(window.find("filler", "Lunor")), FRAME_GREY)
        self.assertEqual(frame_colour(window.find("filler", "Korvel")), FRAME_GREY)
        self.assertEqual(frame_colour(window.find("filler", "Varnex")), FRAME_BLUE)
        window.find("push button", "Lunor").click()
        window.find("push button", "Korvel").press()
        # The launcher still answers: the installed tool starts, and it is the only one.
        window.find("push button", "Varnex").press()
        wait_for(lambda: self.running("Varnex"), "Varnex to start")
        self.assertFalse(self.running("Lunor"))
        self.assertFalse(self.running("Korvel"))
        self.exit_tool(launcher, "Varnex")
        self.assertIsNone(launcher.process.poll())


if __name__ == "__main__":
    unittest.main()
