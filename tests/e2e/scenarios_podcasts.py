"""Podcasts as a screen-reader user meets them: the Podcasts dialog (Ctrl+Shift+P)
with its two tabs, subscribing to a feed of a local server, the episode notes,
playing an episode at a faster tempo, downloading it, the search, the OPML files
and the keys of the subscription list. The feed, the episodes and the search
service are local servers (tests/support/web_server.py with feeds.py)."""
import contextlib
import os
import sqlite3
import subprocess
import time
from xml.sax.saxutils import escape, quoteattr

from harness import PYTHON, check, children, find, find_all, labelled_by, scenario, states, wait_until
from scenarios_radio import FocusWatch, focus_window, free_port, page, spoken_texts, tab_cycle, wait_port

HERE = os.path.dirname(os.path.abspath(__file__))
SUPPORT = os.path.join(os.path.dirname(HERE), "support")

SUBSCRIPTIONS_TABLE = ("CREATE TABLE podcast_subscriptions (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                       "name TEXT NOT NULL, feed_url TEXT NOT NULL UNIQUE, image_url TEXT, "
                       "last_updated INTEGER NOT NULL, sort_order INTEGER DEFAULT 0)")

FIRST_NOTES = ("<p>Welcome to the <b>first</b> episode &amp; thanks for listening.</p>"
               "<p>Second paragraph.<br>With a break.</p>")
FIRST_PREVIEW = "Welcome to the first episode & thanks for listening.\n\nSecond paragraph.\nWith a break."


