#!/usr/bin/python3
"""Walk of the image service and the fee-control program, as a new user on the demo site: the image
service played by scopedesk-fakepeer, the fee-control program by scopedesk-fakefee, [FanLouFeiSys]
Use on. Register (the fee program is told), save (the service gets both folder texts), "上传到PACS",
open the report preview (print disabled until the fee program answers "YYZ#TRUE"), print, then
"申请单确认状态查询": search, the examination's items, "确费" on its item.
Usage (from the worktree, after the build):
    SCOPEDESK_WALK_PORT=18501 /usr/bin/python3 tools/walks/walk_feelinks.py [build] [work folder]"""
import os, subprocess, sys, time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import walklib as w  # noqa: E402

build, base, site, root, shots, svc = w.setup("/tmp/walk-feelinks")
kestrel_port = w.PORT + 4000
ini = os.path.join(site, "VQset.ini")
with open(ini, encoding="utf-8") as f:
    text = f.read()


def set_keys(text, section, keys):
    lines = "".join("%s=%s\n" % kv for kv in keys.items())
    head = "[%s]\n" % section
    return text.replace(head, head + lines, 1) if head in text else text + "\n" + head + lines


text = set_keys(text, "udp", {"ip": "127.0.0.1", "port": kestrel_port})
text = set_keys(text, "FanLouFeiSys", {"Use": 1})
with open(ini, "w", encoding="utf-8") as f:
    f.write(text)
os.makedirs(shots, exist_ok=True)
kestrel_log = os.path.join(base, "kestrel.txt")
fee_log = os.path.join(base, "fee.txt")
pdf = os.path.join(base, "report.pdf")
check = w.Checks()


def lines(path, prefix="received: ", split=None):
    """The texts a peer printed; split: the texts' closing character (several may arrive at once)."""
    if not os.path.exists(path):
        return []
    got = [l.rstrip("\n")[len(prefix):] for l in open(path, encoding="utf-8", errors="replace")
           if l.startswith(prefix)]
    return [t for l in got for t in l.split(split) if t] if split else got


def kestrel_texts():
    return lines(kestrel_log, split="~")


def menu_item(r, name):
    item = r.find("menu item", name)
    try:
        item.queryAction().doAction(0)
    except Exception as e:  # the item runs a modal box: the bus may not wait for the reply
        if "reply" not in str(e):
            raise


def dismiss(r, texts_wanted):
    """The message box showing one of the texts: its texts, then its "确定"/"OK"."""
    time.sleep(1.5)
    said = [t for t in r.s.texts(r.app) if any(x in t for x in texts_wanted)]
    for n in r.s.walk(r.app):
        try:
            if n.getRoleName() == "push button" and (n.name or "").startswith(("确定", "OK")) and w.showing(n):
                r.s.press(n)
                break
        except Exception:
            continue
    time.sleep(1)
    return said


kestrel = subprocess.Popen([os.path.join(build, "bin", "scopedesk-fakepeer"), str(kestrel_port)],
                           stdout=open(kestrel_log, "w"))
fee = None
try:
    r = w.Run(build, site, shots)
    try:
        # The fee program beside the workstation, in its runtime folder.
        fee = subprocess.Popen([os.path.join(build, "bin", "scopedesk-fakefee")], stdin=subprocess.PIPE,
                               stdout=open(fee_log, "w"), env=dict(os.environ, XDG_RUNTIME_DIR=r.runtime))
        r.login()
        w.register(r, "欧阳 丽华", 52)
        r.shot("01-registered")
        print("fee program received:", lines(fee_log))
        check("the patient form told the fee program", lines(fee_log)[:2] == ["MAX", "UPDATA"] and
              any(t.startswith("TITLE#") for t in lines(fee_log)))

        w.insert_template(r, "胃", "慢性浅表性胃炎")
        r.press("push button", "保存病人")
        time.sleep(3)
        got = kestrel_texts()
        print("image service after the save:", got)
        check("the save sent both folder texts", any(t.startswith("UP^<none>") for t in got) and
              any(t.startswith("FU^") and "/" in t.split("|")[-1] for t in got))

        menu_item(r, "上传到PACS")
        said = dismiss(r, ["上传任务已开始执行"])
        r.shot("02-upload-started")
        print("upload message:", said)
        check("the upload was announced", bool(said))
        check("the upload sent the folder texts again", len(kestrel_texts()) >= 4)

        r.press("push button", "打印预览")
        time.sleep(5)
        pv = r.find("dialog", "报告预览", timeout=30)
        time.sleep(1)
        r.shot("03-preview-print-disabled")
        print_button = r.find("push button", "打印", pv)
        check("the fee check went to the fee program", any(t.startswith("YZP#xm_") for t in lines(fee_log)))
        check("print is disabled before the answer", not w.enabled(print_button))
        fee.stdin.write("YYZ#TRUE\n".encode())
        fee.stdin.flush()
        time.sleep(2)
        r.shot("04-preview-print-enabled")
        check("print is enabled after YYZ#TRUE", w.enabled(print_button))
        dlg = w.fill_print_dialog(r, pv, pdf)
        r.press("push button", "打印(P)", dlg)
        time.sleep(6)
        check("the PDF was written", os.path.isfile(pdf) and os.path.getsize(pdf) > 1000)
        check("the print told the fee program", any(t.startswith("PRTADD##xm_") for t in lines(fee_log)))
        wb = [t for t in kestrel_texts() if t.startswith("WB^")]
        print("status texts after the print:", wb)
        check("the print reported its requisition", len(wb) == 1 and "SQDSTATUS:1" in wb[0])
        try:
            r.press("push button", "退出", pv)
        except LookupError:
            pass
        time.sleep(1.5)

        menu_item(r, "申请单确认状态查询")
        win = r.find("dialog", "报告确认状态查询", timeout=15)
        time.sleep(1)
        r.press("push button", "查询", win)
        time.sleep(2)
        cell = r.s.find(win, "table cell", "欧阳 丽华", timeout=5)
        check("the printed examination is listed as 未完成", cell is not None)
        if cell is not None:
            w.click_node(cell)
            time.sleep(1.5)
        r.shot("05-confirmation-window")
        item = r.s.find(win, "table cell", "999999", timeout=5)
        check("its item is in the lower list", item is not None)
        before = len(kestrel_texts())
        if item is not None:
            w.click_node(item)
            time.sleep(0.5)
            w.click_node(item, button=3)
            time.sleep(1.5)
            r.shot("06-item-popup")
            w.key(116)  # Down: "确费"
            w.key(36)  # Return
            time.sleep(2)
        r.shot("07-confirmed")
        sent = kestrel_texts()[before:]
        print("image service after 确费:", sent)
        check("the confirmation arrived", len(sent) == 1 and sent[0].startswith("WB^FUNTAG:1^SQDTYPE:") and
              "ITEMID:999999^SQDSTATUS:1" in sent[0] and sent[0].endswith("IDBNAME:SCOPEDESK"))
        print("window says:", [t for t in r.s.texts(win) if "Kestrel" in t])
    finally:
        r.close(wait=False)
finally:
    for p in (fee, kestrel, svc):
        w.stop(p)
print("fee program received:", lines(fee_log))
print("image service received:", kestrel_texts())
sys.exit(0 if check.ok else 1)
