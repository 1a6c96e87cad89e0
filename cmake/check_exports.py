#!/usr/bin/env python3
"""The names the program, the tools and the modules show the dynamic linker are their own.

Usage: check_exports.py [--program FILE [--expect NAME]...]... [--module FILE]...

Reads each file's defined dynamic symbols (nm -D --defined-only) and fails on any that is not
one of ours, so that no file of the build takes the place of a function of the C library or
of a library it links (a definition there would be called instead of the library's own):
  - a program or tool: the host calls the modules find in it (QvHost...), and the linker's
    own markers of the data's end;
  - a module: its entry points (_DllInit, _ServiceFunction, ...);
  - either: the weak, merged copies of the C++ standard library's own template objects
    (typeinfo, guard variables) that the linker must offer for the process to hold one copy,
    and a library's own data objects the linker copied into a program (stdout@GLIBC_2.2.5:
    a copy relocation, bound to that library's version, not a definition of ours).
--expect NAME: the program before it must show NAME (a host call the modules look up).
"""
import re
import subprocess
import sys

PROGRAM = re.compile(r'^Qv[A-Z]\w*$')
MODULE = re.compile(r'^_[A-Z]\w*$')
LINKER_MARKERS = {'__bss_start', '_edata', '_end'}
STANDARD_LIBRARY = re.compile(r'^(typeinfo for |typeinfo name for |vtable for |VTT for |guard variable for )?'
                              r'(std|__gnu_cxx)::')
WEAK_KINDS = set('VvWwu')
COPIED_DATA = re.compile(r'^\w+@@?[\w.]+$')


def defined_symbols(path):
    run = subprocess.run(['nm', '-D', '--defined-only', '--format=posix', path], capture_output=True, text=True)
    if run.returncode != 0:
        raise OSError(f'{path}: cannot read its dynamic symbols: {run.stderr.strip()}')
    out = run.stdout
    symbols = []
    for line in out.splitlines():
        fields = line.split()
        if len(fields) >= 2:
            symbols.append((fields[0], fields[1]))
    return symbols


def demangled(names):
    if not names:
        return {}
    out = subprocess.run(['c++filt'], input='\n'.join(names) + '\n', check=True, capture_output=True,
                         text=True).stdout.splitlines()
    return dict(zip(names, out))


def foreign(path, ours):
    symbols = defined_symbols(path)
    readable = demangled([name for name, kind in symbols if kind in WEAK_KINDS])
    bad = []
    for name, kind in symbols:
        if ours.match(name) or (ours is PROGRAM and name in LINKER_MARKERS):
            continue
        if kind in WEAK_KINDS and STANDARD_LIBRARY.match(readable.get(name, '')):
            continue
        if ours is PROGRAM and kind in 'BD' and COPIED_DATA.match(name):
            continue
        bad.append(f'{name} ({kind})')
    return bad


def main(argv):
    files = []  # (path, rule, names it must show)
    it = iter(argv)
    for flag in it:
        value = next(it, None)
        if value is None or flag not in ('--program', '--module', '--expect') or \
                (flag == '--expect' and (not files or files[-1][1] is not PROGRAM)):
            print(__doc__, file=sys.stderr)
            return 2
        if flag == '--expect':
            files[-1][2].append(value)
        else:
            files.append((value, PROGRAM if flag == '--program' else MODULE, []))
    if not files:
        print(__doc__, file=sys.stderr)
        return 2
    failed = False
    for path, ours, expected in files:
        try:
            defined_symbols(path)
        except OSError as error:
            print(error)
            failed = True
            continue
        for name in foreign(path, ours):
            print(f'{path}: foreign export: {name}')
            failed = True
        shown = {name for name, _ in defined_symbols(path)}
        for name in expected:
            if name not in shown:
                print(f'{path}: missing export: {name}')
                failed = True
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
