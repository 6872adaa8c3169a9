"""flowctl driven as a script drives it: its own process in another working directory, fresh user
folders, its JSON and exit status read back, and every effect checked in the meter simulator: Modbus
RTU on a serial line and behind a TCP gateway, the Lunor proprietary protocol, backups, the clock,
statistics and the datalogger, saved devices, a silent meter and demo mode."""

import datetime
import glob
import json
import os
import shutil
import signal
import subprocess
import tempfile
import time
import unittest
import zipfile

from flowui import BIN_DIR, SOURCE_DIR, PtySimulator, Simulator, TcpSimulator, structure_keys, wait_for
from test_lunor_statistics import month_rows

FLOWCTL = os.path.join(BIN_DIR, "flowctl")
# A command that hangs is a fault; this bound only keeps the suite from waiting for ever.
COMMAND_TIMEOUT = 60
USER_PASSWORD = "1111"  # the simulated meters' user password
# The 0-based register of the user password: 1 while the level is open, 0 when locked, 2 after a
# wrong password.
PASSWORD_USER_REGISTER = 0
FACTORY_PASSWORD = "3333"
# The 0-based register of the factory password, kept as the user password's.
PASSWORD_FACTORY_REGISTER = 4
# Exit status of flowctl.
SUCCESS, FAILURE, USAGE, NO_ANSWER, PASSWORD, INVALID_FILE, PARTIAL = 0, 1, 2, 3, 4, 5, 6
WRITES = (6, 16)  # Modbus write functions
# The packed clock registers (0-based) of a Varnex 2010.
DATE_REGISTER, TIME_REGISTER = 2085, 2087


def setUpModule():
    # The integrator may be relinking it.
    wait_for(lambda: os.access(FLOWCTL, os.X_OK), "flowctl to be built", timeout=120)


def packed(digits):
    """A packed BCD word from its decimal digits, most significant first ("20261224")."""
    return int(digits, 16)


def clock_moment(report):
    return datetime.datetime.strptime(f"{report['date']} {report['time']}", "%d.%m.%Y %H:%M:%S")


class Flowctl(unittest.TestCase):
    """Each test in a home of its own: user data and configuration folders and a working folder."""

    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="flow-e2e-flowctl-")
        self.addCleanup(shutil.rmtree, self.home, True)
        self.data_home = os.path.join(self.home, "data")
        self.cwd = os.path.join(self.home, "work")
        os.makedirs(self.cwd)

    def simulator(self, meter, **options):
        simulator = Simulator(meter, self.data_home, **options)
        self.addCleanup(simulator.stop)
        return simulator

    def run_flowctl(self, *args, password=None):
        """(exit status, standard output, standard error); stdin is no terminal, so no prompt."""
        environment = {k: v for k, v in os.environ.items() if k != "FLOWCTL_PASSWORD"}
        environment.update({"XDG_DATA_HOME": self.data_home, "XDG_CONFIG_HOME": os.path.join(self.home, "config")})
        if password is not None:
            environment["FLOWCTL_PASSWORD"] = password
        done = subprocess.run([FLOWCTL, *args], cwd=self.cwd, env=environment, stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, timeout=COMMAND_TIMEOUT)
        return done.returncode, done.stdout, done.stderr

    def text(self, *args, expect=SUCCESS, password=None):
        code, out, err = self.run_flowctl(*args, password=password)
        self.assertEqual(code, expect, f"flowctl {' '.join(args)}: {out}{err}")
        return out.splitlines()

    def json(self, *args, expect=SUCCESS, password=None):
        """The one JSON object of a command; its exitCode is the exit status."""
        code, out, err = self.run_flowctl("--json", *args, password=password)
        self.assertEqual(code, expect, f"flowctl {' '.join(args)}: {out}{err}")
        report = json.loads(out)
        self.assertEqual(report["exitCode"], code)
        if code != SUCCESS:
            self.assertTrue(report["error"])
        return report

    def writes(self, simulator):
        return [request for request in simulator.requests() if request[0] in WRITES]


