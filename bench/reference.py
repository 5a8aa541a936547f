"""The fewest bytes that could show a change of screen: the yardstick of the
benchmark. Every cell whose appearance changed is written once as UTF-8, in
row order; between cells the attributes change with the shortest SGR and the
cursor with one move per gap. A space's foreground (and boldness, and blink)
cannot be seen, so a space keeps whatever the pen has.
"""


def colour_param(colour, base_low, base_high, extended):
    if isinstance(colour, int):
        if colour < 8:
            return str(base_low + colour)
        if colour < 16:
            return str(base_high + colour - 8)
        return f"{extended};5;{colour}"
    return str(base_low + 9)  # the default colour


def wanted_pen(look):
    """The pen (fg, bg, bold, underline, blink, reverse) that shows `look`;
    "keep" in a field means the pen may keep what it has."""
    ch, fg, bg, bold, underline, blink = look
    if ch == " " and not underline:
        if bg == "dfg":  # only reverse video shows the default foreground as a background
            return {"fg": None, "bg": "keep", "bold": "keep", "underline": False, "blink": "keep", "reverse": True}
        return {"fg": "keep", "bg": None if bg == "dbg" else bg, "bold": "keep", "underline": False,
                "blink": "keep", "reverse": False}
    reverse = bg == "dfg" or fg == "dbg"
    if reverse:
        fg, bg = bg, fg
    fg = None if fg is None else (None if fg in ("dfg", "dbg") else fg)
    bg = None if bg in ("dfg", "dbg") else bg
    return {"fg": fg, "bg": bg, "bold": bold, "underline": underline, "blink": blink, "reverse": reverse}


ON_OFF = {"bold": ("1", "22"), "underline": ("4", "24"), "blink": ("5", "25"), "reverse": ("7", "27")}
DEFAULT = {"fg": None, "bg": None, "bold": False, "underline": False, "blink": False, "reverse": False}


def settle(pen, want):
    return {k: (pen[k] if want[k] == "keep" else want[k]) for k in pen}


def params_for(change, base):
    out = []
    for key in ("bold", "underline", "blink", "reverse"):
        if change[key] != base[key]:
            out.append(ON_OFF[key][0] if change[key] else ON_OFF[key][1])
    if change["fg"] != base["fg"]:
        out.append(colour_param(change["fg"], 30, 90, 38))
    if change["bg"] != base["bg"]:
        out.append(colour_param(change["bg"], 40, 100, 48))
    return out


def sgr_cost(pen, want):
    """Bytes of the shortest SGR from `pen` to `want`, and the pen after it."""
    target = settle(pen, want)
    if target == pen:
        return 0, pen
    step = params_for(target, pen)
    incremental = 3 + len(";".join(step))
    # From a reset, the kept fields may as well take their defaults.
    fresh = settle(DEFAULT, want)
    again = params_for(fresh, DEFAULT)
    reset = 3 + len(";".join([""] + again)) if again else 3
    if reset < incremental:
        return reset, fresh
    return incremental, target


def move_cost(cursor, x, y):
    if cursor == (x, y):
        return 0
    cup = 3 + len(str(y + 1)) + (1 + len(str(x + 1)) if x else 0)
    if cursor is None:
        return cup
    cx, cy = cursor
    options = [cup]
    if cy == y:
        n = abs(x - cx)
        options.append(3 + (len(str(n)) if n > 1 else 0))
    if x == 0 and y == cy + 1:
        options.append(2)  # CR LF
    if x == cx and y > cy:
        n = y - cy
        options.append(3 + (len(str(n)) if n > 1 else 0))
    return min(options)


def reference_bytes(before, after, cols=80):
    """`before` and `after` are grids of appearances (vt.appearance)."""
    total = 0
    pen = dict(DEFAULT)
    cursor = None
    for y, (old_row, new_row) in enumerate(zip(before, after)):
        for x, (old, new) in enumerate(zip(old_row, new_row)):
            if old == new:
                continue
            total += move_cost(cursor, x, y)
            cost, pen = sgr_cost(pen, wanted_pen(new))
            total += cost + len(new[0].encode("utf-8"))
            cursor = (x + 1, y) if x + 1 < cols else (0, y + 1)
    return total


def changed_cells(before, after):
    return sum(1 for a, b in zip(before, after) for c, d in zip(a, b) if c != d)
