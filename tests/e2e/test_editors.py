"""The parameter editors of the Korvel and Varnex service window other than the numeric one and the
password: the selection list (an option chosen and written, no choice refused), the command with
its Yes/No question (the memory-module command with its longer wait, the restart that starts the
program again), the read-only displays (number, hexadecimal, binary, date and time) and the
four-value editor, in demo mode and against the meter simulator on COM 1.

The tree items, registers and option lists come from the structure sources the programs' files were
built from; the expected texts are computed from the values the meter (or the demo file) holds."""

import configparser
import json
import os
import re
import signal
import unittest

from flowui import BIN_DIR, SOURCE_DIR, Desktop, Node, Program, Simulator, tool_path, wait_for
from steps import START_DIALOG, choose, label_after, open_item, service_window, start_dialog, start_session, tree_item

desktop = None
# The unit names of a node's own unit code, and the meter's display units by their index.
NODE_UNITS = ("-", "UKG/min", "USG/min", "m3/h", "l/min", "l/s", "UKG", "USG", "m3", "min", "s", "%", "ms", "Hz",
              "mm", "mA", "mH", "l", "V")
FLOW_UNITS = ("UKG/min", "USG/min", "m3/h", "l/min", "l/s")
# From the meter's base unit m3/h to the display unit of that index.
FLOW_FROM_BASE = (lambda v: v * 13.19815 / 3.6, lambda v: v * 15.85032 / 3.6, lambda v: v,
                  lambda v: v * 1000 / 60, lambda v: v / 3.6)
# 0-based registers of the meter: its display flow unit, whether its memory module is fitted, and
# the restart command with the value that restarts it.
FLOW_UNIT_REGISTER = 1499
MEMORY_MODULE_REGISTER = 1019
RESTART_REGISTER, RESTART_VALUE = 4043, 0x01010101
WRITES = (6, 16)
# A window tall enough to show the tree with the folders a test opens.
WINDOW_HEIGHT = 1000


def setUpModule():
    global desktop
    desktop = Desktop()


def tearDownModule():
    desktop.close()


def shipped_values(tool):
    """The demo values shipped beside the program: the simulator's registers and passwords too."""
    values = configparser.ConfigParser(interpolation=None, strict=False, comment_prefixes=(";",))
    values.optionxform = str
    values.read(os.path.join(BIN_DIR, tool, "DemoValues.dat"), encoding="cp1252")
    return values


class Parameter:
    """A value node of the structure source and the way to it in the tree: the leaf folder that
    stands for it, below the password folder of its level (if any)."""

    def __init__(self, tool, firmware, key):
        with open(os.path.join(SOURCE_DIR, "data", tool, f"Menu{firmware}.json"), encoding="utf-8") as source:
            nodes = json.load(source)["Nodes"]
        by_id = {node["Id"]: node for node in nodes}
        self.node = next(node for node in nodes if node.get("Key1") == key and node.get("Kind") not in (None, 0, 9))
        folder = by_id[self.node["ParentId"]]
        top = folder
        while top.get("ParentId"):
            top = by_id[top["ParentId"]]
        self.item = folder["Name"]
        self.path = [top["Name"], self.item] if top.get("Kind") == 9 else [self.item]
        self.password = shipped_values(tool)["Passwords"][top["Key1"]] if top.get("Kind") == 9 else None
        self.registers = [self.node[f"Address{i}"] - 1 for i in (1, 2, 3, 4) if self.node.get(f"Address{i}")]
        self.register = self.registers[0]
        self.options = [texts[0] if texts else "unknown" for texts in self.node.get("Texts", [])[1:]]
        self.name = self.node["Name"]

    def open(self, program, window):
        """Selects its item and waits for the editor: the window takes input again once the editor
        has read the meter."""
        if self.password is None:
            open_item(program, window, self.path)
        else:
            open_item(program, window, self.path, password=self.password)
        tree = window.find("tree")
        wait_for(lambda: tree.enabled, f"the editor of {self.name!r}")

    def title(self, unit=None):
        """The editor's title: the name and the unit, by default the node's own."""
        return f"{self.name} [{unit or NODE_UNITS[self.node.get('Unit1', 0)]}]"