class ModbusRtu(Flowctl):
    """A Varnex 2010 on a serial line."""

    def setUp(self):
        super().setUp()
        self.meter = self.simulator("Varnex")
        self.port = ("--tool", "varnex", "--port", self.meter.link_end)
        keys = structure_keys("Varnex", self.meter.firmware)
        self.time_constant = keys["TIME_CONSTANT"] - 1
        self.flow_range = keys["FLOW_RANGE"] - 1
        self.flow_unit = keys["FLOW_UNIT"] - 1

    def test_identify_get_and_set(self):
        for connection in (self.port, ("--tool", "varnex", "--com", "1")):
            with self.subTest(connection=connection[2]):
                report = self.json(*connection, "identify")
                self.assertEqual((report["firmware"], report["firmwareText"], report["serialNumber"],
                                  report["protocol"]), (2010, "20.10", "7654321", "modbus-rtu"))

        # A serial number with fewer digits reads alike from identify and get.
        self.meter.command("set 999 70123")
        self.assertEqual(self.json(*self.port, "identify")["serialNumber"], "070123")
        self.assertEqual(self.text(*self.port, "get", "SERIAL_NUMBER"), ["SERIAL_NUMBER = 070123"])
        self.assertEqual(self.json(*self.port, "get", "SERIAL_NUMBER")["values"][0]["raw"], 70123)

        time_constant, unit = self.meter.get(self.time_constant), self.meter.get(self.flow_unit)
        units = ["UKG/min", "USG/min", "m3/h", "l/min", "l/s"]  # the selection's texts, in order
        self.assertEqual(self.text(*self.port, "get", "TIME_CONSTANT", "FLOW_UNIT"),
                         [f"TIME_CONSTANT = {time_constant / 10:.1f} s", f"FLOW_UNIT = {units[unit]}"])
        self.assertEqual(self.text(*self.port, "get", "--raw", "TIME_CONSTANT", "FLOW_UNIT"),
                         [f"TIME_CONSTANT = {time_constant}", f"FLOW_UNIT = {unit}"])

        # The parameter lies behind the user password, as in the service window's tree.
        self.json(*self.port, "set", "TIME_CONSTANT", "7.5", expect=PASSWORD)
        self.assertEqual(self.writes(self.meter), [])
        report = self.json(*self.port, "set", "TIME_CONSTANT", "7.5", password=USER_PASSWORD)
        self.assertEqual((report["raw"], report["readBack"]), (75, True))
        self.assertEqual(self.meter.get(self.time_constant), 75)
        self.json(*self.port, "set", "FLOW_UNIT", "l/s", password=USER_PASSWORD)
        self.assertEqual(self.meter.get(self.flow_unit), 4)
        # The level opened for the command is locked again.
        self.assertEqual(self.meter.get(PASSWORD_USER_REGISTER), 0)

    def test_keys_and_four_values(self):
        """flowctl keys lists what get and set take; each of a four-value parameter's values has its own
        key, its pair's digits and the order of the window's editor."""
        keys = {entry["key"]: entry for entry in self.json(*self.port, "keys")["keys"]}
        self.assertEqual({k: keys["TIME_CONSTANT"][k] for k in ("kind", "access", "level", "unit", "decimals")},
                         {"kind": "number", "access": "read-write", "level": "user", "unit": "s", "decimals": 1})
        self.assertEqual(keys["FLOW_UNIT"]["options"], ["UKG/min", "USG/min", "m3/h", "l/min", "l/s"])
        high = keys["FLOW_LIMIT_1_HIGH"]
        self.assertEqual((high["name"], high["kind"], high["max"], high["decimals"]),
                         ("Limit 1 low/high", "four values", 99999.999, 3))
        self.assertTrue(all(entry["kind"] == "password" for key, entry in keys.items() if key.startswith("PASSWORD")))
        self.assertEqual(len(self.text(*self.port, "keys")), len(keys))

        registers = structure_keys("Varnex", self.meter.firmware)
        low_register, high_register = registers["FLOW_LIMIT_1_LOW"] - 1, registers["FLOW_LIMIT_1_HIGH"] - 1
        self.meter.command(f"set {low_register} 12000")
        self.meter.command(f"set {high_register} 25500")
        value = self.json(*self.port, "get", "FLOW_LIMIT_1_HIGH")["values"][0]
        self.assertEqual((value["raw"], value["value"], value["name"]), (25500, "25.500", "Limit 1 low/high"))
        self.assertEqual(self.text(*self.port, "get", "FLOW_LIMIT_1_LOW"),
                         [f"FLOW_LIMIT_1_LOW = 12.000 {value['unit']}"])

        writes = len(self.writes(self.meter))
        for typed in ("11.999", "123456.1", "1.0001"):  # below the low limit; too many digits either side
            with self.subTest(typed=typed):
                self.json(*self.port, "set", "FLOW_LIMIT_1_HIGH", typed, password=USER_PASSWORD, expect=USAGE)
        self.assertEqual(len(self.writes(self.meter)), writes)
        report = self.json(*self.port, "set", "flow_limit_1_high", "30.25", password=USER_PASSWORD)
        self.assertEqual((report["key"], report["raw"], report["readBack"]), ("FLOW_LIMIT_1_HIGH", 30250, True))
        self.assertEqual((self.meter.get(low_register), self.meter.get(high_register)), (12000, 30250))

    def test_refusals_leave_the_meter_alone(self):
        before = self.meter.get(self.flow_range)
        for args in (("set", "FLOW_RANGE", "123.4567"),  # three decimals at most
                     ("set", "FLOW_RANGE", "0"),  # below 0.001
                     ("set", "FLOW_RANGE", "100000"),  # above 99999.999
                     ("set", "NO_SUCH_KEY", "1"),
                     ("get", "NO_SUCH_KEY"),
                     ("get", "PASSWORD_USER"),
                     ("set", "PASSWORD_USER", USER_PASSWORD),
                     ("--password", USER_PASSWORD, "get", "FLOW_RANGE")):
            with self.subTest(args=args):
                self.json(*self.port, *args, expect=USAGE)
                self.assertEqual(self.meter.get(self.flow_range), before)
        self.assertEqual(self.writes(self.meter), [])


