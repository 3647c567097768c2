"""The Options dialog (Ctrl+comma) as a screen-reader user meets it: thirteen
tabs reached with Ctrl+Tab, every control named by its label, reached by Tab
and by its letter; OK stores what was changed on every tab, Cancel nothing.
And the French interface: the menus and the spoken results in French, and a
switch of the language from the dialog."""
import configparser
import os
import subprocess
import time

from harness import check, find, find_all, labelled_by, scenario, states, wait_until
from scenarios_radio import FocusWatch, focus_window, tab_cycle

TABS = ["Playback", "Recording", "Downloads", "Speech", "Movement", "Global Hotkeys", "Effects", "Advanced",
        "YouTube", "SoundTouch", "Speedy", "Signalsmith", "MIDI"]

# Every labelled control of each tab, with its letter, in Tab order. Buttons that
# open a picker or act at once are listed in PICKERS and ACTIONS instead.
LETTERS = {
    "Playback": ["Output &device:", "&Allow volume above 100%", "&Volume step:", "Loudn&ess levelling:",
                 "Re&wind on pause (ms):", "Remember &position in files of at least:",
                 "&Remember the playlist on exit", "Auto-adva&nce to the next track",
                 "No gap between &successive files", "Playlist f&ollows the playing track",
                 "&Load the whole folder when opening one file",
                 "&Bring the window to the front when files are opened", "&Minimize to the tray",
                 "Show the track in the window &title", "Register all supported &file types",
                 "Check for &updates at startup", "Allow multiple &instances", "Lan&guage:"],
    "Recording": ["&Output folder:", "File name &template:", "&Format:"],
    "Downloads": ["&Downloads folder:", "&Organize downloads in a folder per podcast"],
    "Speech": ["Announce &track changes", "Speak the &volume when it changes",
               "Speak &effect values when they change", "Speak in the &console program through speech-dispatcher"],
    "Movement": ["&1 second", "&5 seconds", "1&0 seconds", "&30 seconds", "1 &minute", "5 m&inutes",
                 "10 minu&tes", "30 mi&nutes", "1 &hour", "1 t&rack", "5 tr&acks", "10 trac&ks",
                 "&Chapters, when the file has them"],
    "Global Hotkeys": ["&Enable global hotkeys", "Global &hotkeys:"],
    "Effects": ["&Volume in the effect cycle", "&Pitch in the effect cycle", "&Tempo in the effect cycle",
                "R&ate in the effect cycle", "Rate &step:", "&Reverb:", "&Echo", "E&qualizer", "C&ompressor",
                "Stereo &width", "Center &cancel", "&3D audio", "Co&nvolution reverb", "Impulse response &file:"],
    "Advanced": ["&Buffer size:", "&Update period:", "Tempo &engine:", "Equalizer b&ass centre (Hz):",
                 "Equalizer &mid centre (Hz):", "Equalizer &treble centre (Hz):",
                 "&Legacy volume (faster, also changes recordings)",
                 "&Disable the batch delay for files from another instance"],
    "YouTube": ["YouTube data &API key (optional):"],
    "SoundTouch": ["&Anti-alias filter", "Filter &length:", "&Quick algorithm", "&Prevent clicks", "&Interpolation:",
                   "&Sequence (ms, 0 = automatic):", "Seek &window (ms, 0 = automatic):", "&Overlap (ms):"],
    "Speedy": ["&Nonlinear speedup"],
    "Signalsmith": ["&Preset:", "&Tonality limit (Hz, 0 = automatic):"],
    "MIDI": ["&SoundFont file:", "&Maximum voices:", "S&inc interpolation"],
}
# Buttons that open a picker: tab, letter, the picker's title.
PICKERS = [("Recording", "b", "Select recording output folder"), ("Downloads", "b", "Select downloads folder"),
           ("Effects", "i", "Select Impulse Response file"), ("MIDI", "b", "Select SoundFont file")]


def name_of_label(label):
    return label.replace("&", "").rstrip(":")


def letter_of(label):
    return label[label.index("&") + 1].lower()


def open_options(app):
    app.focus()
    app.key("ctrl+comma")
    dialog = wait_until(lambda: find(app.accessible(), "dialog", "Options"), 5, what="the Options dialog")
    focus_window(app, "Options")
    return dialog


