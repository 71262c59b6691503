#!/usr/bin/python3
"""Walk: the settings pages of a new demo site, as its administrator uses them. In "系统设置": the
capture hot key set to F5 ("采集设置"), 3 pictures per patient, the calling screen pointed at a fake
calling server (scopedesk-fakepeer) with "系统启动时自动连接叫号屏", "显示登记列表按钮" switched off, and
the fee-control password (the new site's 739) verified and changed. Then a registration and a still
taken with F5 while another program's window has the focus; after a restart the strip takes three
stills and refuses the fourth.
Usage (from the worktree, after the build):
    /usr/bin/python3 tools/walks/walk_settingspages.py [build] [work folder]
The work folder (default /tmp/walk-settingspages) gets the site, the service root and the screenshots."""
import os, re, subprocess, sys, time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import walklib as w  # noqa: E402

build, base, site, root, shots, svc = w.setup("/tmp/walk-settingspages")
check = w.Checks()
CALLING = w.PORT + 1
NEW_FEE_PASSWORD = "5182"
ini_file = os.path.join(site, "VQset.ini")


def ini():
    with open(ini_file, encoding="utf-8") as f:
        return f.read()


def on_screen(n):
    try:
        while n is not None:
            if not w.showing(n):
                return False
            if n.getRoleName() == "dialog":
                return True
            n = n.parent
    except Exception:  # noqa: BLE001
        return False
    return True


def visible(r, role, name, root):
    for n in r.s.walk(root):
        try:
            if n.getRoleName() == role and n.name == name and on_screen(n):
                return n
        except Exception:  # noqa: BLE001
            continue
    raise LookupError("no %s %r on screen" % (role, name))


def answer(r, timeout=8, skip=("系统设置", "增加病人资料", "用户登录")):
    """The text of the message box on screen, pressed away with its first button."""
    end = time.time() + timeout
    while time.time() < end:
        for d in r.s.walk(r.app):
            try:
                if d.getRoleName() in ("alert", "dialog") and w.showing(d) and d.name not in skip:
                    text = " ".join(n.name for n in r.s.walk(d) if n.getRoleName() == "label" and n.name)
                    button = next(n for n in r.s.walk(d) if n.getRoleName() == "push button")
                    r.s.press(button)
                    time.sleep(0.8)
                    return text
            except Exception:  # noqa: BLE001
                continue
        time.sleep(0.3)
    return None


def open_page(r, dlg, text):
    item = next(n for n in r.s.walk(dlg) if n.name == text and n.getRoleName() in ("tree item", "table cell"))
    w.click_node(item)
    time.sleep(1.2)


def xdo(r, *args):
    subprocess.run(["xdotool", *args], env=r.s.env, check=False)


def strip_count(r):
    counts = [n for n in r.s.texts(r.app) if n.startswith("当前已采集")]
    m = re.match(r"当前已采集 (\d+) 幅", counts[0]) if counts else None
    return int(m.group(1)) if m else -1


def f5_from_other_window(r, other):
    """F5 with the focus on the other program's window."""
    xdo(r, "windowfocus", "--sync", other)
    xdo(r, "key", "F5")
    time.sleep(1.5)


