"""Takes the README's pictures from the built programs as a user sees them: each started in its
own process under the end-to-end harness, in demo mode, driven through the accessibility tree.

    dbus-run-session -- /usr/bin/python3 tests/e2e/screenshots.py OUT_DIR"""

import os
import sys

from flowui import BIN_DIR, Desktop, Program, PtySimulator, tool_path, wait_for
from steps import digits, open_item, service_window, start_dialog, start_session

# The simulated meter of the connection pictures, away from the start dialog's defaults.
SLAVE, BAUD = 7, 19200


def main(out):
    os.makedirs(out, exist_ok=True)
    desktop = Desktop()
    try:
        launcher = Program(desktop, os.path.join(BIN_DIR, "Flowmeters"))
        try:
            desktop.screenshot(os.path.join(out, "launcher.png"), launcher.window("Flowmeters"))
        finally:
            launcher.stop()

        varnex = Program(desktop, tool_path("Varnex"))
        try:
            desktop.screenshot(os.path.join(out, "start-dialog.png"), start_dialog(varnex))
            start_session(varnex, "Service", demo=True)
            window = service_window(varnex, "Varnex", demo=True)
            open_item(varnex, window, ["Password (user)", "Time constant"])
            wait_for(lambda: digits(window), "the time constant")
            desktop.screenshot(os.path.join(out, "service-window.png"), window)
        finally:
            varnex.stop()

        connecting(desktop, out)

        korvel = Program(desktop, tool_path("Korvel"))
        try:
            start_session(korvel, "Statistic", demo=True)
            window = korvel.window("Korvel - Statistika (DEMO)")
            window.find("push button", "Load").press()
            korvel.answer("OK", expect="Loaded succesfully!", timeout=120)
            desktop.screenshot(os.path.join(out, "statistics-window.png"), window)
        finally:
            korvel.stop()
    finally:
        desktop.close()


def connecting(desktop, out):
    """The port beside the COM number, Find meter with the meter it found, and the log of a session."""
    varnex = Program(desktop, tool_path("Varnex"))
    meter = PtySimulator("Varnex", varnex.data_home, baud=BAUD, slave=SLAVE)
    try:
        dialog = start_dialog(varnex)
        wait_for(lambda: dialog.find_all("combo box", meter.link_end), "the mapped port")
        desktop.screenshot(os.path.join(out, "serial-port.png"), dialog)
        dialog.find("push button", "Find meter ...").press()
        finder = varnex.window("Find meter")
        finder.find("spin button", "to:").set_value(8)
        # A pty on a busy machine is slower than a USB adapter.
        finder.find("spin button", "Adapter latency [ms]:").set_value(150)
        finder.find("push button", "Start").press()
        # The first meter found is chosen when the scan ends.
        wait_for(lambda: finder.find("push button", "Use").enabled, "the meter found", timeout=180)
        desktop.screenshot(os.path.join(out, "find-meter.png"), finder)
        finder.find("push button", "Use").press()
        dialog.find("push button", "Service").press()
        window = service_window(varnex, "Varnex", demo=False)
        open_item(varnex, window, ["Password (user)", "Time constant"])
        wait_for(lambda: digits(window), "the time constant")
        window.find("label", "SerNo.").click()
        desktop.x.keys("Control_L", "l")
        log = varnex.window("Communication log")
        wait_for(lambda: log.has_state("active"), "the log in front")
        desktop.screenshot(os.path.join(out, "communication-log.png"), log)
    finally:
        varnex.stop()
        meter.stop()


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "docs/screenshots")
