"""The real Orca screen reader in the end-to-end scenarios.

An Orca scenario runs like every other one (its own Xvfb, D-Bus session and folders,
see harness.py) and adds: openbox, a private speech-dispatcher whose only output
module writes down every text it is given, Orca from Debian's package, and the
program speaking through that speech-dispatcher (SPEECHD_ADDRESS; the test speech
log is switched off, it would take the speech away). Keys go in with xdotool; the
checks read what each client asked speech-dispatcher to say (its protocol log) and
what the output module began and finished saying. Only one Orca may run per user,
so every Orca run holds the lock file LOCK from before Orca starts until everything
it started has been stopped; CTest also gives these tests one resource lock.

Writing one, for a dialog (copy this into your scenarios_NAME.py):

    from screenreader import Control, orca_scenario

    @orca_scenario
    def my_dialog(ctx, orca):                  # registered as "orca_my_dialog"
        orca.start()                           # the program; Orca speaks its window
        orca.dialog("ctrl+k", "My Dialog", [   # key that opens it, its title, then every
            Control("Name:", "text"),          # control in Tab order, as Orca speaks it:
            Control("OK", "push button"),      # its label and role; the first is the one
            Control("Cancel", "push button"),  # focused on opening. Tabs round to the
        ])                                     # first again, then Escape to the window.

One key at a time:

    said = orca.key("ctrl+Up")                 # what was said after this key, by whom
    said.program(r"^Volume \\d+%$")             # the program spoke this (waits, bounded)
    said.orca(r"^Playback menu\\.$")            # Orca spoke this
"""
import fcntl
import html
import os
import re
import signal
import subprocess
import time

import harness
from harness import check, wait_until

LOCK = "/tmp/tavrolune-orca.lock"
LOCK_WAIT = 1500       # seconds other test runs may hold Orca before this one gives up
ORCA = "Orca"          # client names in speech-dispatcher's log
PROGRAM = "tavrolune"
KEY_WAIT = 8           # seconds for the speech of one key (Orca answers in tens of ms)

SPEECHD_CONF = """\
# Private speech-dispatcher of one test: the protocol log at level 5 records
# every client's commands; the only output module is "capture".
LogLevel 5
DefaultVolume 100
SymbolsPreproc "char"
SymbolsPreprocFile "gender-neutral.dic"
SymbolsPreprocFile "font-variants.dic"
SymbolsPreprocFile "symbols.dic"
SymbolsPreprocFile "emojis.dic"
SymbolsPreprocFile "orca.dic"
SymbolsPreprocFile "orca-chars.dic"
AddModule "capture" "sd_generic" "capture.conf"
DefaultModule capture
DefaultLanguage "en"
AudioOutputMethod "libao"
"""

# sd_generic has already escaped the single quotes of $DATA.
CAPTURE_CONF = """\
Debug 0
GenericExecuteSynth "{say} \\'$DATA\\'"
GenericPunctNone " "
GenericPunctSome " "
GenericPunctMost " "
GenericPunctAll " "
GenericLanguage "en" "en" "utf-8"
AddVoice "en" "MALE1" "en"
DefaultVoice "en"
"""

def say_seconds(text):
    """How long the output module takes to say text (SAY_SH)."""
    return 0.15 + len(text) * 0.06


# Notes when it starts saying a text and when it is done; a text that is
# cancelled has no end line (sd_generic kills the shell). It takes about as long
# as a voice at the usual rate would.
SAY_SH = """\
#!/bin/sh
T=$(printf '%s' "$1" | tr '\\t\\n\\r' '   ')
printf 'S\\t%s\\t%s\\t%s\\n' "$(date +%s.%N)" "$$" "$T" >> '{log}'
sleep "$(awk -v n="${{#T}}" 'BEGIN {{ printf "%.2f", 0.15 + n * 0.06 }}')"
printf 'E\\t%s\\t%s\\n' "$(date +%s.%N)" "$$" >> '{log}'
"""


# ---- Registration -----------------------------------------------------------------------------