class Backups(Flowctl):
    """Backup files of the windows' format, to and from a Varnex 2010."""

    def setUp(self):
        super().setUp()
        self.meter = self.simulator("Varnex")
        self.port = ("--tool", "varnex", "--port", self.meter.link_end)
        self.time_constant = structure_keys("Varnex", self.meter.firmware)["TIME_CONSTANT"] - 1
        self.saved = os.path.join(self.home, "pump 3.dat")

    def save(self):
        report = self.json(*self.port, "backup", "save", self.saved, password=USER_PASSWORD)
        self.assertEqual(report["file"], self.saved)
        with open(self.saved, "rb") as backup:
            return backup.read()

    def auto_backups(self):
        return glob.glob(os.path.join(self.data_home, "Varnex", "VarnexAutoBackup7654321_*.dat"))

    def test_save_compare_restore(self):
        original = self.meter.get(self.time_constant)
        contents = self.save()
        lines = contents.split(b"\r\n")
        self.assertEqual(lines[-1], b"", "the file ends with CR LF")
        self.assertNotIn(b"\n", b"".join(lines))
        self.assertEqual(lines[1:3], [b"20.10", b"7654321"])
        self.assertEqual(int(lines[3]), len(lines) - 1)
        self.assertEqual(self.meter.get(PASSWORD_USER_REGISTER), 0, "the user level is closed again")

        changed = original + 37
        self.meter.command(f"set {self.time_constant} {changed}")
        report = self.json(*self.port, "backup", "compare", self.saved, password=USER_PASSWORD)
        self.assertEqual(report["differences"], [{"name": "Time constant", "meter": f"{changed / 10:.1f} s",
                                                  "file": f"{original / 10:.1f} s"}])

        report = self.json(*self.port, "backup", "restore", self.saved, password=USER_PASSWORD)
        self.assertEqual(self.meter.get(self.time_constant), original)
        self.assertEqual(self.auto_backups(), [report["automaticBackup"]])
        # The automatic backup holds the meter's values before the restore: only the time constant
        # (the third value, after flow range and low flow cut-off) differs, by what was changed;
        # the scramble mask cancels out.
        with open(report["automaticBackup"], "rb") as undo:
            undo_lines = undo.read().split(b"\r\n")
        self.assertEqual([i for i, (a, b) in enumerate(zip(lines, undo_lines)) if a != b], [6])
        self.assertEqual(int(lines[6]) ^ int(undo_lines[6]), original ^ changed)
        # A second restore within the same second keeps its own automatic backup.
        second = self.json(*self.port, "backup", "restore", self.saved, password=USER_PASSWORD)
        self.assertEqual(sorted(self.auto_backups()), sorted([report["automaticBackup"], second["automaticBackup"]]))

    def test_interrupted_restore_names_what_was_written(self):
        lines = self.save().split(b"\r\n")
        values = [int(line) ^ 0x5A3C for line in lines[4:-1]]
        registers = [key - 1 for key in self.saved_registers()]
        self.assertEqual(len(registers), len(values))
        # Every value changed, so the meter shows which ones the restore wrote; each write answers late.
        for register, value in zip(registers, values):
            self.meter.command(f"set {register} {value + 1}")
        self.meter.command("fault late:300#16")
        environment = {k: v for k, v in os.environ.items() if k != "FLOWCTL_PASSWORD"}
        environment.update({"XDG_DATA_HOME": self.data_home, "FLOWCTL_PASSWORD": USER_PASSWORD})
        restore = subprocess.Popen([FLOWCTL, "--json", *self.port, "backup", "restore", self.saved], cwd=self.cwd,
                                   env=environment, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, text=True)
        self.addCleanup(lambda: restore.poll() is None and restore.kill())
        wait_for(lambda: len([r for r in self.writes(self.meter) if r[1] in registers]) >= 2, "two values written")
        restore.send_signal(signal.SIGINT)
        out, err = restore.communicate(timeout=COMMAND_TIMEOUT)
        self.assertEqual(restore.returncode, PARTIAL, err)
        report = json.loads(out)
        written = [register - 1 for register in report["writtenRegisters"]]
        self.assertEqual(report["written"], len(written))
        self.assertGreaterEqual(len(written), 2)
        self.assertLess(len(written), len(registers), "the restore stopped before its end")
        self.assertEqual(written, registers[:len(written)])
        self.meter.command("clear")
        for register, value in zip(registers, values):
            self.assertEqual(self.meter.get(register), value if register in written else value + 1, register)
        self.assertEqual(self.meter.get(PASSWORD_USER_REGISTER), 0, "the user level is left open")

    def test_interrupted_automatic_backup_stops_at_once(self):
        """Ctrl-C while the restore still reads the meter's values for its automatic backup: the
        command ends within the read under way, writes nothing, prints its JSON object and closes the
        level it opened."""
        self.save()
        registers = [key - 1 for key in self.saved_registers()]
        reads_before = len([r for r in self.meter.requests() if r[0] == 3 and r[1] in registers])
        self.meter.command("fault late:400#3")
        environment = {k: v for k, v in os.environ.items() if k != "FLOWCTL_PASSWORD"}
        environment.update({"XDG_DATA_HOME": self.data_home, "FLOWCTL_PASSWORD": USER_PASSWORD})
        restore = subprocess.Popen([FLOWCTL, "--json", *self.port, "backup", "restore", self.saved], cwd=self.cwd,
                                   env=environment, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, text=True)
        self.addCleanup(lambda: restore.poll() is None and restore.kill())
        wait_for(lambda: len([r for r in self.meter.requests() if r[0] == 3 and r[1] in registers]) >= reads_before + 2,
                 "two values read")
        interrupted = time.monotonic()
        restore.send_signal(signal.SIGINT)
        out, err = restore.communicate(timeout=COMMAND_TIMEOUT)
        # The read under way, and the logout's writes.
        self.assertLess(time.monotonic() - interrupted, 5, err)
        report = json.loads(out)
        self.assertEqual(report["exitCode"], restore.returncode)
        self.assertNotEqual(restore.returncode, SUCCESS)
        self.assertEqual(report["command"], "backup restore")
        self.assertTrue(report["error"].startswith("Interrupted"), report["error"])
        self.assertEqual([r for r in self.writes(self.meter) if r[1] in registers], [])
        self.meter.command("clear")
        self.assertEqual(self.meter.get(PASSWORD_USER_REGISTER), 0, "the user level is left open")

    def test_failed_restore_closes_the_level(self):
        self.save()
        first = self.saved_registers()[0] - 1
        self.meter.command(f"fault exception:4@{first}#16")
        report = self.json(*self.port, "backup", "restore", self.saved, expect=PARTIAL, password=USER_PASSWORD)
        self.assertEqual(report["written"], 0)
        self.assertNotIn("levelsLeftOpen", report)
        self.assertEqual(self.meter.get(PASSWORD_USER_REGISTER), 0, "the user level is left open")

    def saved_registers(self):
        """The 1-based registers a Varnex 2010 backup holds, in file order: number and selection
        parameters and the four values of a four-value one, among the user parameters."""
        with open(os.path.join(SOURCE_DIR, "data", "Varnex", "Menu2010.json"), encoding="utf-8") as source:
            nodes = json.load(source)["Nodes"]
        registers = []
        for node in nodes:
            kind, first = node.get("Kind", 0), node.get("Address1", 0)
            if kind in (2, 4) and 2000 <= first <= 2998:
                registers.append(first)
            elif kind == 3 and 2000 <= first <= 2998:
                registers.extend(node[f"Address{i}"] for i in (1, 2, 3, 4))
        return registers

    def test_refused_files_write_nothing(self):
        lines = self.save().split(b"\r\n")
        self.meter.command(f"set {self.time_constant} 99")
        writes = len(self.writes(self.meter))
        other_firmware = b"\r\n".join(lines[:1] + [b"20.11"] + lines[2:])
        for name, contents in (("other firmware", other_firmware),
                               ("cut short", b"\r\n".join(lines)[:-3]),
                               ("a line lost", b"\r\n".join(lines[:5] + lines[6:]))):
            with self.subTest(name):
                broken = os.path.join(self.home, name + ".dat")
                with open(broken, "wb") as target:
                    target.write(contents)
                for command in ("restore", "compare"):
                    self.json(*self.port, "backup", command, broken, password=USER_PASSWORD, expect=INVALID_FILE)
                self.assertEqual(self.meter.get(self.time_constant), 99)
                self.assertEqual(len(self.writes(self.meter)), writes)
                self.assertEqual(self.auto_backups(), [])

    def test_passwords(self):
        with open(os.path.join(self.home, "right"), "w") as right, open(os.path.join(self.home, "wrong"), "w") as wrong:
            right.write(USER_PASSWORD + "\n")
            wrong.write("2222\n")
        for name, options, password, expect in (("none given", (), None, PASSWORD),
                                                ("wrong", (), "2222", PASSWORD),
                                                ("wrong file", ("--password-file", wrong.name), None, PASSWORD),
                                                ("missing file", ("--password-file", self.saved), None, PASSWORD),
                                                ("right file", ("--password-file", right.name), None, SUCCESS)):
            with self.subTest(name):
                self.json(*self.port, *options, "backup", "save", self.saved, password=password, expect=expect)
                self.assertEqual(os.path.exists(self.saved), expect == SUCCESS)
                self.assertNotEqual(self.meter.get(PASSWORD_USER_REGISTER), 1, "the user level is closed")


