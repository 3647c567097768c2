"""End-to-end scenarios of playlist files, folders and the playlist manager, as a
screen-reader user meets them: keys sent to the real program, the list read over
AT-SPI, what is said taken from the speech log."""
import os
import random
import re
import subprocess
import time

from harness import PYTHON, check, children, dump, find, scenario, states, wait_until
from scenarios import CLIPBOARD_OWNER
from scenarios_radio import window_of
from screenreader import Control, orca_scenario

MANAGER = "Playlist Manager"


def focus_window(win):
    # Without a window manager a new dialog gets the keyboard only when asked.
    subprocess.run(["xdotool", "windowfocus", "--sync", win], check=True, capture_output=True)
    time.sleep(0.1)


def top_window(app, role, name):
    """One of the app's top-level windows (walking a list of 100 000 rows would take minutes)."""
    return next((w for w in children(app.accessible()) if w.getRoleName() == role and w.name == name), None)


def open_manager(app):
    app.focus()
    app.key("ctrl+p")
    dialog = wait_until(lambda: top_window(app, "dialog", MANAGER), 10, what="the playlist manager")
    focus_window(window_of(app, MANAGER, timeout=10))
    return dialog


def manager_closed(app):
    return top_window(app, "dialog", MANAGER) is None


def manager_list(dialog):
    def tables(acc):
        if acc.getRoleName() == "table":
            yield acc
            return  # its rows are not searched
        for c in children(acc):
            yield from tables(c)
    return wait_until(lambda: next(tables(dialog), None), 10, what="the list, a table")


def rows(table):
    t = table.queryTable()
    return [t.getAccessibleAt(r, 0).name for r in range(t.nRows)]


def selected_rows(table):
    return sorted(table.queryTable().getSelectedRows())


def focused_row(table):
    t = table.queryTable()
    for r in range(t.nRows):
        if "focused" in states(t.getAccessibleAt(r, 0)):
            return r
    return None


def wait_rows(table, expected, timeout=10):
    return wait_until(lambda: rows(table) == expected, timeout, what=f"rows {expected} (have {rows(table)})")


def said(ctx):
    return [s[1] for s in ctx.speech() if s]


def write(path, text, encoding="utf-8"):
    with open(path, "w", encoding=encoding, newline="") as f:
        f.write(text)
    return path


def tones(ctx, names, seconds=30):
    return [ctx.tone(n, seconds=seconds, hz=300 + 50 * i) for i, n in enumerate(names)]


@scenario
def a_second_start_hands_over_a_playlist_file(ctx):
    a, b = tones(ctx, ["one.ogg", "two.ogg"], seconds=5)
    lists = os.path.join(ctx.media, "lists")
    os.makedirs(lists)
    m3u = write(os.path.join(lists, "mix.m3u"), "\ufeff#EXTM3U\r\n#EXTINF:5,One\r\n..\\one.ogg\r\n" + b + "\r\n")
    first = ctx.start()
    first.window()
    second = ctx.start(m3u)
    check(second.wait_exit(15) == 0, "the second start ends with 0")
    got = wait_until(lambda: ctx.records("copydata"), 5, what="the list at the first instance")
    check(got == [["copydata", "1", m3u]], f"received {got}")
    started = wait_until(lambda: ctx.records("starttrack"), 5, what="the list's entries to start")
    check(started == [["starttrack", "0", os.path.join(lists, "../one.ogg"), b]], f"started {started}")
    wait_until(lambda: first.title() == "Tavrolune - one.ogg", 5, what=f"the first entry to play ({first.title()!r})")


@scenario
def a_playlist_on_the_command_line_with_load_folder_plays_its_entries(ctx):
    ctx.write_settings("[Playback]\nLoadFolder=1\n")
    a, _ = tones(ctx, ["a.ogg", "b.ogg"], seconds=5)
    pls = write(os.path.join(ctx.media, "one.pls"), "[playlist]\nNumberOfEntries=1\nFile1=a.ogg\n")
    app = ctx.start(pls)
    app.window()
    # One entry and LoadFolder: its folder is loaded and it starts at its place.
    started = wait_until(lambda: ctx.records("starttrack"), 5, what="the start")
    check(started == [["starttrack", "0", a, os.path.join(ctx.media, "b.ogg")]], f"started {started}")


