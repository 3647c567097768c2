"""Every Alt letter reaches one control: each window, each page of a dialog and each
menu, in English and in French. The letters are read from the accessibility tree the
way people meet them: the key binding a screen reader announces for a control, and the
letter a label underlines while Alt is held (lists and text boxes have no key binding
of their own; their label carries the letter). Two controls of one page that share a
letter fail the scenario, as do names a screen reader would read with a stray space or
colon."""
import os
import re
import sqlite3
import subprocess
import time

from harness import check, children, find, find_all, scenario, states, wait_until
from scenarios_radio import add_favourites, focus_window

ALT = "Alt_L"


class Claims:
    """Who holds which Alt letter on one page: letter -> {target: description}. A label
    and the control it names hold one letter together."""

    def __init__(self, where):
        self.where = where
        self.letters = {}

    def add(self, letter, target, what):
        self.letters.setdefault(letter.lower(), {}).setdefault(target, what)

    def clashes(self):
        return [f"{self.where}: Alt+{letter} is {' and '.join(sorted(set(holders.values())))}"
                for letter, holders in sorted(self.letters.items()) if len(holders) > 1]


def showing(acc):
    """The objects of acc's subtree that are on screen (a hidden part hides its subtree)."""
    if "showing" not in states(acc):
        return
    yield acc
    for c in children(acc):
        yield from showing(c)


def key_letter(acc):
    """The letter of an object's own "<Alt>x" key binding, or None."""
    try:
        action = acc.queryAction()
    except NotImplementedError:
        return None
    if action.nActions == 0:
        return None
    m = re.match(r"^<Alt>(\w)$", action.getKeyBinding(0).split(";")[0])
    return m.group(1) if m else None


def underlined_letter(label):
    """The letter a label underlines (shown while Alt is held), or None."""
    try:
        text = label.queryText()
    except NotImplementedError:
        return None
    for i in range(text.characterCount):
        attributes, _, _ = text.getAttributeRun(i, False)
        if any(a.startswith("underline:") and a != "underline:none" for a in attributes):
            return text.getText(i, i + 1)
    return None


def labelled_target(label):
    import pyatspi
    for r in label.getRelationSet():
        if r.getRelationType() == pyatspi.RELATION_LABEL_FOR and r.getNTargets():
            return r.getTarget(0)
    return None


def describe(acc):
    """Role and name, or the label's name for a control named only by its label."""
    from harness import labelled_by
    return f"{acc.getRoleName()} {acc.name or (labelled_by(acc) or [''])[0]!r}"


def claims_of(window, where):
    """The Alt letters of what window shows now. Alt is held while the tree is read, so
    that the labels underline their letters."""
    subprocess.run(["xdotool", "keydown", ALT], check=True)
    try:
        objects = list(showing(window))
        labels = [a for a in objects if a.getRoleName() == "label" and re.search(r"\w", a.name or "")]
        # The underlines appear once the window has seen the key.
        if any("&" in l.name for l in labels) or not labels:
            time.sleep(0.3)
        else:
            try:
                wait_until(lambda: any(underlined_letter(l) for l in labels), 2)
            except AssertionError:
                pass  # a page whose labels have no letter
        claims = Claims(where)
        for acc in objects:
            letter = key_letter(acc)
            if letter:
                claims.add(letter, acc, describe(acc))
        for label in labels:
            letter = underlined_letter(label)
            if letter:
                target = labelled_target(label)
                claims.add(letter, target if target is not None else label, f"label {label.name!r}")
        return claims
    finally:
        subprocess.run(["xdotool", "keyup", ALT], check=True)
        time.sleep(0.1)


def stray_names(window, where):
    """Names a screen reader reads with a blank at either end or a colon at the end, on
    controls that take the focus."""
    bad = []
    for acc in showing(window):
        name = acc.name or ""
        if acc.getRoleName() == "label" or not name:
            continue
        if "focusable" in states(acc) or acc.getRoleName() in ("combo box", "push button", "toggle button"):
            if name != name.strip() or name.rstrip().endswith(":") or "\u00a0" in name[-2:]:
                bad.append(f"{where}: {describe(acc)}")
    return bad


class Survey:
    """The problems found so far; the scenario fails with all of them at the end."""

    def __init__(self, ctx, app):
        self.ctx, self.app, self.problems, self.pages = ctx, app, [], []

    def page(self, window, where):
        self.pages.append(where)
        self.problems += claims_of(window, where).clashes()
        self.problems += stray_names(window, where)

    def tabs(self, window, where):
        """Every page of the window's tabs, each shown in turn."""
        tab_list = find(window, "page tab list")
        check(tab_list is not None, f"{where}: no tabs")
        tabs = [t for t in children(tab_list) if t.getRoleName() == "page tab"]
        for i, tab in enumerate(tabs):
            tab_list.querySelection().selectChild(i)
            wait_until(lambda: "showing" in states(children(tab)[0]), 5, what=f"{where}: page {tab.name}")
            time.sleep(0.2)
            self.page(window, f"{where} > {tab.name}")
        tab_list.querySelection().selectChild(0)

    def finish(self):
        check(not self.problems, "\n".join(self.problems))


