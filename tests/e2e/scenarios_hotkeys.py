"""Global hotkeys, media keys, MPRIS, the tray icon, file types and the Assign Global
Hotkey dialog, in the real program (and, for the dialog and the Global Hotkeys page,
the bench beside it: tavrolune-hotkey-bench)."""
import ctypes
import os
import re
import subprocess
import sys
import time

import harness
import screenreader
from harness import PYTHON, Skip, check, children, find, find_all, scenario, states, wait_until
from scenarios import click
from screenreader import Control, orca_scenario

BENCH = "tavrolune-hotkey-bench"
BUS_NAME = "org.mpris.MediaPlayer2.tavrolune"


# ---- Another X client of the test ----------------------------------------------------------

class XErrorEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("display", ctypes.c_void_p), ("resourceid", ctypes.c_ulong),
                ("serial", ctypes.c_ulong), ("error_code", ctypes.c_ubyte), ("request_code", ctypes.c_ubyte),
                ("minor_code", ctypes.c_ubyte)]


X_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.POINTER(XErrorEvent))
SHIFT, CONTROL, MOD1 = 1, 4, 8


class XClient:
    """A plain X11 client (libX11 through ctypes) that grabs keys the way any other
    program would, to see whether a combination is free."""

    def __init__(self):
        x = ctypes.CDLL("libX11.so.6")
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XStringToKeysym.restype = ctypes.c_ulong
        x.XStringToKeysym.argtypes = [ctypes.c_char_p]
        x.XKeysymToKeycode.restype = ctypes.c_ubyte
        x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x.XGrabKey.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int,
                               ctypes.c_int, ctypes.c_int]
        x.XUngrabKey.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_uint, ctypes.c_ulong]
        x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x.XInternAtom.restype = ctypes.c_ulong
        x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x.XGetSelectionOwner.restype = ctypes.c_ulong
        x.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.x = x
        self.dpy = x.XOpenDisplay(None)
        check(self.dpy, "the test's X client could not connect")
        self.root = x.XDefaultRootWindow(self.dpy)
        self.errors = []
        self._handler = X_ERROR_HANDLER(lambda d, e: self.errors.append(e.contents.error_code) or 0)
        x.XSetErrorHandler(self._handler)

    def keycode(self, keysym):
        code = self.x.XKeysymToKeycode(self.dpy, self.x.XStringToKeysym(keysym.encode()))
        check(code, f"the test's keyboard has no {keysym}")
        return code

    def grab(self, keysym, mask):
        """Grabs the combination; True when it was free (the grab stays)."""
        self.errors.clear()
        self.x.XGrabKey(self.dpy, self.keycode(keysym), mask, self.root, 0, 1, 1)
        self.x.XSync(self.dpy, 0)
        return not self.errors

    def ungrab(self, keysym, mask):
        self.x.XUngrabKey(self.dpy, self.keycode(keysym), mask, self.root)
        self.x.XSync(self.dpy, 0)

    def is_free(self, keysym, mask):
        free = self.grab(keysym, mask)
        if free:
            self.ungrab(keysym, mask)
        return free

    def tray_host(self):
        return self.x.XGetSelectionOwner(self.dpy, self.x.XInternAtom(self.dpy, b"_NET_SYSTEM_TRAY_S0", 0)) != 0

    def close(self):
        self.x.XCloseDisplay(self.dpy)


FOCUS_CLIENT = r'''
import sys, gi
gi.require_version("Gtk", "3.0")
from gi.repository import Gtk
log = open(sys.argv[1], "a", buffering=1)
w = Gtk.Window(title="Other Program")
w.add(Gtk.Entry())
w.connect("key-press-event", lambda _w, e: log.write(Gtk.accelerator_name(e.keyval, e.state) + "\n") and False)
w.connect("destroy", Gtk.main_quit)
w.show_all()
Gtk.main()
'''


