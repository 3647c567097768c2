"""Scenarios of the database features as a screen-reader user meets them: resume
positions across a restart, bookmarks and their dialog, the song history of a
station and its dialog, a database file that cannot be used, and both dialogs
with the real Orca."""
import os
import re
import socket
import sqlite3
import subprocess
import time

from harness import PYTHON, check, dump, find, find_all, labelled_by, scenario, states, wait_until
from scenarios import box_text, exits_cleanly, open_url_dialog, status_text
from screenreader import Control, orca_scenario

HERE = os.path.dirname(os.path.abspath(__file__))
ICY_SERVER = os.path.join(HERE, "..", "support", "icy_server.py")

FOCUS_LISTENER = r"""
import sys, pyatspi
out = open(sys.argv[1], "a", buffering=1)
def on(e):
    try:
        if e.detail1 != 1:
            return
        out.write("%s\t%s\n" % (e.source.getRoleName(), e.source.name))
    except Exception:
        pass
pyatspi.Registry.registerEventListener(on, "object:state-changed:focused")
print("ready", flush=True)
pyatspi.Registry.start()
"""

CLIPBOARD_READER = r"""
import gi
gi.require_version("Gtk", "3.0")
from gi.repository import Gtk, Gdk
text = Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD).wait_for_text()
print(repr(text))
"""


class FocusLog:
    """What receives the focus, as AT-SPI reports it to a screen reader: (role, name)."""

    def __init__(self, ctx):
        self.path = os.path.join(ctx.dir, "focus.log")
        self.proc = subprocess.Popen([PYTHON, "-c", FOCUS_LISTENER, self.path], stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL)
        check(self.proc.stdout.readline().strip() == b"ready", "the focus listener started")

    def events(self):
        try:
            with open(self.path) as f:
                return [tuple(line.rstrip("\n").split("\t", 1)) for line in f]
        except FileNotFoundError:
            return []

    def wait(self, role, name, after=0, timeout=5):
        """Waits for a focus event on (role, name) among the events from index after on."""
        return wait_until(lambda: (role, name) in self.events()[after:], timeout,
                          what=f"the focus on {role} {name!r} (have {self.events()[after:]})")

    def stop(self):
        self.proc.kill()
        self.proc.wait()


def with_focus_log(fn):
    """Runs fn(ctx, focus_log), stopping the listener whatever happens."""
    def run(ctx):
        log = FocusLog(ctx)
        try:
            fn(ctx, log)
        finally:
            log.stop()
    run.__name__ = fn.__name__
    return run


def database(ctx):
    return os.path.join(ctx.app_dir, "Tavrolune.db")


def query(ctx, sql):
    with sqlite3.connect(f"file:{database(ctx)}?mode=ro", uri=True) as db:
        return db.execute(sql).fetchall()


def seconds_shown(app):
    """The elapsed time of the status bar ("1:10 / 1:30, ...") in seconds."""
    m = re.match(r"(\d+):(\d\d) /", status_text(app))
    check(m is not None, f"status bar reads {status_text(app)!r}")
    return int(m.group(1)) * 60 + int(m.group(2))


def list_lines(dialog):
    table = find(dialog, "table")
    check(table is not None, "\n".join(dump(dialog)))
    return [c.name for c in find_all(table, "table cell")]


def open_bookmarks(app):
    app.focus()
    app.key("ctrl+m")
    return wait_until(lambda: find(app.accessible(), "dialog", "Bookmarks"), 5, what="the Bookmarks dialog")


def jump_to(app, seconds):
    app.key("j")
    dialog = wait_until(lambda: find(app.accessible(), "dialog", "Jump to Time"), 5, what="the Jump to Time dialog")
    find(dialog, "text").queryEditableText().setTextContents(str(seconds))
    find(dialog, "push button", "OK").queryAction().doAction(0)
    wait_until(lambda: abs(seconds_shown(app) - seconds) <= 1, 5, what=f"the place {seconds} s")
    app.focus()


def closed(app, name):
    wait_until(lambda: find(app.accessible(), "dialog", name) is None, 5, what=f"the {name} dialog to close")


# ---- Resume positions ---------------------------------------------------------------------------

