"""Lunor's options window (the units of the statistics tables, kept in Lunor.ini across a restart),
its GPRS tab and a service session over Modbus RTU against the meter simulator; Varnex's GSM event
settings written to the meter, and the service window that closes after a communication parameter
was written, without logging out of the meter."""

import configparser
import os
import unittest

from flowui import Desktop, Program, Simulator, alive, map_registers, text_register, tool_path, wait_for
from steps import (LUNOR, choose, digits, editor_status, label_after, open_item, open_tab, service_window,
                   start_dialog, start_session, tree_item)

desktop = None
CHANGED_COMMUNICATION = ("You have changed transmitter communication parameters.\n"
                         "Please setup new communication parameters after application restart.")
# The meter's restart command register (0-based).
RESTART_REGISTER = 4043
# The sensor unit number of a Varnex meter (0-based), at a fixed register.
SENSOR_UNIT_REGISTER = 4029


def setUpModule():
    global desktop
    desktop = Desktop()


def tearDownModule():
    desktop.close()


def child_window(window, title):
    return window.find(name=title, predicate=lambda n: n.role in ("internal frame", "frame", "window"))


def file_command(program, window, name):
    """A command of a statistics window's File menu, by a click (its dialogs are modal)."""
    window.find("menu item", "File").do("ShowMenu")
    program.application().find("menu item", name).click()


def headers(window):
    return [n.name for n in window.find_all(role="table column header")]


def lunor_modbus_session(program):
    """Service over the start dialog's Modbus tab; returns the service window."""
    dialog = start_dialog(program, LUNOR)
    dialog.find("page tab", "Modbus", showing=False).click()
    wait_for(lambda: dialog.find("page tab list").name == "Modbus", "the Modbus tab")
    start_session(program, "Service", demo=False, com=1, caption=LUNOR)
    window = program.window(LUNOR, role="frame", timeout=30)
    tree_item(window, "Information")
    return window


def close_lunor(test, program):
    program.close_window(LUNOR)
    start_dialog(program, LUNOR).find("push button", "Exit").press()
    test.assertEqual(program.wait_exit(), 0)


