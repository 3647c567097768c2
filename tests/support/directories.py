"""Stand-ins for the station directories; filled in by the radio tests."""
BASE = ""


def answer(path, query, handler):
    return None
