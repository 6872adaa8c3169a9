"""What a technician does in the tools, as steps on the accessibility tree."""

import time

from flowui import wait_for

START_DIALOG = "Pellan flow system"
# The Lunor tool's captions: its start window and its main window.
LUNOR = "LUNOR"
SERVICE_CAPTION = {"Varnex": "VARNEX", "Korvel": "KORVEL"}
# Seconds before a click that was not taken is made again.
CLICK_AGAIN = 3


def start_dialog(program, caption=START_DIALOG, timeout=None):
    # By its role too: Lunor's service window has the start dialog's caption, and may still be on
    # its way out.
    if timeout is None:
        return program.window(caption, role="dialog")
    return program.window(caption, role="dialog", timeout=timeout)


def set_checked(node, checked):
    if node.has_state("checked") != checked:
        node.press()
        wait_for(lambda: node.has_state("checked") == checked, f"{node!r} to turn {checked}")


def start_session(program, button, demo, com=None, timeout=None, caption=START_DIALOG):
    """Fills the start dialog and presses Service or Statistic; timeout in seconds."""
    dialog = start_dialog(program, caption)
    set_checked(dialog.find("check box", "Demo mode"), demo)
    for name, value in (("Com Port Number:", com), ("Timeout [s]:", timeout)):
        if value is not None:
            spin = dialog.find("spin button", name)
            spin.set_value(value)
            wait_for(lambda: spin.value == value, name)
    dialog.find("push button", button).press()


def service_window(program, tool, demo, timeout=30):
    caption = SERVICE_CAPTION[tool] + (" (DEMO)" if demo else "")
    return program.window(caption, timeout=timeout)


def label_after(container, caption):
    """The text of the label that follows a caption label (the value beside its title)."""
    labels = [n for n in container.find_all(role="label")]
    for index, label in enumerate(labels):
        if label.name == caption and index + 1 < len(labels):
            return labels[index + 1].name
    raise AssertionError(f"no label after {caption!r} among {[n.name for n in labels]}")


def identification(window):
    return {caption: label_after(window, caption) for caption in ("v. SW:", "v. FW:", "SerNo.")}


def tree_item(window, name):
    return window.find(role="table cell", name=name)


def open_item(program, window, path, password="1111"):
    """Opens a tree path as a user does: a closed password folder by selecting it and typing its
    password into the editor area, then a click on the item."""
    *folders, name = path
    for folder in folders:
        if tree_item(window, folder).has_state("expanded"):
            continue
        tree_item(window, folder).click()
        field = window.find(name="Password", predicate=lambda n: n.role in ("password text", "text"))
        field.set_text(password)
        window.find("push button", "OK").press()
        wait_for(lambda: tree_item(window, folder).has_state("expanded"), f"{folder!r} to open")
    # The folder shows open while the password's operation still ends, and the window takes no
    # clicks during an operation: like a technician, click again until the item is taken.
    clicked = [None]

    def selected():
        item = tree_item(window, name)
        if item.has_state("selected"):
            return True
        if clicked[0] is None or time.monotonic() - clicked[0] > CLICK_AGAIN:
            item.click()
            clicked[0] = time.monotonic()
        return False

    wait_for(selected, f"{name!r} to be selected")


def press_until(button, done, what):
    """Presses a button that starts something harmless to start twice (a read), and again while it
    shows no effect: a press that comes while the window runs an operation of its own is not taken,
    as a click then would not be."""
    pressed = [None]

    def effect():
        if done():
            return True
        if pressed[0] is None or time.monotonic() - pressed[0] > CLICK_AGAIN:
            button.press()
            pressed[0] = time.monotonic()
        return False

    wait_for(effect, what)


def digits(window):
    """The numeric editor's value as its digit cells show it, with the decimal point."""
    cells = window.find_all(role="label", predicate=lambda n: (n.acc.get_description() or "").startswith("Digit "))
    point = window.find_all(role="label", predicate=lambda n: n.acc.get_description() == "Decimal point")
    ordered = sorted(cells + point, key=lambda n: n.extents()[0])
    text = "".join(n.name for n in ordered if n.enabled or n.name == ".").strip()
    # The point stands before the frame has read its value.
    return text if any(c.isdigit() for c in text) else ""


def editor_status(window):
    return label_after(window, "Status:") if window.find_all(role="label", name="Status:") else ""


def open_tab(program, window, caption, password=None):
    """Shows a tab of the service window by a click on it (the access dialog it may bring up is
    modal, so no accessibility action that waits for its handler); types the password it asks for.
    The caller waits for the tab's contents."""
    window.find("page tab", caption).click()
    if password is not None:
        dialog = program.window("Authorization")
        dialog.find(name="Password", predicate=lambda n: n.role in ("password text", "text")).set_text(password)
        dialog.find("push button", "OK").press()


def choose_file(program, caption, path, button):
    """Types a path into the file dialog of that caption and presses Open or Save."""
    dialog = program.window(caption)
    dialog.find("text", "File name:").set_text(path)
    dialog.find("push button", button).press()


def start_tcp_session(program, button, port, timeout, address="127.0.0.1", caption=START_DIALOG):
    """Fills the start dialog's gateway tab and presses Service or Statistic; timeout in seconds."""
    dialog = start_dialog(program, caption)
    set_checked(dialog.find("check box", "Demo mode"), False)
    dialog.find("page tab", lambda name: name.startswith("GPRS")).click()
    dialog.find("text", "IP address:").set_text(address)
    for name, value in (("Port:", port), ("Timeout [s]:", timeout)):
        spin = dialog.find("spin button", name)
        spin.set_value(value)
        wait_for(lambda: spin.value == value, name)
    dialog.find("push button", button).press()


def through_errors(program, done):
    """done(), answering every error box that comes meanwhile with Retry, as a technician on a slow
    line does; counts the boxes in errors[0]."""
    errors = [0]

    def check():
        box = next((w for w in program.windows() if w.role == "alert"), None)
        if box is not None:
            program.answer("Retry", expect="error")
            errors[0] += 1
            return False
        return done()

    return check, errors


def read_through_errors(program, window, name, value, timeout=120):
    """Selects a parameter of the open folder and waits until it shows the value, answering the
    error boxes on the way with Retry; returns how many came."""
    clicked = [None]

    def shown():
        item = tree_item(window, name)
        if not item.has_state("selected"):
            # The window takes no clicks while an operation ends: click again, as a technician would.
            if clicked[0] is None or time.monotonic() - clicked[0] > CLICK_AGAIN:
                item.click()
                clicked[0] = time.monotonic()
            return False
        text = digits(window)
        return text and abs(float(text) - value) < 1e-9

    check, errors = through_errors(program, shown)
    wait_for(check, f"{name!r} to read {value}", timeout)
    return errors[0]


def open_folder_through_errors(program, window, folder, password="1111", timeout=120):
    """Opens a password folder, answering the error boxes on the way with Retry."""
    tree_item(window, folder).click()
    window.find(name="Password", predicate=lambda n: n.role in ("password text", "text")).set_text(password)
    window.find("push button", "OK").press()
    check, errors = through_errors(program, lambda: tree_item(window, folder).has_state("expanded"))
    wait_for(check, f"{folder!r} to open", timeout)
    return errors[0]


def choose(combo, name):
    """Picks an entry of a drop-down list as a user does: opens it and clicks the entry (an entry's
    own Toggle action does not change the choice)."""
    combo.click()
    combo.find("list item", name).click()
    wait_for(lambda: combo.name == name, f"{name!r} chosen")