class OtherProgram:
    """A GTK window of another program that holds the keyboard focus and writes down
    every key it receives."""

    def __init__(self, ctx):
        self.log = os.path.join(ctx.dir, "other-keys.log")
        open(self.log, "w").close()
        self.proc = subprocess.Popen([PYTHON, "-c", FOCUS_CLIENT, self.log], stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        self.window = wait_until(lambda: subprocess.run(
            ["xdotool", "search", "--onlyvisible", "--name", "^Other Program$"], capture_output=True,
            text=True).stdout.split(), 15, what="the other program's window")[0]

    def focus(self):
        subprocess.run(["xdotool", "windowfocus", "--sync", self.window], check=True, capture_output=True)
        time.sleep(0.2)

    def keys(self):
        with open(self.log) as f:
            return f.read().split()

    def stop(self):
        self.proc.terminate()
        self.proc.wait(5)


def press(key):
    """A key from the keyboard (XTEST), to whichever window has the focus."""
    subprocess.run(["xdotool", "key", key], check=True, capture_output=True)
    time.sleep(0.05)


def wait_state(ctx, state, timeout=5):
    """The status bar's state field shows this (the test log records every change)."""
    wait_until(lambda: any(len(r) > 5 and r[5].startswith(state) for r in ctx.records("status")[-1:]), timeout,
               what=f"the state {state} (status {ctx.records('status')[-2:]})")


def log_has(ctx, pattern, timeout=5):
    rx = re.compile(pattern)
    return wait_until(lambda: next((l for l in ctx.log_lines() if rx.search(l)), None), timeout,
                      what=f"a log line matching {pattern!r} (log: {ctx.log_lines()})")


def tagged_tone(ctx, name="alpha.mp3", seconds=30, title="Alpha Song", artist="Anna Artist", album="First Album"):
    return ctx.tone(name, seconds=seconds, tags={"title": title, "artist": artist, "album": album})


HOTKEYS = ("[Hotkeys]\nEnabled=1\nCount=2\n"
           "Hotkey0=3,80,0\n"     # Ctrl+Alt+P: Play/Pause
           "Hotkey1=6,78,16\n")   # Ctrl+Shift+N: Speak Now Playing


# ---- Global hotkeys ------------------------------------------------------------------------

@scenario
def hotkeys_from_settings_work_in_other_programs(ctx):
    ctx.write_settings(HOTKEYS)
    app = ctx.start(tagged_tone(ctx))
    app.window()
    wait_until(lambda: ctx.records("starttrack"), 10, what="the track")
    x = XClient()
    # Both combinations are ours now, in every NumLock and CapsLock state.
    for mask in (CONTROL | MOD1, CONTROL | MOD1 | 2, CONTROL | MOD1 | 16, CONTROL | MOD1 | 2 | 16):
        check(not x.is_free("p", mask), f"Ctrl+Alt+P (mask {mask}) is grabbed")
    check(not x.is_free("n", CONTROL | SHIFT), "Ctrl+Shift+N is grabbed")
    check(x.is_free("q", CONTROL | MOD1), "an unassigned combination stays free")

    other = OtherProgram(ctx)
    try:
        other.focus()
        press("ctrl+alt+p")
        wait_state(ctx, "Paused")
        check(201 in ctx.commands(), f"commands {ctx.commands()}")
        press("ctrl+shift+n")
        ctx.wait_for_speech(r"^Anna Artist - Alpha Song$")
        check(214 in ctx.commands(), f"commands {ctx.commands()}")
        # With NumLock on the combination still reaches the player.
        press("Num_Lock")
        press("ctrl+alt+p")
        wait_until(lambda: ctx.commands().count(201) == 2, 5, what=f"a second 201 (have {ctx.commands()})")
        press("Num_Lock")
        # An ordinary key still goes to the program that has the focus, and the grabbed
        # ones never did.
        press("k")
        wait_until(lambda: "k" in other.keys(), 5, what=f"k in the other program (has {other.keys()})")
        check(not any(k.endswith("p") or k.endswith("n") for k in other.keys() if "<" in k),
              f"the other program saw a grabbed combination: {other.keys()}")
        check(app.running(), "the player runs")
    finally:
        other.stop()
        x.close()


@scenario
def a_combination_held_elsewhere_is_logged(ctx):
    x = XClient()
    check(x.grab("p", CONTROL | MOD1), "the test client holds Ctrl+Alt+P")
    ctx.write_settings(HOTKEYS)
    app = ctx.start(tagged_tone(ctx))
    app.window()
    log_has(ctx, r"HOTKEY.*Ctrl\+Alt\+P not registered: another program holds this combination \(Play/Pause\)")
    check(app.running(), "the player survived the refused grab")
    # The other assignment is unaffected.
    check(not x.is_free("n", CONTROL | SHIFT), "Ctrl+Shift+N is grabbed")
    wait_until(lambda: ctx.records("starttrack"), 10, what="the track")
    press("ctrl+shift+n")
    ctx.wait_for_speech(r"^Anna Artist - Alpha Song$")
    # Ctrl+Alt+P belongs to the other client: the player does not react to it.
    press("ctrl+alt+p")
    time.sleep(0.5)
    check(201 not in ctx.commands(), f"commands {ctx.commands()}")
    x.close()


@scenario
def media_keys_are_grabbed_unless_the_desktop_has_them(ctx):
    app = ctx.start(tagged_tone(ctx))
    app.window()
    wait_until(lambda: ctx.records("starttrack"), 10, what="the track")
    x = XClient()
    for key in ("XF86AudioPlay", "XF86AudioStop", "XF86AudioPrev", "XF86AudioNext"):
        check(not x.is_free(key, 0), f"{key} is grabbed")
    press("XF86AudioPlay")
    wait_state(ctx, "Paused")
    press("XF86AudioStop")
    wait_until(lambda: 202 in ctx.commands(), 5, what=f"Stop (have {ctx.commands()})")
    app.focus()
    app.key("alt+F4")
    app.wait_exit(10)
    for key in ("XF86AudioPlay", "XF86AudioNext"):
        check(x.is_free(key, 0), f"{key} is released at exit")

    # A desktop media-key handler on the bus: the keys are left to it.
    owner = subprocess.Popen([PYTHON, "-c", OWN_NAME, "org.gnome.SettingsDaemon.MediaKeys"],
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    try:
        check(owner.stdout.readline().strip() == "owned", "the stand-in desktop handler got its name")
        second = ctx.start()
        second.window()
        log_has(ctx, r"Media keys are left to the desktop")
        check(x.is_free("XF86AudioPlay", 0), "the player leaves the media keys alone")
    finally:
        owner.terminate()
        owner.wait(5)
        x.close()


OWN_NAME = r'''
import sys
from gi.repository import Gio, GLib
loop = GLib.MainLoop()
Gio.bus_own_name(Gio.BusType.SESSION, sys.argv[1], Gio.BusNameOwnerFlags.NONE, None,
                 lambda *a: print("owned", flush=True), lambda *a: loop.quit())
loop.run()
'''


# ---- The bench: the dialog and the Global Hotkeys page on their own --------------------------

class BenchLocation:
    """Outer part of a bench scenario: tells the run where the bench is (beside the
    program the harness was given)."""

    def __init__(self, env, run_dir):
        exe = sys.argv[sys.argv.index("--exe") + 1] if "--exe" in sys.argv else ""
        env["TAVROLUNE_HOTKEY_BENCH"] = os.path.join(os.path.dirname(os.path.abspath(exe)), BENCH)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        return False


def bench_scenario(fn):
    fn.outer = BenchLocation
    return scenario(fn)


def start_window_manager():
    wm = subprocess.Popen(["openbox"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_until(lambda: "window id" in subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"],
                                                     capture_output=True, text=True).stdout, 20, what="openbox")
    return wm


def start_bench(ctx, settings=""):
    """The bench, under a window manager (dialogs then get the focus by themselves)."""
    start_window_manager()
    bench = os.environ.get("TAVROLUNE_HOTKEY_BENCH", "")
    if not os.path.exists(bench):
        raise Skip(f"no {BENCH} at {bench!r}")
    target = os.path.join(ctx.app_dir, BENCH)
    if not os.path.exists(target):
        os.link(bench, target) if os.stat(bench).st_dev == os.stat(ctx.app_dir).st_dev else \
            subprocess.run(["cp", bench, target], check=True)
    with open(os.path.join(ctx.app_dir, "Tavrolune.ini"), "w") as f:
        f.write(settings)
    exe, ctx.exe = ctx.exe, target
    try:
        app = ctx.start()
    finally:
        ctx.exe = exe
    app.window()
    return app


def dialog_named(app, title, timeout=5):
    root = app.accessible()
    return wait_until(lambda: find(root, "dialog", title), timeout, what=f"the {title!r} dialog")


def text_of(acc):
    t = acc.queryText()
    return t.getText(0, t.characterCount)


def hotkey_field(dialog):
    fields = wait_until(lambda: [a for a in find_all(dialog, "text")
                                 if a.name == "Hotkey:" or harness.labelled_by(a) == ["Hotkey:"]], 5,
                        what="the field labelled Hotkey:")
    check(len(fields) == 1, f"one text field named Hotkey: ({[(a.getRoleName(), a.name) for a in harness.walk(dialog)]})")
    return fields[0]


def focused(dialog):
    return next((a for a in harness.walk(dialog) if "focused" in states(a)), None)


@bench_scenario
def assign_dialog_over_atspi(ctx):
    app = start_bench(ctx, "[Hotkeys]\nCount=1\nHotkey0=3,80,0\n")
    app.focus()
    app.key("a")
    dialog = dialog_named(app, "Add Global Hotkey")
    combo = find(dialog, "combo box")
    check(combo is not None and harness.labelled_by(combo) == ["Action:"] or
          (combo is not None and "Action:" in [a.name for a in harness.walk(combo)]),
          f"the action list is named Action: ({harness.dump(dialog)})")
    check(combo.name == "Play/Pause", f"the first action is chosen ({combo.name!r})")
    items = [a.name for a in find_all(combo, "menu item")]
    check(len(items) == 39 and items[0] == "Play/Pause" and items[-1] == "Toggle Mute",
          f"the 39 actions in order: {items}")
    field = hotkey_field(dialog)
    check(text_of(field) == "None", f"an empty field reads {text_of(field)!r}")
    check([a.name for a in find_all(dialog, "push button")] == ["OK", "Cancel"], "OK and Cancel")

    # The field records a combination and reads it back as text.
    app.key("Tab")
    wait_until(lambda: "focused" in states(field), 5, what="the hotkey field focused")
    app.key("ctrl+alt+k")
    wait_until(lambda: text_of(field) == "Ctrl+Alt+K", 5, what=f"Ctrl+Alt+K in the field ({text_of(field)!r})")
    ctx.wait_for_speech(r"^Ctrl\+Alt\+K$")
    app.key("BackSpace")
    wait_until(lambda: text_of(field) == "None", 5, what="the field emptied")
    # Shift and a digit record the digit key; F-keys and the keypad have their names.
    app.key("shift+ctrl+1")
    wait_until(lambda: text_of(field) == "Ctrl+Shift+1", 5, what=f"Ctrl+Shift+1 ({text_of(field)!r})")
    app.key("alt+F5")
    wait_until(lambda: text_of(field) == "Alt+F5", 5, what=f"Alt+F5 ({text_of(field)!r})")

    # OK with no key, then with no modifier: the dialog stays and says why.
    app.key("BackSpace")
    app.key("Return")
    box = wait_until(lambda: next((a for a in children(app.accessible()) if a.name == "Error"), None), 5,
                     what="the Error box")
    check(any("Please enter a hotkey." in a.name for a in harness.walk(box)), harness.dump(box))
    app.key("Return")
    wait_until(lambda: "focused" in states(field), 5, what="back in the field")
    app.key("k")
    wait_until(lambda: text_of(field) == "K", 5, what="K alone")
    app.key("Return")
    box = wait_until(lambda: next((a for a in children(app.accessible()) if a.name == "Error"), None), 5,
                     what="the Error box")
    check(any("Global hotkeys require at least one modifier key (Ctrl, Alt, or Shift)." in a.name
              for a in harness.walk(box)), harness.dump(box))
    app.key("Return")
    wait_until(lambda: "focused" in states(field), 5, what="back in the field")
    app.key("ctrl+shift+m")
    wait_until(lambda: text_of(field) == "Ctrl+Shift+M", 5, what="Ctrl+Shift+M")
    app.key("Return")
    wait_until(lambda: ctx.records("assign"), 5, what="the dialog's answer")
    check(ctx.records("assign")[-1] == ["assign", "0", "6", "77"], f"answer {ctx.records('assign')}")

    # Edit: its own title, the assignment's action and combination shown.
    app.focus()
    app.key("e")
    dialog = dialog_named(app, "Edit Global Hotkey")
    check(find(dialog, "combo box").name == "Play/Pause", "the first assignment's action")
    check(text_of(hotkey_field(dialog)) == "Ctrl+Alt+P", f"reads {text_of(hotkey_field(dialog))!r}")
    app.key("Escape")
    wait_until(lambda: ctx.records("assign")[-1] == ["assign", "cancel"], 5, what="Cancel")


@bench_scenario
def an_unassigned_hotkey_is_released(ctx):
    app = start_bench(ctx, HOTKEYS)
    x = XClient()
    check(not x.is_free("p", CONTROL | MOD1), "Ctrl+Alt+P is grabbed from the settings file")
    other = OtherProgram(ctx)
    other.focus()
    press("ctrl+alt+p")
    wait_until(lambda: ctx.records("press"), 5, what="the press")
    check(ctx.records("press")[0] == ["press", "1", "201"], f"press {ctx.records('press')}")

    # The Global Hotkeys page: remove the first assignment.
    app.focus()
    app.key("g")
    page = dialog_named(app, "Global Hotkeys")
    lst = next(a for a in harness.walk(page) if a.name == "Global hotkeys" and a.getRoleName() in ("list", "table", "tree table"))
    rows = [a.name for a in harness.walk(lst) if a.getRoleName() in ("list item", "table cell")]
    check(rows == ["Ctrl+Alt+P - Play/Pause", "Ctrl+Shift+N - Speak Now Playing"], f"lines {rows}")
    app.key("alt+h")
    wait_until(lambda: "focused" in states(lst), 5, what="the list focused")
    app.key("Delete")
    wait_until(lambda: x.is_free("p", CONTROL | MOD1), 5, what="Ctrl+Alt+P released")
    check(not x.is_free("n", CONTROL | SHIFT), "the other assignment stays")
    with open(os.path.join(ctx.app_dir, "Tavrolune.ini")) as f:
        saved = f.read()
    check("Count=1" in saved and "Hotkey0=6,78,16" in saved, f"saved at once:\n{saved}")

    # Untick "Enable global hotkeys": everything goes, media keys too.
    app.key("alt+e")
    wait_until(lambda: x.is_free("n", CONTROL | SHIFT), 5, what="Ctrl+Shift+N released")
    check(x.is_free("XF86AudioPlay", 0), "the media keys are released too")
    app.key("alt+e")
    wait_until(lambda: not x.is_free("n", CONTROL | SHIFT), 5, what="Ctrl+Shift+N grabbed again")
    app.key("Escape")
    wait_until(lambda: ctx.records("page"), 5, what="the page closed")

    # The released combination now reaches the program that has the focus.
    other.focus()
    press("ctrl+alt+p")
    wait_until(lambda: "<Primary><Alt>p" in other.keys(), 5, what=f"Ctrl+Alt+P in the other program ({other.keys()})")
    check(len(ctx.records("press")) == 1, f"presses {ctx.records('press')}")
    other.stop()
    x.close()


@orca_scenario
def assign_hotkey_dialog(ctx, orca):
    start_bench_for_orca(ctx, orca)
    ok, cancel = Control("OK", "push button"), Control("Cancel", "push button")
    said = orca.open_dialog("a", "Add Global Hotkey")
    orca.focus(said, Control("Action:", "combo box"))
    said.orca(r"Play/Pause")
    # The field reads its combination when it gets the focus and when one is pressed.
    said = orca.key("Tab")
    said.orca(r"^Hotkey:\W.*\btext\b")
    said.orca(r"\bNone\b")
    orca.key("ctrl+alt+k").program(r"^Ctrl\+Alt\+K$")
    orca.key("BackSpace").program(r"^None$")
    orca.key("shift+F7").program(r"^Shift\+F7$")
    orca.focus(orca.key("Tab"), ok)
    orca.focus(orca.key("Tab"), cancel)
    orca.focus(orca.key("Tab"), Control("Action:", "combo box"))
    orca.back_to_main(orca.key("Escape"))


@orca_scenario
def global_hotkeys_page(ctx, orca):
    start_bench_for_orca(ctx, orca, HOTKEYS)
    said = orca.open_dialog("g", "Global Hotkeys")
    enabled = Control("Enable global hotkeys", "check box")
    orca.focus(said, enabled)
    orca.tab_through([enabled, Control("Global hotkeys:", ""), Control("Add dot dot dot", "push button"),
                      Control("Edit dot dot dot", "push button"), Control("Remove", "push button"),
                      Control("Close", "push button")])
    # In the list: the assignment, then Delete removes it at once.
    orca.key("alt+h").orca(r"Ctrl\+Alt\+P - Play/Pause")
    orca.key("Delete").program(r"^Hotkey removed$")
    # A new one: the result is said, and the list takes the focus on the new entry.
    said = orca.open_dialog("alt+a", "Add Global Hotkey")
    orca.focus(said, Control("Action:", "combo box"))
    orca.key("Tab").orca(r"^Hotkey:\W.*\btext\b")
    orca.key("ctrl+alt+k").program(r"^Ctrl\+Alt\+K$")
    said = orca.key("Return")
    said.program(r"^Hotkey added: Ctrl\+Alt\+K - Play/Pause$")
    orca.focus(said, Control("Global hotkeys:", ""))
    said.orca(r"Ctrl\+Alt\+K - Play/Pause")
    orca.back_to_main(orca.key("Escape"))


def start_bench_for_orca(ctx, orca, settings=""):
    bench = os.environ.get("TAVROLUNE_HOTKEY_BENCH", "")
    if not os.path.exists(bench):
        raise Skip(f"no {BENCH}")
    target = os.path.join(ctx.app_dir, BENCH)
    subprocess.run(["cp", bench, target], check=True)
    with open(os.path.join(ctx.app_dir, "Tavrolune.ini"), "w") as f:
        f.write(settings)
    exe, ctx.exe = ctx.exe, target
    try:
        orca.start()
    finally:
        ctx.exe = exe


class OrcaBenchOuter:
    """The Orca run's lock and environment, and where the bench is."""

    def __init__(self, env, run_dir):
        BenchLocation(env, run_dir)
        self.orca = screenreader._OuterSession(env, run_dir)

    def __enter__(self):
        self.orca.__enter__()
        return self

    def __exit__(self, *exc):
        return self.orca.__exit__(*exc)


for _name in ("orca_assign_hotkey_dialog", "orca_global_hotkeys_page"):
    harness.SCENARIOS[_name].outer = OrcaBenchOuter


# ---- MPRIS -----------------------------------------------------------------------------------

def playerctl(*args, check_rc=True):
    r = subprocess.run(["playerctl", "-p", "tavrolune"] + list(args), capture_output=True, text=True, timeout=10)
    if check_rc:
        check(r.returncode == 0, f"playerctl {' '.join(args)}: {r.stderr.strip()}")
    return r.stdout.strip()


class BusMonitor:
    """gdbus monitor on the player's name: the signals it sends."""

    def __init__(self, ctx):
        self.path = os.path.join(ctx.dir, "bus-monitor.log")
        self.out = open(self.path, "w")
        self.proc = subprocess.Popen(["gdbus", "monitor", "--session", "--dest", BUS_NAME],
                                     stdout=self.out, stderr=subprocess.STDOUT)
        wait_until(lambda: "Monitoring signals" in self.text(), 10, what="gdbus monitor")

    def text(self):
        with open(self.path) as f:
            return f.read()

    def changes(self):
        """The PropertiesChanged signals so far, as their argument texts."""
        return [l for l in self.text().splitlines() if "org.freedesktop.DBus.Properties.PropertiesChanged" in l]

    def seeks(self):
        return [l for l in self.text().splitlines() if "org.mpris.MediaPlayer2.Player.Seeked" in l]

    def stop(self):
        self.proc.terminate()
        self.proc.wait(5)
        self.out.close()


def one_more_change(monitor, before, containing, timeout=5):
    """Exactly one new PropertiesChanged, which contains this text; returns it."""
    wait_until(lambda: len(monitor.changes()) > before, timeout, what=f"a PropertiesChanged with {containing}")
    time.sleep(0.7)  # a second, duplicate signal would come at once
    new = monitor.changes()[before:]
    check(len(new) == 1, f"one signal for one change, got {new}")
    check(containing in new[0], f"{containing!r} in {new[0]}")
    return new[0]


@scenario
def playerctl_sees_and_drives_the_player(ctx):
    ctx.write_settings("[Speech]\nTrackChange=1\n")
    first = tagged_tone(ctx, seconds=30)
    second = tagged_tone(ctx, "beta.mp3", seconds=20, title="Beta Song", artist="Bo Beat", album="Second Album")
    app = ctx.start(first, second)
    app.window()
    wait_until(lambda: playerctl("status", check_rc=False) == "Playing", 10, what="status Playing over MPRIS")
    meta = playerctl("metadata", "--format", "{{title}}|{{artist}}|{{album}}|{{mpris:length}}|{{xesam:url}}")
    title, artist, album, length, url = meta.split("|")
    check((title, artist, album) == ("Alpha Song", "Anna Artist", "First Album"), f"metadata {meta}")
    check(29_500_000 <= int(length) <= 30_600_000, f"length {length}")
    check(url == "file://" + first, f"url {url}")
    check(playerctl("-l").startswith("tavrolune"), "listed by playerctl")
    p1 = float(playerctl("position"))
    wait_until(lambda: float(playerctl("position")) > p1 + 0.5, 5, what="the position moving")

    monitor = BusMonitor(ctx)
    try:
        time.sleep(1.5)
        check(monitor.changes() == [], f"signals while nothing changed: {monitor.changes()}")

        n = len(monitor.changes())
        playerctl("play-pause")
        ctx.wait_for_speech(r"^Paused$")
        one_more_change(monitor, n, "'PlaybackStatus': <'Paused'>")
        check(playerctl("status") == "Paused", "status Paused")
        time.sleep(1.5)
        check(len(monitor.changes()) == n + 1, f"nothing more while paused: {monitor.changes()[n:]}")

        n = len(monitor.changes())
        playerctl("next")
        ctx.wait_for_speech(r"^Bo Beat - Beta Song$")
        signal = one_more_change(monitor, n, "Beta Song")
        check("'PlaybackStatus': <'Playing'>" in signal, f"playing again: {signal}")
        check(playerctl("metadata", "title") == "Beta Song", "the new title")

        seeks = len(monitor.seeks())
        playerctl("position", "10")
        ctx.wait_for_speech(r"^0:1\d$")
        wait_until(lambda: len(monitor.seeks()) > seeks, 5, what="Seeked")
        check(9.5 <= float(playerctl("position")) <= 13, f"position {playerctl('position')}")
        playerctl("position", "3-")
        wait_until(lambda: len(monitor.seeks()) > seeks + 1, 5, what="a second Seeked")
        ctx.wait_for_speech(r"^0:0[6-9]$|^0:1[0-1]$")

        n = len(monitor.changes())
        playerctl("volume", "0.5")
        ctx.wait_for_speech(r"^Volume 50%$")
        one_more_change(monitor, n, "'Volume': <0.5>")

        playerctl("shuffle", "On")
        ctx.wait_for_speech(r"^Shuffle on$")
        playerctl("loop", "Playlist")
        ctx.wait_for_speech(r"^Repeat all$")
        check(playerctl("loop") == "Playlist" and playerctl("shuffle") == "On", "modes read back")
        check(app.running(), "the player runs")
    finally:
        monitor.stop()


@scenario
def mpris_sends_one_seeked_per_seek_and_nothing_while_playing(ctx):
    """Seeked comes from the player's own report of each jump: once for a seek
    from the keyboard, once from the menu, once from MPRIS itself; while the
    track simply plays, the bus hears nothing at all (nothing is polled)."""
    song = tagged_tone(ctx, seconds=60)
    app = ctx.start(song)
    app.window()
    wait_until(lambda: playerctl("status", check_rc=False) == "Playing", 10, what="status Playing over MPRIS")
    monitor = BusMonitor(ctx)
    try:
        time.sleep(2.5)
        check(monitor.seeks() == [] and monitor.changes() == [],
              f"signals while it only plays: {monitor.seeks() + monitor.changes()}")

        def one_more_seek(action, what):
            before = len(monitor.seeks())
            action()
            wait_until(lambda: len(monitor.seeks()) > before, 5, what=f"Seeked after {what}")
            time.sleep(0.7)  # a second, duplicate signal would come at once
            check(len(monitor.seeks()) == before + 1, f"one Seeked for {what}: {monitor.seeks()[before:]}")

        app.focus()
        one_more_seek(lambda: app.key("Right"), "the Right key")
        one_more_seek(lambda: click(find(app.accessible(), "menu item", "Seek Backward")), "the menu's Seek Backward")
        one_more_seek(lambda: playerctl("position", "20"), "MPRIS SetPosition")
        one_more_seek(lambda: playerctl("position", "5+"), "MPRIS Seek")
        time.sleep(2.5)
        check(len(monitor.seeks()) == 4, f"nothing more while it plays: {monitor.seeks()}")
        check(app.running(), "the player runs")
    finally:
        monitor.stop()


@scenario
def mpris_quit_closes_the_player(ctx):
    app = ctx.start()
    app.window()
    wait_until(lambda: "tavrolune" in subprocess.run(["playerctl", "-l"], capture_output=True, text=True).stdout.split(),
               10, what="the player on the bus")
    check(playerctl("status") == "Stopped", "nothing loaded: Stopped")
    # OpenUri plays a file as opening it does.
    song = tagged_tone(ctx, seconds=10)
    playerctl("open", "file://" + song)
    wait_until(lambda: ctx.records("starttrack"), 10, what="the opened file")
    check(ctx.records("starttrack")[-1][2] == song, f"opened {ctx.records('starttrack')}")
    wait_until(lambda: playerctl("metadata", "title", check_rc=False) == "Alpha Song", 5, what="its title")
    subprocess.run(["playerctl", "-p", "tavrolune", "open", "gopher://example"], capture_output=True, text=True)
    check(app.running(), "an unsupported address is refused, the player runs")
    r = subprocess.run(["gdbus", "call", "--session", "--dest", BUS_NAME, "--object-path", "/org/mpris/MediaPlayer2",
                        "--method", "org.mpris.MediaPlayer2.Quit"], capture_output=True, text=True)
    check(r.returncode == 0, r.stderr)
    check(app.wait_exit(10) == 0, "exit code 0")
    check(ctx.log_lines()[-1].endswith("[EXIT] Tavrolune logger stopped"), f"log {ctx.log_lines()[-3:]}")


# ---- Tray --------------------------------------------------------------------------------------

def visible(app):
    """The main window is mapped (the tray icon's own window does not count)."""
    info = subprocess.run(["xwininfo", "-id", app.window()], capture_output=True, text=True).stdout
    return "IsViewable" in info


def start_tray_host(ctx):
    """openbox and trayer, a small XEmbed notification area."""
    procs = [start_window_manager()]
    procs.append(subprocess.Popen(["trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel",
                                   "--width", "120", "--heighttype", "pixel", "--height", "32", "--SetDockType",
                                   "true", "--expand", "false"],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
    x = XClient()
    wait_until(x.tray_host, 15, what="the tray host")
    x.close()
    return procs


def tray_icon_position(ctx, app):
    """Where the player's icon sits in the tray: the embedded window of our process."""
    def find_icon():
        tree = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True).stdout
        for line in tree.splitlines():
            m = re.match(r"\s*(0x[0-9a-f]+) (\"[^\"]*\"|\(has no name\)).*?(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)",
                         line)
            if not m:
                continue
            wid = m.group(1)
            pid = subprocess.run(["xprop", "-id", wid, "_NET_WM_PID"], capture_output=True, text=True).stdout
            w, h, x, y = (int(m.group(i)) for i in (3, 4, 5, 6))
            if str(app.pid) not in pid or w > 64 or h > 64 or y >= 40:
                continue
            info = subprocess.run(["xwininfo", "-id", wid], capture_output=True, text=True).stdout
            if "IsViewable" in info:
                return x + w // 2, y + h // 2
        return None
    return wait_until(find_icon, 10, what="the tray icon")


@scenario
def tray_hides_restores_and_exits(ctx):
    procs = start_tray_host(ctx)
    ctx.write_settings("[Hotkeys]\nCount=1\nHotkey0=3,87,33\n")  # Ctrl+Alt+W: Toggle Window
    try:
        app = ctx.start(tagged_tone(ctx))
        app.window()
        app.focus()
        app.key("ctrl+h")
        wait_until(lambda: not visible(app), 5, what="the window hidden")
        check(ctx.records("tray")[-1] == ["tray", "hidden"], f"tray {ctx.records('tray')}")
        x, y = tray_icon_position(ctx, app)
        subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "--repeat", "2", "--delay", "80", "1"],
                       check=True)
        wait_until(lambda: visible(app), 5, what="the window restored by the icon")
        check(ctx.records("tray")[-1] == ["tray", "restored"], f"tray {ctx.records('tray')}")

        # Toggle Window from another program: hides, then restores; the icon stays.
        press("ctrl+alt+w")
        wait_until(lambda: not visible(app), 5, what="hidden by Toggle Window")
        press("ctrl+alt+w")
        wait_until(lambda: visible(app), 5, what="restored by Toggle Window")
        check(ctx.commands().count(702) == 2, f"commands {ctx.commands()}")
        tray_icon_position(ctx, app)

        # The right-click menu: its items, and Exit closes the program as its own Exit does.
        subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "3"], check=True)
        root = app.accessible()
        menu = wait_until(lambda: next((m for m in find_all(root, "menu item", "Exit")
                                        if "showing" in states(m)), None), 5, what="the tray menu")
        names = [a.name for a in children(menu.parent) if a.getRoleName() != "separator"]
        check(names == ["Restore", "Play/Pause", "Stop", "Previous", "Next", "Exit"], f"tray menu {names}")
        subprocess.run(["xdotool", "key", "Up", "Return"], check=True)
        check(app.wait_exit(10) == 0, "exit code 0")
        check(701 in ctx.commands(), f"commands {ctx.commands()}")
        check(ctx.log_lines()[-1].endswith("[EXIT] Tavrolune logger stopped"), f"log {ctx.log_lines()[-3:]}")
    finally:
        for p in reversed(procs):
            p.terminate()
            p.wait(5)


