"""Recording (R) and the scheduler (Ctrl+S) in the real program: the Scheduler
dialog and the event dialog over AT-SPI and by keyboard, an event made in the
dialog firing on the program's own clock (run fast by TAVROLUNE_TEST_CLOCK)
and being announced, and recordings that stay playable however the program
ends: R again, closing the window, SIGTERM and kill -9."""
import array
import calendar
import os
import signal
import sqlite3
import subprocess
import sys
import time

from harness import Skip, check, dump, find, find_all, labelled_by, scenario, states, wait_until
from scenarios import exits_cleanly, status_text, wait_box, box_text
from scenarios_radio import FocusWatch, focus_window, tab_cycle


def open_scheduler(app):
    app.focus()
    app.key("ctrl+s")
    dialog = wait_until(lambda: find(app.accessible(), "dialog", "Scheduler"), 5, what="the Scheduler dialog")
    focus_window(app, "Scheduler")
    return dialog


def open_event_dialog(app, title="Add Scheduled Event"):
    dialog = wait_until(lambda: find(app.accessible(), "dialog", title), 5, what=f"the {title} dialog")
    focus_window(app, title)
    return dialog


def gone(app, title):
    wait_until(lambda: find(app.accessible(), "dialog", title) is None, 5, what=f"{title} to close")


def events_in_db(ctx):
    with sqlite3.connect(os.path.join(ctx.app_dir, "Tavrolune.db")) as db:
        return db.execute("SELECT name, action, source_type, source_path, scheduled_time, repeat_type, enabled, "
                          "last_run, duration, stop_action FROM scheduled_events ORDER BY id").fetchall()


def refused(app, text, title="Add Scheduled Event"):
    """OK was refused with a warning box saying text; Return closes the box."""
    box = wait_box(app, "Add Schedule")
    check(text in box_text(box), f"box says {box_text(box)}")
    app.key("Return")
    focus_window(app, title)


def list_lines(dialog):
    return [c.name for c in find_all(dialog, "table cell") if c.name]


EVENT_CONTROLS = ["Name", "Action", "Source", "File", "Browse...", "Year", "Month", "Day", "Hour", "Minute",
                  "Repeat", "Enabled", "Duration (minutes, 0 = no limit)", "Stop action", "OK", "Cancel"]


@scenario
def scheduler_dialog_controls_are_named_and_reachable(ctx):
    song = ctx.tone("song.ogg", seconds=30)
    app = ctx.start(song)
    app.window()
    watch = FocusWatch(ctx)
    try:
        dialog = open_scheduler(app)
        check(ctx.commands() == [108], f"commands {ctx.commands()}")
        label = "Scheduled events (Enter = toggle, Delete = remove, Escape = close)"
        watch.wait_name(label)
        names = [n for _, n in tab_cycle(app, watch)]
        for expected in (label, "Add...", "Edit...", "Close"):
            check(expected in names, f"Tab reaches {expected!r}: {names}")
        app.key("alt+e")
        ctx.wait_for_speech(r"^No schedule selected$")

        app.key("alt+a")
        event = open_event_dialog(app)
        watch.wait_name("Name")
        def file_text():
            field = [t for t in find_all(event, "text") if "File:" in labelled_by(t)]
            return field and field[0].queryText().getText(0, -1)
        try:
            wait_until(lambda: file_text() == song, 5, what="the playing file in the File field")
        except AssertionError:
            raise AssertionError(f"File holds {file_text()!r}:\n" + "\n".join(dump(event)))
        names = [n for _, n in tab_cycle(app, watch, limit=30)]
        for expected in EVENT_CONTROLS:
            check(expected in names, f"Tab reaches {expected!r}: {names}")
        # Every letter reaches its control.
        for letter, name in (("a", "Action"), ("s", "Source"), ("f", "File"), ("y", "Year"), ("m", "Month"),
                             ("d", "Day"), ("h", "Hour"), ("i", "Minute"), ("r", "Repeat"), ("e", "Enabled"),
                             ("u", "Duration (minutes, 0 = no limit)"), ("p", "Stop action"), ("n", "Name")):
            app.key(f"alt+{letter}")
            watch.wait_name(name)
        # OK without a name is refused with a box, and the name has the focus again.
        app.key("Return")
        refused(app, "Please enter a name.")
        watch.wait_name("Name")
        subprocess.run(["xdotool", "type", "--delay", "30", "Radio show"], check=True)
        # Radio as the source: the station list shows instead of the file; no favourites, no station.
        app.key("alt+s")
        watch.wait_name("Source")
        app.key("Down")
        station = wait_until(lambda: find(event, "label", "Radio station:"), 5, what="the station label")
        wait_until(lambda: "showing" in states(station), 5, what="the station list to show")
        check("showing" not in states(find(event, "label", "File:")), "the file is hidden for a station")
        app.key("alt+n")  # Return on a drop-down list opens it
        watch.wait_name("Name")
        app.key("Return")
        refused(app, "Please select a radio station.")
        app.key("Escape")
        gone(app, "Add Scheduled Event")
        check(events_in_db(ctx) == [], f"nothing saved: {events_in_db(ctx)}")
        focus_window(app, "Scheduler")
        app.key("Escape")
        gone(app, "Scheduler")
    finally:
        watch.stop()


