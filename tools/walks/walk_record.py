#!/usr/bin/python3
"""Walk: register a patient, write findings and a diagnosis from the template tree, save, close the
program, start it again, open the examination from the day list and read the text back.
Usage (from the worktree, after tools/build):
    /usr/bin/python3 tools/walks/walk_record.py [build] [work folder]
The work folder (default /tmp/walk-record) gets the site, the service root and the screenshots."""
import os, sqlite3, sys, time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import walklib as w  # noqa: E402

build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
base = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else "/tmp/walk-record")
site, root = w.lay_out_site(build, base)
shots = os.path.join(base, "shots")
svc = w.start_service(build, site, root)
ok = True


def check(what, cond):
    global ok
    print(("ok   " if cond else "FAIL ") + what)
    ok = ok and cond


try:
    r = w.Run(build, site, shots)
    try:
        r.login()
        r.press("push button", "新病人")
        dlg = r.find("dialog", "增加病人资料")
        r.s.type_into(r.find("text", "姓名", dlg), "张建国")
        r.s.type_into(r.find("text", "年龄", dlg), "56")
        r.press("push button", "确定", dlg)
        time.sleep(3)
        r.shot("01-registered")
        # The template tree: the branch 胃, then the template 慢性浅表性胃炎 in the list below it.
        w.click_node(r.find("table cell", "胃"))
        time.sleep(1.5)
        w.click_node(r.find("list item", "慢性浅表性胃炎"))
        time.sleep(1.5)
        findings = r.text_of(w.field_after(r, "内镜所见:"))
        diagnosis = r.text_of(w.field_after(r, "镜下诊断:"))
        print("findings:", findings, "| diagnosis:", diagnosis)
        check("the template filled the findings", len(findings) > 10)
        check("the template filled the diagnosis", diagnosis == "慢性浅表性胃炎")
        r.shot("02-template-inserted")
        r.dump(os.path.join(shots, "tree-02.txt"))
        r.press("push button", "保存病人")
        time.sleep(2)
        r.shot("03-saved")
        r.press("push button", "退出")
        time.sleep(2)
        r.shot("04-quit")
        r.s.press(w.find_prefix(r, "push button", "是"))
        check("the program ended", r.wait_end())
        db = sqlite3.connect(os.path.join(site, "data", "scopedesk.db"))
        row = db.execute("SELECT 内镜所见, 镜下诊断 FROM 检查信息 ORDER BY StudyID DESC LIMIT 1").fetchone()
        print("saved row:", row)
        check("the database holds the saved text", row == (findings, diagnosis))

        r.launch()
        r.login()
        r.shot("05-restarted")
        r.press("page tab", "当日列表")
        time.sleep(1.5)
        r.shot("06-day-list")
        w.click_node(r.find("table cell", "张建国"), double=True)
        time.sleep(3)
        r.shot("07-reopened")
        r.dump(os.path.join(shots, "tree-07.txt"))
        back = (r.text_of(w.field_after(r, "内镜所见:")), r.text_of(w.field_after(r, "镜下诊断:")))
        print("reopened:", back)
        check("the reopened examination shows the text as saved", back == (findings, diagnosis))
        check("the reopened examination is the patient's", r.text_of(w.field_after(r, "姓名:")) == "张建国")
    finally:
        r.close(wait=False)
finally:
    w.stop(svc)
sys.exit(0 if ok else 1)
