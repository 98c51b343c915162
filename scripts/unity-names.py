#!/usr/bin/env python3
"""Lists the file-local names (anonymous namespace, static) that two source
files of one unity unit both define: each is either a build error or a
silent overload. Usage: unity-names.py BUILD_DIR [JOBS [PART]] (PART: only
the units whose file name holds it)."""
import concurrent.futures, glob, os, re, shutil, subprocess, sys, collections
if shutil.which('clang-query') is None:
    sys.exit('unity-names.py: clang-query is not installed (Debian package clang-tools)')
build = os.path.abspath(sys.argv[1]); jobs = int(sys.argv[2]) if len(sys.argv) > 2 else 4
query = ("set output dump\nmatch namedDecl(isExpansionInMainFile(), anyOf("
         "hasParent(namespaceDecl(isAnonymous())), "
         "functionDecl(isStaticStorageClass(), hasParent(decl(anyOf(namespaceDecl(), translationUnitDecl())))), "
         "varDecl(isStaticStorageClass(), hasParent(decl(anyOf(namespaceDecl(), translationUnitDecl()))))))\n")
qfile = os.path.join(build, 'unity-names.query'); open(qfile, 'w').write(query)
units = {}
ninja = open(os.path.join(build, 'build.ninja')).read()
for cxx in glob.glob(os.path.join(build, '**/Unity/*.cxx'), recursive=True):
    if os.path.relpath(cxx, build) not in ninja: continue  # left from an earlier grouping
    files = re.findall(r'#include "([^"]+\.cpp)"', open(cxx).read())
    if len(files) > 1: units[cxx] = files
head = re.compile(r'^(\w+) 0x[0-9a-f]+ <[^>]*> (?:col|line)[:0-9]* (?:(?:implicit|referenced|used|invalid|constexpr|struct|class|union|enum) )*(~?[\w:]+)')
def names(path):
    out = subprocess.run(['clang-query', '-p', build, '-f', qfile, path], capture_output=True, text=True).stdout
    res = set(); take = False
    for line in out.splitlines():
        if line.startswith('Binding for'): take = True; continue
        if take:
            m = head.match(line)
            if m and m.group(1) not in ('NamespaceDecl', 'UsingDirectiveDecl', 'NamespaceAliasDecl', 'UsingDecl', 'UsingShadowDecl') \
                    and m.group(2) not in ('TEST', 'TEST_F', 'TEST_P', 'TYPED_TEST', 'INSTANTIATE_TEST_SUITE_P'): res.add(m.group(2))
            take = False
    return path, res
only = sys.argv[3] if len(sys.argv) > 3 else ''
units = {k: v for k, v in units.items() if only in os.path.basename(k)}
allfiles = sorted({f for fs in units.values() for f in fs})
with concurrent.futures.ThreadPoolExecutor(jobs) as ex:
    found = dict(ex.map(names, allfiles))
bad = 0
for cxx, files in sorted(units.items()):
    seen = collections.defaultdict(list)
    for f in files:
        for n in found[f]: seen[n].append(os.path.relpath(f))
    for n, fs in sorted(seen.items()):
        if len(fs) > 1:
            bad += 1; print(f"{os.path.basename(cxx)}: {n}: {' '.join(fs)}")
print(f"{len(units)} units, {len(allfiles)} files, {bad} shared names", file=sys.stderr)
sys.exit(1 if bad else 0)
