"""Drives the built programs from outside, as a user does: a private X server, an accessibility
bus, and the widgets found through AT-SPI by their role and visible (or accessible) name.

Run inside `dbus-run-session`; FLOW_BIN_DIR names the build's bin folder (Flowmeters beside
Korvel/, Varnex/, Lunor/ and metersim)."""

import ctypes
import json
import os
import shutil
import signal
import struct
import subprocess
import tempfile
import time
import zlib

BIN_DIR = os.environ.get("FLOW_BIN_DIR", os.path.join(os.path.dirname(__file__), "../../build/default/bin"))
SOURCE_DIR = os.path.abspath(os.path.join(os.path.dirname(__file__), "../.."))
# Generous bounds: a loaded two-core machine starts a Qt program in a second or two.
START_TIMEOUT = 30
STEP_TIMEOUT = 15
PR_SET_PDEATHSIG = 1

Atspi = None


def wait_for(predicate, what, timeout=STEP_TIMEOUT, interval=0.05):
    """Polls predicate until it returns something true; fails with `what` after timeout seconds."""
    deadline = time.monotonic() + timeout
    last_error = None
    while True:
        try:
            result = predicate()
        except Exception as error:  # a widget that went away between two calls
            result, last_error = None, error
        if result:
            return result
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out after {timeout} s waiting for {what}" +
                                 (f" (last error: {last_error})" if last_error else ""))
        time.sleep(interval)


def end_with_parent():
    """Run in a child before exec: a test process that dies without cleaning up takes it along, so
    it cannot keep ctest waiting on the output they share."""
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


class Desktop:
    """Xvfb on a free display and an accessibility bus in the current D-Bus session."""

    def __init__(self, width=1280, height=1024):
        self.xvfb = self.x = None
        try:
            self.start(width, height)
        except BaseException:
            # What did start would keep the test's output open, and ctest waiting for it.
            self.close()
            raise

    def start(self, width, height):
        # D-Bus starts the accessibility bus launcher on the first request, in the session bus's
        # environment. Without XDG_RUNTIME_DIR it puts its socket in ~/.cache/at-spi, where the test
        # files that run side by side take each other's; so the session learns ours first. A launcher
        # of our own raced with that start, and the one that lost took the winner's socket with it.
        self.runtime = tempfile.mkdtemp(prefix="flow-e2e-run-")
        os.environ["XDG_RUNTIME_DIR"] = self.runtime
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{width}x{height}x24", "-nolisten", "tcp"],
            pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            preexec_fn=end_with_parent)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            display = pipe.readline().strip()
        if not display:
            raise RuntimeError("Xvfb did not start")
        os.environ["DISPLAY"] = ":" + display
        subprocess.run(
            ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
             "org.freedesktop.DBus.UpdateActivationEnvironment",
             f"dict:string:string:XDG_RUNTIME_DIR,{self.runtime},DISPLAY,{os.environ['DISPLAY']}"],
            check=True, capture_output=True)
        wait_for(lambda: subprocess.run(
            ["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
             "org.a11y.Bus.GetAddress"], capture_output=True).returncode == 0, "the accessibility bus",
            START_TIMEOUT)
        global Atspi
        import gi
        gi.require_version("Atspi", "2.0")
        from gi.repository import Atspi as _Atspi
        Atspi = _Atspi
        # The registry daemon starts on the first request. A program started before it runs may fail
        # to register its windows under load and never show up, so the first request comes here.
        wait_for(lambda: Atspi.get_desktop(0).get_child_count() >= 0, "the accessibility registry", START_TIMEOUT)
        self.x = XServer()

    def close(self):
        # The bus launcher ends with the D-Bus session.
        if self.x is not None:
            self.x.display.close()
        if self.xvfb is not None:
            self.xvfb.terminate()
            try:
                self.xvfb.wait(5)
            except subprocess.TimeoutExpired:
                self.xvfb.kill()
        shutil.rmtree(self.runtime, ignore_errors=True)

    def applications(self):
        desktop = Atspi.get_desktop(0)
        desktop.clear_cache()
        return [desktop.get_child_at_index(i) for i in range(desktop.get_child_count())]

    def screenshot(self, path, node=None):
        """The screen, or the part a node covers, as a PNG file."""
        x, y, w, h = node.extents() if node is not None else (0, 0, self.x.root.get_geometry().width,
                                                              self.x.root.get_geometry().height)
        write_png(path, w, h, self.x.pixels(x, y, w, h))


