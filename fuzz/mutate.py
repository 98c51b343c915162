#!/usr/bin/env python3
"""Mutated PDF copies and a bounded parallel run of a checker over them.

  mutate.py make --seed S --count N --out DIR LIST
      LIST holds one "PATH<TAB>PASSWORD" line per source file. Writes N mutants
      to DIR (m00000.pdf ...) and DIR/manifest.tsv (file, password, source,
      operations). Mutant i depends only on (S, i) and the sources, so one
      mutant can be remade alone.

  mutate.py run --tool TOOL --jobs J --timeout T --out DIR LIST...
      Runs "TOOL check [--password PW] FILE" on every line of the lists (same
      format), J at a time, each with T seconds before it is stopped. Sorts the
      results into exit codes, crashes (signal or sanitizer report), hangs and
      memory-limit hits, keeps every finding with its log under DIR/findings,
      groups them by their top stack frames and writes DIR/report.txt. Exits 1
      when anything crashed, hung or hit the memory limit.
"""

import argparse
import collections
import concurrent.futures
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading

# --- mutation -----------------------------------------------------------

# Keys whose numbers steer the reader: sizes, offsets, counts and widths.
NUMBER_KEYS = [b"/Length", b"/Size", b"/N", b"/First", b"/Count", b"/Prev", b"/XRefStm",
               b"/Columns", b"/Predictor", b"/BitsPerComponent", b"/Width", b"/Height",
               b"/Colors", b"/K", b"/Rows", b"/O", b"/E", b"/T", b"/H", b"/L", b"/Extends",
               b"/R", b"/V", b"/P", b"startxref", b"obj"]
ARRAY_KEYS = [b"/W", b"/Index", b"/ByteRange", b"/MediaBox", b"/Decode", b"/ID", b"/Kids", b"/Filter"]
TOKENS = [b"endstream", b"stream\n", b"endobj", b" obj", b"<<", b">>", b"[", b"]", b"(", b")", b"<",
          b">", b"%", b"\\", b" 0 R", b"xref\n", b"trailer", b"startxref\n", b"%%EOF", b"/Type /ObjStm",
          b"/Filter /FlateDecode", b"/Crypt", b"/Identity", b"/Encrypt", b"\x00", b"\r", b"\n", b"1 0 obj"]
NUMBERS = [b"0", b"-1", b"1", b"2", b"7", b"255", b"256", b"65535", b"65536", b"2147483647",
           b"2147483648", b"4294967295", b"4294967296", b"9223372036854775807", b"99999999999999999999",
           b"-2147483648", b"1.5", b"1e10", b"+", b"-", b"."]
ARRAYS = [b"[0 1 0]", b"[1 8 2]", b"[4 4 4]", b"[9 0 0]", b"[0 0 0]", b"[1 2]", b"[]", b"[1 -1 1]",
          b"[0 4294967295]", b"[0 2147483647 5 1]", b"[ 1 0 R ]", b"[/FlateDecode /FlateDecode]",
          b"[/ASCIIHexDecode /LZWDecode /RunLengthDecode]"]