@scenario
def the_manager_lists_deletes_and_moves(ctx):
    ctx.write_settings("[Speech]\nTrackChange=0\n")
    files = tones(ctx, [f"song{i}.ogg" for i in (1, 2, 3, 4, 10)])
    app = ctx.start(*files)
    app.window()
    wait_until(lambda: ctx.records("starttrack"), 5, what="the first entry to start")
    dialog = open_manager(app)
    check(dialog.name == MANAGER, f"title {dialog.name!r}")
    table = manager_list(dialog)
    check(table.name == "Playlist", f"the list is named {table.name!r}")
    check("Delete: Remove" in table.description, f"its description {table.description!r}")
    wait_rows(table, ["1. song1.ogg", "2. song2.ogg", "3. song3.ogg", "4. song4.ogg", "5. song10.ogg"])
    wait_until(lambda: selected_rows(table) == [0] and focused_row(table) == 0, 5,
               what=f"the playing entry selected with the caret (have {selected_rows(table)}, {focused_row(table)})")
    check(find(dialog, "push button", "Save...") is not None, "\n".join(dump(dialog)))

    # Lines 2 and 4 (0-based 1 and 3): Ctrl+Space adds to the selection in a GTK list.
    app.key("Down")
    wait_until(lambda: focused_row(table) == 1, 5, what="the caret on line 2")
    app.key("ctrl+Down", "ctrl+Down", "ctrl+space")
    wait_until(lambda: selected_rows(table) == [1, 3], 5, what=f"lines 2 and 4 selected (have {selected_rows(table)})")
    app.key("Delete")
    ctx.wait_for_speech(r"^2 removed$")
    wait_rows(table, ["1. song1.ogg", "2. song3.ogg", "3. song10.ogg"])
    wait_until(lambda: selected_rows(table) == [1] and focused_row(table) == 1, 5,
               what=f"the first removed place selected with the caret ({selected_rows(table)}, {focused_row(table)})")

    app.key("alt+Down")
    wait_rows(table, ["1. song1.ogg", "2. song10.ogg", "3. song3.ogg"])
    check(selected_rows(table) == [2] and focused_row(table) == 2, "the moved line stays selected")
    app.key("alt+Down")  # at the bottom: nothing moves
    app.key("alt+Up", "alt+Up")
    wait_rows(table, ["1. song3.ogg", "2. song1.ogg", "3. song10.ogg"])
    app.key("ctrl+a")
    wait_until(lambda: selected_rows(table) == [0, 1, 2], 5, what="every line selected")
    check(said(ctx) == ["2 removed"], f"moves and selection say nothing: {said(ctx)}")

    app.key("Down", "Return")  # plain Down: caret and selection on line 2
    wait_until(lambda: manager_closed(app), 5, what="the manager to close")
    started = wait_until(lambda: len(ctx.records("starttrack")) >= 2 and ctx.records("starttrack"), 5,
                         what="Enter to play")
    check(started[-1] == ["starttrack", "1", files[2], files[0], files[4]], f"started {started[-1]}")
    wait_until(lambda: app.title() == "Tavrolune - song1.ogg", 5, what=f"song1 to play ({app.title()!r})")


@scenario
def the_manager_follows_playback_and_escape_closes_it(ctx):
    files = tones(ctx, ["short1.ogg", "short2.ogg", "long3.ogg"], seconds=1.5)
    app = ctx.start(*files)
    app.window()
    dialog = open_manager(app)
    table = manager_list(dialog)
    # The first track ends while the dialog is open: the list follows.
    wait_until(lambda: selected_rows(table) == [2], 15, interval=0.2,
               what=f"the selection to follow playback to line 3 (have {selected_rows(table)})")
    # Tab goes from the list to the Save button and back.
    save = find(dialog, "push button", "Save...")
    app.key("Tab")
    wait_until(lambda: "focused" in states(save), 5, what="Tab to reach the Save button")
    app.key("shift+Tab")
    wait_until(lambda: "focused" in states(table), 5, what="Shift+Tab to return to the list")
    app.key("Escape")
    wait_until(lambda: manager_closed(app), 5, what="Escape to close the manager")
    check(len(ctx.records("starttrack")) == 1, "closing plays nothing")


