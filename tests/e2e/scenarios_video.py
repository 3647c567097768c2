"""Video: a generated video plays in the main window, the picture is on screen,
the transport keys act on it, full screen keeps the place and the focus, the
popup menu over the picture and Load Subtitle File work, and without libmpv a
video file gets its box while audio still plays."""
import os
import re
import subprocess
import time

from harness import PYTHON, check, children, dump, ffmpeg, find, find_all, scenario, states, wait_until
from scenarios import box_text, click, status_text, wait_box


def make_video(ctx, name, seconds=30, pattern="rgbtestsrc", two_languages=False):
    """A generated video: a test pattern with a 440 Hz tone; optionally a second
    audio track (660 Hz), the first tagged English and titled, the second French."""
    path = os.path.join(ctx.media, name)
    args = ["-f", "lavfi", "-i", f"{pattern}=size=320x240:rate=10:duration={seconds}",
            "-f", "lavfi", "-i", f"sine=frequency=440:duration={seconds}"]
    if two_languages:
        args += ["-f", "lavfi", "-i", f"sine=frequency=660:duration={seconds}", "-map", "0:v", "-map", "1:a",
                 "-map", "2:a", "-metadata:s:a:0", "language=eng", "-metadata:s:a:0", "title=Main",
                 "-metadata:s:a:1", "language=fra"]
    args += ["-c:v", "mpeg4", "-q:v", "2", "-g", "10", "-c:a", "mp2", "-shortest", path]
    ffmpeg(args)
    return path


def geometry(app):
    out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", app.window()], capture_output=True,
                         text=True, check=True).stdout
    values = dict(line.split("=", 1) for line in out.split())
    return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])


SCREEN_COLUMN = r"""
import sys, gi
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk
x, y, w, h = map(int, sys.argv[1:5])
pb = Gdk.pixbuf_get_from_window(Gdk.get_default_root_window(), x, y, w, h)
data, stride, n = pb.get_pixels(), pb.get_rowstride(), pb.get_n_channels()
col = int(w * 0.8)
print(" ".join("%d,%d,%d" % tuple(data[r * stride + col * n: r * stride + col * n + 3]) for r in range(h)))
"""


def colour_runs(app):
    """The colours down a column at 80 % of the window's width, as runs of
    (name, length): the picture's stripes as they are on screen."""
    x, y, w, h = geometry(app)
    out = subprocess.run([PYTHON, "-c", SCREEN_COLUMN, str(x), str(y), str(w), str(h)], capture_output=True,
                         text=True, check=True).stdout.split()
    runs = []
    for pixel in out:
        r, g, b = map(int, pixel.split(","))
        name = "other"
        for colour, (main, a, c) in (("red", (r, g, b)), ("green", (g, r, b)), ("blue", (b, r, g))):
            if main > 120 and a < 60 and c < 60:
                name = colour
        if runs and runs[-1][0] == name:
            runs[-1][1] += 1
        else:
            runs.append([name, 1])
    return [(n, length) for n, length in runs if length >= 20]


def shows_the_pattern(app):
    names = [n for n, _ in colour_runs(app) if n != "other"]
    return names == ["red", "green", "blue"] and names


def play_pattern(ctx):
    """The program started with a 30 s pattern video, once it plays."""
    app = ctx.start(make_video(ctx, "pattern.mkv"))
    app.window()
    wait_until(lambda: "Playing" in status_text(app), 15, what="the video to play")
    return app


def client_area(app):
    frame = find(app.accessible(), "frame")
    return find(frame, "panel", "Tavrolune")


def focused_client(app):
    panel = client_area(app)
    return panel is not None and "focused" in states(panel)


