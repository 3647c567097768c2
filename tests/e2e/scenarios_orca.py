"""The program as a screen-reader user hears it: the real Orca (screenreader.py says how
a scenario is written), key by key."""
import math
import os
import re
import statistics
import subprocess
import time

from harness import check, ffmpeg, scenario, wait_until
from scenarios import MENUS, mnemonic, plain, status_text
from screenreader import KEY_WAIT, ORCA, PROGRAM, Control, SsipClient, alnum, orca_scenario, say_seconds


def tagged_song(ctx, seconds=60):
    return ctx.tone("alpha.mp3", seconds=seconds, tags={"title": "Alpha Song", "artist": "Anna Artist"})


@orca_scenario
def title_at_start(ctx, orca):
    orca.start(tagged_song(ctx), title=r"^Tavrolune - Anna Artist - Alpha Song")
    check(orca.app.title() == "Tavrolune - Anna Artist - Alpha Song", f"title {orca.app.title()!r}")


# ---- Menus ------------------------------------------------------------------------------------

# How Orca reads a key of the accessibility tree ("<Primary><Shift>o"): "Shift+Ctrl+O".
MODIFIERS = [("<Shift>", "Shift+"), ("<Primary>", "Ctrl+"), ("<Alt>", "Alt+")]
KEY_NAMES = {"comma": ","}


def spoken_key(binding):
    mods = "".join(said for tag, said in MODIFIERS if tag in binding)
    key = re.sub(r"<\w+>", "", binding)
    return mods + KEY_NAMES.get(key, key)


def spoken_item(text, binding):
    """What Orca says when a menu item gets the focus: its name ("..." read as "dot dot
    dot"), a check item's state, its key (case as Orca chooses)."""
    name = re.escape(plain(text).replace("...", " dot dot dot").replace("\t", " "))
    if isinstance(binding, list):
        return rf"(?i)^{name} menu\.$"
    key = rf" {re.escape(spoken_key(binding))}" if binding else ""
    return rf"(?i)^{name}(?: check menu item (?:not )?checked)?{key}\.?$"


def menu_heading(text):
    return rf"^{re.escape(plain(text))} menu\.$"


@orca_scenario
def menu_bar_by_f10_and_arrows(ctx, orca):
    orca.start()
    # F10 opens the first menu with nothing selected; Down goes to its first item.
    orca.key("F10").orca(menu_heading(MENUS[0][0]))
    for m, (title, items) in enumerate(MENUS):
        if m > 0:
            said = orca.key("Right")
            said.orca(menu_heading(title))
            said.orca(spoken_item(*items[0]))
        for text, binding in items[1 if m > 0 else 0:]:
            orca.key("Down").orca(spoken_item(text, binding))
    # Round to the first menu, and back to the window.
    orca.key("Right").orca(menu_heading(MENUS[0][0]))
    orca.back_to_main(orca.key("Escape"), window=False)
    check(ctx.commands() == [], f"the keys in the menus ran commands {ctx.commands()}")
    # A letter in an open menu chooses its item (Volume &Down); the window's keys
    # wait (D alone is no key of the window).
    orca.key("F10").orca(menu_heading(MENUS[0][0]))
    orca.key("Right").orca(menu_heading("&Playback"))
    orca.key("Down").orca(spoken_item(*MENUS[1][1][0]))
    orca.key("d").program(r"^Volume 98%$")
    check(ctx.commands() == [208], f"commands {ctx.commands()}")


@orca_scenario
def menus_by_alt_letter(ctx, orca):
    orca.start()
    for title, items in MENUS:
        said = orca.key(f"alt+{mnemonic(title)}")
        said.orca(menu_heading(title))
        said.orca(spoken_item(*items[0]))
        orca.back_to_main(orca.key("Escape"), window=False)
    check(ctx.commands() == [], f"commands {ctx.commands()}")
    # The item's own letter runs it, and the program answers.
    orca.key("alt+p").orca(menu_heading("&Playback"))
    said = orca.key("h")
    said.program(r"^Shuffle on$")
    check(ctx.commands() == [215], f"commands {ctx.commands()}")


# ---- Dialogs ----------------------------------------------------------------------------------

