#!/usr/bin/python3
"""Walk: a recording of the DGC133 card (its simulated library). The site runs card 5 with an encoding
profile of 640 x 480 at 29.97 frames a second. A patient is registered, "开始录像" pressed, and after a
few seconds "停止录像": the examination's folder holds a .wmv file of the card's own frames (the
simulation mark, the profile's size and its display texts). Then "视频设置" names a profile that does
not exist: "开始录像" is refused with a message that says, in Chinese, which profile file is missing,
and no file is left; with the profile named again a second recording starts.
Usage (from the worktree, after the build):
    /usr/bin/python3 tools/walks/walk_dgc133_recording.py [build] [work folder]"""
import glob, os, re, sys, time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import walklib as w  # noqa: E402

build, base, site, root, shots, svc = w.setup("/tmp/walk-dgc133-recording")
check = w.Checks()
ini = os.path.join(site, "VQset.ini")
with open(ini, encoding="utf-8") as f:
    text = f.read()
text = re.sub(r"\[VideoType\]\nVideoType=\d+", "[VideoType]\nVideoType=5", text)
text += "\n[wmv]\nprxfile=room.prx\n"
with open(ini, "w", encoding="utf-8") as f:
    f.write(text)
# A profile as the encoder's profile editor saves it: UTF-16 with its byte-order mark.
profile = ('<profile version="589824" name="room"><streamconfig '
           'majortype="{73646976-0000-0010-8000-00AA00389B71}" bitrate="1000000"><wmmediatype>'
           '<videoinfoheader avgtimeperframe="333667"><bitmapinfoheader biwidth="640" biheight="480"/>'
           '</videoinfoheader></wmmediatype></streamconfig></profile>')
with open(os.path.join(site, "room.prx"), "wb") as f:
    f.write(profile.encode("utf-16"))


def recordings():
    return sorted(glob.glob(os.path.join(site, "images", "**", "*.wmv"), recursive=True))


def probe(path):
    """(width, height, seconds, tags text) of the file as GStreamer reads it, or None."""
    try:
        import gi
        gi.require_version("Gst", "1.0")
        gi.require_version("GstPbutils", "1.0")
        from gi.repository import Gst, GstPbutils
    except (ImportError, ValueError):
        print("GStreamer's Python bindings are missing: the file is not probed")
        return None
    Gst.init(None)
    info = GstPbutils.Discoverer.new(20 * Gst.SECOND).discover_uri(Gst.filename_to_uri(path))
    video = info.get_video_streams()
    if not video:
        return (0, 0, 0, "")
    tags = video[0].get_tags()
    return (video[0].get_width(), video[0].get_height(), info.get_duration() / Gst.SECOND,
            tags.to_string() if tags else "")


def set_profile(r, name):
    r.press("push button", "视频设置")
    dlg = w.showing_dialog(r, "视频设置_DGC133")
    edits = [n for n in r.s.walk(dlg) if n.getRoleName() == "text" and w.showing(n)]
    # The device list's edit comes first, the profile's second.
    r.s.type_into(edits[-1], name)
    time.sleep(0.5)
    r.shot("dialog-" + (name or "empty").replace(".", "-"))
    r.press("push button", "确定", dlg)
    time.sleep(1)


try:
    r = w.Run(build, site, shots)
    try:
        r.login()
        time.sleep(2)
        w.register(r, "王秀英", 61)
        r.shot("01-registered")
        r.press("push button", "开始录像")
        time.sleep(8)
        r.shot("02-recording")
        made = recordings()
        check("one recording is being written", len(made) == 1)
        check("no message box stands in the way", w.alert_text(r, timeout=1)[0] is None)
        r.press("push button", "停止录像")
        time.sleep(3)
        r.shot("03-stopped")
        if made:
            size = os.path.getsize(made[0])
            with open(made[0], "rb") as f:
                data = f.read()
            print("recording:", made[0], size, "bytes")
            check("the recording holds pictures", size > 50000)
            check("the file carries the display texts", "Scopedesk".encode("utf-16-le") in data and
                  "29.97fps".encode("utf-16-le") in data)
            facts = probe(made[0])
            print("probed:", facts)
            if facts is not None:
                check("the recording has the profile's size", facts[:2] == (640, 480))
                check("the recording lasts about as long as it ran", 4 < facts[2] < 20)

        set_profile(r, "gone.prx")
        r.press("push button", "开始录像")
        message, box = w.alert_text(r, timeout=15)
        print("refusal:", message)
        r.shot("04-refused")
        check("the refusal says which profile file is missing",
              message is not None and "录像未能开始" in message and "gone.prx" in message and "不存在" in message)
        check("the refusal is in the program's words", message is not None and
              not re.search(r"[A-Za-z]{4,} [a-z]{3,}", message.replace("gone.prx", "")))
        if box is not None:
            w.answer(r, box, "OK", "确定")
        check("the refused start left no file", len(recordings()) == 1)
        check("开始录像 is offered again", r.find("push button", "开始录像").getState().contains(
            __import__("pyatspi").STATE_ENABLED))

        set_profile(r, "room.prx")
        r.press("push button", "开始录像")
        time.sleep(4)
        r.shot("05-recording-again")
        check("with the profile back a second recording runs", len(recordings()) == 2)
        r.press("push button", "停止录像")
        time.sleep(3)
        with open(ini, encoding="utf-8") as f:
            check("the dialog stored the profile", "prxfile=room.prx" in f.read())
    finally:
        r.close(wait=False)
finally:
    w.stop(svc)
sys.exit(0 if check.ok else 1)