class PodcastServer:
    """web_server.py serving the media folder: the feed, its episodes and the search answer."""

    def __init__(self, ctx, episode_seconds=3.0):
        self.ctx = ctx
        port = free_port()
        self.base = f"http://127.0.0.1:{port}"
        self.log = os.path.join(ctx.dir, "podcast-requests.log")
        self.episode = ctx.tone("first.mp3", seconds=episode_seconds, hz=440)
        ctx.tone("second.mp3", seconds=2.0, hz=660)
        self.feed_url = self.base + "/file/feed.xml"
        self.write_feed("feed.xml", "Local Test Podcast", [
            ("First Episode", FIRST_NOTES, "first.mp3", "Mon, 01 Jan 2024 10:00:00 +0000"),
            ("Second Episode", "Only the second.", "second.mp3", "Tue, 02 Jan 2024 10:00:00 +0000"),
        ])
        with open(os.path.join(ctx.media, "search.json"), "w") as f:
            f.write('{"resultCount":1,"results":[{"collectionName":"Local Test Podcast",'
                    '"artistName":"Test Artist","feedUrl":"BASE/file/feed.xml"}]}')
        self.proc = subprocess.Popen([PYTHON, os.path.join(SUPPORT, "web_server.py"), "--port", str(port),
                                      "--log", self.log, "--files", ctx.media],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_port(port)
        self.env = {"TAVROLUNE_ITUNES_URL": self.base, "http_proxy": "", "HTTP_PROXY": "", "all_proxy": "",
                    "ALL_PROXY": ""}

    def write_feed(self, name, title, episodes):
        items = "".join(
            f"<item><title>{escape(t)}</title><description>{escape(notes)}</description>"
            f"<pubDate>{date}</pubDate><enclosure url={quoteattr(self.base + '/file/' + f)} type=\"audio/mpeg\"/>"
            f"</item>" for t, notes, f, date in episodes)
        with open(os.path.join(self.ctx.media, name), "w") as out:
            out.write(f'<?xml version="1.0" encoding="UTF-8"?><rss version="2.0"><channel>'
                      f"<title>{escape(title)}</title>{items}</channel></rss>")

    def requests(self):
        try:
            with open(self.log) as f:
                return [line.split("\t")[0] for line in f.read().splitlines()]
        except FileNotFoundError:
            return []

    def stop(self):
        self.proc.kill()
        self.proc.wait()


def subscribe_in_db(ctx, rows):
    """Subscriptions written before the program starts: (name, feed url)."""
    with sqlite3.connect(os.path.join(ctx.app_dir, "Tavrolune.db")) as db:
        db.execute(SUBSCRIPTIONS_TABLE)
        for name, url in rows:
            db.execute("INSERT INTO podcast_subscriptions (name, feed_url, image_url, last_updated) "
                       "VALUES (?, ?, '', 0)", (name, url))


def subscriptions_in_db(ctx):
    with sqlite3.connect(os.path.join(ctx.app_dir, "Tavrolune.db")) as db:
        return db.execute("SELECT name, feed_url FROM podcast_subscriptions "
                          "ORDER BY sort_order, name COLLATE NOCASE").fetchall()


def open_podcasts(app):
    app.focus()
    app.key("ctrl+shift+p")
    dialog = wait_until(lambda: find(app.accessible(), "dialog", "Podcasts"), 5, what="the Podcasts dialog")
    focus_window(app, "Podcasts")
    return dialog


@contextlib.contextmanager
def podcasts_session(ctx, settings="", rows=None, watch=True):
    """The local server, the program, a focus watch and the open Podcasts dialog.
    rows(server): the subscriptions the database holds at the start."""
    server = PodcastServer(ctx)
    watcher = None
    try:
        if rows:
            subscribe_in_db(ctx, rows(server))
        if settings:
            ctx.write_settings(settings)
        app = ctx.start(env=server.env)
        app.window()
        watcher = FocusWatch(ctx) if watch else None
        yield server, app, watcher, open_podcasts(app)
    finally:
        if watcher:
            watcher.stop()
        server.stop()


def show_tab(app, dialog, name):
    app.key("ctrl+Next")
    wait_until(lambda: "selected" in states(page(dialog, name)), 5, what=f"the {name} tab")


def preview_text(dialog):
    """The notes box: its text and where its caret is."""
    box = next(t for t in find_all(dialog, "text") if "Description:" in labelled_by(t))
    text = box.queryText()
    return text.getText(0, -1), text.caretOffset


def list_rows(dialog, label):
    """The lines of the list the label names."""
    table = next(t for t in find_all(dialog, "table") if label in labelled_by(t) or t.name == label.rstrip(":"))
    return [c.name for c in find_all(table, "table cell") if c.name]


def type_text(text):
    """Types into the focused field, once it has selected its text (just after the focus
    came), so that nothing typed is selected and typed over."""
    time.sleep(0.3)
    subprocess.run(["xdotool", "type", "--delay", "25", text], check=True)


def heard_seconds(ctx, rate=44100, channels=2, threshold=0.02):
    """How long the output was audible: from its first to its last loud frame."""
    samples = ctx.audio_samples() or ()
    loud = [i // channels for i in range(0, len(samples) - channels + 1, channels) if abs(samples[i]) > threshold]
    return (loud[-1] - loud[0]) / rate if loud else 0.0


def downloads_folder(ctx):
    return os.path.join(os.environ["HOME"], "Downloads")


@scenario
def podcasts_dialog_controls_are_named_and_reachable(ctx):
    subscribe_in_db(ctx, [("Alpha Cast", "http://127.0.0.1:9/alpha.xml")])
    app = ctx.start()
    app.window()
    watch = FocusWatch(ctx)
    try:
        dialog = open_podcasts(app)
        check(ctx.commands() == [940], f"commands {ctx.commands()}")
        tabs = [t.name for t in find_all(dialog, "page tab")]
        check(tabs == ["Subscriptions", "Search"], f"tabs {tabs}")
        watch.wait_name("Subscriptions")
        cycle = tab_cycle(app, watch)
        names = [n for _, n in cycle]
        for expected in ("Subscriptions", "Episodes", "Description", "Download", "Download All", "Export OPML...",
                         "Refresh", "Cancel Downloads", "Close"):
            check(expected in names, f"Tab reaches {expected!r}: {cycle}")
        for letter, name in (("e", "Episodes"), ("p", "Description"), ("s", "Subscriptions")):
            app.key(f"alt+{letter}")
            watch.wait_name(name)
        app.key("alt+d")
        ctx.wait_for_speech(r"^No episode selected$")
        app.key("alt+a")
        ctx.wait_for_speech(r"^No episodes loaded$")
        app.key("alt+w")
        ctx.wait_for_speech(r"^No downloads running$")
        for button in ("Download", "Download All", "Export OPML...", "Refresh", "Cancel Downloads", "Close"):
            check(find(dialog, "push button", button) is not None, f"button {button}")
        hint = find(dialog, "label", "Enter = load/play, Delete = unsubscribe, F5 = refresh, Escape = close")
        check(hint is not None, "the keys are written under the lists")

        show_tab(app, dialog, "Search")
        watch.wait_name("Search iTunes")
        cycle = tab_cycle(app, watch)
        names = [n for _, n in cycle]
        for expected in ("Search iTunes", "Search", "Results", "Subscribe", "Import OPML...", "Add URL...", "Close"):
            check(expected in names, f"Tab reaches {expected!r}: {cycle}")
        app.key("alt+u")
        ctx.wait_for_speech(r"^Select a podcast first$")
        for letter, name in (("r", "Results"), ("t", "Search iTunes")):
            app.key(f"alt+{letter}")
            watch.wait_name(name)
        app.key("ctrl+Prior")
        wait_until(lambda: "selected" in states(page(dialog, "Subscriptions")), 5, what="the first tab again")
        watch.wait_name("Subscriptions")
        app.key("Escape")
        wait_until(lambda: find(app.accessible(), "dialog", "Podcasts") is None, 5, what="the dialog to close")
        app.focus()
        app.key("1")
        wait_until(lambda: ctx.commands()[-1:] == [261], 5, what="the main window's keys again")
    finally:
        watch.stop()


@scenario
def subscribe_read_notes_play_faster_and_download(ctx):
    with podcasts_session(ctx, settings="[Playback]\nTempo=50\n") as (server, app, watch, dialog):
        show_tab(app, dialog, "Search")
        app.key("alt+a")
        add = wait_until(lambda: find(app.accessible(), "dialog", "Add Podcast"), 5, what="the Add Podcast dialog")
        focus_window(app, "Add Podcast")
        watch.wait_name("Feed URL")
        fields = [labelled_by(t) for t in find_all(add, "text") + find_all(add, "password text")]
        check(["Feed URL:"] in fields and ["User name:"] in fields and ["Password:"] in fields, f"fields {fields}")
        type_text(server.feed_url)
        app.key("Return")
        ctx.wait_for_speech(r"^Fetching feed")
        ctx.wait_for_speech(r"(^|, )Podcast added$", timeout=15)
        check(subscriptions_in_db(ctx) == [("Local Test Podcast", server.feed_url)], f"kept {subscriptions_in_db(ctx)}")

        focus_window(app, "Podcasts")
        show_tab(app, dialog, "Subscriptions")
        check(list_rows(dialog, "Subscriptions:") == ["Local Test Podcast"], f"rows {list_rows(dialog, 'Subscriptions:')}")
        app.key("alt+s")
        watch.wait_name("Subscriptions")
        app.key("Return")
        ctx.wait_for_speech(r"^Loading episodes")
        ctx.wait_for_speech(r"(^|, )2 episodes$", timeout=15)
        watch.wait_name("Episodes")
        rows = list_rows(dialog, "Episodes:")
        check(rows == ["First Episode (01 Jan 2024) - Welcome to the first episode & thanks for listening. "
                       "Second paragraph. With a break.",
                       "Second Episode (02 Jan 2024) - Only the second."], f"episode lines {rows}")
        # The notes of the episode under the caret, read from the top.
        wait_until(lambda: preview_text(dialog)[0] == FIRST_PREVIEW, 5,
                   what=f"the first episode's notes (have {preview_text(dialog)})")
        check(preview_text(dialog)[1] == 0, f"caret at the top: {preview_text(dialog)}")
        app.key("Down")
        wait_until(lambda: preview_text(dialog)[0] == "Only the second.", 5, what="the second episode's notes")
        app.key("alt+p")
        watch.wait_name("Description")
        time.sleep(0.3)
        check(preview_text(dialog)[1] == 0, f"caret at the top after the focus came: {preview_text(dialog)}")
        app.key("alt+e")
        watch.wait_name("Episodes")
        app.key("Up")
        wait_until(lambda: preview_text(dialog)[0] == FIRST_PREVIEW, 5, what="the first notes again")

        # Enter plays the selected episode, at the tempo the settings hold.
        app.key("Return")
        started = wait_until(lambda: ctx.records("starttrack"), 15, what="the episode to start")
        check(started == [["starttrack", "0", server.base + "/file/first.mp3"]], f"started {started}")
        ctx.wait_for_speech(r"(^|, )Playing$")
        # A 3-second episode at +50 % is heard for 2 seconds.
        wait_until(lambda: heard_seconds(ctx) > 1.0, 20, interval=0.3, what="the episode to be heard")
        time.sleep(3.0)
        heard = heard_seconds(ctx)
        check(1.8 < heard < 2.3, f"heard {heard:.2f} s of a 3 s episode at tempo +50 %")

        # Download: into the XDG download folder, under the episode's title.
        app.key("alt+d")
        ctx.wait_for_speech(r"(^|, )Downloading$")
        ctx.wait_for_speech(r"(^|, )Download complete$", timeout=20)
        target = os.path.join(downloads_folder(ctx), "First Episode.mp3")
        check(os.path.exists(target), f"downloaded to {target}: {os.listdir(downloads_folder(ctx))}")
        with open(target, "rb") as a, open(server.episode, "rb") as b:
            check(a.read() == b.read(), "the download is the episode")
        check(not [f for f in os.listdir(downloads_folder(ctx)) if f.endswith(".part")], "no partial file stays")
        app.key("alt+d")
        ctx.wait_for_speech(r"^All selected episodes already downloaded$")

@contextlib.contextmanager
def downloading_a_slow_episode(ctx, path):
    """The Podcasts dialog with one subscription whose only episode the server
    sends from path (slowly), its download started with Alt+D."""
    def rows(server):
        server.write_feed("slow.xml", "Slow Podcast", [
            ("First Episode", "Slow to come.", "first.mp3", "Mon, 01 Jan 2024 10:00:00 +0000")])
        with open(os.path.join(ctx.media, "slow.xml")) as f:
            feed = f.read().replace(server.base + "/file/first.mp3", server.base + path)
        with open(os.path.join(ctx.media, "slow.xml"), "w") as f:
            f.write(feed)
        return [("Slow Podcast", server.base + "/file/slow.xml")]
    with podcasts_session(ctx, rows=rows) as (server, app, watch, dialog):
        watch.wait_name("Subscriptions")
        app.key("Return")
        ctx.wait_for_speech(r"(^|, )1 episodes?$", timeout=15)
        watch.wait_name("Episodes")
        app.key("alt+d")
        ctx.wait_for_speech(r"(^|, )Downloading$")
        yield server, app, watch, dialog


@scenario
def a_download_goes_on_after_the_dialog_closes(ctx):
    # The episode comes slowly: the dialog is closed while it does.
    with downloading_a_slow_episode(ctx, "/slow/first.mp3") as (server, app, watch, dialog):
        app.key("Escape")
        wait_until(lambda: find(app.accessible(), "dialog", "Podcasts") is None, 5, what="the dialog to close")
        check(not os.path.exists(os.path.join(downloads_folder(ctx), "First Episode.mp3")),
              "the dialog closed before the episode had come")
        ctx.wait_for_speech(r"(^|, )Download complete$", timeout=20)
        target = os.path.join(downloads_folder(ctx), "First Episode.mp3")
        with open(target, "rb") as a, open(server.episode, "rb") as b:
            check(a.read() == b.read(), "the whole episode was saved")
        check(not [f for f in os.listdir(downloads_folder(ctx)) if f.endswith(".part")], "no partial file stays")

@scenario
def cancel_downloads_stops_them_and_leaves_nothing(ctx):
    with downloading_a_slow_episode(ctx, "/episode/trickle/first.mp3") as (server, app, watch, dialog):
        folder = downloads_folder(ctx)
        wait_until(lambda: os.path.isdir(folder) and [f for f in os.listdir(folder) if f.endswith(".part")], 10,
                   what="the transfer to be under way")
        app.key("alt+w")
        ctx.wait_for_speech(r"^Downloads cancelled$")
        wait_until(lambda: not os.listdir(folder), 10, what="the partial file to go")
        time.sleep(1)
        check(not [t for t in spoken_texts(ctx) if t.startswith("Download ")], f"no summary: {ctx.speech()}")
        app.key("alt+w")
        ctx.wait_for_speech(r"^No downloads running$")


@scenario
def search_previews_and_subscribes(ctx):
    with podcasts_session(ctx) as (server, app, watch, dialog):
        show_tab(app, dialog, "Search")
        watch.wait_name("Search iTunes")
        type_text("tea & talk")
        app.key("Return")
        ctx.wait_for_speech(r"^Searching")
        ctx.wait_for_speech(r"(^|, )1 results$", timeout=15)
        check(any(r.startswith("GET /search?term=tea+%26+talk&media=podcast&limit=25") for r in server.requests()),
              f"requests {server.requests()}")
        watch.wait_name("Results")
        check(list_rows(dialog, "Results:") == ["Local Test Podcast - Test Artist"], "the result line")
        # Enter: the first episode plays as a preview.
        app.key("Return")
        ctx.wait_for_speech(r"^Loading preview")
        started = wait_until(lambda: ctx.records("starttrack"), 15, what="the preview to start")
        check(started == [["starttrack", "0", server.base + "/file/first.mp3"]], f"started {started}")
        ctx.wait_for_speech(r"(^|, )Playing$")
        app.key("alt+u")
        ctx.wait_for_speech(r"^Subscribed$")
        app.key("alt+u")
        ctx.wait_for_speech(r"^Already subscribed or failed$")
        check(subscriptions_in_db(ctx) == [("Local Test Podcast", server.feed_url)], f"kept {subscriptions_in_db(ctx)}")
        show_tab(app, dialog, "Subscriptions")
        check(list_rows(dialog, "Subscriptions:") == ["Local Test Podcast"], "the new subscription is listed")
        # A search that finds nothing.
        os.remove(os.path.join(ctx.media, "search.json"))
        show_tab(app, dialog, "Search")
        app.key("alt+t")
        watch.wait_name("Search iTunes")
        type_text("nothing")
        app.key("Return")
        ctx.wait_for_speech(r"(^|, )No results$", timeout=15)

@scenario
def an_offline_podcast_search_says_the_directory_could_not_be_reached(ctx):
    """No network: the search service is a closed port. The search says so, and why,
    instead of "No results", which stays for a real empty answer."""
    app = ctx.start(env={"TAVROLUNE_ITUNES_URL": f"http://127.0.0.1:{free_port()}", "http_proxy": "",
                         "HTTP_PROXY": "", "all_proxy": "", "ALL_PROXY": ""})
    app.window()
    dialog = open_podcasts(app)
    show_tab(app, dialog, "Search")
    app.key("alt+t")
    type_text("tea")
    app.key("Return")
    ctx.wait_for_speech(r"(^|, )Could not reach the podcast directory: no connection could be made$", timeout=20)
    check("No results" not in spoken_texts(ctx), f"said {ctx.speech()}")


@scenario
def a_feed_that_fails_is_explained(ctx):
    with podcasts_session(ctx, watch=False) as (server, app, _, dialog):
        show_tab(app, dialog, "Search")
        # Only blanks: a warning, and the dialog stays.
        app.key("alt+a")
        wait_until(lambda: find(app.accessible(), "dialog", "Add Podcast"), 5, what="the Add Podcast dialog")
        focus_window(app, "Add Podcast")
        type_text("   ")
        app.key("Return")
        box = wait_until(lambda: next((a for a in children(app.accessible()) if a.name == "Add Podcast"
                                       and a.getRoleName() != "dialog"), None), 5, what="the warning box")
        texts = [a.name for a in find_all(box, "label")]
        check("Please enter a feed URL." in texts, f"box says {texts}")
        find(box, "push button", "OK").queryAction().doAction(0)
        focus_window(app, "Add Podcast")
        check(find(app.accessible(), "dialog", "Add Podcast") is not None, "the Add Podcast dialog stays open")
        type_text(server.base + "/404")
        app.key("Return")
        ctx.wait_for_speech(r"(^|, )Failed to fetch feed$", timeout=15)
        report = wait_until(lambda: find(app.accessible(), "dialog", "Podcast Fetch Failed"), 5,
                            what="the report window")
        text = find(report, "text").queryText()
        body = text.getText(0, -1)
        # Why, first: where a screen reader starts reading.
        check(body.startswith("HTTP status: 404\n\nFeed URL:\n" + server.base + "/404\n\n"), f"report {body!r}")
        check("<item> tags in XML: 0\n" in body and "Response preview (first 400 chars):\n<html>" in body,
              f"report {body!r}")
        focus_window(app, "Podcast Fetch Failed")
        app.key("Escape")
        wait_until(lambda: find(app.accessible(), "dialog", "Podcast Fetch Failed") is None, 5, what="it to close")
        check(not os.path.exists(os.path.join(ctx.app_dir, "Tavrolune.db")) or subscriptions_in_db(ctx) == [],
              "nothing is stored")

@scenario
def subscription_and_episode_keys(ctx):
    def rows(server):
        return [("Alpha", server.feed_url), ("Bravo", server.base + "/file/bravo.xml"), ("Charlie", server.base + "/404")]
    with podcasts_session(ctx, settings=f"[Downloads]\nPath={ctx.dir}/saved\nOrganizeByFeed=1\n",
                          rows=rows) as (server, app, watch, dialog):
        watch.wait_name("Subscriptions")
        app.key("ctrl+Up")  # the first: nothing happens, nothing is said
        app.key("ctrl+Down")
        ctx.wait_for_speech(r"^Alpha moved below Bravo$")
        check([s for s in spoken_texts(ctx) if "moved" in s] == ["Alpha moved below Bravo"], f"said {ctx.speech()}")
        check([n for n, _ in subscriptions_in_db(ctx)] == ["Bravo", "Alpha", "Charlie"], f"kept {subscriptions_in_db(ctx)}")
        app.key("ctrl+Up")
        ctx.wait_for_speech(r"^Alpha moved to top$")
        # F5 refreshes the selected feed.
        app.key("F5")
        ctx.wait_for_speech(r"(^|, )2 episodes$", timeout=15)
        # Delete asks first; No keeps it, Yes removes it.
        app.key("Down", "Delete")
        box = wait_until(lambda: next((a for a in children(app.accessible()) if a.name == "Unsubscribe"), None), 5,
                         what="the question")
        texts = [a.name for a in find_all(box, "label")]
        check('Unsubscribe from "Bravo"?' in texts, f"box says {texts}")
        find(box, "push button", "No").queryAction().doAction(0)
        wait_until(lambda: next((a for a in children(app.accessible()) if a.name == "Unsubscribe"), None) is None, 5,
                   what="the question to close")
        check(len(subscriptions_in_db(ctx)) == 3, "No keeps it")
        focus_window(app, "Podcasts")
        watch.wait_name("Subscriptions")
        app.key("Delete")
        box = wait_until(lambda: next((a for a in children(app.accessible()) if a.name == "Unsubscribe"), None), 5,
                         what="the question again")
        find(box, "push button", "Yes").queryAction().doAction(0)
        ctx.wait_for_speech(r"^Unsubscribed$")
        check([n for n, _ in subscriptions_in_db(ctx)] == ["Alpha", "Charlie"], f"kept {subscriptions_in_db(ctx)}")
        check(list_rows(dialog, "Subscriptions:") == ["Alpha", "Charlie"], "the list follows")
        # The episodes of Alpha: Ctrl+Down moves the caret alone, Ctrl+Space adds to the selection.
        focus_window(app, "Podcasts")
        app.key("Up", "Return")
        ctx.wait_for_speech(r"(^|, )2 episodes$", timeout=15)
        watch.wait_name("Episodes")
        app.key("ctrl+Down")
        wait_until(lambda: preview_text(dialog)[0] == "Only the second.", 5, what="the notes to follow the caret")
        app.key("ctrl+space")
        app.key("Return")
        ctx.wait_for_speech(r"(^|, )Playing 2 episodes$")
        started = wait_until(lambda: ctx.records("starttrack"), 15, what="the episodes to start")
        check(started[0] == ["starttrack", "0", server.base + "/file/first.mp3", server.base + "/file/second.mp3"],
              f"started {started}")
        # Download All: both, into a folder named after the podcast.
        app.key("alt+a")
        ctx.wait_for_speech(r"(^|, )Downloading 2 episodes$")
        ctx.wait_for_speech(r"(^|, )2 downloads complete$", timeout=20)
        folder = os.path.join(ctx.dir, "saved", "Alpha")
        check(sorted(os.listdir(folder)) == ["First Episode.mp3", "Second Episode.mp3"], f"files {os.listdir(folder)}")
        app.key("alt+a")
        ctx.wait_for_speech(r"(^|, )No episodes to download$")
        # A feed that cannot be read: the report, and the episodes are gone.
        focus_window(app, "Podcasts")
        app.key("alt+s", "Down", "Return")
        ctx.wait_for_speech(r"(^|, )Failed to load episodes$", timeout=15)
        report = wait_until(lambda: find(app.accessible(), "dialog", "Podcast Load Failed"), 5, what="the report")
        check("HTTP status: 404\n" in find(report, "text").queryText().getText(0, -1), "the status is reported")
        focus_window(app, "Podcast Load Failed")
        app.key("Return")
        wait_until(lambda: find(app.accessible(), "dialog", "Podcast Load Failed") is None, 5, what="it to close")
        check(list_rows(dialog, "Episodes:") == [], "no episodes shown")



def file_dialog(app, title):
    wait_until(lambda: find(app.accessible(), None, title), 10, what=f"the {title} file dialog")
    focus_window(app, title)


@scenario
def opml_export_and_import(ctx):
    def rows(server):
        server.write_feed("named.xml", "Named By Its Feed", [("E", "", "second.mp3", "")])
        return [("Tom's \"Show\"", server.feed_url), ("Q & A", server.base + "/file/x.xml?a=1&b=2")]
    with podcasts_session(ctx, rows=rows, watch=False) as (server, app, _, dialog):
        exported = os.path.join(ctx.dir, "mine.opml")
        app.key("alt+x")
        file_dialog(app, "Export OPML")
        app.key("ctrl+a")
        type_text(exported)
        app.key("Return")
        ctx.wait_for_speech(r"^Exported 2 subscriptions$", timeout=10)
        import xml.etree.ElementTree as ET
        outlines = [(o.get("type"), o.get("text"), o.get("xmlUrl")) for o in ET.parse(exported).getroot().iter("outline")]
        check(outlines == [("rss", "Q & A", server.base + "/file/x.xml?a=1&b=2"), ("rss", "Tom's \"Show\"", server.feed_url)],
              f"exported {outlines}")

        # Another program's file: a category, a feed without a name, one already here.
        other = os.path.join(ctx.dir, "other.opml")
        with open(other, "w") as f:
            f.write('<?xml version="1.0"?><opml version="1.0"><body><outline text="Talk">'
                    f'<outline type="rss" xmlUrl="{server.base}/file/named.xml"/>'
                    f'<outline type="rss" text="Fresh" xmlUrl="{server.base}/file/fresh.xml"/></outline>'
                    f'<outline type="rss" text="Dup" xmlUrl="{escape(server.feed_url)}"/></body></opml>')
        focus_window(app, "Podcasts")
        show_tab(app, dialog, "Search")
        app.key("alt+i")
        file_dialog(app, "Import OPML")
        app.key("ctrl+l")
        type_text(other)
        app.key("Return")
        ctx.wait_for_speech(r"(^|, )Importing feeds", timeout=10)
        ctx.wait_for_speech(r"(^|, )Imported 2 feeds, 1 skipped$", timeout=20)
        names = sorted(n for n, _ in subscriptions_in_db(ctx))
        check(names == ["Fresh", "Named By Its Feed", "Q & A", "Tom's \"Show\""], f"kept {names}")
        # A file without feeds.
        empty = os.path.join(ctx.dir, "empty.opml")
        with open(empty, "w") as f:
            f.write("<opml><body><outline text='Category only'/></body></opml>")
        focus_window(app, "Podcasts")
        app.key("alt+i")
        file_dialog(app, "Import OPML")
        app.key("ctrl+l")
        type_text(empty)
        app.key("Return")
        ctx.wait_for_speech(r"^No feeds found in file$", timeout=10)

@scenario
def a_big_import_speaks_at_once_and_keeps_every_feed(ctx):
    def rows(server):
        return [("Kept Before", server.feed_url)]
    with podcasts_session(ctx, rows=rows, watch=False) as (server, app, _, dialog):
        # 10,000 feeds: said at once, stored in one go.
        big = os.path.join(ctx.dir, "big.opml")
        with open(big, "w") as f:
            f.write('<?xml version="1.0"?><opml version="2.0"><body>')
            f.write("".join(f'<outline type="rss" text="Feed {i}" xmlUrl="http://127.0.0.1:9/feed{i}.xml"/>'
                            for i in range(10000)))
            f.write("</body></opml>")
        show_tab(app, dialog, "Search")
        app.key("alt+i")
        file_dialog(app, "Import OPML")
        app.key("ctrl+l")
        type_text(big)
        app.key("Return")
        ctx.wait_for_speech(r"^Importing feeds$", timeout=5)
        ctx.wait_for_speech(r"^Imported 10000 feeds$", timeout=60)
        check(len(subscriptions_in_db(ctx)) == 10001, f"{len(subscriptions_in_db(ctx))} subscriptions kept")


@scenario
def escape_ends_an_import_with_nothing_of_it_kept(ctx):
    def rows(server):
        return [("Kept Before", server.feed_url)]
    with podcasts_session(ctx, rows=rows, watch=False) as (server, app, _, dialog):
        # Feeds without a name are fetched for it; this server never answers.
        # The dialog takes Escape meanwhile, which ends the import: nothing of
        # it is kept, not even the feeds that had their names.
        slow = os.path.join(ctx.dir, "slow.opml")
        with open(slow, "w") as f:
            f.write('<?xml version="1.0"?><opml version="2.0"><body>'
                    '<outline type="rss" text="Named" xmlUrl="http://127.0.0.1:9/named.xml"/>'
                    f'<outline type="rss" xmlUrl="{server.base}/stall-head"/></body></opml>')
        show_tab(app, dialog, "Search")
        app.key("alt+i")
        file_dialog(app, "Import OPML")
        app.key("ctrl+l")
        type_text(slow)
        app.key("Return")
        wait_until(lambda: "GET /stall-head" in server.requests(), 10, what="the feed request")
        before = len(subscriptions_in_db(ctx))
        ctx.wait_for_speech(r"^Importing feeds$")
        app.key("Escape")
        ctx.wait_for_speech(r"^Import cancelled$", timeout=10)
        wait_until(lambda: find(app.accessible(), "dialog", "Podcasts") is None, 10, what="the dialog to close")
        check(app.running(), "the program runs on")
        after = subscriptions_in_db(ctx)
        check(len(after) == before and ("Named", "http://127.0.0.1:9/named.xml") not in after,
              f"nothing of the ended import kept: {len(after)} rows")


# ---- With the real Orca ------------------------------------------------------------------------

try:
    from screenreader import ORCA, Control, orca_scenario
except ImportError:  # the Orca harness is not there: only the scenarios above
    orca_scenario = None

if orca_scenario:
    OK = Control("OK", "push button")
    CANCEL = Control("Cancel", "push button")
    CLOSE = Control("Close", "push button")
    SUBSCRIPTIONS = Control("Subscriptions:", "")
    SUBSCRIPTIONS_TAB = [SUBSCRIPTIONS, Control("Episodes:", ""), Control("Description:", ""),
                         Control("Download", "push button"), Control("Download All", "push button"),
                         Control("Export OPML dot dot dot", "push button"), Control("Refresh", "push button"),
                         Control("Cancel Downloads", "push button"), CLOSE,
                         Control("Subscriptions", "page tab")]
    QUERY = Control("Search iTunes:", "text")
    SEARCH_TAB = [QUERY, Control("Search", "push button"), Control("Results:", ""),
                  Control("Subscribe", "push button"), Control("Import OPML dot dot dot", "push button"),
                  Control("Add URL dot dot dot", "push button"), CLOSE, Control("Search", "page tab")]
    ADD_PODCAST = [Control("Feed URL:", "text"), Control("User name:", "text"), Control("Password:", "password text"),
                   OK, CANCEL]

    def back_to_podcasts(orca, said):
        said.orca(r"^Podcasts dialog\b")

    @orca_scenario
    def podcasts_dialog(ctx, orca):
        subscribe_in_db(ctx, [("Alpha Cast", "http://127.0.0.1:9/alpha.xml")])
        orca.start()
        said = orca.open_dialog("ctrl+shift+p", "Podcasts")
        said.orca(r"^Subscriptions page tab\.$")
        orca.focus(said, SUBSCRIPTIONS)
        said.orca(r"^table with 1 row")
        said.orca(r"^Alpha Cast\.$")
        orca.tab_through(SUBSCRIPTIONS_TAB)
        said = orca.key("ctrl+Tab")
        said.orca(r"^Search page tab\.$")
        orca.focus(said, QUERY)
        orca.tab_through(SEARCH_TAB)
        said = orca.key("ctrl+shift+Tab")
        said.orca(r"^Subscriptions page tab\.$")
        orca.focus(said, SUBSCRIPTIONS)
        orca.back_to_main(orca.key("Escape"))
        check(ctx.commands() == [940], f"commands {ctx.commands()}")

    @orca_scenario
    def podcasts_dialog_in_french_by_alt_letters(ctx, orca):
        """A French user goes through the Podcasts dialog with its Alt letters alone: each
        reaches the list or field its label names, or presses its button (Alt+T
        downloads), and Alt+F closes."""
        server = PodcastServer(ctx)
        try:
            ctx.write_settings(f"[General]\nLanguage=fr\n[Downloads]\nPath={ctx.dir}/saved\n")
            subscribe_in_db(ctx, [("Local Test Podcast", server.feed_url)])
            orca.start(env=server.env)
            said = orca.open_dialog("ctrl+shift+p", "Podcasts")
            orca.focus(said, Control("Abonnements :", ""))
            said.orca(r"Entrée = charger/lire")  # the keys, once, with the dialog
            said = orca.key("Return")
            said.program(r"(^|, )2 épisodes$", timeout=15)
            orca.focus(said, Control("Épisodes :", ""))
            orca.settle()
            for key, control in [("alt+d", Control("Description :", "")), ("alt+a", Control("Abonnements :", "")),
                                 ("alt+p", Control("Épisodes :", ""))]:
                orca.focus(orca.key(key), control)
            # A button's letter presses it: the first episode downloads.
            said = orca.key("alt+t")
            said.program(r"^Téléchargement$")
            saved = os.path.join(ctx.dir, "saved")
            wait_until(lambda: [f for _, _, files in os.walk(saved) for f in files if f.endswith(".mp3")], 15,
                       what=f"the episode downloaded into {saved}")
            said = orca.key("alt+o")
            said.program(r"^(Téléchargement|Tous les épisodes)")
            orca.settle()
            check(ctx.commands() == [940], f"commands {ctx.commands()}")
            orca.back_to_main(orca.key("alt+f"))
        finally:
            server.stop()

    @orca_scenario
    def add_podcast_dialog(ctx, orca):
        server = PodcastServer(ctx)
        try:
            orca.start(env=server.env)
            orca.open_dialog("ctrl+shift+p", "Podcasts")
            orca.focus(orca.key("ctrl+Tab"), QUERY)
            said = orca.open_dialog("alt+a", "Add Podcast")
            # The address field first, with its example; the hint about the user name
            # and password belongs to those fields and is read with them, not first.
            orca.focus(said, ADD_PODCAST[0])
            said.orca(r"^Example: https://example\.com/podcast/feed\.xml")
            said.none_from(ORCA, r"Leave blank")
            said = orca.key("Tab")
            orca.focus(said, ADD_PODCAST[1])
            said.orca(r"^\(Leave blank if feed doesn't require authentication\)")
            orca.tab_through(ADD_PODCAST[1:] + ADD_PODCAST[:1])
            # OK with nothing typed: the warning, read out, and back to the field.
            said = orca.open_dialog("Return", "Add Podcast", role="alert")
            said.orca(r"Please enter a feed URL\.")
            said = orca.key("Return")
            orca.focus(said, ADD_PODCAST[0])
            back_to_podcasts(orca, orca.key("Escape"))
            # A feed that cannot be read: the spoken failure, then the report.
            orca.open_dialog("alt+a", "Add Podcast")
            type_text(server.base + "/404")
            said = orca.key("Return")
            said.program(r"(^|, )Failed to fetch feed$", timeout=15)
            said.orca(r"^Podcast Fetch Failed dialog\b")
            orca.focus(said, Control("Podcast Fetch Failed", "read only text"))
            # The reason is read first.
            said.orca(r"^HTTP status: 404\b")
            back_to_podcasts(orca, orca.key("Escape"))
            orca.back_to_main(orca.key("Escape"))
        finally:
            server.stop()

    @orca_scenario
    def unsubscribe_question(ctx, orca):
        subscribe_in_db(ctx, [("Alpha Cast", "http://127.0.0.1:9/alpha.xml"), ("Bravo Cast", "http://127.0.0.1:9/b")])
        orca.start()
        said = orca.open_dialog("ctrl+shift+p", "Podcasts")
        orca.focus(said, SUBSCRIPTIONS)
        said = orca.open_dialog("Delete", "Unsubscribe", role="alert")
        said.orca(r'Unsubscribe from "Alpha Cast"\?')
        orca.tab_through([Control("Yes", "push button"), Control('Unsubscribe from "Alpha Cast"?', ""),
                          Control("No", "push button")])
        said = orca.key("Escape")
        back_to_podcasts(orca, said)
        check(len(subscriptions_in_db(ctx)) == 2, "Escape keeps the subscription")
        orca.open_dialog("Delete", "Unsubscribe", role="alert")
        said = orca.key("Return")
        said.program(r"^Unsubscribed$")
        check([n for n, _ in subscriptions_in_db(ctx)] == ["Bravo Cast"], f"kept {subscriptions_in_db(ctx)}")
        orca.back_to_main(orca.key("Escape"))


@scenario
def escape_ends_a_stalled_feed(ctx):
    def rows(server):
        return [("Stalled", server.base + "/stall-head")]
    with podcasts_session(ctx, rows=rows, watch=False) as (server, app, _, dialog):
        app.key("Return")
        ctx.wait_for_speech(r"^Loading episodes$")
        wait_until(lambda: "GET /stall-head" in server.requests(), 10, what="the feed request")
        app.key("Escape")
        wait_until(lambda: find(app.accessible(), "dialog", "Podcasts") is None, 10,
                   what="the dialog to close while the server stalls")
        check(app.running(), "the program runs on")
        check(not [t for t in spoken_texts(ctx) if "Failed" in t], f"nothing more said: {ctx.speech()}")
        app.focus()
        app.key("ctrl+shift+p")
        wait_until(lambda: find(app.accessible(), "dialog", "Podcasts"), 5, what="the dialog to open again")
