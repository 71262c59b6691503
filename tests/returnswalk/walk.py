#!/usr/bin/python3
"""The walk through a report's printing with both returns to the hospital switched on, as an
operator: log in, register a patient, write the findings, open the print preview and print (to PDF,
as this machine has no printer); then, with the health-check service stopped, run its debug entry.
Screenshots go to the output folder; what the simulated bridge and the fake service received is
printed. Usage (from the worktree, after tools/build):
    build/bin/scopedesk-site --demo --password demo /tmp/returns-site
    /usr/bin/python3 tests/returnswalk/walk.py build /tmp/returns-site /tmp/returns-shots <a11y.py's folder>
The walk switches the returns on in the site's VQset.ini, as the settings dialog would."""
import json, os, subprocess, sys, time

build, site, out, tools = (os.path.abspath(a) for a in sys.argv[1:5])
sys.path.insert(0, tools)
from a11y import Session

os.makedirs(out, exist_ok=True)
ini = os.path.join(site, "VQset.ini")
text = open(ini, encoding="utf-8").read()
keys = "B_his_Return=1\nB_TiJian_Return=1\n"
text = text.replace("[His]\n", "[His]\n" + keys, 1) if "[His]\n" in text else text + "\n[His]\n" + keys
text += "\n[PACS]\nAfterPrint_SendData=1\n"
open(ini, "w", encoding="utf-8").write(text)
calls = os.path.join(site, "log", "TiJianCalls.jsonl")
os.makedirs(os.path.dirname(calls), exist_ok=True)
service = subprocess.Popen([os.path.join(build, "bin", "scopedesk-healthcheck-sim"), "--port", "18090",
                            "--records", calls], stdout=subprocess.DEVNULL)


def extents(n):
    e = n.queryComponent().getExtents(0)  # desktop coordinates
    return e.x, e.y, e.width, e.height


def below(app, s, label):
    """The text field right under a label (the memos have no names of their own)."""
    lab = s.find(app, "label", label)
    lx, ly, lw, lh = extents(lab)
    best = None
    for n in s.walk(app):
        try:
            if n.getRoleName() != "text": continue
            x, y, w, h = extents(n)
            if y >= ly + lh - 2 and abs(x - lx) < 40 and (best is None or y < best[0]):
                best = (y, n)
        except Exception:
            continue
    return best[1]


s = Session()
# A runtime folder of its own: another workstation running on this machine holds the single-copy lock
# of the shared one.
runtime = site + "-runtime"
os.makedirs(runtime, mode=0o700, exist_ok=True)
s.start([os.path.join(build, "bin", "scopedesk")],
        {"SCOPEDESK_HOME": site, "LANG": "zh_CN.UTF-8", "XDG_RUNTIME_DIR": runtime})
try:
    app = s.app("scopedesk", 60)
    dlg = s.find(app, "dialog", "用户登录", timeout=40)
    s.type_into(s.find(dlg, "password text"), "demo")
    s.press(s.find(dlg, "push button", "验证"))
    time.sleep(4)
    s.press(s.find(app, "push button", "新病人"))
    time.sleep(2)
    form = s.find(app, "dialog", "增加病人资料")
    s.type_into(s.find(form, "text", "姓名"), "王小明")
    s.screenshot(out + "/01-registration.png")
    s.press(s.find(form, "push button", "确定"))
    time.sleep(4)
    s.type_into(below(app, s, "内镜所见:"), "胃窦黏膜充血, 散在糜烂。")
    s.type_into(below(app, s, "镜下诊断:"), "慢性浅表性胃炎")
    time.sleep(1)
    s.screenshot(out + "/02-record.png")
    s.press(s.find(app, "push button", "打印预览"))
    time.sleep(5)
    preview = s.find(app, "frame", "报告预览", timeout=20) or app
    s.screenshot(out + "/03-preview.png")
    s.press(s.find(preview, "push button", "打印"))
    time.sleep(3)
    s.screenshot(out + "/04-print-dialog.png")
    # The dialog's default button is its print button: Return (keycode 36) prints to the PDF file.
    s.pyatspi.Registry.generateKeyboardEvent(36, None, s.pyatspi.KEY_PRESSRELEASE)
    time.sleep(10)
    s.screenshot(out + "/05-printed.png")

    # The service gone: the debug entry says the return failed.
    service.terminate(); service.wait(5)
    item = s.find(app, "menu item", "体检回传Webservices调用测试")
    try:
        item.queryAction().doAction(0)
    except Exception as e:
        if "reply" not in str(e): raise
    time.sleep(4)
    s.screenshot(out + "/06-service-down.png")
    print("messages:", [t for t in s.texts(app) if "回传" in t][:4])
finally:
    s.close()
    if service.poll() is None:
        service.terminate()

print("bridge received:")
for line in open(os.path.join(site, "HisReturns.jsonl"), encoding="utf-8") if os.path.exists(
        os.path.join(site, "HisReturns.jsonl")) else []:
    print(" ", json.loads(line))
print("health-check service received:")
for line in open(calls, encoding="utf-8") if os.path.exists(calls) else []:
    print(" ", json.dumps(json.loads(line), ensure_ascii=False))
for f in sorted(os.listdir(os.path.join(site, "log"))):
    if f.startswith("NJ"):
        for line in open(os.path.join(site, "log", f), encoding="utf-8", errors="replace"):
            if "回传" in line: print("day log:", line.rstrip())
