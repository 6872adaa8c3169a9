"""The first minutes with a meter: the system's serial ports beside the COM number, a meter found
whose slave ID and baud rate nobody remembered, the communication log of what went over the line
(the password masked), and a connection that never answers, cancelled from its wait window."""

import os
import socket
import threading
import unittest

from flowui import Desktop, Program, PtySimulator, tool_path, wait_for
from steps import identification, open_item, service_window, start_dialog

desktop = None
# The simulated meter: a slave ID and a baud rate other than the start dialog's defaults.
SLAVE, BAUD = 7, 19200
# Ample for a pty on a busy machine; a real adapter needs about 20 ms.
LATENCY_MS = 150
# The port list beside the COM number, by what it says of itself.
PORT_CHOICE = "The serial port of this COM number"


def setUpModule():
    global desktop
    desktop = Desktop()


def tearDownModule():
    desktop.close()


def log_lines(program):
    window = program.window("Communication log")
    frames = window.find("list", "Frames")
    return [item.name for item in frames.find_all("list item", showing=False)]


class Connecting(unittest.TestCase):
    def test_port_list_find_meter_and_log(self):
        program = Program(desktop, tool_path("Varnex"))
        self.addCleanup(program.stop)
        simulator = PtySimulator("Varnex", program.data_home, baud=BAUD, slave=SLAVE)
        self.addCleanup(simulator.stop)
        dialog = start_dialog(program)

        # The mapped device shows beside the COM number, present.
        port = dialog.find("combo box", predicate=lambda n: n.acc.get_description() == PORT_CHOICE)
        wait_for(lambda: port.name == simulator.link_end, "the mapped device")
        self.assertFalse([label for label in dialog.find_all("label", "not connected")])
        desktop.screenshot("/tmp/connecting-start-dialog.png", dialog)

        # Find meter: slave IDs 1 to 8 at every baud rate and parity.
        dialog.find("push button", "Find meter ...").press()
        finder = program.window("Find meter")
        finder.find("spin button", "to:").set_value(8)
        latency = finder.find("spin button", "Adapter latency [ms]:")
        latency.set_value(LATENCY_MS)
        wait_for(lambda: latency.value == LATENCY_MS, "the latency")
        finder.find("push button", "Start").press()
        found = finder.find("tree", "Found")
        row = wait_for(lambda: [r for r in found.table() if r and r[0] == str(SLAVE)], "the meter found",
                       timeout=180)[0]
        # A pty takes any parity: the first one tried at this baud rate answers.
        self.assertTrue(row[1].startswith(f"{BAUD} baud, "), row[1])
        self.assertEqual(row[2], "20.10")
        self.assertEqual(row[3], str(simulator.serial_number))
        wait_for(lambda: finder.find("push button", "Start").enabled, "the scan to end")
        desktop.screenshot("/tmp/connecting-find-meter.png", finder)
        # The meter found is chosen already.
        wait_for(lambda: finder.find("push button", "Use").enabled, "Use to be enabled")
        finder.find("push button", "Use").press()
        # Into the settings: the slave ID, the baud rate; pty lines take any parity.
        slave = dialog.find("spin button", "Modbus slave ID:")
        wait_for(lambda: slave.value == SLAVE, "the slave ID")
        # A combo box is named by its current text.
        dialog.find("combo box", str(BAUD))

        # The log from the start dialog; it stays open through the session.
        dialog.find("push button", "Communication log").press()
        program.window("Communication log")
        start_dialog(program).find("push button", "Service").press()
        window = service_window(program, "Varnex", demo=False)
        self.assertEqual(identification(window)["SerNo."], str(simulator.serial_number))
        open_item(program, window, ["Password (user)", "Time constant"])

        def logged():
            lines = log_lines(program)
            return lines if any("write 2 registers at 0: ****" in line for line in lines) else None

        lines = wait_for(logged, "the password write in the log")
        self.assertTrue([line for line in lines if f"slave {SLAVE}, read 2 registers at 1011" in line])
        self.assertTrue([line for line in lines if "2 registers from 1011: 07da 0000, CRC ok" in line])
        # 1111 is 0x0457: its bytes never show.
        password = [line for line in lines if "write 2 registers at 0" in line]
        self.assertTrue(all("04 57" not in line and "** ** ** **" in line for line in password), password)
        # Ctrl+L in the service window brings the log to the front.
        window.find("label", "SerNo.").click()
        desktop.x.keys("Control_L", "l")
        wait_for(lambda: program.window("Communication log").has_state("active"), "the log in front")
        desktop.screenshot("/tmp/connecting-log.png", program.window("Communication log"))

        program.close_window(window.name)
        start_dialog(program).find("push button", "Exit").press()
        self.assertEqual(program.wait_exit(), 0)

    def test_missing_port_and_cancelled_connection(self):
        program = Program(desktop, tool_path("Varnex"))
        self.addCleanup(program.stop)
        folder = os.path.join(program.data_home, "Varnex")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "Varnex.ini"), "w", newline="\r\n") as ini:
            ini.write("[ComPorts]\n3=/dev/serial/by-id/usb-FTDI_gone-if00-port0\n")
        dialog = start_dialog(program)
        dialog.find("spin button", "Com Port Number:").set_value(3)
        dialog.find("label", "not connected")

        # A gateway that takes the connection and never answers: Cancel brings the dialog back at once.
        listener = socket.socket()
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        self.addCleanup(listener.close)
        accepted = []
        threading.Thread(target=lambda: accepted.append(listener.accept()), daemon=True).start()
        dialog.find("page tab", lambda name: name.startswith("GPRS")).click()
        dialog.find("text", "IP address:").set_text("127.0.0.1")
        dialog.find("spin button", "Port:").set_value(listener.getsockname()[1])
        dialog.find("push button", "Service").press()
        wait = program.window(lambda title: title.startswith("Connecting to the gateway 127.0.0.1:"))
        desktop.screenshot("/tmp/connecting-wait.png", wait)
        wait.find("push button", "Cancel").press()
        start_dialog(program, timeout=10)
        self.assertFalse([w for w in program.windows() if w.role == "alert"], "a message box is up")
        start_dialog(program).find("push button", "Exit").press()
        self.assertEqual(program.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()