@scenario
def the_manager_pastes_addresses_and_folders_at_the_caret(ctx):
    first, second = tones(ctx, ["first.ogg", "second.ogg"])
    folder = os.path.join(ctx.media, "pasted")
    os.makedirs(folder)
    for name in ("track10.mp3", "track2.mp3", "cover.jpg"):
        write(os.path.join(folder, name), "x")
    text = "http://127.0.0.1:9/live\n\n   " + folder + "  \nHTTP://127.0.0.1:9/caps\n"
    owner = subprocess.Popen([PYTHON, "-c", CLIPBOARD_OWNER, text], stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL)
    try:
        check(owner.stdout.readline().strip() == b"ready", "the clipboard owner started")
        app = ctx.start(first, second)
        app.window()
        dialog = open_manager(app)
        table = manager_list(dialog)
        wait_rows(table, ["1. first.ogg", "2. second.ogg"])
        app.key("ctrl+v")
        ctx.wait_for_speech(r"^3 files pasted$")
        wait_rows(table, ["1. first.ogg", "2. http://127.0.0.1:9/live", "3. track2.mp3", "4. track10.mp3",
                          "5. second.ogg"])
        check(selected_rows(table) == [1], f"the first pasted line is selected: {selected_rows(table)}")
    finally:
        owner.kill()
        owner.wait()


# Offers files on the clipboard as a file manager does: a list of file:// URIs.
URI_LIST_OWNER = r"""
import sys
import gi
gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, Gtk
uris = sys.argv[1:]
window = Gtk.Invisible()
clipboard = Gdk.Atom.intern("CLIPBOARD", False)
Gtk.selection_add_target(window, clipboard, Gdk.Atom.intern("text/uri-list", False), 0)
window.connect("selection-get", lambda w, data, info, time: data.set_uris(uris))
if not Gtk.selection_owner_set(window, clipboard, Gdk.CURRENT_TIME):
    sys.exit(1)
print("ready", flush=True)
Gtk.main()
"""


