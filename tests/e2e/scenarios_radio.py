"""Internet radio as a screen-reader user meets it: the Internet Radio dialog
(Ctrl+R) with its two tabs, a search against a local stand-in of the station
directory, playing a found station from a local stream server, an HLS station,
a search without a reachable directory, the Add Station dialog of Ctrl+D, and
the favourites' keys. The directories and the streams are local servers
(tests/support/web_server.py, hls.py and icy_server.py)."""
import contextlib
import math
import os
import socket
import sqlite3
import subprocess
import sys
import time

from harness import PYTHON, check, children, dump, find, find_all, labelled_by, scenario, states, wait_until

HERE = os.path.dirname(os.path.abspath(__file__))
SUPPORT = os.path.join(os.path.dirname(HERE), "support")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_port(port, timeout=15):
    def up():
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=0.5):
                return True
        except OSError:
            return False
    wait_until(up, timeout, interval=0.1, what=f"a server on port {port}")


class RadioServers:
    """The ICY stream server and the directory stand-ins, for one scenario."""

    def __init__(self, ctx, title_every=16384):
        self.procs = []
        song = ctx.tone("station.mp3", seconds=20)
        icy_port, web_port = free_port(), free_port()
        self.stream = f"http://127.0.0.1:{icy_port}/stream"
        self.log = os.path.join(ctx.dir, "directory-requests.log")
        self._start([PYTHON, os.path.join(SUPPORT, "icy_server.py"), "--port", str(icy_port), "--file", song,
                     "--title-every", str(title_every)], icy_port)
        self._start([PYTHON, os.path.join(SUPPORT, "web_server.py"), "--port", str(web_port), "--log", self.log,
                     "--icy", self.stream], web_port)
        base = f"http://127.0.0.1:{web_port}"
        self.base = base
        self.env = {"TAVROLUNE_RADIOBROWSER_URL": base, "TAVROLUNE_TUNEIN_URL": base, "TAVROLUNE_IHEART_URL": base,
                    "http_proxy": "", "HTTP_PROXY": "", "all_proxy": "", "ALL_PROXY": ""}

    def _start(self, argv, port):
        self.procs.append(subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        wait_port(port)

    def requests(self):
        try:
            with open(self.log) as f:
                return [line.split("\t")[0] for line in f.read().splitlines()]
        except FileNotFoundError:
            return []

    def stop(self):
        for p in self.procs:
            p.kill()
            p.wait()


def window_of(app, title, timeout=5):
    """The X window of one of the program's dialogs."""
    def search():
        r = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(app.pid), "--name",
                            f"^{title}$"], capture_output=True, text=True)
        return r.stdout.split()
    return wait_until(search, timeout, what=f"the window {title!r}")[0]


def focus_window(app, title):
    # Without a window manager a new dialog gets the keyboard only when asked.
    subprocess.run(["xdotool", "windowfocus", "--sync", window_of(app, title)], check=True, capture_output=True)
    time.sleep(0.2)


def open_radio_dialog(app):
    app.focus()
    app.key("ctrl+r")
    root = app.accessible()
    dialog = wait_until(lambda: find(root, "dialog", "Internet Radio"), 5, what="the Internet Radio dialog")
    focus_window(app, "Internet Radio")
    return dialog


FOCUS_LISTENER = r"""
import sys
import pyatspi

def name_of(a):
    if a.getRoleName() == "page tab list":  # the tabs: the one selected
        for t in a:
            if t is not None and t.getState().contains(pyatspi.STATE_SELECTED):
                return t.name
        return ""
    if a.name:
        return a.name
    for r in a.getRelationSet():
        if r.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            return r.getTarget(0).name.rstrip(":")
    return ""

def on_focus(event):
    try:
        if event.detail1:
            print(event.source.getRoleName() + "\t" + name_of(event.source), flush=True)
    except Exception:
        pass  # an object that is going away

pyatspi.Registry.registerEventListener(on_focus, "object:state-changed:focused")
print("ready", flush=True)
pyatspi.Registry.start()
"""