def tall_window(program, tool):
    """The service window's height in the tool's INI file, as the window keeps it from a session."""
    folder = os.path.join(program.data_home, tool)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, tool + ".ini"), "a", newline="\r\n") as ini:
        ini.write(f"[Service]\nHeight={WINDOW_HEIGHT}\n")


def demo_file(program, tool):
    return os.path.join(program.data_home, tool, "DemoValues.dat")


def demo_values(program, tool):
    values = configparser.ConfigParser(interpolation=None, strict=False, comment_prefixes=(";",))
    values.read(demo_file(program, tool), encoding="cp1252")
    return values["Demo"]


def prepare_demo_file(program, tool, changes):
    """The demo meter's file as the shipped one with some registers changed, as a technician's
    earlier demo sessions would have left it."""
    with open(os.path.join(BIN_DIR, tool, "DemoValues.dat"), encoding="cp1252", newline="") as shipped:
        text = shipped.read()
    for register, value in changes.items():
        text, count = re.subn(rf"^{register}=.*$", f"{register}={value}", text, flags=re.M)
        assert count == 1, f"register {register} not in the shipped demo values"
    os.makedirs(os.path.join(program.data_home, tool), exist_ok=True)
    with open(demo_file(program, tool), "w", encoding="cp1252", newline="") as demo:
        demo.write(text)


def alerts(program):
    return [w for w in program.windows() if w.role == "alert"]


def packed_date_time_text(value):
    digits = f"{value & 0xFFFFFFFF:08x}"
    return f"{digits[0:2]}/{digits[2:4]} {digits[4:6]}:{digits[6:8]}"


