#!/usr/bin/python3
"""Walk: register, start the history viewer (a stand-in that records its arguments), lower the
internal number from the day list's pop-up, open the report preview, export it to html, BMP, TIFF
and Word, print to PDF and look at the item list, then turn the exports into PNG files to look at.
Usage (from the worktree, after the build):
    /usr/bin/python3 tools/walks/walk_finishing.py [build] [work folder]"""
import os, sqlite3, subprocess, sys, time, zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import walklib as w  # noqa: E402

build, base, site, root, shots, svc = w.setup("/tmp/walk-finishing")
args_file = os.path.join(base, "bramley-args.txt")
viewer = os.path.join(site, "bramley")
with open(viewer, "w") as f:
    f.write('#!/bin/sh\nfor a in "$@"; do printf "%%s\\n" "$a"; done > "%s"\n' % args_file)
os.chmod(viewer, 0o755)
ini = os.path.join(site, "VQset.ini")
with open(ini, encoding="utf-8") as f:
    text = f.read()
# Into the site's own [UI] section, where the program reads it.
text = text.replace("[UI]\n", "[UI]\nB_ShowHistoryButton=1\n", 1) if "[UI]\n" in text else \
    text + "\n[UI]\nB_ShowHistoryButton=1\n"
with open(ini, "w", encoding="utf-8") as f:
    f.write(text)
out = os.path.join(base, "exports")
os.makedirs(out, exist_ok=True)
pdf = os.path.join(base, "report.pdf")
check = w.Checks()
db_path = os.path.join(site, "data", "scopedesk.db")


def db_value(sql):
    db = sqlite3.connect(db_path)
    try:
        row = db.execute(sql).fetchone()
        return row[0] if row else None
    finally:
        db.close()


def save_as(r, caption, path):
    dlg = r.find("dialog", caption, timeout=15)
    r.s.type_into(r.find("text", None, dlg), path)
    w.key(36)  # Return
    time.sleep(4)


try:
    r = w.Run(build, site, shots)
    try:
        r.login()
        w.register(r, "欧阳 丽华", 52)
        r.shot("01-registered")

        r.press("push button", "历史病例")
        time.sleep(2)
        got = open(args_file, encoding="utf-8").read().splitlines() if os.path.exists(args_file) else []
        print("history viewer arguments:", got)
        check("the viewer got the name and the sex, one argument each",
              len(got) == 2 and got[0] == "\\欧阳 丽华" and got[1].startswith("\\"))

        before = db_value("SELECT 内部编号 FROM 检查信息 ORDER BY StudyId DESC")
        r.press("page tab", "当日列表")
        time.sleep(1.5)
        cell = r.find("table cell", "欧阳 丽华")
        w.click_node(cell)
        time.sleep(0.5)
        w.click_node(cell, button=3)
        time.sleep(2.5)
        r.shot("02-daylist-popup")
        # The pop-up is not in the window's accessibility tree: its one entry is taken by the keys.
        w.key(116)  # Down
        w.key(36)  # Return
        time.sleep(2)
        after = db_value("SELECT 内部编号 FROM 检查信息 ORDER BY StudyId DESC")
        print("internal number", before, "->", after)
        check("the internal number went down by one", (before or 0) - 1 == after)
        r.shot("03-daylist-lowered")

        r.press("push button", "打印预览")
        time.sleep(5)
        pv = r.find("dialog", "报告预览", timeout=30)
        # "导出" opens its menu at a press of the mouse only (its button offers no action), and the
        # menu is not in the accessibility tree: its entry is taken by the keys, by its place
        # (导出到html, JPG, BMP, TIFF, World文档, PDF文档); the save dialog's caption names it.
        for caption, name, place in (("导出到html", "report.html", 1), ("导出到BMP", "report.bmp", 3),
                                     ("导出到TIFF", "report.tif", 4), ("导出到World文档", "report.docx", 5)):
            try:
                w.click_node(r.find("push button", "导出", pv))
                time.sleep(1)
                for _ in range(place):
                    w.key(116)  # Down
                    time.sleep(0.2)
                w.key(36)  # Return
                time.sleep(1.5)
                save_as(r, caption, os.path.join(out, name))
            except Exception as e:  # noqa: BLE001
                print("export", caption, "failed:", e)
                r.dump(os.path.join(shots, "dump-%s.txt" % name))
        r.press("push button", "打印", pv)
        time.sleep(3)
        dlg = r.find("dialog", "打印")
        r.s.type_into(r.find("text", "输出文件(F)：", dlg), pdf)
        r.press("push button", "打印(P)", dlg)
        time.sleep(6)
        r.shot("04-printed-item-list")
        check("the PDF was written", os.path.isfile(pdf) and os.path.getsize(pdf) > 1000)
        check("the placeholder item is on the examination's requisition",
              db_value("SELECT count(*) FROM Inteface_item i JOIN 检查信息 s ON s.hbSQDid = i.hbSQDid "
                       "AND s.His_pid = i.studyid WHERE i.itemid = '999999'") == 1)
    finally:
        r.close(wait=False)
finally:
    w.stop(svc)

listing = sorted(os.listdir(out))
print("exports:", listing)
check("html with its page folder", "report.html" in listing and os.path.isdir(os.path.join(out, "report.files")))
for ext in ("bmp", "tif"):
    page = os.path.join(out, "report.1." + ext)
    if check("page 1 as " + ext, os.path.isfile(page)):
        subprocess.run(["convert", page, os.path.join(shots, "05-export-%s.png" % ext)], check=False)
docx = os.path.join(out, "report.docx")
if check("the Word document", os.path.isfile(docx)):
    with zipfile.ZipFile(docx) as z:
        doc = z.read("word/document.xml").decode("utf-8")
        check("one picture per page", doc.count("<w:drawing>") == doc.count("<w:sectPr>") >= 1)
        with open(os.path.join(shots, "06-docx-page1.png"), "wb") as f:
            f.write(z.read("word/media/page1.png"))
sys.exit(0 if check.ok else 1)