class Clock(Flowctl):
    def check_clock(self, meter, connection):
        """Set by flowctl and read back, then set in the meter and read by flowctl."""
        self.json(*connection, "clock", "set", "12:34:56", "24.12.2026", password=USER_PASSWORD)
        if meter.meter == "Varnex":
            self.assertEqual(meter.get(DATE_REGISTER), packed("20261224"))
            self.assertIn(meter.get(TIME_REGISTER), range(packed("123456"), packed("123556")))
        written = datetime.datetime(2026, 12, 24, 12, 34, 56)
        read = clock_moment(self.json(*connection, "clock", "get"))
        self.assertTrue(written <= read < written + datetime.timedelta(minutes=1), read)

        meter.command("clock 2024-03-07T08:09:10")
        set_in_meter = datetime.datetime(2024, 3, 7, 8, 9, 10)
        read = clock_moment(self.json(*connection, "clock", "get"))
        self.assertTrue(set_in_meter <= read < set_in_meter + datetime.timedelta(minutes=1), read)

    def test_modbus_rtu(self):
        meter = self.simulator("Varnex")
        self.check_clock(meter, ("--tool", "varnex", "--port", meter.link_end))

    def test_lunor_proprietary(self):
        meter = self.simulator("Lunor")
        self.check_clock(meter, ("--tool", "lunor", "--port", meter.link_end,
                                 "--serial-number", str(meter.serial_number)))