OK = Control("OK", "push button")
CANCEL = Control("Cancel", "push button")


@orca_scenario
def open_url_dialog(ctx, orca):
    orca.start()
    orca.dialog("ctrl+u", "Open URL", [Control("Enter stream URL (http/https):", "text"), OK, CANCEL])
    check(ctx.records("starttrack") == [], "Escape opens nothing")


@orca_scenario
def jump_to_time_dialog(ctx, orca):
    orca.start(tagged_song(ctx))
    said = orca.dialog("j", "Jump to Time", [Control("Enter time (mm:ss or hh:mm:ss):", "text"), OK, CANCEL])
    # The field comes filled with the position, selected to be typed over.
    said.orca(r"^\d+:\d\d selected\.$")
    # OK is answered: what is no time is said so (nothing moves), a time is said once there.
    for typed, answer in [("99:99:99x", r"^Invalid time$"), ("2:00", r"^Past the end of the track$"),
                          ("0:45", r"^0:45$")]:
        orca.open_dialog("j", "Jump to Time")
        subprocess.run(["xdotool", "type", "--delay", "30", typed], check=True)
        said = orca.key("Return")
        said.program(answer)
        orca.back_to_main(said)
    check(re.match(r"^0:4\d / 1:00", status_text(orca.app)), f"status bar {status_text(orca.app)!r}")


@orca_scenario
def tag_dialog(ctx, orca):
    orca.start(tagged_song(ctx))
    said = orca.dialog("shift+1", "Title", [Control("Title", "read only text")])
    said.orca(r"^Anna Artist - Alpha Song selected\.$")


@orca_scenario
def loaded_plugins_box(ctx, orca):
    orca.start()
    orca.key("alt+h").orca(menu_heading("&Help"))
    # No other item of the menu has its letter: the letter opens it at once.
    said = orca.dialog("l", "Loaded Plugins", [OK, Control("Loaded:", "")], role="alert")
    said.orca(r"^Loaded: .*SDL .* Failed: ")
    check(ctx.commands() == [109], f"commands {ctx.commands()}")


@orca_scenario
def readme_window(ctx, orca):
    """Help > Readme: the readme in the program's own text window, read line by line
    from the top (no desktop text viewer is needed); opening it elsewhere is a button."""
    orca.start()
    orca.key("alt+h").orca(menu_heading("&Help"))
    said = orca.open_dialog("r", "Readme")
    text = Control("Readme", "read only text")
    orca.focus(said, text)
    said.orca(r"^Tavrolune\.?$")
    said.none_from(ORCA, r"selected")
    orca.key("Down").orca(r"^9 equals characters")
    orca.key("Down").orca(r"^blank\.?$")
    orca.key("Down").orca(r"^Tavrolune is a media player for people who use a screen reader\.")
    orca.tab_through([text, Control("Open in a text viewer", "push button"),
                      Control("Open the docs folder", "push button"), Control("Close", "push button")])
    orca.back_to_main(orca.key("Escape"))
    check(ctx.commands() == [114], f"commands {ctx.commands()}")


@orca_scenario
def device_popup(ctx, orca):
    orca.start(tagged_song(ctx))
    orca.key("a").orca(r"^Output device menu\.$")
    # The device is named as it is, with no shortcut of its own.
    device = orca.key("Down").orca(r"^.+ check menu item checked\.?$")
    name = device[:-len(" check menu item checked.")].rstrip(".")
    check("Ctrl" not in device and name, f"the device item reads {device!r}")
    orca.back_to_main(orca.key("Escape"))
    # Chosen, it switches to that device.
    orca.key("a").orca(r"^Output device menu\.$")
    orca.key("Down").orca(re.escape(name))
    said = orca.key("Return")
    said.program("^" + re.escape(f"Switched to {name}") + "$")
    orca.back_to_main(said)
    check(ctx.commands() == [237, 237], f"commands {ctx.commands()}")


