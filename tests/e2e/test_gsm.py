"""The modem tabs of Varnex against the meter simulator with firmware 2139: the GPRS settings and
the phone numbers of the text messages, read, changed and written as a technician does."""

import os
import unittest

from flowui import Desktop, Program, Simulator, text_register, tool_path, wait_for
from steps import label_after, open_tab, service_window, start_dialog, start_session

desktop = None
FIRMWARE = 2139
# 0-based registers of the Varnex 2139 address map.
GATEWAY, USER, PORT = 2650, 2682, 2640
PHONE_H, PHONE_L = (2620, 2624), (2622, 2626)


def setUpModule():
    global desktop
    desktop = Desktop()


def tearDownModule():
    desktop.close()


class ModemTabs(unittest.TestCase):
    def setUp(self):
        self.program = Program(desktop, tool_path("Varnex"))
        self.addCleanup(self.program.stop)
        self.simulator = Simulator("Varnex", self.program.data_home, firmware=FIRMWARE)
        self.addCleanup(self.simulator.stop)
        start_session(self.program, "Service", demo=False, com=1)
        self.window = service_window(self.program, "Varnex", demo=False)
        self.window.find(role="table cell", name="Information")

    def tearDown(self):
        self.program.close_window(self.window.name)
        start_dialog(self.program).find("push button", "Exit").press()
        self.assertEqual(self.program.wait_exit(), 0)

    def status(self, text, count=1):
        wait_for(lambda: len(self.window.find_all("label", text)) >= count, repr(text))

    def screenshot(self, name):
        folder = os.environ.get("FLOW_E2E_SHOTS")
        if folder:
            os.makedirs(folder, exist_ok=True)
            desktop.screenshot(os.path.join(folder, name), self.window)

    def test_gprs_settings(self):
        window = self.window
        open_tab(self.program, window, "GPRS", password="1111")
        self.status("Reading successfully")
        gateway = window.find("text", "GSM Gateway")
        login = window.find("text", "Login")
        port = window.find("spin button", "Port")
        # As the shipped demo values hold them.
        self.assertEqual(gateway.text, "internet")
        self.assertEqual(login.text, "gprs")
        self.assertEqual(port.value, 987)
        # 171969543 = 10 * 2^24 + 64 * 2^16 + 12 * 2^8 + 7
        self.assertEqual(label_after(window, "Remote IP"), "10.64.12.7")
        self.assertEqual(label_after(window, "Status"), "Reading successfully")
        window.find("image", "Modem present")
        self.screenshot("gprs-tab.png")

        gateway.set_text("apn.example")
        login.set_text("tech")
        port.set_value(5021)
        wait_for(lambda: port.value == 5021, "the port")
        served = len(self.simulator.requests())
        window.find("push button", "Write").press()
        self.status("GPRS setting writed successfully")
        self.assertEqual(self.simulator.get(GATEWAY), text_register("ap") | text_register("n.") << 16)
        self.assertEqual(self.simulator.get(USER), text_register("te") | text_register("ch") << 16)
        self.assertEqual(self.simulator.get(PORT), 5021)
        writes = [r for r in self.simulator.requests()[served:] if r[0] == 16]
        self.assertIn((16, GATEWAY, 32), writes)
        self.assertIn((16, USER, 6), writes)

    def test_gsm_phone_numbers(self):
        window = self.window
        open_tab(self.program, window, "GSM SMS", password="1111")
        self.status("Reading successfully", count=2)
        phone1 = window.find("text", "Phone 1")
        phone2 = window.find("text", "Phone 2")
        self.assertEqual(phone1.text, "420603123456")
        self.assertEqual(phone2.text, "4917612345678")
        self.screenshot("gsm-tab.png")
        read_numbers = window.find_all("push button", "Read")[0]
        write_numbers = window.find_all("push button", "Write")[0]

        phone1.set_text("420777123456")
        write_numbers.press()
        self.status("Writed successfully")
        self.assertEqual((self.simulator.get(PHONE_H[0]), self.simulator.get(PHONE_L[0])), (4207, 77123456))
        phone1.set_text("1")
        read_numbers.press()
        wait_for(lambda: phone1.text == "420777123456", "the number read back")

        # Leading zeros would not come back from the meter: refused, and nothing is written.
        phone1.set_text("420111222333")
        phone2.set_text("0012345678")
        write_numbers.press()
        self.status("Incorrect format")
        self.assertEqual((self.simulator.get(PHONE_H[0]), self.simulator.get(PHONE_L[0])), (4207, 77123456))
        self.assertEqual((self.simulator.get(PHONE_H[1]), self.simulator.get(PHONE_L[1])), (49176, 12345678))


if __name__ == "__main__":
    unittest.main()