class _OuterSession:
    """Around the whole run, in the outer process: the lock and the environment."""

    def __init__(self, env, run_dir):
        self.env = env
        self.run_dir = run_dir
        self.fd = None

    def __enter__(self):
        # The program must not write its speech to the test log: it would speak
        # there instead of through speech-dispatcher.
        self.env.pop("TAVROLUNE_SPEECH_LOG", None)
        self.env["SPEECHD_ADDRESS"] = "unix_socket:" + os.path.join(self.run_dir, "runtime", "sd.sock")
        self.fd = os.open(LOCK, os.O_RDWR | os.O_CREAT, 0o666)
        # A blocking wait is woken as soon as the lock is free; the alarm bounds it.

        def too_long(*_):
            raise TimeoutError
        previous = signal.signal(signal.SIGALRM, too_long)
        signal.alarm(LOCK_WAIT)
        try:
            fcntl.flock(self.fd, fcntl.LOCK_EX)
        except TimeoutError:
            os.close(self.fd)
            raise RuntimeError(f"{LOCK} was held by other Orca runs for {LOCK_WAIT} s") from None
        finally:
            signal.alarm(0)
            signal.signal(signal.SIGALRM, previous)
        return self

    def __exit__(self, *exc):
        os.close(self.fd)  # releases the lock
        return False


def orca_scenario(fn):
    """Registers fn(ctx, orca) as the scenario "orca_" + its name (CTest runs those one at
    a time)."""
    name = fn.__name__ if fn.__name__.startswith("orca_") else "orca_" + fn.__name__

    def run(ctx):
        orca = Orca(ctx)
        ctx.failure_reports.append(orca.report)
        try:
            orca.start_services()
            fn(ctx, orca)
        finally:
            orca.stop_services()
    run.__name__ = name
    run.outer = _OuterSession
    harness.SCENARIOS[name] = run
    return fn


# ---- What was said ----------------------------------------------------------------------------

class Event:
    """A client's request to speech-dispatcher: kind "speak", "char", "key", "cancel", "stop" or
    "language" (the language its next texts are in)."""

    def __init__(self, who, kind, text):
        self.who, self.kind, self.text = who, kind, text

    def __repr__(self):
        return f"{self.who} {self.kind} {self.text!r}"


class Utterance:
    """A text the output module began saying; done is False while it is under way and
    stays False when it was cut off."""

    def __init__(self, pid, text, at):
        self.pid, self.text, self.at, self.done = pid, text, at, False

    def __repr__(self):
        return f"{self.text!r} ({'done' if self.done else 'not finished'})"


def _clean(ssml):
    """Orca speaks SSML: the plain text, with its blanks collapsed."""
    return " ".join(html.unescape(re.sub(r"<[^>]*>", "", ssml)).split())


def alnum(text):
    """Only letters and digits, lower case: the output module's text has its symbols spelt out
    or dropped ("Volume 98 " for "Volume 98%")."""
    return re.sub(r"[^0-9a-z]", "", text.lower())


class _TailFile:
    """Reads what has been appended to a file since the last call."""

    def __init__(self, path):
        self.path, self.pos = path, 0

    def read(self):
        try:
            with open(self.path, "rb") as f:
                f.seek(self.pos)
                data = f.read()
        except FileNotFoundError:
            return ""
        # Only whole lines; the rest is read next time.
        end = data.rfind(b"\n") + 1
        self.pos += end
        return data[:end].decode("utf-8", "replace")


_ENTRY = re.compile(r"^\[\w{3} \w{3} +\d+ [\d:]+ \d{4} : \d+\] speechd: ?")
_DATA = re.compile(r"^\s*(\d+):DATA:\|(.*)\n\| \(\d+\)$", re.S)


class SpeechdLog:
    """Client requests, in order, from speech-dispatcher's level-5 log."""

    def __init__(self, path):
        self.tail = _TailFile(path)
        self.entry = None        # lines of the entry not yet known to be complete
        self.events = []
        self.clients = {}        # fd -> client name
        self.speaking = {}       # fd -> lines of a SPEAK under way

    def poll(self):
        for line in self.tail.read().splitlines():
            m = _ENTRY.match(line)
            if m:
                if self.entry is not None:
                    self._entry("\n".join(self.entry))
                self.entry = [line[m.end():]]
            elif self.entry is not None:
                self.entry.append(line)
        # The last entry is complete once the next begins; speech-dispatcher always
        # writes more after a message, so nothing waits here for long.
        return self.events

    def _entry(self, body):
        m = _DATA.match(body)
        if not m:
            return
        fd, chunk = m.group(1), m.group(2)
        who = self.clients.get(fd, "fd" + fd)
        lines = [l.rstrip("\r") for l in chunk.split("\n")]
        if lines and lines[-1] == "":
            lines.pop()
        for line in lines:
            if fd in self.speaking:
                if line == ".":
                    text = _clean("\n".join(self.speaking.pop(fd)))
                    self.events.append(Event(who, "speak", text))
                else:
                    self.speaking[fd].append(line[1:] if line.startswith("..") else line)
                continue
            words = line.split(None, 3)
            head = words[0].upper() if words else ""
            if head == "SET" and len(words) == 4 and words[2].upper() == "CLIENT_NAME":
                parts = words[3].strip('"').split(":")
                self.clients[fd] = parts[1] if len(parts) > 1 else parts[0]
            elif head == "SPEAK":
                self.speaking[fd] = []
            elif head in ("CHAR", "KEY"):
                self.events.append(Event(who, head.lower(), line.split(None, 1)[1] if len(words) > 1 else ""))
            elif head in ("CANCEL", "STOP"):
                self.events.append(Event(who, head.lower(), " ".join(words[1:])))
            elif head == "SET" and len(words) == 4 and words[2].upper() == "LANGUAGE":
                self.events.append(Event(who, "language", words[3]))


