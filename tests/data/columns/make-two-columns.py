"""Writes two-columns.pdf: a Letter page with two columns of 16 lines of
Times 10 pt (ragged, every fourth line a word short) and a full-width
paragraph below them. Usage: make-two-columns.py OUT.pdf (needs reportlab)."""

import sys
from reportlab.lib.pagesizes import letter
from reportlab.pdfgen import canvas

WORDS = "river stone field light north paper quiet window garden market winter signal harbor copper meadow".split()


def line(column, i):
    count = 6 - (i % 4 == 3)
    return "L%d%02d " % (column, i) + " ".join(WORDS[(i * 3 + j + column * 5) % len(WORDS)] for j in range(count))


def main(out):
    c = canvas.Canvas(out, pagesize=letter)
    c.setFont("Times-Roman", 10)
    for column, x in ((1, 72), (2, 324)):
        for i in range(16):
            c.drawString(x, 720 - 12 * i, line(column, i))
    below = ["The closing paragraph runs across the whole width of the page below both columns of text,",
             "and it keeps its own lines from the left margin to the right margin as a single block."]
    for k, text in enumerate(below):
        c.drawString(72, 720 - 12 * 16 - 24 - 12 * k, text)
    c.showPage()
    c.save()


if __name__ == "__main__":
    main(sys.argv[1])
