#!/usr/bin/python3
"""The tavrolune-console program as a user meets it:

    console_program.py SCENARIO PROGRAM

keys_in_a_terminal            tmux runs it on a generated tone; keys and the ":" line give
                              their lines, and SDL's disk audio shows sound and silence
piped_commands                command lines from a pipe play and the program ends (exit 0)
terminal_modes_after_signals  stty -g is the same after SIGTERM, SIGINT, a crash (SIGSEGV),
                              and while stopped by SIGTSTP
hands_files_to_the_window     files go to a running window's socket, unless --separate

Each scenario gets its own folders (HOME, XDG, a private copy of the program, so its
portable settings file is its own) and its own tmux server. Exit 0 passed, 1 failed.
"""
import array
import math
import os
import re
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time

TITLE = "Test Tone"
ARTIST = "Console"


def wait_until(predicate, timeout, what, interval=0.05):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise AssertionError(f"timed out after {timeout} s waiting for {what}")
        time.sleep(interval)


def check(condition, message):
    if not condition:
        raise AssertionError(message)


class Setup:
    """Folders, the program's private copy, the environment and a generated tone."""

    def __init__(self, program):
        self.dir = tempfile.mkdtemp(prefix="tav-console-")
        self.home = os.path.join(self.dir, "home")
        self.runtime = os.path.join(self.dir, "runtime")
        os.makedirs(self.home, mode=0o700)
        os.makedirs(self.runtime, mode=0o700)
        self.app = os.path.join(self.dir, "app")
        os.makedirs(self.app)
        self.program = os.path.join(self.app, "tavrolune-console")
        shutil.copy2(program, self.program)
        self.audio = os.path.join(self.dir, "audio.raw")
        self.env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "TMUX")}
        self.env.update({
            "HOME": self.home,
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_DATA_HOME": os.path.join(self.home, ".local", "share"),
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
            "XDG_STATE_HOME": os.path.join(self.home, ".local", "state"),
            "XDG_RUNTIME_DIR": self.runtime,
            "SDL_AUDIODRIVER": "disk",
            "SDL_DISKAUDIOFILE": self.audio,
            "LC_ALL": "C.UTF-8",
            "LANGUAGE": "",
            "TAVROLUNE_RELEASES_URL": "http://127.0.0.1:1",
            "TAVROLUNE_GITHUB_API_URL": "http://127.0.0.1:1",
            "TERM": "xterm",
        })

    def tone(self, name, seconds):
        path = os.path.join(self.dir, name)
        subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                        f"sine=frequency=440:duration={seconds}", "-metadata", f"title={TITLE}",
                        "-metadata", f"artist={ARTIST}", "-b:a", "128k", path], check=True)
        return path

    def audio_size(self):
        try:
            return os.path.getsize(self.audio)
        except FileNotFoundError:
            return 0

    def rms(self, start, end):
        """RMS of the floats SDL's disk driver wrote between two byte offsets."""
        start -= start % 4
        end -= end % 4
        with open(self.audio, "rb") as f:
            f.seek(start)
            data = f.read(end - start)
        samples = array.array("f")
        samples.frombytes(data[: len(data) // 4 * 4])
        if not samples:
            return 0.0
        return math.sqrt(sum(s * s for s in samples) / len(samples))

    def cleanup(self):
        shutil.rmtree(self.dir, ignore_errors=True)


class Tmux:
    """A tmux server of our own, with one pane running a command."""

    count = 0

    def __init__(self, setup, command):
        self.setup = setup
        Tmux.count += 1
        self.socket = os.path.join(setup.dir, f"tmux-{Tmux.count}.sock")
        # The server, and so the pane, starts with the scenario's environment.
        self.run("-f", "/dev/null", "new-session", "-d", "-x", "120", "-y", "50", "-s", "t", command)

    def run(self, *args, check_rc=True):
        r = subprocess.run(["tmux", "-S", self.socket] + list(args), capture_output=True, text=True,
                           env=self.setup.env)
        if check_rc and r.returncode != 0:
            raise AssertionError(f"tmux {args}: {r.stderr}")
        return r.stdout

    def keys(self, *keys, literal=False):
        self.run("send-keys", "-t", "t", *((["-l"] if literal else []) + list(keys)))

    def text(self):
        return self.run("capture-pane", "-p", "-J", "-t", "t", "-S", "-300")

    def lines(self):
        return [l.rstrip() for l in self.text().splitlines() if l.strip()]

    def pane(self, field):
        return self.run("display-message", "-p", "-t", "t", "#{" + field + "}").strip()

    def wait_line(self, pattern, after=0, timeout=10):
        rx = re.compile(pattern)

        def found():
            for line in self.lines()[after:]:
                if rx.fullmatch(line):
                    return line
            return None
        try:
            return wait_until(found, timeout, f"a line matching {pattern!r}")
        except AssertionError:
            raise AssertionError(f"no line matching {pattern!r} after line {after}; the terminal shows:\n"
                                 + self.text())

    def kill(self):
        subprocess.run(["tmux", "-S", self.socket, "kill-server"], capture_output=True)


def shell_quote(s):
    return "'" + s.replace("'", "'\\''") + "'"


def program_pid(setup):
    """The running program's process id (its private copy's path is unique)."""
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            if os.readlink(f"/proc/{pid}/exe") == setup.program:
                return int(pid)
        except OSError:
            continue
    return None


# ---- Scenarios ----------------------------------------------------------------------------------

def keys_in_a_terminal(setup):
    tone = setup.tone("tone.mp3", 20)
    rc_file = os.path.join(setup.dir, "rc")
    tmux = Tmux(setup, "sh -c " + shell_quote(f"{shell_quote(setup.program)} {shell_quote(tone)}; echo $? > {rc_file}"))
    try:
        tmux.wait_line(r"Press \? for the keys.*")
        # The tone plays from the start.
        wait_until(lambda: setup.audio_size() > 200000, 10, "audio output")
        at = setup.audio_size()
        time.sleep(0.8)
        check(setup.rms(at, setup.audio_size()) > 0.02, "the tone is heard after the start")

        n = len(tmux.lines())
        tmux.keys("Space")
        tmux.wait_line("Paused", n)
        time.sleep(0.3)
        at = setup.audio_size()
        time.sleep(1.0)
        quiet = setup.rms(at, setup.audio_size())
        check(setup.audio_size() - at > 50000, "the output goes on while paused")
        check(quiet < 0.001, f"silence while paused (rms {quiet})")

        n = len(tmux.lines())
        tmux.keys("C-Down")
        tmux.wait_line("Volume 98%", n)
        n = len(tmux.lines())
        tmux.keys("C-Up")
        tmux.wait_line("Volume 100%", n)
        n = len(tmux.lines())
        tmux.keys("1")
        tmux.wait_line(re.escape(f"{ARTIST} - {TITLE}"), n)
        n = len(tmux.lines())
        tmux.keys(":jump 0:05", literal=True)
        tmux.keys("Enter")
        tmux.wait_line("0:05", n)

        n = len(tmux.lines())
        tmux.keys("Space")
        tmux.wait_line("Playing", n)
        time.sleep(0.3)
        at = setup.audio_size()
        time.sleep(1.0)
        loud = setup.rms(at, setup.audio_size())
        check(loud > 0.02, f"the tone again after Space (rms {loud})")
        n = len(tmux.lines())
        tmux.keys("s")
        status = tmux.wait_line(r"Tavrolune - .*", n)
        check(re.search(r"0:0[5-9] / 0:20", status) and "Playing" in status, f"status line: {status}")

        # The ":" line's history: Up brings back the jump.
        n = len(tmux.lines())
        tmux.keys(":")
        tmux.keys("Up")
        tmux.keys("Enter")
        tmux.wait_line("0:05", n)
        # A key a terminal cannot send, by its name: Ctrl+3 puts Tempo in the cycle.
        n = len(tmux.lines())
        tmux.keys(":key Ctrl+3", literal=True)
        tmux.keys("Enter")
        tmux.wait_line(r"Tempo.*", n)
        n = len(tmux.lines())
        tmux.keys("?")
        tmux.wait_line("Space: Play or pause", n)
        tmux.wait_line(re.escape("Ctrl+Up: Volume up"), n)

        tmux.keys("q")
        wait_until(lambda: os.path.exists(rc_file) and open(rc_file).read().strip(), 10, "the program to end after Q")
        check(open(rc_file).read().strip() == "0", f"exit status {open(rc_file).read().strip()}")
    finally:
        tmux.kill()


def piped_commands(setup):
    tone = setup.tone("short.mp3", 2)
    # State kept by the user's own sessions: a batch run leaves it alone.
    ini = os.path.join(setup.app, "Tavrolune.ini")
    with open(ini, "w") as f:
        f.write("[Playback]\nVolume=70\nRememberState=1\n[State]\nTrackCount=1\nCurrentTrack=0\n"
                "[Playlist]\nTrack0=/kept/by/the/user.mp3\n")
    kept = open(ini).read()
    started = time.monotonic()
    run = subprocess.run([setup.program], input=f":set volume 50\n:open {tone}\n", env=setup.env,
                         capture_output=True, text=True, timeout=60, cwd=setup.dir)
    took = time.monotonic() - started
    print(run.stdout)
    check(run.returncode == 0, f"exit status {run.returncode}: {run.stderr}")
    check("Volume 50%" in run.stdout.splitlines(), f"the volume's line: {run.stdout!r}")
    check(took < 15, f"ended after the track: took {took:.1f} s")
    size = setup.audio_size()
    check(size > 0 and setup.rms(size // 4, size // 2) > 0.02, "the tone was heard")
    check(open(ini).read() == kept, "the kept playlist and settings are as they were")

    # --batch at a terminal-less input, with a pause, a wait, errors and a missing file.
    os.remove(setup.audio)
    lines = [":open " + tone, "wait 0.5", "key Space", "frobnicate", ":open /no/such/file.mp3", ":jump"]
    run = subprocess.run([setup.program, "--batch"], input="\n".join(lines), env=setup.env,
                         capture_output=True, text=True, timeout=60, cwd=setup.dir)
    out = run.stdout.splitlines()
    print(run.stdout)
    check(run.returncode == 0, f"exit status {run.returncode}")
    check("Paused" in out, f"Space in a script pauses: {out}")
    check(any(l.startswith("Unknown command: frobnicate") for l in out), f"the unknown command: {out}")
    check(any(l.startswith("Cannot play file: file.mp3") for l in out), f"the missing file: {out}")
    check(any(l.startswith("Missing what to act on: :jump TIME") for l in out), f"jump without a time: {out}")
    check("\x1b" not in run.stdout, "no terminal control sequences in the output")


def terminal_modes_after_signals(setup):
    tone = setup.tone("tone.mp3", 60)
    for sig, expected in ((signal.SIGTERM, 0), (signal.SIGINT, 0), (signal.SIGSEGV, 128 + signal.SIGSEGV)):
        before = os.path.join(setup.dir, "before")
        after = os.path.join(setup.dir, "after")
        rc_file = os.path.join(setup.dir, "rc")
        for f in (before, after, rc_file):
            if os.path.exists(f):
                os.remove(f)
        # The program runs as a shell's job: in a process group of its own, which
        # SIGTSTP can stop.
        foreground = os.path.join(os.path.dirname(os.path.abspath(__file__)), "foreground.py")
        script = (f"stty -g > {before}; /usr/bin/python3 {shell_quote(foreground)} {shell_quote(setup.program)} "
                  f"{shell_quote(tone)}; echo $? > {rc_file}; stty -g > {after}; sleep 600")
        tmux = Tmux(setup, "sh -c " + shell_quote(script))
        try:
            tmux.wait_line(r"Press \? for the keys.*")
            tty = tmux.pane("pane_tty")
            modes = lambda: subprocess.run(["stty", "-g", "-F", tty], capture_output=True, text=True).stdout.strip()
            saved = open(before).read().strip()
            check(modes() != saved, "the program reads raw keys (its modes differ from the shell's)")
            pid = program_pid(setup)
            check(pid, "the program's process")
            if sig == signal.SIGTERM:
                # Stopped, the terminal is the shell's; continued, the program's again.
                os.kill(pid, signal.SIGTSTP)
                wait_until(lambda: modes() == saved, 5, "the shell's modes while stopped")
                os.kill(pid, signal.SIGCONT)
                wait_until(lambda: modes() != saved, 5, "raw keys again after SIGCONT")
                n = len(tmux.lines())
                tmux.keys("C-Down")
                tmux.wait_line("Volume 98%", n)
            os.kill(pid, sig)
            wait_until(lambda: os.path.exists(after) and open(after).read().strip(), 15,
                       f"the program to end on {sig.name}")
            check(open(after).read().strip() == saved,
                  f"after {sig.name} the modes are the shell's: {open(after).read().strip()} vs {saved}")
            rc = int(open(rc_file).read().strip())
            check(rc == expected, f"exit status after {sig.name}: {rc}, not {expected}")
            if expected == 0:
                check(os.path.exists(os.path.join(setup.app, "Tavrolune.ini")), "the settings were saved")
        finally:
            tmux.kill()


def hands_files_to_the_window(setup):
    tone = setup.tone("tone.mp3", 1)
    folder = os.path.join(setup.runtime, "tavrolune")
    os.makedirs(folder, mode=0o700)
    path = os.path.join(folder, "tavrolune.sock")
    received = []
    server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    server.bind(path)
    server.listen(4)
    server.settimeout(0.2)
    stop = threading.Event()

    def serve():
        # A running window's side of the hand-over: each message answered with 1.
        while not stop.is_set():
            try:
                conn, _ = server.accept()
            except socket.timeout:
                continue
            with conn:
                conn.settimeout(5)
                while True:
                    header = b""
                    while len(header) < 8:
                        part = conn.recv(8 - len(header))
                        if not part:
                            break
                        header += part
                    if len(header) < 8:
                        break
                    marker, size = struct.unpack("=II", header)
                    body = b""
                    while len(body) < size:
                        body += conn.recv(size - len(body))
                    received.append((marker, body.rstrip(b"\0").decode()))
                    conn.sendall(b"\x01")
    thread = threading.Thread(target=serve)
    thread.start()
    try:
        run = subprocess.run([setup.program, tone], env=setup.env, capture_output=True, text=True, timeout=30,
                             stdin=subprocess.DEVNULL, cwd=setup.dir)
        print(run.stdout)
        check(run.returncode == 0, f"exit status {run.returncode}: {run.stderr}")
        check(received == [(1, tone)], f"the window got the file: {received}")
        check("The files went to the Tavrolune window that is running." in run.stdout, run.stdout)
        check(setup.audio_size() == 0, "nothing played here")

        received.clear()
        run = subprocess.run([setup.program, "--separate", tone], env=setup.env, capture_output=True, text=True,
                             timeout=30, stdin=subprocess.DEVNULL, cwd=setup.dir)
        check(run.returncode == 0, f"--separate: exit status {run.returncode}")
        check(received == [], f"--separate hands nothing over: {received}")
        check(setup.audio_size() > 0, "--separate plays here")
    finally:
        stop.set()
        thread.join()
        server.close()


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_port(port):
    def up():
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=0.5):
                return True
        except OSError:
            return False
    wait_until(up, 15, f"a server on port {port}", interval=0.1)


def a_station_and_an_episode(setup):
    """A radio station found, played and heard, then a podcast found, its episodes
    listed and one played to its end, from command lines: the local stand-ins of
    the station directory and the podcast search (tests/support), a stream server."""
    support = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "support")
    media = os.path.join(setup.dir, "media")
    os.makedirs(media)
    song = setup.tone("station.mp3", 20)
    episode = setup.tone("media/first.mp3", 3)
    icy_port, web_port = free_port(), free_port()
    base = f"http://127.0.0.1:{web_port}"
    with open(os.path.join(media, "feed.xml"), "w") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?><rss version="2.0"><channel><title>Local Test Podcast</title>'
                f'<item><title>First Episode</title><enclosure url="{base}/file/first.mp3" type="audio/mpeg"/></item>'
                f'<item><title>Second Episode</title><enclosure url="{base}/file/none.mp3" type="audio/mpeg"/></item>'
                '</channel></rss>')
    with open(os.path.join(media, "search.json"), "w") as f:
        f.write('{"resultCount":1,"results":[{"collectionName":"Local Test Podcast",'
                '"artistName":"Test Artist","feedUrl":"BASE/file/feed.xml"}]}')
    log = os.path.join(setup.dir, "requests.log")
    servers = [subprocess.Popen([sys.executable, os.path.join(support, "icy_server.py"), "--port", str(icy_port),
                                 "--file", song], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL),
               subprocess.Popen([sys.executable, os.path.join(support, "web_server.py"), "--port", str(web_port),
                                 "--log", log, "--files", media, "--icy", f"http://127.0.0.1:{icy_port}/stream"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)]
    try:
        wait_port(icy_port)
        wait_port(web_port)
        env = dict(setup.env, TAVROLUNE_RADIOBROWSER_URL=base, TAVROLUNE_TUNEIN_URL=base, TAVROLUNE_IHEART_URL=base,
                   TAVROLUNE_ITUNES_URL=base, http_proxy="", HTTP_PROXY="", all_proxy="", ALL_PROXY="")
        lines = [":radio rock", "1", ":wait 2", ":status", ":podcast local", "1", "1"]
        run = subprocess.run([setup.program, "--batch"], input="\n".join(lines) + "\n", env=env,
                             capture_output=True, text=True, timeout=90, cwd=setup.dir)
        out = run.stdout.splitlines()
        print(run.stdout)
        check(run.returncode == 0, f"exit status {run.returncode}: {run.stderr[-2000:]}")
        expect = ["Searching", "Found 1 stations", "1. Rock Nation (Germany)", "Searching", "1 results",
                  "1. Local Test Podcast - Test Artist", "Loading episodes", "2 episodes", "Playing"]
        at = 0
        for want in expect:
            found = next((i for i in range(at, len(out)) if out[i] == want), None)
            check(found is not None, f"the line {want!r} after line {at}: {out}")
            at = found + 1
        status = next((l for l in out if l.startswith("Tavrolune")), "")
        check("Playing" in status, f"the station plays: {status!r}")
        check(any(l.startswith("1. First Episode") for l in out), f"the episode's line: {out}")
        requests = open(log).read()
        for path in ("GET /json/stations/search?", "GET /search?term=local", "GET /file/feed.xml",
                     "GET /file/first.mp3"):
            check(path in requests, f"{path} was asked for: {requests}")
        size = setup.audio_size()
        check(size > 0 and setup.rms(size // 5, size * 2 // 5) > 0.02, "the station was heard")
        check(setup.rms(size * 4 // 5, size * 19 // 20) > 0.02, "the episode was heard to its end")
    finally:
        for p in servers:
            p.terminate()
            p.wait()


def escape_ends_a_search(setup):
    """A search whose directory never answers: the keys still work meanwhile (Escape),
    and Escape ends it at once, said as "Cancelled"; then the program goes on."""
    support = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "support")
    port = free_port()
    server = subprocess.Popen([sys.executable, os.path.join(support, "web_server.py"), "--port", str(port)],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        wait_port(port)
        base = f"http://127.0.0.1:{port}"
        setup.env.update(TAVROLUNE_RADIOBROWSER_URL=base, TAVROLUNE_TUNEIN_URL=base, TAVROLUNE_IHEART_URL=base,
                         http_proxy="", HTTP_PROXY="", all_proxy="", ALL_PROXY="")
        tmux = Tmux(setup, shell_quote(setup.program))
        try:
            tmux.wait_line(r"Press \? for the keys.*")
            n = len(tmux.lines())
            tmux.keys(":radio stall", literal=True)
            tmux.keys("Enter")
            tmux.wait_line("Searching", n)
            time.sleep(1.0)
            check(not any(l == "Cancelled" for l in tmux.lines()[n:]), "the search waits for the directory")
            started = time.monotonic()
            tmux.keys("Escape")
            tmux.wait_line("Cancelled", n, timeout=5)
            check(time.monotonic() - started < 3, "Escape ends the wait at once")
            n = len(tmux.lines())
            tmux.keys("s")
            tmux.wait_line(r"Tavrolune, --:-- / --:--, .*", n)
        finally:
            tmux.kill()
    finally:
        server.terminate()
        server.wait()


class FakeSpeechDispatcher:
    """Enough of speech-dispatcher's protocol (SSIP) on a Unix socket for libspeechd's
    client: every command answered OK, each SPEAK's text kept."""

    def __init__(self, path):
        self.texts = []
        self.server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.server.bind(path)
        self.server.listen(8)
        self.server.settimeout(0.2)
        self.stop = threading.Event()
        self.thread = threading.Thread(target=self.run)
        self.thread.start()

    def run(self):
        while not self.stop.is_set():
            try:
                conn, _ = self.server.accept()
            except socket.timeout:
                continue
            threading.Thread(target=self.serve, args=(conn,), daemon=True).start()

    def serve(self, conn):
        buf = b""
        speaking = None
        with conn:
            while True:
                try:
                    data = conn.recv(4096)
                except OSError:
                    return
                if not data:
                    return
                buf += data
                while b"\r\n" in buf:
                    line, buf = buf.split(b"\r\n", 1)
                    text = line.decode("utf-8", "replace")
                    if speaking is not None:
                        if text == ".":
                            self.texts.append("\n".join(speaking))
                            speaking = None
                            conn.sendall(b"225-1\r\n225 OK MESSAGE QUEUED\r\n")
                        else:
                            speaking.append(text[1:] if text.startswith("..") else text)
                    elif text.upper() == "SPEAK":
                        speaking = []
                        conn.sendall(b"230 OK RECEIVING DATA\r\n")
                    elif text.upper() == "QUIT":
                        conn.sendall(b"231 HAPPY HACKING\r\n")
                        return
                    elif text.upper().startswith("CANCEL"):
                        conn.sendall(b"210 OK CANCELED\r\n")
                    elif "CLIENT_NAME" in text.upper():
                        conn.sendall(b"208 OK CLIENT NAME SET\r\n")
                    else:
                        conn.sendall(b"200 OK\r\n")

    def close(self):
        self.stop.set()
        self.thread.join()
        self.server.close()


def speaks_through_speech_dispatcher(setup):
    """--speak, the setting, and --no-speak over it: the results go to speech-dispatcher
    as well as to the screen, or only to the screen."""
    sd = FakeSpeechDispatcher(os.path.join(setup.runtime, "sd.sock"))
    env = dict(setup.env, SPEECHD_ADDRESS="unix_socket:" + os.path.join(setup.runtime, "sd.sock"))
    ini = os.path.join(setup.app, "Tavrolune.ini")
    try:
        def run(args, lines):
            sd.texts.clear()
            r = subprocess.run([setup.program, "--batch"] + args, input="\n".join(lines) + "\n", env=env,
                               capture_output=True, text=True, timeout=60, cwd=setup.dir)
            check(r.returncode == 0, f"{args}: exit status {r.returncode}")
            return r.stdout.splitlines()
        out = run(["--speak"], [":set volume 50", ":wait 1.5"])
        check("Volume 50%" in out, f"printed: {out}")
        check("Volume 50%" in sd.texts, f"--speak: spoken {sd.texts}")
        out = run([], [":set volume 40", ":wait 1.5"])
        check("Volume 40%" in out and sd.texts == [], f"without --speak nothing is spoken: {sd.texts}")
        with open(ini, "w") as f:
            f.write("[Speech]\nConsoleSpeech=1\n")
        run([], [":set volume 30", ":wait 1.5"])
        check("Volume 30%" in sd.texts, f"the setting speaks: {sd.texts}")
        run(["--no-speak"], [":set volume 20", ":wait 1.5"])
        check(sd.texts == [], f"--no-speak over the setting: {sd.texts}")
        out = run(["--no-speak"], ["speak on", ":set volume 10", ":wait 1.5"])
        check("Speech on" in out and "Volume 10%" in sd.texts, f":speak on: {out} {sd.texts}")
    finally:
        sd.close()


SCENARIOS = {f.__name__: f for f in (keys_in_a_terminal, piped_commands, terminal_modes_after_signals,
                                     hands_files_to_the_window, a_station_and_an_episode,
                                     speaks_through_speech_dispatcher, escape_ends_a_search)}


def main():
    name, program = sys.argv[1], os.path.abspath(sys.argv[2])
    for tool in ("tmux", "ffmpeg", "stty"):
        if not shutil.which(tool):
            print(f"FAIL {name}: {tool} is missing (scripts/setup installs it)")
            return 1
    setup = Setup(program)
    try:
        SCENARIOS[name](setup)
        print(f"PASS {name}")
        return 0
    except Exception as e:
        import traceback
        traceback.print_exc()
        print(f"FAIL {name}: {e}")
        return 1
    finally:
        setup.cleanup()


if __name__ == "__main__":
    sys.exit(main())