@orca_scenario
def sleep_timer_popup(ctx, orca):
    orca.start(tagged_song(ctx))
    # T offers the choice while no timer runs.
    orca.key("t").orca(r"^Sleep timer menu\.$")
    orca.key("Down").orca(r"(?i)^15 minutes\.?$")
    orca.key("Down").orca(r"(?i)^30 minutes\.?$")
    said = orca.key("Return")
    said.program(r"^Sleep timer: 30 minutes$")
    orca.back_to_main(said)
    # Pressed again, it says the time left.
    orca.key("t").program(r"^Sleep in (30:00|29:\d\d)$")
    # Shift+T offers the choice again: Off, the last, ends the timer.
    orca.key("shift+t").orca(r"^Sleep timer menu\.$")
    orca.key("Up").orca(r"(?i)^Off\.?$")
    said = orca.key("Return")
    said.program(r"^Sleep timer off$")
    orca.back_to_main(said)
    # Its letter reaches an item straight away.
    orca.key("shift+t").orca(r"^Sleep timer menu\.$")
    said = orca.key("t")
    said.program(r"^Sleep timer: end of this track$")
    orca.back_to_main(said)
    check(ctx.commands() == [222, 7301, 222, 223, 7307, 223, 7305], f"commands {ctx.commands()}")


@orca_scenario
def recent_files_menu(ctx, orca):
    files = [ctx.tone(f"r{i}.ogg", seconds=20, hz=300 + 100 * i) for i in range(3)]
    ctx.write_settings("[RecentFiles]\n" + "".join(f"File{i}={f}\n" for i, f in enumerate(files)))
    orca.start()
    orca.key("alt+f").orca(menu_heading("&File"))
    # Up from the first item: Exit, Options, Hide to Tray, then the submenu.
    for text in ("E&xit", "Opt&ions...", "Hide to &Tray", "Recent &Files"):
        orca.key("Up").orca(r"(?i)^" + re.escape(plain(text).replace("...", " dot dot dot")))
    orca.key("Right").orca(r"^1 r0\.ogg\.$")
    orca.key("Down").orca(r"^2 r1\.ogg\.$")
    said = orca.key("Return")
    # The window now names the file, and Orca reads the new title.
    said.orca(r"^Tavrolune - r1\.ogg$")
    orca.back_to_main(said, window=False)
    check(ctx.commands() == [6001], f"commands {ctx.commands()}")
    check(ctx.records("starttrack") == [["starttrack", "0", files[1]]], f"started {ctx.records('starttrack')}")


@orca_scenario
def failed_open_leaves_no_stale_title(ctx, orca):
    song = tagged_song(ctx)
    broken = ctx.media + "/broken.mp3"
    with open(broken, "wb") as f:
        f.write(b"not audio at all" * 64)
    ctx.write_settings(f"[RecentFiles]\nFile0={broken}\n")
    orca.start(song, title=r"^Tavrolune - Anna Artist - Alpha Song")
    orca.key("alt+f").orca(menu_heading("&File"))
    for _ in range(4):
        orca.key("Up")
    # The song playing now came first.
    orca.key("Right").orca(r"^1 alpha\.mp3\.$")
    orca.key("Down").orca(r"^2 broken\.mp3\.$")
    said = orca.key("Return")
    said.orca(r"^(?:alert Tavrolune|Tavrolune alert)\b")
    said.orca(r"^Cannot play file: broken\.mp3")
    # Back in the window, Orca reads its title: nothing is loaded any more.
    said = orca.key("Return")
    said.orca(r"^Tavrolune frame\.$")
    said.orca(r"^Tavrolune panel\.$")
    check(orca.app.title() == "Tavrolune", f"title {orca.app.title()!r}")
    check(status_text(orca.app) == "--:-- / --:--, Vol: 100%", f"status bar {status_text(orca.app)!r}")
    orca.key("0").program(r"^Nothing playing$")


# ---- The program's own speech -----------------------------------------------------------------

@orca_scenario
def results_are_not_cut_off_by_key_echo(ctx, orca):
    orca.start(tagged_song(ctx, seconds=30))
    orca.settle()
    for key, text in [("ctrl+Down", "Volume 98%"), ("ctrl+Up", "Volume 100%"), ("h", "Shuffle on"),
                      ("h", "Shuffle off"), ("ctrl+shift+t", "0:30"), ("1", "Anna Artist - Alpha Song"),
                      ("2", "Artist: Anna Artist")]:
        said = orca.key(key)
        said.program("^" + re.escape(text) + "$")
        # Orca echoes the key as usual; the result is still heard to its end.
        check(said.texts(ORCA), f"Orca said nothing for Ctrl: its key echo is off?")
        said.heard_in_full(text)