def write_png(path, width, height, rgb):
    """A PNG of 8-bit RGB rows, without any imaging library."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    stride = width * 3
    raw = b"".join(b"\0" + rgb[row * stride:(row + 1) * stride] for row in range(height))
    with open(path, "wb") as png:
        png.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
                  chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


class XServer:
    """What AT-SPI cannot do: a window manager's close request, and real mouse clicks."""

    def __init__(self):
        from Xlib import X, display, protocol
        from Xlib.ext import xtest
        self._X, self._protocol, self._xtest = X, protocol, xtest
        self.display = display.Display()
        self.root = self.display.screen().root
        self.WM_PROTOCOLS = self.display.intern_atom("WM_PROTOCOLS")
        self.WM_DELETE = self.display.intern_atom("WM_DELETE_WINDOW")
        self.NET_WM_PID = self.display.intern_atom("_NET_WM_PID")
        self.NET_WM_NAME = self.display.intern_atom("_NET_WM_NAME")
        self.UTF8 = self.display.intern_atom("UTF8_STRING")

    def windows(self, pid=None):
        """Mapped top-level windows as (window, title), optionally of one process."""
        found = []
        for window in self.root.query_tree().children:
            try:
                if window.get_attributes().map_state != self._X.IsViewable:
                    continue
                if pid is not None:
                    prop = window.get_full_property(self.NET_WM_PID, self._X.AnyPropertyType)
                    if not prop or prop.value[0] != pid:
                        continue
                name = window.get_full_property(self.NET_WM_NAME, self.UTF8)
                title = name.value.decode() if name else (window.get_wm_name() or "")
                found.append((window, title))
            except Exception:
                continue
        return found

    def close_window(self, title, pid=None):
        """Sends WM_DELETE_WINDOW, as a window manager does when the user closes a window."""
        # Qt appends the application's display name to the caption: "Caption — Tool".
        matches = [w for w, t in self.windows(pid) if t == title or t.startswith(title + " \u2014 ")]
        if not matches:
            raise AssertionError(f"no window titled {title!r}; have {[t for _, t in self.windows(pid)]}")
        event = self._protocol.event.ClientMessage(
            window=matches[0], client_type=self.WM_PROTOCOLS,
            data=(32, [self.WM_DELETE, self._X.CurrentTime, 0, 0, 0]))
        matches[0].send_event(event)
        self.display.flush()

    def pixels(self, x, y, width, height):
        """8-bit RGB of a screen rectangle (the server's 32-bit BGRX, as Xvfb keeps it)."""
        image = self.root.get_image(x, y, width, height, self._X.ZPixmap, 0xFFFFFFFF)
        bgrx = image.data
        rgb = bytearray(width * height * 3)
        rgb[0::3], rgb[1::3], rgb[2::3] = bgrx[2::4], bgrx[1::4], bgrx[0::4]
        return bytes(rgb)

    def keys(self, *names):
        """Presses the keys in order and lets them go in reverse, as a shortcut: keys("Control_L", "l")."""
        from Xlib import XK
        codes = [self.display.keysym_to_keycode(XK.string_to_keysym(name)) for name in names]
        for code in codes:
            self._xtest.fake_input(self.display, self._X.KeyPress, code)
        for code in reversed(codes):
            self._xtest.fake_input(self.display, self._X.KeyRelease, code)
        self.display.sync()

    def click(self, x, y, button=1):
        self._xtest.fake_input(self.display, self._X.MotionNotify, x=x, y=y)
        self.display.sync()
        self._xtest.fake_input(self.display, self._X.ButtonPress, button)
        self._xtest.fake_input(self.display, self._X.ButtonRelease, button)
        self.display.sync()