class LunorOptions(unittest.TestCase):
    """In demo mode: the demo meter's statistics stay the same while the program runs."""

    def open_options(self, window):
        window.find("menu item", "Options").click()
        options = child_window(window, "Options")
        return (options, options.find("panel", "Flow Unit").find("combo box"),
                options.find("panel", "Volume Flow").find("combo box"))

    def open_level(self, window, item, title):
        window.find("menu item", item).press()
        level = child_window(window, title)
        table = level.find("tree", "Table")
        wait_for(lambda: table.row_count() > 0, f"the rows of {title}")
        return level, table.table()

    def close_level(self, program, window, title):
        file_command(program, window, "Exit")
        program.answer("No", expect=f"Save to {title}?")
        wait_for(lambda: not window.find_all(name=title, predicate=lambda n: n.role in (
            "internal frame", "frame", "window")), f"{title} to close")

    def test_units_change_the_tables_and_last_over_a_restart(self):
        program = Program(desktop, tool_path("Lunor"))
        self.addCleanup(program.stop)
        start_session(program, "Statistic", demo=True, caption=LUNOR)
        window = program.window(LUNOR, role="frame")
        window.find("spin button", "Month").set_value(3)
        window.find("spin button", "Day").set_value(5)
        day_title, five_title = "Day Statistic, 01/03", "Five Mins Statistic, 05/03"

        day, cubic = self.open_level(window, "Day", day_title)
        self.assertEqual(headers(day), ["Date", "Total + [m3]", "Total - [m3]", "Total [m3]", "Error [min]"])
        five, per_second = self.open_level(window, "5 Min", five_title)
        self.assertEqual(headers(five), ["Date", "Average Flow [l/s]"])
        self.close_level(program, window, five_title)
        self.close_level(program, window, day_title)

        # Cancel changes nothing.
        options, flow, volume = self.open_options(window)
        self.assertEqual((flow.name, volume.name), ("l/s", "m3"))
        choose(flow, "USG/min")
        options.find("push button", "Cancel").press()
        wait_for(lambda: not alive(options) or not options.showing, "the options to close")
        options, flow, volume = self.open_options(window)
        self.assertEqual((flow.name, volume.name), ("l/s", "m3"))
        choose(flow, "l/min")
        choose(volume, "l")
        options.find("push button", "OK").press()
        wait_for(lambda: not alive(options) or not options.showing, "the options to close")

        # The same records, now from memory, in litres and litres per minute.
        day, litres = self.open_level(window, "Day", day_title)
        self.assertEqual(headers(day), ["Date", "Total + [l]", "Total - [l]", "Total [l]", "Error [min]"])
        self.assertEqual(len(litres), len(cubic))
        for before, after in zip(cubic, litres):
            self.assertEqual(after[0], before[0])
            self.assertEqual(after[4], before[4])
            for old, new in zip(before[1:4], after[1:4]):
                self.assertEqual(new, "----" if old == "----" else f"{float(old) * 1000:.3f}", (before, after))
        five, per_minute = self.open_level(window, "5 Min", five_title)
        self.assertEqual(headers(five), ["Date", "Average Flow [l/min]"])
        for before, after in zip(per_second, per_minute):
            self.assertEqual(after[0], before[0])
            if before[1] == "----":
                self.assertEqual(after[1], "----")
            else:
                self.assertAlmostEqual(float(after[1]), float(before[1]) * 60, delta=0.0005 * 60)

        program.close_window(LUNOR)
        asked = {program.answer("No", expect="Save to") for _ in range(2)}
        self.assertEqual(asked, {f"Save to {day_title}?", f"Save to {five_title}?"})
        start_dialog(program, LUNOR).find("push button", "Exit").press()
        self.assertEqual(program.wait_exit(), 0)
        settings = configparser.ConfigParser()
        settings.read(os.path.join(program.data_home, "Lunor", "Lunor.ini"), encoding="cp1252")
        self.assertEqual((settings["Statistic"]["FlowUnit"], settings["Statistic"]["VolumeUnit"]), ("3", "3"))

        # A new run of the program takes the units from the file.
        again = Program(desktop, tool_path("Lunor"), home=program.home)
        self.addCleanup(again.stop)
        start_session(again, "Statistic", demo=True, caption=LUNOR)
        window = again.window(LUNOR, role="frame")
        options, flow, volume = self.open_options(window)
        self.assertEqual((flow.name, volume.name), ("l/min", "l"))
        options.find("push button", "Cancel").press()
        wait_for(lambda: not alive(options) or not options.showing, "the options to close")
        window.find("spin button", "Month").set_value(3)
        day, rows = self.open_level(window, "Day", day_title)
        self.assertEqual(headers(day), ["Date", "Total + [l]", "Total - [l]", "Total [l]", "Error [min]"])
        for row in rows:
            for cell in row[1:4]:
                # Whole litres: the meter counts its day totals in litres.
                self.assertRegex(cell, r"^(----|-?\d+\.000)$", row)
        self.close_level(again, window, day_title)
        close_lunor(self, again)