class FocusWatch:
    """What the focus events say, as a screen reader hears them: role and name
    (or label) of each newly focused object. Some parts of a control (the
    button inside a drop-down list) are seen only in these events."""

    def __init__(self, ctx):
        self.path = os.path.join(ctx.dir, "focus-events.txt")
        self.out = open(self.path, "w")
        self.proc = subprocess.Popen([PYTHON, "-c", FOCUS_LISTENER], stdout=self.out, stderr=subprocess.DEVNULL)
        wait_until(lambda: "ready" in self._lines()[:1], 10, what="the focus listener")
        time.sleep(0.5)

    def _lines(self):
        with open(self.path) as f:
            return f.read().splitlines()

    def events(self):
        return [tuple(line.split("\t", 1)) for line in self._lines()[1:] if "\t" in line]

    def last(self):
        events = self.events()
        return events[-1] if events else None

    def wait_name(self, name, timeout=5):
        return wait_until(lambda: self.last() and self.last()[1] == name, timeout,
                          what=f"the focus on {name!r} (it is on {self.last()})")

    def step(self, app, key):
        """Sends key and returns where the focus went."""
        before = len(self.events())
        app.key(key)
        wait_until(lambda: len(self.events()) > before, 5, what=f"a focus change after {key}")
        time.sleep(0.15)
        return self.last()

    def stop(self):
        self.proc.kill()
        self.proc.wait()
        self.out.close()


def page(dialog, name):
    return find(dialog, "page tab", name)


def show_search_tab(app, dialog):
    app.key("ctrl+Next")
    wait_until(lambda: "selected" in states(page(dialog, "Search")), 5, what="the Search tab")


def tab_cycle(app, watch, limit=20):
    """The controls Tab reaches, once round, as (role, name)."""
    seen = []
    for _ in range(limit):
        entry = watch.step(app, "Tab")
        if seen and entry == seen[0]:
            return seen
        seen.append(entry)
    return seen


def spoken_texts(ctx):
    return [t for item in ctx.speech() if item for _, t in [item]]


def start_with_servers(ctx, *args, settings=""):
    servers = RadioServers(ctx)
    if settings:
        ctx.write_settings(settings)
    app = ctx.start(*args, env=servers.env)
    app.window()
    return servers, app


@contextlib.contextmanager
def radio_dialog_session(ctx, settings=""):
    """The servers, the program, a focus watch and the open radio dialog."""
    servers, app = start_with_servers(ctx, settings=settings)
    watch = FocusWatch(ctx)
    try:
        yield servers, app, watch, open_radio_dialog(app)
    finally:
        watch.stop()
        servers.stop()


FAVORITES_TABLE = ("CREATE TABLE radio_favorites (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, "
                   "url TEXT NOT NULL, created INTEGER NOT NULL, sort_order INTEGER DEFAULT 0)")


def favourites_in_db(ctx):
    with sqlite3.connect(os.path.join(ctx.app_dir, "Tavrolune.db")) as db:
        return db.execute("SELECT name, url, sort_order FROM radio_favorites "
                          "ORDER BY sort_order, name COLLATE NOCASE").fetchall()