# ---- Firing on the program's own clock ---------------------------------------------------------

CLOCK_START = calendar.timegm((2030, 6, 15, 10, 0, 0))
CLOCK_SPEED = 60          # a minute of the program's clock is a second


def clock_env():
    return {"TZ": "UTC", "TAVROLUNE_TEST_CLOCK": f"{CLOCK_START},{CLOCK_SPEED}"}


def spin_value(dialog, label):
    spin = next(s for s in find_all(dialog, "spin button") if label in labelled_by(s))
    return int(spin.queryValue().currentValue)


def type_text(text):
    subprocess.run(["xdotool", "type", "--delay", "30", text], check=True)


def spoken_index(ctx, pattern):
    import re
    rx = re.compile(pattern)
    return next((i for i, item in enumerate(ctx.speech()) if item and rx.search(item[1])), None)


@scenario
def an_event_made_in_the_dialog_fires_and_is_announced(ctx):
    song = ctx.tone("song.ogg", seconds=60)
    app = ctx.start(song, env=clock_env())
    app.window()
    dialog = open_scheduler(app)
    app.key("alt+a")
    event = open_event_dialog(app)
    # The dialog proposes an hour from now on the program's clock.
    hour, minute = spin_value(event, "Hour:"), spin_value(event, "Minute:")
    opened = CLOCK_START + (hour - 11) * 3600 + minute * 60
    check(hour == 11 and minute < 30, f"proposed {hour}:{minute:02d}")
    check((spin_value(event, "Year:"), spin_value(event, "Day:")) == (2030, 15),
          f"proposed {spin_value(event, 'Year:')}-{spin_value(event, 'Day:')}")
    type_text("Morning tone")
    # A few minutes after the dialog opened.
    target = minute + 6
    app.key("alt+h", "Down")
    app.key("alt+i", "ctrl+a")
    type_text(str(target))
    app.key("Tab")
    wait_until(lambda: spin_value(event, "Minute:") == target and spin_value(event, "Hour:") == 10, 5,
               what="the time 10:%02d" % target)
    app.key("alt+n", "Return")
    gone(app, "Add Scheduled Event")
    ctx.wait_for_speech(r"^Schedule added$")
    line = f"[On] Morning tone - Play @ 2030-06-15 10:{target:02d} (Once)"
    wait_until(lambda: list_lines(dialog) == [line], 5, what=f"the line {line!r} (have {list_lines(dialog)})")
    app.key("Escape")
    gone(app, "Scheduler")
    ctx.wait_for_speech(r"^Scheduled event: Morning tone$", timeout=30)
    fired = ctx.records("scheduled")
    check(len(fired) == 1, f"fired once: {fired}")
    scheduled, now = int(fired[0][2]), int(fired[0][3])
    check(scheduled == CLOCK_START + target * 60, f"scheduled {scheduled}")
    check(scheduled > opened, "the event lay ahead when it was made")
    check(scheduled <= now <= scheduled + 120, f"fired at {now}, due at {scheduled}: within the minute of checks")
    check(spoken_index(ctx, r"^Schedule added$") < spoken_index(ctx, r"^Scheduled event: Morning tone$"),
          f"in order: {ctx.speech()}")
    rows = events_in_db(ctx)
    check(len(rows) == 1 and rows[0][6] == 0 and rows[0][7] == now, f"the event is off and ran: {rows}")
    starts = ctx.records("starttrack")
    check(starts[-1] == ["starttrack", "0", song], f"the file plays again: {starts}")


