#!/usr/bin/env python3
"""Checks the multimedia, web-capture, slide-show and 3D classes through
tavro-tool against qpdf on generated files:

  types              every multimedia, web-capture, slide-show and 3D object
                     of the fixture is named by its class, exit 0; on the
                     damaged variant the parents still load and a warning
                     names the damaged child
  rewrite --full     every object's dictionary in qpdf --json equals the
                     fixture's (unknown keys, values of other kinds, TF as
                     a name, selector renditions, FC, AC, Resources
                     included), qpdf --check is clean and actions is
                     unchanged
  actions            rendition lines with their clip, and the script length
  media              one line per clip; a URL clip is reported, not fetched
  media --export     the bytes equal qpdf --show-object=N
                     --filtered-stream-data; folder 0700, file 0600; a UF of
                     ../../x.sh lands as x.sh inside; an existing target is
                     refused without --replace and left as it was; a
                     symbolic link at the target is not followed

Usage: media-check.py TAVRO_TOOL. Exits 77 (skipped) when qpdf is missing."""
import json
import os
import shutil
import stat
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pdfwrite  # noqa: E402
import skips  # noqa: E402

SKIP = 77
ENV = dict(os.environ, TZ="UTC", LC_ALL="C")
FAILURES = []
CLIP = b"\x00\x01 not a real movie \xff" * 40


def fail(message):
    FAILURES.append(message)
    print("FAIL: " + message)


def run(args, ok=(0,)):
    r = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=ENV)
    if r.returncode not in ok:
        raise RuntimeError("%s: exit %d: %s" % (" ".join(args), r.returncode, r.stderr.decode(errors="replace")[:800]))
    return r


def code_of(args):
    r = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=ENV)
    return r.returncode, r.stdout.decode("utf-8", "replace"), r.stderr.decode("utf-8", "replace")


