#!/usr/bin/python3
"""Walk: a recording that a file-size limit (ulimit -f, standing for a disk that fills) cuts off.
The workstation runs under a limit of 1.5 MB; a patient is registered and "开始录像" pressed. Once the
recording passes the limit the program is still there: it says "录像文件无法写入，录像已停止" with the
system's reason, the file stays on the list of unfinished recordings and "开始录像" is offered again.
The program is then ended and started again without the limit: the start mends the
recording (day log "未完成的录像已修复"), which then opens in the playback window with its length.
Usage (from the worktree, after the build):
    /usr/bin/python3 tools/walks/walk_recording_filelimit.py [build] [work folder]"""
import glob, os, signal, sys, time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import walklib as w  # noqa: E402

build, base, site, root, shots, svc = w.setup("/tmp/walk-recording-filelimit")
check = w.Checks()
journal = os.path.join(site, "resource", "recordings.open")


def day_log():
    text = ""
    for f in sorted(glob.glob(os.path.join(site, "log", "NJ*.log"))):
        with open(f, encoding="utf-8", errors="replace") as fh:
            text += fh.read()
    return text


def alert(r, contains, timeout):
    """The message box on screen whose labels hold the text: (its labels, the box), or (None, None)."""
    end = time.time() + timeout
    while time.time() < end:
        for d in r.s.walk(r.app):
            try:
                if d.getRoleName() in ("alert", "dialog") and w.showing(d):
                    labels = " ".join(n.name for n in r.s.walk(d) if n.getRoleName() == "label" and n.name)
                    if contains in labels:
                        return labels, d
            except Exception:  # noqa: BLE001
                continue
        time.sleep(0.5)
    return None, None


try:
    r = w.Run(build, site, shots, file_limit_blocks=3072)  # 1.5 MB
    try:
        r.login()
        w.register(r, "李桂兰", 58)
        r.shot("01-registered")
        r.press("push button", "开始录像")
        time.sleep(3)
        r.shot("02-recording")
        made = glob.glob(os.path.join(site, "images", "**", "vg*"), recursive=True)
        check("a recording is being written", len(made) == 1)
        labels, box = alert(r, "录像文件无法写入，录像已停止", 180)
        print("message:", labels)
        check("the full recording is told", labels is not None)
        check("the message names the reason", labels is not None and ("File too large" in labels or "文件过大" in labels))
        check("the program is still running", r.s.proc.poll() is None)
        r.shot("03-told")
        size = os.path.getsize(made[0]) if made else 0
        print("recording:", made, size)
        check("the recording reached the limit", size >= 1024 * 1024)
        with open(journal, encoding="utf-8") as f:
            listed = f.read().split()
        check("the cut recording is on the list the next start mends", listed == made)
        buttons = [n for n in r.s.walk(box) if n.getRoleName() == "push button"]
        r.s.press(buttons[0])
        time.sleep(1)
        check("开始录像 is offered again", r.find("push button", "开始录像").getState().contains(
            __import__("pyatspi").STATE_ENABLED))
        r.shot("04-after")
        r.s.proc.send_signal(signal.SIGTERM)
        if not r.wait_end(15):
            r.s.proc.kill()
            r.wait_end(10)

        r.file_limit_blocks = None
        r.launch()
        r.login()
        time.sleep(5)
        r.shot("05-restarted")
        mended = [l for l in day_log().splitlines() if "未完成的录像" in l]
        print("day log:", mended)
        check("the recording was mended at the start", any("已修复" in l for l in mended))
        check("nothing is left to mend", not os.path.exists(journal))

        r.press("page tab", "当日列表")
        time.sleep(1.5)
        w.click_node(r.find("table cell", "李桂兰"), double=True)
        time.sleep(3)
        w.play_recording(r, made[0])
        r.shot("06-playing")
        bar = r.find("slider")
        value = bar.queryValue().currentValue
        print("track bar:", value)
        check("the mended recording plays with a length (the track bar moved)", value > 0)
    finally:
        r.close(wait=False)
finally:
    w.stop(svc)
sys.exit(0 if check.ok else 1)
