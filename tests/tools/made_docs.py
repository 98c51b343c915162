"""Documents made at test time by installed programs: a LaTeX source through
pdflatex, an OpenDocument flat text through soffice. Each maker returns the
PDF's path, or None after printing why it was skipped."""

import os
import shutil
import subprocess


def latex_pdf(folder, name, source):
    """pdflatex over NAME.tex holding SOURCE in FOLDER."""
    if shutil.which("pdflatex") is None:
        print("skipped: pdflatex is not installed, no %s made" % name)
        return None
    with open(os.path.join(folder, name + ".tex"), "w") as f:
        f.write(source)
    r = subprocess.run(["pdflatex", "-interaction=nonstopmode", "-halt-on-error", name + ".tex"], cwd=folder,
                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=300)
    path = os.path.join(folder, name + ".pdf")
    if r.returncode != 0 or not os.path.exists(path):
        print("skipped: pdflatex failed on %s: %s" % (name, r.stdout.decode(errors="replace")[-300:]))
        return None
    return path


def office_pdf(folder, name, fodt):
    """soffice --headless --convert-to pdf over NAME.fodt holding FODT."""
    if shutil.which("soffice") is None:
        print("skipped: soffice is not installed, no %s made" % name)
        return None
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
    return path