class SpokenLog:
    """What the output module said (the capture script's S and E lines)."""

    def __init__(self, path):
        self.tail = _TailFile(path)
        self.utterances = []
        self.by_pid = {}
        self.last = 0.0  # when it last began or finished a text (epoch seconds)

    def poll(self):
        for line in self.tail.read().splitlines():
            p = line.split("\t")
            if p[0] == "S" and len(p) >= 4:
                u = Utterance(p[2], p[3], float(p[1]))
                self.utterances.append(u)
                self.by_pid[p[2]] = u
                self.last = max(self.last, u.at)
            elif p[0] == "E" and len(p) >= 3 and p[2] in self.by_pid:
                self.by_pid[p[2]].done = True
                self.last = max(self.last, float(p[1]))
        return self.utterances


class Said:
    """What was said from one moment on (usually a key press)."""

    def __init__(self, session, label):
        self.session = session
        self.label = label
        self.first = len(session.requests())
        self.first_spoken = len(session.spoken())

    def events(self, who=None, kind="speak"):
        return [e for e in self.session.requests()[self.first:]
                if (who is None or e.who == who) and (kind is None or e.kind == kind)]

    def texts(self, who=None):
        return [e.text for e in self.events(who)]

    def spoken(self):
        return self.session.spoken()[self.first_spoken:]

    def wait(self, pattern, who=ORCA, timeout=KEY_WAIT):
        """The first text of who (None: anybody) matching the regular expression; waits
        for it, bounded."""
        rx = re.compile(pattern)

        def found():
            return next((t for t in self.texts(who) if rx.search(t)), None)
        try:
            return wait_until(found, timeout)
        except AssertionError:
            raise AssertionError(f"after {self.label}: {who or 'nobody'} said nothing matching {pattern!r}; "
                                 f"said: {self.events(None, None)}") from None

    def orca(self, pattern, timeout=KEY_WAIT):
        return self.wait(pattern, ORCA, timeout)

    def program(self, pattern, timeout=KEY_WAIT):
        return self.wait(pattern, PROGRAM, timeout)

    def heard_in_full(self, text, timeout=KEY_WAIT):
        """The output module said text (compared by letters and digits) to its end."""
        want = alnum(text)
        u = wait_until(lambda: next((u for u in self.spoken() if alnum(u.text) == want), None), timeout,
                       what=f"the output to begin saying {text!r} (after {self.label}; heard {self.spoken()})")
        wait_until(lambda: u.done or (u is not self.spoken()[-1] and "cut"), timeout,
                   what=f"{text!r} to be said (after {self.label})")
        check(u.done, f"{text!r} was cut off after {self.label}; heard {self.spoken()}")

    def none_from(self, who, pattern=r""):
        texts = [t for t in self.texts(who) if re.search(pattern, t)]
        check(not texts, f"after {self.label}: {who} said {texts}")


class Control:
    """A dialog control as Orca speaks it when it takes the focus: its name (the label)
    and its role ("text", "push button", "check box", "combo box", "list", ...; "" for
    a text Orca reads without a role, such as a message box's selectable text)."""

    def __init__(self, name, role):
        self.name, self.role = name, role

    def pattern(self):
        if not self.role:
            return "^" + re.escape(self.name)
        return "^" + re.escape(self.name) + r"\W.*\b" + re.escape(self.role) + r"\b"

    def __repr__(self):
        return f"{self.name} {self.role}"