@scenario
def tray_menu_items_act(ctx):
    procs = start_tray_host(ctx)
    ctx.write_settings("[Playback]\nMinimizeToTray=1\n")
    try:
        app = ctx.start(tagged_tone(ctx))
        window = app.window()
        wait_until(lambda: ctx.records("starttrack"), 10, what="the track")
        # Minimising hides the window to the tray.
        subprocess.run(["xdotool", "windowminimize", "--sync", window], capture_output=True)
        wait_until(lambda: ctx.records("tray") and ctx.records("tray")[-1] == ["tray", "hidden"], 5,
                   what=f"hidden on minimise (tray {ctx.records('tray')})")
        wait_until(lambda: not visible(app), 5, what="the window hidden")
        x, y = tray_icon_position(ctx, app)
        root = app.accessible()
        for item, command, state in (("Play/Pause", 201, "Paused"), ("Restore", 700, None)):
            subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "3"], check=True)
            entry = wait_until(lambda: next((m for m in find_all(root, "menu item", item)
                                             if "showing" in states(m)), None), 5, what=f"{item} in the menu")
            entry.queryAction().doAction(0)
            wait_until(lambda: command in ctx.commands(), 5, what=f"command {command} (have {ctx.commands()})")
            if state:
                wait_state(ctx, state)
        wait_until(lambda: visible(app), 5, what="restored from the menu")
    finally:
        for p in reversed(procs):
            p.terminate()
            p.wait(5)