@scenario
def a_long_file_resumes_after_a_restart(ctx):
    ctx.write_settings("[Playback]\nRememberPosMinutes=1\n")
    talk = ctx.tone("talk.ogg", seconds=90)
    short = ctx.tone("short.ogg", seconds=50)
    app = ctx.start(talk, short)
    app.window()
    app.focus()
    jump_to(app, 70)
    app.key("b")  # leaving the long file keeps its place
    wait_until(lambda: app.title() == "Tavrolune - short.ogg", 5, what="the short file")
    jump_to(app, 30)
    app.key("z", "z")  # the first goes to the start of this file, the second back
    wait_until(lambda: app.title() == "Tavrolune - talk.ogg", 5, what="the long file again")
    wait_until(lambda: abs(seconds_shown(app) - 70) <= 2, 5, what=f"back at 1:10 ({status_text(app)!r})")
    jump_to(app, 75)
    app.key("alt+F4")
    exits_cleanly(ctx, app)
    rows = query(ctx, "SELECT path, position FROM file_positions ORDER BY path;")
    check(len(rows) == 1 and rows[0][0] == talk and 74 <= rows[0][1] <= 78,
          f"only the long file is remembered, at 1:15: {rows}")

    again = ctx.start(talk)
    again.window()
    text = wait_until(lambda: "Playing" in status_text(again) and status_text(again), 5, what="playback")
    check(re.match(r"1:1[5-8] / 1:30", text), f"the restarted program resumes at 1:15: {text!r}")


# ---- Bookmarks ------------------------------------------------------------------------------------

@scenario
@with_focus_log
def the_bookmarks_dialog_over_atspi(ctx, focus):
    first = ctx.tone("first.ogg", seconds=60)
    second = ctx.tone("second.ogg", seconds=60)
    app = ctx.start(first, second)
    app.window()
    app.focus()
    jump_to(app, 10)
    app.key("c", "m")  # paused, so the place stays put
    ctx.wait_for_speech(r"^Bookmark added$")
    app.key("b")
    wait_until(lambda: app.title() == "Tavrolune - second.ogg", 5, what="the second file")
    jump_to(app, 25)
    app.key("c", "m")
    wait_until(lambda: [s for s in ctx.speech() if s and s[1] == "Bookmark added"][1:], 5, what="the second bookmark")

    before = len(focus.events())
    dialog = open_bookmarks(app)
    check("modal" in states(dialog), "a modal dialog")
    focus.wait("table", "Bookmarks", before)
    table = find(dialog, "table", "Bookmarks")
    check("focused" in states(table), "the focus starts in the list:\n" + "\n".join(dump(dialog)))
    check(table.description == "Enter = jump, Delete = remove, Escape = close",
          f"the list describes its keys: {table.description!r}")
    check(list_lines(dialog) == ["second.ogg @ 0:25"], f"the current file's bookmark: {list_lines(dialog)}")
    combo = find(dialog, "combo box")
    check(combo.name == "Current file" and "Show:" in labelled_by(combo),
          f"combo {combo.name!r} labelled by {labelled_by(combo)}")
    check(find(dialog, "label", "Enter = jump, Delete = remove, Escape = close") is not None, "the hint is shown")
    check([b.name for b in find_all(dialog, "push button")] == ["Close"], "one button, Close")
    check(labelled_by(find(dialog, "push button", "Close")) == [], "the hint labels no button")

    # Tab goes round the controls, each named.
    before = len(focus.events())
    app.key("Tab")
    focus.wait("push button", "Close", before)
    app.key("Tab")
    focus.wait("toggle button", "Show:", before)
    app.key("Tab")
    wait_until(lambda: focus.events()[-1] == ("table", "Bookmarks"), 5, what="the list again")
    before = len(focus.events())
    app.key("alt+s")
    focus.wait("toggle button", "Show:", before)
    # A new choice refills the list and puts the focus back on it.
    app.key("Down")
    focus.wait("table", "Bookmarks", before)
    wait_until(lambda: list_lines(dialog) == ["second.ogg @ 0:25", "first.ogg @ 0:10"], 5,
               what=f"all bookmarks, newest first (have {list_lines(dialog)})")
    check(find(dialog, "combo box").name == "All bookmarks", "the combo shows the choice")

    # Enter on the other file's bookmark jumps there.
    app.key("Down", "Return")
    closed(app, "Bookmarks")
    wait_until(lambda: app.title() == "Tavrolune - first.ogg", 5, what=f"the first file (have {app.title()!r})")
    wait_until(lambda: abs(seconds_shown(app) - 10) <= 1, 5, what=f"the bookmark's place ({status_text(app)!r})")
    app.focus()
    app.key("b")
    wait_until(lambda: app.title() == "Tavrolune - second.ogg", 5, what="the playlist as it was")


