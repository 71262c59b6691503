#!/usr/bin/python3
"""Walk: a returning patient registered as "仅采集" and as "仅写报告", and a text too long for its
column, as a new user on the demo site. "新病人", the seeded returning patient's name, "复诊", the
patient picked in "复诊病人", "仅采集" (then "仅写报告"), "确定": each new examination joins that
patient and no second row of him is made. Last, a 主诉 one character longer than its column:
"确定" is refused naming the field and its size, nothing is written, the form keeps the text.
Usage (from the worktree, after the build):
    SCOPEDESK_WALK_PORT=18505 /usr/bin/python3 tools/walks/walk_returning_modes.py [build] [work folder]
The work folder (default /tmp/walk-returning-modes) gets the site, the service root and the screenshots."""
import os, sys, time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import walklib as w  # noqa: E402

build, base, site, root, shots, svc = w.setup("/tmp/walk-returning-modes")
check = w.Checks()
NAME = "王建国"


def db_rows(sql, args=()):
    return w.site_query(site, sql, args)


def until(cond, timeout=15):
    """Polls cond until it holds or the time is up; its last answer."""
    end = time.time() + timeout
    while not cond() and time.time() < end:
        time.sleep(0.3)
    return cond()


def form():
    return w.showing_dialog(r, "增加病人资料")


def returning_visit(dlg, mode, shot):
    """The returning patient typed, 复诊 chosen and the first row of the picker taken, in mode."""
    r.press("radio button", mode, dlg)
    r.s.type_into(r.find("text", "姓名", dlg), NAME)
    r.s.type_into(r.find("text", "主诉", dlg), "复查（%s）" % mode)
    visit = w.field_after(r, "初复诊", dlg)
    w.click_node(visit)
    time.sleep(1)
    w.key(116)  # Down
    w.key(36)  # Return
    picker = w.showing_dialog(r, "复诊病人")
    time.sleep(1)
    r.shot(shot)
    r.press("push button", "选择", picker)
    time.sleep(1.5)


try:
    r = w.Run(build, site, shots)
    try:
        r.login()
        pid = db_rows("SELECT pid FROM 病人信息 WHERE 姓名 = ?", (NAME,))
        check("the demo has one row of the returning patient", len(pid) == 1)
        pid = pid[0][0]
        exams = db_rows("SELECT count(*) FROM 检查信息 WHERE pid = ?", (pid,))[0][0]

        for n, mode in enumerate(("仅采集", "仅写报告")):
            r.press("push button", "新病人")
            dlg = form()
            returning_visit(dlg, mode, "%02d-picker-%s" % (2 * n + 1, mode))
            r.press("push button", "确定", dlg)
            until(lambda: db_rows("SELECT count(*) FROM 检查信息 WHERE pid = ?", (pid,))[0][0] > exams + n)
            r.shot("%02d-saved-%s" % (2 * n + 2, mode))
            rows = db_rows("SELECT count(*) FROM 病人信息 WHERE 姓名 = ?", (NAME,))[0][0]
            joined = (db_rows("SELECT count(*) FROM 检查信息 WHERE pid = ?", (pid,))[0][0],
                      db_rows("SELECT 主诉 FROM 检查信息 WHERE pid = ? ORDER BY StudyId DESC LIMIT 1", (pid,))[0][0])
            print(mode, "patient rows", rows, "examinations of", pid, joined)
            check("%s: no second row of %s" % (mode, NAME), rows == 1)
            check("%s: the examination joins the picked patient" % mode,
                  joined[0] == exams + n + 1 and joined[1] == "复查（%s）" % mode)
            # "仅写报告" opens the new examination; "仅采集" opens none.
            box = w.alert_answer(r, timeout=2)
            check("%s: no message after the save" % mode, box is None)

        # A 主诉 longer than its column (100): refused by name, nothing written.
        before = db_rows("SELECT count(*) FROM 检查信息")[0][0]
        r.press("push button", "新病人")
        dlg = form()
        r.s.type_into(r.find("text", "姓名", dlg), "长主诉")
        r.s.type_into(r.find("text", "主诉", dlg), "长" * 101)
        r.press("push button", "确定", dlg)
        time.sleep(1.5)
        r.shot("05-too-long-refused")
        text = w.alert_answer(r)
        print("message:", text)
        check("the refusal names the field and its size", text is not None and "主诉（最多100个字，现有101个字）" in text)
        check("nothing was written", db_rows("SELECT count(*) FROM 检查信息")[0][0] == before)
        dlg = form()
        check("the form keeps the whole text", r.text_of(r.find("text", "主诉", dlg)) == "长" * 101)
        r.shot("06-form-keeps-the-text")
        r.press("push button", "取消", dlg)
        time.sleep(1)
    finally:
        r.close(wait=False)
finally:
    w.stop(svc)

print("ALL CHECKS PASSED" if check.ok else "SOME CHECKS FAILED")
sys.exit(0 if check.ok else 1)
