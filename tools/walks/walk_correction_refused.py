#!/usr/bin/python3
"""Walk: the patient form's correction ("修改") of the examination in hand. Register 甲; correct the
name in the form: stored. A second room takes 甲 (the database written as that room's opening and
save would); correct again here: refused naming that room, the form stays open with what was typed,
the database keeps the first correction and the other room's text.
The hidden menu entry "修改" is reached through the button of the walk's own program
(sd-correction-walk), since the accessibility tree does not show hidden entries.
Usage (from the worktree, after the build):
    /usr/bin/python3 tools/walks/walk_correction_refused.py [build] [work folder]
The work folder (default /tmp/walk-correction) gets the site, the service root and the screenshots."""
import os, sqlite3, sys, time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import walklib as w  # noqa: E402

build, base, site, root, shots, svc = w.setup("/tmp/walk-correction")
check = w.Checks()
db_file = os.path.join(site, "data", "scopedesk.db")


def stored(columns):
    db = sqlite3.connect(db_file)
    try:
        return db.execute("SELECT %s FROM 检查信息 s JOIN 病人信息 p ON p.pid = s.pid ORDER BY s.StudyId DESC "
                          "LIMIT 1" % columns).fetchone()
    finally:
        db.close()


def correction_form(r):
    r.press("push button", "修改病人资料")
    time.sleep(2)
    return r.find("dialog", "修改病人资料")


FORMS = ("增加病人资料", "修改病人资料", "隐藏菜单")


def message_boxes(r):
    """The message boxes on screen (the patient form and the walk's button window are no message)."""
    out = []
    for d in r.s.walk(r.app):
        try:
            if d.getRoleName() in ("alert", "dialog") and w.showing(d) and d.name not in FORMS:
                out.append(d)
        except Exception:
            continue
    return out


def message_texts(r):
    return [n.name for d in message_boxes(r) for n in r.s.walk(d) if n.name]


def close_message(r):
    for d in message_boxes(r):
        try:
            r.s.press(w.find_prefix(r, "push button", "确定", root=d, timeout=2))
            time.sleep(0.8)
            return
        except LookupError:
            continue


try:
    r = w.Run(build, site, shots, program="sd-correction-walk")
    try:
        r.login()
        w.register(r, "甲", 40)
        r.shot("01-jia-registered")
        check("甲 is registered and held by this room", stored("p.姓名, s.LastEditRoom") == ("甲", "胃镜一室"))

        dlg = correction_form(r)
        name = r.find("text", "姓名", dlg)
        r.s.type_into(name, "甲更正")
        r.shot("02-correction-typed")
        r.press("push button", "确定", dlg)
        time.sleep(2.5)
        close_message(r)
        check("the first correction is stored", stored("p.姓名")[0] == "甲更正")
        version = stored("s.RowVersion")[0]
        print("version after the first correction:", version)

        # The second room opens 甲 and saves it.
        db = sqlite3.connect(db_file)
        db.execute("UPDATE 检查信息 SET LastEditRoom = '胃镜二室', WeriteReportStatus = 1, capReportstatus = 0, "
                   "临床诊断 = '二室写的诊断', RowVersion = RowVersion + 1 WHERE pid = "
                   "(SELECT pid FROM 病人信息 WHERE 姓名 = '甲更正')")
        db.commit()
        db.close()

        dlg = correction_form(r)
        name = r.find("text", "姓名", dlg)
        r.s.type_into(name, "本室又改")
        r.press("push button", "确定", dlg)
        time.sleep(2.5)
        r.shot("03-correction-refused")
        texts = message_texts(r)
        print("message:", texts)
        r.dump(os.path.join(shots, "tree-03.txt"))
        check("the correction is refused naming the other room",
              any("病例正在被胃镜二室编辑" in t for t in texts))
        close_message(r)
        time.sleep(1)
        r.shot("04-form-keeps-the-text")
        dlg = r.find("dialog", "修改病人资料")
        check("the form stays open", w.showing(dlg))
        check("the typed name stays in the form", r.text_of(r.find("text", "姓名", dlg)) == "本室又改")
        row = stored("p.姓名, s.临床诊断, s.LastEditRoom, s.RowVersion")
        print("stored:", row)
        check("the database keeps the first correction and the other room's text",
              row[:3] == ("甲更正", "二室写的诊断", "胃镜二室") and row[3] == version + 1)
    finally:
        r.close(wait=False)
finally:
    w.stop(svc)
sys.exit(0 if check.ok else 1)
