#!/usr/bin/python3
"""The walk from registration to a printed report on a demo site, as an operator: log in, register a
patient, take six stills, pick four for the report in another order, caption them, drag two
body-diagram markers, save, open the preview and print it to a PDF file. Screenshots and the PDF go
to the output folder. Usage (from the worktree, after the build):
    build/bin/scopedesk-site --demo --password demo /tmp/print-site
    /usr/bin/python3 tests/stillwalk/print_walk.py build /tmp/print-site /tmp/print-shots <a11y.py's folder>"""
import os, sys, time

build, site, out, tools = (os.path.abspath(a) for a in sys.argv[1:5])
sys.path.insert(0, tools)
from a11y import Session
import pyatspi

os.makedirs(out, exist_ok=True)
ini = os.path.join(site, "VQset.ini")
with open(ini, "a", encoding="utf-8") as f:
    # Hand entry of the name, and stills stamped with their number so the order shows on paper.
    f.write("\n[NewPatient]\nDisable_inputWhenNew=1\n[Image]\nB_ImgTag=1\n")

def centre(node):
    e = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return e.x + e.width // 2, e.y + e.height // 2

def by_description(root, text):
    for n in Session.walk(root):
        try:
            if n.description == text:
                return n
        except Exception:
            pass
    return None

s = Session()
s.start([os.path.join(build, "bin", "scopedesk")], {"SCOPEDESK_HOME": site, "LANG": "zh_CN.UTF-8"})
try:
    app = s.app("scopedesk", 150)
    dlg = s.find(app, "dialog", "用户登录", timeout=40)
    s.type_into(s.find(dlg, "password text"), "demo")
    s.press(s.find(dlg, "push button", "验证"))
    time.sleep(6)
    s.screenshot(out + "/01-main.png")

    s.press(s.find(app, "push button", "新病人") or s.find(app, None, "新病人"))
    form = s.find(app, "dialog", "增加病人资料", timeout=20)
    s.type_into(s.find(form, "text", "姓名"), "赵六")
    time.sleep(0.5)
    s.screenshot(out + "/02-registration.png")
    s.press(s.find(form, "push button", "确定"))
    time.sleep(4)

    btn = s.find(app, "push button", "采集图像")
    for i in range(6):
        s.press(btn); time.sleep(1.8)
    time.sleep(1)
    s.screenshot(out + "/03-six-stills.png")

    # The page of the print tiles, then stills 4, 2, 6 and 3 picked by double clicks.
    page = s.find(app, "page tab", "检查图片")
    if page:
        x, y = centre(page); pyatspi.Registry.generateMouseEvent(x, y, "b1c"); time.sleep(0.8)
    for k in (4, 2, 6, 3):
        tile = by_description(app, "第 %d 幅" % k)
        x, y = centre(tile)
        pyatspi.Registry.generateMouseEvent(x, y, "b1d"); time.sleep(1.0)
    time.sleep(0.5)
    s.screenshot(out + "/04-picked.png")

    for n, text in ((1, "胃窦"), (2, "胃体"), (3, "胃角"), (4, "贲门")):
        # An editable box is named by its text once it has one: box 1 shows the default "<新建>".
        box = s.find(app, "combo box", "图片[%d]" % n, timeout=3) or s.find(app, "combo box", "<新建>", timeout=3)
        edit = s.find(box, "text", timeout=3) or box
        s.type_into(edit, text)
    time.sleep(0.5)

    # Two markers dragged onto the diagram.
    for name, (dx, dy) in (("标注1", (40, 55)), ("标注2", (60, 85))):
        m = s.find(app, None, name)
        x, y = centre(m)
        pyatspi.Registry.generateMouseEvent(x, y, "b1p"); time.sleep(0.3)
        for step in range(1, 6):
            pyatspi.Registry.generateMouseEvent(x + dx * step // 5, y + dy * step // 5, "abs"); time.sleep(0.15)
        pyatspi.Registry.generateMouseEvent(x + dx, y + dy, "b1r"); time.sleep(0.5)
    s.screenshot(out + "/05-captions-markers.png")

    s.press(s.find(app, "push button", "保存") or s.find(app, None, "保存病人"))
    time.sleep(3)
    s.screenshot(out + "/06-saved.png")

    s.press(s.find(app, "push button", "打印预览"))
    time.sleep(5)
    s.screenshot(out + "/07-preview.png")
    prev = s.find(app, None, "报告预览", timeout=10)
    s.press(s.find(prev or app, "push button", "打印"))
    time.sleep(3)
    s.screenshot(out + "/08-print-dialog.png")
    # The print dialog (no printer installed: print to a PDF file): the file name, then "打印(P)".
    target, button = None, None
    for n in Session.walk(app):
        try:
            role = n.getRoleName()
            if role == "text" and target is None and n.queryText().getText(0, -1).endswith(".pdf"):
                target = n
            elif role == "push button" and (n.name or "").startswith("打印(") and button is None:
                button = n
        except Exception:
            pass
    print("print dialog:", target is not None, button and button.name)
    if target is not None:
        s.type_into(target, out + "/report.pdf")
    if button is not None:
        s.press(button)
    time.sleep(8)
    s.screenshot(out + "/09-after-print.png")
    print("\n".join(t for t in s.texts(app) if t)[:1500])
finally:
    s.close()
print(os.listdir(out))
