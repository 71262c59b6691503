#!/usr/bin/python3
"""Walk: a room lets go of what it no longer works on. Register 甲, then 乙: 甲's marks go the
moment 乙 is taken into hand. Type into 乙's findings and press "非采写" on its row: the text is saved,
both marks go and the window holds no examination. Open 甲, and "改" a template that another room
saved meanwhile (the database written as that room's save would): refused, that room's text shown.
Then the program ends without quitting (killed) while 甲 is in hand; started again, it holds nothing.
Usage (from the worktree, after the build):
    /usr/bin/python3 tools/walks/walk_release.py [build] [work folder]
The work folder (default /tmp/walk-release) gets the site, the service root and the screenshots."""
import os, sqlite3, sys, time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import walklib as w  # noqa: E402

build, base, site, root, shots, svc = w.setup("/tmp/walk-release")
check = w.Checks()
db_file = os.path.join(site, "data", "scopedesk.db")


def marks(name):
    row = w.exam_row(db_file, name, "coalesce(s.capReportstatus, 0), coalesce(s.WeriteReportStatus, 0)")
    return "%d%d" % tuple(row) if row else "--"


choose = w.choose_row


try:
    r = w.Run(build, site, shots)
    try:
        r.login()
        w.register(r, "甲", 40)
        check("甲 registered holds both marks", marks("甲") == "11")
        w.register(r, "乙", 50)
        r.shot("01-two-registered")
        check("registering 乙 let 甲's marks go", marks("甲") == "00")
        check("乙 holds both marks", marks("乙") == "11")

        memo = w.field_after(r, "内镜所见:")
        r.s.type_into(memo, "乙的所见")
        r.press("page tab", "当日列表")
        time.sleep(1.5)
        choose(r, "乙")
        r.press("push button", "非采写")
        time.sleep(2)
        r.shot("02-released")
        text = w.alert_answer(r)
        print("message:", text)
        check("非采写 says 设置成功", text is not None and "设置成功" in text)
        check("乙's typed findings were saved first",
              (w.exam_row(db_file, "乙", "s.内镜所见") or [""])[0] == "乙的所见")
        check("乙 holds no mark", marks("乙") == "00")
        check("the window holds no examination", w.shown_name(r) == "")
        r.shot("03-nothing-in-hand")

        check("the double click opens 甲", w.open_by_double_click(r, "甲"))
        check("甲 holds the write mark again", marks("甲")[1] == "1")
        r.press("page tab", "典型模板")
        time.sleep(1)
        w.click_node(r.find("table cell", "胃"))
        time.sleep(1)
        db = sqlite3.connect(db_file)
        db.execute("UPDATE 模板 SET 内容A = '二室保存的所见', RowVersion = RowVersion + 1 WHERE 名称 = '胃'")
        db.commit()
        db.close()
        title = w.field_after(r, "模板标题:")
        r.s.type_into(title, "胃")
        r.press("push button", "改")
        time.sleep(1.5)
        r.shot("04-template-changed-elsewhere")
        text = w.alert_answer(r)
        print("message:", text)
        check("the refusal shows the other room's text", text is not None and "二室保存的所见" in text)
        stored = w.site_query(site, "SELECT 内容A FROM 模板 WHERE 名称 = '胃'")
        check("the other room's text is kept", stored and stored[0][0] == "二室保存的所见")

        # A crash: nothing of the quit runs, 甲's marks stay in the database.
        r.s.proc.kill()
        r.s.proc.wait(10)
        check("after the crash 甲 still holds its write mark", marks("甲")[1] == "1")
        r.launch()
        r.login()
        r.shot("05-started-again")
        check("started again, the room holds nothing", marks("甲") == "00" and marks("乙") == "00")
    finally:
        r.close(wait=False)
finally:
    w.stop(svc)

print("all checks passed" if check.ok else "SOME CHECKS FAILED")
sys.exit(0 if check.ok else 1)