class LunorMeter(unittest.TestCase):
    def start(self, firmware):
        self.program = Program(desktop, tool_path("Lunor"))
        self.addCleanup(self.program.stop)
        self.meter = Simulator("Lunor", self.program.data_home, firmware=firmware)
        self.addCleanup(self.meter.stop)
        self.registers = map_registers("Lunor", firmware)
        return lunor_modbus_session(self.program)

    def test_modbus_session(self):
        window = self.start(203)
        self.assertEqual(label_after(window, "v. FW:"), " 2.03")
        self.assertEqual(label_after(window, "SerNo."), f"{self.meter.serial_number:07d}")

        time_constant = self.registers["TIME_CONSTANT"]
        open_item(self.program, window, ["Password (user)", "Time constant"])
        expected = self.meter.get(time_constant)
        wait_for(lambda: digits(window) and round(float(digits(window)) * 10) == expected, "the time constant")
        before = digits(window)
        window.find("push button", "Digit 4 up").press()
        after = wait_for(lambda: digits(window) != before and digits(window), "the changed digit")
        window.find("push button", "Write").press()
        wait_for(lambda: editor_status(window) == "Write OK", "Write OK")
        self.assertEqual(self.meter.get(time_constant), round(float(after) * 10))

        # Over Modbus the password opened the user level on the meter itself: closing the window
        # closes the levels again, as Korvel and Varnex do.
        passwords = {address for key, address in self.registers.items() if key.startswith("PASSWORD_")}
        served = len(self.meter.requests())
        close_lunor(self, self.program)
        logout = [r for r in self.meter.requests()[served:] if r[0] in (6, 16) and r[1] in passwords]
        self.assertIn(self.registers["PASSWORD_USER"], [r[1] for r in logout])
        self.assertEqual(self.meter.get(self.registers["PASSWORD_USER"]), 0)

    def test_gprs_tab(self):
        window = self.start(210)
        served = len(self.meter.requests())
        open_tab(self.program, window, "GPRS", "1111")
        gateway = window.find("text", "GSM Gateway")
        login = window.find("text", "Login")
        port = window.find("spin button", "Port")
        # Nothing is read on entering the tab.
        self.assertEqual(label_after(window, "Remote IP"), "- not read -")
        self.assertEqual(label_after(window, "Status"), "unknown status")
        gsm = {address for key, address in self.registers.items() if key.startswith("GSM_")}
        self.assertFalse([r for r in self.meter.requests()[served:] if r[1] in gsm])

        window.find("push button", "Read").press()
        wait_for(lambda: label_after(window, "Status") == "Reading successfully", "the GPRS settings read")
        # As the shipped demo values hold them.
        self.assertEqual(gateway.text, "internet")
        self.assertEqual(login.text, "gprs")
        self.assertEqual(port.value, self.meter.get(self.registers["GSM_PORT"]))
        ip = self.meter.get(self.registers["GSM_IP"]) & 0xFFFFFFFF
        self.assertEqual(label_after(window, "Remote IP"), ".".join(str(ip >> shift & 0xFF) for shift in (24, 16, 8, 0)))
        window.find("image", "Modem present")

        gateway.set_text("apn.lunor")
        login.set_text("tech")
        port.set_value(5021)
        wait_for(lambda: port.value == 5021, "the port")
        window.find("push button", "Write").press()
        wait_for(lambda: label_after(window, "Status") == "GPRS setting writed successfully", "the write")
        self.assertEqual(self.meter.get(self.registers["GSM_GATEWAY0"]),
                         text_register("ap") | text_register("n.") << 16)
        self.assertEqual(self.meter.get(self.registers["GSM_USER0"]),
                         text_register("te") | text_register("ch") << 16)
        self.assertEqual(self.meter.get(self.registers["GSM_PORT"]), 5021)

        gateway.set_text("")
        window.find("push button", "Read").press()
        wait_for(lambda: gateway.text == "apn.lunor", "the gateway read back")
        close_lunor(self, self.program)