class ModbusTcp(Flowctl):
    def test_korvel_behind_a_gateway(self):
        meter = TcpSimulator("Korvel")
        self.addCleanup(meter.stop)
        connection = ("--tool", "korvel", "--tcp", f"127.0.0.1:{meter.port}")
        report = self.json(*connection, "identify")
        self.assertEqual((report["firmware"], report["serialNumber"], report["protocol"]),
                         (1022, "7654321", "modbus-tcp"))
        time_constant = structure_keys("Korvel", meter.firmware)["TIME_CONSTANT"] - 1
        value = self.json(*connection, "get", "TIME_CONSTANT")["values"][0]
        held = meter.get(time_constant)
        self.assertEqual((value["raw"], value["value"], value["unit"]), (held, f"{held / 10:.1f}", "s"))


class LunorProprietary(Flowctl):
    def test_identify_statistics_live(self):
        # Months after March hold no data.
        meter = self.simulator("Lunor", extra=("--clock", "2026-03-20T10:00:00"))
        connection = ("--tool", "lunor", "--port", meter.link_end, "--serial-number", str(meter.serial_number))
        report = self.json(*connection, "identify")
        self.assertEqual((report["firmware"], report["serialNumber"], report["protocol"]),
                         (106, "7654321", "lunor-serial"))
        self.assertEqual(self.json(*connection, "get", "UNIT_NO")["values"][0]["raw"], meter.get("UNIT_NO"))

        target = os.path.join(self.home, "months.csv")
        self.assertEqual(self.json(*connection, "statistics", "month", "--csv", target)["rows"], 12)
        with open(target, encoding="cp1252", newline="") as csv:
            lines = csv.read().split("\r\n")
        self.assertEqual(lines[0], '"Date","Total + [m3]","Total - [m3]","Total [m3]","Error [min]"')
        self.assertEqual(lines[-1], "", "the file ends with a line end")
        self.assertEqual(lines[1:-1], [",".join(row) for row in month_rows(meter)])
        self.assertEqual(lines[4].split(",")[0], "----", "no data after the meter's month")

        code, out, err = self.run_flowctl(*connection, "live", "--count", "2", "--interval", "0.2", "--json")
        self.assertEqual(code, SUCCESS, err)
        polls = [json.loads(line) for line in out.splitlines()]
        self.assertEqual(len(polls), 2)
        for poll in polls:
            self.assertEqual((poll["flow"], poll["temperature"]), ("6.531 l/s", "21.5 \u00b0C"))
        self.assertLess(polls[0]["time"], polls[1]["time"])
        # Its last frame asks the meter to stop streaming.
        wait_for(lambda: meter.command("stream") == "0", "the stream to stop")


class KorvelDatalogger(Flowctl):
    def test_export(self):
        # 24 hourly records up to the meter's last full hour.
        meter = self.simulator("Korvel", extra=("--clock", "2024-03-07T12:34:00", "--log-records", "24"))
        target = os.path.join(self.home, "logger.csv")
        report = self.json("--tool", "korvel", "--port", meter.link_end, "datalogger", "export", target)
        self.assertEqual((report["records"], report["failedBlocks"]), (24, 0))
        with open(target, encoding="cp1252", newline="") as csv:
            lines = csv.read().split("\r\n")
        # The window's header (test_statistics): scripts match on the column names.
        self.assertEqual(lines[0], "Date;Time;Total +;Total -;Total;Total + (Volume);Total - (Volume);"
                                   "Total (Volume);Error code")
        self.assertEqual(lines[-1], "", "the file ends with a line end")
        rows = lines[1:-1]
        self.assertEqual(len(rows), 24)
        # The simulator's records: forward 1000 m3 plus 12.345 m3 an hour, reverse 0.1 m3 an hour,
        # error bit 2 in every fifth record.
        self.assertEqual(rows[0], "6 Mar 2024;13:00:00;1000.00;0.00;1000.00;-;-;-;0000000000000000")
        self.assertEqual(rows[1], "6 Mar 2024;14:00:00;1012.35;0.10;1012.25;12.35;0.10;12.25;0000000000000000")
        self.assertEqual(rows[4], "6 Mar 2024;17:00:00;1049.38;0.40;1048.98;12.35;0.10;12.25;0000000000000100")
        self.assertEqual(rows[23], "7 Mar 2024;12:00:00;1283.93;2.30;1281.63;12.35;0.10;12.25;0000000000000000")

        # A destination that cannot be written is found before the meter is asked anything.
        requests = meter.request_count()
        report = self.json("--tool", "korvel", "--port", meter.link_end, "datalogger", "export",
                           os.path.join(self.home, "no such folder", "logger.csv"), expect=FAILURE)
        self.assertIn("Cannot write file", report["error"])
        self.assertEqual(meter.request_count(), requests)

        # A block the meter never gives: the file holds the rest, and the result is partial.
        meter.command("fault silent@9999")
        report = self.json("--tool", "korvel", "--port", meter.link_end, "--retries", "0", "datalogger", "export",
                           target, expect=PARTIAL)
        self.assertEqual(report["failedBlocks"], 1)
        with open(target, encoding="cp1252", newline="") as csv:
            self.assertEqual(len(csv.read().split("\r\n")[1:-1]), 24)


