"""How a check says that it, or a part of it, did not run, in the one form
scripts/count-tests.py reads:

- missing_tool(TOOL, PART): a program, a TeX or Python package or a font that
  scripts/install-deps.sh installs is not there, or failed to make its
  document (tool_failed). On the machine install-deps.sh sets up this must
  not happen: the test run fails on it.
- input_absent(WHAT, PART): input kept outside the repository on purpose
  (the sample corpus, a program the check was not given) is not there. The
  test run names it and goes on.

Each prints `skipped: missing tool TOOL: PART` or `skipped: input absent:
WHAT: PART` and, with TAVRO_SKIPS naming a file (the test build sets one per
check), appends a line `tool<TAB>TOOL<TAB>PART` or `input<TAB>WHAT<TAB>PART`
to it. The file is emptied when the check's own process first loads this
module, so that it holds this run's skips only; the helpers the check starts
add to it. Each returns SKIP, the exit status ctest reads as skipped, for a
check that skips as a whole."""

import os

SKIP = 77

_OWNER = "TAVRO_SKIPS_OWNER"


def _file():
    path = os.environ.get("TAVRO_SKIPS")
    if not path:
        return None
    if os.environ.get(_OWNER) is None:
        # The check's own process: this run's skips only. The helpers it
        # starts inherit the mark and add to the file.
        os.environ[_OWNER] = str(os.getpid())
        os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
        open(path, "w").close()
    return path


_PATH = _file()


def _one_line(text):
    return " ".join(str(text).split())


def _record(kind, name, part):
    if _PATH is None:
        return
    with open(_PATH, "a", encoding="utf-8") as f:
        f.write("%s\t%s\t%s\n" % (kind, _one_line(name), _one_line(part)))


def missing_tool(tool, part="the check"):
    """TOOL (a program, package or font install-deps.sh provides) is
    missing: PART is not checked."""
    print("skipped: missing tool %s: %s" % (tool, part))
    _record("tool", tool, part)
    return SKIP


def tool_failed(tool, part, output=""):
    """TOOL is installed but could not make what PART needs (a TeX package
    or a font it reads is missing): counted as a missing tool."""
    print("skipped: missing tool %s: %s failed%s" % (tool, part, (": " + output[-300:]) if output else ""))
    _record("tool", tool, part + " failed")
    return SKIP


def input_absent(what, part="the check"):
    """WHAT, input kept outside the repository on purpose, is absent: PART
    is not checked."""
    print("skipped: input absent: %s: %s" % (what, part))
    _record("input", what, part)
    return SKIP


def need_tools(tools, part="the check"):
    """The first of TOOLS (program names) not on the PATH, after saying
    so; None when all are there."""
    import shutil
    for t in tools:
        if shutil.which(t) is None:
            missing_tool(t, part)
            return t
    return None
