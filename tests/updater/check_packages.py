#!/usr/bin/python3
"""What `make package` gives, checked on the built tree:

    check_packages.py BUILD_DIR VERSION UPDATER_TESTS

cpack makes both files (into a temporary folder); the portable archive is one folder
with the programs, docs/ and lib/ and no installed.txt, passes the updater's own
unpack checks, and its programs print the version; the Debian package has computed
dependencies, the installed layout with installed.txt (there only), the desktop entry,
icon and compressed manual pages, Debian's changelog and copyright files, its programs
print the version (the console one loading no toolkit), lintian finds no error or
warning in it, and apt accepts it (a simulated install). Each file's .sha256 matches it.
"""
import gzip
import hashlib
import os
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile

FAILURES = []


def check(condition, message):
    if not condition:
        FAILURES.append(message)
        print("FAIL:", message)


def run(argv, **kw):
    return subprocess.run(argv, capture_output=True, text=True, timeout=240, **kw)


def sha256_of(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 16), b""):
            h.update(block)
    return h.hexdigest()


def check_sum_file(path):
    with open(path + ".sha256") as f:
        listed = f.read().split()
    check(listed[:2] == [sha256_of(path), os.path.basename(path)], f"{path}.sha256 reads {listed}")


def main():
    build, version, updater_tests = sys.argv[1], sys.argv[2], sys.argv[3]
    source = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    out = tempfile.mkdtemp(prefix="tav-packages-")
    try:
        made = run(["cpack", "-B", out], cwd=build)
        print(made.stdout[-3000:], made.stderr[-3000:])
        check(made.returncode == 0, f"cpack ended with {made.returncode}")
        folder = f"tavrolune-{version}-linux-x86_64"
        archive = os.path.join(out, folder + ".tar.gz")
        deb = os.path.join(out, f"tavrolune_{version}_amd64.deb")
        for path in (archive, deb):
            check(os.path.isfile(path) and os.path.isfile(path + ".sha256"), f"{path} and its .sha256 were made")
        if FAILURES:
            return 1
        check_sum_file(archive)
        check_sum_file(deb)

        # The portable archive.
        with tarfile.open(archive) as t:
            names = {m.name.rstrip("/"): m for m in t.getmembers()}
        check(all(n == folder or n.startswith(folder + "/") for n in names), f"one top folder: {sorted(names)}")
        for name in ("tavrolune", "tavrolune-console"):
            program = names.get(folder + "/" + name)
            check(program is not None and program.isfile() and program.mode & 0o111, f"the executable {name}")
        check(folder + "/docs/readme.txt" in names, "docs/readme.txt")
        check(names.get(folder + "/lib") is not None and names[folder + "/lib"].isdir(), "lib/")
        check(not any(n.endswith("installed.txt") for n in names), "no installed.txt in the portable archive")
        unpacked = os.path.join(out, "portable")
        with tarfile.open(archive) as t:
            t.extractall(unpacked)
        for name in ("tavrolune", "tavrolune-console"):
            said = run([os.path.join(unpacked, folder, name), "--version"])
            check(said.stdout.startswith(f"Tavrolune {version}"),
                  f"portable {name} --version said {said.stdout!r} {said.stderr!r}")
        own = run([updater_tests, "--gtest_filter=PackagedRelease.*"], env=dict(os.environ, TAVROLUNE_RELEASE_ARCHIVE=archive))
        check(own.returncode == 0 and "[  PASSED  ] 1 test" in own.stdout, f"the updater's checks: {own.stdout[-2000:]}")

        # The Debian package.
        info = run(["dpkg-deb", "--field", deb, "Package", "Version", "Architecture", "Depends"]).stdout
        fields = dict(line.split(": ", 1) for line in info.splitlines() if ": " in line)
        check(fields.get("Package") == "tavrolune" and fields.get("Version") == version, f"control: {info}")
        check(fields.get("Architecture") == "amd64", f"architecture: {info}")
        depends = fields.get("Depends", "")
        for lib in ("libc6", "libwxgtk3.2", "libavformat", "libsqlite3", "libcurl4", "libarchive13", "libspeechd2"):
            check(lib in depends, f"Depends names {lib} (computed): {depends}")
        contents = run(["dpkg-deb", "--contents", deb]).stdout
        paths = {line.split()[5].lstrip("."): line for line in contents.splitlines() if len(line.split()) >= 6}
        expected = ["/usr/bin/tavrolune", "/usr/lib/tavrolune/tavrolune", "/usr/lib/tavrolune/installed.txt",
                    "/usr/bin/tavrolune-console", "/usr/lib/tavrolune/tavrolune-console",
                    "/usr/share/doc/tavrolune/readme.txt", "/usr/share/doc/tavrolune/copyright",
                    "/usr/share/doc/tavrolune/changelog.gz", "/usr/share/man/man1/tavrolune.1.gz",
                    "/usr/share/man/man1/tavrolune-console.1.gz"]
        # The desktop entry, the icon and the manual page, once the tree has them.
        if os.path.exists(os.path.join(source, "src/resources/tavrolune.desktop")):
            expected += ["/usr/share/applications/tavrolune.desktop",
                         "/usr/share/icons/hicolor/scalable/apps/tavrolune.svg",
                         "/usr/share/icons/hicolor/48x48/apps/tavrolune.png"]
        for path in expected:
            check(path in paths, f"the package holds {path}")
        # The marker of the installed layout beside the programs only.
        markers = sorted(p for p in paths if p.endswith("/installed.txt"))
        check(markers == ["/usr/lib/tavrolune/installed.txt"], f"installed.txt only beside the programs: {markers}")
        for name in ("tavrolune", "tavrolune-console"):
            check(f"-> ../lib/tavrolune/{name}" in paths.get(f"/usr/bin/{name}", ""), f"bin/{name} leads to the program")
        root = os.path.join(out, "root")
        check(run(["dpkg-deb", "-x", deb, root]).returncode == 0, "dpkg-deb -x")
        for name in ("tavrolune", "tavrolune-console"):
            said = run([os.path.join(root, "usr/bin", name), "--version"])
            check(said.stdout.startswith(f"Tavrolune {version}"),
                  f"packaged {name} --version said {said.stdout!r} {said.stderr!r}")
        libraries = run(["ldd", os.path.join(root, "usr/lib/tavrolune/tavrolune-console")]).stdout
        check(not re.search(r"lib(wx|gtk-|gdk-)", libraries), f"the console program loads no toolkit: {libraries}")
        doc = os.path.join(root, "usr/share/doc/tavrolune")
        copyright_text = open(os.path.join(doc, "copyright")).read()
        check("/usr/share/common-licenses/GPL-3" in copyright_text and "TERMS AND CONDITIONS" not in copyright_text,
              "the copyright file points to the common licences instead of holding the GPL")
        with gzip.open(os.path.join(doc, "changelog.gz"), "rt") as f:
            first = f.readline()
        check(first.startswith(f"tavrolune ({version})"), f"the changelog's newest entry is this version: {first!r}")
        # Debian's own checks: no error, no warning.
        if not shutil.which("lintian"):
            check(False, "lintian is installed (scripts/setup)")
        else:
            linted = run(["lintian", "--no-cfg", "--fail-on", "error,warning", deb])
            findings = [l for l in linted.stdout.splitlines() if l[:2] in ("E:", "W:")]
            print(linted.stdout[-3000:])
            check(linted.returncode == 0 and not findings, f"lintian: {findings or linted.stderr[-1500:]}")
        if shutil.which("apt-get"):
            sim = run(["apt-get", "-s", "-q", "install", os.path.abspath(deb)],
                      env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))
            check(sim.returncode == 0 and ("Inst tavrolune" in sim.stdout or "already the newest" in sim.stdout),
                  f"apt-get accepts the package: {sim.stdout[-1500:]} {sim.stderr[-1500:]}")
    finally:
        shutil.rmtree(out, ignore_errors=True)
    print("FAILED" if FAILURES else "PASSED")
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