@scenario
def radio_dialog_controls_are_named_and_reachable(ctx):
    with radio_dialog_session(ctx) as (servers, app, watch, dialog):
        tabs = [t.name for t in find_all(dialog, "page tab")]
        check(tabs == ["Favorites", "Search"], f"tabs {tabs}")
        check(ctx.commands() == [107], f"commands {ctx.commands()}")
        watch.wait_name("Favorite stations")
        cycle = tab_cycle(app, watch)
        names = [n for _, n in cycle]
        for expected in ("Favorite stations", "Add...", "Import...", "Export...", "Close", "Favorites"):
            check(expected in names, f"Tab reaches {expected!r}: {cycle}")
        # Every letter of the Favorites tab.
        app.key("alt+v")
        watch.wait_name("Favorite stations")
        app.key("alt+e")
        ctx.wait_for_speech(r"^No favorites to export$")
        app.key("alt+a")
        station = wait_until(lambda: find(app.accessible(), "dialog", "Add Radio Station"), 5,
                             what="the Add Radio Station dialog")
        focus_window(app, "Add Radio Station")
        watch.wait_name("Station name")
        app.key("alt+u")
        watch.wait_name("Stream URL")
        buttons = [b.name for b in find_all(station, "push button")]
        check(buttons == ["OK", "Cancel"], f"station dialog buttons {buttons}")
        app.key("Escape")
        wait_until(lambda: find(app.accessible(), "dialog", "Add Radio Station") is None, 5, what="it to close")
        focus_window(app, "Internet Radio")
        app.key("alt+i")
        wait_until(lambda: find(app.accessible(), None, "Import"), 5, what="the Import file dialog")
        focus_window(app, "Import")
        app.key("Escape")
        wait_until(lambda: find(app.accessible(), None, "Import") is None, 5, what="the file dialog to close")

        # The Search tab: its controls, by Tab and by letter.
        focus_window(app, "Internet Radio")
        app.key("alt+v")
        watch.wait_name("Favorite stations")
        show_search_tab(app, dialog)
        cycle = tab_cycle(app, watch)
        names = [n for _, n in cycle]
        for expected in ("Source", "Keywords", "Search", "Country", "Stations", "Add to Favorites", "Close"):
            check(expected in names, f"Tab reaches {expected!r}: {cycle}")
        # The country is one stop: its text (the button beside it would be a second).
        check(names.count("Country") == 1, f"Tab stops on the country once: {cycle}")
        for letter, name in (("k", "Keywords"), ("n", "Country"), ("t", "Stations"), ("u", "Source")):
            app.key(f"alt+{letter}")
            watch.wait_name(name)
        # From the text, Alt+Down opens the list of countries; Escape closes it.
        app.key("alt+n")
        watch.wait_name("Country")
        app.key("alt+Down")
        wait_until(lambda: [w for w in children(app.accessible()) if w.getRoleName() == "window"
                            and "showing" in states(w)], 5, what="the list of countries")
        app.key("Escape")
        wait_until(lambda: not [w for w in children(app.accessible()) if w.getRoleName() == "window"
                                and "showing" in states(w)], 5, what="the list to close")
        app.key("alt+s")
        ctx.wait_for_speech(r"^Enter a search term$")
        app.key("alt+f")
        ctx.wait_for_speech(r"^Select a station first$")
        # The country belongs to Radio Browser only.
        country = find(dialog, "label", "Country:")
        check("showing" in states(country), "the country shows for Radio Browser")
        app.key("alt+u", "Down")
        wait_until(lambda: "showing" not in states(country), 5, what="the country to hide for TuneIn")
        app.key("alt+c")
        wait_until(lambda: find(app.accessible(), "dialog", "Internet Radio") is None, 5, what="the dialog to close")
        check(servers.requests()[:1] == ["GET /json/countries?hidebroken=true&order=stationcount&reverse=true"],
              f"the country list was asked for: {servers.requests()}")


@scenario
def radio_search_plays_a_station_and_its_title_is_spoken(ctx):
    with radio_dialog_session(ctx, settings="[Speech]\nTrackChange=1\n") as (servers, app, watch, dialog):
        show_search_tab(app, dialog)
        # The country list arrives from its worker.
        country = next(c for c in find_all(dialog, "combo box") if find(c, "text", "Country"))
        wait_until(lambda: len(find_all(country, "menu item")) > 1, 10, what="the country list")
        countries = [m.name for m in find_all(country, "menu item")]
        check(countries == ["(Any)", "Belgium", "France", "Germany"], f"countries {countries}")
        app.key("alt+k")
        subprocess.run(["xdotool", "type", "--delay", "30", "jazz"], check=True)
        app.key("Return")
        # A quick answer is spoken in one breath with "Searching".
        ctx.wait_for_speech(r"^Searching")
        ctx.wait_for_speech(r"(^|, )Found 2 stations$", timeout=15)
        results = find(dialog, "table", None)
        rows = wait_until(lambda: [c.name for c in find_all(dialog, "table cell") if c.name], 5,
                          what="the result lines")
        check(rows[:2] == ["Jazz Lounge (France) [128k]", "Jazz & Blues caf\u00e9 (Belgium) [64k]"], f"rows {rows}")
        watch.wait_name("Stations")
        check(results is not None, "the results list is there")
        check(any(r.startswith("GET /json/stations/search?limit=100&hidebroken=true&name=jazz")
                  for r in servers.requests()), f"requests {servers.requests()}")
        app.key("Return")
        started = wait_until(lambda: ctx.records("starttrack"), 15, what="the station to start")
        check(started == [["starttrack", "0", servers.stream + "?station=Jazz%20Lounge"]], f"started {started}")
        said = ctx.wait_for_speech(r"^Band (One|Two|Three) - Song (One|Two|Three)$", timeout=20)
        print(f"said {said!r}", file=sys.stderr)


