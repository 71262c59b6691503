#!/usr/bin/python3
"""Walk: the workstation on small screens without a window manager (1366x768 and 1280x1024 unless
other sizes are given). On each: the login, the main window with its status bar, the record's fields
with no examination in hand (drawn read-only, as they behave), the patient form with "确定", the
cell counter of a 骨髓检查 examination with its "关闭", and the windows the operator opens beside the
main window ("系统设置", "已检列表", "打印预览", "图片打印", "编辑模板", "检查记录") lie wholly on the
screen. Screenshots of each step are in the work folder (below a folder per screen size when
several are walked).
Usage (from the worktree, after the build):
    /usr/bin/python3 tools/walks/walk_small_screens.py [build] [work folder] [WIDTHxHEIGHT ...]"""
import os, subprocess, sys, time

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import walklib as w  # noqa: E402

sizes = sys.argv[3:] or ["1366x768", "1280x1024"]
if len(sizes) > 1:
    # The accessibility driver binds to one bus per process: one process per screen, each on a
    # site of its own below the work folder.
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    base = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else "/tmp/walk-small-screens")
    failed = [size for size in sizes
              if subprocess.run([sys.executable, os.path.abspath(__file__), build, os.path.join(base, size), size]).returncode]
    print("all ok" if not failed else "SOME CHECKS FAILED on " + " ".join(failed))
    sys.exit(1 if failed else 0)

build, base, site, root, shots, svc = w.setup("/tmp/walk-small-screens")
check = w.Checks()


def extents(node):
    e = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return e.x, e.y, e.width, e.height


def on_screen(what, node, width, height):
    x, y, cx, cy = extents(node)
    return check("%s lies on the %dx%d screen (%d,%d %dx%d)" % (what, width, height, x, y, cx, cy),
                 x >= 0 and y >= 0 and x + cx <= width and y + cy <= height)


def showing_window(run, role, name, timeout=15):
    end = time.time() + timeout
    while time.time() < end:
        for n in run.s.walk(run.app):
            try:
                if n.getRoleName() == role and n.name == name and w.showing(n):
                    return n
            except Exception:  # noqa: BLE001
                continue
        time.sleep(0.3)
    return None


def windows_showing(run):
    """The program's top-level windows on screen, the main window apart."""
    out = []
    for i in range(run.app.childCount):
        n = run.app.getChildAtIndex(i)
        try:
            if n is not None and w.showing(n) and "-----" not in (n.name or ""):
                out.append(n)
        except Exception:  # noqa: BLE001
            continue
    return out


def beside(run, what, open_it, shot, width, height):
    """What open_it opens beside the main window lies on the screen; Escape closes it again (and
    whatever it opened, a message box included)."""
    open_it()
    end = time.time() + 20
    shown = []
    while time.time() < end and not shown:
        shown = windows_showing(run)
        time.sleep(0.5)
    if not check("%s opens a window" % what, shown):
        return
    time.sleep(1)
    run.shot(shot)
    for win in shown:
        on_screen("%s: %r" % (what, win.name), win, width, height)
    for _ in range(4):
        left = windows_showing(run)
        if not left:
            break
        w.click_node(left[-1])
        w.key(9)  # Escape
        time.sleep(1.5)
    check("%s is closed by Escape" % what, not windows_showing(run))


def button(run, caption):
    return lambda: run.press("push button", caption)


def menu_item(run, caption):
    return lambda: run.s.press(w.find_prefix(run, "menu item", caption))


# The record's fields outside the editing switch, and the memos: without an examination in hand
# they take no text.
LOOSE_FIELDS = ["劳保号", "住院号", "体检号", "HIS号", "RIS号", "申请单号"]


def field_states(run, label):
    node = w.field_after(run, label)
    states = {pyatspi.stateToString(s) for s in node.getState().getStates()}
    return node, states