# ---- Opening the windows ----------------------------------------------------------------------

def window_titled(app, title, role="dialog", timeout=8):
    def found():
        for w in children(app.accessible()):
            if w.getRoleName() == role and w.name == title and "showing" in states(w):
                return w
        return None
    return wait_until(found, timeout, what=f"the window {title!r}")


def open_window(app, key, title, role="dialog", parent=None):
    """Presses key in the focused window (parent, or the main window) and returns the
    window it opens, focused."""
    if parent:
        focus_window(app, parent)
    else:
        app.focus()
    app.key(key)
    window = window_titled(app, title, role)
    focus_window(app, re.escape(title))
    return window


def close(app, title, key="Escape"):
    focus_window(app, re.escape(title))
    app.key(key)
    wait_until(lambda: not [w for w in children(app.accessible()) if w.name == title and "showing" in states(w)],
               5, what=f"{title!r} to close")


def press(app, window, name):
    """Presses the shown button named name: the focus is put on it through the
    accessibility tree (its Alt letter is what is checked, not relied on), then Space.
    (An action called through the tree would wait for the modal dialog it opens.)"""
    buttons = wait_until(lambda: [b for b in find_all(window, "push button") if b.name == name
                                  and "showing" in states(b)], 5, what=f"the button {name!r}")
    buttons[0].queryComponent().grabFocus()
    wait_until(lambda: "focused" in states(buttons[0]), 5, what=f"the focus on {name!r}")
    app.key("space")


def menus(survey, window):
    """Each menu of the bar and its submenus: the items' letters (the first part of an
    item's key binding) are unique within their menu, and the bar's within the bar."""
    bar = find(window, "menu bar")
    check(bar is not None, "no menu bar")

    def one(menu, where):
        claims = Claims(where)
        for item in children(menu):
            if item.getRoleName() == "separator":
                continue
            try:
                letter = item.queryAction().getKeyBinding(0).split(";")[0]
            except NotImplementedError:
                continue
            letter = re.sub(r"^<Alt>", "", letter)
            if letter:
                claims.add(letter, item, describe(item))
            if item.getRoleName() == "menu":
                one(item, f"{where} > {item.name}")
        survey.pages.append(where)
        survey.problems.extend(claims.clashes())
    one(bar, "menu bar")


# ---- The survey -------------------------------------------------------------------------------

PO = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))),
                  "src", "i18n", "fr.po")


def translator(language):
    """The program's text for an English key in language, as fr.po gives it."""
    if language == "en":
        return lambda key: key
    table, key = {}, None
    with open(PO, encoding="utf-8") as f:
        for line in f:
            m = re.match(r'^(msgid|msgstr) "(.*)"$', line.rstrip("\n"))
            if not m:
                continue
            text = re.sub(r'\\(.)', lambda e: {"n": "\n", "t": "\t"}.get(e.group(1), e.group(1)), m.group(2))
            if m.group(1) == "msgid":
                key = text
            elif key:
                table[key] = text
    return lambda k: table.get(k, k)


def plain(text):
    return text.replace("&", "")


def letter_of(text):
    """The Alt letter of a text as the program writes it ("&Readme": r)."""
    return text[text.index("&") + 1].lower()


