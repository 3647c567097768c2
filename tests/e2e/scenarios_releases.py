"""Updates as a screen-reader user meets them: Help > Check for Updates against a
releases server on 127.0.0.1 (tests/updater/release_server.py), the up-to-date box,
the question box, the "Downloading Update" progress dialog, and a portable copy
replacing itself with the release's copy, which starts with the user's settings."""
import gzip
import hashlib
import io
import json
import os
import re
import shutil
import subprocess
import tarfile
import time

import harness
from harness import PYTHON, check, children, dump, find, find_all, scenario, states, wait_until
from scenarios import status_text
from scenarios_radio import free_port, wait_port
from screenreader import ORCA, Control, orca_scenario

HERE = os.path.dirname(os.path.abspath(__file__))
SERVER = os.path.join(os.path.dirname(HERE), "updater", "release_server.py")
NEW = "9.9.9"
TOP = f"tavrolune-{NEW}-linux-x86_64"
ARCHIVE = TOP + ".tar.gz"
NEW_README = "The readme of release 9.9.9.\n"


def running_version(exe):
    said = subprocess.run([exe, "--version"], capture_output=True, text=True, timeout=10).stdout
    m = re.match(r"^Tavrolune (\S+)", said)
    check(m is not None, f"--version said {said!r}")
    return m.group(1)


class Releases:
    """The releases server of one scenario and the release it offers: a copy of the
    program under test with a readme of its own, packed as a portable archive."""

    def __init__(self, ctx, slow_seconds=3.0):
        self.ctx = ctx
        self.dir = os.path.join(ctx.dir, "releases")
        os.makedirs(self.dir)
        self.log = os.path.join(ctx.dir, "release-requests.log")
        self.port = free_port()
        self.base = f"http://127.0.0.1:{self.port}"
        self._pack()
        self.proc = subprocess.Popen([PYTHON, SERVER, "--port", str(self.port), "--dir", self.dir, "--log", self.log,
                                      "--slow-seconds", str(slow_seconds)],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_port(self.port)
        self.env = {"TAVROLUNE_RELEASES_URL": self.base, "http_proxy": "", "HTTP_PROXY": "", "all_proxy": "",
                    "ALL_PROXY": ""}

    def _pack(self):
        # The program without its debugging information: the archive stays small.
        program = os.path.join(self.ctx.dir, "release-program")
        if subprocess.run(["strip", "-o", program, self.ctx.exe], capture_output=True).returncode != 0:
            shutil.copy2(self.ctx.exe, program)
        buf = io.BytesIO()
        with tarfile.open(fileobj=buf, mode="w") as t:
            def add(name, data=None, path=None, mode=0o644, kind=tarfile.REGTYPE):
                info = tarfile.TarInfo(f"{TOP}/{name}" if name else TOP)
                info.type, info.mode, info.mtime = kind, mode, int(time.time())
                if path:
                    info.size = os.path.getsize(path)
                    with open(path, "rb") as f:
                        t.addfile(info, f)
                elif data is not None:
                    info.size = len(data)
                    t.addfile(info, io.BytesIO(data))
                else:
                    t.addfile(info)
            add("", kind=tarfile.DIRTYPE, mode=0o755)
            add("tavrolune", path=program, mode=0o755)
            add("docs", kind=tarfile.DIRTYPE, mode=0o755)
            add("docs/readme.txt", NEW_README.encode())
            add("lib", kind=tarfile.DIRTYPE, mode=0o755)
            add("lib/readme.txt", b"Optional components go here.\n")
        data = gzip.compress(buf.getvalue(), 1)
        with open(os.path.join(self.dir, ARCHIVE), "wb") as f:
            f.write(data)
        self.size = len(data)
        self.sha256 = hashlib.sha256(data).hexdigest()

    def offer(self, tag, route="slow"):
        """The listing names this release (tag) with its archive sent by route."""
        asset = {"name": ARCHIVE, "browser_download_url": f"{{BASE}}/{route}/{ARCHIVE}", "size": self.size,
                 "digest": "sha256:" + self.sha256}
        with open(os.path.join(self.dir, "releases.json"), "w") as f:
            json.dump([{"tag_name": tag, "body": "What is new", "html_url": "{BASE}/page", "assets": [asset]}], f)

    def requests(self):
        try:
            with open(self.log) as f:
                return [line.split("\t")[0] for line in f.read().splitlines()]
        except FileNotFoundError:
            return []

    def stop(self):
        self.proc.kill()
        self.proc.wait()


def start_with_releases(ctx, releases, settings=""):
    # The check at start stays off: the menu command is what these scenarios try.
    ctx.write_settings("[Playback]\nCheckForUpdates=0\n" + settings)
    app = ctx.start(env=releases.env)
    app.window()
    app.focus()
    return app


def check_for_updates(app):
    """Help > Check for Updates by its mnemonics."""
    app.key("alt+h")
    time.sleep(0.3)
    app.key("u")


def box(app, caption, timeout=20):
    """A message box of the program, named by its caption, and its text."""
    root = app.accessible()
    found = wait_until(lambda: find(root, "alert", caption), timeout, what=f"the box {caption!r}")
    labels = [a.name for a in harness.walk(found) if a.getRoleName() == "label" and a.name]
    return found, "\n".join(labels)


def buttons(acc):
    return [b.name for b in find_all(acc, "push button")]


@scenario
def update_check_says_up_to_date_then_asks_about_a_newer_release(ctx):
    releases = Releases(ctx)
    try:
        version = running_version(ctx.exe)
        releases.offer(f"v{version}")
        app = start_with_releases(ctx, releases)
        check_for_updates(app)
        found, text = box(app, "Check for Updates")
        check("No updates available. You are running the latest version." in text, f"the box says {text!r}")
        ctx.wait_for_speech(r"^No updates available\. You are running the latest version\.$")
        app.key("Return")
        wait_until(lambda: not find(app.accessible(), "alert", "Check for Updates"), 5, what="the box to close")

        releases.offer(f"v{NEW}")
        app.focus()
        check_for_updates(app)
        found, text = box(app, "Update Available")
        check(text.startswith("A new version of Tavrolune is available!"), f"the question says {text!r}")
        check(f"Current version: {version}" in text and f"Latest version: {NEW}" in text, f"versions in {text!r}")
        check("Do you want to download and install the update?" in text, f"the question in {text!r}")
        check(buttons(found) == ["No", "Yes"] or buttons(found) == ["Yes", "No"], f"buttons {buttons(found)}")
        ctx.wait_for_speech(rf"^Update available\. {re.escape(NEW)}$")
        # No: nothing is downloaded and the program goes on.
        app.key("alt+n")
        wait_until(lambda: not find(app.accessible(), "alert", "Update Available"), 5, what="the question to close")
        time.sleep(0.5)
        check(not any("/slow/" in r for r in releases.requests()), f"downloaded after No: {releases.requests()}")
        check(app.running(), "the program runs on")
        check(ctx.commands().count(112) == 2, f"commands {ctx.commands()}")
    finally:
        releases.stop()


def pid_running(path, other_than):
    """A process (not other_than) whose program is path."""
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) == other_than:
            continue
        try:
            if os.readlink(f"/proc/{entry}/exe") == path:
                return int(entry)
        except OSError:
            pass
    return None


