"""YouTube as a screen-reader user meets it: the modeless YouTube dialog (Ctrl+Y), a
search that lists the stand-in's results, Enter on a result streamed through the video
engine and then heard through the audio engine from the cache with its chapters, a
pasted playlist and a download, playing without a video engine, and the main window's
keys, which are off while the dialog has the keyboard. yt-dlp is the stand-in of
tests/youtube/fake-yt-dlp, placed where the program looks first (the data folder); the
stream comes from a local server; nothing reaches the internet."""
import re
import math
import os
import shutil
import subprocess
import sys
import time

from harness import check, ffmpeg, find, find_all, labelled_by, scenario, states, wait_until
from scenarios_radio import FocusWatch, focus_window, free_port, spoken_texts, tab_cycle, wait_port
from scenarios_video import INCOMPLETE_LIBMPV, geometry

HERE = os.path.dirname(os.path.abspath(__file__))
STAND_IN = os.path.join(os.path.dirname(HERE), "youtube", "fake-yt-dlp")


def youtube_env(ctx, with_ytdlp=True):
    """The stand-in in the data folder (or no yt-dlp at all), its calls logged, and the
    yt-dlp update pointed at a closed local port."""
    env = {"FAKE_YTDLP_LOG": os.path.join(ctx.dir, "ytdlp-calls.log"), "FAKE_YTDLP_HZ": "440", "FAKE_YTDLP_SECONDS": "20",
           "TAVROLUNE_GITHUB_API_URL": "http://127.0.0.1:1", "TAVROLUNE_YOUTUBE_API_URL": "http://127.0.0.1:1"}
    if with_ytdlp:
        data = os.path.join(os.environ["XDG_DATA_HOME"], "tavrolune")
        os.makedirs(data, exist_ok=True)
        shutil.copy(STAND_IN, os.path.join(data, "yt-dlp"))
        os.chmod(os.path.join(data, "yt-dlp"), 0o755)
    else:
        # Nothing in the data folder, beside the program or on the search path.
        empty = os.path.join(ctx.dir, "empty-path")
        os.makedirs(empty, exist_ok=True)
        env["PATH"] = empty
    return env