class SsipClient:
    """Another program speaking through the same speech-dispatcher, at message priority."""

    def __init__(self, socket_path, name):
        import socket
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.settimeout(10)
        self.sock.connect(socket_path)
        self.buffer = b""
        self.command(f"SET self CLIENT_NAME tester:{name}:main")
        self.command("SET self PRIORITY message")

    def command(self, line):
        """Sends one line and returns the server's reply (its last line)."""
        self.sock.sendall(line.encode("utf-8") + b"\r\n")
        while True:
            while b"\r\n" not in self.buffer:
                chunk = self.sock.recv(4096)
                if not chunk:
                    raise AssertionError("speech-dispatcher closed the connection")
                self.buffer += chunk
            reply, self.buffer = self.buffer.split(b"\r\n", 1)
            reply = reply.decode("utf-8", "replace")
            if len(reply) >= 4 and reply[3] == " ":
                check(reply[0] == "2", f"speech-dispatcher refused {line!r}: {reply}")
                return reply

    def speak(self, text):
        self.command("SPEAK")
        self.command(text + "\r\n.")

    def close(self):
        try:
            self.command("QUIT")
        except (AssertionError, OSError):
            pass
        self.sock.close()


# ---- The session ------------------------------------------------------------------------------

class Orca:
    def __init__(self, ctx):
        self.ctx = ctx
        self.dir = os.path.join(ctx.dir, "orca")
        self.sd_log = os.path.join(self.dir, "sd-log", "speech-dispatcher.log")
        self.spoken_log = os.path.join(self.dir, "spoken.log")
        self.socket = os.environ["SPEECHD_ADDRESS"].split(":", 1)[1]
        self._speechd = SpeechdLog(self.sd_log)
        self._spoken = SpokenLog(self.spoken_log)
        self.procs = []
        self.app = None

    # -- logs
    def requests(self):
        return self._speechd.poll()

    def spoken(self):
        return self._spoken.poll()

    def mark(self, label="this point"):
        """Said from now on."""
        return Said(self, label)

    def report(self):
        lines = ["--- speech-dispatcher requests:"] + [repr(e) for e in self.requests()]
        lines += ["--- output module:"] + [repr(u) for u in self.spoken()]
        return "\n".join(lines)

    # -- processes
    def _spawn(self, name, argv):
        out = open(os.path.join(self.dir, name + ".out"), "wb")
        p = subprocess.Popen(argv, stdout=out, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, cwd=self.dir)
        self.procs.append((name, p, out))
        return p

    def _wait_for(self, name, p, ready, timeout):
        """Waits until ready() is true while p, which makes it so, still runs."""
        deadline = time.monotonic() + timeout
        while not ready():
            if p.poll() is not None:
                with open(os.path.join(self.dir, name + ".out"), errors="replace") as f:
                    raise AssertionError(f"{name} ended (status {p.returncode}): {f.read()[-2000:]}")
            if time.monotonic() >= deadline:
                raise AssertionError(f"{name} was not ready within {timeout} s")
            time.sleep(0.05)

    def start_services(self):
        os.makedirs(os.path.join(self.dir, "sd-log"))
        os.makedirs(os.path.join(self.dir, "speechd", "modules"))
        os.makedirs(os.path.join(self.dir, "prefs"))
        say = os.path.join(self.dir, "say.sh")
        with open(say, "w") as f:
            f.write(SAY_SH.format(log=self.spoken_log))
        os.chmod(say, 0o755)
        with open(os.path.join(self.dir, "speechd", "speechd.conf"), "w") as f:
            f.write(SPEECHD_CONF)
        with open(os.path.join(self.dir, "speechd", "modules", "capture.conf"), "w") as f:
            f.write(CAPTURE_CONF.format(say=say))
        # libao, which speech-dispatcher opens for its modules: no sound device.
        with open(os.path.join(os.environ["HOME"], ".libao"), "w") as f:
            f.write("default_driver=null\n")

        other = subprocess.run(["pgrep", "-u", str(os.getuid()), "-x", "orca"], capture_output=True, text=True)
        check(not other.stdout.split(), f"another Orca of this user runs without the lock {LOCK} "
              f"(pid {other.stdout.split()}); Orca would refuse to start")

        wm = self._spawn("openbox", ["openbox"])
        sd = self._spawn("speech-dispatcher", ["speech-dispatcher", "-s", "-t", "0", "-C",
                                               os.path.join(self.dir, "speechd"), "-L",
                                               os.path.dirname(self.sd_log), "-S", self.socket])

        def logged(text):
            try:
                with open(self.sd_log, errors="replace") as f:
                    return text in f.read()
            except FileNotFoundError:
                return False
        self._wait_for("speech-dispatcher", sd, lambda: logged("waiting for clients"), 20)
        self._wait_for("openbox", wm, lambda: "window id" in subprocess.run(
            ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], capture_output=True, text=True).stdout, 20)
        said = self.mark("Orca's start")
        orca = self._spawn("orca", ["orca", "-u", os.path.join(self.dir, "prefs")])
        self._wait_for("orca", orca, lambda: "Screen reader on." in said.texts(ORCA), 40)

    def stop_services(self):
        # Orca first: it says goodbye through speech-dispatcher.
        for name, p, out in reversed(self.procs):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(5)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()
            out.close()
        self.procs = []

    # -- the program
    def start(self, *args, env=None, title=None):
        """Starts the program (files as arguments) and waits until Orca has spoken its
        window and the focused client area. title: a regular expression for the window
        title Orca must speak (default: anything starting with Tavrolune)."""
        said = self.mark("the start")
        self.app = self.ctx.start(*args, env=env)
        self.app.window()  # waits for it
        frame = (title or r"^Tavrolune\b.*") + r" frame\.?$"
        try:
            said.orca(frame, timeout=8)
        except AssertionError:
            # On a busy machine the program can join the accessibility bus after its
            # window was activated, and Orca misses that (it then speaks only the
            # focused panel). A user would leave the window and come back to it: open
            # a dialog and close it again; the window is activated anew.
            print("Orca missed the window's activation; opening and closing a dialog")
            try:
                said.orca(r"^Tavrolune panel\.?$")
            except AssertionError:
                # Nothing at all yet: Orca itself is still slow to follow the
                # program; the dialog's own activation gives it another chance.
                print("Orca has said nothing of the window yet")
            self.open_dialog("ctrl+u", "Open URL")
            said = self.key("Escape")
            said.orca(frame)
        said.orca(r"^Tavrolune panel\.?$")
        # The scenario's own commands count from here.
        self.ctx.commands_from = getattr(self.ctx, "commands_from", 0) + len(self.ctx.commands())
        return self.app

    def key(self, key):
        """Sends one key (xdotool's name, e.g. "ctrl+Up") to the focused window."""
        said = self.mark(f"key {key}")
        subprocess.run(["xdotool", "key", key], check=True, capture_output=True)
        return said

    def settle(self, quiet=0.5, timeout=KEY_WAIT + 10):
        """Waits until nobody has asked for speech and the output has neither begun nor
        finished a text for `quiet` seconds, and it has said (or dropped) the last one."""
        last = [len(self.requests()), time.monotonic()]

        def calm():
            n = len(self.requests())
            if n != last[0]:
                last[:] = [n, time.monotonic()]
            spoken = self.spoken()
            # A text cut off with nothing after it has no end line: its time is up.
            talking = spoken and not spoken[-1].done and time.time() < spoken[-1].at + say_seconds(spoken[-1].text) + 0.5
            return (not talking and time.monotonic() - last[1] >= quiet
                    and time.time() - self._spoken.last >= quiet)
        wait_until(calm, timeout, what="speech to end")

    # -- dialogs
    def focus(self, said, control):
        """Orca spoke the control taking the focus, by its label and role."""
        return said.orca(control.pattern())

    def open_dialog(self, key, title, role="dialog"):
        """Presses key; Orca must speak the window's title and role (a message box is an
        "alert", which Orca names first). Returns what was said."""
        said = self.key(key)
        t = re.escape(title)
        said.orca(rf"^(?:{t} {role}|{role} {t})\b")
        return said

    def tab_through(self, controls):
        """Tab from the first control to every other and round to the first again. A
        dialog with one control keeps it: Orca has nothing new to say."""
        if len(controls) < 2:
            said = self.key("Tab")
            self.settle()
            said.none_from(ORCA, r"\b(?:dialog|frame|panel)\b")
            return
        for control in controls[1:] + controls[:1]:
            self.focus(self.key("Tab"), control)

    def back_to_main(self, said, window=True):
        """After said's key, Orca speaks the main window (when window is set; a closed menu
        gives only the focus back) and its focused client area."""
        if window:
            said.orca(r"^" + re.escape(self.app.title()) + r" frame\b")
        said.orca(r"^Tavrolune panel\.?$")

    def dialog(self, key, title, controls, role="dialog"):
        """The whole check of a dialog: opened by key, title and focused control spoken,
        Tab through every control, Escape back to the main window. Returns what was
        said on opening."""
        said = self.open_dialog(key, title, role)
        self.focus(said, controls[0])
        self.tab_through(controls)
        self.back_to_main(self.key("Escape"))
        return said