try:
    for size in sizes:
        width, height = (int(v) for v in size.split("x"))
        out = shots
        r = w.Run(build, site, out, screen=size)
        try:
            login = r.find("dialog", "用户登录", timeout=40)
            time.sleep(1)
            r.shot("00-login")
            on_screen("the login", login, width, height)
            r.login()
            frame = r.find("frame", contains="-----")
            r.shot("01-main")
            on_screen("the main window", frame, width, height)
            bar = r.find("status bar")
            on_screen("its status bar", bar, width, height)

            # No examination in hand: the fields that take nothing look so.
            for label in LOOSE_FIELDS:
                node, states = field_states(r, label + ":")
                check("%s is read-only with no examination in hand" % label, "read only" in states)
            for memo in ("内镜所见:", "镜下诊断:"):
                node, states = field_states(r, memo)
                check("%s is read-only with no examination in hand" % memo, "read only" in states)

            # The patient form, "确定" included.
            r.press("push button", "新病人")
            form = showing_window(r, "dialog", "增加病人资料")
            time.sleep(1)
            r.shot("02-patient-form")
            if check("the patient form shows", form is not None):
                on_screen("the patient form", form, width, height)
                on_screen("its 确定", r.find("push button", "确定", form), width, height)
                on_screen("its 取消", r.find("push button", "取消", form), width, height)
                r.press("push button", "取消", form)
                time.sleep(1.5)
                w.close_message(r)

            w.register(r, "周丽", 45)
            for label in LOOSE_FIELDS:
                node, states = field_states(r, label + ":")
                check("%s takes text with the examination in hand" % label, "read only" not in states)
            r.shot("03-in-hand")
            # The print tiles, which scroll in the record's half of a low window.
            w.click_node(r.find("page tab", "检查图片"))
            time.sleep(1)
            r.shot("03-print-tiles")
            on_screen("打印图片1", r.find(None, "打印图片1"), width, height)
            w.click_node(r.find("page tab", "病人信息"))
            time.sleep(0.5)

            # The cell counter and its close control.
            w.menu(r, "检查设置", "骨髓检查")
            time.sleep(2)
            w.close_message(r)
            w.menu(r, "文件", "骨髓细包分析计数")
            counter = showing_window(r, "dialog", "骨髓细包分析计数", timeout=20)
            time.sleep(1)
            r.shot("04-cell-counter")
            if check("the cell counter shows", counter is not None):
                on_screen("the cell counter", counter, width, height)
                close = r.find("push button", "关闭", counter)
                on_screen("its 关闭", close, width, height)
                r.s.press(close)
                time.sleep(1.5)
                check("关闭 closes the cell counter", not w.showing(counter))
            r.shot("05-counter-closed")
            w.menu(r, "检查设置", "胃镜")
            w.close_message(r)

            for n, (what, opener) in enumerate([
                    ("打印预览", button(r, "打印预览")),
                    ("系统设置", lambda: w.trigger(r, "系统设置")),
                    ("已检列表", menu_item(r, "已检列表")),
                    ("图片打印", menu_item(r, "图片打印")),
                    ("编辑模板", lambda: w.trigger(r, "编辑模板")),
                    ("视频设置", button(r, "视频设置")),
                    ("动态录像", button(r, "动态录像")),
                    ("登记列表", button(r, "登记列表")),
                    ("典型模板", button(r, "典型模板")),
                    ("词条模板", button(r, "词条模板")),
                    ("病理申请单", button(r, "病理申请单")),
                    ("标本", button(r, "标本")),
                    ("后台采集", lambda: w.trigger(r, "后台采集")),
                    ("视频裁剪", lambda: w.trigger(r, "视频裁剪")),
                    ("更改检查号", lambda: w.trigger(r, "更改检查号")),
                    ("关于", menu_item(r, "关于")),
                    ("查看日志", menu_item(r, "查看日志"))]):
                beside(r, what, opener, "%02d-%s" % (n + 6, what), width, height)
            r.press("push button", "退出")
            time.sleep(1)
            w.key(36)
            r.wait_end(20)
        finally:
            r.close()
finally:
    w.stop(svc)
print("all ok" if check.ok else "SOME CHECKS FAILED")
sys.exit(0 if check.ok else 1)
