"""Documents made at test time by installed programs: a LaTeX source through
pdflatex, an OpenDocument flat text through soffice. Each maker returns the
PDF's path, or None after printing why it was skipped.

With TAVRO_MADE_DOCS naming a folder (the test build's), a document made
once from a source is kept there under the source's hash and copied for the
checks that make it again: several checks make the same documents, and
pdflatex and soffice take seconds each.

soffice sets text in the faces fontconfig gives for the names a document
asks for, which differ between machines with other fonts installed;
say_fonts prints which faces they were, so that a measure that moves with
them shows why."""

import hashlib
import os
import shutil
import subprocess
import tempfile
import skips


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


def pdf_fonts(pdf):
    """The names of the fonts pdffonts lists in PDF, subset tags left out;
    empty without pdffonts."""
    if shutil.which("pdffonts") is None:
        return []
    r = subprocess.run(["pdffonts", pdf], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=60)
    names = []
    for line in r.stdout.decode(errors="replace").splitlines()[2:]:
        name = line.split()[0] if line.split() else ""
        name = name.split("+", 1)[1] if len(name) > 7 and name[6] == "+" else name
        if name and name not in names:
            names.append(name)
    return names


def matched_face(family):
    """The face fontconfig gives for FAMILY, as fc-match prints it, or None
    without fc-match."""
    if shutil.which("fc-match") is None:
        return None
    r = subprocess.run(["fc-match", family], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=60)
    return r.stdout.decode(errors="replace").strip() or None


def say_fonts(label, pdf, asked=()):
    """Prints the faces soffice set LABEL's PDF in and, for each family the
    document asked for, the face fontconfig gives for it."""
    wanted = "; ".join("%s -> %s" % (family, matched_face(family)) for family in sorted(set(asked)))
    print("fonts: %s: %s%s" % (label, ", ".join(pdf_fonts(pdf)) or "none listed",
                               " (asked: %s)" % wanted if wanted else ""))


def latex_pdf(folder, name, source):
    """pdflatex over NAME.tex holding SOURCE in FOLDER."""
    if shutil.which("pdflatex") is None:
        skips.missing_tool("pdflatex", "the document " + name)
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
        skips.tool_failed("pdflatex", "the document " + name, r.stdout.decode(errors="replace"))
        return None
    _keep(path, keep)
    return path


def office_pdf(folder, name, fodt):
    """soffice --headless --convert-to pdf over NAME.fodt holding FODT."""
    if shutil.which("soffice") is None:
        skips.missing_tool("soffice", "the document " + name)
        return None
    kept, keep = _cached("office", fodt)
    if kept:
        path = os.path.join(folder, name + ".pdf")
        shutil.copyfile(kept, path)
        say_fonts(name + " (soffice)", path)
        return path
    source = os.path.join(folder, name + ".fodt")
    with open(source, "w") as f:
        f.write(fodt)
    env = dict(os.environ, HOME=folder)
    r = subprocess.run(["soffice", "--headless", "--convert-to", "pdf", "--outdir", folder, source], cwd=folder,
                       env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=300)
    path = os.path.join(folder, name + ".pdf")
    if r.returncode != 0 or not os.path.exists(path):
        skips.tool_failed("soffice", "the document " + name, r.stdout.decode(errors="replace"))
        return None
    _keep(path, keep)
    say_fonts(name + " (soffice)", path)
    return path
