"""What a technician does in the tools, as steps on the accessibility tree."""

import time

from flowui import wait_for

START_DIALOG = "Pellan flow system"
SERVICE_CAPTION = {"Varnex": "VARNEX", "Korvel": "KORVEL"}
# Seconds before a click that was not taken is made again.
CLICK_AGAIN = 3


def start_dialog(program, caption=START_DIALOG):
    return program.window(caption)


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