class StreamServer:
    """tests/youtube/youtube_server.py serving a 330 Hz tone as the stream the video
    engine gets from the stand-in's address lookup."""

    def __init__(self, ctx):
        self.folder = os.path.join(ctx.dir, "stream")
        os.makedirs(self.folder)
        ffmpeg(["-f", "lavfi", "-i", "sine=frequency=330:sample_rate=44100:duration=30", "-ac", "2",
                        "-movflags", "+faststart", os.path.join(self.folder, "stream.m4a")])
        port = free_port()
        self.proc = subprocess.Popen([sys.executable, os.path.join(os.path.dirname(STAND_IN), "youtube_server.py"),
                                      "--port", str(port), "--folder", self.folder],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_port(port)
        self.url = f"http://127.0.0.1:{port}/download/stream.m4a"

    def stop(self):
        self.proc.kill()
        self.proc.wait()


def hide_libmpv(ctx):
    """An incomplete libmpv in the lib folder beside the program hides the real one."""
    lib = os.path.join(ctx.app_dir, "lib")
    os.makedirs(lib)
    source = os.path.join(ctx.dir, "mpv.c")
    with open(source, "w") as f:
        f.write(INCOMPLETE_LIBMPV)
    subprocess.run(["cc", "-shared", "-fPIC", "-o", os.path.join(lib, "libmpv.so.2"), source], check=True)


def ytdlp_calls(ctx):
    import json
    try:
        with open(os.path.join(ctx.dir, "ytdlp-calls.log")) as f:
            return [json.loads(line) for line in f.read().splitlines()]
    except FileNotFoundError:
        return []


def start(ctx, with_ytdlp=True, env=None):
    app = ctx.start(env={**youtube_env(ctx, with_ytdlp), **(env or {})})
    app.window()
    return app


def open_dialog(app):
    app.focus()
    app.key("ctrl+y")
    dialog = wait_until(lambda: find(app.accessible(), "dialog", "YouTube"), 5, what="the YouTube dialog")
    focus_window(app, "YouTube")
    return dialog


def typed(text):
    subprocess.run(["xdotool", "type", "--delay", "30", text], check=True)


def field(dialog):
    fields = [t for t in find_all(dialog, "text") if "Search or paste URL:" in labelled_by(t)]
    check(len(fields) == 1, f"one field labelled by its label: {[(t.name, labelled_by(t)) for t in find_all(dialog, 'text')]}")
    return fields[0]


def rows(dialog):
    return [c.name for c in find_all(dialog, "table cell") if c.name]


def heard_tone(ctx, since, hz, seconds=0.5):
    """The output written after sample `since` holds a tone of hz (zero crossings of
    the left channel) at a level one hears."""
    def measured():
        samples = ctx.audio_samples() or ()
        left = samples[since::2]
        n = int(44100 * seconds)
        if len(left) < n + 4410:
            return None
        window = left[-n:]
        rms = math.sqrt(sum(s * s for s in window) / n)
        crossings = sum(1 for a, b in zip(window, window[1:]) if (a < 0) != (b < 0))
        return rms > 0.02 and abs(crossings / 2 / seconds - hz) < hz * 0.05 and (rms, crossings)
    return wait_until(measured, 15, interval=0.2, what=f"a {hz} Hz tone in the output")


@scenario
def youtube_dialog_is_named_and_the_main_keys_wait(ctx):
    app = start(ctx)
    watch = FocusWatch(ctx)
    try:
        dialog = open_dialog(app)
        watch.wait_name("Search or paste URL")
        field(dialog)
        results = [t for t in find_all(dialog, "table") if "Results:" in labelled_by(t)]
        check(results, "the result list is labelled by its label")
        buttons = {b.name: "sensitive" in states(b) for b in find_all(dialog, "push button")}
        check(buttons == {"Load More": False, "Download": True, "Close": True}, f"buttons {buttons}")
        cycle = [n for _, n in tab_cycle(app, watch)]
        for expected in ("Search or paste URL", "Results", "Download", "Close"):
            check(expected in cycle, f"Tab reaches {expected!r}: {cycle}")
        app.key("alt+r")
        watch.wait_name("Results")
        app.key("alt+s")
        watch.wait_name("Search or paste URL")

        # Letters typed in the field stay there: no Next (b), Play (x) or Stop (v).
        typed("bxv h")
        wait_until(lambda: field(dialog).queryText().getText(0, -1) == "bxv h", 5, what="the typed text")
        check(ctx.commands() == [105], f"only Ctrl+Y was a command: {ctx.commands()}")

        # Ctrl+Y from the main window brings the one dialog back.
        app.focus()
        app.key("ctrl+y")
        wait_until(lambda: ctx.commands() == [105, 105], 5, what="the second Ctrl+Y")
        time.sleep(0.3)
        check(len(find_all(app.accessible(), "dialog", "YouTube")) == 1, "one dialog")

        # Escape closes it; the main window's keys work again.
        focus_window(app, "YouTube")
        app.key("Escape")
        wait_until(lambda: find(app.accessible(), "dialog", "YouTube") is None, 5, what="the dialog to close")
        app.focus()
        app.key("b")
        wait_until(lambda: ctx.commands()[-1:] == [204], 5, what="Next from the main window")
        check(ytdlp_calls(ctx) == [], f"nothing ran yt-dlp: {ytdlp_calls(ctx)}")
    finally:
        watch.stop()


@scenario
def youtube_search_lists_results_and_enter_plays_one(ctx):
    stream = StreamServer(ctx)
    # The fetch takes a while, so the stream is heard first.
    app = start(ctx, env={"FAKE_YTDLP_STREAM_URL": stream.url, "FAKE_YTDLP_FILL_DELAY": "4"})
    watch = FocusWatch(ctx)
    try:
        dialog = open_dialog(app)
        watch.wait_name("Search or paste URL")
        typed("tone lectures")
        app.key("Return")
        ctx.wait_for_speech(r"^Searching")
        ctx.wait_for_speech(r"(^|, )4 results$", timeout=20)
        lines = wait_until(lambda: len(rows(dialog)) == 4 and rows(dialog), 5, what="the result lines")
        check(lines == ["Result for tone lectures - Alpha Channel [4:13]",
                        "Second \"quoted\" talk in two lines - Beta Uploader [1:02:03]",
                        "Third without id", "Sixth by its full title - @sixth"], f"rows {lines}")
        check(ytdlp_calls(ctx) == [["--flat-playlist", "--dump-json", "--", "ytsearch25:tone lectures"]],
              f"calls {ytdlp_calls(ctx)}")

        app.key("Tab")
        watch.wait_name("Results")
        before = len(ctx.audio_samples() or ())
        app.key("Return")
        # At once through the video engine, sound only; then from the cache, where
        # the effects apply, at the same place.
        ctx.wait_for_speech(r"^Streaming, effects will activate shortly$", timeout=15)
        check(geometry(app)[2:] == (500, 150), f"no picture, the window stays small: {geometry(app)}")
        ctx.wait_for_speech(r"(^|, )Effects activated$", timeout=30)
        check(any("-J" in c and c[-1] == "https://www.youtube.com/watch?v=aaaaaaaaaa1" for c in ytdlp_calls(ctx)),
              f"the video engine resolved the address with the same yt-dlp: {ytdlp_calls(ctx)}")
        rms, crossings = heard_tone(ctx, before, 440)
        print(f"heard rms {rms:.3f}, {crossings} crossings", file=sys.stderr)
        cache = os.path.join(os.environ["XDG_CACHE_HOME"], "tavrolune", "youtube")
        check(sorted(os.listdir(cache)) == ["yt-aaaaaaaaaa1.m4a", "yt-aaaaaaaaaa1.v2"], f"cache {os.listdir(cache)}")

        # Closed, the dialog leaves playback going; the chapters of the cached file
        # are there for the main window's keys.
        app.key("Escape")
        wait_until(lambda: find(app.accessible(), "dialog", "YouTube") is None, 5, what="the dialog to close")
        app.focus()
        for _ in range(15):
            app.key("period")
            time.sleep(0.15)
            if "1 chapter" in spoken_texts(ctx):
                break
        ctx.wait_for_speech(r"^1 chapter$")
        app.key("Right")
        ctx.wait_for_speech(r"^Chapter 2: Closing$")
        after = len(ctx.audio_samples() or ())
        heard_tone(ctx, after, 440, seconds=0.25)
    finally:
        watch.stop()
        stream.stop()


@scenario
def youtube_playlist_address_and_download_without_a_video_engine(ctx):
    hide_libmpv(ctx)
    app = start(ctx)
    dialog = open_dialog(app)
    typed("https://www.youtube.com/playlist?list=PLtest&si=shared")
    app.key("Return")
    ctx.wait_for_speech(r"^Playlist loaded$", timeout=20)
    lines = wait_until(lambda: len(rows(dialog)) == 3 and rows(dialog), 5, what="the playlist's lines")
    check(lines[1] == "Part two of PLtest - List Channel [2:00]", f"rows {lines}")
    check("sensitive" not in states(find(dialog, "push button", "Load More")), "no further page of a playlist")
    app.key("alt+r", "Down")
    app.key("alt+d")
    ctx.wait_for_speech(r"^Downloading$")
    ctx.wait_for_speech(r"(^|, )Downloaded: Part two of PLtest\.m4a$", timeout=30)
    saved = os.path.join(os.environ["HOME"], "Downloads", "Tavrolune", "YouTube", "Part two of PLtest.m4a")
    check(os.path.getsize(saved) > 10000, "the audio is in the Downloads folder")
    check(ytdlp_calls(ctx)[-1][-1] == "https://www.youtube.com/watch?v=plplplplp02", f"calls {ytdlp_calls(ctx)}")

    # A pasted watch address plays: without a video engine it is fetched first.
    app.key("alt+s")
    typed("https://youtu.be/pastedvid01?si=x")
    before = len(ctx.audio_samples() or ())
    app.key("Return")
    ctx.wait_for_speech(r"^Downloading audio$")
    ctx.wait_for_speech(r"(^|, )Playing$", timeout=30)
    heard_tone(ctx, before, 440)
    check(ytdlp_calls(ctx)[-1][-1] == "https://www.youtube.com/watch?v=pastedvid01", f"calls {ytdlp_calls(ctx)}")


@scenario
def a_dead_youtube_address_speaks_its_failure(ctx):
    """A pasted address of a video that cannot be played: the video engine's address
    lookup and the audio fetch both fail after "Streaming" was said. The failure is
    spoken within the time-out, and the window title and status line name nothing."""
    app = start(ctx)  # no stream address for the lookup; "broken" fails the fetch
    dialog = open_dialog(app)
    typed("https://www.youtube.com/watch?v=broken00001")
    app.key("Return")
    ctx.wait_for_speech(r"^Streaming, effects will activate shortly$", timeout=15)
    ctx.wait_for_speech(r"(^|, )Failed to play this video$", timeout=30)
    check(any("-J" in c for c in ytdlp_calls(ctx)), f"the video engine tried the address: {ytdlp_calls(ctx)}")
    wait_until(lambda: app.title() == "Tavrolune", 5, what=f"the plain window title (it is {app.title()!r})")
    bar = find(app.accessible(), "status bar")
    check(bar is not None and "Playing" not in bar.name and "Video" not in bar.name,
          f"the status bar reads {bar.name if bar else None!r}")
    # A text spoken just before may be joined to it ("Downloading audio, …").
    failures = [t for t in spoken_texts(ctx) if re.search(r"(^|, )Failed to play this video$", t)]
    check(len(failures) == 1, f"said once: {ctx.speech()}")
    check(dialog is not None and app.running(), "the dialog and the program go on")


@scenario
def youtube_without_ytdlp_and_the_help_test(ctx):
    app = start(ctx, with_ytdlp=False)
    app.focus()
    app.key("ctrl+y")
    box = wait_until(lambda: next((a for a in app.accessible() if a is not None and a.name == "YouTube"
                                   and a.getRoleName() != "dialog"), None), 5, what="the warning box")
    texts = [a.name for a in find_all(box, "label")]
    check("yt-dlp is not configured. Please set the yt-dlp path in Options > YouTube tab." in texts, f"box {texts}")
    check(find(app.accessible(), "dialog", "YouTube") is None, "no dialog")
    find(box, "push button", "OK").queryAction().doAction(0)
    app.focus()
    app.key("alt+h", "t")
    box = wait_until(lambda: next((a for a in app.accessible() if a is not None and a.name == "Test YouTube playback"),
                                  None), 5, what="the test's box")
    text = " ".join(a.name for a in find_all(box, "label"))
    check("yt-dlp not found." in text and "system PATH" in text and "/tavrolune/yt-dlp" in text, f"box {text!r}")


try:
    from screenreader import Control, orca_scenario
except ImportError:  # the Orca harness is not there
    orca_scenario = None

if orca_scenario:
    @orca_scenario
    def youtube_dialog(ctx, orca):
        orca.start(env=youtube_env(ctx))
        said = orca.dialog("ctrl+y", "YouTube", [Control("Search or paste URL:", "text"), Control("Results:", ""),
                                                 Control("Download", "push button"), Control("Close", "push button")])
        check(ctx.commands() == [105], f"commands {ctx.commands()}")
        # A search read out: the results, then the list by its label.
        said = orca.open_dialog("ctrl+y", "YouTube")
        subprocess.run(["xdotool", "type", "--delay", "30", "tone"], check=True)
        said = orca.key("Return")
        said.program(r"^Searching")
        said.program(r"(^|, )4 results$", timeout=20)
        said = orca.key("Tab")
        said.orca(r"^Results:")
        said.orca(r"Result for tone - Alpha Channel \[4:13\]")
        orca.back_to_main(orca.key("Escape"))