def closed(app, title="Options"):
    wait_until(lambda: find(app.accessible(), "dialog", title) is None, 5, what=f"{title} to close")


def page_of(dialog, index):
    return [c for c in find_all(dialog, "page tab")][index]


def selected_tab(dialog):
    return [t.name for t in find_all(dialog, "page tab") if "selected" in states(t)]


def to_tab(app, dialog, watch, index):
    """Ctrl+Tab until the tab of index is the selected one (focus then on its first control)."""
    for _ in range(len(TABS)):
        if selected_tab(dialog) == [TABS[index]]:
            return
        watch.step(app, "ctrl+Tab")
    check(False, f"Ctrl+Tab does not reach {TABS[index]}: {selected_tab(dialog)}")


def expected_names(page):
    """What each focusable control of a tab is called, as a screen reader tells it."""
    names = []
    for a in find_all(page):
        role = a.getRoleName()
        if role not in ("check box", "push button", "text", "password text", "combo box", "table"):
            continue
        if "sensitive" not in states(a):
            continue  # the bitrate list while WAV is chosen
        name = a.name if role in ("check box", "push button") else (labelled_by(a) or [a.name])[0]
        name = name.rstrip(":")
        check(name, f"a {role} without a name on {page.name}")
        names.append(name)
    return names


def wait_focus(watch, name):
    """The focus on the control called name (a list may carry its label's colon)."""
    wait_until(lambda: watch.last() and watch.last()[1].rstrip(":") == name, 5,
               what=f"the focus on {name!r} (it is on {watch.last()})")


def type_text(text):
    subprocess.run(["xdotool", "type", "--delay", "20", text], check=True)


def read_settings(ctx):
    ini = configparser.ConfigParser(interpolation=None, strict=False)
    ini.optionxform = str
    ini.read(os.path.join(ctx.app_dir, "Tavrolune.ini"), encoding="utf-8")
    return ini


@scenario
def options_every_control_is_named_and_reached_by_tab_and_letter(ctx):
    app = ctx.start()
    app.window()
    watch = FocusWatch(ctx)
    try:
        dialog = open_options(app)
        check([t.name for t in find_all(dialog, "page tab")] == TABS,
              f"tabs {[t.name for t in find_all(dialog, 'page tab')]}")
        wait_focus(watch, "Output device")
        check(ctx.commands() == [103], f"commands {ctx.commands()}")
        for index, tab in enumerate(TABS):
            to_tab(app, dialog, watch, index)
            page = page_of(dialog, index)
            names = expected_names(page)
            for label in LETTERS[tab]:
                check(name_of_label(label) in names, f"{tab}: {label!r} is named so: {names}")
            # Tab goes round the tab's controls, the buttons and the tab itself: no trap.
            cycle = tab_cycle(app, watch, limit=len(names) + 8)
            reached = [n.rstrip(":") for _, n in cycle]
            check(cycle and cycle[-1] != cycle[0] and len(cycle) < len(names) + 8,
                  f"{tab}: Tab does not come round: {cycle}")
            for name in names + ["OK", "Cancel", tab]:
                check(name in reached, f"{tab}: Tab reaches {name!r}: {cycle}")
            # Each letter focuses its own control.
            for label in LETTERS[tab]:
                app.key(f"alt+{letter_of(label)}")
                wait_focus(watch, name_of_label(label))
        # The pickers, with their titles.
        for tab, letter, title in PICKERS:
            to_tab(app, dialog, watch, TABS.index(tab))
            app.key(f"alt+{letter}")
            wait_until(lambda: find(app.accessible(), None, title), 5, what=f"the picker {title!r}")
            focus_window(app, title)
            app.key("Escape")
            wait_until(lambda: find(app.accessible(), None, title) is None, 5, what=f"{title!r} to close")
            focus_window(app, "Options")
        # The bitrate belongs to MP3 and OGG Vorbis only.
        to_tab(app, dialog, watch, TABS.index("Recording"))
        bitrate = find(page_of(dialog, TABS.index("Recording")), "combo box", "192 kbps")
        check("sensitive" not in states(bitrate), "no bitrate for WAV")
        app.key("alt+f", "Down")  # MP3
        wait_until(lambda: "sensitive" in states(bitrate), 5, what="the bitrate for MP3")
        # The order reset acts at once and says so.
        to_tab(app, dialog, watch, TABS.index("Advanced"))
        app.key("alt+o")
        ctx.wait_for_speech(r"^Order reset to alphabetical$")
        app.key("Escape")
        closed(app)
    finally:
        watch.stop()


