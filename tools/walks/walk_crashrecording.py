#!/usr/bin/python3
"""Walk: register a patient, record twenty seconds, kill the program (SIGKILL, as a crash or a power
loss would end it), start it again, open the examination, open the recording in the playback window,
seek to its middle and take a still there.
Usage (from the worktree, after tools/build):
    /usr/bin/python3 tools/walks/walk_crashrecording.py [build] [work folder]
The work folder (default /tmp/walk-crashrec) gets the site, the service root and the screenshots."""
import glob, os, signal, sys, time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import walklib as w  # noqa: E402

build, base, site, root, shots, svc = w.setup("/tmp/walk-crashrec")
check = w.Checks()


def day_log():
    text = ""
    for f in sorted(glob.glob(os.path.join(site, "log", "*.log")) + glob.glob(os.path.join(site, "log", "*.txt"))):
        with open(f, encoding="utf-8", errors="replace") as fh:
            text += fh.read()
    return text


try:
    r = w.Run(build, site, shots)
    try:
        r.login()
        w.register(r, "王秀英", 61)
        r.shot("01-registered")
        r.press("push button", "开始录像")
        time.sleep(10)
        r.shot("02-recording")
        time.sleep(10)
        made = glob.glob(os.path.join(site, "images", "**", "vg*"), recursive=True)
        check("a recording is being written", len(made) == 1)
        size = os.path.getsize(made[0]) if made else 0
        print("recording:", made, size)
        check("the unfinished recording is listed",
              os.path.exists(os.path.join(site, "resource", "recordings.open")))
        r.s.proc.send_signal(signal.SIGKILL)
        check("the program was killed", r.wait_end(10))

        r.launch()
        r.login()
        time.sleep(3)
        r.shot("03-restarted")
        log = day_log()
        mended = [l for l in log.splitlines() if "未完成的录像" in l]
        print("day log:", mended)
        check("the recording was mended at the start", any("已修复" in l for l in mended))
        check("nothing is left to mend", not os.path.exists(os.path.join(site, "resource", "recordings.open")))
        check("the original's copies are gone",
              not glob.glob(os.path.join(site, "images", "**", "*.unfinished"), recursive=True) and
              not glob.glob(os.path.join(site, "images", "**", "*.repair"), recursive=True))

        r.press("page tab", "当日列表")
        time.sleep(1.5)
        w.click_node(r.find("table cell", "王秀英"), double=True)
        time.sleep(3)
        r.shot("04-opened")
        r.press("push button", "回放")
        time.sleep(2)
        name = os.path.basename(made[0])
        w.click_node(r.find(None, name, timeout=10), double=True)
        time.sleep(2)
        r.press("push button", "暂停")
        time.sleep(1)
        r.shot("05-playing")
        bar = r.find("slider")
        import pyatspi
        e = bar.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        value = bar.queryValue().currentValue
        y = e.y + e.height // 2
        x0 = e.x + 6 + int((e.width - 12) * value / 1000)
        w.drag(x0, y, e.x + e.width // 2, y)
        time.sleep(2)
        print("track bar:", value, "->", bar.queryValue().currentValue)
        check("the track bar is at the middle", 400 <= bar.queryValue().currentValue <= 600)
        r.shot("06-middle")
        r.press("push button", "截图")
        time.sleep(2)
        r.shot("07-still")
        stills = glob.glob(os.path.join(site, "images", "**", "*.jpg"), recursive=True)
        print("stills:", stills)
        check("a still was taken from the middle of the recording", len(stills) == 1)
    finally:
        r.close(wait=False)
finally:
    w.stop(svc)
sys.exit(0 if check.ok else 1)