class SavedDevices(Flowctl):
    def test_device_by_name(self):
        meter = self.simulator("Varnex", com=1)
        with open(os.path.join(self.data_home, "Varnex", "Devices.ini"), "w", newline="\r\n") as devices:
            devices.write("[Plant pump 3]\nDeviceType=0\nModbusComPort=1\nModbusSlaveID=1\n"
                          "ModbusBaudRate=1\nModbusParity=0\n")
        report = self.json("--tool", "varnex", "--device", "Plant pump 3", "identify")
        self.assertEqual((report["serialNumber"], report["protocol"]), (str(meter.serial_number), "modbus-rtu"))
        requests = meter.request_count()
        report = self.json("--tool", "varnex", "--device", "Plant pump 4", "identify", expect=USAGE)
        self.assertIn("Plant pump 3", report["error"])
        self.assertEqual(meter.request_count(), requests)

        # A large list: a mistyped name is answered with the few names nearest to it.
        with open(os.path.join(self.data_home, "Varnex", "Devices.ini"), "a", newline="\r\n") as devices:
            for n in range(2000):
                devices.write(f"[Site {n:04d}]\nDeviceType=0\nModbusComPort=1\n")
        report = self.json("--tool", "varnex", "--device", "Plant pump 33", "identify", expect=USAGE)
        self.assertEqual(report["command"], "identify")
        self.assertIn("Plant pump 3", report["error"])
        self.assertLess(report["error"].count("Site "), 5, report["error"])

        # A command line refused still names its command; one without a command has the key, null.
        self.assertEqual(self.json("--tool", "varnex", "--bogus", "identify", expect=USAGE)["command"], "identify")
        self.assertIsNone(self.json("--tool", "varnex", "--demo", expect=USAGE)["command"])


class PortsScanTrace(Flowctl):
    """A Varnex at slave ID 7 and 19200 baud on a pty of its own, mapped as COM 1: the port list,
    the scan that finds it, and the trace of a session with it."""

    SLAVE, BAUD = 7, 19200

    def setUp(self):
        super().setUp()
        self.meter = PtySimulator("Varnex", self.data_home, baud=self.BAUD, slave=self.SLAVE)
        self.addCleanup(self.meter.stop)

    def test_ports_and_scan(self):
        ports = self.json("--tool", "varnex", "ports")
        # A pty is no port the system lists: it shows as the mapping of COM 1, present.
        self.assertIn({"comPort": 1, "device": self.meter.link_end, "connected": True}, ports["mapped"])
        self.assertIn(f"COM 1: {self.meter.link_end}", self.text("--tool", "varnex", "ports"))

        # The pty's latency on a busy machine is far above an adapter's; every baud rate and parity
        # of slave IDs 1 to 8.
        report = self.json("--tool", "varnex", "--com", "1", "scan", "--slaves", "1-8", "--floor", "150")
        self.assertEqual(len(report["found"]), 1, report)
        found = report["found"][0]
        self.assertEqual((found["kind"], found["slave"], found["baud"], found["firmware"], found["serialNumber"]),
                         ("meter", self.SLAVE, self.BAUD, 2010, self.meter.serial_number))
        # Reads only, and only the ones heard at the meter's speed and address reach it.
        self.assertEqual(self.writes(self.meter), [])
        self.assertTrue(self.meter.requests())

        # Nothing at slave IDs 1 to 3: the scan says so and fails.
        report = self.json("--tool", "varnex", "--com", "1", "scan", "--slaves", "1-3", "--floor", "150",
                           expect=NO_ANSWER)
        self.assertEqual(report["found"], [])
        self.assertIn("No meter answered", report["error"])

    def test_trace(self):
        trace = os.path.join(self.home, "trace.txt")
        connection = ("--tool", "varnex", "--com", "1", "--slave", str(self.SLAVE), "--baud", str(self.BAUD))
        self.json(*connection, "--trace", trace, "set", "TIME_CONSTANT", "7.5", password=USER_PASSWORD)
        with open(trace, encoding="utf-8") as file:
            lines = file.read().splitlines()
        self.assertTrue([line for line in lines if f"slave {self.SLAVE}, read 2 registers at 1011" in line], lines)
        # The password write and the logout are in it, the digits of 1111 (04 57) never.
        password = [line for line in lines if "write 2 registers at 0" in line]
        self.assertGreaterEqual(len(password), 2, lines)
        self.assertTrue(all("****" in line and "04 57" not in line for line in password), password)
        self.assertFalse([line for line in lines if "04 57" in line])


class NoAnswer(Flowctl):
    def test_silent_meter_and_missing_port(self):
        meter = self.simulator("Varnex")
        meter.command("fault silent")
        for name, device in (("silent meter", meter.link_end), ("no such port", os.path.join(self.home, "ttyGone"))):
            for command in (("identify",), ("get", "TIME_CONSTANT")):
                with self.subTest(name, command=command):
                    self.json("--tool", "varnex", "--port", device, "--timeout", "200", "--retries", "0", *command,
                              expect=NO_ANSWER)


class Demo(Flowctl):
    def test_identify_without_a_meter(self):
        for tool, firmware in (("korvel", 1022), ("varnex", 2010), ("lunor", 203)):
            with self.subTest(tool):
                report = self.json("--tool", tool, "--demo", "identify")
                self.assertEqual((report["tool"].lower(), report["protocol"], report["firmware"]),
                                 (tool, "demo", firmware))


