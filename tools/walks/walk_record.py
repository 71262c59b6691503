#!/usr/bin/python3
"""Walk: register a patient, write findings and a diagnosis from the template tree, save, close the
program, start it again, open the examination from the day list and read the text back.
Usage (from the worktree, after tools/build):
    /usr/bin/python3 tools/walks/walk_record.py [build] [work folder]
The work folder (default /tmp/walk-record) gets the site, the service root and the screenshots."""
import os, sqlite3, sys, time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import walklib as w  # noqa: E402

build, base, site, root, shots, svc = w.setup("/tmp/walk-record")
check = w.Checks()

try:
    r = w.Run(build, site, shots)
    try:
        r.login()
        w.register(r, "张建国", 56)
        r.shot("01-registered")
        w.insert_template(r, "胃", "慢性浅表性胃炎")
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
sys.exit(0 if check.ok else 1)