@scenario
def the_manager_pastes_copied_files_and_folders(ctx):
    first = ctx.tone("first.ogg", seconds=30)
    folder = os.path.join(ctx.media, "copied")
    os.makedirs(folder)
    for name in ("b.flac", "a.mp3"):
        write(os.path.join(folder, name), "x")
    song = write(os.path.join(ctx.media, "single.opus"), "x")
    m3u = write(os.path.join(ctx.media, "list.m3u"), "single.opus\n")
    uris = ["file://" + p for p in (folder, m3u, song, os.path.join(ctx.media, "gone.mp3"))]
    owner = subprocess.Popen([PYTHON, "-c", URI_LIST_OWNER] + uris, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    try:
        check(owner.stdout.readline().strip() == b"ready", "the clipboard owner started")
        app = ctx.start(first)
        app.window()
        table = manager_list(open_manager(app))
        wait_rows(table, ["1. first.ogg"])
        app.key("ctrl+v")
        ctx.wait_for_speech(r"^3 files pasted$")
        wait_rows(table, ["1. first.ogg", "2. a.mp3", "3. b.flac", "4. single.opus"])
    finally:
        owner.kill()
        owner.wait()


@scenario
def the_manager_saves_the_playlist_as_m3u(ctx):
    files = tones(ctx, ["x.ogg", "y.ogg"])
    app = ctx.start(*files)
    app.window()
    open_manager(app)
    app.key("alt+s")
    focus_window(window_of(app, "Save Playlist", timeout=10))
    target = os.path.join(ctx.dir, "saved")  # no extension typed: .m3u is added
    app.key("ctrl+a")
    subprocess.run(["xdotool", "type", "--delay", "20", target], check=True)
    time.sleep(0.3)
    app.key("Return")
    ctx.wait_for_speech(r"^Playlist saved$")
    with open(target + ".m3u", "rb") as f:
        data = f.read()
    expected = b"\xef\xbb\xbf#EXTM3U\r\n" + b"".join(p.encode() + b"\r\n" for p in files)
    check(data == expected, f"saved {data!r}")


@scenario
def add_folder_replaces_the_playlist_and_says_how_many(ctx):
    album = os.path.join(ctx.media, "album")
    os.makedirs(os.path.join(album, "disc 2"))
    os.makedirs(os.path.join(album, "extras"))  # two subfolders: the chooser completes neither
    os.makedirs(os.path.join(ctx.media, "empty"))
    ctx.tone("album/track10.ogg", seconds=5)
    ctx.tone("album/track2.ogg", seconds=5)
    ctx.tone("album/disc 2/a.ogg", seconds=5)
    write(os.path.join(album, "notes.txt"), "x")

    def add_folder(app, path):
        app.focus()
        app.key("ctrl+shift+o")
        focus_window(window_of(app, "Select folder to add to playlist", timeout=10))
        app.key("ctrl+l")
        subprocess.run(["xdotool", "type", "--delay", "20", path], check=True)
        time.sleep(0.3)

        def closed():
            return subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(app.pid), "--name",
                                   "^Select folder"], capture_output=True).returncode != 0
        # Return opens the typed folder in the chooser; the next chooses it.
        for _ in range(2):
            app.key("Return")
            time.sleep(0.5)
        wait_until(closed, 10, what="the chooser to close")

    app = ctx.start()
    app.window()
    add_folder(app, os.path.join(ctx.media, "empty"))
    ctx.wait_for_speech(r"^No audio files found$")
    check(ctx.records("starttrack") == [], "nothing starts")
    add_folder(app, album)
    ctx.wait_for_speech(r"^3 files loaded$")
    started = ctx.records("starttrack")
    check(started == [["starttrack", "0", os.path.join(album, "disc 2", "a.ogg"), os.path.join(album, "track2.ogg"),
                       os.path.join(album, "track10.ogg")]], f"started {started}")

@scenario
def a_damaged_playlist_gives_its_playable_entries_or_says_it_has_none(ctx):
    song = ctx.tone("song.ogg", seconds=20)
    rnd = random.Random(29)
    garbage = bytes(rnd.randrange(256) for _ in range(64 << 10))
    # Binary data, then an entry beside the list: it is what plays.
    damaged = os.path.join(ctx.media, "damaged.m3u8")
    with open(damaged, "wb") as f:
        f.write(garbage + b"\nsong.ogg\n")
    app = ctx.start(damaged)
    app.window()
    started = wait_until(lambda: ctx.records("starttrack"), 10, what="the good entry to start")
    check(started == [["starttrack", "0", song]], f"started {started}")
    app.stop()

    # Binary data alone: said, not silence.
    noise = os.path.join(ctx.media, "noise.m3u")
    with open(noise, "wb") as f:
        f.write(garbage)
    second = ctx.start(noise)
    second.window()
    ctx.wait_for_speech(r"^The playlist file holds no playable entries$", timeout=10)


@scenario
def a_hundred_thousand_entries_stay_usable(ctx):
    first = ctx.tone("first.ogg", seconds=60)
    lines = ["#EXTM3U", first] + [f"/nowhere/entry{i}.mp3" for i in range(1, 100000)]
    m3u = write(os.path.join(ctx.media, "big.m3u"), "\n".join(lines) + "\n")
    app = ctx.start(m3u)
    app.window()
    wait_until(lambda: ctx.records("starttrack"), 20, what="the first entry to start")
    dialog = open_manager(app)
    table = manager_list(dialog)
    t = table.queryTable()
    check(t.nRows == 100000, f"{t.nRows} rows")
    check(t.getAccessibleAt(99999, 0).name == "100000. entry99999.mp3", t.getAccessibleAt(99999, 0).name)
    app.key("End")
    wait_until(lambda: 99999 in table.queryTable().getSelectedRows(), 10, what="the caret on the last line")
    app.key("Delete")
    ctx.wait_for_speech(r"^1 removed$", timeout=20)
    wait_until(lambda: table.queryTable().nRows == 99999, 20, what="99 999 rows")
    wait_until(lambda: table.queryTable().getSelectedRows() == [99998], 10, what="the new last line selected")
    app.key("ctrl+a", "Delete")
    ctx.wait_for_speech(r"^99999 removed$", timeout=30)
    wait_until(lambda: table.queryTable().nRows == 0, 20, what="an empty list")


