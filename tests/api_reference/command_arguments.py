#!/usr/bin/env python3
"""The arguments the reference (help and the /api page) names for each command, read from the
commands' getArgumentDescriptions, against the argument keys the command's own code reads from its
argument map (its methods, those of its bases and the helper functions they call, followed
through the sources). Every command the data server registers is checked, secret ones excepted:
the reference leaves them out.

Usage: command_arguments.py <source folder>"""

import glob
import os
import re
import sys

KEY = r'(?:QStringLiteral\(\s*"([^"]*)"\s*\)|QLatin1String\(\s*"([^"]*)"\s*\)|"([^"]*)"|([A-Za-z_]\w*))'
# Where the map named args (or arguments) is read, and the key read there.
READS = [
    r'\bargs\s*\.\s*(?:value|contains|constFind|find|take|count)\s*\(\s*' + KEY,
    r'\bargs\s*\[\s*' + KEY,
    r'argumentCaseInsensitive\s*\(\s*args\s*,\s*' + KEY,
    r'getArgumentOrErrorIfNeeded\s*\([^;]*?\bargs\s*,\s*' + KEY,
]
ANY_OF = r'getAnyArgumentOrErrorIfNeeded\s*\(\s*\{([^}]*)\}'
LOOKUPS = {"getArgumentOrErrorIfNeeded", "getAnyArgumentOrErrorIfNeeded", "argumentCaseInsensitive"}
NOT_COMMAND_METHODS = {"getArgumentDescriptions", "getReturnsDescriptions", "getDescription"}


def blank_literals(text):
    """The text with comments removed and the insides of string and character literals blanked,
    same length, so braces inside them do not count."""
    out = list(text)
    i = 0
    while i < len(text):
        if text.startswith("//", i):
            end = text.find("\n", i)
            end = len(text) if end < 0 else end
            out[i:end] = " " * (end - i)
            i = end
        elif text.startswith("/*", i):
            end = text.find("*/", i) + 2
            out[i:end] = " " * (end - i)
            i = end
        elif text.startswith('R"', i):
            delimiter = text[i + 2:text.index("(", i)]
            end = text.index(")" + delimiter + '"', i) + len(delimiter) + 2
            out[i + 1:end - 1] = " " * (end - i - 2)
            i = end
        elif text[i] in "\"'":
            j = i + 1
            while text[j] != text[i]:
                j += 2 if text[j] == "\\" else 1
            out[i + 1:j] = " " * (j - i - 1)
            i = j + 1
        else:
            i += 1
    return "".join(out)


def functions(text):
    """(qualified name, body) of every function defined at namespace level."""
    plain = blank_literals(text)
    found = []
    depth_start = 0
    i = 0
    while i < len(plain):
        c = plain[i]
        if c == "{":
            head = plain[depth_start:i]
            if re.search(r"\bnamespace\b[^;{}]*$", head) or re.search(r'extern\s+"', head):
                depth_start = i + 1
                i += 1
                continue
            depth, j = 1, i + 1
            while depth:
                depth += {"{": 1, "}": -1}.get(plain[j], 0)
                j += 1
            name = re.search(r"((?:\w+::)?~?\w+)\s*\([^()]*(?:\([^()]*\)[^()]*)*\)[^()]*$", head)
            if name and not re.search(r"\b(class|struct|enum|union)\b", head):
                found.append((name.group(1), text[i:j]))
            depth_start = j
            i = j
        elif c in ";}":
            depth_start = i + 1
            i += 1
        else:
            i += 1
    return found


def key_of(match, constants):
    literal = next((g for g in match[:3] if g), None)
    if literal is not None:
        return literal
    return constants.get(match[3])


def main():
    source = sys.argv[1]
    paths = sorted(glob.glob(os.path.join(source, "api/commands/*.cpp")) + glob.glob(os.path.join(source, "api/commands/*.h"))
                   + glob.glob(os.path.join(source, "api/server/Help.*")))
    texts = {p: open(p, encoding="utf-8").read() for p in paths}
    everything = "\n".join(texts.values())

    constants = {}
    for name, literal in re.findall(r'\bconst\s+(?:QString|QLatin1String|char\s*\*)\s*(?:const\s+)?(\w+)\s*(?:=|\()\s*'
                                    r'(?:QStringLiteral|QLatin1String)?\(?\s*"([^"]*)"', everything):
        constants.setdefault(name, literal)
    bases = dict(re.findall(r"\bclass\s+(\w+)\s*:\s*public\s+(\w+)", everything))
    secret = set(re.findall(r"\bclass\s+(\w+)\b[^;]*?\{(?:(?!\bclass\s)[\s\S])*?isSecret\(\)\s*const\s*override\s*\{\s*return\s+true",
                            everything))
    secret |= set(re.findall(r"\bbool\s+(\w+)::isSecret\(\)\s*const\s*\{\s*return\s+true", everything))
    registered = set(re.findall(r"\bcatalogue\.add<(\w+)>", everything)) | {"Help"}

    methods = {}  # class -> list of bodies
    helpers = {}  # free function name -> bodies
    declarations = {}  # class -> body of getArgumentDescriptions
    for text in texts.values():
        for name, body in functions(text):
            if "::" in name:
                cls, method = name.split("::")
                if method == "getArgumentDescriptions":
                    declarations[cls] = body
                elif method not in NOT_COMMAND_METHODS:
                    methods.setdefault(cls, []).append(body)
            else:
                helpers.setdefault(name, []).append(body)

    def reads_in(body, seen):
        keys = set()
        for pattern in READS:
            for match in re.findall(pattern, body):
                key = key_of(match, constants)
                if key is not None:
                    keys.add(key)
        for group in re.findall(ANY_OF, body):
            for match in re.findall(KEY, group):
                key = key_of(match, constants)
                if key is not None:
                    keys.add(key)
        for called in set(re.findall(r"\b(\w+)\s*\(", body)):
            # The lookups themselves are read at their call sites, with the key given there.
            if called in helpers and called not in seen and called not in LOOKUPS:
                seen.add(called)
                for helper in helpers[called]:
                    keys |= reads_in(helper, seen)
        return keys

    def lineage(cls):
        while cls:
            yield cls
            cls = bases.get(cls)

    failures = 0
    for cls in sorted(registered - secret):
        read = set()
        for ancestor in lineage(cls):
            for body in methods.get(ancestor, []):
                read |= reads_in(body, set())
        declaration = next((declarations[a] for a in lineage(cls) if a in declarations), "")
        declared = set()
        for match in re.findall(r"\{\s*" + KEY + r"\s*,", declaration):
            key = key_of(match, constants)
            if key is not None:
                declared.add(key)
        # The HTTP server reads "pretty" for every command; it is no argument of one.
        read.discard("pretty")
        if read != declared:
            failures += 1
            print("FAIL %s: the reference names %s, the command reads %s" % (cls.lower(), sorted(declared), sorted(read)))
        else:
            print("ok   %s: %s" % (cls.lower(), sorted(read)))
    if not all(c in registered for c in ("StartDevice", "Records", "SetSettings")):
        print("FAIL the command registrations were not found: the sources were not read as expected")
        failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