@scenario
def deleting_bookmarks_and_no_current_file(ctx):
    talk = ctx.tone("talk.ogg", seconds=60)
    app = ctx.start(talk)
    app.window()
    app.focus()
    for at in (5, 20, 40):
        jump_to(app, at)
        app.key("m")
    wait_until(lambda: len([s for s in ctx.speech() if s and s[1] == "Bookmark added"]) == 3, 5,
               what="three bookmarks")
    dialog = open_bookmarks(app)
    lines = list_lines(dialog)
    check(len(lines) == 3 and lines[0].startswith("talk.ogg @ 0:4"), f"newest first: {lines}")
    # The last line: the new last line is selected after it goes.
    app.key("End", "Delete")
    ctx.wait_for_speech(r"^Bookmark removed$")
    wait_until(lambda: len(list_lines(dialog)) == 2, 5, what="two lines")
    cells = find_all(find(dialog, "table"), "table cell")
    check("selected" in states(cells[1]), "the new last line is selected")
    app.key("Delete", "Delete")
    wait_until(lambda: list_lines(dialog) == [], 5, what="an empty list")
    removed = [s for s in ctx.speech() if s and s[1] == "Bookmark removed"]
    check(len(removed) == 3 and all(interrupt for interrupt, _ in removed), f"said each time: {removed}")
    check(query(ctx, "SELECT COUNT(*) FROM bookmarks;") == [(0,)], "gone from the database")
    app.key("Delete")  # nothing left: nothing happens, nothing is said
    app.key("Escape")
    closed(app, "Bookmarks")
    app.focus()
    app.key("m")
    wait_until(lambda: query(ctx, "SELECT COUNT(*) FROM bookmarks;") == [(1,)], 5, what="a new bookmark")
    app.key("alt+F4")
    exits_cleanly(ctx, app)

    # With no current entry the dialog shows every bookmark; "Current file" shows none.
    again = ctx.start()
    again.window()
    dialog = open_bookmarks(again)
    wait_until(lambda: find(dialog, "combo box").name == "All bookmarks", 5, what="All bookmarks")
    check(len(list_lines(dialog)) == 1, f"every bookmark: {list_lines(dialog)}")
    again.key("alt+s", "Up")
    wait_until(lambda: list_lines(dialog) == [], 5, what="no bookmark of no file")
    again.key("Escape")
    closed(again, "Bookmarks")
    check(again.running(), "still running")


@scenario
def a_bookmark_jumps_into_another_file(ctx):
    book = ctx.tone("book.ogg", seconds=60, hz=300)
    other = ctx.tone("other.ogg", seconds=60, hz=600)
    app = ctx.start(book)
    app.window()
    app.focus()
    jump_to(app, 33)
    app.key("c", "m")
    ctx.wait_for_speech(r"^Bookmark added$")
    app.key("alt+F4")
    exits_cleanly(ctx, app)

    ctx.write_settings("[Playback]\nRememberState=1\n")
    again = ctx.start(other)
    again.window()
    dialog = open_bookmarks(again)
    check(list_lines(dialog) == [], "no bookmark of this file")
    again.key("alt+s", "Down")
    wait_until(lambda: list_lines(dialog) == ["book.ogg @ 0:33"], 5, what="all bookmarks")
    again.key("Return")
    closed(again, "Bookmarks")
    wait_until(lambda: again.title() == "Tavrolune - book.ogg", 5, what=f"the book (have {again.title()!r})")
    wait_until(lambda: abs(seconds_shown(again) - 33) <= 1, 5, what=f"the bookmark's place ({status_text(again)!r})")
    again.focus()
    again.key("alt+F4")
    exits_cleanly(ctx, again)
    with open(os.path.join(ctx.app_dir, "Tavrolune.ini")) as f:
        ini = f.read()
    check("TrackCount=1" in ini and f"Track0={book}" in ini, f"the book alone in the playlist:\n{ini}")


