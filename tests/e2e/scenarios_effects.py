"""End-to-end scenarios of the effect keys and their spoken results, the preset popup menu and
the save-preset dialog, as a screen-reader user meets them."""
import os
import subprocess
import time

from harness import check, children, dump, find, find_all, labelled_by, scenario, states, wait_until
from screenreader import Control, orca_scenario


def spoken_texts(ctx):
    """The texts of the speech log, without the stops."""
    return [item[1] for item in ctx.speech() if item]


def wait_spoken(ctx, expected, timeout=5):
    """Waits until the speech log holds exactly these texts, in order."""
    wait_until(lambda: spoken_texts(ctx) == expected, timeout,
               what=f"speech {expected} (have {spoken_texts(ctx)})")


@scenario
def effect_keys_speak_their_values(ctx):
    ctx.write_settings("[Effects]\nPitch=1\n")
    app = ctx.start()
    app.window()
    app.focus()
    app.key("bracketright", "Up", "Up", "bracketleft", "Down", "ctrl+6", "ctrl+5", "bracketright")
    wait_spoken(ctx, ["Pitch +0 semitones", "Pitch +1 semitones", "Pitch +2 semitones", "Volume 100%",
                      "Volume 98%", "Echo enabled", "Reverb: Freeverb", "Pitch +2 semitones"])
    check(all(item[0] for item in ctx.speech() if item), f"every result interrupts: {ctx.speech()}")
    check(ctx.commands() == [231, 232, 232, 230, 233, 245, 244, 231], f"commands {ctx.commands()}")
    app.key("End", "ctrl+End")
    wait_spoken(ctx, spoken_texts(ctx)[:8] + ["Pitch +12 semitones"])
    app.key("BackSpace")
    wait_until(lambda: spoken_texts(ctx)[-1:] == ["Pitch +0 semitones"], 5, what="the reset")
    app.key("alt+F4")
    check(app.wait_exit(10) == 0, "exit code 0")
    with open(os.path.join(ctx.app_dir, "Tavrolune.ini")) as f:
        ini = f.read()
    check("Echo=1" in ini and "ReverbAlgorithm=1" in ini and "EchoDelay=300.00" in ini, ini)


@scenario
def convolution_and_3d_keys_and_a_missing_hrtf_set(ctx):
    """Ctrl+minus and Ctrl+equals toggle convolution and 3D audio; without its SOFA file 3D audio
    cannot start: the error box is readable over AT-SPI and 3D audio stays off."""
    tone = ctx.tone("tone.wav", seconds=30)
    app = ctx.start(tone, env={"TAVROLUNE_SOFA": "/nonexistent/hrtf/kemar.sofa"})
    app.window()
    app.focus()
    app.key("ctrl+minus", "ctrl+minus")
    wait_spoken(ctx, ["Convolution enabled", "Convolution disabled"])
    app.key("ctrl+equal")
    box = wait_until(lambda: [w for w in children(app.accessible()) if w.getRoleName() == "alert"], 10,
                     what="the 3D audio error box")[0]
    check(box.name == "3D Audio Error", f"caption {box.name!r}")
    texts = [a.name for a in find_all(box, "label")]
    expected = ("Failed to load kemar.sofa from /nonexistent/hrtf/ folder. "
                "Make sure kemar.sofa is in the /nonexistent/hrtf folder.")
    check(expected in texts, f"box texts {texts}")
    app.key("Return")
    wait_until(lambda: not [w for w in children(app.accessible()) if w.getRoleName() == "alert"], 10,
               what="the box to close")
    wait_until(lambda: spoken_texts(ctx)[-1:] == ["3D Audio disabled"], 5,
               what=f"3D audio off (speech {spoken_texts(ctx)})")
    check(ctx.commands()[-3:] == [252, 252, 251], f"commands {ctx.commands()}")
    app.key("alt+F4")
    check(app.wait_exit(10) == 0, "exit code 0")


@scenario
def bare_up_and_down_change_the_volume_by_default(ctx):
    app = ctx.start()
    app.window()
    app.focus()
    app.key("Down", "Down", "Up")
    wait_spoken(ctx, ["Volume 98%", "Volume 96%", "Volume 98%"])
    bar = find(app.accessible(), "status bar")
    wait_until(lambda: "Vol: 98%" in bar.name, 5, what=f"the status bar (reads {bar.name!r})")
    app.key("ctrl+Down")
    wait_until(lambda: spoken_texts(ctx)[-1:] == ["Volume 96%"], 5, what="Ctrl+Down")


def preset_menu(app):
    """Opens the preset menu with P; returns its menu object."""
    app.focus()
    app.key("p")

    def popup():
        for window in find_all(app.accessible(), "window"):
            menu = find(window, "menu")
            if menu is not None and "showing" in states(menu):
                return menu
        return None
    return wait_until(popup, 5, what="the preset menu")


def names(menu):
    return [(c.getRoleName(), c.name) for c in menu if c is not None]


def save_dialog(app):
    """Waits for the dialog and gives its window the keyboard (there is no window manager)."""
    dialog = wait_until(lambda: find(app.accessible(), "dialog", "Save Effect Preset"), 5,
                        what="the Save Effect Preset dialog")
    win = wait_until(lambda: subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(app.pid), "--name",
                                             "^Save Effect Preset$"], capture_output=True, text=True).stdout.split(),
                     5, what="the dialog's window")
    subprocess.run(["xdotool", "windowfocus", "--sync", win[0]], check=True, capture_output=True)
    time.sleep(0.1)
    return dialog