def interesting_number(rng, old):
    if old is not None and rng.random() < 0.4:
        v = int(old) if old.lstrip(b"-").isdigit() else 0
        return str(rng.choice([v + 1, v - 1, v * 2, v // 2, v * 1000, -v, v + rng.randint(-512, 512)])).encode()
    if rng.random() < 0.25:
        return str(rng.randint(0, 1 << rng.choice([8, 16, 31, 32, 40, 63]))).encode()
    return rng.choice(NUMBERS)


def find_all(data, needle, limit=4096):
    out, at = [], data.find(needle)
    while at >= 0 and len(out) < limit:
        out.append(at)
        at = data.find(needle, at + 1)
    return out


def op_flip(rng, data, _):
    for _ in range(rng.randint(1, 8)):
        i = rng.randrange(len(data))
        data[i] ^= 1 << rng.randrange(8)
    return "flip"


def op_random_bytes(rng, data, _):
    n = rng.choice([1, 2, 4, 8, 16, 64, 256])
    i = rng.randrange(len(data))
    data[i:i + n] = bytes(rng.randrange(256) for _ in range(n))
    return "random@%d+%d" % (i, n)


def op_truncate(rng, data, _):
    # Cutting near the end keeps most of the file and loses its table.
    at = rng.randrange(len(data)) if rng.random() < 0.5 else max(0, len(data) - rng.randint(1, 512))
    del data[at:]
    return "truncate@%d" % at


def pick_range(rng, data):
    i = rng.randrange(len(data))
    n = min(len(data) - i, rng.choice([1, 4, 16, 64, 512, 4096]))
    return i, n


def op_delete(rng, data, _):
    i, n = pick_range(rng, data)
    del data[i:i + n]
    return "delete@%d+%d" % (i, n)


def op_duplicate(rng, data, _):
    i, n = pick_range(rng, data)
    piece = bytes(data[i:i + n]) * rng.choice([1, 1, 2, 16])
    at = rng.randrange(len(data) + 1)
    data[at:at] = piece
    return "duplicate@%d+%d->%d" % (i, n, at)


def op_number(rng, data, _):
    key = rng.choice(NUMBER_KEYS)
    hits = find_all(data, key)
    if not hits:
        return op_flip(rng, data, _)
    at = rng.choice(hits) + len(key)
    if key == b"obj":
        # The number before "obj": walk back over "N G ".
        end = at - len(key)
        start = end
        while start > 0 and data[start - 1:start] in (b" ", b"\r", b"\n"):
            start -= 1
        while start > 0 and chr(data[start - 1]).isdigit():
            start -= 1
        while start > 0 and data[start - 1:start] == b" ":
            start -= 1
        while start > 0 and chr(data[start - 1]).isdigit():
            start -= 1
        m = re.match(rb"\d+", bytes(data[start:end]))
        if not m:
            return "number(obj)-none"
        data[start:start + m.end()] = interesting_number(rng, m.group())
        return "number(obj)@%d" % start
    m = re.match(rb"[ \t\r\n]*(-?[0-9.]+)", bytes(data[at:at + 40]))
    if not m:
        return "number(%s)-none" % key.decode()
    s, e = at + m.start(1), at + m.end(1)
    data[s:e] = interesting_number(rng, bytes(data[s:e]))
    return "number(%s)@%d" % (key.decode(), s)


def op_array(rng, data, _):
    key = rng.choice(ARRAY_KEYS)
    hits = find_all(data, key)
    if not hits:
        return op_token(rng, data, _)
    at = rng.choice(hits) + len(key)
    m = re.match(rb"[ \t\r\n]*(\[[^\]]{0,200}\]|/[A-Za-z0-9]+|<[0-9a-fA-F]*>)", bytes(data[at:at + 260]))
    if not m:
        return "array(%s)-none" % key.decode()
    data[at + m.start(1):at + m.end(1)] = rng.choice(ARRAYS)
    return "array(%s)@%d" % (key.decode(), at)


def op_token(rng, data, _):
    i = rng.randrange(len(data) + 1)
    token = rng.choice(TOKENS)
    if rng.random() < 0.5:
        data[i:i] = token * rng.choice([1, 1, 1, 8, 1000])
        return "insert(%r)@%d" % (token, i)
    # Remove one occurrence of a structural keyword instead.
    hits = find_all(data, token)
    if not hits:
        data[i:i] = token
        return "insert(%r)@%d" % (token, i)
    at = rng.choice(hits)
    del data[at:at + len(token)]
    return "remove(%r)@%d" % (token, at)


CRYPT_FILTERS = [b" /Filter /Crypt /DecodeParms << /Name /Identity >>", b" /Filter [/Crypt] /DecodeParms [<< /Name /StdCF >>]",
                 b" /Filter [/Crypt /FlateDecode] /DecodeParms [<< /Name /Identity >> null]",
                 b" /Filter /Crypt", b" /DecodeParms << /Name /Missing >> /Filter /Crypt"]


def op_crypt_filter(rng, data, _):
    # A stream that names its own crypt filter (in an encrypted file the
    # decryption edits that stream's dictionary).
    hits = find_all(data, b"/Length")
    if not hits:
        return op_token(rng, data, _)
    at = rng.choice(hits)
    data[at:at] = rng.choice(CRYPT_FILTERS) + b" "
    return "crypt-filter@%d" % at


def op_splice(rng, data, others):
    other = rng.choice(others)
    if not other:
        return op_flip(rng, data, others)
    i, n = pick_range(rng, other)
    at = rng.randrange(len(data) + 1)
    data[at:at + rng.choice([0, n])] = other[i:i + n]
    return "splice+%d@%d" % (n, at)


OPS = [(op_flip, 3), (op_random_bytes, 2), (op_truncate, 2), (op_delete, 2), (op_duplicate, 2),
       (op_number, 5), (op_array, 2), (op_token, 3), (op_splice, 1), (op_crypt_filter, 1)]


def mutate(rng, source, others):
    data = bytearray(source)
    names = []
    for _ in range(rng.choice([1, 1, 1, 2, 2, 3])):
        if not data:
            break
        fn = rng.choices([f for f, _ in OPS], weights=[w for _, w in OPS])[0]
        names.append(fn(rng, data, others))
    return bytes(data), names


def identity_metadata(args):
    """Gives the metadata stream of a file with clear-text metadata the
    Identity crypt filter by name; false when the file has none."""
    with open(args.input, "rb") as f:
        data = f.read()
    at = data.find(b"/Type /Metadata")
    if at < 0:
        return 1
    at += len(b"/Type /Metadata")
    with open(args.output, "wb") as f:
        f.write(data[:at] + b" /Filter [/Crypt] /DecodeParms [<< /Name /Identity >>]" + data[at:])
    return 0


def read_list(paths):
    items = []
    for path in paths:
        with open(path, encoding="utf-8") as f:
            for line in f:
                line = line.rstrip("\n")
                if line:
                    file, _, password = line.partition("\t")
                    items.append((file, password))
    return items


def make(args):
    sources = read_list([args.list])
    if not sources:
        sys.exit("no source files")
    blobs = []
    for file, _ in sources:
        with open(file, "rb") as f:
            blobs.append(f.read())
    os.makedirs(args.out, exist_ok=True)
    with open(os.path.join(args.out, "manifest.tsv"), "w", encoding="utf-8") as manifest:
        for i in range(args.count):
            rng = random.Random("%d/%d" % (args.seed, i))
            k = i % len(sources)  # every source gets its share
            data, names = mutate(rng, blobs[k], blobs)
            name = os.path.join(args.out, "m%05d.pdf" % i)
            with open(name, "wb") as f:
                f.write(data)
            manifest.write("%s\t%s\t%s\t%s\n" % (name, sources[k][1], sources[k][0], " ".join(names)))


# --- running ------------------------------------------------------------

FRAME = re.compile(r"^\s*#(\d+) 0x[0-9a-f]+ in (.+?)(?: ((?:/|\.\./|\./)\S+|\(\S+\)))?$")
BORING = ("__interceptor_", "__asan", "__sanitizer", "__ubsan", "libc.so", "libstdc++", "__libc_", "_start",
          "operator new", "operator delete", "malloc", "free", "realloc", "calloc", "__cxa_", "abort", "raise",
          "std::", "__gnu_cxx", "gsignal", "__GI_", "memcpy", "memmove", "memset", "strlen", "__pthread")


def classify(returncode, signaled, log, timed_out):
    """(kind, detail): kind is ok, failed, usage, crash, hang or memory."""
    if timed_out:
        return "hang", "stopped after the time limit"
    if "rss limit exhausted" in log or "allocator is out of memory" in log or "out-of-memory" in log or \
            "requested allocation size" in log or "allocation-size-too-big" in log:
        return "memory", first_line(log, ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer"))
    if "ERROR: AddressSanitizer" in log or "ERROR: LeakSanitizer" in log or "runtime error:" in log:
        return "crash", first_line(log, ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:"))
    if signaled:
        return "crash", "signal %s" % signal.Signals(returncode).name
    if returncode == 0:
        return "ok", ""
    if returncode == 1:
        return "failed", ""
    if returncode == 2:
        return "usage", ""
    return "crash", "exit %d" % returncode


def first_line(log, needles):
    for line in log.splitlines():
        if any(n in line for n in needles):
            line = re.sub(r"^==\d+==", "", line.strip())
            return re.sub(r"0x[0-9a-f]+", "0x…", line)[:200]
    return ""


def top_frames(log, count=3):
    frames = []
    for line in log.splitlines():
        m = FRAME.match(line)
        if not m:
            if frames and not line.strip():
                break  # the first stack only
            continue
        fn, where = m.group(2), (m.group(3) or "")
        if any(b in fn or b in where for b in BORING):
            continue
        where = re.sub(r"^.*?/(varn|bast|glyx|tools|fuzz)/", r"\1/", where)
        frames.append("%s %s" % (re.sub(r"\(.*", "", fn), where))
        if len(frames) == count:
            break
    return frames


def run_one(tool, file, password, timeout, workdir):
    cmd = [tool, "check"] + (["--password", password] if password else []) + [file]
    fd, errpath = tempfile.mkstemp(dir=workdir, suffix=".log")
    timed_out = threading.Event()
    with os.fdopen(fd, "w+b") as err:
        # CPU limit as a backstop to the timer; the child starts its own group
        # so that the timer stops all of it.
        p = subprocess.Popen(["prlimit", "--cpu=%d" % (timeout + 10), "--"] + cmd, stdout=subprocess.DEVNULL,
                             stderr=err, start_new_session=True)

        def stop():
            timed_out.set()
            try:
                os.killpg(p.pid, signal.SIGABRT)  # the sanitizer prints where it was
                threading.Timer(5, lambda: kill_quietly(p.pid)).start()
            except ProcessLookupError:
                pass

        timer = threading.Timer(timeout, stop)
        timer.start()
        _, status, usage = os.wait4(p.pid, 0)
        timer.cancel()
        p.returncode = 0  # reaped here; keep Popen from waiting again
        err.seek(0)
        raw = err.read()
    log = (raw[:200000] + (b"\n[...]\n" + raw[-20000:] if len(raw) > 220000 else b"")).decode("utf-8", "replace")
    os.unlink(errpath)
    signaled = os.WIFSIGNALED(status)
    code = os.WTERMSIG(status) if signaled else os.WEXITSTATUS(status)
    kind, detail = classify(code, signaled, log, timed_out.is_set())
    cpu = usage.ru_utime + usage.ru_stime
    return dict(file=file, password=password, kind=kind, detail=detail, code=code, signaled=signaled,
                rss_kb=usage.ru_maxrss, cpu=cpu, log=log, frames=top_frames(log) if kind != "ok" else [])


def kill_quietly(pid):
    try:
        os.killpg(pid, signal.SIGKILL)
    except ProcessLookupError:
        pass


def run(args):
    items = read_list(args.lists)
    os.makedirs(args.out, exist_ok=True)
    findings = os.path.join(args.out, "findings")
    work = tempfile.mkdtemp(dir=args.out, prefix="work-")
    counts = collections.Counter()
    codes = collections.Counter()
    causes = collections.OrderedDict()
    top_rss, top_cpu = [], []
    done = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        futures = [pool.submit(run_one, args.tool, f, pw, args.timeout, work) for f, pw in items]
        for fut in concurrent.futures.as_completed(futures):
            r = fut.result()
            done += 1
            counts[r["kind"]] += 1
            codes[("signal " if r["signaled"] else "exit ") + str(r["code"])] += 1
            top_rss.append((r["rss_kb"], r["file"]))
            top_cpu.append((r["cpu"], r["file"]))
            if r["kind"] in ("crash", "hang", "memory"):
                key = (r["kind"], r["detail"].split(" on ")[0].split(" at ")[0] if r["kind"] != "hang" else "",
                       tuple(r["frames"]))
                n = len(causes.setdefault(key, []))
                causes[key].append(r)
                if n < args.keep:
                    dest = os.path.join(findings, r["kind"], "cause%03d" % list(causes).index(key))
                    os.makedirs(dest, exist_ok=True)
                    base = os.path.join(dest, os.path.basename(r["file"]))
                    shutil.copyfile(r["file"], base)
                    with open(base + ".log", "w", encoding="utf-8") as f:
                        f.write("# %s check %s%s\n" % (args.tool, "--password %s " % r["password"] if r["password"] else "",
                                                       r["file"]))
                        f.write(r["log"])
            if done % 500 == 0:
                print("  %d/%d run" % (done, len(items)), file=sys.stderr, flush=True)
    shutil.rmtree(work, ignore_errors=True)
    top_rss.sort(reverse=True)
    top_cpu.sort(reverse=True)
    lines = ["files run: %d" % len(items),
             "results: " + ", ".join("%s %d" % (k, counts[k]) for k in
                                     ("ok", "failed", "usage", "crash", "hang", "memory")),
             "exit codes: " + ", ".join("%s: %d" % kv for kv in sorted(codes.items())),
             "max RSS: %.1f MiB (%s)" % (top_rss[0][0] / 1024, top_rss[0][1]) if top_rss else "max RSS: -",
             "max CPU: %.1f s (%s)" % (top_cpu[0][0], top_cpu[0][1]) if top_cpu else "max CPU: -",
             "files over 512 MiB: %d, over 5 s CPU: %d" % (sum(1 for kb, _ in top_rss if kb > 512 * 1024),
                                                         sum(1 for s, _ in top_cpu if s > 5)),
             "distinct causes: %d" % len(causes)]
    for i, ((kind, detail, frames), rs) in enumerate(causes.items()):
        lines.append("")
        lines.append("cause%03d %s x%d: %s" % (i, kind, len(rs), detail))
        for fr in frames:
            lines.append("    " + fr)
        lines.append("    e.g. %s" % rs[0]["file"])
    report = "\n".join(lines) + "\n"
    with open(os.path.join(args.out, "report.txt"), "w", encoding="utf-8") as f:
        f.write(report)
    sys.stdout.write(report)
    return 1 if counts["crash"] or counts["hang"] or counts["memory"] else 0


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = ap.add_subparsers(dest="command", required=True)
    m = sub.add_parser("make")
    m.add_argument("--seed", type=int, default=1)
    m.add_argument("--count", type=int, default=10000)
    m.add_argument("--out", required=True)
    m.add_argument("list")
    r = sub.add_parser("run")
    r.add_argument("--tool", required=True)
    r.add_argument("--jobs", type=int, default=max(1, (os.cpu_count() or 2) // 2))
    r.add_argument("--timeout", type=int, default=20)
    r.add_argument("--keep", type=int, default=3, help="reproducers kept per cause")
    r.add_argument("--out", required=True)
    r.add_argument("lists", nargs="+")
    c = sub.add_parser("identity-metadata")
    c.add_argument("input")
    c.add_argument("output")
    args = ap.parse_args()
    if args.command == "identity-metadata":
        return identity_metadata(args)
    if args.command == "make":
        make(args)
        return 0
    return run(args)


if __name__ == "__main__":
    sys.exit(main())