class Node:
    """One accessible object: a widget, an item, a window."""

    def __init__(self, desktop, accessible):
        self.desktop = desktop
        self.acc = accessible

    def __repr__(self):
        return f"<{self.role} {self.name!r}>"

    @property
    def name(self):
        return self.acc.get_name() or ""

    @property
    def role(self):
        return self.acc.get_role_name()

    def children(self):
        # A child may go away between the count and the fetch.
        found = (self.acc.get_child_at_index(i) for i in range(self.acc.get_child_count()))
        return [Node(self.desktop, child) for child in found if child is not None]

    def has_state(self, state):
        return self.acc.get_state_set().contains(getattr(Atspi.StateType, state.upper()))

    @property
    def showing(self):
        return self.has_state("showing")

    @property
    def enabled(self):
        return self.has_state("enabled")

    def walk(self, depth=0, max_depth=40, prune=()):
        """The node and its descendants; the contents of roles in prune are skipped."""
        yield self, depth
        if depth >= max_depth or (depth > 0 and self.role in prune):
            return
        for child in self.children():
            yield from child.walk(depth + 1, max_depth, prune)

    def find_all(self, role=None, name=None, showing=True, predicate=None):
        self.acc.clear_cache()
        found = []
        # A loaded list holds thousands of cells: look into lists only for their items.
        prune = () if role in ITEM_ROLES else ("tree", "table", "tree table")
        for node, _ in self.walk(prune=prune):
            if node is self:
                continue
            if role is not None and node.role != role:
                continue
            if name is not None and not _name_matches(node.name, name):
                continue
            if showing and not node.showing:
                continue
            if predicate is not None and not predicate(node):
                continue
            found.append(node)
        return found

    def find(self, role=None, name=None, timeout=STEP_TIMEOUT, showing=True, predicate=None):
        """The first descendant with this role and name (a string, or a callable on the name)."""
        what = f"{role or 'any'} {name!r} in {self!r}"
        return wait_for(lambda: (self.find_all(role, name, showing, predicate) or [None])[0], what, timeout)

    def table(self):
        """Rows of a list or tree view as lists of cell texts."""
        table = self.acc.get_table_iface()
        return [[table.get_accessible_at(row, column).get_name() for column in range(table.get_n_columns())]
                for row in range(table.get_n_rows())]

    def row_count(self):
        return self.acc.get_table_iface().get_n_rows()

    # Actions
    def actions(self):
        action = self.acc.get_action_iface()
        if action is None:
            return []
        return [action.get_action_name(i) for i in range(action.get_n_actions())]

    def do(self, *names):
        action = self.acc.get_action_iface()
        available = self.actions()
        for wanted in names:
            for index, have in enumerate(available):
                if have.lower() == wanted.lower():
                    action.do_action(index)
                    return
        raise AssertionError(f"{self!r} has none of the actions {names}; it has {available}")

    def press(self):
        wait_for(lambda: self.enabled, f"{self!r} to be enabled")
        self.do("Press", "Toggle", "click")

    def extents(self):
        rect = self.acc.get_extents(Atspi.CoordType.SCREEN)
        return rect.x, rect.y, rect.width, rect.height

    def click(self):
        """A real mouse click at the middle of the widget, for widgets that offer no action."""
        x, y, w, h = self.extents()
        self.desktop.x.click(x + w // 2, y + h // 2)

    @property
    def text(self):
        text = self.acc.get_text_iface()
        if text is not None:
            return text.get_text(0, text.get_character_count())
        return self.name

    def set_text(self, value):
        editable = self.acc.get_editable_text_iface()
        if editable is None:
            raise AssertionError(f"{self!r} takes no text")
        editable.set_text_contents(value)

    @property
    def value(self):
        return self.acc.get_value_iface().get_current_value()

    def set_value(self, value):
        self.acc.get_value_iface().set_current_value(value)

    def select(self):
        """Selects this item in its list or tree."""
        parent = self.acc.get_parent()
        selection = parent.get_selection_iface() if parent is not None else None
        if selection is not None:
            selection.select_child(self.acc.get_index_in_parent())
        else:
            self.click()


ITEM_ROLES = ("table cell", "tree item", "list item", "table column header", "table row header")


def _name_matches(have, wanted):
    if callable(wanted):
        return wanted(have)
    return have == wanted


class Program:
    """A built program started as a user starts it: its own process, from a working directory
    that is not its folder, with fresh user folders (unless a home is handed over)."""

    def __init__(self, desktop, executable, home=None, args=(), env=None):
        self.desktop = desktop
        self.owns_home = home is None
        self.home = home or tempfile.mkdtemp(prefix="flow-e2e-home-")
        self.cwd = tempfile.mkdtemp(prefix="flow-e2e-cwd-")
        self.data_home = os.path.join(self.home, "data")
        self.log_path = os.path.join(self.home, os.path.basename(executable) + ".log")
        environment = dict(os.environ)
        environment.update({
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            "QT_QPA_PLATFORM": "xcb",
            "XDG_DATA_HOME": self.data_home,
            "XDG_CONFIG_HOME": os.path.join(self.home, "config"),
            "XDG_RUNTIME_DIR": self.runtime_dir(),
        })
        environment.update(env or {})
        self.log = open(self.log_path, "ab")
        self.process = subprocess.Popen([executable, *args], cwd=self.cwd, env=environment,
                                        stdout=self.log, stderr=subprocess.STDOUT)
        self.pid = self.process.pid

    def runtime_dir(self):
        path = os.path.join(self.home, "runtime")
        os.makedirs(path, mode=0o700, exist_ok=True)
        return path

    def application(self, name=None, timeout=START_TIMEOUT):
        """The program's root in the accessibility tree (by process, or by name for a child)."""
        def lookup():
            for app in self.desktop.applications():
                if name is None and app.get_process_id() == self.pid:
                    return Node(self.desktop, app)
                if name is not None and app.get_name() == name:
                    return Node(self.desktop, app)
            return None
        return wait_for(lookup, f"the application {name or self.pid}", timeout)

    def window(self, title, role=None, timeout=START_TIMEOUT):
        """A top-level window of the program by its caption."""
        def lookup():
            app = self.application(timeout=timeout)
            app.acc.clear_cache()
            for child in app.children():
                # A window shown again keeps the state it had when hidden in the cache of some
                # AT-SPI versions.
                child.acc.clear_cache()
                if _name_matches(child.name, title) and (role is None or child.role == role) and child.showing:
                    return child
            return None
        return wait_for(lookup, f"a window {title!r}", timeout)

    def windows(self):
        app = self.application()
        app.acc.clear_cache()
        return [child for child in app.children() if child.showing]

    def message_box(self, timeout=STEP_TIMEOUT):
        """The message box on show: (node, its text)."""
        def lookup():
            box = next((w for w in self.windows() if w.role == "alert"), None)
            if box is None:
                return None
            return box, "\n".join(n.text for n in box.find_all(role="label") if n.text)
        return wait_for(lookup, "a message box", timeout)

    def answer(self, button, expect=None, timeout=STEP_TIMEOUT):
        """Answers the message box on show; returns its text. expect: a text it must contain."""
        box, text = self.message_box(timeout)
        if expect is not None and expect not in text:
            raise AssertionError(f"message box says {text!r}, expected {expect!r}")
        box.find(role="push button", name=button).press()
        wait_for(lambda: not box.showing if alive(box) else True, "the message box to close")
        return text

    def close_window(self, title):
        self.desktop.x.close_window(title, self.pid)

    def wait_exit(self, timeout=STEP_TIMEOUT):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"{self.process.args[0]} did not end") from None

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.log.close()
        shutil.rmtree(self.cwd, ignore_errors=True)
        if self.owns_home and not os.environ.get("FLOW_E2E_KEEP"):
            shutil.rmtree(self.home, ignore_errors=True)