@scenario
def a_video_plays_in_the_window_and_the_keys_act_on_it(ctx):
    clip = make_video(ctx, "pattern.mkv", two_languages=True)
    app = ctx.start(clip)
    app.window()
    wait_until(lambda: "Playing | Video" in status_text(app), 15,
               what=f"the video to play (status {status_text(app)!r})")
    check(app.title() == "Tavrolune - pattern.mkv", f"caption {app.title()!r}")
    _, _, w, h = geometry(app)
    check((w, h) == (854, 530), f"the window grew to 854 x 530, is {w} x {h}")
    # The picture is in the window: red, green and blue stripes from top to bottom.
    wait_until(lambda: shows_the_pattern(app), 15, what=f"the pattern on screen (column {colour_runs(app)})")

    app.focus()
    app.key("c")
    wait_until(lambda: "Paused" in status_text(app), 5, what="the paused state")
    app.key("Right", "Right")
    wait_until(lambda: re.match(r"0:1\d / 0:30", status_text(app)), 5,
               what=f"two 5 s seeks on the status line (have {status_text(app)!r})")
    app.key("x")
    wait_until(lambda: "Playing" in status_text(app), 5, what="playing again")
    app.key("ctrl+shift+a")
    ctx.wait_for_speech(r"^Audio: fra$")
    app.key("u")
    ctx.wait_for_speech(r"^Muted$")
    app.key("ctrl+Down")
    ctx.wait_for_speech(r"^Volume 98%$")
    wait_until(lambda: "Vol: 98%" in status_text(app), 5, what="the volume on the status line")
    app.key("v")
    wait_until(lambda: geometry(app)[2:] == (500, 150), 5, what=f"the small window after Stop ({geometry(app)})")
    check("Video" not in status_text(app), f"status after Stop {status_text(app)!r}")


