"""The start dialog as a technician meets it: a device added and saved is there after a restart, and
a device list damaged in the middle loses no device."""

import glob
import os
import tempfile
import unittest

from flowui import Desktop, Program, tool_path, wait_for
from steps import start_dialog

desktop = None


def setUpModule():
    global desktop
    desktop = Desktop()


def tearDownModule():
    desktop.close()


# Three devices with a few lines of junk between the second and the third, CR LF line ends.
DAMAGED_DEVICES = (b"[Pump station]\r\nDeviceType=0\r\nModbusComPort=1\r\nModbusSlaveID=3\r\n"
                   b"[Hall 2]\r\nDeviceType=0\r\nModbusComPort=2\r\nModbusSlaveID=5\r\n"
                   b"\x00\x00\x00\x13\x7f\r\nModbusComP\r\n[Well 4\r\n"
                   b"[Well 4]\r\nDeviceType=0\r\nModbusComPort=3\r\nModbusSlaveID=9\r\n")


class StartDialog(unittest.TestCase):
    def test_damaged_device_list_loses_no_device(self):
        home = tempfile.mkdtemp(prefix="flow-e2e-home-")
        folder = os.path.join(home, "data", "Varnex")
        os.makedirs(folder)
        devices = os.path.join(folder, "Devices.ini")
        with open(devices, "wb") as ini:
            ini.write(DAMAGED_DEVICES)
        program = Program(desktop, tool_path("Varnex"), home=home)
        self.addCleanup(program.stop)
        # Said once, naming the copy kept beside it.
        text = program.answer("OK", expect="Devices.ini: 3 lines could not be read and were kept in Devices.ini.damaged-")
        copies = glob.glob(devices + ".damaged-*")
        self.assertEqual(len(copies), 1)
        self.assertIn(os.path.basename(copies[0]), text)
        with open(copies[0], "rb") as copy:
            self.assertEqual(copy.read(), DAMAGED_DEVICES)

        dialog = start_dialog(program)
        for name in ("Pump station", "Hall 2", "Well 4"):
            dialog.find("list item", name)
        dialog.find("list item", "Pump station").select()
        slave = dialog.find("spin button", "Modbus slave ID:")
        wait_for(lambda: slave.value == 3, "the first device's settings")
        slave.set_value(4)
        wait_for(lambda: slave.value == 4, "slave ID 4")
        dialog.find("push button", "Save").press()
        dialog.find("push button", "Exit").press()
        self.assertEqual(program.wait_exit(), 0)

        with open(devices, "rb") as ini:
            saved = ini.read()
        for section in (b"[Pump station]", b"[Hall 2]", b"[Well 4]", b"ModbusSlaveID=4", b"ModbusSlaveID=9"):
            self.assertIn(section, saved)
        self.assertNotIn(b"\x00", saved)
        self.assertEqual(saved.count(b"\n"), saved.count(b"\r\n"), "the file's CR LF line ends")

        # The program started again finds the list whole and says nothing.
        again = Program(desktop, tool_path("Varnex"), home=home)
        self.addCleanup(again.stop)
        dialog = start_dialog(again)
        dialog.find("list item", "Well 4")
        self.assertFalse([w for w in again.windows() if w.role == "alert"], "a message box is up")
        dialog.find("push button", "Exit").press()
        self.assertEqual(again.wait_exit(), 0)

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
