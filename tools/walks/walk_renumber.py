#!/usr/bin/python3
"""Walk: an examination keeps its number. Two patients 甲 and 乙 registered; a specimen recorded on
乙 ("标本"); Enter along the record from 姓名 to the 检查号 with a key typed there (it goes after
the number); the save asks, naming 乙 and both numbers, and "否" leaves the number; 甲's number is
refused naming 甲; a free number confirmed with "是" moves 乙's examination with its specimen and
the day's serial, and "标本" shows the specimen under the new number. Usage (from the worktree,
after the build):
    /usr/bin/python3 tools/walks/walk_renumber.py [build] [work folder]"""
import os, sys, time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import walklib as w  # noqa: E402

build, base, site, root, shots, svc = w.setup("/tmp/walk-renumber")
check = w.Checks()


def rows(sql, args=()):
    return w.site_query(site, sql, args)


def number_of(name):
    return rows("SELECT s.档案号 FROM 检查信息 s JOIN 病人信息 p ON p.pid = s.pid WHERE p.姓名 = ? "
                "ORDER BY s.StudyId DESC LIMIT 1", (name,))[0][0]


def keyed(accnu):
    """Rows of the specimens and the serial under a number."""
    return (rows("SELECT count(*) FROM 送检标本 WHERE 档案号 = ?", (accnu,))[0][0],
            rows("SELECT count(*) FROM 病理申请单当日流水 WHERE 档案号 = ?", (accnu,))[0][0])


def type_keys(text):
    """Keys pressed as a hand types them (ASCII letters and digits)."""
    import pyatspi
    for c in text:
        pyatspi.Registry.generateKeyboardEvent(ord(c), None, pyatspi.KEY_SYM)
        time.sleep(0.15)


def box_text(r):
    """The texts of the message box on screen and the box ("", None when none came)."""
    text, box = w.alert_text(r, timeout=8)
    return text or "", box


def number_field(r):
    return w.field_after(r, "检查号:")


try:
    r = w.Run(build, site, shots)
    try:
        r.login()
        w.register(r, "甲", 40)
        w.register(r, "乙", 52)
        jia, yi = number_of("甲"), number_of("乙")
        print("numbers:", jia, yi)
        check("two examinations with their own numbers", jia != yi)

        # A specimen on 乙, the examination in hand.
        r.press("push button", "标本")
        dlg = r.find("dialog", "送检标本", timeout=20)
        time.sleep(1.5)
        w.click_node(r.find("list item", "活检组织-胃窦-块", dlg), double=True)
        time.sleep(1.5)
        r.press("push button", "保存并退出", dlg)
        time.sleep(2)
        w.save_if_changed(r)
        time.sleep(2)
        check("乙's specimen and serial are under %s" % yi, keyed(yi) == (1, 1))
        r.shot("01-specimen-on-yi")

        # Enter along the record: 姓名, 性别, 年龄, 年龄单位, then the number; a key typed there.
        name = w.field_after(r, "姓名:")
        w.click_node(name)
        time.sleep(0.5)
        for _ in range(4):
            w.key(36)  # Return
            time.sleep(0.5)
        type_keys("d")
        time.sleep(0.5)
        field = number_field(r)
        shown = r.text_of(field)
        r.shot("02-enter-chain-number")
        check("the key went after the number (%s)" % shown, shown == yi + "d")

        # The save asks, naming 乙 and both numbers; "否" leaves everything.
        w.save_if_changed(r)
        text, box = box_text(r)
        r.shot("03-renumber-question")
        print("question:", text)
        check("the save asks, naming 乙 and both numbers",
              "病人“乙”" in text and "原检查号：" + yi in text and "新检查号：" + yi + "d" in text)
        w.answer(r, box, "否")
        r.shot("04-declined")
        check("declined: the field shows %s again" % yi, r.text_of(number_field(r)) == yi)
        check("declined: nothing stored", number_of("乙") == yi and keyed(yi) == (1, 1))

        # 甲's number: refused, naming 甲.
        r.s.type_into(number_field(r), jia)
        w.save_if_changed(r)
        text, box = box_text(r)
        r.shot("05-number-in-use")
        print("refusal:", text)
        check("甲's number is refused naming 甲", "已是病人“甲”的检查" in text and "检查号仍为“%s”" % yi in text)
        check("no driver text", "UNIQUE" not in text and "constraint" not in text)
        w.answer(r, box, "确定")
        check("refused: the field shows %s again" % yi, r.text_of(number_field(r)) == yi)

        # A free number, confirmed: the examination and its rows move.
        new = yi + "R"
        r.s.type_into(number_field(r), new)
        w.save_if_changed(r)
        text, box = box_text(r)
        check("asked again for %s" % new, "新检查号：" + new in text)
        w.answer(r, box, "是")
        time.sleep(1)
        r.shot("06-renumbered")
        check("乙's examination is %s now" % new, number_of("乙") == new)
        check("the specimen and the serial moved with it", keyed(new) == (1, 1) and keyed(yi) == (0, 0))
        check("甲 keeps %s" % jia, number_of("甲") == jia)
        check("the day list shows %s" % new, r.s.find(r.app, "table cell", new, timeout=5) is not None)

        # "标本" shows the specimen under the new number.
        r.press("push button", "标本")
        dlg = r.find("dialog", "送检标本", timeout=20)
        time.sleep(1.5)
        r.shot("07-specimen-follows")
        check("the specimens window names %s" % new, r.s.find(dlg, None, new, timeout=5) is not None)
        check("and lists the specimen", r.s.find(dlg, "table cell", "胃窦", timeout=5) is not None)
        r.press("push button", "保存并退出", dlg)
        time.sleep(1.5)
        sites = rows("SELECT 活检部位 FROM 检查档案 WHERE 档案号 = ?", (new,))[0][0]
        check("活检部位 keeps the summary (%s)" % sites, sites == "胃窦 1 块")
    finally:
        r.close(wait=False)
finally:
    w.stop(svc)
print("walk", "passed" if check.ok else "FAILED")
sys.exit(0 if check.ok else 1)
