#!/usr/bin/python3
"""Walk: the record save on a full disk. The demo site is moved onto a small tmpfs of its own; a
patient is registered (the examination type marks the body diagram) and the findings written from
a template. With
not a byte left on the disk, "保存病人": the message names the body diagram bz.jpg that could not be
written, the findings stay in the window and the record is not half-written. With the space back,
the same save goes through: bz.jpg is in the examination folder and the findings in the database.
Needs root for the tmpfs. Usage (from the worktree, after the build):
    /usr/bin/python3 tools/walks/walk_diagram_fulldisk.py [build] [work folder]"""
import os, sqlite3, sys, time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import walklib as w  # noqa: E402

build, base, site, root, shots, svc = w.setup("/tmp/walk-diagram-fulldisk")
check = w.Checks()
mounted = False


def stored_findings():
    db = sqlite3.connect(os.path.join(site, "data", "scopedesk.db"))
    try:
        row = db.execute("SELECT s.内镜所见, s.ImageDir, s.标注图像 FROM 检查信息 s JOIN 病人信息 p ON p.pid = s.pid "
                         "WHERE p.姓名 = ?", ("钱国栋",)).fetchone()
        return row
    finally:
        db.close()


try:
    w.move_site_to_tmpfs(site)
    mounted = True
    r = w.Run(build, site, shots)
    try:
        r.login()
        w.register(r, "钱国栋", 61)
        w.insert_template(r, "胃", "慢性浅表性胃炎")
        memo = w.field_after(r, "内镜所见:")
        findings = r.text_of(memo)
        check("the template filled the findings", len(findings) > 10)
        r.shot("01-findings-written")

        w.fill_up(site, 0, "filler")
        r.press("push button", "保存病人")
        time.sleep(2)
        text, box = w.alert_text(r)
        print("save on a full disk:", text)
        check("the save names the body diagram it could not write",
              text is not None and "标注图像无法保存" in text and "bz.jpg" in text and w.no_space(text))
        r.shot("02-save-full-disk")
        if box is not None:
            w.answer(r, box, "确定", "OK")
        row = stored_findings()
        print("stored after the refused save:", row)
        check("nothing of the record was written", row is not None and not (row[0] or "").strip())
        check("the findings stay in the window", findings in r.text_of(memo))

        os.remove(os.path.join(site, "filler"))
        r.press("push button", "保存病人")
        time.sleep(3)
        text, box = w.alert_text(r, timeout=3)
        check("with space again the save says nothing", text is None)
        r.shot("03-saved-with-space")
        row = stored_findings()
        print("stored after the save:", row)
        check("the findings are stored", row is not None and row[0] == findings)
        folder = os.path.join(site, "images", *row[1].strip("\\").split("\\"))
        check("bz.jpg is in the examination folder", os.path.isfile(os.path.join(folder, "bz.jpg")))
        check("and stored as the diagram", (row[2] or "").endswith("\\bz.jpg"))
    finally:
        r.close(wait=False)
finally:
    w.stop(svc)
    if mounted:
        w.leave_tmpfs(site)
sys.exit(0 if check.ok else 1)
