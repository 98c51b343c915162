"""Documents made at test time by installed programs: a LaTeX source through
pdflatex, an OpenDocument flat text through soffice. Each maker returns the
PDF's path, or None after printing why it was skipped.

With TAVRO_MADE_DOCS naming a folder (the test build's), a document made
once from a source is kept there under the source's hash and copied for the
checks that make it again: several checks make the same documents, and
pdflatex and soffice take seconds each."""

import hashlib
import os
import shutil
import subprocess
import tempfile


def _cached(kind, source):
    """The kept PDF of this source, or None; and where to keep a new one."""
    folder = os.environ.get("TAVRO_MADE_DOCS")
    if not folder:
        return None, None
    os.makedirs(folder, exist_ok=True)
    key = hashlib.sha256((kind + "\0" + source).encode("utf-8")).hexdigest()
    path = os.path.join(folder, key + ".pdf")
    return (path if os.path.exists(path) else None), path


def _keep(made, keep):
    """Copies the made PDF to keep, complete or not at all."""
    if keep is None:
        return
    fd, tmp = tempfile.mkstemp(dir=os.path.dirname(keep), suffix=".part")
    os.close(fd)
    shutil.copyfile(made, tmp)
    os.replace(tmp, keep)


def latex_pdf(folder, name, source):
    """pdflatex over NAME.tex holding SOURCE in FOLDER."""
    if shutil.which("pdflatex") is None:
        print("skipped: pdflatex is not installed, no %s made" % name)
        return None
    kept, keep = _cached("latex", source)
    if kept:
        path = os.path.join(folder, name + ".pdf")
        shutil.copyfile(kept, path)
        return path
    with open(os.path.join(folder, name + ".tex"), "w") as f:
        f.write(source)
    r = subprocess.run(["pdflatex", "-interaction=nonstopmode", "-halt-on-error", name + ".tex"], cwd=folder,
                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=300)
    path = os.path.join(folder, name + ".pdf")
    if r.returncode != 0 or not os.path.exists(path):
        print("skipped: pdflatex failed on %s: %s" % (name, r.stdout.decode(errors="replace")[-300:]))
        return None
    _keep(path, keep)
    return path


def office_pdf(folder, name, fodt):
    """soffice --headless --convert-to pdf over NAME.fodt holding FODT."""
    if shutil.which("soffice") is None:
        print("skipped: soffice is not installed, no %s made" % name)
        return None
    kept, keep = _cached("office", fodt)
    if kept:
        path = os.path.join(folder, name + ".pdf")
        shutil.copyfile(kept, path)
        return path
    source = os.path.join(folder, name + ".fodt")
    with open(source, "w") as f:
        f.write(fodt)
    env = dict(os.environ, HOME=folder)
    r = subprocess.run(["soffice", "--headless", "--convert-to", "pdf", "--outdir", folder, source], cwd=folder,
                       env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=300)
    path = os.path.join(folder, name + ".pdf")
    if r.returncode != 0 or not os.path.exists(path):
        print("skipped: soffice failed on %s: %s" % (name, r.stdout.decode(errors="replace")[-300:]))
        return None
    _keep(path, keep)
    return path
