"""A connection that fails as the technician presses Service: a COM port whose adapter is gone, a
file that is no serial port, a port another program holds (or a killed one left locked), a meter
that does not answer, a meter whose firmware the tool does not know, and a Lunor meter whose serial
number cannot be read. Each time the tool says why in one message box, stays up, and shows the
start dialog again; once the cause is gone, the same dialog connects."""

import os
import unittest

from flowui import Desktop, Program, Simulator, tool_path
from steps import LUNOR, START_DIALOG, identification, label_after, service_window, start_dialog, start_session

desktop = None
CAPTION = {"Varnex": START_DIALOG, "Korvel": START_DIALOG, "Lunor": LUNOR}
PORT_ERROR = "Comunication port error"
# The 0-based register that holds the firmware version of a Modbus meter.
FIRMWARE_REGISTER = 1011


def setUpModule():
    global desktop
    desktop = Desktop()


def tearDownModule():
    desktop.close()


def held_lock_file(pid):
    """The serial port's lock file a program holds: the one in the lock folders that names it."""
    for folder in ("/var/lock", "/run/lock", "/tmp", "/var/tmp"):
        names = os.listdir(folder) if os.path.isdir(folder) else ()
        for name in (n for n in names if n.startswith("LCK..")):
            path = os.path.join(folder, name)
            try:
                with open(path, encoding="latin-1") as lock:
                    if lock.readline().strip() == str(pid):
                        return path
            except OSError:
                continue
    raise AssertionError(f"no lock file names process {pid}")


def map_com_port(program, tool, com, device):
    """Maps a COM number of the tool to a device path, as Simulator does for its pty."""
    folder = os.path.join(program.data_home, tool)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, tool + ".ini"), "a", newline="\r\n") as ini:
        ini.write(f"[ComPorts]\n{com}={device}\n")


def alerts(program):
    return [w for w in program.windows() if w.role == "alert"]


def firmware_text(firmware):
    # "%2d.%0.2d": Lunor's 203 shows as " 2.03".
    return f"{firmware // 100:2d}.{firmware % 100:02d}"


