"""What the checks that run tavro-qt share: a fresh home, XDG folders and
TMPDIR for each run, and the "FIELD: VALUE" lines the commands print.

    import qtcheck
    env = qtcheck.environment(tmp)
    f = qtcheck.fields(stdout)
    qtcheck.first(f, "result")
"""
import os


def environment(tmp, platform="offscreen"):
    root = os.path.join(tmp, "env")
    for sub in ("home", "data", "config", "cache", "runtime", "tmp"):
        os.makedirs(os.path.join(root, sub), exist_ok=True)
    os.chmod(os.path.join(root, "runtime"), 0o700)
    return dict(os.environ, QT_QPA_PLATFORM=platform, HOME=os.path.join(root, "home"),
                XDG_DATA_HOME=os.path.join(root, "data"), XDG_CONFIG_HOME=os.path.join(root, "config"),
                XDG_CACHE_HOME=os.path.join(root, "cache"), XDG_RUNTIME_DIR=os.path.join(root, "runtime"),
                TMPDIR=os.path.join(root, "tmp"))


def fields(text):
    """The FIELD: VALUE lines, a list per field."""
    out = {}
    for line in text.splitlines():
        if ": " in line:
            key, value = line.split(": ", 1)
            out.setdefault(key, []).append(value)
    return out


def first(f, key):
    return f.get(key, [None])[0]
