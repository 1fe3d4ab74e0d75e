#!/usr/bin/env python3
"""Fails if the library's compile or link command lines, as an MSVC-style
build (cl.exe and link.exe, or clang-cl and lld-link) runs them, hold an
option that needs the C runtime or adds code of its own: run-time checks
(/RTC*, /GZ), Just My Code (/JMC), security checks (/GS, /sdl), stack
probes (/Gs, /Ge), Control Flow Guard (/guard:*), Edit and Continue (/ZI),
incremental linking (/INCREMENTAL, and /DEBUG without /INCREMENTAL:NO,
since /DEBUG turns it on). The objects must name no default library (/Zl)
and the link take none (/NODEFAULTLIB).

    check_flags.py BUILD_DIR SOURCE_DIR

The compile lines come from BUILD_DIR/compile_commands.json (those of the
sources in SOURCE_DIR/src), the link line from the build files: Makefiles'
link.txt or the quillet DLL's build statement in build.ninja.
"""
import json
import os
import re
import shlex
import sys

# cl.exe's options are case-sensitive (/Zi is fine, /ZI is not); link.exe's
# are not. Each option may start with / or -.
COMPILE_FORBIDDEN = re.compile(r"[/-](RTC\w*|GZ|JMC|GS|sdl|guard:(?!cf-$).*|ZI|Gs\d*|Ge)")
LINK_FORBIDDEN = re.compile(r"[/-](incremental(:yes)?|guard:(?!no$).*)", re.IGNORECASE)


def compile_lines(build, source):
    with open(os.path.join(build, "compile_commands.json")) as file:
        entries = json.load(file)
    library = os.path.join(os.path.abspath(source), "src") + os.sep
    return [(os.path.basename(entry["file"]), entry["command"]) for entry in entries
            if os.path.normpath(entry["file"]).startswith(library)]


def link_line(build):
    makefiles = os.path.join(build, "src", "CMakeFiles", "quillet.dir", "link.txt")
    if os.path.exists(makefiles):
        with open(makefiles) as file:
            return file.read()
    with open(os.path.join(build, "build.ninja")) as file:
        ninja = file.read()
    # "build quillet.dll ...: <rule> ..." and its indented variables.
    match = re.search(r"^build [^\n]*quillet\.dll[^\n]*:\s*\S*LINKER[^\n]*\n((?:[ \t]+[^\n]*\n)*)", ninja, re.M)
    return match.group(0) if match else ""


def tokens(line):
    return shlex.split(line, posix=False)


def main(build, source):
    problems = []
    compiles = compile_lines(build, source)
    if not compiles:
        problems.append("no compile line of the library in compile_commands.json")
    for name, command in compiles:
        options = tokens(command)
        problems += [f"{name}: {option}" for option in options if COMPILE_FORBIDDEN.fullmatch(option)]
        if not any(option in ("/Zl", "-Zl") for option in options):
            problems.append(f"{name}: no /Zl")
        print(f"{name}: {command}")
    link = link_line(build)
    if not link:
        problems.append("no link line of the library")
    options = [option.lower() for option in tokens(link)]
    problems += [f"link: {option}" for option in tokens(link) if LINK_FORBIDDEN.fullmatch(option)]
    if any(option in ("/debug", "-debug") or option.startswith(("/debug:", "-debug:")) for option in options) \
            and not any(option in ("/incremental:no", "-incremental:no") for option in options):
        problems.append("link: /debug without /INCREMENTAL:NO")
    if not any(option in ("/nodefaultlib", "-nodefaultlib") for option in options):
        problems.append("link: no /NODEFAULTLIB")
    print(f"link: {link.strip()}")
    for problem in problems:
        print(f"forbidden or missing option, {problem}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