# Object number -> (body, the class types is to name it by).
def fixture_objects(damaged=False):
    o = {}
    o[1] = ("<< /Type /Catalog /Pages 2 0 R /SpiderInfo 60 0 R /Names << /Renditions 50 0 R /IDS 70 0 R "
            "/URLS 71 0 R /AlternatePresentations 80 0 R >> >>", None)
    o[2] = ("<< /Type /Pages /Kids [3 0 R] /Count 1 >>", None)
    o[3] = ("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [4 0 R 5 0 R 6 0 R 90 0 R 95 0 R] >>",
            None)
    o[4] = ("<< /Type /Annot /Subtype /Screen /Rect [10 10 100 100] /P 3 0 R /T (one) /A 10 0 R >>", None)
    o[5] = ("<< /Type /Annot /Subtype /Screen /Rect [110 10 200 100] /P 3 0 R /A 30 0 R >>", None)
    o[6] = ("<< /Type /Annot /Subtype /Screen /Rect [210 10 290 100] /P 3 0 R /A 40 0 R >>", None)
    # A media rendition with criteria, players, play and screen parameters.
    o[10] = ("<< /Type /Action /S /Rendition /OP 0 /AN 4 0 R /R 11 0 R /JS 29 0 R /Extra (kept) >>",
             "Dictionary_Action")
    o[11] = ("<< /Type /Rendition /S /MR /N (movie) /C 12 0 R /P 20 0 R /SP 24 0 R /MH 26 0 R /BE << /C 27 0 R >> "
             "/R [1 2] /Unknown 5 >>", "Dictionary_Rendition")
    o[12] = ("<< /Type /MediaClip /S /MCD /N (clip) /CT (video/mp4) /D 13 0 R /P 15 0 R /Alt [(en) (Hello) (fr)] "
             "/PL 21 0 R /MH << /BU (http://example.invalid/) >> /B 7 >>", "Dictionary_MediaClip")
    o[13] = ("<< /Type /Filespec /F (movie.mp4) /UF (../../x.sh) /EF << /F 14 0 R >> >>",
             "Dictionary_FileSpecification")
    o[14] = (pdfwrite.stream(b"/Type /EmbeddedFile /Subtype /video#2Fmp4", CLIP), "Stream_File")
    o[15] = ("<< /Type /MediaPermissions /TF /TEMPACCESS >>", "Dictionary_Media_Permissions")
    o[20] = ("<< /Type /MediaPlayParams /PL 21 0 R /MH << /V 80 /C true /D 23 0 R /RC 2.5 >> /BE << /A false >> >>",
             "Dictionary_Media_PlayParameters")
    o[21] = ("<< /Type /MediaPlayers /MU [22 0 R] /NU [22 0 R 7] >>", "Dictionary_Media_Players")
    o[22] = ("<< /Type /MediaPlayerInfo /PID << /U (vnd.adobe.swname:ADBE_Acrobat) /L [5] /H [9 1] /LI true "
             "/OS [(Linux)] >> /MH << /Any 1 >> >>", "Dictionary_Media_PlayerInfo")
    o[23] = ("<< /Type /MediaDuration /S /T /T 28 0 R >>", "Dictionary_Media_Duration")
    o[24] = ("<< /Type /MediaScreenParams /MH 25 0 R /BE << /W 3 >> >>", "Dictionary_Media_ScreenParameters")
    o[25] = ("<< /W 1 /B [0 0 1] /O 0.5 /M 0 /F << /Type /FWParams /D [400 300] /TT [(en) (Title)] /UC true >> >>",
             "Dictionary_Media_ScreenParameters_MH_BE")
    o[26] = ("<< /C << /Type /MediaCriteria /A true /R 256000 /D << /Type /MinBitDepth /V 8 /M 1 >> "
             "/Z << /V [640 480] >> /V [<< /U (y) /OS [(x)] >> 5 << /U (x) >>] /P [/1.5 /1.7] /L [(en-US)] >> >>",
             "Dictionary_Rendition_MH_BE")
    o[27] = ("<< /Type /MediaCriteria /S false >>", "Dictionary_Media_Criteria")
    o[28] = ("<< /Type /Timespan /S /S /V 12.5 >>", "Dictionary_Timespan")
    o[29] = (pdfwrite.stream(b"", b"app.alert('never run');"), "TextStream")
    # A selector rendition listing itself and a media rendition of a clip section.
    o[30] = ("<< /S /Rendition /OP 2 /AN 5 0 R /R 31 0 R /JS (x = 1;) >>", "Dictionary_Action")
    o[31] = ("<< /Type /Rendition /S /SR /R [31 0 R 32 0 R (x)] /C 12 0 R >>", "Dictionary_Rendition")
    o[32] = ("<< /S /MR /C 33 0 R >>", "Dictionary_Rendition")
    o[33] = ("<< /Type /MediaClip /S /MCS /D 12 0 R /MH << /B 34 0 R /E << /S /F /F 250 /T 99 >> >> /CT (dropped) >>",
             "Dictionary_MediaClip")
    o[34] = ("<< /Type /MediaOffset /S /T /T << /S /S /V 1 >> >>", "Dictionary_MediaOffset")
    # A clip whose data is a URL: reported, never fetched.
    o[40] = ("<< /Type /Action /S /Rendition /OP 4 /R << /S /MR /C 41 0 R >> >>", "Dictionary_Action")
    o[41] = ("<< /Type /MediaClip /S /MCD /CT (audio/mpeg) /D << /FS /URL /F (http://127.0.0.1:9/clip.mp3) >> >>",
             "Dictionary_MediaClip")
    o[50] = ("<< /Names [(first) 11 0 R (second) 32 0 R] >>", "Dictionary_NameTreeNode<SwapablePtr<Dictionary_Rendition> >")
    # Web capture.
    o[60] = ("<< /V 1.0 /C [61 0 R] >>", "Dictionary_WebCapture_Information")
    o[61] = ("<< /URL (http://127.0.0.1:9/) /L 1 /F 2 /P 62 0 R /CT (application/x-www-form-urlencoded) "
             "/H (X-A: b) /S 63 0 R >>", "Dictionary_WebCapture_Command")
    o[62] = (pdfwrite.stream(b"", b"a=1&b=2"), "Stream")
    o[63] = ("<< /G << /CS (x) >> /C << /Opt 1 >> >>", "Dictionary_WebCapture_CommandSettings")
    o[64] = ("<< /Type /SpiderContentSet /S /SPS /ID <0102> /O [3 0 R 9] /SI 65 0 R /CT (text/html) "
             "/TS (D:20200101000000Z) /T (Title) /R [72 96] >>", "Dictionary_WebCapture_ContentSet")
    o[65] = ("<< /AU 66 0 R /TS (D:20200101) /S 1 /C 61 0 R >>", "Dictionary_SourceInformation")
    o[66] = ("<< /U (http://127.0.0.1:9/) /C [(http://127.0.0.1:9/a)] >>", "Dictionary_URL_Alias")
    o[70] = ("<< /Names [(0102) 64 0 R] >>", "Dictionary_NameTreeNode<SwapablePtr<Dictionary_WebCapture_ContentSet> >")
    o[71] = ("<< /Names [(http://127.0.0.1:9/) 64 0 R] >>",
             "Dictionary_NameTreeNode<SwapablePtr<Dictionary_WebCapture_ContentSet> >")
    # A slide show.
    o[80] = ("<< /Names [(show) 81 0 R] >>", "Dictionary_NameTreeNode<SwapablePtr<Dictionary_Slideshow> >")
    o[81] = ("<< /Type /SlideShow /Subtype /Embedded /Resources << /Names [(a) 82 0 R] >> /StartResource (a) >>",
             "Dictionary_Slideshow")
    o[82] = (pdfwrite.stream(b"", b"slide"), None)
    # 3D: a view with every sub-dictionary.
    o[90] = ("<< /Type /Annot /Subtype /3D /Rect [0 200 100 300] /3DD 91 0 R /3DV 92 0 R >>", None)
    o[91] = (pdfwrite.stream(b"/Type /3D /Subtype /U3D", b"U3D\x00never parsed"), "Stream")
    o[92] = ("<< /Type /3DView /XN (Default) /LS 93 0 R /RM << /Type /3DRenderMode /Subtype /Wireframe "
             "/FC [/DeviceRGB 1 0 0] /AC [/DeviceRGB 0 0 1] /O 0.5 >> /BG 94 0 R "
             "/P << /Subtype /P /CS /XNF /FOV 90 /PS /Max /Odd 1 >> >>", "Dictionary_3D_View")
    o[93] = ("<< /Type /3DLightingScheme /Subtype /NotAStandardName >>", "Dictionary_3D_LightingScheme")
    o[94] = ("<< /Type /3DBG /Subtype /SC /CS /DeviceRGB /C [0.2 0.3 0.4] /EA true >>", "Dictionary_3D_Background")
    # A movie annotation.
    o[95] = ("<< /Type /Annot /Subtype /Movie /Rect [100 200 200 300] /Movie 96 0 R >>", None)
    o[96] = ("<< /F (movie.mov) /Aspect [320 240] /Rotate 90 /Poster true >>", "Dictionary_Movie")
    if damaged:
        # Direct children that fail their constructors: a bit depth without
        # V, a time span without S. Their parents still load.
        o[27] = ("<< /Type /MediaCriteria /S false /D << /Type /MinBitDepth /M 1 >> >>", "Dictionary_Media_Criteria")
        o[34] = ("<< /Type /MediaOffset /S /T /T << /Type /Timespan /V 1 >> >>", "Dictionary_MediaOffset")
    return o