@scenario
def without_a_tray_the_window_stays_reachable(ctx):
    wm = start_window_manager()
    try:
        app = ctx.start()
        window = app.window()
        app.focus()
        app.key("ctrl+h")
        ctx.wait_for_speech(r"^No notification area; the window stays open$")
        check(ctx.records("tray")[-1] == ["tray", "kept"], f"tray {ctx.records('tray')}")
        # Neither hidden nor minimised (a desktop without a tray may offer no way
        # back to either): the window keeps the keyboard.
        time.sleep(1)
        state = subprocess.run(["xprop", "-id", window, "_NET_WM_STATE", "WM_STATE"], capture_output=True,
                               text=True).stdout
        check("_NET_WM_STATE_HIDDEN" not in state and "Iconic" not in state and visible(app), state)
        app.key("1")
        wait_until(lambda: 261 in ctx.commands(), 5, what=f"the window's keys (commands {ctx.commands()})")
        # Asked again, it stays again.
        app.key("ctrl+h")
        wait_until(lambda: ctx.records("tray").count(["tray", "kept"]) == 2, 5, what="the second Ctrl+H")
        check(visible(app), "the window is still shown")
    finally:
        wm.terminate()
        wm.wait(5)


# ---- File types --------------------------------------------------------------------------------

@scenario
def file_types_are_registered_at_start(ctx):
    config = os.environ["XDG_CONFIG_HOME"]
    os.makedirs(config, exist_ok=True)
    with open(os.path.join(config, "mimeapps.list"), "w") as f:
        f.write("[Default Applications]\naudio/flac=other.desktop;\ntext/plain=editor.desktop;\n")
    ctx.write_settings("[Playback]\nRegisterFileTypes=1\n")
    app = ctx.start()
    app.window()
    with open(os.path.join(config, "mimeapps.list")) as f:
        text = f.read()
    check("audio/flac=tavrolune.desktop;other.desktop;\n" in text, text)
    check("text/plain=editor.desktop;\n" in text, text)
    check("audio/mpeg=tavrolune.desktop;\n" in text and "video/mp4=tavrolune.desktop;\n" in text, text)
    apps = os.path.join(os.environ["XDG_DATA_HOME"], "applications")
    with open(os.path.join(apps, "tavrolune.desktop")) as f:
        entry = f.read()
    check(f'Exec="{ctx.exe}" %F' in entry, entry)
    r = subprocess.run(["desktop-file-validate", os.path.join(apps, "tavrolune.desktop")], capture_output=True,
                       text=True)
    check(r.returncode == 0, r.stdout + r.stderr)
    # update-desktop-database ran over the user's folder; the desktop's own query agrees.
    check(os.path.exists(os.path.join(apps, "mimeinfo.cache")), "mimeinfo.cache written")
    r = subprocess.run(["xdg-mime", "query", "default", "audio/flac"], capture_output=True, text=True,
                       env=dict(os.environ, XDG_CURRENT_DESKTOP="X-Generic"))
    check(r.stdout.strip() == "tavrolune.desktop", f"xdg-mime says {r.stdout!r} {r.stderr!r}")