class Calibration(Flowctl):
    """Calibration data files to and from a Varnex 2110."""

    def setUp(self):
        super().setUp()
        self.meter = self.simulator("Varnex", firmware=2110)
        self.port = ("--tool", "varnex", "--port", self.meter.link_end)
        # 0-based registers of points 1..3 (thousandths of m3/h), measured values 1..3 and the
        # zero-flow constant.
        self.held = {4003: 1750, 4005: 8125, 4007: 30000, 4009: 7000, 4011: 32500, 4013: 120000, 4015: 31987}
        for register, value in self.held.items():
            self.meter.command(f"set {register} {value}")
        self.held_file = (b"[CALIBRATION]\r\nCalibrationPoint1=1.75\r\nCalibrationPoint2=8.125\r\n"
                          b"CalibrationPoint3=30\r\nMeasuredPoint1=7000\r\nMeasuredPoint2=32500\r\n"
                          b"MeasuredPoint3=120000\r\nZeroFlowConst=31987\r\n")

    def registers(self):
        return {register: self.meter.get(register) for register in self.held}

    def auto_files(self):
        return glob.glob(os.path.join(self.data_home, "Varnex", "CalibrationAuto7654321_*.ini"))

    def write_file(self, name, contents):
        path = os.path.join(self.home, name)
        with open(path, "wb") as target:
            target.write(contents)
        return path

    def test_save(self):
        saved = os.path.join(self.home, "calibration.ini")
        self.assertEqual(self.json(*self.port, "calibration", "save", saved)["file"], saved)
        with open(saved, "rb") as calibration:
            self.assertEqual(calibration.read(), self.held_file)
        self.assertEqual(self.writes(self.meter), [])

    def test_load(self):
        # As a technician writes one: LF line ends, a comment, keys in another case and order.
        loaded = self.write_file("new.ini", b"; line 3\n[Calibration]\nZEROFLOWCONST=32100\nCalibrationPoint1=3.25\n"
                                            b"CalibrationPoint2=17.5\nCalibrationPoint3=40.125\n"
                                            b"MeasuredPoint1=11111\nMeasuredPoint2=55555\nMeasuredPoint3=99999\n")
        self.json(*self.port, "calibration", "load", loaded, expect=PASSWORD)
        self.json(*self.port, "calibration", "load", loaded, password=USER_PASSWORD, expect=PASSWORD)
        self.assertEqual(self.registers(), self.held)
        self.assertEqual([r for r in self.writes(self.meter) if r[1] != PASSWORD_FACTORY_REGISTER], [])
        self.assertEqual(self.auto_files(), [])

        report = self.json(*self.port, "calibration", "load", loaded, password=FACTORY_PASSWORD)
        self.assertEqual(self.registers(), {4003: 3250, 4005: 17500, 4007: 40125, 4009: 11111, 4011: 55555,
                                            4013: 99999, 4015: 32100})
        self.assertEqual(self.auto_files(), [report["automaticBackup"]])
        with open(report["automaticBackup"], "rb") as undo:
            self.assertEqual(undo.read(), self.held_file)
        self.assertEqual(self.meter.get(PASSWORD_FACTORY_REGISTER), 0, "the factory level is closed again")

    def test_refused_files_write_nothing(self):
        for name, contents in (("backup", b"1.0.0.1\r\n21.10\r\n7654321\r\n5\r\n23096\r\n"),
                               ("other section", b"[Demo]\r\nCalibrationPoint1=1.5\r\n"),
                               ("no value", b"[CALIBRATION]\r\nCalibrationPoint1=fast\r\n"),
                               ("too large", b"[CALIBRATION]\r\nMeasuredPoint2=99999999999\r\n"),
                               ("binary", bytes(range(256))),
                               # The window would show the missing values as 0 before writing them.
                               ("points only", b"[CALIBRATION]\r\nCalibrationPoint1=1\r\nCalibrationPoint2=2\r\n"
                                               b"CalibrationPoint3=3\r\n")):
            with self.subTest(name):
                path = self.write_file(name + ".ini", contents)
                self.json(*self.port, "calibration", "load", path, password=FACTORY_PASSWORD, expect=INVALID_FILE)
                self.assertEqual(self.writes(self.meter), [])
                self.assertEqual(self.auto_files(), [])
        self.json(*self.port, "calibration", "load", os.path.join(self.home, "missing.ini"),
                  password=FACTORY_PASSWORD, expect=INVALID_FILE)
        self.assertEqual(self.registers(), self.held)


