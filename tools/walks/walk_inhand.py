#!/usr/bin/python3
"""Walk: one examination in hand. Register 甲 and 乙; choose 乙 in the day list, read the list again
("查询") and "写": 乙 opens; open 甲, write, save; "写" on 乙 and "采集图像": the still is 乙's; a second
room takes 甲 (the database written as that room's save would) and 甲 is saved here: refused, the
other room's text kept.
Usage (from the worktree, after the build):
    /usr/bin/python3 tools/walks/walk_inhand.py [build] [work folder]
The work folder (default /tmp/walk-inhand) gets the site, the service root and the screenshots."""
import os, sqlite3, sys, time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import walklib as w  # noqa: E402

build, base, site, root, shots, svc = w.setup("/tmp/walk-inhand")
check = w.Checks()
db_file = os.path.join(site, "data", "scopedesk.db")


def row(name, columns):
    return w.exam_row(db_file, name, columns)


shown_name = w.shown_name


choose = w.choose_row


answer_box = w.answer_box


open_by_double_click = w.open_by_double_click


try:
    r = w.Run(build, site, shots)
    try:
        r.login()
        w.register(r, "甲", 40)
        w.register(r, "乙", 50)
        r.shot("01-registered")
        r.press("page tab", "当日列表")
        time.sleep(1.5)
        choose(r, "乙")
        r.press("push button", "查询")
        time.sleep(1.5)
        r.press("push button", "写")
        time.sleep(3)
        r.shot("02-write-opens-yi")
        check("after the list is read again, 写 opens the row clicked (乙)", shown_name(r) == "乙")

        check("the double click opens 甲", open_by_double_click(r, "甲"))
        memo = w.field_after(r, "内镜所见:")
        r.s.type_into(memo, "甲的所见")
        r.press("push button", "保存病人")
        time.sleep(2)
        answer_box(r)
        r.shot("03-jia-saved")
        check("甲's text is in the database", (row("甲", "s.内镜所见") or [""])[0] == "甲的所见")

        r.press("page tab", "当日列表")
        time.sleep(1)
        choose(r, "乙")
        r.press("push button", "写+采")
        time.sleep(3)
        check("写+采 opens 乙", shown_name(r) == "乙")
        r.press("push button", "采集图像")
        time.sleep(3)
        answer_box(r)
        r.shot("04-still-for-yi")
        yi_dir = (row("乙", "s.ImageDir") or [""])[0].replace("\\", "/").strip("/")
        jia_dir = (row("甲", "s.ImageDir") or [""])[0].replace("\\", "/").strip("/")
        images = os.path.join(site, "images")
        yi_files = [f for f in w.files_below(os.path.join(images, yi_dir)) if f.lower().endswith(".jpg") and f != "bz.jpg"]
        jia_files = [f for f in w.files_below(os.path.join(images, jia_dir)) if f.lower().endswith(".jpg") and f != "bz.jpg"]
        print("乙's stills:", yi_files, "| 甲's stills:", jia_files)
        check("the still is 乙's", len(yi_files) >= 1 and not jia_files)

        # Open 甲 again, then the second room takes it as its own opening and save would.
        r.press("page tab", "当日列表")
        time.sleep(1)
        check("甲 open again", open_by_double_click(r, "甲"))
        db = sqlite3.connect(db_file)
        db.execute("UPDATE 检查信息 SET LastEditRoom = '胃镜二室', WeriteReportStatus = 1, capReportstatus = 0, "
                   "内镜所见 = '二室写的所见', RowVersion = RowVersion + 1 WHERE pid = "
                   "(SELECT pid FROM 病人信息 WHERE 姓名 = '甲')")
        db.commit()
        db.close()
        memo = w.field_after(r, "内镜所见:")
        r.s.type_into(memo, "本室又写")
        r.press("push button", "保存病人")
        time.sleep(2)
        r.shot("05-stale-save-refused")
        r.dump(os.path.join(shots, "tree-05.txt"))
        refused = any("胃镜二室" in l and "保存" in l for l in r.dump())
        answer_box(r)
        check("the save of 甲 is refused naming the other room", refused)
        check("the other room's text is kept", (row("甲", "s.内镜所见") or [""])[0] == "二室写的所见")
        check("the typed text stays in the window", "本室又写" in r.text_of(w.field_after(r, "内镜所见:")))
        r.shot("06-after-refusal")
    finally:
        r.close(wait=False)
finally:
    w.stop(svc)
sys.exit(0 if check.ok else 1)