class Adopted(harness.App):
    """A tavrolune process this scenario did not start (the script started it)."""

    class _Proc:
        def __init__(self, pid):
            self.pid = pid

        def poll(self):
            return None if os.path.exists(f"/proc/{self.pid}") else 0

    def __init__(self, ctx, pid):
        self.ctx, self.pid, self.proc, self._window = ctx, pid, self._Proc(pid), None

    def log_text(self):
        return ""


@scenario
def update_replaces_the_portable_copy_which_starts_with_the_old_settings(ctx):
    releases = Releases(ctx, slow_seconds=3.0)
    try:
        releases.offer(f"v{NEW}")
        mine = os.path.join(ctx.app_dir, "Recordings")
        os.makedirs(mine)
        with open(os.path.join(mine, "take 1.txt"), "w") as f:
            f.write("mine")
        app = start_with_releases(ctx, releases, "Volume=37\n")
        wait_until(lambda: "Vol: 37%" in status_text(app), 10, what="the volume of the settings")
        check_for_updates(app)
        box(app, "Update Available")
        app.key("alt+y")

        # The progress dialog: its bar's value readable while the bytes come.
        root = app.accessible()
        dialog = wait_until(lambda: find(root, "dialog", "Downloading Update"), 10, what="the progress dialog")
        bar = wait_until(lambda: find(dialog, "progress bar"), 5, what="the progress bar")
        check(bar.name == "Download progress", f"the bar is named {bar.name!r}")
        check(find(dialog, "push button", "Cancel") is not None, "\n".join(dump(dialog)))
        values = set()

        def progress():
            """The bar's value is noted; the words of the state are returned."""
            v = bar.queryValue()
            values.add(round(v.currentValue / (v.maximumValue or 1) * 100))
            labels = [a.name for a in harness.walk(dialog) if a.getRoleName() == "label"]
            return [l for l in labels if re.match(r"^Downloading: \d+\.\d MB / \d+\.\d MB \(\d+%\)$", l)]
        wait_until(progress, 10, interval=0.1, what="the progress in words")

        def moved():
            try:
                progress()
            except Exception:  # the dialog has closed
                return "closed"
            return len(values) >= 3
        wait_until(moved, 40, interval=0.1, what="the bar to move")
        check(len(values) >= 2 and max(values) > min(values), f"the bar moved: {sorted(values)}")

        # The old copy closes the normal way; the script swaps the folders and
        # starts the new copy from the same place.
        app.wait_exit(40)
        new_pid = wait_until(lambda: pid_running(ctx.exe, app.pid), 30, what="the new copy to start")
        new = Adopted(ctx, new_pid)
        new.window(20)
        with open(os.path.join(ctx.app_dir, "docs", "readme.txt")) as f:
            check(f.read() == NEW_README, "the readme is the release's")
        with open(os.path.join(mine, "take 1.txt")) as f:
            check(f.read() == "mine", "the user's own files stayed")
        wait_until(lambda: "Vol: 37%" in status_text(new), 10, what=f"the old settings in the new copy")
        ctx.wait_for_speech(r"^Update installed\. Tavrolune \S+$", 10)
        check([e for e in os.listdir(ctx.dir) if e.startswith(".tavrolune-update-")] == [],
              f"left behind: {os.listdir(ctx.dir)}")
        check(any(r == f"GET /slow/{ARCHIVE}" for r in releases.requests()), f"requests {releases.requests()}")
    finally:
        releases.stop()