class KorvelFirmware(Flowctl):
    """Firmware packages (zip archives holding <package name>.bin) sent to a Korvel 1022's boot loader."""

    RESTART_REGISTER = 4043  # 0-based; a write there starts the boot loader

    def setUp(self):
        super().setUp()
        self.meter = self.simulator("Korvel")
        self.port = ("--tool", "korvel", "--port", self.meter.link_end)

    def package(self, member, content):
        path = os.path.join(self.home, "KV1022.qzt")
        with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
            archive.writestr(member, content)
        return path

    def test_update(self):
        # Not a whole number of 128-byte blocks: the boot loader's last block is filled with 0x1A.
        sent = bytes((i * 31 + i // 128) & 0xFF for i in range(3000))
        report = self.json(*self.port, "firmware", "update", self.package("KV1022.bin", sent),
                           password=FACTORY_PASSWORD)
        self.assertEqual(report["bytes"], len(sent))
        received = os.path.join(self.home, "received.bin")
        self.assertEqual(self.meter.command(f"image {received}"), "3072")
        with open(received, "rb") as image:
            self.assertEqual(image.read(), sent + b"\x1a" * 72)

    def test_refused_packages(self):
        not_a_zip = os.path.join(self.home, "KV1022.txt")
        with open(not_a_zip, "w") as text:
            text.write("KV1022.bin\n")
        for name, path in (("without the image", self.package("other.bin", b"\x01" * 500)),
                           ("no zip archive", not_a_zip),
                           ("missing", os.path.join(self.home, "KV1034.qzt"))):
            with self.subTest(name):
                self.json(*self.port, "firmware", "update", path, password=FACTORY_PASSWORD, expect=INVALID_FILE)
                self.assertEqual(self.meter.command("mode"), "modbus")
                self.assertNotIn(self.RESTART_REGISTER, [r[1] for r in self.writes(self.meter)])
        # The meter still answers over Modbus.
        self.assertEqual(self.json(*self.port, "identify")["firmware"], 1022)


class ClockNow(Flowctl):
    def meter_clock(self, meter):
        """The Varnex's packed date and time words as one moment; read again when a day passed between."""
        def read():
            date, time, again = meter.get(DATE_REGISTER), meter.get(TIME_REGISTER), meter.get(DATE_REGISTER)
            return date == again and datetime.datetime.strptime(f"{date:08x}{time:06x}", "%Y%m%d%H%M%S")
        return wait_for(read, "one day's date and time")

    def test_computer_time(self):
        meter = self.simulator("Varnex", extra=("--clock", "2001-02-03T04:05:06"))
        connection = ("--tool", "varnex", "--port", meter.link_end)
        self.assertLess(self.meter_clock(meter), datetime.datetime(2002, 1, 1))
        self.json(*connection, "clock", "set", "--now", expect=PASSWORD)
        self.assertLess(self.meter_clock(meter), datetime.datetime(2002, 1, 1))

        self.json(*connection, "clock", "set", "--now", password=USER_PASSWORD)
        difference = self.meter_clock(meter) - datetime.datetime.now()
        self.assertLess(abs(difference.total_seconds()), 5, difference)


class LunorModbus(Flowctl):
    """A Lunor 2.03, which speaks Modbus RTU like the others."""

    def setUp(self):
        super().setUp()
        self.meter = self.simulator("Lunor", firmware=203)
        self.port = ("--tool", "lunor", "--port", self.meter.link_end)
        self.time_constant = structure_keys("Lunor", 203)["TIME_CONSTANT"] - 1

    def test_identify_and_get(self):
        report = self.json(*self.port, "identify")
        self.assertEqual((report["firmware"], report["firmwareText"], report["serialNumber"], report["protocol"]),
                         (203, "2.03", "7654321", "modbus-rtu"))
        self.meter.command("set 4001 1234567")
        value = self.json(*self.port, "get", "UNIT_NO")["values"][0]
        self.assertEqual((value["raw"], value["value"]), (1234567, "1234567"))

    def test_backup_round_trip(self):
        original = self.meter.get(self.time_constant)
        saved = os.path.join(self.home, "lunor.dat")
        self.json(*self.port, "backup", "save", saved, expect=PASSWORD)
        self.assertFalse(os.path.exists(saved))
        self.json(*self.port, "backup", "save", saved, password=USER_PASSWORD)
        with open(saved, "rb") as backup:
            lines = backup.read().split(b"\r\n")
        self.assertEqual((lines[1].strip(), lines[2], lines[-1]), (b"2.03", b"7654321", b""))
        # The level opened for the command is locked again, so the next one needs the password too.
        self.assertEqual(self.meter.get(PASSWORD_USER_REGISTER), 0)
        self.json(*self.port, "set", "TIME_CONSTANT", "9.9", expect=PASSWORD)

        self.meter.command(f"set {self.time_constant} {original + 25}")
        report = self.json(*self.port, "backup", "restore", saved, password=USER_PASSWORD)
        self.assertEqual(self.meter.get(self.time_constant), original)
        self.assertEqual(glob.glob(os.path.join(self.data_home, "Lunor", "LunorAutoBackup7654321_*.dat")),
                         [report["automaticBackup"]])


class LiveValues(Flowctl):
    def test_varnex(self):
        meter = self.simulator("Varnex")
        # The meter's flow follows its nominal flow register (thousandths of m3/h); error flags 0 and 2.
        meter.command("set 2015 12345")
        meter.command("set 119 5")
        code, out, err = self.run_flowctl("--tool", "varnex", "--port", meter.link_end, "live", "--count", "3",
                                          "--interval", "0.1", "--json")
        self.assertEqual(code, SUCCESS, err)
        polls = [json.loads(line) for line in out.splitlines()]
        self.assertEqual(len(polls), 3)
        for poll in polls:
            self.assertEqual((poll["flow"], poll["temperature"], poll["errorWord"]), (12.345, 21.5, 5))
            # The simulator's counters start at 1234.567 m3 forward and 2.345 m3 reverse; only the
            # forward one runs with a forward flow.
            self.assertAlmostEqual(poll["totalMinus"], 2.345, places=9)
            self.assertGreaterEqual(poll["totalPlus"], 1234.567)
            self.assertAlmostEqual(poll["total"], poll["totalPlus"] - poll["totalMinus"], places=6)
        self.assertEqual(sorted(poll["time"] for poll in polls), [poll["time"] for poll in polls])
        self.assertLess(polls[0]["time"], polls[2]["time"])
        self.assertLessEqual(polls[0]["totalPlus"], polls[2]["totalPlus"])


if __name__ == "__main__":
    unittest.main()
