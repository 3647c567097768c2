#!/usr/bin/python3
"""foreground.py PROGRAM ARGS...: runs the program as an interactive shell runs a job,
in a process group of its own that has the terminal, so Ctrl+Z and SIGTSTP stop it as
they would at a prompt. Ends with its exit status (128 + the signal that ended it)."""
import os
import signal
import subprocess
import sys

signal.signal(signal.SIGTTOU, signal.SIG_IGN)
job = subprocess.Popen(sys.argv[1:], process_group=0)
os.tcsetpgrp(0, job.pid)
rc = job.wait()
os.tcsetpgrp(0, os.getpgrp())
sys.exit(rc if rc >= 0 else 128 - rc)