class Failures(unittest.TestCase):
    def start(self, tool):
        program = Program(desktop, tool_path(tool))
        self.addCleanup(program.stop)
        return program

    def meter(self, tool, program, com, firmware=None):
        simulator = Simulator(tool, program.data_home, com=com, firmware=firmware)
        self.addCleanup(simulator.stop)
        return simulator

    def press_service(self, program, tool, com, serial_number=None, modbus_tab=False):
        """Service from the start dialog on a COM port; a Lunor meter of the proprietary protocol by
        its serial number."""
        dialog = start_dialog(program, CAPTION[tool])
        if tool == "Lunor":
            if modbus_tab:
                dialog.find("page tab", "Modbus").click()
            elif serial_number is not None:
                dialog.find("text", "Serial number:").set_text(f"{serial_number:07d}")
        start_session(program, "Service", demo=False, com=com, caption=CAPTION[tool])

    def assert_back_at_start(self, program, tool):
        """The box answered: the start dialog again, the tool running, no window of the session."""
        start_dialog(program, CAPTION[tool], timeout=20)
        self.assertIsNone(program.process.poll(), "the tool ended instead of showing the start dialog")
        self.assertFalse(alerts(program), "a message box is still up")
        self.assertEqual([w.role for w in program.windows()], ["dialog"], "a window of the failed session is up")

    def service_opens(self, program, tool, simulator):
        """The session that failed, tried again: the window identifies the meter."""
        if tool == "Lunor":
            window = program.window(LUNOR, role="frame", timeout=30)
            self.assertEqual(label_after(window, "SerNo."), f"{simulator.serial_number:07d}")
            self.assertEqual(label_after(window, "v. FW:"), firmware_text(simulator.firmware))
        else:
            window = service_window(program, tool, demo=False)
            ids = identification(window)
            self.assertEqual(ids["SerNo."], str(simulator.serial_number))
            self.assertEqual(ids["v. FW:"], firmware_text(simulator.firmware))
        return window

    def close_and_exit(self, program, tool, window):
        program.close_window(window.name)
        start_dialog(program, CAPTION[tool]).find("push button", "Exit").press()
        self.assertEqual(program.wait_exit(), 0)

    def test_adapter_unplugged(self):
        """The COM number names a USB adapter that is not plugged in: the port error and why."""
        device = "/dev/serial/by-id/usb-FTDI_FT232R_gone-if00-port0"
        for tool in ("Varnex", "Korvel", "Lunor"):
            with self.subTest(tool=tool):
                program = self.start(tool)
                map_com_port(program, tool, 4, device)
                self.press_service(program, tool, com=4)
                text = program.answer("OK", expect=PORT_ERROR)
                self.assertEqual(text, f"{PORT_ERROR}\n\n{device}: no such device. Is the adapter plugged in?")
                self.assert_back_at_start(program, tool)
                start_dialog(program, CAPTION[tool]).find("push button", "Exit").press()
                self.assertEqual(program.wait_exit(), 0)

    def test_not_a_serial_port(self):
        """The COM number mapped by mistake to an ordinary file."""
        program = self.start("Varnex")
        path = os.path.join(program.home, "notes.txt")
        with open(path, "w") as notes:
            notes.write("COM 4 is the blue adapter\n")
        map_com_port(program, "Varnex", 4, path)
        self.press_service(program, "Varnex", com=4)
        self.assertEqual(program.answer("OK", expect=PORT_ERROR), f"{PORT_ERROR}\n\n{path} is not a serial port.")
        self.assert_back_at_start(program, "Varnex")
        with open(path) as notes:
            self.assertEqual(notes.read(), "COM 4 is the blue adapter\n", "the tool wrote to the file")

    def test_port_in_use_then_free(self):
        """A second Varnex on the port a first one holds in a session; once the first closes its
        window, the second connects from the dialog that came back."""
        first = self.start("Varnex")
        simulator = self.meter("Varnex", first, 2)
        self.press_service(first, "Varnex", com=2)
        holder = self.service_opens(first, "Varnex", simulator)

        second = self.start("Varnex")
        map_com_port(second, "Varnex", 2, simulator.link_end)
        served = simulator.request_count()
        self.press_service(second, "Varnex", com=2)
        text = second.answer("OK", expect=PORT_ERROR)
        self.assertEqual(text, f"{PORT_ERROR}\n\n{simulator.link_end} is in use by another program. "
                               "Close that program, or choose another COM port.")
        self.assert_back_at_start(second, "Varnex")
        # The second tool sent nothing on the line the first one holds.
        self.assertEqual(simulator.request_count(), served)

        # The first session ends: the port is free, and the second tool gets it.
        first.close_window(holder.name)
        start_dialog(first)
        self.press_service(second, "Varnex", com=2)
        window = self.service_opens(second, "Varnex", simulator)
        self.close_and_exit(second, "Varnex", window)
        start_dialog(first).find("push button", "Exit").press()
        self.assertEqual(first.wait_exit(), 0)

    def test_port_left_by_a_killed_tool(self):
        """A tool killed while it held the port leaves its lock file behind, named or, killed a moment
        earlier, still empty; the next tool connects at once either way."""
        first = self.start("Varnex")
        simulator = self.meter("Varnex", first, 2)
        self.press_service(first, "Varnex", com=2)
        self.service_opens(first, "Varnex", simulator)
        lock = held_lock_file(first.process.pid)
        first.process.kill()
        first.process.wait(10)

        for left in ("named", "empty"):
            with self.subTest(left=left):
                if left == "empty":
                    open(lock, "w").close()
                second = self.start("Varnex")
                map_com_port(second, "Varnex", 2, simulator.link_end)
                self.press_service(second, "Varnex", com=2)
                window = self.service_opens(second, "Varnex", simulator)
                self.close_and_exit(second, "Varnex", window)
                self.assertFalse(os.path.exists(lock))

    def test_meter_does_not_answer(self):
        """A silent meter: "Reading error" with Abort and Retry; Retry asks the meter again, Abort
        gives up with "No device was detected". Once the meter answers, Service connects."""
        for tool in ("Varnex", "Korvel", "Lunor"):
            with self.subTest(tool=tool):
                program = self.start(tool)
                simulator = self.meter(tool, program, 3)
                simulator.command("fault silent")
                self.press_service(program, tool, com=3, serial_number=simulator.serial_number)
                box, text = program.message_box(timeout=60)
                self.assertEqual(text, "Reading error")
                self.assertEqual(sorted(b.name for b in box.find_all("push button")), ["Abort", "Retry"])
                asked = simulator.request_count()
                self.assertGreater(asked, 0)
                program.answer("Retry")
                program.message_box(timeout=60)
                self.assertGreater(simulator.request_count(), asked, "Retry did not ask the meter again")
                program.answer("Abort", expect="Reading error")
                self.assertEqual(program.answer("OK", timeout=30), "No device was detected")
                self.assert_back_at_start(program, tool)

                simulator.command("clear")
                self.press_service(program, tool, com=3, serial_number=simulator.serial_number)
                window = self.service_opens(program, tool, simulator)
                self.close_and_exit(program, tool, window)

    def test_unsupported_firmware(self):
        """A meter that reports a firmware the tool has no address map for (a newer one than it
        knows): "Unsupported firmware"; the same meter back on a known firmware connects."""
        # (tool, the simulator's firmware, the one the meter then reports)
        cases = (("Varnex", 2010, 2115), ("Korvel", 1022, 1030), ("Lunor", 203, 211))
        for tool, known, unknown in cases:
            with self.subTest(tool=tool, firmware=unknown):
                program = self.start(tool)
                simulator = self.meter(tool, program, 3, firmware=known)
                simulator.command(f"set {FIRMWARE_REGISTER} {unknown}")
                self.assertEqual(simulator.get(FIRMWARE_REGISTER), unknown)
                # Lunor firmware 2xx speaks Modbus: on the Modbus tab.
                self.press_service(program, tool, com=3, modbus_tab=True)
                self.assertEqual(program.answer("OK", timeout=30), "Unsupported firmware")
                self.assert_back_at_start(program, tool)
                # Without the map the tool knows nothing of this meter's registers: it wrote none.
                self.assertTrue(simulator.requests(), "the firmware was not read from the meter")
                self.assertFalse([r for r in simulator.requests() if r[0] in (5, 6, 15, 16)])

                simulator.command(f"set {FIRMWARE_REGISTER} {known}")
                self.press_service(program, tool, com=3, modbus_tab=True)
                window = self.service_opens(program, tool, simulator)
                self.close_and_exit(program, tool, window)

    def test_lunor_serial_number_unreadable(self):
        """A Lunor meter of the proprietary protocol that gives its firmware but not its serial
        number (command 3 at byte address 0, UNIT_NO): "Reading error", then after Abort "Error
        read serial number"."""
        program = self.start("Lunor")
        simulator = self.meter("Lunor", program, 3)
        simulator.command("fault silent@0#3")
        self.press_service(program, "Lunor", com=3, serial_number=simulator.serial_number)
        box, text = program.message_box(timeout=60)
        self.assertEqual(text, "Reading error")
        self.assertEqual(sorted(b.name for b in box.find_all("push button")), ["Abort", "Retry"])
        program.answer("Abort")
        self.assertEqual(program.answer("OK", timeout=30), "Error read serial number")
        self.assert_back_at_start(program, "Lunor")

        simulator.command("clear")
        self.press_service(program, "Lunor", com=3, serial_number=simulator.serial_number)
        window = self.service_opens(program, "Lunor", simulator)
        self.close_and_exit(program, "Lunor", window)


if __name__ == "__main__":
    unittest.main()
