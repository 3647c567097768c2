#!/usr/bin/env python3
"""The English keys the program hands to Translate, collected from the source:
string literals (adjacent literals joined, C escapes decoded) given to
Translate and to the wrappers that pass their argument on to it, the menu
resource texts, texts marked N_("...") for a later Translate, and named
constants (kName = "...") given to them.

  collect_keys.py SRC_DIR            one key per line, C-escaped
  collect_keys.py SRC_DIR --check PO every key must have a French entry with the
                                     same printf specifiers; exit 1 otherwise
  collect_keys.py SRC_DIR --dynamic  call sites whose key is not a literal
"""
import os
import re
import sys

# Functions whose first argument is an English key.
CALLS = ["Translate", "TranslateToUtf8", "Tr", "Say", "SpeakText", "WithCount", "CountedText", "N_",
         "Item", "Check", "Popup", "Label"]
# Keys without a French entry on purpose: the English text is shown.
ENGLISH_ONLY = {"Effects activated", "Preparing download..."}
ENGLISH_ONLY_PREFIXES = ("yt-dlp is present but failed to run.",)

STRING = r'"(?:[^"\\\n]|\\.)*"'
LITERALS = re.compile(r'\s*((?:' + STRING + r'\s*)+)')
CALL = re.compile(r'\b(' + '|'.join(CALLS) + r')\s*\(')
CONSTANT = re.compile(r'\b(k[A-Z]\w*)\s*(?:\[\s*\])?\s*=\s*(' + STRING + r')\s*;')
LITERAL_RUN = re.compile(r'(?:' + STRING + r'\s*)+')
ARRAY = re.compile(r'\b(k[A-Z]\w*)\s*\[[^\]]*\]\s*=\s*\{')
ESCAPES = {"n": "\n", "t": "\t", "r": "\r", '"': '"', "\\": "\\", "'": "'", "?": "?", "a": "\a", "b": "\b",
           "f": "\f", "v": "\v"}


def decode(literal_run):
    out = []
    for lit in re.findall(STRING, literal_run):
        body = lit[1:-1]
        i = 0
        while i < len(body):
            c = body[i]
            if c != "\\":
                out.append(c)
                i += 1
                continue
            e = body[i + 1]
            if e in ESCAPES:
                out.append(ESCAPES[e])
                i += 2
            elif e == "x":
                m = re.match(r"[0-9a-fA-F]+", body[i + 2:])
                out.append(chr(int(m.group(0), 16)))
                i += 2 + len(m.group(0))
            else:
                m = re.match(r"[0-7]{1,3}", body[i + 1:])
                out.append(chr(int(m.group(0), 8)))
                i += 1 + len(m.group(0))
    # Byte escapes stand for UTF-8 bytes.
    return "".join(out).encode("latin-1", errors="surrogateescape").decode("utf-8", errors="replace") \
        if all(ord(ch) < 256 for ch in out) else "".join(out)


def balanced(text, start, opening="(", closing=")"):
    """The text from start up to the bracket that closes the one just before it."""
    depth = 1
    i = start
    while i < len(text) and depth:
        m = re.compile(STRING).match(text, i)
        if m:
            i = m.end()
            continue
        if text[i] == opening:
            depth += 1
        elif text[i] == closing:
            depth -= 1
        i += 1
    return text[start:i - 1]


def strip_comments(text):
    def repl(m):
        s = m.group(0)
        return s if s.startswith('"') or s.startswith("'") else re.sub(r"[^\n]", " ", s)
    return re.sub(r'"(?:[^"\\\n]|\\.)*"|\'(?:[^\'\\\n]|\\.)*\'|//[^\n]*|/\*.*?\*/', repl, text, flags=re.S)


def sources(src):
    for root, _, files in os.walk(src):
        for f in sorted(files):
            if f.endswith((".cpp", ".h")):
                yield os.path.join(root, f)


def collect(src):
    keys = {}
    dynamic = []
    constants = {}
    arrays = {}
    texts = {}
    for path in sources(src):
        with open(path, encoding="utf-8") as f:
            texts[path] = strip_comments(f.read())
        for m in CONSTANT.finditer(texts[path]):
            constants[m.group(1)] = decode(m.group(2))
        for m in ARRAY.finditer(texts[path]):
            body = balanced(texts[path], m.end(), "{", "}")
            arrays[m.group(1)] = [decode(run) for run in LITERAL_RUN.findall(body)]
    for path, text in texts.items():
        if os.sep + "i18n" + os.sep in path:
            continue
        where = os.path.relpath(path, src)
        for m in CALL.finditer(text):
            line = text.count("\n", 0, m.start()) + 1
            args = balanced(text, m.end())
            found = [decode(run) for run in LITERAL_RUN.findall(args)]
            ident = re.match(r"\s*(k[A-Z]\w*)\s*(\[)?", args)
            if ident and ident.group(2) and ident.group(1) in arrays:
                found += arrays[ident.group(1)]  # Translate(kTexts[i]): every text of the table
            elif ident and ident.group(1) in constants:
                found.append(constants[ident.group(1)])
            for key in found:
                keys.setdefault(key, f"{where}:{line}")
            if not found and m.group(1) in ("Translate", "TranslateToUtf8", "Tr", "Say", "SpeakText"):
                dynamic.append(f"{where}:{line}: {m.group(1)}({args[:60]})")
    keys.pop("", None)
    return keys, dynamic


def read_po(path):
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    from po import parse_po
    with open(path, encoding="utf-8") as f:
        return parse_po(f.read())


def specifiers(text):
    out = []
    i = 0
    while i < len(text):
        if text[i] != "%":
            i += 1
            continue
        if text[i + 1:i + 2] == "%":
            i += 2
            continue
        m = re.match(r"%(\d+\$)?[-+ #0'I]*(\*|\d+)?(\.(\*|\d*))?[hlLqjzZt]*.?", text[i:], re.S)
        out.append(m.group(0))
        i += len(m.group(0))
    return out


def main():
    src = sys.argv[1]
    keys, dynamic = collect(src)
    if "--dynamic" in sys.argv:
        print("\n".join(dynamic))
        return 0
    if "--check" not in sys.argv:
        for k in sorted(keys):
            print(k.encode("unicode_escape").decode("ascii"))
        return 0
    po = read_po(sys.argv[sys.argv.index("--check") + 1])
    faults = []
    for key, where in sorted(keys.items(), key=lambda kv: kv[1]):
        if key in ENGLISH_ONLY or key.startswith(ENGLISH_ONLY_PREFIXES):
            continue
        if key not in po:
            faults.append(f"{where}: no French entry for {key!r}")
        elif specifiers(po[key]) != specifiers(key):
            faults.append(f"{where}: French text of {key!r} has specifiers {specifiers(po[key])}, "
                          f"the key {specifiers(key)}")
    for f in faults:
        print(f)
    print(f"{len(keys)} keys checked, {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