# ---- Song history --------------------------------------------------------------------------------

@scenario
@with_focus_log
def song_history_from_a_station(ctx, focus):
    mp3 = ctx.tone("radio.mp3", seconds=20)
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        port = s.getsockname()[1]
    # 16 kB/s of 128 kbit/s audio: a new title every 1.5 s of listening.
    server = subprocess.Popen([PYTHON, ICY_SERVER, "--port", str(port), "--file", mp3, "--rate", "16000",
                               "--title-every", "24000"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        wait_until(lambda: socket.create_connection(("127.0.0.1", port), 0.5).close() or True, 10,
                   what="the station")
        app = ctx.start()
        app.window()
        url = open_url_dialog(app)
        find(url, "text").queryEditableText().setTextContents(f"http://127.0.0.1:{port}/stream")
        find(url, "push button", "OK").queryAction().doAction(0)
        rows = wait_until(lambda: len(query(ctx, "SELECT id FROM song_history;")) >= 4
                          and query(ctx, "SELECT title FROM song_history ORDER BY id;"), 30,
                          what="four titles from the station")
        cycle = ["Band One - Song One", "Band Two - Song Two", "Band Three - Song Three"]
        titles = [r[0] for r in rows]
        check(all(cycle[(cycle.index(a) + 1) % 3] == b for a, b in zip(titles, titles[1:])),
              f"the titles in the order they were heard: {titles}")

        before = len(focus.events())
        app.focus()
        app.key("ctrl+shift+h")
        dialog = wait_until(lambda: find(app.accessible(), "dialog", "Song History"), 5, what="the dialog")
        label = "Recent songs captured from stream metadata (Ctrl+C to copy):"
        focus.wait("table", label.rstrip(":"), before)  # the list is named by its label, without the colon
        check(find(dialog, "label", label) is not None, "the label is shown")
        lines = list_lines(dialog)
        check(len(lines) >= 4, f"lines {lines}")
        shown = [line.split("\t")[0] for line in lines]
        stamps = [line.split("\t")[1] for line in lines]
        check(shown[::-1][:len(titles)] == titles, f"newest first: {shown} against {titles}")
        check(all(re.fullmatch(r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d", s) for s in stamps), f"times {stamps}")
        check([b.name for b in find_all(dialog, "push button")] == ["Copy", "Clear", "Close"],
              f"buttons {[b.name for b in find_all(dialog, 'push button')]}")

        app.key("ctrl+c")
        ctx.wait_for_speech(r"^Song copied$")
        copied = subprocess.run([PYTHON, "-c", CLIPBOARD_READER], capture_output=True, text=True, timeout=10)
        check(copied.stdout.strip() == repr(shown[0]), f"the newest title alone: {copied.stdout!r}")

        last = query(ctx, "SELECT MAX(id) FROM song_history;")[0][0]
        app.key("alt+l")
        box = wait_until(lambda: next((a for a in find_all(app.accessible(), None, "Song History")
                                       if "Clear all song history?" in box_text(a)), None), 5, what="the question")
        find(box, "push button", "Yes").queryAction().doAction(0)
        wait_until(lambda: list_lines(dialog) == [], 5, what="an empty list")
        check(query(ctx, f"SELECT COUNT(*) FROM song_history WHERE id <= {last};") == [(0,)],
              "cleared (titles heard since may follow)")
        said = [s for s in ctx.speech() if s]
        app.key("ctrl+c")  # nothing to copy: nothing is said
        time.sleep(0.5)
        check([s for s in ctx.speech() if s] == said, "copying nothing says nothing")
        app.key("Escape")
        closed(app, "Song History")
    finally:
        server.kill()
        server.wait()


# ---- A database file that cannot be used -------------------------------------------------------------

@scenario
def a_non_database_file_is_left_alone(ctx):
    junk = b"These are my notes, not a database.\n" * 100
    with open(database(ctx), "wb") as f:
        f.write(junk)
    talk = ctx.tone("talk.ogg", seconds=30)
    app = ctx.start(talk)
    app.window()
    app.focus()
    app.key("m")
    ctx.wait_for_speech(r"^Bookmark not saved$")
    dialog = open_bookmarks(app)
    check(list_lines(dialog) == [], "an empty list")
    app.key("Escape")
    closed(app, "Bookmarks")
    app.focus()
    app.key("alt+F4")
    exits_cleanly(ctx, app)
    with open(database(ctx), "rb") as f:
        check(f.read() == junk, "the file is untouched")
    log = "\n".join(ctx.log_lines())
    check("[DATABASE] Not using " + database(ctx) in log and "not a database" in log, log)


# ---- With the real Orca ------------------------------------------------------------------------

CLOSE = Control("Close", "push button")


def key_in_dialog_is_heard(orca, key, title, dialog_key, result):
    """Opens the dialog again, presses key in its list: the program's result is heard
    to its end; Escape goes back to the main window."""
    orca.open_dialog(dialog_key, title)
    said = orca.key(key)
    said.program("^" + re.escape(result) + "$")
    said.heard_in_full(result)
    orca.back_to_main(orca.key("Escape"))


@orca_scenario
def bookmarks_dialog(ctx, orca):
    talk = ctx.tone("talk.ogg", seconds=60)
    orca.start(talk)
    orca.key("c")
    orca.key("m").program(r"^Bookmark added$")
    # The list is named, and the dialog's description tells its keys.
    said = orca.dialog("ctrl+m", "Bookmarks", [Control("Bookmarks", ""), CLOSE, Control("Show:", "combo box")])
    # Orca ends it with a full stop when more follows in the same breath.
    said.orca(r"^Bookmarks dialog Enter = jump, Delete = remove, Escape = close\.?$")
    said.orca(r"^table with 1 row 1 column$")
    said.orca(r"^talk\.ogg @ 0:0\d\.$")
    key_in_dialog_is_heard(orca, "Delete", "Bookmarks", "ctrl+m", "Bookmark removed")


def history_rows(ctx, rows=None):
    """The song history table, filled with rows when given; the number of rows it holds."""
    with sqlite3.connect(database(ctx)) as db:
        if rows is not None:
            db.execute("CREATE TABLE song_history (id INTEGER PRIMARY KEY AUTOINCREMENT, title TEXT NOT NULL, "
                       "timestamp INTEGER NOT NULL);")
            db.executemany("INSERT INTO song_history (title, timestamp) VALUES (?, ?);", rows)
        return db.execute("SELECT COUNT(*) FROM song_history").fetchone()[0]


@orca_scenario
def song_history_dialog(ctx, orca):
    history_rows(ctx, [("Band One - Song One", 1767225600), ("Band Two - Song Two", 1767225660)])
    orca.start()
    label = "Recent songs captured from stream metadata (Ctrl+C to copy):"
    said = orca.dialog("ctrl+shift+h", "Song History", [
        Control(label, ""), Control("Copy", "push button"), Control("Clear", "push button"), CLOSE])
    said.orca(r"^table with 2 rows 1 column$")
    said.orca(r"^Band Two - Song Two\s+\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.$")
    key_in_dialog_is_heard(orca, "ctrl+c", "Song History", "ctrl+shift+h", "Song copied")


@orca_scenario
def clear_song_history_question(ctx, orca):
    history_rows(ctx, [("Band One - Song One", 1767225600)])
    orca.start()
    orca.open_dialog("ctrl+shift+h", "Song History")
    said = orca.open_dialog("alt+l", "Song History", role="alert")
    said.orca(r"Clear all song history\?")
    orca.tab_through([Control("Yes", "push button"), Control("Clear all song history?", ""),
                      Control("No", "push button")])
    orca.key("Escape").orca(r"^Song History dialog\b")
    check(history_rows(ctx) == 1, "Escape keeps the history")
    orca.open_dialog("alt+l", "Song History", role="alert")
    orca.key("Return")
    wait_until(lambda: history_rows(ctx) == 0, 5, what="the history to be cleared")
    orca.back_to_main(orca.key("Escape"))
