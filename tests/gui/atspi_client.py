"""An AT-SPI client, as a screen reader sees a window: prints, as JSON, each child of the window
named on the command line with its role, name, states, screen rectangle and value (null for
controls without one); prints null when no application shows such a window.

    python3 tests/gui/atspi_client.py TITLE

It needs the D-Bus session bus of the program it looks at (DBUS_SESSION_BUS_ADDRESS)."""
import json
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402


def describe(child):
    rect = child.get_extents(Atspi.CoordType.SCREEN)
    value = child.get_value_iface()
    return {
        "role": child.get_role_name(),
        "name": child.get_name(),
        "states": sorted(s.value_nick for s in child.get_state_set().get_states()),
        "rect": [rect.x, rect.y, rect.width, rect.height],
        "value": None if value is None else [value.get_current_value(), value.get_minimum_value(),
                                             value.get_maximum_value()],
    }


def main():
    title = sys.argv[1]
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        for j in range(app.get_child_count() if app else 0):
            window = app.get_child_at_index(j)
            if window is not None and window.get_name() == title:
                print(json.dumps([describe(window.get_child_at_index(k)) for k in range(window.get_child_count())],
                                 ensure_ascii=False))
                return 0
    print("null")
    return 0


if __name__ == "__main__":
    raise SystemExit(main())