@scenario
def the_preset_menu_and_its_dialog(ctx):
    app = ctx.start()
    app.window()
    menu = preset_menu(app)
    check(names(menu) == [("menu item", "(No presets saved)"), ("separator", ""),
                          ("menu item", "Save current as new preset...")], "\n".join(dump(menu)))
    check("enabled" not in states(find(menu, "menu item", "(No presets saved)")), "the empty entry is grayed")
    # Down lands on the first item that can be chosen.
    app.key("Down", "Return")
    dialog = save_dialog(app)
    field = find(dialog, "text")
    label = "Preset name:"
    check(field is not None and (field.name == label or label in labelled_by(field)),
          "the name field is named by its label:\n" + "\n".join(dump(dialog)))
    # Typing lands in the name field: the focus is there. Escape closes without saving.
    app.key("x")
    wait_until(lambda: field.queryText().getText(0, -1) == "x", 5, what="typing in the name field")
    app.key("Escape")
    wait_until(lambda: find(app.accessible(), "dialog", "Save Effect Preset") is None, 5, what="Escape to close it")
    check(spoken_texts(ctx) == [], f"Escape saves and says nothing: {spoken_texts(ctx)}")
    check(ctx.commands() == [238, 7200], f"commands {ctx.commands()}")

    # Saved with echo on; echo off again; the preset brings it back, also after a restart.
    app.focus()
    app.key("ctrl+6")
    preset_menu(app)
    app.key("Down", "Return")
    save_dialog(app)
    # Spaces around the name go; Return presses OK.
    app.key("space", "space", "N", "i", "g", "h", "t", "space", "Return")
    wait_until(lambda: "Saved preset Night" in spoken_texts(ctx), 5, what=f"the save (said {spoken_texts(ctx)})")
    app.focus()
    app.key("ctrl+6")
    wait_until(lambda: spoken_texts(ctx)[-1:] == ["Echo disabled"], 5, what="echo off")
    app.key("alt+F4")
    check(app.wait_exit(10) == 0, "exit code 0")

    again = ctx.start()
    again.window()
    menu = preset_menu(again)
    check(names(menu) == [("menu item", "Night"), ("separator", ""), ("menu", "Delete preset"), ("separator", ""),
                          ("menu item", "Save current as new preset...")], "\n".join(dump(menu)))
    check(names(find(menu, "menu", "Delete preset")) == [("menu item", "Night")], "the delete submenu")
    again.key("Down", "Return")
    wait_until(lambda: spoken_texts(ctx)[-1:] == ["Loaded preset Night"], 5, what=f"the load (said {spoken_texts(ctx)})")
    again.focus()
    again.key("ctrl+6")
    wait_until(lambda: spoken_texts(ctx)[-1:] == ["Echo disabled"], 5, what="echo on from the preset, now off")


# ---- With the real Orca ------------------------------------------------------------------------

SAVE_ITEM = r"(?i)^Save current as new preset dot dot dot\.?$"


@orca_scenario
def preset_popup_and_save_dialog(ctx, orca):
    orca.start()
    orca.key("p").orca(r"^Effect presets menu\.$")
    # The grayed "(No presets saved)" is passed over: Down reaches the save item.
    orca.key("Down").orca(SAVE_ITEM)
    orca.back_to_main(orca.key("Escape"))
    # The dialog: its title, the name field by its label, Tab through, Escape back.
    orca.key("p").orca(r"^Effect presets menu\.$")
    orca.key("Down").orca(SAVE_ITEM)
    orca.dialog("Return", "Save Effect Preset",
                [Control("Preset name:", "text"), Control("OK", "push button"), Control("Cancel", "push button")])
    check(ctx.commands() == [238, 238, 7200], f"commands {ctx.commands()}")
    # Saved under a name, the preset is the menu's first item and loads.
    orca.key("p").orca(r"^Effect presets menu\.$")
    orca.key("Down").orca(SAVE_ITEM)
    orca.open_dialog("Return", "Save Effect Preset")
    for letter in "Night":
        orca.key(letter if letter.islower() else f"shift+{letter.lower()}")
    said = orca.key("Return")
    said.program(r"^Saved preset Night$")
    orca.back_to_main(said)
    orca.key("p").orca(r"^Effect presets menu\.$")
    orca.key("Down").orca(r"^Night\.?$")
    said = orca.key("Return")
    said.program(r"^Loaded preset Night$")
    orca.back_to_main(said)


@orca_scenario
def missing_hrtf_set_error_box(ctx, orca):
    """Ctrl+minus and Ctrl+equals as a screen-reader user hears them; without its SOFA file
    the 3D audio error box is read by Orca, and Return leaves 3D audio off."""
    tone = ctx.tone("tone.wav", seconds=60)
    orca.start(tone, env={"TAVROLUNE_SOFA": "/nonexistent/hrtf/kemar.sofa"})
    orca.key("ctrl+minus").program(r"^Convolution enabled$")
    orca.key("ctrl+minus").program(r"^Convolution disabled$")
    said = orca.open_dialog("ctrl+equal", "3D Audio Error", role="alert")
    said.orca(r"Failed to load kemar\.sofa from /nonexistent/hrtf/ folder\. "
              r"Make sure kemar\.sofa is in the /nonexistent/hrtf folder\.")
    said = orca.key("Return")
    said.program(r"^3D Audio disabled$")
    orca.back_to_main(said)
    check(ctx.commands()[-3:] == [252, 252, 251], f"commands {ctx.commands()}")