def alive(node):
    """Whether the node is still in the tree (a closed window's nodes are gone)."""
    try:
        node.acc.get_role()
        return True
    except Exception:
        return False


def tool_path(tool):
    return os.path.join(BIN_DIR, tool, tool)


# 0-based register of the serial number that the service window shows.
SERIAL_REGISTER = {"Varnex": 999, "Korvel": 1003, "Lunor": 4001}  # Lunor over Modbus: UNIT_NO


class Simulator:
    """metersim on a fresh pty pair, with COM port `com` of the tool mapped to the other end in the
    tool's INI file of the given per-user data folder, as a technician would map a USB adapter.
    unplug() and plug() pull the cable and put it back."""

    def __init__(self, meter, data_home, com=1, firmware=None, extra=()):
        self.meter = meter
        self.folder = tempfile.mkdtemp(prefix="flow-e2e-sim-")
        self.link_end = os.path.join(self.folder, "ttyLink")
        self.meter_end = os.path.join(self.folder, "ttyMeter")
        self.socat = self.process = None
        tool_folder = os.path.join(data_home, meter)
        os.makedirs(tool_folder, exist_ok=True)
        with open(os.path.join(tool_folder, meter + ".ini"), "a", newline="\r\n") as ini:
            ini.write(f"[ComPorts]\n{com}={self.link_end}\n")
        self.firmware = firmware or {"Varnex": 2010, "Korvel": 1022, "Lunor": 106}[meter]
        self.serial_number = 7654321
        program = os.path.join(BIN_DIR, meter)
        # Lunor firmware 2xx speaks Modbus like the others.
        self.proprietary = meter == "Lunor" and self.firmware in (105, 106, 107)
        if self.proprietary:
            # A meter of the proprietary protocol: it answers to its serial number; the address map
            # names its parameters. DemoValues.dat holds Modbus registers, which it has none of.
            map_name = "Values105.dat" if self.firmware == 105 else "Values106.dat"
            meter_options = ["--serial-number", str(self.serial_number),
                             "--address-map", os.path.join(program, map_name)]
        else:
            meter_options = ["--values", os.path.join(program, "DemoValues.dat"),
                             "--address-map", os.path.join(program, f"Modbus{self.firmware}.dat")]
        self.log_path = os.path.join(self.folder, "metersim.log")
        self.log = open(self.log_path, "wb")
        self.arguments = [os.path.join(BIN_DIR, "metersim"), "--meter", meter.lower(), "--firmware",
                          str(self.firmware), "--device", self.meter_end, *meter_options, "--verbose", *extra]
        self.plug()

    def plug(self):
        """Connects the meter: a pty pair at the mapped path and the simulator on it, its state as
        its options make it."""
        self.socat = subprocess.Popen(
            ["socat", f"PTY,link={self.link_end},raw,echo=0", f"PTY,link={self.meter_end},raw,echo=0"],
            stderr=subprocess.DEVNULL)
        try:
            wait_for(lambda: os.path.exists(self.link_end) and os.path.exists(self.meter_end), "the pty pair")
        except AssertionError:
            self.stop()
            raise
        self.start_meter("ready")

    def start_meter(self, *expected):
        """Starts metersim and checks the lines it prints first (prefixes); returns them."""
        self.process = subprocess.Popen(self.arguments, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=self.log, text=True)
        lines = [self.process.stdout.readline().strip() for _ in expected]
        if not all(line.startswith(prefix) for line, prefix in zip(lines, expected)):
            # The caller never gets an object to stop: leave nothing running behind.
            self.stop()
            raise RuntimeError(f"metersim did not start: {lines!r}")
        if not self.proprietary:
            self.command(f"set {SERIAL_REGISTER[self.meter]} {self.serial_number}")
        return lines

    def unplug(self):
        """Pulls the cable: the simulator and the pty pair end, and the mapped device is gone."""
        for process in (self.process, self.socat):
            if process is not None and process.poll() is None:
                process.terminate()
                try:
                    process.wait(5)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()

    def command(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()
        answer = self.process.stdout.readline().strip()
        if not answer.startswith("ok"):
            raise AssertionError(f"metersim: {line} -> {answer}")
        return answer[2:].strip()

    def get(self, register):
        return int(self.command(f"get {register}"))

    def requests(self):
        """(function, 0-based address, count) of every request served so far."""
        self.log.flush()
        found = []
        with open(self.log_path) as log:
            for line in log:
                parts = line.split()
                # "metersim: function 6 at 2019 x1: <answer>"
                if len(parts) >= 6 and parts[1] == "function" and parts[3] == "at":
                    found.append((int(parts[2]), int(parts[4]), int(parts[5].strip("x:"))))
        return found

    def request_count(self):
        """How many requests for the meter it has taken so far (any meter, any protocol)."""
        return int(self.command("requests"))

    def page(self, number):
        """The 252 bytes of statistics page `number` as the meter holds them now."""
        return bytes.fromhex(self.command(f"page {number}"))

    def stop(self):
        self.unplug()
        self.log.close()
        shutil.rmtree(self.folder, ignore_errors=True)


def structure_keys(tool, firmware):
    """Key -> 1-based register of the structure source that the program's files were built from."""
    with open(os.path.join(SOURCE_DIR, "data", tool, f"Menu{firmware}.json"), encoding="utf-8") as source:
        nodes = json.load(source)["Nodes"]
    keys = {}
    for node in nodes:
        for index in (1, 2, 3, 4):
            key, address = node.get(f"Key{index}"), node.get(f"Address{index}")
            if key and address:
                keys[key] = address
    return keys


def pdf_text(path):
    """The text of a PDF file laid out as on its pages."""
    return subprocess.run(["pdftotext", "-layout", path, "-"], capture_output=True, text=True, check=True,
                          timeout=60).stdout


def text_register(text):
    """The first two characters of a text as the register holding them: the first in the low byte."""
    return ord(text[0]) | ord(text[1]) << 8


def map_registers(tool, firmware):
    """Key -> 0-based register of the address map the program and the simulator share."""
    with open(os.path.join(BIN_DIR, tool, f"Modbus{firmware}.dat"), encoding="cp1252") as source:
        lines = [line.strip() for line in source if line.strip()]
    return {key: int(address) - 1 for key, address in zip(lines[0::2], lines[1::2])}


class PtySimulator(Simulator):
    """metersim on a pty of its own, mapped as COM port `com` like Simulator: the meter sees the line
    speed the tool sets, so with `baud` it answers only at that speed, as a meter set to it does."""

    def __init__(self, meter, data_home, com=1, firmware=None, baud=None, slave=None, extra=()):
        options = list(extra)
        if baud is not None:
            options += ["--baud", str(baud)]
        if slave is not None:
            options += ["--slave", str(slave)]
        super().__init__(meter, data_home, com, firmware, options)

    def plug(self):
        if "--device" in self.arguments:
            index = self.arguments.index("--device")
            self.arguments[index:index + 2] = ["--pty", self.link_end]
        self.start_meter("ready")


class TcpSimulator(Simulator):
    """metersim serving RTU frames over TCP on a free port of 127.0.0.1 (`.port`), as a GPRS gateway
    in front of a Korvel or Varnex meter does. unplug() and plug() take the gateway down and bring
    it back on the same port."""

    def __init__(self, meter, firmware=None, extra=()):
        self.meter = meter
        self.folder = tempfile.mkdtemp(prefix="flow-e2e-sim-")
        self.firmware = firmware or {"Varnex": 2010, "Korvel": 1022}[meter]
        self.serial_number = 7654321
        self.proprietary = False
        self.socat = self.process = None
        program = os.path.join(BIN_DIR, meter)
        self.log_path = os.path.join(self.folder, "metersim.log")
        self.log = open(self.log_path, "wb")
        self.arguments = [os.path.join(BIN_DIR, "metersim"), "--meter", meter.lower(), "--firmware",
                          str(self.firmware), "--tcp", "0", "--values", os.path.join(program, "DemoValues.dat"),
                          "--address-map", os.path.join(program, f"Modbus{self.firmware}.dat"), "--verbose", *extra]
        self.plug()

    def plug(self):
        # "tcp PORT", then "ready"; the port found first is kept for the next start.
        self.port = int(self.start_meter("tcp ", "ready")[0][4:])
        self.arguments[self.arguments.index("--tcp") + 1] = str(self.port)
