#!/usr/bin/env python3
"""The layer check fails on what it must refuse: an include from a lower
layer up to a higher one, a table that names a folder before listing it (the
way a cycle would have to be written), and a folder the table does not know.
Each case is a copy of src/ with one change; the unchanged copy passes."""
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, '..', '..'))
CHECK = os.path.join(ROOT, 'tools', 'layers', 'check-layers')


def run(src):
    r = subprocess.run([sys.executable, CHECK, src], capture_output=True, text=True)
    return r.returncode, r.stdout + r.stderr


def append(path, text):
    with open(path, 'a', encoding='utf-8') as f:
        f.write(text)


def replace(path, old, new):
    with open(path, encoding='utf-8') as f:
        text = f.read()
    assert old in text, (path, old)
    with open(path, 'w', encoding='utf-8') as f:
        f.write(text.replace(old, new, 1))


CASES = [
    ('the ground including the shell',
     lambda src: append(os.path.join(src, 'platform', 'Log.cpp'), '\n#include "app/MainWindow.h"\n'),
     'platform may not include app'),
    ('the player including the playlist',
     lambda src: append(os.path.join(src, 'playback', 'Player.h'), '\n#include "playlist/Playlist.h"\n'),
     'playback may not include playlist'),
    ('a subfolder including its parent',
     lambda src: append(os.path.join(src, 'playback', 'engine', 'Channel.cpp'), '\n#include "playback/Player.h"\n'),
     'playback/engine may not include playback'),
    ('a feature including another not below it',
     lambda src: append(os.path.join(src, 'radio', 'Favorites.cpp'), '\n#include "podcasts/Feed.h"\n'),
     'radio may not include podcasts'),
    ('a table edge to a folder listed later (a cycle)',
     lambda src: replace(os.path.join(src, 'LAYERS'), '\nstorage             platform\n',
                         '\nstorage             playback platform\n'),
     'not listed above it'),
    ('a folder missing from the table',
     lambda src: (os.makedirs(os.path.join(src, 'newthing')),
                  append(os.path.join(src, 'newthing', 'A.cpp'), '#include "platform/Log.h"\n')),
     'not in src/LAYERS'),
]


def main():
    failures = 0
    with tempfile.TemporaryDirectory() as tmp:
        clean = os.path.join(tmp, 'clean')
        shutil.copytree(os.path.join(ROOT, 'src'), clean)
        code, out = run(clean)
        if code != 0:
            print('FAIL: the unchanged tree is refused:\n' + out)
            failures += 1
        for name, change, expected in CASES:
            src = os.path.join(tmp, name.replace(' ', '_'))
            shutil.copytree(clean, src)
            change(src)
            code, out = run(src)
            if code == 0 or expected not in out:
                print(f'FAIL: {name}: exit {code}, expected "{expected}" in:\n{out}')
                failures += 1
            else:
                print(f'ok: {name}')
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
