"""The start dialog as a technician meets it: a device added and saved is there after a restart."""

import unittest

from flowui import Desktop, Program, tool_path, wait_for
from steps import start_dialog

desktop = None


def setUpModule():
    global desktop
    desktop = Desktop()


def tearDownModule():
    desktop.close()


class StartDialog(unittest.TestCase):
    def test_saved_device_is_listed_after_restart(self):
        for tool in ("Varnex", "Korvel"):
            with self.subTest(tool=tool):
                first = Program(desktop, tool_path(tool))
                self.addCleanup(first.stop)
                dialog = start_dialog(first)
                dialog.find("push button", "Add").press()
                prompt = first.window("New device")
                prompt.find(role="text").set_text("Pump-7")
                prompt.find("push button", "OK").press()
                dialog.find("list item", "Pump-7")
                port = dialog.find("spin button", "Com Port Number:")
                port.set_value(4)
                slave = dialog.find("spin button", "Modbus slave ID:")
                slave.set_value(17)
                dialog.find("push button", "Save").press()
                dialog.find("push button", "Exit").press()
                self.assertEqual(first.wait_exit(), 0)

                second = Program(desktop, tool_path(tool), home=first.home)
                self.addCleanup(second.stop)
                dialog = start_dialog(second)
                item = dialog.find("list item", "Pump-7")
                item.select()
                wait_for(lambda: dialog.find("spin button", "Com Port Number:").value == 4, "COM port 4")
                self.assertEqual(dialog.find("spin button", "Modbus slave ID:").value, 17)
                # Closing the dialog with the window's close button ends the tool like Exit.
                second.close_window("Pellan flow system")
                self.assertEqual(second.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()