def write_fixture(path, damaged=False):
    objects = {n: body for n, (body, _) in fixture_objects(damaged).items()}
    pdfwrite.write(path, objects)


def qpdf_objects(path):
    data = json.loads(run(["qpdf", "--json", path]).stdout)
    objects = {}
    for part in data["qpdf"][1:]:
        for key, value in part.items():
            if key.startswith("obj:"):
                objects[key[4:]] = value.get("value", value.get("stream", {}).get("dict"))
    return objects


def check_types(t, path, damaged):
    name = "damaged" if damaged else "fixture"
    code, out, err = code_of([t, "types", path])
    if code != 0:
        fail("%s: types exit %d: %s" % (name, code, err[:500]))
    classes = {}
    for line in out.splitlines():
        parts = line.split(" ", 2)
        if len(parts) == 3:
            classes[int(parts[0])] = parts[2]
    if "Placeholder" in out:
        fail("%s: types still names a placeholder" % name)
    for number, (_, expected) in fixture_objects(damaged).items():
        if expected and classes.get(number) != expected:
            fail("%s: object %d typed as %r, expected %r" % (name, number, classes.get(number), expected))
    if damaged:
        for needle in ("object 27 0", "Dictionary_MinimumBitDepth", "object 34 0", "Dictionary_Timespan"):
            if needle not in err:
                fail("damaged: types gives no warning with %r: %s" % (needle, err[:600]))


