#!/usr/bin/python3
"""Walk: small things an operator sees. "冻结" freezes and reads "解冻" and is not drawn pressed once
the pointer leaves it; the queue window's room-state buttons 置"忙"/置"闲" show the state chosen; a
recording is made, played back and a still taken from the playback ("截图"): the capture label beside
the patient's name counts it as the strip does; "查看日志" shows today's day log (in the program's own
window where the desktop has no text viewer); the cell counter of a 骨髓检查 examination shows its
legend's eleven rows without a scroll bar. Screenshots of each step are in the work folder.
Usage (from the worktree, after the build):
    /usr/bin/python3 tools/walks/walk_small_faults.py [build] [work folder]"""
import glob, os, sys, time

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import walklib as w  # noqa: E402

build, base, site, root, shots, svc = w.setup("/tmp/walk-small-faults")
check = w.Checks()


def states(node):
    return {pyatspi.stateToString(s) for s in node.getState().getStates()}


def away():
    """The pointer to a blank part of the screen, off every button."""
    pyatspi.Registry.generateMouseEvent(900, 1000, "abs")
    time.sleep(0.8)


def extents(node):
    e = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return e.x, e.y, e.width, e.height


try:
    r = w.Run(build, site, shots)
    try:
        r.login()
        w.register(r, "周丽", 45)

        # The freeze button.
        w.click_node(r.find("push button", "冻结"))
        away()
        r.shot("01-frozen")
        frozen = r.find("push button", "解冻")
        check("冻结 freezes and reads 解冻", frozen is not None)
        w.click_node(frozen)
        away()
        r.shot("02-unfrozen")
        button = r.find("push button", "冻结")
        check("冻结 is not held down once released", "pressed" not in states(button) and
              "checked" not in states(button))

        # A recording, its playback and a still from it.
        r.press("push button", "开始录像")
        time.sleep(5)
        r.press("push button", "停止录像")
        time.sleep(3)
        made = glob.glob(os.path.join(site, "images", "**", "vg*"), recursive=True)
        check("a recording was made", len(made) == 1)
        w.play_recording(r, made[0])
        r.press("push button", "截图")
        time.sleep(2)
        r.shot("03-playback-still")
        # "当前采集:", the patient's name and the count stand as three labels.
        labels = [n.name for n in r.s.walk(r.app) if n.getRoleName() == "label" and n.name and w.showing(n)]
        at = labels.index("当前采集:") if "当前采集:" in labels else -1
        print("capture label:", labels[at:at + 3])
        check("the capture label counts the playback still", at >= 0 and labels[at + 1:at + 3] == ["周丽", "1"])
        stills = [f for f in glob.glob(os.path.join(os.path.dirname(made[0]), "*.jpg"))]
        check("the still is in the examination's folder", len(stills) == 1)
        w.key(9)  # Escape closes the playback window
        time.sleep(1)

        # The queue window's room state.
        r.press("push button", "登记列表")
        time.sleep(3)
        busy = r.find("check box", '置"忙"')
        idle = r.find("check box", '置"闲"')
        w.click_node(busy)
        time.sleep(1.5)
        text, box = w.alert_text(r, skip=("排队", "工作列表"), timeout=3)
        if box is not None:
            print("message:", text)
            w.answer(r, box, "OK", "确定", "是")
        away()
        r.shot("04-room-busy")
        check('置"忙" shows the state chosen and 置"闲" does not',
              "checked" in states(busy) and "checked" not in states(idle))

        # Today's day log.
        w.trigger(r, "查看日志")
        time.sleep(2)
        r.shot("05-day-log")
        log = r.find("text", "日志内容", timeout=10)
        shown = r.text_of(log)
        check("查看日志 shows today's log", "周丽" in shown or "开始录像" in shown)
        w.key(9)  # Escape closes the log window
        time.sleep(1)

        # The cell counter belongs to 骨髓检查 examinations.
        w.register(r, "吴强", 52, exam_type="骨髓检查")
        w.trigger(r, "骨髓细包分析计数")
        time.sleep(2)
        r.shot("06-cell-counter")
        counter = w.showing_dialog(r, "骨髓细包分析计数")
        legend = r.find("table", root=counter)
        table = legend.queryTable()
        _, ty, _, th = extents(legend)
        last = table.getAccessibleAt(table.nRows - 1, 0)
        _, cy, _, ch = extents(last)
        print("legend rows:", table.nRows, "table", ty, th, "last row", cy, ch)
        check("the legend has its eleven rows", table.nRows == 11)
        check("its last row is inside the legend, no scroll bar between",
              ty <= cy and cy + ch <= ty + th and
              not any(n.getRoleName() == "scroll bar" and w.showing(n) for n in r.s.walk(legend)))
    finally:
        r.close(wait=False)
finally:
    w.stop(svc)
sys.exit(0 if check.ok else 1)