def tone_level(ctx, start, seconds, hz):
    """The level (RMS) of the left channel between start and start + seconds of the
    output, and whether its zero crossings make a tone of hz; None while the output is
    not that long yet."""
    samples = ctx.audio_samples() or ()
    begin, n = int(start * 44100), int(seconds * 44100)
    left = samples[2 * begin:2 * (begin + n):2]
    if len(left) < n:
        return None
    rms = math.sqrt(sum(x * x for x in left) / n)
    crossings = sum(1 for a, b in zip(left, left[1:]) if (a < 0) != (b < 0))
    return rms, abs(crossings / 2 / seconds - hz) < hz * 0.05


@scenario
def hls_station_from_the_search_plays_on_and_its_title_is_spoken(ctx):
    """An HLS station (a master playlist, a live media playlist whose window moves
    on, segments of a 523 Hz tone) found in the directory plays as one stream: past
    its first segments, for half a minute, and the song its segments name is spoken."""
    with radio_dialog_session(ctx, settings="[Speech]\nTrackChange=1\n") as (servers, app, watch, dialog):
        show_search_tab(app, dialog)
        app.key("alt+k")
        subprocess.run(["xdotool", "type", "--delay", "30", "harbour"], check=True)
        app.key("Return")
        ctx.wait_for_speech(r"(^|, )Found 1 stations$", timeout=15)
        rows = wait_until(lambda: [c.name for c in find_all(dialog, "table cell") if c.name], 5,
                          what="the result line")
        check(rows == ["Harbour HLS (Norway) [96k]"], f"rows {rows}")
        watch.wait_name("Stations")
        app.key("Return")
        started = wait_until(lambda: ctx.records("starttrack"), 15, what="the station to start")
        check(started == [["starttrack", "0", servers.base + "/hls/master.m3u8"]], f"started {started}")
        ctx.wait_for_speech(r"^Harbour Lights - Evening Tide$", timeout=20)
        heard_from = (len(ctx.audio_samples() or ()) // 2) / 44100
        # Half a minute later the tone still plays: fifteen segments and more, each
        # fetched as the live playlist named it.
        for second in range(0, 32, 4):
            level = wait_until(lambda: tone_level(ctx, heard_from + second, 1.0, 523), 30,
                               what=f"{second + 1} s of output")
            check(level[0] > 0.02 and level[1], f"the station is heard {second} s in: {level}")
        segments = {r for r in servers.requests() if r.startswith("GET /hls/seg-")}
        check(len(segments) >= 15, f"the live playlist was followed: {sorted(segments)}")
        check(not any("/hls/seg-" in r[2] for r in ctx.records("starttrack")), "no segment was played as a station")
        check(ctx.commands() == [107], f"no track change: {ctx.commands()}")


@scenario
def an_offline_search_says_the_directory_could_not_be_reached(ctx):
    """No network: every directory is a closed port. The search says the directory
    could not be reached, and why, instead of "No stations found"."""
    closed = f"http://127.0.0.1:{free_port()}"
    app = ctx.start(env={"TAVROLUNE_RADIOBROWSER_URL": closed, "TAVROLUNE_TUNEIN_URL": closed,
                         "TAVROLUNE_IHEART_URL": closed, "http_proxy": "", "HTTP_PROXY": "", "all_proxy": "",
                         "ALL_PROXY": ""})
    app.window()
    dialog = open_radio_dialog(app)
    show_search_tab(app, dialog)
    app.key("alt+k")
    subprocess.run(["xdotool", "type", "--delay", "30", "jazz"], check=True)
    app.key("Return")
    ctx.wait_for_speech(r"(^|, )Could not reach the station directory: no connection could be made$", timeout=20)
    check("No stations found" not in spoken_texts(ctx), f"said {ctx.speech()}")
    # The other directories say the same.
    app.key("alt+u", "Down")
    wait_until(lambda: find(dialog, "combo box", "TuneIn"), 5, what="TuneIn chosen")
    app.key("alt+k")
    time.sleep(0.3)
    app.key("Return")
    unreachable = "Could not reach the station directory: no connection could be made"
    wait_until(lambda: sum(t.endswith(unreachable) for t in spoken_texts(ctx)) == 2, 20,
               what=f"the second answer (have {ctx.speech()})")
    check(app.running(), "the program runs on")


@scenario
def escape_ends_a_stalled_search(ctx):
    servers, app = start_with_servers(ctx)
    try:
        dialog = open_radio_dialog(app)
        show_search_tab(app, dialog)
        app.key("alt+k")
        subprocess.run(["xdotool", "type", "--delay", "30", "stall"], check=True)
        app.key("Return")
        ctx.wait_for_speech(r"^Searching$")
        wait_until(lambda: any("name=stall" in r for r in servers.requests()), 10, what="the search request")
        # The dialog takes no other input meanwhile, but Escape ends the wait and closes it.
        app.key("Escape")
        wait_until(lambda: find(app.accessible(), "dialog", "Internet Radio") is None, 10,
                   what="the dialog to close while the server stalls")
        check(app.running(), "the program runs on")
        check(not any(t in ("No stations found",) for t in spoken_texts(ctx)), f"nothing more said: {ctx.speech()}")
        app.focus()
        app.key("1")
        wait_until(lambda: ctx.commands()[-1:] == [261], 5, what="the main window's keys again")
    finally:
        servers.stop()


@scenario
def ctrl_d_adds_the_playing_stream_to_the_favourites(ctx):
    servers = RadioServers(ctx)
    try:
        app = ctx.start(env=servers.env)
        app.window()
        app.focus()
        app.key("ctrl+d")
        ctx.wait_for_speech(r"^No stream playing$")
        app.key("ctrl+u")
        wait_until(lambda: find(app.accessible(), "dialog", "Open URL"), 5, what="the Open URL dialog")
        focus_window(app, "Open URL")
        subprocess.run(["xdotool", "type", "--delay", "20", servers.stream], check=True)
        app.key("Return")
        wait_until(lambda: ctx.records("starttrack"), 10, what="the stream to start")
        app.focus()
        app.key("ctrl+d")
        station = wait_until(lambda: find(app.accessible(), "dialog", "Add Radio Station"), 5,
                             what="the Add Radio Station dialog")
        url_field = [t for t in find_all(station, "text") if "Stream URL:" in labelled_by(t)]
        check(url_field and url_field[0].queryText().getText(0, -1) == servers.stream,
              "the playing address is filled in:\n" + "\n".join(dump(station)))
        focus_window(app, "Add Radio Station")
        # OK with an empty name is refused with a box.
        app.key("Return")
        box = wait_until(lambda: next((a for a in children(app.accessible()) if a.name == "Add Station"), None), 5,
                         what="the warning box")
        texts = [a.name for a in find_all(box, "label")]
        check("Please enter a station name." in texts, f"box says {texts}")
        find(box, "push button", "OK").queryAction().doAction(0)
        focus_window(app, "Add Radio Station")
        subprocess.run(["xdotool", "type", "--delay", "30", "Local Test Radio"], check=True)
        app.key("Return")
        ctx.wait_for_speech(r"^Station added$")
        check(favourites_in_db(ctx) == [("Local Test Radio", servers.stream, 0)], f"kept {favourites_in_db(ctx)}")
        app.focus()
        app.key("ctrl+d")
        ctx.wait_for_speech(r"^Stream already in favorites$")
    finally:
        servers.stop()


@scenario
def favourites_keys_play_move_edit_and_remove(ctx):
    with sqlite3.connect(os.path.join(ctx.app_dir, "Tavrolune.db")) as db:
        db.execute(FAVORITES_TABLE)
        for name in ("Alpha", "Bravo", "Charlie"):
            db.execute("INSERT INTO radio_favorites (name, url, created) VALUES (?, ?, 0)",
                       (name, f"http://127.0.0.1:9/{name.lower()}"))
    app = ctx.start()
    app.window()
    watch = FocusWatch(ctx)
    dialog = open_radio_dialog(app)
    rows = [c.name for c in find_all(dialog, "table cell") if c.name]
    check(rows == ["Alpha", "Bravo", "Charlie"], f"rows {rows}")
    watch.wait_name("Favorite stations")
    app.key("ctrl+Up")  # on the first line: nothing, nothing said
    app.key("ctrl+Down")
    ctx.wait_for_speech(r"^Alpha moved below Bravo$")
    check([s for s in spoken_texts(ctx) if "moved" in s] == ["Alpha moved below Bravo"], f"said {ctx.speech()}")
    check([n for n, _, _ in favourites_in_db(ctx)] == ["Bravo", "Alpha", "Charlie"], f"kept {favourites_in_db(ctx)}")
    app.key("ctrl+Up")
    ctx.wait_for_speech(r"^Alpha moved to top$")
    app.key("ctrl+c")
    ctx.wait_for_speech(r"^URL copied$")
    app.key("F2")
    edit = wait_until(lambda: find(app.accessible(), "dialog", "Edit Station"), 5, what="the Edit Station dialog")
    focus_window(app, "Edit Station")
    subprocess.run(["xdotool", "type", "--delay", "30", "Alpha Two"], check=True)  # replaces the selected name
    app.key("Return")
    ctx.wait_for_speech(r"^Station updated$")
    check(edit is not None and favourites_in_db(ctx)[0][0] == "Alpha Two", f"kept {favourites_in_db(ctx)}")
    focus_window(app, "Internet Radio")
    watch.wait_name("Favorite stations")
    app.key("Down", "Delete")
    ctx.wait_for_speech(r"^Station removed$")
    check([n for n, _, _ in favourites_in_db(ctx)] == ["Alpha Two", "Charlie"], f"kept {favourites_in_db(ctx)}")
    app.key("Up", "Return")
    started = wait_until(lambda: ctx.records("starttrack"), 10, what="the favourite to start")
    check(started[0][2] == "http://127.0.0.1:9/alpha", f"started {started}")

@scenario
def a_big_favourites_import_speaks_at_once_and_skips_bad_addresses(ctx):
    lines = ["#EXTM3U"]
    for i in range(10000):
        lines += [f"#EXTINF:-1,Station {i}", f"http://127.0.0.1:9/station{i}"]
    # Addresses with a terminal escape or a bell are not kept.
    lines += ["#EXTINF:-1,Escape", "http://127.0.0.1:9/\x1b[2Jclear", "#EXTINF:-1,Bell", "http://127.0.0.1:9/bell\x07"]
    big = os.path.join(ctx.dir, "big.m3u")
    with open(big, "w") as f:
        f.write("\n".join(lines) + "\n")
    app = ctx.start()
    app.window()
    dialog = open_radio_dialog(app)
    app.key("alt+i")
    wait_until(lambda: find(app.accessible(), None, "Import"), 5, what="the Import file dialog")
    focus_window(app, "Import")
    app.key("ctrl+l")
    time.sleep(0.3)
    subprocess.run(["xdotool", "type", "--delay", "25", big], check=True)
    app.key("Return")
    ctx.wait_for_speech(r"^Importing stations$", timeout=5)
    ctx.wait_for_speech(r"^Imported 10000 stations$", timeout=60)
    kept = favourites_in_db(ctx)
    check(len(kept) == 10000 and not any("\x1b" in u or "\x07" in u for _, u, _ in kept), f"{len(kept)} kept")
    table = find(dialog, "table")
    wait_until(lambda: table.queryTable().nRows == 10000, 20, what="the list to show the 10000 stations")


def stream_menu(app):
    return wait_until(lambda: next((m for m in find_all(app.accessible(), "menu")
                                    if [i.name for i in find_all(m, "menu item")] == ["Shoutcast", "HLS"]
                                    and "showing" in states(m)), None), 10, what="the stream menu")


@scenario
def a_station_with_several_streams_offers_a_menu(ctx):
    with radio_dialog_session(ctx) as (servers, app, watch, dialog):
        show_search_tab(app, dialog)
        app.key("alt+u", "Down", "Down")  # iHeartRadio
        wait_until(lambda: find(dialog, "combo box", "iHeartRadio"), 5, what="iHeartRadio chosen")
        app.key("alt+k")
        subprocess.run(["xdotool", "type", "--delay", "30", "news"], check=True)
        app.key("Return")
        ctx.wait_for_speech(r"(^|, )Found 5 stations$", timeout=15)
        watch.wait_name("Stations")
        # Two streams: a menu; dismissing it plays nothing and says nothing.
        app.key("Down", "Return")
        menu = stream_menu(app)
        app.key("Escape")
        wait_until(lambda: "showing" not in states(menu), 5, what="the menu to close")
        time.sleep(0.5)
        check(ctx.records("starttrack") == [], f"nothing started: {ctx.records('starttrack')}")
        check(not any("Could not" in t for t in spoken_texts(ctx)), f"nothing said: {ctx.speech()}")
        # Chosen from the menu: that stream plays.
        focus_window(app, "Internet Radio")
        watch.wait_name("Stations")
        app.key("Return")
        stream_menu(app)
        app.key("Down", "Down", "Return")
        started = wait_until(lambda: ctx.records("starttrack"), 10, what="the chosen stream to start")
        check(started == [["starttrack", "0", servers.stream + "?station=KABC%20hls"]], f"started {started}")
        # One stream: it plays without a menu.
        focus_window(app, "Internet Radio")
        app.key("Up", "Return")
        wait_until(lambda: len(ctx.records("starttrack")) == 2, 10, what="the single stream to start")
        check(ctx.records("starttrack")[1] == ["starttrack", "0", servers.stream + "?station=WXYZ"],
              f"started {ctx.records('starttrack')}")


# ---- With the real Orca ------------------------------------------------------------------------

def add_favourites(ctx, names):
    with sqlite3.connect(os.path.join(ctx.app_dir, "Tavrolune.db")) as db:
        db.execute(FAVORITES_TABLE)
        for name in names:
            db.execute("INSERT INTO radio_favorites (name, url, created) VALUES (?, ?, 0)",
                       (name, f"http://127.0.0.1:9/{name.lower()}"))


try:
    from screenreader import ORCA, Control, orca_scenario
except ImportError:  # the Orca harness is not there: only the scenarios above
    orca_scenario = None

if orca_scenario:
    OK = Control("OK", "push button")
    CANCEL = Control("Cancel", "push button")
    STATION_FIELDS = [Control("Station name:", "text"), Control("Stream URL:", "text"), OK, CANCEL]

    @orca_scenario
    def radio_dialog(ctx, orca):
        add_favourites(ctx, ["Alpha"])
        orca.start()
        said = orca.open_dialog("ctrl+r", "Internet Radio")
        # The list's keys, once, with the dialog (not on every move).
        said.orca(r"Enter = play, Delete = remove, Escape = close")
        said.orca(r"^Favorites page tab\.$")
        favourites = Control("Favorite stations:", "")
        orca.focus(said, favourites)
        said.orca(r"^table with 1 row")
        said.orca(r"^Alpha\.$")
        orca.tab_through([favourites, Control("Add dot dot dot", "push button"),
                          Control("Import dot dot dot", "push button"), Control("Export dot dot dot", "push button"),
                          Control("Close", "push button"), Control("Favorites", "page tab")])
        # The other tab, from any control.
        said = orca.key("ctrl+Tab")
        said.orca(r"^Search page tab\.$")
        source = Control("Source:", "combo box")
        orca.focus(said, source)
        said.orca(r"^RadioBrowser\.$")
        country = Control("Country", "editable combo box")
        # The country is one stop (its text), read once.
        orca.tab_through([source, Control("Keywords:", "text"), Control("Search", "push button"), country,
                          Control("Stations:", ""), Control("Add to Favorites", "push button"),
                          Control("Close", "push button"), Control("Search", "page tab")])
        said = orca.key("ctrl+shift+Tab")
        said.orca(r"^Favorites page tab\.$")
        orca.focus(said, favourites)
        said = orca.key("ctrl+Tab")
        said.orca(r"^Search page tab\.$")
        orca.focus(said, source)
        said = orca.key("ctrl+shift+Tab")
        said.orca(r"^Favorites page tab\.$")
        orca.focus(said, favourites)
        # F2 edits the station: both fields read by their labels, then the text.
        said = orca.open_dialog("F2", "Edit Station")
        orca.focus(said, STATION_FIELDS[0])
        said.orca(r"^Alpha selected\.$")
        orca.tab_through(STATION_FIELDS)
        said = orca.key("Escape")
        said.orca(r"^Internet Radio dialog\b")
        orca.focus(said, favourites)
        orca.back_to_main(orca.key("Escape"))
        check(ctx.commands() == [107], f"commands {ctx.commands()}")

    @orca_scenario
    def add_station_dialog(ctx, orca):
        servers = RadioServers(ctx, title_every=1 << 30)  # one title: the window title stays
        try:
            orca.start(env=servers.env)
            # From the radio dialog, with nothing playing: the empty address field reads
            # its example.
            orca.open_dialog("ctrl+r", "Internet Radio")
            said = orca.open_dialog("alt+a", "Add Radio Station")
            orca.focus(said, STATION_FIELDS[0])
            said = orca.key("Tab")
            orca.focus(said, STATION_FIELDS[1])
            said.orca(r"^Example: http://stream\.example\.com:8000/live")
            orca.settle()
            check(len([t for t in said.texts(ORCA) if t.startswith("Example:")]) == 1, f"said {said.texts(ORCA)}")
            orca.key("Escape").orca(r"^Internet Radio dialog\b")
            orca.back_to_main(orca.key("Escape"))
            orca.key("ctrl+d").program(r"^No stream playing$")
            orca.open_dialog("ctrl+u", "Open URL")
            subprocess.run(["xdotool", "type", "--delay", "20", servers.stream], check=True)
            orca.key("Return")
            wait_until(lambda: ctx.records("starttrack"), 10, what="the stream to start")
            orca.settle()  # the new window title is read
            said = orca.dialog("ctrl+d", "Add Radio Station", STATION_FIELDS)
            check(ctx.records("starttrack") == [["starttrack", "0", servers.stream]], "the stream plays on")
            check(not os.path.exists(os.path.join(ctx.app_dir, "Tavrolune.db")) or favourites_in_db(ctx) == [],
                  "Escape adds nothing")
        finally:
            servers.stop()


def open_url(app, url):
    app.focus()
    app.key("ctrl+u")
    wait_until(lambda: find(app.accessible(), "dialog", "Open URL"), 5, what="the Open URL dialog")
    focus_window(app, "Open URL")
    subprocess.run(["xdotool", "type", "--delay", "20", url], check=True)
    app.key("Return")


def playing(ctx):
    return any(len(r) > 5 and r[5].startswith("Playing") for r in ctx.records("status"))


def playing_now(ctx):
    rows = ctx.records("status")
    return bool(rows) and len(rows[-1]) > 5 and rows[-1][5].startswith("Playing")


@scenario
def a_slow_station_says_connecting_and_the_window_keeps_answering(ctx):
    """A station that takes seconds to answer: "Connecting…" is said, the
    screen reader can still read the window meanwhile, and the stream plays
    when it comes; Space reconnects the same way, and Escape ends a wait
    quietly."""
    delay = 4.0
    song = ctx.tone("slow.mp3", seconds=20)
    port = free_port()
    server = subprocess.Popen([PYTHON, os.path.join(SUPPORT, "icy_server.py"), "--port", str(port), "--file", song,
                               "--delay", str(delay)], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    url = f"http://127.0.0.1:{port}/stream"
    try:
        wait_port(port)
        app = ctx.start(env={"http_proxy": "", "HTTP_PROXY": "", "all_proxy": "", "ALL_PROXY": ""})
        app.window()
        open_url(app, url)
        sent = time.monotonic()
        ctx.wait_for_speech(r"^Connecting…$", timeout=delay - 1)
        # Reading the window over AT-SPI needs the UI thread: it answers
        # before the server does.
        bar = find(app.accessible(), "status bar")
        check(bar is not None and time.monotonic() - sent < delay - 0.5,
              f"the status bar was read {time.monotonic() - sent:.1f} s after Return")
        check(not playing(ctx), "nothing plays before the server answers")
        wait_until(lambda: playing(ctx), 20, what="the stream to play")
        check(not any("Could not" in t for _, t in filter(None, ctx.speech())), f"no error said: {ctx.speech()}")

        # Space stops a station and Space again reconnects, through the same
        # wait; the second time Escape ends it: the stream stays stopped,
        # nothing is reported, and the program takes keys again.
        for escape in (False, True):
            app.focus()
            app.key("space")
            wait_until(lambda: not playing_now(ctx), 5, what="the station to stop")
            said = len(ctx.speech())
            app.key("space")
            wait_until(lambda: any(i and i[1] == "Connecting…" for i in ctx.speech()[said:]), delay - 1,
                       what="Connecting… said on reconnecting")
            if not escape:
                wait_until(lambda: playing_now(ctx), 20, what="the station to play again")
                continue
            app.key("Escape")
            time.sleep(delay + 1)
            after = [i[1] for i in ctx.speech()[said:] if i]
            check(after == ["Connecting…"], f"nothing but Connecting… said: {after}")
            check(not playing_now(ctx), f"nothing plays: {ctx.records('status')[-1]}")
        app.key("1")
        ctx.wait_for_speech(r"^Nothing playing$")
    finally:
        server.kill()
        server.wait()