SETTINGS = """[Playback]
Volume=100
RememberPosMinutes=7
[Recording]
Format=0
[General]
Language=de
"""


@scenario
def options_ok_stores_a_change_on_every_tab_and_cancel_nothing(ctx):
    ctx.write_settings(SETTINGS)
    app = ctx.start()
    app.window()
    watch = FocusWatch(ctx)
    path = os.path.join(ctx.app_dir, "Tavrolune.ini")
    try:
        # Cancel: whatever was changed, the file stays as it was.
        before = open(path, "rb").read()
        dialog = open_options(app)
        wait_focus(watch, "Output device")
        app.key("alt+a", "alt+r")  # two check boxes of Playback
        to_tab(app, dialog, watch, TABS.index("Speech"))
        app.key("alt+t")
        app.key("Escape")
        closed(app)
        check(open(path, "rb").read() == before, "Cancel leaves the settings file alone")

        # One change per tab, then OK.
        dialog = open_options(app)
        wait_focus(watch, "Output device")
        changes = [
            ("Playback", ["alt+a"]),                                   # AllowAmplify on
            ("Recording", ["alt+t", "ctrl+a", "type:rec_{year}"]),      # Template
            ("Downloads", ["alt+o"]),                                  # OrganizeByFeed on
            ("Speech", ["alt+t"]),                                     # TrackChange on
            ("Movement", ["alt+1"]),                                   # Seek1s on
            ("Global Hotkeys", ["alt+e"]),                             # Enabled off, saved at once
            ("Effects", ["alt+e"]),                                    # Echo on
            ("Advanced", ["alt+a", "ctrl+a", "type:80", "alt+m", "ctrl+a", "type:10"]),  # bass 80; mid 10 refused
            ("YouTube", ["alt+a", "type:my-key"]),                     # ApiKey
            ("SoundTouch", ["alt+s", "ctrl+a", "type:300", "alt+o", "ctrl+a", "type:20"]),  # 300 refused; 20
            ("Speedy", ["alt+n"]),                                     # NonlinearSpeedup off
            ("Signalsmith", ["alt+t", "ctrl+a", "type:440"]),          # TonalityLimit
            ("MIDI", ["alt+m", "ctrl+a", "type:64"]),                  # MaxVoices
        ]
        for tab, keys in changes:
            to_tab(app, dialog, watch, TABS.index(tab))
            for k in keys:
                if k.startswith("type:"):
                    type_text(k[5:])
                else:
                    app.key(k)
        # Enter in a field presses OK, the default button.
        app.key("alt+m", "Return")
        closed(app)
        ini = read_settings(ctx)
        expected = {
            ("Playback", "AllowAmplify"): "1",
            ("Recording", "Template"): "rec_{year}",
            ("Downloads", "OrganizeByFeed"): "1",
            ("Speech", "TrackChange"): "1",
            ("Movement", "Seek1s"): "1",
            ("Hotkeys", "Enabled"): "0",
            ("DSPEffects", "Echo"): "1",
            ("Advanced", "EQBassFreq"): "80.0",
            ("Advanced", "EQMidFreq"): "1000.0",
            ("YouTube", "ApiKey"): "my-key",
            ("SoundTouch", "SequenceMs"): "82",
            ("SoundTouch", "OverlapMs"): "20",
            ("Speedy", "NonlinearSpeedup"): "0",
            ("Signalsmith", "TonalityLimit"): "440",
            ("MIDI", "MaxVoices"): "64",
            # Untouched controls keep what their list cannot show.
            ("Playback", "RememberPosMinutes"): "7",
            ("General", "Language"): "de",
        }
        for (section, key), value in expected.items():
            got = ini.get(section, key, fallback=None)
            check(got == value, f"{section}/{key} is {got!r}, expected {value!r}")
    finally:
        watch.stop()


CHAPTERS = {"CHAPTER001": "00:00:00.000", "CHAPTER001NAME": "Opening",
            "CHAPTER002": "00:00:20.000", "CHAPTER002NAME": "Closing"}


def said_count(ctx, text):
    return sum(1 for item in ctx.speech() if item and text in item[1].split(", "))