peer_log = os.path.join(shots, "calling.txt")
os.makedirs(shots, exist_ok=True)
peer = subprocess.Popen([os.path.join(build, "bin", "scopedesk-fakepeer"), str(CALLING)], stdout=open(peer_log, "w"))
xmsg = None
try:
    r = w.Run(build, site, shots)
    try:
        r.login()
        dengji = r.find("push button", "登记列表")
        check("the demo shows 登记列表 on the toolbar", w.showing(dengji))
        w.trigger(r, "系统设置")
        dlg = w.showing_dialog(r, "系统设置")

        # ---- 采集设置: the hot key F5 and 3 pictures per patient ----
        open_page(r, dlg, "采集设置")
        w.click_node(visible(r, "text", "采集图像快捷键", dlg))
        time.sleep(0.5)
        xdo(r, "key", "F5")
        time.sleep(0.5)
        count = visible(r, "spin button", "单病人采集图像数目", dlg)
        try:
            count.queryValue().currentValue = 3
        except Exception:  # noqa: BLE001
            r.s.type_into(count, "3")
        time.sleep(0.5)
        r.shot("01-capture-page-F5-and-3")
        r.s.press(visible(r, "push button", "保存采集图像快捷键", dlg))
        said = answer(r)
        print("hot key:", said)
        check("the hot key is accepted", said and "功能键设置成功" in said)
        r.s.press(visible(r, "push button", "保存单病人采集图像数目", dlg))
        time.sleep(0.8)
        check("[caphotkey] key=116 and [CapCount] count=3 are written",
              re.search(r"^key=116$", ini(), re.M) and re.search(r"^count=3$", ini(), re.M))

        # ---- 登记叫号设置: the calling server ----
        open_page(r, dlg, "登记叫号设置")
        r.s.type_into(visible(r, "text", "叫号屏IP", dlg), "127.0.0.1")
        r.s.type_into(visible(r, "text", "叫号屏端口", dlg), str(CALLING))
        box = visible(r, "check box", "系统启动时自动连接叫号屏", dlg)
        if not box.getState().contains(r.s.pyatspi.STATE_CHECKED):
            w.click_node(box)
        time.sleep(0.5)
        r.shot("02-calling-screen-typed")
        saves = [n for n in r.s.walk(dlg) if n.getRoleName() == "push button" and n.name == "保存" and on_screen(n)]
        r.s.press(saves[0])
        said = answer(r)
        print("calling screen:", said)
        check("the calling screen is saved", said and "保存成功" in said)
        check("[登记] 叫号屏port and 叫号屏启用 are written",
              ("叫号屏port=%d" % CALLING) in ini() and "叫号屏启用=1" in ini())

        # ---- 界面显示: the registration-list button goes at once ----
        open_page(r, dlg, "界面显示")
        # A mouse click, as the operator makes it.
        w.click_node(visible(r, "check box", "显示登记列表按钮", dlg))
        time.sleep(1)
        r.shot("03-display-page-dengji-off")
        check("登记列表 left the toolbar at once", not w.showing(dengji) and "B_ShowDengJiListButton=0" in ini())

        # ---- 其它设置: the fee-control password ----
        open_page(r, dlg, "其它设置")
        fee = visible(r, "check box", "启用防漏费系统功能", dlg)
        check("the fee-control switch starts locked", not fee.getState().contains(r.s.pyatspi.STATE_ENABLED))
        r.s.type_into(visible(r, "password text", "防漏费系统密码", dlg), "739")
        r.s.press(visible(r, "push button", "验证密码(Y)", dlg))
        time.sleep(0.8)
        check("739 unlocks it", fee.getState().contains(r.s.pyatspi.STATE_ENABLED))
        r.s.press(visible(r, "push button", "修改密码(X)", dlg))
        for _ in range(2):
            box = w.showing_dialog(r, "修改密码")
            r.s.type_into(next(n for n in r.s.walk(box) if n.getRoleName() in ("password text", "text")),
                          NEW_FEE_PASSWORD)
            r.shot("04-fee-password-box")
            ok = next(n for n in r.s.walk(box) if n.getRoleName() == "push button" and
                      (n.name or "").startswith(("OK", "确定")))
            r.s.press(ok)
            time.sleep(1)
        said = answer(r)
        print("fee-control password:", said)
        check("the change is confirmed", said and "密码修改成功" in said)
        stored = re.search(r"^LouFeiManPwd=(.*)$", ini(), re.M).group(1)
        check("only a hash is stored", stored.startswith("pbkdf2-sha256$") and NEW_FEE_PASSWORD not in stored)
        r.s.type_into(visible(r, "password text", "防漏费系统密码", dlg), "739")
        r.s.press(visible(r, "push button", "验证密码(Y)", dlg))
        time.sleep(0.8)
        check("the old password no longer unlocks", not fee.getState().contains(r.s.pyatspi.STATE_ENABLED))
        r.s.type_into(visible(r, "password text", "防漏费系统密码", dlg), NEW_FEE_PASSWORD)
        r.s.press(visible(r, "push button", "验证密码(Y)", dlg))
        time.sleep(0.8)
        check("the new one does", fee.getState().contains(r.s.pyatspi.STATE_ENABLED))
        r.shot("05-other-page-unlocked")
        r.s.press(r.find("push button", "退出(X)", dlg) or r.find("push button", "退出(&X)", dlg))
        time.sleep(1)

        # ---- the calling server connects within the reconnect timer's 5 s ----
        end = time.time() + 15
        while time.time() < end and "已联接到叫号屏" not in r.s.texts(r.app):
            time.sleep(0.5)
        r.shot("06-calling-server-connected")
        check("the status bar says 已联接到叫号屏", "已联接到叫号屏" in r.s.texts(r.app))

        # ---- F5 while another program has the focus ----
        print("registering", flush=True)
        w.register(r, "赵热键", 52)
        xmsg = subprocess.Popen(["xmessage", "-geometry", "+1300+700", "other program"], env=r.s.env)
        time.sleep(2)
        other = subprocess.run(["xdotool", "search", "--class", "xmessage"], env=r.s.env,
                               capture_output=True, text=True, timeout=20).stdout.split()[-1]
        print("other window", other, flush=True)
        f5_from_other_window(r, other)
        focus = subprocess.run(["xdotool", "getwindowfocus"], env=r.s.env, capture_output=True, text=True).stdout.strip()
        time.sleep(2)
        r.shot("07-still-by-F5-from-other-window")
        print("focus on", focus, "other window", other, "strip", strip_count(r))
        check("the other window kept the focus", focus == other)
        check("F5 took one still", strip_count(r) == 1)
        w.save_if_changed(r)
        time.sleep(2)
        print("save:", answer(r, timeout=3))
        r.press("push button", "退出")
        time.sleep(2)
        # "真的要退出吗?" and whatever follows it are answered 是.
        for _ in range(4):
            if r.wait_end(2):
                break
            try:
                r.s.press(w.find_prefix(r, "push button", "是", timeout=3))
            except LookupError:
                pass
            time.sleep(1)
        check("the program ended", r.wait_end())

        # ---- restart: three pictures per patient ----
        r.launch()
        r.login()
        w.register(r, "钱三幅", 40)
        for _ in range(3):
            f5_from_other_window(r, other)
        check("three stills", strip_count(r) == 3)
        f5_from_other_window(r, other)
        time.sleep(1)
        r.shot("08-fourth-refused")
        said = answer(r, timeout=5)
        print("fourth still:", said, "strip", strip_count(r))
        check("the fourth is refused with 图像采集已满", said and "图像采集已满" in said and strip_count(r) == 3)
    finally:
        r.close(wait=False)
finally:
    if xmsg:
        w.stop(xmsg)
    w.stop(peer)
    w.stop(svc)
with open(peer_log, encoding="utf-8", errors="replace") as f:
    print("calling server saw:", f.read()[:300])
sys.exit(0 if check.ok else 1)