@orca_scenario
def french_results_are_spoken_in_french(ctx, orca):
    """The program tells speech-dispatcher the language of its texts: French ones go to
    the French voice ("Son coupé"), and after the language is changed to English in
    Options (Enter on the closed language list presses OK), English ones to the English
    voice."""
    ctx.write_settings("[General]\nLanguage=fr\n")
    orca.start(tagged_song(ctx))
    orca.settle()

    def spoken_in(said, language, pattern):
        said.program(pattern)
        events = said.events(PROGRAM, None)
        told = [e.text for e in events[:next(i for i, e in enumerate(events)
                                             if e.kind == "speak" and re.search(pattern, e.text))]
                if e.kind == "language"]
        everything = [e for e in orca.requests() if e.who == PROGRAM and e.kind == "language"]
        check((told or [e.text for e in everything])[-1:] == [language],
              f"the program's texts go out in {[e.text for e in everything]}, not {language!r}")

    spoken_in(orca.key("u"), "fr", r"^Son coupé$")
    said = orca.open_dialog("ctrl+comma", "Options")
    orca.focus(said, Control("Périphérique de sortie", "combo box"))
    said.orca(r"^Sortie audio du système\.$")  # the audio library's own name, in French
    said = orca.key("alt+g")
    orca.focus(said, Control("Langue", "combo box"))
    said.orca(r"Français")
    orca.key("Up").orca(r"^English\.?$")
    # Enter on the closed list: OK, not the list opening.
    said = orca.key("Return")
    said.orca(r"^(?:alert Tavrolune|Tavrolune alert)\b")
    said.orca(r"Language change will fully apply after restart\.")
    orca.back_to_main(orca.key("Return"))
    spoken_in(orca.key("u"), "en", r"^Unmuted$")


@orca_scenario
def hide_to_tray_without_a_notification_area_keeps_the_window(ctx, orca):
    """Openbox has no notification area: Ctrl+H says so and the window stays, with the
    keyboard (a window hidden or minimised there could not be found again)."""
    orca.start()
    said = orca.key("ctrl+h")
    said.program(r"^No notification area; the window stays open$")
    said.none_from(ORCA, r"\bframe\b")
    orca.settle()
    orca.key("0").program(r"^Nothing playing$")
    check(ctx.commands() == [106, 260], f"commands {ctx.commands()}")


def percentile(values, share):
    """The nearest-rank percentile: the smallest value at or above that share of them."""
    ordered = sorted(values)
    return ordered[max(0, math.ceil(share * len(ordered)) - 1)]


