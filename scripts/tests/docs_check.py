#!/usr/bin/env python3
"""Checks docs/environment.md and docs/config-keys.md against the code that reads what they list.

  docs_check.py environment   every environment variable read is in the table, and every name
                              in the table is read somewhere
  docs_check.py keys          each key table equals the keys its reader reads (with the IVS
                              defaults and the IDS required flags)
  docs_check.py folders       every file or folder of the tree that docs/architecture.md,
                              docs/adding-a-line.md and the top folders' READMEs name exists, and
                              every top folder of app/, plugins/ and platform/ has a README
  docs_check.py rules         the rules section of docs/scenarios.md names each rule member that
                              takes names from a table of app/rules, with every name of it
"""

import os
import re
import sys

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SOURCES = ("app", "platform", "plugins", "camera")
# The functions through which the code reads the environment, each with the name first.
READERS = r"getenv|secure_getenv|environmentValue|envValue|envInt|envNumber|GetFromEnv|" \
          r"get_env_int|get_env_text|zv_env_read_int|read_env_ptr"
READ = re.compile(r"\b(?:%s)\(\s*\"([A-Za-z_][A-Za-z_0-9]*)\"" % READERS)
READ_MACRO = re.compile(r"\b(?:%s)\(\s*([A-Z_][A-Z_0-9]*)\s*\)" % READERS)
DEFINE = re.compile(r"#define\s+([A-Z_][A-Z_0-9]*)\s+\"([A-Za-z_][A-Za-z_0-9]*)\"")
# A setting described where it is declared ({name, default, description}), read by its record.
SETTING = re.compile(r"\bEnvSetting\s+\w+\s*=\s*\{\s*\"([A-Za-z_][A-Za-z_0-9]*)\"")
SCRIPT_SHELL = re.compile(r"\$\{((?:KV|KESTRAVO)_[A-Z_0-9]+)")
SCRIPT_PY = re.compile(r"os\.environ(?:\.get\(|\[)\s*\"([A-Z_][A-Z_0-9]*)\"")


def source_files(tests=True):
    for top in SOURCES:
        for d, _, files in os.walk(os.path.join(TOP, top)):
            if not tests and re.search(r"/(test|bench|fuzz)(/|$)", d):
                continue
            for f in files:
                if f.endswith((".cpp", ".c", ".h")):
                    yield os.path.join(d, f)


def environment_reads(tests):
    names = {}
    for path in source_files(tests):
        text = open(path, encoding="utf-8", errors="replace").read()
        macros = dict(DEFINE.findall(text))
        found = set(READ.findall(text)) | {macros[m] for m in READ_MACRO.findall(text) if m in macros}
        found |= set(SETTING.findall(text))
        for name in found:
            names.setdefault(name, os.path.relpath(path, TOP))
    scripts = os.path.join(TOP, "scripts")
    for f in sorted(os.listdir(scripts)):
        path = os.path.join(scripts, f)
        if not os.path.isfile(path) or f.endswith(".txt"):
            continue
        text = open(path, encoding="utf-8", errors="replace").read()
        for name in SCRIPT_SHELL.findall(text) + SCRIPT_PY.findall(text):
            names.setdefault(name, os.path.relpath(path, TOP))
    return names


def table_names(path):
    rows = re.findall(r"^\| `([^`]+)` \|", open(path, encoding="utf-8").read(), re.M)
    return rows


def check_environment():
    doc = os.path.join(TOP, "docs", "environment.md")
    listed = table_names(doc)
    problems = ["listed twice: %s" % n for n in sorted({n for n in listed if listed.count(n) > 1})]
    # What the deliverables, the stand-ins and the scripts read must be listed; a test's own
    # variables may be.
    read = environment_reads(tests=False)
    for name in sorted(set(read) - set(listed)):
        problems.append("%s is read (%s) but not in docs/environment.md" % (name, read[name]))
    anywhere = environment_reads(tests=True)
    for name in sorted(set(listed) - set(anywhere)):
        problems.append("%s is in docs/environment.md but nothing reads it" % name)
    return problems


KEY_CALL = re.compile(
    r"\b(getInt|getStr|getArray|getValueFromJson|getArrayVlaueFromJson|Holds|AppendInts|"
    r"ReadStringArray)\(\s*[^,()]+(?:\[[^\]]*\])?\s*,\s*\"([^\"]+)\"(?:\s*,\s*([^,)]+))?(?:\s*,\s*([^,)]+))?")
CONTAINS = re.compile(r"\.contains\(\s*\"([^\"]+)\"\s*\)")


def function_body(text, name):
    """The body of the definition of `name` (a function or Class::Class), braces matched."""
    # Definitions start at the line's start; calls are indented.
    for m in re.finditer(r"(?m)^(?:[A-Za-z_][^\n;{}]*[\s*&])?%s\s*\(" % re.escape(name), text):
        start = text.find("{", m.end())
        semicolon = text.find(";", m.end())
        if start < 0 or (0 <= semicolon < start and "(" not in text[semicolon - 1:start]):
            continue
        depth = 0
        for i in range(start, len(text)):
            if text[i] == "{":
                depth += 1
            elif text[i] == "}":
                depth -= 1
                if depth == 0:
                    return text[start:i + 1]
    return None


def reader_keys(body):
    """key -> [(reader call, default or required flag text)] of every read of each key."""
    keys = {}
    for call, key, third, fourth in KEY_CALL.findall(body):
        extra = third.strip() if call == "getInt" else fourth.strip() if call in (
            "getValueFromJson", "getArrayVlaueFromJson") else ""
        keys.setdefault(key, []).append((call, extra))
    for key in CONTAINS.findall(body):
        keys.setdefault(key, []).append(("contains", ""))
    return keys