@scenario
def options_ok_keeps_the_chapter_unit_and_caps_the_volume_aloud(ctx):
    """An audiobook listener's chapter unit stays through a restart and an OK of
    the dialog; unticking "Allow volume above 100%" at 250 % says the new volume."""
    ctx.write_settings("[Playback]\nAllowAmplify=1\nVolume=250\n[Movement]\nCurrentSeek=12\n")
    book = ctx.tone("book.ogg", seconds=40, tags=CHAPTERS)
    app = ctx.start(book)
    app.window()
    wait_until(lambda: ctx.records("starttrack"), 10, what="the book to play")
    app.focus()
    # The unit saved at the last exit is the current one: Right goes on by a chapter.
    app.key("Right")
    ctx.wait_for_speech(r"(^|, )Chapter 2: Closing$")
    dialog = open_options(app)
    app.key("alt+a")  # "Allow volume above 100%" off
    wait_until(lambda: "checked" not in states(find(dialog, "check box", "Allow volume above 100%")), 5,
               what="the box to be unticked")
    find(dialog, "push button", "OK").queryAction().doAction(0)
    closed(app)
    ctx.wait_for_speech(r"(^|, )Volume 100%$")
    ini = read_settings(ctx)
    for section, key, value in (("Playback", "AllowAmplify", "0"), ("Playback", "Volume", "100"),
                                ("Movement", "CurrentSeek", "12")):
        got = ini.get(section, key, fallback=None)
        check(got == value, f"{section}/{key} is {got!r} after OK, expected {value!r}")
    # Still by chapters after OK.
    app.focus()
    app.key("Home", "Right")
    wait_until(lambda: said_count(ctx, "Chapter 2: Closing") == 2, 5,
               what=f"the second chapter again (have {ctx.speech()})")


# Asks about the source of every event, as a screen reader does: its name,
# role, states, parent and place among its siblings.
ASKER = r"""
import pyatspi, sys
def ask(event):
    try:
        a = event.source
        a.name, a.getRoleName(), a.getState(), a.parent, a.getIndexInParent(), a.childCount
    except Exception:
        pass
pyatspi.Registry.registerEventListener(ask, "object", "window", "focus")
print("ready", flush=True)
pyatspi.Registry.start()
"""


@scenario
def options_opens_and_closes_without_toolkit_warnings(ctx):
    """While a screen reader asks about everything the dialog does, opening
    Options, going through its tabs and closing it (OK, then Escape) makes the
    toolkit print no warning about its tabs."""
    log = open(os.path.join(ctx.dir, "asker.txt"), "w")
    asker = subprocess.Popen(["/usr/bin/python3", "-c", ASKER], stdout=log, stderr=subprocess.STDOUT)
    try:
        wait_until(lambda: "ready" in open(os.path.join(ctx.dir, "asker.txt")).read(), 10, what="the listener")
        app = ctx.start()
        app.window()
        for close in ("Return", "Escape"):
            dialog = open_options(app)
            for _ in range(len(TABS)):
                app.key("ctrl+Tab")
                time.sleep(0.1)
            wait_until(lambda: selected_tab(dialog) == [TABS[0]], 5, what="the tabs to come round")
            app.key("alt+d", close)  # Enter on the device list presses OK
            closed(app)
            app.focus()
        check(ctx.commands() == [103, 103], f"commands {ctx.commands()}")
        warnings = [line for line in app.log_text().splitlines() if "notebook" in line.lower()]
        check(not warnings, "\n".join(warnings))
    finally:
        asker.kill()
        asker.wait()
        log.close()


def menu_bar(app):
    return [m.name for m in find_all(app.accessible(), "menu")
            if m.parent is not None and m.parent.getRoleName() == "menu bar"]


