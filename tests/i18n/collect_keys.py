#!/usr/bin/env python3
"""The English keys the program hands to Translate, collected from the source:
string literals (adjacent literals joined, C escapes decoded) given to
Translate and to the wrappers that pass their argument on to it, the menu
resource texts, texts marked N_("...") for a later Translate, and named
constants (kName = "...") given to them.

  collect_keys.py SRC_DIR            every key with the first place it is used
  collect_keys.py SRC_DIR --nul      the keys that need a French entry, raw
                                     UTF-8, each ended by a NUL (for i18n_tests)
  collect_keys.py SRC_DIR --dynamic  call sites whose key is not a literal
"""
import os
import re
import sys

# Functions whose argument is an English key (the Options dialog's table is
# checked by the C++ test, which reads the table itself).
CALLS = ["Translate", "TranslateToUtf8", "Tr", "Say", "SpeakText", "WithCount", "CountedText", "N_",
         "Labelled", "orAbsent", "ShowOpenError", "Warn", "warn", "ShowReport", "label", "Choice",
         "PluralKey"]
# Functions whose returned texts reach Translate, and fields of records that do.
RETURNING = ["UrlErrorText", "FileErrorText", "MovementUnitName", "FailureText", "LevellingModeText",
             "SleepChoiceLabel"]
FIELD = re.compile(r'\.(caption|label)\s*=\s*((?:"(?:[^"\\\n]|\\.)*"\s*)+);')
MENU_CALLS = ["Item", "Check", "Popup"]  # in the menu resource only
MENU_FILE = os.path.join("resources", "MainMenu.cpp")
# Keys without a French entry on purpose: the English text is shown.
ENGLISH_ONLY = {"Effects activated", "Preparing download..."}
ENGLISH_ONLY_PREFIXES = ("yt-dlp is present but failed to run.",)

STRING = r'"(?:[^"\\\n]|\\.)*"'
LITERALS = re.compile(r'\s*((?:' + STRING + r'\s*)+)')
CALL = re.compile(r'\b(' + '|'.join(CALLS) + r')\s*\(')
MENU_CALL = re.compile(r'\b(' + '|'.join(CALLS + MENU_CALLS) + r')\s*\(')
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
        where = os.path.relpath(path, src)
        if where.split(os.sep)[0] in ("i18n", "options"):
            continue
        calls = MENU_CALL if where == MENU_FILE else CALL
        for m in FIELD.finditer(text):
            keys.setdefault(decode(m.group(2)), f"{where}:{text.count(chr(10), 0, m.start()) + 1}")
        for name in RETURNING:
            for m in re.finditer(r'\b' + name + r'\s*\([^)]*\)\s*(?:const\s*)?\{', text):
                body = balanced(text, m.end(), "{", "}")
                for r in re.finditer(r'return\s+((?:' + STRING + r'\s*)+)', body):
                    keys.setdefault(decode(r.group(1)), f"{where}:{text.count(chr(10), 0, m.start()) + 1}")
        for m in calls.finditer(text):
            line = text.count("\n", 0, m.start()) + 1
            args = balanced(text, m.end())
            found = [decode(run) for run in LITERAL_RUN.findall(args)]
            for ident in re.findall(r"\b(k[A-Z]\w*)\b", args):
                if ident in arrays:
                    found += arrays[ident]  # Translate(kTexts[i]): every text of the table
                elif ident in constants:
                    found.append(constants[ident])
            for key in found:
                keys.setdefault(key, f"{where}:{line}")
            if not found and m.group(1) in ("Translate", "TranslateToUtf8", "Tr", "Say", "SpeakText"):
                dynamic.append(f"{where}:{line}: {m.group(1)}({args[:60]})")
    keys.pop("", None)
    return keys, dynamic


def main():
    src = sys.argv[1]
    keys, dynamic = collect(src)
    if "--dynamic" in sys.argv:
        print("\n".join(dynamic))
        return 0
    if "--nul" in sys.argv:
        # For the C++ test: raw UTF-8 keys, each ended by a NUL byte.
        for k in sorted(keys):
            if not (k in ENGLISH_ONLY or k.startswith(ENGLISH_ONLY_PREFIXES)):
                sys.stdout.buffer.write(k.encode("utf-8") + b"\0")
        return 0
    for k in sorted(keys):
        print(f"{keys[k]}: {k!r}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