def survey_every_window(ctx, language):
    from scenarios_youtube import youtube_env
    tr = translator(language)

    def t(key):
        return plain(tr(key))
    if language != "en":
        ctx.write_settings(f"[General]\nLanguage={language}\n")
    add_favourites(ctx, ["Alpha"])
    song = ctx.tone("song.ogg", seconds=60)
    app = ctx.start(song, env=youtube_env(ctx))
    app.window()
    survey = Survey(ctx, app)
    main = window_titled(app, app.title(), role="frame")
    survey.page(main, "main window")
    menus(survey, main)

    for key, title in [("ctrl+u", "Open URL"), ("j", "Jump to Time"), ("ctrl+p", "Playlist Manager"),
                       ("ctrl+shift+h", "Song History"), ("ctrl+m", "Bookmarks")]:
        survey.page(open_window(app, key, t(title)), t(title))
        close(app, t(title))

    radio = open_window(app, "ctrl+r", t("Internet Radio"))
    survey.tabs(radio, t("Internet Radio"))
    survey.page(open_window(app, "F2", t("Edit Station"), parent=t("Internet Radio")), t("Edit Station"))
    close(app, t("Edit Station"))
    focus_window(app, t("Internet Radio"))
    find(radio, "page tab list").querySelection().selectChild(0)
    press(app, radio, t("&Add..."))
    survey.page(window_titled(app, t("Add Radio Station")), t("Add Radio Station"))
    close(app, t("Add Radio Station"))
    close(app, t("Internet Radio"))

    podcasts = open_window(app, "ctrl+shift+p", t("Podcasts"))
    survey.tabs(podcasts, t("Podcasts"))
    find(podcasts, "page tab list").querySelection().selectChild(1)
    press(app, podcasts, t("&Add URL..."))
    survey.page(window_titled(app, t("Add Podcast")), t("Add Podcast"))
    close(app, t("Add Podcast"))
    close(app, t("Podcasts"))

    scheduler = open_window(app, "ctrl+s", t("Scheduler"))
    survey.page(scheduler, t("Scheduler"))
    press(app, scheduler, t("&Add..."))
    event = window_titled(app, t("Add Scheduled Event"))
    focus_window(app, t("Add Scheduled Event"))
    survey.page(event, t("Add Scheduled Event") + " (file)")
    # The radio source shows the station list instead of the file field.
    source = [c for c in find_all(event, "combo box") if c.name == t("File")]
    check(source, "no source list")
    source[0].querySelection().selectChild(1)
    wait_until(lambda: [c for c in find_all(event, "combo box") if c.name == "Alpha" and "showing" in states(c)], 5,
               what="the station list")
    survey.page(event, t("Add Scheduled Event") + " (" + t("Radio") + ")")
    close(app, t("Add Scheduled Event"))
    close(app, t("Scheduler"))

    options = open_window(app, "ctrl+comma", t("Options"))
    survey.tabs(options, t("Options"))
    tab_list = find(options, "page tab list")
    hotkeys = [i for i, c in enumerate(children(tab_list)) if c.name == t("Global Hotkeys")]
    check(hotkeys, "no Global Hotkeys tab")
    tab_list.querySelection().selectChild(hotkeys[0])
    time.sleep(0.3)
    press(app, options, t("&Add..."))
    survey.page(window_titled(app, t("Add Global Hotkey")), t("Add Global Hotkey"))
    close(app, t("Add Global Hotkey"))
    close(app, t("Options"))

    survey.page(open_window(app, "ctrl+y", t("YouTube")), t("YouTube"))
    close(app, t("YouTube"))

    # Help > Readme: the program's own text window.
    app.focus()
    app.key("alt+" + letter_of(tr("&Help")))
    time.sleep(0.3)
    app.key(letter_of(tr("&Readme")))
    readme = window_titled(app, t("Readme"))
    focus_window(app, t("Readme"))
    survey.page(readme, t("Readme"))
    close(app, t("Readme"))

    # The effect presets: the popup's own letters, then the Save dialog.
    app.focus()
    app.key("p")
    popup = wait_until(lambda: [w for w in find_all(app.accessible(), "menu") if "showing" in states(w)
                                and not find(main, "menu bar") in [w]], 5, what="the presets popup")
    claims = Claims("presets popup")
    for item in children(popup[0]):
        letter = item.queryAction().getKeyBinding(0).split(";")[0] if item.getRoleName() != "separator" else ""
        if letter:
            claims.add(letter, item, describe(item))
    survey.pages.append("presets popup")
    survey.problems += claims.clashes()
    app.key("Escape")
    # The sleep timer's choice: its own letters.
    time.sleep(0.3)
    app.focus()
    app.key("shift+t")
    popup = wait_until(lambda: [w for w in find_all(app.accessible(), "menu") if "showing" in states(w)
                                and any(c.name.startswith("15") for c in children(w))], 5,
                       what="the sleep timer popup")
    claims = Claims("sleep timer popup")
    for item in children(popup[0]):
        letter = item.queryAction().getKeyBinding(0).split(";")[0] if item.getRoleName() != "separator" else ""
        if letter:
            claims.add(letter, item, describe(item))
    check(len(claims.letters) == 8, f"the sleep timer's letters {sorted(claims.letters)}")
    survey.pages.append("sleep timer popup")
    survey.problems += claims.clashes()
    app.key("Escape")
    survey.finish()
    print("checked:", "; ".join(survey.pages))


@scenario
def alt_letters_are_unique_in_english(ctx):
    survey_every_window(ctx, "en")


@scenario
def alt_letters_are_unique_in_french(ctx):
    survey_every_window(ctx, "fr")


# ---- Closing a dialog of tabs ------------------------------------------------------------------

@scenario
def dialogs_of_tabs_close_without_toolkit_warnings(ctx):
    """A screen reader has asked about the tabs (as Orca does on opening); closing the
    dialog must not make the toolkit complain about them."""
    app = ctx.start()
    app.window()
    for key, title in [("ctrl+comma", "Options"), ("ctrl+r", "Internet Radio"), ("ctrl+shift+p", "Podcasts")]:
        dialog = open_window(app, key, title)
        tab_list = find(dialog, "page tab list")
        tabs = [t for t in children(tab_list) if t.getRoleName() == "page tab"]
        check(len(tabs) >= 2 and all(states(t) for t in tabs), f"{title}: tabs {[t.name for t in tabs]}")
        tab_list.querySelection().selectChild(1)
        wait_until(lambda: "showing" in states(children(tabs[1])[0]), 5, what=f"{title}: the second page")
        close(app, title)
    app.focus()
    app.key("1")  # the program is still there and answers
    wait_until(lambda: 261 in ctx.commands(), 5, what="the main window's keys")
    warnings = [l for l in app.log_text().splitlines() if "Gtk-CRITICAL" in l or "Gtk-WARNING" in l]
    check(not warnings, "\n".join(warnings))
