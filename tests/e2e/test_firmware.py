"""The firmware update of Korvel as a technician runs it against the meter simulator: the
"Update Firmware" tab opened with the factory password, a package chosen and confirmed, the image
sent to the meter's boot loader, and the program starting again; a package without the image is
refused and the meter keeps talking Modbus."""

import os
import shutil
import signal
import tempfile
import unittest
import zipfile

from flowui import Desktop, Program, Simulator, tool_path, wait_for
from steps import open_tab, service_window, start_dialog, start_session

desktop = None
FACTORY_PASSWORD = "3333"
RESTART_REGISTER = 4043
WRITES = (6, 16)


def setUpModule():
    global desktop
    desktop = Desktop()


def tearDownModule():
    desktop.close()


def image(size):
    return bytes((i * 31 + i // 128) & 0xFF for i in range(size))


def package(folder, name, member, content):
    path = os.path.join(folder, name)
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        archive.writestr(member, content)
    return path


def other_copy(pid):
    """The accessibility root of another Korvel process than pid (the copy a restart started)."""
    for app in desktop.applications():
        if app.get_name() == "Korvel" and app.get_process_id() != pid:
            return app
    return None


class FirmwareUpdate(unittest.TestCase):
    def open_update_tab(self, program):
        start_session(program, "Service", demo=False, com=1)
        window = service_window(program, "Korvel", demo=False)
        window.find(role="table cell", name="Information")
        open_tab(program, window, "Update Firmware", FACTORY_PASSWORD)
        window.find("push button", "Update firmware ...")
        return window

    def choose(self, window, path):
        edit = window.find(name="Firmware Update File:", predicate=lambda n: n.role in ("text", "entry"))
        edit.set_text(path)
        wait_for(lambda: window.find("push button", "Update firmware ...").enabled, "the update button")

    def start(self):
        folder = tempfile.mkdtemp(prefix="flow-e2e-fw-")
        self.addCleanup(shutil.rmtree, folder, True)
        program = Program(desktop, tool_path("Korvel"))
        self.addCleanup(program.stop)
        simulator = Simulator("Korvel", program.data_home)
        self.addCleanup(simulator.stop)
        return folder, program, simulator

    def test_update(self):
        folder, program, simulator = self.start()
        received = os.path.join(folder, "received.bin")
        sent = image(3000)
        path = package(folder, "KV1022.qzt", "KV1022.bin", sent)
        window = self.open_update_tab(program)
        self.choose(window, path)
        window.find("push button", "Update firmware ...").press()
        question = program.answer("Yes", expect=f'update firmware from "{path}" file?')
        self.assertIn('Firmware image "KV1022.bin": 3000 bytes', question)
        program.answer("OK", expect="Firmware update succesfuly finished!\nKorvel application will be restarted.",
                       timeout=60)
        # The program ends and its new copy shows the start dialog.
        self.assertEqual(program.wait_exit(), 0)
        copy = wait_for(lambda: other_copy(program.pid), "the new copy of Korvel", 30)
        self.addCleanup(lambda: os.kill(copy.get_process_id(), signal.SIGTERM))
        simulator.command(f"image {received}")
        with open(received, "rb") as stored:
            self.assertEqual(stored.read(), sent + b"\x1a" * (-len(sent) % 128))

    def test_package_without_image(self):
        folder, program, simulator = self.start()
        path = package(folder, "KV1022.qzt", "other.bin", image(500))
        window = self.open_update_tab(program)
        self.choose(window, path)
        window.find("push button", "Update firmware ...").press()
        program.answer("OK", expect=f'The firmware package "{path}" holds no firmware image "KV1022.bin".')
        self.assertEqual(simulator.command("mode"), "modbus")
        self.assertNotIn(RESTART_REGISTER, [r[1] for r in simulator.requests() if r[0] in WRITES])
        # The meter still answers: closing the window logs out over Modbus.
        served = len(simulator.requests())
        program.close_window(window.name)
        start_dialog(program)
        wait_for(lambda: len(simulator.requests()) > served, "the logout's writes")
        start_dialog(program).find("push button", "Exit").press()
        self.assertEqual(program.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()
