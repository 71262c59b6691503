#!/usr/bin/python3
"""Walk: the start of the workstation on the demo site as the operator meets it. Start, log in, and
find the main window whole: the caption with the room, the day list, the record fields and the
print tiles. Register a patient and find the record fields filled from the registration (the fields
are found by their columns). Then end and start again, and find the same window.
Usage (from the worktree, after the build):
    /usr/bin/python3 tools/walks/walk_start.py [build] [work folder]"""
import os, sys, time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import walklib as w  # noqa: E402

build, base, site, root, shots, svc = w.setup("/tmp/walk-start")
check = w.Checks()


def main_window(r):
    return r.find("frame", contains="-----", timeout=40)


def text_after(r, label):
    field = w.field_after(r, label)
    try:
        return r.text_of(field)
    except Exception:
        return r.text_of(r.find("text", None, field))


def look_at(r, when):
    frame = main_window(r)
    print(when, "caption:", frame.name)
    check(when + ": the caption names the type and the room", frame.name == "胃镜工作站-----胃镜一室")
    check(when + ": the day list is there", r.find("table", None, frame) is not None)
    check(when + ": the record fields are there", all(w.field_after(r, label) is not None
                                                      for label in ("姓名:", "检查号:", "检查医生:")))
    return frame


try:
    r = w.Run(build, site, shots)
    try:
        r.login()
        look_at(r, "first start")
        r.shot("01-main-window")
        w.register(r, "周启动", 52)
        name, number = text_after(r, "姓名:"), text_after(r, "检查号:")
        print("record fields after the registration:", name, number)
        check("the registration reached the record fields", name == "周启动" and number.strip() != "")
        r.shot("02-registered")
        errors = [l for l in open(r.log, encoding="utf-8", errors="replace") if "plugin" in l.lower()]
        check("the program's output names no plugin trouble", not errors)
        # The quit command, as the operator ends the day.
        w.trigger(r, "退出")
        asked, box = w.alert_text(r, timeout=10)
        print("the quit asks:", asked)
        check("the quit asks first", bool(asked))
        r.shot("03-quit-asks")
        for _ in range(3):
            if r.s.proc.poll() is not None:
                break
            w.answer_box(r, "是", skip=())
            time.sleep(1.5)
        check("the program ended", r.wait_end(20))
        r.launch()
        r.login()
        look_at(r, "second start")
        r.shot("04-started-again")
    finally:
        r.close(wait=False)
finally:
    w.stop(svc)
sys.exit(0 if check.ok else 1)
