#!/usr/bin/python3
"""Walk: a capture-only registration and the way on from it, as a new user on the demo site.
"新病人", "仅采集" pressed, a name, "确定": the examination is registered with the capture mark only
and nothing is opened. Then "新病人" again: the form opens (no failed save of an examination that
is not there); "取消"; and a double click on the new patient in the day list opens it for work.
Usage (from the worktree, after the build):
    SCOPEDESK_WALK_PORT=18503 /usr/bin/python3 tools/walks/walk_captureonly.py [build] [work folder]
The work folder (default /tmp/walk-captureonly) gets the site, the service root and the screenshots."""
import os, sys, time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import walklib as w  # noqa: E402

build, base, site, root, shots, svc = w.setup("/tmp/walk-captureonly")
check = w.Checks()
db_file = os.path.join(site, "data", "scopedesk.db")
NAME = "只采集"


def marks(name):
    return w.exam_row(db_file, name, "coalesce(s.capReportstatus, 0), coalesce(s.WeriteReportStatus, 0), "
                      "s.LastEditRoom")


def boxes_on_screen(r):
    """The texts of the message boxes on screen (the patient form is not one)."""
    out = []
    for d in r.s.walk(r.app):
        try:
            if d.getRoleName() in ("alert", "dialog") and w.showing(d) and d.name not in (
                    "增加病人资料", "修改病人资料"):
                out.append(" ".join(n.name for n in r.s.walk(d) if n.name))
        except Exception:  # noqa: BLE001
            continue
    return out


def form_showing(r):
    dlg = r.s.find(r.app, "dialog", "增加病人资料", timeout=5)
    return dlg if w.showing(dlg) else None


try:
    r = w.Run(build, site, shots)
    try:
        r.login()

        # 1. "仅采集" pressed through the accessibility tree, then the save.
        r.press("push button", "新病人")
        time.sleep(1.5)
        dlg = r.find("dialog", "增加病人资料")
        r.press("radio button", "仅采集", dlg)
        r.s.type_into(r.find("text", "姓名", dlg), NAME)
        time.sleep(0.5)
        r.shot("01-capture-only-chosen")
        r.press("push button", "确定", dlg)
        time.sleep(3)
        r.shot("02-capture-only-saved")
        m = marks(NAME)
        print("marks after the capture-only save:", m)
        check("the save ran as 仅采集: capture mark only", m is not None and m[0] == 1 and m[1] == 0)
        check("no message box after the save", not boxes_on_screen(r))
        check("the form closed", form_showing(r) is None)

        # 2. "新病人" again: the form opens, no save of an examination that is not open.
        r.press("push button", "新病人")
        time.sleep(2)
        boxes = boxes_on_screen(r)
        r.shot("03-new-patient-after-capture-only")
        print("message boxes:", boxes)
        check("新病人 opens the form", form_showing(r) is not None)
        check("no failed save is shown", not any("保存病人资料失败" in b for b in boxes))
        r.press("push button", "取消", r.find("dialog", "增加病人资料"))
        time.sleep(1.5)

        # 3. The day list's opening of the new examination.
        r.press("page tab", "当日列表")
        time.sleep(1.5)
        opened = w.open_by_double_click(r, NAME)
        boxes = boxes_on_screen(r)
        r.shot("04-daylist-opening")
        print("message boxes:", boxes)
        shown = w.shown_name(r)
        print("the window shows:", shown, "marks:", marks(NAME))
        check("no failed save on the opening", not any("保存病人资料失败" in b for b in boxes))
        check("the opening shows the patient", opened and shown == NAME)
        check("the opening took the write mark", marks(NAME)[1] == 1)
    finally:
        r.close(wait=False)
finally:
    w.stop(svc)

print("ALL CHECKS PASSED" if check.ok else "SOME CHECKS FAILED")
sys.exit(0 if check.ok else 1)