@scenario
def fullscreen_keeps_the_place_and_the_focus(ctx):
    app = play_pattern(ctx)
    subprocess.run(["xdotool", "windowmove", "--sync", app.window(), "40", "30"], check=True)
    before = wait_until(lambda: geometry(app)[:2] == (40, 30) and geometry(app), 5, what="the window to move")
    app.focus()
    app.key("F11")
    ctx.wait_for_speech(r"^Fullscreen$")
    wait_until(lambda: geometry(app)[2] >= 1280 and geometry(app)[3] >= 800, 5,
               what=f"the window to fill the screen ({geometry(app)})")
    frame = find(app.accessible(), "frame")
    wait_until(lambda: "showing" not in states(find(frame, "status bar")), 5, what="the status bar to hide")
    wait_until(lambda: shows_the_pattern(app), 10, what=f"the pattern in full screen ({colour_runs(app)})")
    check(focused_client(app), "the client area keeps the focus:\n" + "\n".join(dump(frame)))
    app.key("Escape")
    ctx.wait_for_speech(r"^Windowed$")
    wait_until(lambda: geometry(app) == before, 5, what=f"the old place and size {before} (have {geometry(app)})")
    wait_until(lambda: "showing" in states(find(frame, "status bar")), 5, what="the status bar to return")
    wait_until(lambda: focused_client(app), 5, what="the focus on the client area")
    # The keys still reach the player.
    app.focus()
    app.key("c")
    wait_until(lambda: "Paused" in status_text(app), 5, what="the paused state")

    # A double click on the picture goes to full screen and back.
    x, y, w, h = geometry(app)
    subprocess.run(["xdotool", "mousemove", str(x + w // 2), str(y + h // 2)], check=True)
    subprocess.run(["xdotool", "click", "--repeat", "2", "--delay", "80", "1"], check=True)
    wait_until(lambda: geometry(app)[2] >= 1280, 5, what="full screen by double click")
    subprocess.run(["xdotool", "click", "--repeat", "2", "--delay", "80", "1"], check=True)
    wait_until(lambda: geometry(app) == before, 5, what="windowed by double click")
    check(ctx.commands().count(1200) == 4, f"commands {ctx.commands()}")


POPUP = ["Fullscreen", "Cycle Subtitles", "Load Subtitle File...", "Cycle Audio Track", "Cycle Aspect Ratio",
         "Take Screenshot"]


@scenario
def the_popup_menu_over_the_picture(ctx):
    app = play_pattern(ctx)
    x, y, w, h = geometry(app)
    subprocess.run(["xdotool", "mousemove", str(x + w // 2), str(y + h // 2), "click", "3"], check=True)
    root = app.accessible()

    def popup_items():
        # The popup is a window of its own beside the frame (whose menu bar
        # holds the Video menu with more items).
        for window in children(root):
            if window.getRoleName() == "frame":
                continue
            for menu in find_all(window, "menu"):
                names = [c.name for c in children(menu) if c.getRoleName() == "menu item"]
                if names and names[0] == "Fullscreen":
                    return names
        return None
    names = wait_until(popup_items, 5, what="the popup menu")
    check(names == POPUP, f"popup items {names}")
    app.key("Down", "Down", "Down", "Down", "Down", "Return")
    ctx.wait_for_speech(r"^Aspect: 4:3$")
    check(ctx.commands()[-1] == 1270, f"commands {ctx.commands()}")


@scenario
def load_subtitle_file_adds_the_chosen_file(ctx):
    subtitle = os.path.join(ctx.media, "words.srt")
    with open(subtitle, "w") as f:
        f.write("1\n00:00:00,000 --> 00:00:29,000\nHello\n\n")
    app = play_pattern(ctx)
    app.focus()
    app.key("alt+v")
    root = app.accessible()
    wait_until(lambda: "showing" in states(find(root, "menu item", "Load Subtitle File...")), 5, what="the Video menu")
    app.key("l")
    dialog = wait_box(app, "Load Subtitle File")
    filters = [a.name for a in find_all(dialog, "menu item")]
    check("Subtitle Files" in filters and "All Files" in filters, f"filters {filters}")
    win = wait_until(lambda: subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(app.pid),
                                             "--name", "^Load Subtitle File$"], capture_output=True,
                                            text=True).stdout.split(), 5, what="the dialog window")[0]
    subprocess.run(["xdotool", "windowfocus", "--sync", win], check=True)
    app.key("ctrl+l")
    subprocess.run(["xdotool", "type", "--delay", "20", subtitle], check=True)
    app.key("Return")
    ctx.wait_for_speech(r"^Subtitle loaded$", timeout=10)
    check(1202 in ctx.commands(), f"commands {ctx.commands()}")


INCOMPLETE_LIBMPV = "void mpv_create(void) {}\nvoid mpv_initialize(void) {}\n"


@scenario
def without_libmpv_a_video_gets_its_box_and_audio_plays(ctx):
    # An incomplete libmpv in the lib folder beside the program hides the real one.
    lib = os.path.join(ctx.app_dir, "lib")
    os.makedirs(lib)
    source = os.path.join(ctx.dir, "mpv.c")
    with open(source, "w") as f:
        f.write(INCOMPLETE_LIBMPV)
    subprocess.run(["cc", "-shared", "-fPIC", "-o", os.path.join(lib, "libmpv.so.2"), source], check=True)
    clip = make_video(ctx, "lecture.mkv", seconds=2)
    song = ctx.tone("song.ogg", seconds=30)
    app = ctx.start(clip, song)
    box = wait_box(app, "Tavrolune", timeout=15)
    text = box_text(box)
    check("Cannot play video file:" in text and "lecture.mkv" in text and
          "Tavrolune needs libmpv to play video files." in text, f"box says {text!r}")
    click(find(box, "push button", "OK"))
    wait_until(lambda: "Playing" in status_text(app), 10, what=f"the song to play (status {status_text(app)!r})")
    check(app.title() == "Tavrolune - song.ogg", f"caption {app.title()!r}")
    check(geometry(app)[2:] == (500, 150), f"the window stays small: {geometry(app)}")


CURSOR_PIXELS = r"""
import ctypes
x11 = ctypes.CDLL("libX11.so.6")
xfixes = ctypes.CDLL("libXfixes.so.3")
class Image(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short), ("width", ctypes.c_ushort),
                ("height", ctypes.c_ushort), ("xhot", ctypes.c_ushort), ("yhot", ctypes.c_ushort),
                ("serial", ctypes.c_ulong), ("pixels", ctypes.POINTER(ctypes.c_ulong)),
                ("atom", ctypes.c_ulong), ("name", ctypes.c_char_p)]
x11.XOpenDisplay.restype = ctypes.c_void_p
xfixes.XFixesGetCursorImage.restype = ctypes.POINTER(Image)
xfixes.XFixesGetCursorImage.argtypes = [ctypes.c_void_p]
image = xfixes.XFixesGetCursorImage(x11.XOpenDisplay(None)).contents
print(sum(1 for i in range(image.width * image.height) if image.pixels[i] & 0xff000000))
"""


def pointer_visible():
    """True while the pointer on screen has any opaque pixel."""
    out = subprocess.run([PYTHON, "-c", CURSOR_PIXELS], capture_output=True, text=True, check=True).stdout
    return int(out) > 0


@scenario
def the_pointer_hides_when_still_in_fullscreen(ctx):
    app = play_pattern(ctx)
    app.focus()
    app.key("F11")
    wait_until(lambda: geometry(app)[2] >= 1280, 5, what="full screen")
    for x in ("600", "620"):
        subprocess.run(["xdotool", "mousemove", x, "400"], check=True)
        time.sleep(0.2)
    check(pointer_visible(), "the pointer shows after it moved")
    wait_until(lambda: not pointer_visible(), 10, interval=0.2, what="the pointer to hide after 3 s")
    subprocess.run(["xdotool", "mousemove", "610", "420"], check=True)
    wait_until(pointer_visible, 3, what="the pointer to show again when moved")
    app.key("Escape")
    ctx.wait_for_speech(r"^Windowed$")
    check(pointer_visible(), "the pointer shows in a window")


# ---- With the real Orca ---------------------------------------------------------------------

from scenarios_orca import menu_heading, spoken_item  # noqa: E402
from screenreader import orca_scenario  # noqa: E402


def orca_plays_pattern(ctx, orca):
    orca.start(make_video(ctx, "pattern.mkv"), title=r"^Tavrolune - pattern\.mkv")
    wait_until(lambda: "Playing" in status_text(orca.app), 15, what="the video to play")


@orca_scenario
def video_menu_and_fullscreen(ctx, orca):
    orca_plays_pattern(ctx, orca)
    said = orca.key("alt+v")
    said.orca(menu_heading("&Video"))
    said.orca(spoken_item("&Fullscreen", "F11"))
    # The item's letter runs it and the program answers.
    orca.key("r").program(r"^Aspect: 4:3$")
    orca.key("F11").program(r"^Fullscreen$")
    orca.key("Escape").program(r"^Windowed$")
    # The keys still reach the window: the focus stayed on the client area.
    orca.key("c")
    wait_until(lambda: "Paused" in status_text(orca.app), 5, what="the paused state")
    check(ctx.commands() == [1270, 1200, 1200, 213], f"commands {ctx.commands()}")


@orca_scenario
def video_popup_menu(ctx, orca):
    orca_plays_pattern(ctx, orca)
    x, y, w, h = geometry(orca.app)
    said = orca.mark("right click")
    subprocess.run(["xdotool", "mousemove", str(x + w // 2), str(y + h // 2), "click", "3"], check=True)
    said.orca(r"^menu\.$")
    orca.key("Down").orca(spoken_item("Fullscreen", "F11"))
    for text in POPUP[1:]:
        orca.key("Down").orca(spoken_item(text, ""))
    said = orca.key("Return")
    said.program(r"^Screenshot saved$")
    orca.back_to_main(said)
    check(ctx.commands() == [1280], f"commands {ctx.commands()}")


@orca_scenario
def load_subtitle_file_dialog(ctx, orca):
    # The dialog is the toolkit's own file chooser (the AT-SPI scenario checks its
    # title and filters and loads a file through it): Orca reads the file list
    # that has the focus, and Escape comes back to the window.
    orca_plays_pattern(ctx, orca)
    orca.key("alt+v").orca(menu_heading("&Video"))
    said = orca.key("l")
    said.orca(r"^Files\.?$")
    said.orca(r"^table with \d+ rows")
    orca.back_to_main(orca.key("Escape"))
    check(ctx.commands() == [1202], f"commands {ctx.commands()}")


@scenario
def the_information_keys_speak_a_videos_title_and_times(ctx):
    """1, Ctrl+Shift+E and Ctrl+Shift+T ask the player, whichever engine plays:
    a video says its title and its times as a file does."""
    clip = os.path.join(ctx.media, "lecture.mkv")
    ffmpeg(["-f", "lavfi", "-i", "testsrc=size=320x240:rate=10:duration=30",
                    "-f", "lavfi", "-i", "sine=frequency=440:duration=30",
                    "-metadata", "title=The Lecture", "-c:v", "mpeg4", "-c:a", "mp2", "-shortest", clip])
    app = ctx.start(clip)
    app.window()
    wait_until(lambda: "Playing | Video" in status_text(app), 15, what="the video to play")
    app.focus()
    app.key("1")
    ctx.wait_for_speech(r"^The Lecture$")
    app.key("ctrl+shift+t")
    ctx.wait_for_speech(r"^0:30$")
    app.key("c")
    wait_until(lambda: "Paused" in status_text(app), 5, what="the paused state")
    app.key("Right", "Right")
    wait_until(lambda: re.match(r"0:1\d / 0:30", status_text(app)), 5, what="two seeks")
    app.key("ctrl+shift+e")
    ctx.wait_for_speech(r"^0:1\d$")
    app.key("ctrl+shift+r")
    ctx.wait_for_speech(r"^0:[12]\d$")