def check_rewrite(t, tmp, path):
    out = os.path.join(tmp, "rewritten.pdf")
    code, _, err = code_of([t, "rewrite", path, out, "--full"])
    if code != 0:
        fail("rewrite --full exit %d: %s" % (code, err[:500]))
        return
    check = subprocess.run(["qpdf", "--check", out], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if check.returncode != 0:
        fail("qpdf --check of the rewrite: exit %d: %s" % (check.returncode, check.stdout.decode()[-500:]))
    before, after = qpdf_objects(path), qpdf_objects(out)
    for key, value in before.items():
        if after.get(key) != value:
            fail("rewrite changed %s: %r -> %r" % (key, value, after.get(key)))
    acts_before = run([t, "actions", path]).stdout
    acts_after = run([t, "actions", out]).stdout
    if acts_before != acts_after:
        fail("actions differ after the rewrite:\n%s\n---\n%s" % (acts_before, acts_after))


def check_actions(t, path):
    out = run([t, "actions", path]).stdout.decode().splitlines()
    expected = [
        'page 1 screen 1: rendition media op 0 screen 4 clip data type "video/mp4" file "../../x.sh"',
        "  script (23 chars)",
        "page 1 screen 2: rendition selector op 2 screen 5",
        "  script (6 chars)",
        'page 1 screen 3: rendition media op 4 screen none clip data type "audio/mpeg" '
        'file "http://127.0.0.1:9/clip.mp3"',
    ]
    if out != expected:
        fail("actions gave %r, expected %r" % (out, expected))


def check_media(t, tmp, path):
    out = run([t, "media", path]).stdout.decode().splitlines()
    expected = [
        '1 data type "video/mp4" file "../../x.sh" embedded %d' % len(CLIP),
        '2 section type "video/mp4" file "../../x.sh" embedded %d' % len(CLIP),
        '3 data type "audio/mpeg" file "http://127.0.0.1:9/clip.mp3" url',
    ]
    if out != expected:
        fail("media gave %r, expected %r" % (out, expected))
    theirs = run(["qpdf", "--show-object=14", "--filtered-stream-data", path]).stdout

    # Into a fresh private folder.
    code, printed, err = code_of([t, "media", path, "--export", "1"])
    written = printed.strip()
    if code != 0 or os.path.basename(written) != "x.sh":
        fail("media --export 1: exit %d, printed %r: %s" % (code, written, err[:300]))
    else:
        folder = os.path.dirname(written)
        if stat.S_IMODE(os.stat(folder).st_mode) != 0o700:
            fail("the private folder has mode %o" % stat.S_IMODE(os.stat(folder).st_mode))
        if stat.S_IMODE(os.stat(written).st_mode) != 0o600:
            fail("the exported file has mode %o" % stat.S_IMODE(os.stat(written).st_mode))
        with open(written, "rb") as f:
            if f.read() != theirs:
                fail("the exported bytes differ from qpdf --filtered-stream-data")
        shutil.rmtree(folder)

    # Into a folder given: an existing target is refused, then replaced.
    target_dir = os.path.join(tmp, "to")
    os.makedirs(target_dir)
    target = os.path.join(target_dir, "x.sh")
    with open(target, "wb") as f:
        f.write(b"old content")
    code, _, _ = code_of([t, "media", path, "--export", "2", "--to", target_dir])
    with open(target, "rb") as f:
        kept = f.read()
    if code == 0 or kept != b"old content":
        fail("an existing target was not refused (exit %d) or changed" % code)
    code, printed, err = code_of([t, "media", path, "--export", "2", "--to", target_dir, "--replace"])
    with open(target, "rb") as f:
        replaced = f.read()
    if code != 0 or printed.strip() != target or replaced != theirs:
        fail("--replace: exit %d, printed %r: %s" % (code, printed, err[:300]))
    if sorted(os.listdir(target_dir)) != ["x.sh"] or os.listdir(tmp).count("x.sh"):
        fail("files outside the target: %r" % sorted(os.listdir(target_dir)))

    # A symbolic link at the target is never followed.
    link_dir = os.path.join(tmp, "links")
    os.makedirs(link_dir)
    victim = os.path.join(tmp, "victim")
    with open(victim, "wb") as f:
        f.write(b"victim")
    os.symlink(victim, os.path.join(link_dir, "x.sh"))
    code, _, _ = code_of([t, "media", path, "--export", "1", "--to", link_dir])
    if code == 0:
        fail("an export onto a symbolic link succeeded without --replace")
    run([t, "media", path, "--export", "1", "--to", link_dir, "--replace"])
    with open(victim, "rb") as f:
        if f.read() != b"victim":
            fail("the export followed the symbolic link")
    if os.path.islink(os.path.join(link_dir, "x.sh")):
        fail("--replace left the link in place")

    # The URL clip has nothing to export.
    code, _, _ = code_of([t, "media", path, "--export", "3", "--to", target_dir])
    if code == 0:
        fail("a URL clip was exported")


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    if not shutil.which("qpdf"):
        skips.missing_tool("qpdf")
        return SKIP
    t = sys.argv[1]
    tmp = tempfile.mkdtemp(prefix="media-check-")
    try:
        path = os.path.join(tmp, "media.pdf")
        write_fixture(path)
        run(["qpdf", "--check", path])
        damaged = os.path.join(tmp, "damaged.pdf")
        write_fixture(damaged, True)
        check_types(t, path, False)
        check_types(t, damaged, True)
        check_rewrite(t, tmp, path)
        check_actions(t, path)
        check_media(t, tmp, path)
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    if FAILURES:
        print("%d failures" % len(FAILURES))
        return 1
    print("all media checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
