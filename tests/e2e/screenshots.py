"""Takes the README's pictures from the built programs as a user sees them: each started in its
own process under the end-to-end harness, in demo mode, driven through the accessibility tree.

    dbus-run-session -- /usr/bin/python3 tests/e2e/screenshots.py OUT_DIR"""

import os
import sys

from flowui import BIN_DIR, Desktop, Program, tool_path, wait_for
from steps import digits, open_item, service_window, start_dialog, start_session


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


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "docs/screenshots")