EVENTS_TABLE = ("CREATE TABLE scheduled_events (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, "
                "action INTEGER NOT NULL, source_type INTEGER NOT NULL, source_path TEXT NOT NULL, "
                "radio_station_id INTEGER DEFAULT 0, scheduled_time INTEGER NOT NULL, repeat_type INTEGER DEFAULT 0, "
                "enabled INTEGER DEFAULT 1, last_run INTEGER DEFAULT 0, duration INTEGER DEFAULT 0, "
                "stop_action INTEGER DEFAULT 0)")


def decoded(path):
    """The file decoded by ffmpeg: (seconds, dominant frequency of the middle, peak); None when it cannot be read."""
    r = subprocess.run(["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-i", path, "-ac", "1", "-ar",
                        "44100", "-f", "f32le", "-"], capture_output=True)
    if not r.stdout:
        return None
    x = array.array("f", r.stdout[:len(r.stdout) // 4 * 4])
    mid = x[len(x) // 4: len(x) // 4 + 8192]
    crossings = sum(1 for a, b in zip(mid, mid[1:]) if a < 0 <= b)
    return len(x) / 44100, crossings * 44100 / max(1, len(mid)), max((abs(v) for v in x), default=0)


def finished(path, fmt):
    """The file was closed by the program: a WAV header that counts every byte, a
    FLAC stream header that knows the length."""
    with open(path, "rb") as f:
        data = f.read()
    if fmt == 0:
        return int.from_bytes(data[40:44], "little") == len(data) - 44
    if fmt == 3:
        return data[:4] == b"fLaC" and int.from_bytes(data[18:26], "big") & ((1 << 36) - 1) > 0
    return True


def recordings(folder):
    try:
        return sorted(os.path.join(folder, f) for f in os.listdir(folder))
    except FileNotFoundError:
        return []


@scenario
def a_scheduled_recording_runs_muted_for_its_duration(ctx):
    song = ctx.tone("show.ogg", seconds=60)
    with sqlite3.connect(os.path.join(ctx.app_dir, "Tavrolune.db")) as db:
        db.execute(EVENTS_TABLE)
        # Due two minutes after start, recording only, for three minutes, then stop both.
        db.execute("INSERT INTO scheduled_events (name, action, source_type, source_path, scheduled_time, "
                   "repeat_type, duration, stop_action) VALUES ('Night show', 1, 0, ?, ?, 1, 3, 0)",
                   (song, CLOCK_START + 120))
    app = ctx.start(env=clock_env())
    app.window()
    ctx.wait_for_speech(r"^Recording started, Scheduled event: Night show$|^Scheduled event: Night show$", timeout=30)
    check(spoken_index(ctx, r"Recording started") is not None, f"the recording started: {ctx.speech()}")
    check("REC" in status_text(app), f"status {status_text(app)!r}")
    ctx.wait_for_speech(r"Scheduled event ended$", timeout=30)
    wait_until(lambda: "REC" not in status_text(app), 5, what="REC to go")
    fired = ctx.records("scheduled")
    check(len(fired) == 1 and int(fired[0][2]) == CLOCK_START + 120, f"fired {fired}")
    # The next day's time, as a daily event.
    rows = events_in_db(ctx)
    check(rows[0][4] == CLOCK_START + 120 + 86400 and rows[0][6] == 1, f"next time {rows}")
    music = os.path.join(os.environ["HOME"], "Music")
    files = recordings(music)
    check(len(files) == 1 and files[0].endswith(".wav"), f"recorded {files}")
    seconds, hz, peak = decoded(files[0])
    # Three minutes of the fast clock are three seconds.
    check(2.0 < seconds < 5.0, f"{seconds:.2f} s recorded")
    check(abs(hz - 440) < 15 and peak > 0.05, f"the tone was recorded ({hz:.0f} Hz, peak {peak:.2f})")
    # The speakers heard nothing of it.
    samples = ctx.audio_samples() or []
    check(max((abs(v) for v in samples), default=0) == 0, "the output stayed silent")


# ---- Recordings that survive -------------------------------------------------------------------

def recording_settings(ctx, folder, fmt):
    ctx.write_settings(f"[Recording]\nPath={folder}\nFormat={fmt}\nBitrate=128\nTemplate=take\n")


@scenario
def r_records_what_is_heard_until_r_again(ctx):
    folder = os.path.join(ctx.dir, "recordings")
    recording_settings(ctx, folder, 1)
    song = ctx.tone("song.ogg", seconds=60)
    app = ctx.start(song)
    app.window()
    app.focus()
    app.key("r")
    ctx.wait_for_speech(r"^Recording started$")
    wait_until(lambda: "REC" in status_text(app), 5, what="REC in the status bar")
    time.sleep(2)
    app.key("r")
    ctx.wait_for_speech(r"^Recording stopped$")
    wait_until(lambda: "REC" not in status_text(app), 5, what="REC to go")
    check(ctx.commands()[-2:] == [820, 820], f"commands {ctx.commands()}")
    files = recordings(folder)
    check(files == [os.path.join(folder, "take.mp3")], f"recorded {files}")
    seconds, hz, peak = decoded(files[0])
    check(1.5 < seconds < 4, f"{seconds:.2f} s recorded")
    check(abs(hz - 440) < 15 and peak > 0.05, f"the tone ({hz:.0f} Hz, peak {peak:.2f})")


ENDINGS = [("close the window", 0), ("SIGTERM", 3), ("kill -9", 2), ("kill -9", 1), ("kill -9", 0),
           ("kill -9", 3)]


@scenario
def recordings_stay_playable_however_the_program_ends(ctx):
    song = ctx.tone("song.ogg", seconds=60)
    for i, (ending, fmt) in enumerate(ENDINGS):
        folder = os.path.join(ctx.dir, f"recordings{i}")
        recording_settings(ctx, folder, fmt)
        app = ctx.start(song)
        app.window()
        app.focus()
        app.key("r")
        wait_until(lambda: recordings(folder), 5, what="the recording file")
        time.sleep(2.5)
        if ending == "close the window":
            app.key("alt+F4")
            check(app.wait_exit(10) == 0, "exit code 0")
        elif ending == "SIGTERM":
            app.proc.send_signal(signal.SIGTERM)
            check(app.wait_exit(10) == 0, "SIGTERM ends the program the normal way")
        else:
            app.proc.kill()
            app.wait_exit(10)
        files = recordings(folder)
        check(len(files) == 1, f"{ending}, format {fmt}: {files}")
        result = decoded(files[0])
        check(result is not None, f"{ending}: {files[0]} cannot be read")
        seconds, hz, peak = result
        print(f"{ending}, format {fmt}: {seconds:.2f} s, {hz:.0f} Hz", file=sys.stderr)
        # Up to the last write, at most a second or so before the end.
        check(seconds > 1.0, f"{ending}, format {fmt}: only {seconds:.2f} s")
        check(abs(hz - 440) < 15 and peak > 0.05, f"{ending}, format {fmt}: the tone ({hz:.0f} Hz, peak {peak:.2f})")
        if ending != "kill -9":
            check(finished(files[0], fmt), f"{ending}: the recording was finished")


@scenario
def a_full_disk_ends_the_recording_and_says_so(ctx):
    folder = os.path.join(ctx.dir, "small-disk")
    os.makedirs(folder)
    mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=300k", "tmpfs", folder], capture_output=True)
    if mounted.returncode != 0:
        raise Skip("no tmpfs can be mounted here (the recording tests fill a disk with a file-size limit instead)")
    try:
        recording_settings(ctx, folder, 0)
        song = ctx.tone("song.ogg", seconds=60)
        app = ctx.start(song)
        app.window()
        app.focus()
        app.key("r")
        ctx.wait_for_speech(r"^Recording started$")
        # 300 kB hold under two seconds of CD-quality sound.
        ctx.wait_for_speech(r"^Recording stopped: disk full$", timeout=15)
        wait_until(lambda: "REC" not in status_text(app), 5, what="REC to go")
        check(app.running(), "the program runs on")
        app.key("1")
        wait_until(lambda: ctx.commands()[-1:] == [261], 5, what="the keys to work on")
        files = recordings(folder)
        check(len(files) == 1, f"recorded {files}")
        check(finished(files[0], 0), "the WAV header counts what fitted")
        seconds, hz, peak = decoded(files[0])
        check(1.0 < seconds < 2.0, f"{seconds:.2f} s fitted")
        check(abs(hz - 440) < 15 and peak > 0.05, f"the tone ({hz:.0f} Hz, peak {peak:.2f})")
        app.key("alt+F4")
        check(app.wait_exit(10) == 0, "a clean exit afterwards")
    finally:
        subprocess.run(["umount", "-l", folder], capture_output=True)


# ---- As Orca speaks them -----------------------------------------------------------------------

try:
    from screenreader import Control, orca_scenario
except ImportError:  # the Orca harness is not there: only the scenarios above
    orca_scenario = None

if orca_scenario:
    EVENTS = Control("Scheduled events (Enter = toggle, Delete = remove, Escape = close):", "")
    SCHEDULER_CONTROLS = [EVENTS, Control("Add dot dot dot", "push button"),
                          Control("Edit dot dot dot", "push button"), Control("Close", "push button")]
    EVENT_FIELDS = [Control("Name:", "text"), Control("Action:", "combo box"), Control("Source:", "combo box"),
                    Control("File:", "text"), Control("Browse dot dot dot", "push button"),
                    Control("Year:", "spin button"), Control("Month:", "combo box"), Control("Day:", "spin button"),
                    Control("Hour:", "spin button"), Control("Minute:", "spin button"),
                    Control("Repeat:", "combo box"), Control("Enabled", "check box"),
                    Control("Duration (minutes, 0 = no limit):", "spin button"), Control("Stop action:", "combo box"),
                    Control("OK", "push button"), Control("Cancel", "push button")]

    def with_values(fields, values):
        """The fields as Orca speaks them with a value after the label (spin buttons)."""
        return [Control(f"{c.name} {values[c.name]}", c.role) if c.name in values else c for c in fields]

    def one_event(ctx, song):
        with sqlite3.connect(os.path.join(ctx.app_dir, "Tavrolune.db")) as db:
            db.execute(EVENTS_TABLE)
            db.execute("INSERT INTO scheduled_events (name, action, source_type, source_path, scheduled_time, "
                       "repeat_type, duration) VALUES ('News', 2, 0, ?, ?, 1, 30)",
                       (song, calendar.timegm((2031, 3, 1, 7, 0, 0))))

    def open_with_one_event(ctx, orca):
        """The program with one event; Ctrl+S opens the Scheduler on its list."""
        one_event(ctx, ctx.tone("news.ogg"))
        orca.start(env={"TZ": "UTC"})
        said = orca.open_dialog("ctrl+s", "Scheduler")
        orca.focus(said, EVENTS)
        return said

    @orca_scenario
    def scheduler_dialog(ctx, orca):
        said = open_with_one_event(ctx, orca)
        said.orca(r"^table with 1 row")
        said.orca(r"^\[On\] News - Play\+Record @ 2031-03-01 07:00 \(Daily\) \[30 min\]\.?$")
        orca.tab_through(SCHEDULER_CONTROLS)
        # Enter switches the event off; the program says so, in full.
        said = orca.key("Return")
        said.program(r"^Disabled$")
        said.heard_in_full("Disabled")
        orca.back_to_main(orca.key("Escape"))
        check(ctx.commands() == [108], f"commands {ctx.commands()}")
        check(events_in_db(ctx)[0][6] == 0, "the event is off")

    @orca_scenario
    def event_dialog(ctx, orca):
        open_with_one_event(ctx, orca)
        # Edit: the event's values, the name read by its label and then selected.
        said = orca.open_dialog("alt+e", "Edit Scheduled Event")
        orca.focus(said, EVENT_FIELDS[0])
        said.orca(r"^News selected\.$")
        orca.tab_through(with_values(EVENT_FIELDS, {"Year:": 2031, "Day:": 1, "Hour:": 7, "Minute:": 0,
                                                    "Duration (minutes, 0 = no limit):": 30}))
        said = orca.key("Escape")
        said.orca(r"^Scheduler dialog\b")
        orca.focus(said, EVENTS)
        # Add: the same fields, an empty name.
        said = orca.open_dialog("alt+a", "Add Scheduled Event")
        orca.focus(said, EVENT_FIELDS[0])
        orca.tab_through(EVENT_FIELDS)
        # A radio station without any favourite: the list is reached and says why it
        # is empty; Enter on it (closed) presses OK, which says what is missing.
        for letter in "Morning":
            orca.key(letter if letter.islower() else f"shift+{letter.lower()}")
        orca.focus(orca.key("alt+s"), Control("Source:", "combo box"))
        orca.key("Down").orca(r"^Radio\.?$")
        said = orca.key("Tab")
        orca.focus(said, Control("Radio station:", "combo box"))
        said.orca(r"No favorite stations")
        said = orca.key("Return")
        said.orca(r"^(?:alert Add Schedule|Add Schedule alert)\b")
        said.orca(r"Please select a radio station\.")
        orca.focus(orca.key("Return"), Control("Radio station:", "combo box"))
        said = orca.key("Escape")
        orca.focus(said, EVENTS)
        orca.back_to_main(orca.key("Escape"))
        check(len(events_in_db(ctx)) == 1, "Escape saved nothing")