# ---- With the real Orca -----------------------------------------------------------------------

def list_focus(said, line):
    """Orca reads the list taking the focus: its name, its size, the caret line."""
    said.orca(r"^Playlist\.?$")
    said.orca(r"^table with \d+ rows? 1 column")
    said.orca("^" + re.escape(line) + r"\.?$")


@orca_scenario
def playlist_manager(ctx, orca):
    files = tones(ctx, ["first.ogg", "second.ogg", "third.ogg"])
    orca.start(*files)
    said = orca.open_dialog("ctrl+p", MANAGER)
    said.orca(r"Alt\+Up/Down: Move \| Delete: Remove \| Enter: Play")  # the hint, with the title
    list_focus(said, "1. first.ogg")
    orca.focus(orca.key("Tab"), Control("Save dot dot dot", "push button"))
    said = orca.key("Tab")
    said.orca(r"^Playlist\.?$")
    said.orca(r"^1\. first\.ogg\.?$")
    # Each line is read as the caret reaches it; a removal is spoken by the
    # program, and the line that takes its place is read.
    orca.key("Down").orca(r"^2\. second\.ogg\.?$")
    said = orca.key("Delete")
    said.program(r"^1 removed$")
    said.orca(r"^2\. third\.ogg\.?$")
    orca.key("alt+Up").orca(r"^1\. third\.ogg\.?$")
    orca.back_to_main(orca.key("Escape"))


@orca_scenario
def open_files_chooser(ctx, orca):
    song = ctx.tone("song.ogg", seconds=20)
    orca.start()
    said = orca.open_dialog("ctrl+o", "Open", role="file chooser")
    said.orca(r"^Files\.?$")  # the focus is in the chooser's list of files
    orca.back_to_main(orca.key("Escape"))
    # Chosen by typing its path: it plays.
    orca.key("ctrl+o").orca(r"^Files\.?$")
    orca.key("ctrl+l")
    subprocess.run(["xdotool", "type", "--delay", "20", song], check=True)
    orca.settle()
    said = orca.key("Return")
    said.orca(r"^Tavrolune - song\.ogg frame\.?$")  # the window, with the title of what plays
    said.orca(r"^Tavrolune panel\.?$")
    started = wait_until(lambda: ctx.records("starttrack"), 10, what="the chosen file to start")
    check(started[-1][2:] == [song], f"started {started}")


@orca_scenario
def add_folder_chooser(ctx, orca):
    album = os.path.join(ctx.media, "album")
    for sub in ("disc 1", "bonus"):  # no common start: the chooser completes neither
        os.makedirs(os.path.join(album, sub))
    ctx.tone("album/disc 1/a.ogg", seconds=20)
    ctx.tone("album/bonus/b.ogg", seconds=20)
    orca.start()
    said = orca.open_dialog("ctrl+shift+o", "Select folder to add to playlist", role="file chooser")
    said.orca(r"^Files\.?$")  # the focus is in the chooser's list of folders
    orca.back_to_main(orca.key("Escape"))
    # Chosen by typing its path: the program says how many files it found.
    orca.open_dialog("ctrl+shift+o", "Select folder to add to playlist", role="file chooser")
    orca.key("ctrl+l")
    subprocess.run(["xdotool", "type", "--delay", "20", album], check=True)
    orca.settle()
    orca.key("Return")  # opens the typed folder in the chooser
    orca.settle()
    said = orca.key("Return")  # chooses it
    said.program(r"^2 files loaded$")
    said.heard_in_full("2 files loaded")