def check_keys():
    doc = open(os.path.join(TOP, "docs", "config-keys.md"), encoding="utf-8").read()
    problems = []
    sections = re.split(r"<!-- reader: ", doc)[1:]
    if not sections:
        return ["docs/config-keys.md names no reader"]
    for section in sections:
        head, rest = section.split("-->", 1)
        # A reader that reads its keys in steps names the function of each step.
        file, *functions = head.split()
        table = rest.split("\n\n")[0]  # the table right below the comment
        rows = re.findall(r"^\| `([^`]+)` \| ([^|]+) \| ([^|]+) \|", table, re.M)
        where = "%s %s" % (file, " ".join(functions))
        path = os.path.join(TOP, file)
        if not os.path.exists(path):
            problems.append("%s: no such file" % where)
            continue
        text = open(path, encoding="utf-8", errors="replace").read()
        bodies = [(function, function_body(text, function)) for function in functions]
        missing = [function for function, body in bodies if body is None]
        if missing:
            problems.append("%s: no such function %s" % (where, " ".join(missing)))
            continue
        body = "\n".join(body for _, body in bodies)
        read = reader_keys(body)
        documented = {key: (typ.strip(), third.strip()) for key, typ, third in rows}
        for key in sorted(set(read) - set(documented)):
            problems.append("%s reads \"%s\", which its table lacks" % (where, key))
        for key in sorted(set(documented) - set(read)):
            problems.append("%s: the table lists \"%s\", which it does not read" % (where, key))
        for key, call, extra in [(k, c, e) for k in sorted(set(read) & set(documented))
                                 for c, e in read[k]]:
            stated = documented[key][1]
            if call == "getInt" and re.fullmatch(r"-?\d+", extra) and re.fullmatch(r"-?\d+", stated) \
                    and extra != stated:
                problems.append("%s: \"%s\" defaults to %s, the table says %s" % (where, key, extra, stated))
            if call in ("getValueFromJson", "getArrayVlaueFromJson") and extra in ("true", "false"):
                want = "yes" if extra == "true" else "no"
                if stated != want:
                    problems.append("%s: \"%s\" required is %s, the table says %s" % (where, key, want, stated))
    return problems


# The maps of the code, and the READMEs of the top folders they point into.
MAPS = ("docs/architecture.md", "docs/adding-a-line.md")
TOP_FOLDERS = ("app", "plugins", "platform")
NAMED = re.compile(r"`((?:app|plugins|platform|camera|scenarios|docs|scripts|cmake)/[^`<>* ]*)`")


def check_folders():
    problems = []
    readmes = []
    for top in TOP_FOLDERS:
        for name in sorted(os.listdir(os.path.join(TOP, top))):
            folder = os.path.join(top, name)
            if not os.path.isdir(os.path.join(TOP, folder)):
                continue
            if not os.path.exists(os.path.join(TOP, folder, "README.md")):
                problems.append("%s has no README.md" % folder)
            else:
                readmes.append(os.path.join(folder, "README.md"))
    for doc in MAPS + tuple(readmes):
        path = os.path.join(TOP, doc)
        if not os.path.exists(path):
            problems.append("%s is missing" % doc)
            continue
        for named in NAMED.findall(open(path, encoding="utf-8").read()):
            named = named.rstrip("/.,")
            if not os.path.exists(os.path.join(TOP, named)):
                problems.append("%s names %s, which is not in the tree" % (doc, named))
    return problems


# The rule members of docs/scenarios.md that take names, with the table each is read against.
RULE_NAME_LISTS = (("TriggerPosition", "app/rules/RuleTools.cpp", "g_ruleTriggerPositions"),
                   ("Direction", "app/rules/RuleTools.cpp", "g_ruleDirections"))


def table_of_names(path, table):
    """The names of a {name, value} table defined as `const NameValue <table>[] = {...};`."""
    text = open(os.path.join(TOP, path), encoding="utf-8", errors="replace").read()
    m = re.search(r"\bNameValue\s+%s\s*\[\s*\]\s*=\s*\{(.*?)\};" % re.escape(table), text, re.S)
    return re.findall(r"\{\s*\"([^\"]+)\"\s*,", m.group(1)) if m else None


def check_rules():
    text = open(os.path.join(TOP, "docs", "scenarios.md"), encoding="utf-8").read()
    m = re.search(r"^## Rules\n(.*?)(?=^## )", text, re.M | re.S)
    if not m:
        return ["docs/scenarios.md has no section \"## Rules\""]
    section = m.group(1)
    problems = []
    for member, path, table in RULE_NAME_LISTS:
        names = table_of_names(path, table)
        if not names:
            problems.append("%s defines no name table %s" % (path, table))
            continue
        if '"%s"' % member not in section:
            problems.append("the rules of docs/scenarios.md do not name \"%s\"" % member)
        for name in names:
            if '"%s"' % name not in section:
                problems.append("the rules of docs/scenarios.md do not name \"%s\" of \"%s\" (%s)"
                                % (name, member, table))
    return problems


def main(argv):
    checks = {"environment": check_environment, "keys": check_keys, "folders": check_folders,
              "rules": check_rules}
    if len(argv) != 1 or argv[0] not in checks:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    problems = checks[argv[0]]()
    for p in problems:
        print("docs_check: " + p, file=sys.stderr)
    print("docs_check %s: %s" % (argv[0], "%d problem(s)" % len(problems) if problems else "ok"))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
