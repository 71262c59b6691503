#!/usr/bin/python3
"""Walk: the keyboard through the patient form and the record's fixed lists, and a record-search
condition that cannot be applied. "新病人": 检查收费 reads "￥0" at the form's first showing; in 年龄,
"4a5" typed keeps "45", Tab moves on, and Escape from 年龄 closes the form. In the record, "a"
typed into 性别 is refused and Enter adds nothing to its list. In "检查记录", 关键字1 ticked on the
column "birthday" (of the list, not of the view) refuses the search naming 关键字1, and lists
nothing. Screenshots of each step are in the work folder.
Usage (from the worktree, after the build):
    SCOPEDESK_WALK_PORT=18506 /usr/bin/python3 tools/walks/walk_keyboard_fields.py [build] [work folder]"""
import os, sys, time

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import walklib as w  # noqa: E402

TAB, ESCAPE, RETURN = 23, 9, 36

build, base, site, root, shots, svc = w.setup("/tmp/walk-keyboard-fields")
check = w.Checks()


def typed(text):
    pyatspi.Registry.generateKeyboardEvent(0, text, pyatspi.KEY_STRING)
    time.sleep(0.6)


def has_focus(node):
    try:
        return node.getState().contains(pyatspi.STATE_FOCUSED)
    except Exception:  # noqa: BLE001
        return False


def entries(box):
    """The entries of a combo box's list."""
    out = []
    for n in r.s.walk(box):
        try:
            if n.getRoleName() == "list item":
                out.append(n.name)
        except Exception:  # noqa: BLE001
            continue
    return out


try:
    r = w.Run(build, site, shots)
    try:
        r.login()
        r.press("push button", "新病人")
        dlg = r.find("dialog", "增加病人资料")
        time.sleep(1.5)
        r.shot("01-patient-form")
        fee = r.text_of(r.find("text", "检查收费", dlg))
        print("检查收费 at the first showing:", repr(fee))
        check("检查收费 reads ￥0 at the form's first showing", fee == "￥0")

        age = r.find("text", "年龄", dlg)
        w.click_node(age)  # a press selects the whole text, so typing replaces it
        time.sleep(0.6)
        typed("4a5")
        print("年龄 after typing 4a5:", repr(r.text_of(age)))
        check("年龄 keeps the digits of 4a5", r.text_of(age) == "45")
        w.key(TAB)
        time.sleep(0.8)
        check("Tab moves the focus out of 年龄", not has_focus(age))
        r.shot("02-after-tab")
        w.click_node(age)
        time.sleep(0.6)
        check("年龄 has the focus again", has_focus(age))
        w.key(ESCAPE)
        time.sleep(1.5)
        check("Escape from 年龄 closes the form", not w.showing(dlg))
        r.shot("03-after-escape")

        # An examination in hand, then 性别 of the record.
        w.register(r, "键盘甲", 40)
        sex = w.field_after(r, "性别:")
        sex_text = r.find("text", None, sex)
        before = r.text_of(sex_text)
        w.click_node(sex_text)
        time.sleep(0.6)
        typed("a")
        w.key(RETURN)
        time.sleep(0.8)
        after = r.text_of(sex_text)
        print("性别 before and after typing a:", repr(before), repr(after))
        check("性别 refuses a typed 'a'", "a" not in after and after == before)
        offered = entries(sex)
        print("性别's entries:", offered)
        check("性别's list stays 男, 女", offered == ["男", "女"])
        r.shot("04-record-sex")

        w.click_node(r.find("page tab", "检查记录"))
        time.sleep(1.5)
        r.press("push button", "刷新")
        time.sleep(1.5)
        check("without a condition the search lists 键盘甲", w.listed(r, "键盘甲"))
        r.s.press(r.find("check box", "关键字1"))
        time.sleep(0.5)
        # The combo boxes are named by their text: 关键字1's column reads "档案号" by default.
        column = r.find("text", None, w.showing_in(r, r.app, "combo box", "档案号"))
        r.s.type_into(column, "birthday")
        value = r.find("text", None, r.find("combo box", "关键字1值"))
        r.s.type_into(value, "1990-01-01")
        r.press("push button", "刷新")
        time.sleep(1.5)
        r.shot("05-search-refused")
        said = w.alert_answer(r)
        print("the search says:", said)
        check("the search is refused naming 关键字1 and birthday",
              said is not None and "关键字1" in said and "birthday" in said)
        time.sleep(0.5)
        r.shot("06-after-refusal")
        check("nothing is listed under the refused condition", not w.listed(r, "键盘甲"))
    finally:
        r.close(wait=False)
finally:
    w.stop(svc)

print("ALL CHECKS PASSED" if check.ok else "SOME CHECKS FAILED")
sys.exit(0 if check.ok else 1)