# ---- With Orca ----------------------------------------------------------------------------------

def orca_check_for_updates(orca, title, role="alert"):
    orca.key("alt+h").orca(r"^Help menu\.$")
    return orca.open_dialog("u", title, role)


@orca_scenario
def update_question_box(ctx, orca):
    releases = Releases(ctx)
    try:
        releases.offer(f"v{NEW}")
        ctx.write_settings("[Playback]\nCheckForUpdates=0\n")
        orca.start(env=releases.env)
        said = orca_check_for_updates(orca, "Update Available")
        said.program(rf"^Update available\. {re.escape(NEW)}$")
        said.orca(r"A new version of Tavrolune is available!")
        said.orca(rf"Latest version: {re.escape(NEW)}")
        # Tab: the text (read again, to be read word by word), No, Yes.
        orca.focus(said, Control("Yes", "push button"))
        orca.tab_through([Control("Yes", "push button"), Control("A new version of Tavrolune is available!", ""),
                          Control("No", "push button")])
        orca.back_to_main(orca.key("Escape"))
        time.sleep(0.5)
        check(not any("/slow/" in r for r in releases.requests()), f"downloaded after Escape: {releases.requests()}")
    finally:
        releases.stop()


@orca_scenario
def update_progress_dialog(ctx, orca):
    releases = Releases(ctx, slow_seconds=12.0)
    try:
        releases.offer(f"v{NEW}")
        ctx.write_settings("[Playback]\nCheckForUpdates=0\n")
        orca.start(env=releases.env)
        orca_check_for_updates(orca, "Update Available")
        said = orca.open_dialog("Return", "Downloading Update")
        orca.focus(said, Control("Cancel", "push button"))
        # The bytes come for a while; Orca reads the bar at its own pace, not every percent.
        during = orca.mark("the download")
        time.sleep(4)
        percents = [t for t in during.texts(None) if re.search(r"\d+ ?(%|percent)", t)]
        check(len(percents) <= 3, f"progress spoken too often: {percents}")
        orca.tab_through([Control("Cancel", "push button")])
        # Escape cancels; the dialog closes once the download has stopped, with no
        # error and nothing installed.
        orca.back_to_main(orca.key("Escape"))
        check(orca.app.running(), "the program runs on after Cancel")
        check([e for e in os.listdir(ctx.dir) if e.startswith(".tavrolune-update-")] == [],
              f"left behind: {os.listdir(ctx.dir)}")
        check(not find(orca.app.accessible(), "alert", "Error"), "no error box after Cancel")
    finally:
        releases.stop()