@scenario
def french_interface_menus_speech_and_switching_back(ctx):
    ctx.write_settings("[General]\nLanguage=fr\n")
    app = ctx.start(ctx.tone("tone.wav", seconds=30))
    app.window()
    root = app.accessible()
    menus = wait_until(lambda: menu_bar(app), 5, what="the menu bar")
    check(menus[:4] == ["Fichier", "Lecture", "Vidéo", "Aide"], f"French menus {menus}")
    check(find(root, "menu item", "Ouvrir...") is not None, "the File menu's items are French")
    wait_until(lambda: ctx.records("starttrack"), 10, what="the tone to play")
    app.focus()
    app.key("c")  # the state is shown, not spoken
    wait_until(lambda: any("En pause" in field for r in ctx.records("status") for field in r), 5,
               what="the status bar in French")
    app.key("Down")
    ctx.wait_for_speech(r"^Volume 98%$")
    app.key("h")
    ctx.wait_for_speech(r"^Aléatoire activé$")
    app.key("e")
    ctx.wait_for_speech(r"^Répéter la piste$")
    # The file chooser's title too.
    app.key("ctrl+o")
    chooser = wait_until(lambda: subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(app.pid),
                                                 "--name", "^Ouvrir$"], capture_output=True, text=True).stdout.split(),
                         5, what="the Ouvrir chooser")[0]
    subprocess.run(["xdotool", "windowfocus", "--sync", chooser], check=True)
    app.key("Escape")
    wait_until(lambda: not subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(app.pid),
                                           "--name", "^Ouvrir$"], capture_output=True, text=True).stdout.split(),
               5, what="the chooser to close")
    app.focus()
    # The dialog in French, then English chosen: the menu follows at once and the notice is shown.
    app.key("ctrl+comma")
    dialog = wait_until(lambda: find(app.accessible(), "dialog", "Options"), 5, what="the Options dialog")
    focus_window(app, "Options")
    tabs = [t.name for t in find_all(dialog, "page tab")]
    check(tabs[:3] == ["Lecture", "Enregistrement", "Téléchargements"], f"French tabs {tabs}")
    check(find(dialog, "push button", "Annuler") is not None, "the Cancel button is French")
    check(find(dialog, "check box", "Autoriser un volume au-delà de 100 %") is not None, "the check boxes are French")
    # The list is the last control of its tab: Tab goes on to OK.
    app.key("alt+g", "Up", "Tab", "Return")
    notice = "Language change will fully apply after restart."
    box = wait_until(lambda: [d for d in find_all(app.accessible(), None) if d.getRoleName() in ("alert", "dialog")
                              and find(d, None, notice)], 5, what="the restart notice")
    wait_until(lambda: menu_bar(app)[:4] == ["File", "Playback", "Video", "Help"], 5, what="the menu in English")
    find(box[0], "push button").queryAction().doAction(0)
    closed(app)
    check(read_settings(ctx).get("General", "Language") == "en", "the choice is saved")



# ---- With the real Orca ------------------------------------------------------------------------

try:
    from screenreader import Control, orca_scenario
except ImportError:  # the Orca harness is not there: only the scenarios above
    orca_scenario = None

if orca_scenario:
    def check_box(name):
        return Control(name, "check box")

    PLAYBACK_TAB = [
        Control("Output device:", "combo box"), check_box("Allow volume above 100%"),
        Control("Volume step:", "combo box"), Control("Loudness levelling:", "combo box"),
        Control("Rewind on pause (ms):", "text"), Control("Remember position in files of at least:", "combo box"),
        check_box("Remember the playlist on exit"), check_box("Auto-advance to the next track"),
        check_box("No gap between successive files"), check_box("Playlist follows the playing track"), check_box("Load the whole folder when opening one file"),
        check_box("Bring the window to the front when files are opened"), check_box("Minimize to the tray"),
        check_box("Show the track in the window title"), check_box("Register all supported file types"),
        check_box("Check for updates at startup"), check_box("Allow multiple instances"),
        Control("Language:", "combo box"), Control("OK", "push button"), Control("Cancel", "push button"),
        Control("Playback", "page tab"),
    ]

    @orca_scenario
    def options_dialog(ctx, orca):
        orca.start()
        said = orca.open_dialog("ctrl+comma", "Options")
        orca.focus(said, PLAYBACK_TAB[0])
        orca.tab_through(PLAYBACK_TAB)
        # Another tab, from any control: its name, then its first control.
        said = orca.key("ctrl+Tab")
        said.orca(r"^Recording page tab\b")
        orca.focus(said, Control("Output folder:", "text"))
        said = orca.key("ctrl+shift+Tab")
        said.orca(r"^Playback page tab\b")
        orca.focus(said, PLAYBACK_TAB[0])
        orca.back_to_main(orca.key("Escape"))
        check(ctx.commands() == [103], f"commands {ctx.commands()}")