@orca_scenario
def results_after_ctrl_keys_do_not_wait_for_the_key_echo(ctx, orca):
    """Orca echoes the Ctrl key ("left control", its default) just before the program
    answers the key. The answer interrupts that echo: it starts at once instead of after
    it, and is heard to its end. The time from each key to the start of the answer at the
    speech output is measured and printed (median and 95th percentile)."""
    orca.start(tagged_song(ctx, seconds=60))
    orca.settle()
    delays, waited = [], 0
    for i in range(24):
        key, text = ("Down", "Volume 98%") if i % 2 == 0 else ("Up", "Volume 100%")
        # Ctrl goes down first, as under a hand: Orca echoes it after a moment that
        # varies; the arrow follows after 0 to 140 ms, so that the answer comes
        # at every stage of the echo (queued, handed to the voice, being said).
        gap = (i // 2 % 8) * 0.02
        said = orca.mark(f"key ctrl+{key} ({i + 1}, {gap * 1000:.0f} ms after Ctrl)")
        subprocess.run(["xdotool", "keydown", "ctrl"], check=True, capture_output=True)
        time.sleep(gap)
        pressed = time.time()
        subprocess.run(["xdotool", "key", key], check=True, capture_output=True)
        subprocess.run(["xdotool", "keyup", "ctrl"], check=True, capture_output=True)
        said.program("^" + re.escape(text) + "$")
        answer = wait_until(lambda: next((u for u in said.spoken() if alnum(u.text) == alnum(text)), None), KEY_WAIT,
                            what=f"the output to begin saying {text!r} (heard {said.spoken()})")
        delays.append(answer.at - pressed)
        said.heard_in_full(text)
        echo = next((u for u in said.spoken() if u.pid != answer.pid and "control" in u.text.lower()), None)
        check(said.texts(ORCA), f"Orca said nothing for Ctrl: its key echo is off?")
        # An echo begun before the answer and allowed to finish first: the answer waited.
        if echo and echo.at < answer.at and answer.at >= echo.at + say_seconds(echo.text):
            waited += 1
        orca.settle()
    median, p95 = statistics.median(delays), percentile(delays, 0.95)
    print(f"key to the start of the answer over {len(delays)} Ctrl keys: median {median * 1000:.0f} ms, "
          f"95th percentile {p95 * 1000:.0f} ms, slowest {max(delays) * 1000:.0f} ms; "
          f"{waited} answers waited for the echo")
    check(waited <= len(delays) // 4, f"{waited} of {len(delays)} answers waited for Orca's key echo to end: "
          f"{[round(d, 3) for d in delays]}")


@orca_scenario
def results_keep_what_other_programs_have_queued(ctx, orca):
    """Another program speaks through the same speech-dispatcher, two messages in a row.
    The program's answer to a key comes in the middle: the other program's next message
    is still heard after it, not thrown away."""
    orca.start(tagged_song(ctx, seconds=60))
    orca.settle()
    other = SsipClient(orca.socket, "other")
    try:
        first = "A long message from another program that is still being read out"
        second = "Another program's next message"
        said = orca.mark("the other program's messages")
        other.speak(first)
        other.speak(second)
        wait_until(lambda: any(alnum(u.text) == alnum(first) for u in said.spoken()), KEY_WAIT,
                   what="the other program's first message to begin")
        time.sleep(0.5)
        said = orca.key("ctrl+Down")
        said.program(r"^Volume 98%$")
        said.heard_in_full("Volume 98%")
        said.heard_in_full(second, timeout=KEY_WAIT + 10)
    finally:
        other.close()


@orca_scenario
def silence_while_playing(ctx, orca):
    orca.start(tagged_song(ctx, seconds=60))
    wait_until(lambda: "Playing" in status_text(orca.app), 5, what="playback")
    orca.settle(quiet=1.5)
    said = orca.mark("20 s of playing untouched")
    before = status_text(orca.app)
    time.sleep(20)
    check(status_text(orca.app) != before and "Playing" in status_text(orca.app),
          f"the track played on: {before!r}, then {status_text(orca.app)!r}")
    check(said.events(None, None) == [], f"said while nobody touched a key: {said.events(None, None)}")
    check(said.spoken() == [], f"the output said {said.spoken()}")


# ---- The status bar as sighted people read it ---------------------------------------------------

@scenario
def status_bar_texts_fit_their_fields(ctx):
    # The longest usual texts: a long file's time, the highest volume, a VBR
    # bitrate in three digits.
    ctx.write_settings("[Playback]\nAllowAmplify=1\nVolume=400\n")
    long_file = f"{ctx.media}/two hours.flac"
    vbr = f"{ctx.media}/noise.mp3"
    for args in (["-f", "lavfi", "-i", "anullsrc=r=8000:cl=mono", "-t", "7200", long_file],
                 ["-f", "lavfi", "-i", "anoisesrc=r=44100:a=0.5", "-t", "20", "-ac", "2", "-c:a", "libmp3lame",
                  "-q:a", "0", vbr]):
        ffmpeg(args)
    app = ctx.start(long_file, vbr)
    app.window()

    def shown(pattern):
        """The latest status line once its texts match: [text, whole|cut] per field."""
        rows = ctx.records("status")
        if not rows or not re.search(pattern, "\t".join(rows[-1][1::2])):
            return None
        return list(zip(rows[-1][1::2], rows[-1][2::2]))
    fields = wait_until(lambda: shown(r"^0:0[1-9] / 2:00:00\tVol: 400%\tPlaying"), 20,
                        what=f"the long file playing (have {ctx.records('status')[-1:]})")
    check(all(fit == "whole" for _, fit in fields), f"cut off: {fields}")
    app.focus()
    app.key("b")
    fields = wait_until(lambda: shown(r"^0:0[1-9] / 0:20\tVol: 400%\tPlaying \| ~\d{3} kbps VBR$"), 20,
                        what=f"the VBR file playing (have {ctx.records('status')[-1:]})")
    check(all(fit == "whole" for _, fit in fields), f"cut off: {fields}")


# ---- The readme lists only keys that work -----------------------------------------------------

XDOTOOL_NAMES = {"space": "space", "comma": "comma", "period": "period", "backspace": "BackSpace", "[": "bracketleft",
                 "]": "bracketright", "=": "equal", "-": "minus", ",": "comma", ".": "period"}


def readme_keys(path):
    """The keys of the readme's table of main-window keys, as xdotool names. A line is
    four spaces, the keys ("Left, Right", "1 to 9", "Shift+1 to Shift+0", "[ and ]"),
    two or more spaces, what they do; a heading is one line at the margin, the prose
    after the table is more."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("Keys in the main window", 1)[1].splitlines()[2:]
    keys = []
    for line, after in zip(lines, lines[1:] + [""]):
        if line[:1].strip() and after[:1].strip():
            break
        m = re.match(r"^    (\S.*?)\s{2,}\S", line)
        if not m:
            continue
        for part in re.split(r", | and ", m.group(1)):
            ends = part.split(" to ")
            names = [part]
            if len(ends) == 2:  # a run of digits with the same modifiers
                mods, _, first = ends[0].rpartition("+")
                last = ends[1].rpartition("+")[2]
                digits = "1234567890"
                names = [mods + "+" * bool(mods) + d for d in digits[digits.index(first):digits.index(last) + 1]]
            for name in names:
                *mods, key = name.split("+")
                key = XDOTOOL_NAMES.get(key.lower(), key if len(key) > 1 else key.lower())
                keys.append("+".join([m.lower() for m in mods] + [key]))
    return keys


@scenario
def readme_lists_only_keys_that_work(ctx):
    song = ctx.tone("song.ogg", seconds=60)
    keys = readme_keys(f"{ctx.app_dir}/docs/readme.txt")
    check(len(keys) > 20 and {"space", "ctrl+Up", "shift+0", "alt+F4"} <= set(keys), f"read keys {keys}")
    app, log = None, None

    def lines():
        return open(log).read().splitlines() if os.path.exists(log) else []

    def fresh():
        nonlocal app, log
        if app:
            app.stop()
        log = f"{ctx.dir}/keys-{len(ctx.apps)}.log"
        app = ctx.start(song, env={"TAVROLUNE_COMMAND_LOG": log})
        app.window()
        app.focus()

    def others():
        """Windows of the program besides the main one: what the last key opened."""
        if not app.running():
            return []
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(app.pid)],
                               capture_output=True, text=True).stdout.split()
        return [w for w in found if w != app.window()]

    def close_others():
        try:
            opened = wait_until(others, 0.5)
        except AssertionError:
            return
        subprocess.run(["xdotool", "windowfocus", "--sync", opened[0]], capture_output=True)
        app.key("Escape")
        wait_until(lambda: not others(), 5, what="the window to close on Escape")
        app.focus()
    fresh()
    for key in keys:
        if not app.running():
            fresh()
        before = len(lines())
        app.key(key)
        try:
            wait_until(lambda: any(l.startswith("command") for l in lines()[before:]), 2)
        except AssertionError:
            # A window the key before opened was slow to show and holds the keyboard.
            check(others(), f"no command for {key}")
            fresh()
            before = len(lines())
            app.key(key)
            wait_until(lambda: any(l.startswith("command") for l in lines()[before:]), 5, what=f"a command for {key}")
        pending = [l for l in lines()[before:] if l.startswith("pending")]
        check(not pending, f"the readme lists {key}, which does nothing yet ({pending})")
        close_others()
