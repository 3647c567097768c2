"""Scenarios of the hardening work: ending by signal, and a refused start that
must leave the saved state alone."""
import os
import signal
import time

from harness import check, children, find, scenario, wait_until
from scenarios import STOP_LINE, click, start_without_audio_output, status_text


def settings_text(ctx):
    with open(os.path.join(ctx.app_dir, "Tavrolune.ini")) as f:
        return f.read()


def ini_value(text, section, key):
    current = None
    for line in text.splitlines():
        line = line.strip()
        if line.startswith("[") and line.endswith("]"):
            current = line[1:-1]
        elif current == section and line.startswith(key + "="):
            return line[len(key) + 1:]
    return None


def playing_at(app, prefix):
    """Waits until the status bar shows playback from prefix ("0:12") on."""
    return wait_until(lambda: "Playing" in status_text(app) and status_text(app) >= prefix
                      and status_text(app), 10, what=f"playback past {prefix} (have {status_text(app)!r})")


def jump(app, text):
    app.focus()
    app.key("j")
    dialog = wait_until(lambda: find(app.accessible(), "dialog", "Jump to Time"), 5, what="the Jump to Time dialog")
    find(dialog, "text").queryEditableText().setTextContents(text)
    click(find(dialog, "push button", "OK"))


def ends_by_signal(ctx, app, sig):
    """Sends sig and checks the normal shutdown: exit code 0 soon, the log's stop line."""
    sent = time.monotonic()
    os.kill(app.pid, sig)
    code = app.wait_exit(10)
    took = time.monotonic() - sent
    check(code == 0, f"{signal.Signals(sig).name}: exit code {code}")
    check(took < 5, f"{signal.Signals(sig).name}: took {took:.1f} s to end")
    lines = ctx.log_lines()
    check(lines and lines[-1].endswith(STOP_LINE), f"log ends with {lines[-1:]}")


@scenario
def termination_signals_run_the_normal_shutdown(ctx):
    files = [ctx.tone(f"t{i}.ogg", seconds=40, hz=300 + 100 * i) for i in range(3)]
    for n, sig in enumerate((signal.SIGTERM, signal.SIGINT, signal.SIGHUP)):
        ctx.write_settings("[Playback]\nRememberState=1\nVolume=100\n")
        os.makedirs(os.path.dirname(ctx.log_file), exist_ok=True)
        open(ctx.log_file, "w").close()
        app = ctx.start(*files)
        app.window()
        app.focus()
        entry = 1 + n % 2
        for _ in range(entry):
            app.key("b")
        wait_until(lambda: app.title() == f"Tavrolune - t{entry}.ogg", 5, what=f"entry {entry} (have {app.title()!r})")
        jump(app, "0:12")
        playing_at(app, "0:12")
        app.focus()
        app.key("ctrl+Down")  # volume 98 %, kept in the settings
        wait_until(lambda: "Vol: 98%" in status_text(app), 5, what=f"the volume (have {status_text(app)!r})")
        ends_by_signal(ctx, app, sig)
        ini = settings_text(ctx)
        name = signal.Signals(sig).name
        check(ini_value(ini, "State", "TrackCount") == "3", f"{name}: the playlist is saved:\n{ini}")
        check(ini_value(ini, "State", "CurrentTrack") == str(entry), f"{name}: the current entry:\n{ini}")
        check(float(ini_value(ini, "State", "LastPosition") or 0) >= 12, f"{name}: the place:\n{ini}")
        check(ini_value(ini, "Playback", "Volume") == "98", f"{name}: the settings are saved:\n{ini}")


@scenario
def a_signal_while_a_dialog_is_open_still_saves_and_ends(ctx):
    ctx.write_settings("[Playback]\nRememberState=1\n")
    files = [ctx.tone(f"d{i}.ogg", seconds=30) for i in range(2)]
    app = ctx.start(*files)
    app.window()
    playing_at(app, "0:0")
    app.focus()
    app.key("j")
    wait_until(lambda: find(app.accessible(), "dialog", "Jump to Time"), 5, what="the Jump to Time dialog")
    ends_by_signal(ctx, app, signal.SIGTERM)
    check(ini_value(settings_text(ctx), "State", "TrackCount") == "2", settings_text(ctx))

    # A message box (GTK's own dialog) is open: the file cannot be played.
    broken = os.path.join(ctx.media, "broken.mp3")
    with open(broken, "w") as f:
        f.write("not music\n")
    open(ctx.log_file, "w").close()
    app = ctx.start(broken)
    wait_until(lambda: any(w.getRoleName() == "alert" for w in children(app.accessible())), 10,
               what="the error box")
    ends_by_signal(ctx, app, signal.SIGTERM)
    ini = settings_text(ctx)
    check(ini_value(ini, "Playlist", "Track0") == broken and ini_value(ini, "State", "TrackCount") == "1", ini)


@scenario
def a_refused_start_leaves_the_saved_playlist_alone(ctx):
    saved = ("[Playback]\nRememberState=1\nVolume=55\n[State]\nTrackCount=2\nCurrentTrack=1\n"
             "LastFile=/music/b.ogg\nLastPosition=42.00\n[Playlist]\nTrack0=/music/a.ogg\nTrack1=/music/b.ogg\n")
    ctx.write_settings(saved)
    app = start_without_audio_output(ctx)
    # Answer every box until the program gives up.
    deadline = time.monotonic() + 20
    while app.running() and time.monotonic() < deadline:
        try:
            for window in children(app.accessible(timeout=2)):
                if window.getRoleName() == "alert":
                    click(find(window, "push button"))
        except Exception:
            pass
        time.sleep(0.2)
    check(app.wait_exit(5) == 1, "exit code 1")
    check(settings_text(ctx) == saved, f"the settings file was written:\n{settings_text(ctx)}")