def spinner_texts(window):
    """The four-value editor's values as their digit rows show them, top to bottom."""
    cells = window.find_all(role="label", predicate=lambda n: (n.acc.get_description() or "").startswith("Digit ") or
                            n.acc.get_description() == "Decimal point")
    # A spinner without decimals keeps its point off the window.
    left, _, width, _ = window.extents()
    rows = {}
    for cell in cells:
        x, y, _, h = cell.extents()
        if left <= x < left + width:
            rows.setdefault(y + h // 2, []).append((x, cell))
    texts = []
    for _, row in sorted(rows.items()):
        texts.append("".join(c.name for _, c in sorted(row, key=lambda p: p[0]) if c.enabled or c.name == "."))
    return texts


def spinner_button(window, spinner, name):
    """The button of that name of spinner 1..4 (they stand one below the other)."""
    buttons = sorted(window.find_all("push button", name), key=lambda n: n.extents()[1])
    return buttons[spinner - 1]


def shown_number(value, int_digits, decimals):
    digits = f"{value:0{int_digits + decimals}d}"
    return digits[:int_digits] + "." + digits[int_digits:] if decimals else digits


class EditorSession(unittest.TestCase):
    """A service session of one tool, with the window tall enough for the tree."""

    def start(self, tool, demo, firmware=None):
        program = Program(desktop, tool_path(tool))
        self.addCleanup(program.stop)
        tall_window(program, tool)
        simulator = None
        if not demo:
            simulator = Simulator(tool, program.data_home, firmware=firmware)
            self.addCleanup(simulator.stop)
        return program, simulator

    def open_service(self, program, tool, demo, timeout=None):
        start_session(program, "Service", demo=demo, com=None if demo else 1, timeout=timeout)
        window = service_window(program, tool, demo)
        tree_item(window, "Information")
        return window

    def close_and_exit(self, program, window):
        self.assertEqual(alerts(program), [], "a message box is left on show")
        program.close_window(window.name)
        start_dialog(program).find("push button", "Exit").press()
        self.assertEqual(program.wait_exit(), 0)


class SelectionEditor(EditorSession):
    def test_simulator(self):
        for tool in ("Varnex", "Korvel"):
            with self.subTest(tool=tool):
                program, meter = self.start(tool, demo=False)
                window = self.open_service(program, tool, demo=False)
                pulse = Parameter(tool, meter.firmware, "PULSE_OUTPUT_MODE")
                empty_pipe = Parameter(tool, meter.firmware, "EMPTY_PIPE_DETECTION")
                self.assertEqual(empty_pipe.options, ["Off", "On"])
                # (parameter, what the meter holds, the position chosen): a list of four, and an
                # on/off switch turned off.
                for parameter, held, chosen in ((pulse, 1, 3), (empty_pipe, 1, 0)):
                    meter.command(f"set {parameter.register} {held}")
                    parameter.open(program, window)
                    window.find("label", parameter.title())
                    combo = window.find("combo box")
                    self.assertEqual(combo.name, parameter.options[meter.get(parameter.register)])
                    self.assertEqual([n.name for n in combo.find_all("list item", showing=False)], parameter.options)
                    choose(window.find("combo box"), parameter.options[chosen])
                    served = len(meter.requests())
                    window.find("push button", "Write").press()
                    wait_for(lambda: meter.get(parameter.register) == chosen, f"{parameter.name!r} written")
                    self.assertIn((16, parameter.register, 2), meter.requests()[served:])
                    self.assertEqual(alerts(program), [])

                # A value without an option: the list shows no choice, and nothing is written.
                beyond = len(pulse.options)
                meter.command(f"set {pulse.register} {beyond}")
                served = len(meter.requests())
                pulse.open(program, window)
                self.assertIn((3, pulse.register, 2), meter.requests()[served:])
                self.assertEqual(window.find("combo box").name, "")
                served = len(meter.requests())
                window.find("push button", "Write").press()
                self.assertEqual(program.answer("OK"), "Choose a value first: none is selected.")
                self.assertEqual([r for r in meter.requests()[served:] if r[0] in WRITES], [])
                self.assertEqual(meter.get(pulse.register), beyond)
                self.close_and_exit(program, window)

    def test_demo(self):
        program, _ = self.start("Varnex", demo=True)
        window = self.open_service(program, "Varnex", demo=True)
        direction = Parameter("Varnex", 2010, "FLOW_DIRECTION")
        held = int(demo_values(program, "Varnex")[str(direction.register)])
        other = 1 - held
        direction.open(program, window)
        self.assertEqual(window.find("combo box").name, direction.options[held])
        choose(window.find("combo box"), direction.options[other])
        window.find("push button", "Write").press()
        wait_for(lambda: demo_values(program, "Varnex")[str(direction.register)] == str(other), "the choice written")

        # A new frame reads it back.
        Parameter("Varnex", 2010, "EMPTY_PIPE_DETECTION").open(program, window)
        direction.open(program, window)
        self.assertEqual(window.find("combo box").name, direction.options[other])
        self.close_and_exit(program, window)


class CommandEditor(EditorSession):
    def press_yes(self, window):
        window.find("push button", "Yes").press()

    def test_simulator(self):
        for tool in ("Varnex", "Korvel"):
            with self.subTest(tool=tool):
                program, meter = self.start(tool, demo=False)
                window = self.open_service(program, tool, demo=False)
                reset = Parameter(tool, meter.firmware, "TOTAL_PLUS_RESET")
                clear = Parameter(tool, meter.firmware, "DATALOGGER_CLEAR")
                self.assertEqual(clear.node.get("Option"), 1)

                reset.open(program, window)
                window.find("label", reset.title())
                self.assertEqual(label_after(window, "Status"), "Unknown")
                served = len(meter.requests())
                # No: nothing goes to the meter; the Yes that follows sends the command once.
                self.press_yes(window)
                self.assertEqual(program.answer("No"), reset.title())
                self.assertEqual(label_after(window, "Status"), "Unknown")
                self.press_yes(window)
                self.assertEqual(program.answer("Yes"), reset.title())
                wait_for(lambda: label_after(window, "Status") == "Executed", "Executed")
                self.assertEqual([r for r in meter.requests()[served:] if r[0] in WRITES], [(16, reset.register, 2)])
                self.assertEqual(meter.get(reset.register), 1)

                # The memory command asks whether the module is fitted first.
                clear.open(program, window)
                window.find("label", clear.title())
                served = len(meter.requests())
                self.press_yes(window)
                self.assertEqual(program.answer("Yes"), clear.title())
                wait_for(lambda: label_after(window, "Status") == "Executed", "Executed")
                self.assertEqual(meter.requests()[served:], [(3, MEMORY_MODULE_REGISTER, 2), (16, clear.register, 2)])
                self.assertEqual(meter.get(clear.register), 1)

                # Without the module: said twice, and nothing written.
                meter.command(f"set {MEMORY_MODULE_REGISTER} 0")
                meter.command(f"set {clear.register} 0")
                served = len(meter.requests())
                self.press_yes(window)
                program.answer("Yes", expect=clear.title())
                self.assertEqual(program.answer("OK"), "Module MEMORY is not present")
                self.assertEqual(label_after(window, "Status"), "Module MEMORY is not present")
                self.assertEqual([r for r in meter.requests()[served:] if r[0] in WRITES], [])
                self.assertEqual(meter.get(clear.register), 0)
                self.close_and_exit(program, window)

    def test_memory_command_waits_longer(self):
        """The memory command waits 5 s longer for the meter's answer, and only that command."""
        program, meter = self.start("Varnex", demo=False)
        # The session waits 2 s for an answer, and tries a request again when none came.
        window = self.open_service(program, "Varnex", demo=False, timeout=2)
        clear = Parameter("Varnex", meter.firmware, "DATALOGGER_CLEAR")
        reset_minus = Parameter("Varnex", meter.firmware, "TOTAL_MINUS_RESET")

        # An answer 4.5 s late is waited for: the command goes out once.
        clear.open(program, window)
        window.find("label", clear.title())
        meter.command(f"fault late:4500@{clear.register}*1")
        served = len(meter.requests())
        self.press_yes(window)
        program.answer("Yes", expect=clear.title())
        wait_for(lambda: label_after(window, "Status") != "Unknown" or alerts(program), "the command to end",
                 timeout=30)
        self.assertEqual(alerts(program), [], "the late answer was not waited for")
        self.assertEqual(label_after(window, "Status"), "Executed")
        self.assertEqual(meter.requests()[served:], [(3, MEMORY_MODULE_REGISTER, 2), (16, clear.register, 2)])

        # Afterwards the usual wait is back: the same late answer is given up on, and the command
        # sent again.
        reset_minus.open(program, window)
        window.find("label", reset_minus.title())
        meter.command(f"fault late:4500@{reset_minus.register}*1")
        served = len(meter.requests())
        self.press_yes(window)
        program.answer("Yes", expect=reset_minus.title())
        wait_for(lambda: label_after(window, "Status") != "Unknown" or alerts(program), "the command to end",
                 timeout=30)
        if alerts(program):
            # The late answer may also miss the last try; the command then fails.
            program.answer("Abort", expect="Write error")
            wait_for(lambda: label_after(window, "Status") == "Not executed", "Not executed")
        sent = [r for r in meter.requests()[served:] if r[0] in WRITES]
        self.assertGreater(len(sent), 1, "the command was not sent again: the longer wait was kept")
        self.assertEqual(set(sent), {(16, reset_minus.register, 2)})
        wait_for(lambda: meter.command("pending") == "0", "the late answers to be sent", timeout=30)
        self.close_and_exit(program, window)

    def test_restart(self):
        program, meter = self.start("Varnex", demo=False)
        copies = set()

        def end_copies():
            # The copy the restart started is no child of ours: ended by its process id.
            for pid in copies:
                try:
                    os.kill(pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
        self.addCleanup(end_copies)
        window = self.open_service(program, "Varnex", demo=False)
        restart = Parameter("Varnex", meter.firmware, "RESTART_DEVICE")
        self.assertEqual(restart.register, RESTART_REGISTER)
        restart.open(program, window)
        served = len(meter.requests())
        window.find("push button", "Yes").press()
        self.assertEqual(program.answer("No"), restart.title())
        self.assertIsNone(program.process.poll())
        window.find("push button", "Yes").press()
        program.answer("Yes", expect=restart.title())
        self.assertEqual(program.answer("OK"), "Varnex application will be restarted.")

        # The meter gets the restart command, this copy ends without a start dialog, and a new one
        # starts with its own.
        self.assertEqual(program.wait_exit(), 0)
        self.assertEqual([r for r in meter.requests()[served:] if r[0] in WRITES], [(16, RESTART_REGISTER, 2)])
        self.assertEqual(meter.get(RESTART_REGISTER), RESTART_VALUE)

        def new_copy():
            for app in desktop.applications():
                pid = app.get_process_id()
                if pid == program.pid or os.path.realpath(f"/proc/{pid}/exe") != os.path.realpath(tool_path("Varnex")):
                    continue
                copies.add(pid)
                dialogs = [w for w in Node(desktop, app).children()
                           if w.role == "dialog" and w.name == START_DIALOG and w.showing]
                return dialogs and (pid, dialogs[0])
            return None
        pid, dialog = wait_for(new_copy, "a new copy of the program with its start dialog", timeout=30)
        dialog.find("push button", "Exit").press()
        wait_for(lambda: not os.path.exists(f"/proc/{pid}") or open(f"/proc/{pid}/stat").read().split()[2] == "Z",
                 "the new copy to end")


class ReadOnlyDisplays(EditorSession):
    def test_simulator(self):
        # (tool, firmware, the meter's display flow unit, [(key, value set in the meter, or None for
        # its own)]): hexadecimal values longer than their digits and below zero, binary ones
        # longer than theirs, packed dates and times, numbers with decimals and the flow converted.
        cases = (
            ("Varnex", 2139, 4, [("FIRMWARE_CHECKSUM", 0x1ABCD), ("ERROR_WORD", -95), ("STATUS_WORD", 0x3A5C3),
                                 ("POWER_FAIL_TIME", 0x14121530), ("POWER_ON_TIME", 0x01020304),
                                 ("SUPPLY_VOLTAGE", 243), ("ACTUAL_FLOW", None)]),
            ("Korvel", 1034, 3, [("ERROR_WORD", 0x2F), ("STATUS_WORD", -3), ("POWER_FAIL_TIME", 0x31121959),
                                 ("SUPPLY_VOLTAGE", 118), ("ACTUAL_FLOW", None)]),
        )
        for tool, firmware, flow_unit, displays in cases:
            with self.subTest(tool=tool):
                program, meter = self.start(tool, demo=False, firmware=firmware)
                meter.command(f"set {FLOW_UNIT_REGISTER} {flow_unit}")
                window = self.open_service(program, tool, demo=False)
                for key, value in displays:
                    with self.subTest(key=key):
                        parameter = Parameter(tool, firmware, key)
                        if value is not None:
                            meter.command(f"set {parameter.register} {value}")
                        title, text = self.expected(parameter, meter.get(parameter.register), flow_unit)
                        self.check_display(program, window, parameter, title, text)
                self.close_and_exit(program, window)

    def check_display(self, program, window, parameter, title, text):
        parameter.open(program, window)
        window.find("label", title)
        self.assertEqual(label_after(window, title), text)

    def expected(self, parameter, value, flow_unit):
        """The title and the text a display shows for a register value."""
        node = parameter.node
        kind, digits = node["Kind"], node.get("IntDigits1", 0)
        if kind == 11:
            return parameter.title(), f"{value & 0xFFFFFFFF:0{digits}X}"
        if kind == 12:
            return parameter.title(), format(value & ((1 << digits) - 1), f"0{digits}b") if digits else ""
        if kind == 13:
            return parameter.title(), packed_date_time_text(value)
        self.assertEqual(kind, 1)
        decimals, unit = node.get("Decimals1", 0), node.get("Unit1", 0)
        shown = float(value)
        if 1 <= unit <= 5:
            shown = FLOW_FROM_BASE[flow_unit](shown)
            title = parameter.title(FLOW_UNITS[flow_unit])
        else:
            self.assertFalse(6 <= unit <= 8, "no volume display in the table")
            title = parameter.title()
        return title, f"{shown / 10 ** decimals:.{decimals}f}"

    def test_demo(self):
        program, _ = self.start("Varnex", demo=True)
        # The demo meter shows flows in l/min; its error word has letters in hexadecimal.
        flow_unit = 3
        prepare_demo_file(program, "Varnex", {FLOW_UNIT_REGISTER: flow_unit, 119: 0xC0FFEE, 3999: 250})
        window = self.open_service(program, "Varnex", demo=True)
        values = demo_values(program, "Varnex")
        # (key, the demo register it shows: the sensor's diameter and the flow range come from the
        # settings behind them)
        for key, register in (("ERROR_WORD", 119), ("SENSOR_DN", 3999), ("FLOW_RANGE_INFO", 2015)):
            with self.subTest(key=key):
                parameter = Parameter("Varnex", 2010, key)
                title, text = self.expected(parameter, int(values[str(register)]), flow_unit)
                self.check_display(program, window, parameter, title, text)
        self.close_and_exit(program, window)


class FourValueEditor(EditorSession):
    def test_simulator(self):
        program, meter = self.start("Varnex", demo=False)
        limits = Parameter("Varnex", meter.firmware, "FLOW_LIMIT_1_LOW")
        node = limits.node
        # Both pairs in l/min; the meter holds thousandths of m3/h.
        self.assertEqual((node["Unit1"], node["Unit2"]), (4, 4))
        to_shown = FLOW_FROM_BASE[3]
        held = [1200, 4800, 600, 9000]
        for register, value in zip(limits.registers, held):
            meter.command(f"set {register} {value}")
        window = self.open_service(program, "Varnex", demo=False)
        limits.open(program, window)

        def expected(raws):
            return [shown_number(round(to_shown(meter_value)), node[f"IntDigits{1 + i // 2}"],
                                 node[f"Decimals{1 + i // 2}"]) for i, meter_value in enumerate(raws)]
        self.assertEqual(spinner_texts(window), expected([meter.get(r) for r in limits.registers]))
        window.find("panel", f"{limits.name} [l/min]")
        window.find("panel", f"{limits.options[0]} [l/min]")

        # Each refused pair: the value stepped, its message, nothing written, the value stepped back.
        for spinner, digit, message in ((1, 3, "The second value must be higher than first"),
                                        (3, 2, "The fourth value must be higher than third")):
            with self.subTest(message=message):
                spinner_button(window, spinner, f"Digit {digit} up").press()
                wait_for(lambda: spinner_texts(window) != expected(held), "the stepped value")
                served = len(meter.requests())
                window.find("push button", "Write all").press()
                self.assertEqual(program.answer("OK"), message)
                self.assertEqual([r for r in meter.requests()[served:] if r[0] in WRITES], [])
                spinner_button(window, spinner, f"Digit {digit} down").press()
                wait_for(lambda: spinner_texts(window) == expected(held), "the value stepped back")

        # One l/min up in the first value and ten up in the fourth: 60 and 600 thousandths of m3/h.
        spinner_button(window, 1, "Digit 5 up").press()
        spinner_button(window, 4, "Digit 4 up").press()
        changed = [held[0] + 60, held[1], held[2], held[3] + 600]
        wait_for(lambda: spinner_texts(window) == expected(changed), "the changed values")
        served = len(meter.requests())
        window.find("push button", "Write all").press()
        wait_for(lambda: [meter.get(r) for r in limits.registers] == changed, "the four values written")
        writes = [r for r in meter.requests()[served:] if r[0] in WRITES]
        self.assertEqual(writes, [(16, register, 2) for register in limits.registers])
        self.close_and_exit(program, window)

    def test_demo_calibration_points(self):
        """The calibration pair is the one four-value parameter whose second pair may fall."""
        program, _ = self.start("Varnex", demo=True)
        window = self.open_service(program, "Varnex", demo=True)
        points = Parameter("Varnex", 2010, "CALIBRATION_POINT_ONE")
        self.assertEqual(points.name, "Calibration point 1,2")
        values = demo_values(program, "Varnex")
        held = [int(values[str(r)]) for r in points.registers]
        node = points.node

        def expected(raws):
            return [shown_number(raw, node.get(f"IntDigits{1 + i // 2}", 0), node.get(f"Decimals{1 + i // 2}", 0))
                    for i, raw in enumerate(raws)]
        points.open(program, window)
        self.assertEqual(spinner_texts(window), expected(held))

        # The third measured value above the fourth.
        self.assertLess(held[2] + 10 ** 6, 10 ** node["IntDigits2"])
        self.assertGreater(held[2] + 10 ** 6, held[3])
        spinner_button(window, 3, f"Digit {node['IntDigits2'] - 6} up").press()
        changed = [held[0], held[1], held[2] + 10 ** 6, held[3]]
        wait_for(lambda: spinner_texts(window) == expected(changed), "the changed value")
        window.find("push button", "Write all").press()
        wait_for(lambda: [int(demo_values(program, "Varnex")[str(r)]) for r in points.registers] == changed,
                 "the values written to the demo meter")
        self.close_and_exit(program, window)


if __name__ == "__main__":
    unittest.main()