class VarnexService(unittest.TestCase):
    def start(self, firmware):
        self.program = Program(desktop, tool_path("Varnex"))
        self.addCleanup(self.program.stop)
        self.meter = Simulator("Varnex", self.program.data_home, firmware=firmware)
        self.addCleanup(self.meter.stop)
        self.registers = map_registers("Varnex", firmware)
        start_session(self.program, "Service", demo=False, com=1)
        window = service_window(self.program, "Varnex", demo=False)
        window.find(role="table cell", name="Information")
        return window

    def test_gsm_events_written(self):
        window = self.start(2139)
        open_tab(self.program, window, "GSM SMS", password="1111")
        wait_for(lambda: len(window.find_all("label", "Reading successfully")) >= 2, "both reads")
        keys = ("GSM_EMPTY_PIPE", "GSM_ZERO_FLOW", "GSM_ERROR_DETECT", "GSM_EMPTY_PIPE_SEND", "GSM_ZERO_FLOW_SEND")
        combos = (window.find("panel", "Set Event").find_all("combo box") +
                  window.find("panel", "Sending Event").find_all("combo box"))
        items = (("OFF", "ON"),) * 3 + (("ON and OFF", "only ON"),) * 2
        interval = window.find("spin button", "Interval Time")
        held = [self.meter.get(self.registers[key]) for key in keys]
        self.assertEqual([combo.name for combo in combos], [names[v] for names, v in zip(items, held)])
        self.assertEqual(interval.value, self.meter.get(self.registers["GSM_DATA_INTERVAL"]))

        # Every setting turned the other way.
        wanted = [1 - value for value in held]
        for combo, names, value in zip(combos, items, wanted):
            choose(combo, names[value])
        new_interval = int(interval.value) + 15
        interval.set_value(new_interval)
        wait_for(lambda: interval.value == new_interval, "the interval")
        window.find_all("push button", "Write")[1].press()
        wait_for(lambda: window.find_all("label", "Writed successfully"), "the events written")
        self.assertEqual([self.meter.get(self.registers[key]) for key in keys], wanted)
        self.assertEqual(self.meter.get(self.registers["GSM_DATA_INTERVAL"]), new_interval)

        # Read back from what the meter holds now.
        for key, value in zip(keys, held):
            self.meter.command(f"set {self.registers[key]} {value}")
        window.find_all("push button", "Read")[1].press()
        wait_for(lambda: [combo.name for combo in combos] == [names[v] for names, v in zip(items, held)],
                 "the events read back")
        self.program.close_window(window.name)
        start_dialog(self.program).find("push button", "Exit").press()
        self.assertEqual(self.program.wait_exit(), 0)

    def test_sensor_unit_number(self):
        """From firmware 2112 on, the calibration tab reads and writes the sensor unit number."""
        window = self.start(2139)
        self.meter.command(f"set {SENSOR_UNIT_REGISTER} 4711")
        open_tab(self.program, window, "Calibration", "3333")
        wait_for(lambda: window.find_all("label", "Reading successful"), "Read all on entering the tab")
        number = window.find("spin button", "Sensor unit number")
        self.assertEqual(number.value, 4711)
        number.set_value(815)
        wait_for(lambda: number.value == 815, "the new number")
        window.find("push button", "Write Sensor Unit No.").press()
        wait_for(lambda: window.find_all("label", "Writing successful"), "the write")
        self.assertEqual(self.meter.get(SENSOR_UNIT_REGISTER), 815)

        # "Write all" sends it too.
        number.set_value(1234)
        wait_for(lambda: number.value == 1234, "the new number")
        window.find("push button", "Write all").click()
        wait_for(lambda: window.find_all("label", "Measurment points successfully writed"), "Write all")
        self.assertEqual(self.meter.get(SENSOR_UNIT_REGISTER), 1234)
        self.program.close_window(window.name)
        start_dialog(self.program).find("push button", "Exit").press()
        self.assertEqual(self.program.wait_exit(), 0)

    def test_communication_change_closes_without_logout(self):
        window = self.start(2010)
        slave = self.registers["MODBUS_SLAVE_ADDRESS"]
        passwords = {address for key, address in self.registers.items() if key.startswith("PASSWORD_")}
        open_item(self.program, window, ["Password (user)", "Time constant"])
        # The slave address lies below the visible part of the tree: scroll to it as a user does.
        tree = window.find("tree")
        x, y, w, h = tree.extents()

        def shown():
            cell = window.find_all(role="table cell", name="Modbus address", showing=False)[0]
            if cell.showing:
                return cell
            desktop.x.click(x + w // 2, y + h // 2, button=5)
            return None

        wait_for(shown, "the slave address in view").click()
        wait_for(lambda: editor_status(window) == "Read OK" and digits(window) and
                 int(float(digits(window))) == self.meter.get(slave),
                 "the slave address read")
        window.find("push button", "Digit 3 up").press()
        wait_for(lambda: float(digits(window)) == 2, "the new address")
        served = len(self.meter.requests())
        window.find("push button", "Write").click()
        self.assertEqual(self.program.answer("OK"), CHANGED_COMMUNICATION)

        # The window closes by itself to the start dialog; the program goes on.
        start_dialog(self.program)
        wait_for(lambda: window.name not in [w.name for w in self.program.windows()], "the service window to close")
        self.assertIsNone(self.program.process.poll(), "the program ended")
        self.assertEqual(self.meter.get(slave), 2)
        writes = [r for r in self.meter.requests()[served:] if r[0] in (6, 16)]
        self.assertEqual([r[1] for r in writes], [slave], "only the address is written: no logout, no restart")
        self.assertFalse([r for r in writes if r[1] in passwords or r[1] == RESTART_REGISTER])
        start_dialog(self.program).find("push button", "Exit").press()
        self.assertEqual(self.program.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()
