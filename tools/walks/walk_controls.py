#!/usr/bin/python3
"""Walk: with an examination open, press every menu item, toolbar button and tab of the main window,
close whatever each opens, and report each control that crashed the program, opened a window that
would not close, or neither acted nor spoke (no window opened, and the program told the
accessibility bus of no change: no text, name, check mark or shown control changed).
Usage (from the worktree, after tools/build):
    /usr/bin/python3 tools/walks/walk_controls.py [build] [work folder]
The work folder (default /tmp/walk-controls) gets the site, the service root and the screenshots."""
import os, sys, time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import walklib as w  # noqa: E402

# Controls that end the session or hide the controls that follow; each is pressed by its own walk.
SKIP = {"退出", "退出(&X)", "重新注册工作站到服务器", "隐藏菜单和工具栏"}
# Buttons that close what a control opened, tried in this order.
CLOSERS = ("取消", "关闭", "退出", "返回", "否", "确定", "OK", "Cancel", "Close")
# Windows without a close button of their own: the main window's control that closes them.
CLOSED_BY = {"已采集到的图像放大": "放大显示已采集到的图片", "扩展副屏": "扩展副屏"}
# Controls that switch a view on and off: pressed a second time, which must switch it back.
TOGGLES = {"全窗口文本编辑", "全窗口显示视频", "标准工具栏", "标准状态栏", "冻结", "查看已采集图像(全部)",
           "关闭词条点选功能", "全屏"}
WAIT = float(os.environ.get("WALK_WAIT", "3"))  # the longest wait for an answer to a press
# Roles whose children are data, not controls: not walked.
DATA_ROLES = {"table", "tree table", "tree", "list", "combo box", "text", "paragraph", "document text"}


def pruned(node):
    """The nodes below node, without descending into data views."""
    stack = [node]
    while stack:
        n = stack.pop()
        if n is None:
            continue
        yield n
        try:
            if n is not node and n.getRoleName() in DATA_ROLES:
                continue
            stack.extend(n.getChildAtIndex(i) for i in range(n.childCount - 1, -1, -1))
        except Exception:
            continue


def top_windows(r):
    import pyatspi
    out = []
    for i in range(r.app.childCount):
        try:
            c = r.app.getChildAtIndex(i)
            if c.getState().contains(pyatspi.STATE_SHOWING):
                out.append((c.getRoleName(), c.name or "", c))
        except Exception:
            continue
    return out


def new_windows(r, base):
    """The windows showing now that were not among base (the windows of the start, as nodes: the
    main window keeps its node when a new examination type renames it)."""
    return [t for t in top_windows(r) if not any(t[2] == node or (t[0], t[1]) == key for node, key in base)]


class Events:
    """What the program tells the accessibility bus: names and texts that change, controls that show
    or hide, windows that open. Collected between presses; the program is quiet while nothing is
    pressed (the live video paints without telling)."""
    TYPES = ("object:state-changed", "object:property-change:accessible-name", "object:text-changed",
             "object:children-changed", "window")

    def __init__(self):
        import pyatspi
        from gi.repository import GLib
        self.ctx = GLib.MainContext.default()
        self.seen = []
        pyatspi.Registry.registerEventListener(self._on, *self.TYPES)

    def _on(self, e):
        self.seen.append(e.type)

    def pump(self, seconds=0.0):
        end = time.time() + seconds
        while True:
            while self.ctx.pending():
                self.ctx.iteration(False)
            if time.time() >= end:
                return
            time.sleep(0.05)

    def clear(self):
        self.pump()
        self.seen = []


def own_state(node):
    """The pressed control's own name and its check mark or selection (a radio item that becomes
    the chosen one, a tab that becomes the shown one)."""
    import pyatspi
    try:
        st = node.getState()
        return node.name, st.contains(pyatspi.STATE_CHECKED) or st.contains(pyatspi.STATE_SELECTED)
    except Exception:
        return None


def press(r, node):
    try:
        r.s.press(node)
        return True
    except Exception as e:  # a node gone with a window that closed, or a reply that timed out
        return "reply" in str(e) or "imeout" in str(e)


def wait_answer(r, events, base, node, before):
    """Waits until the program answers the press: a window opens, it tells of a change, or the
    control's own name or check mark changes. (opened windows, answered, crashed)"""
    end = time.time() + WAIT
    while True:
        events.pump(0.1)
        if r.s.proc.poll() is not None:
            return [], False, True
        opened = new_windows(r, base)
        if opened or events.seen or own_state(node) != before:
            events.pump(0.4)  # the rest of the answer
            return new_windows(r, base), True, False
        if time.time() > end:
            return [], False, False


def close_window(r, node, name, controls_by_name, escape=False):
    """One try at closing a window: its close button, its own quit item, the main window's control
    that closes it, or Escape (also when asked: a window whose "确定" belongs to one of its fields)."""
    if escape:
        w.key(9)
        return True
    if name in CLOSED_BY and CLOSED_BY[name] in controls_by_name:
        return press(r, controls_by_name[CLOSED_BY[name]])
    buttons, items = {}, {}
    for n in pruned(node):
        try:
            role, text = n.getRoleName(), (n.name or "")
        except Exception:
            continue
        if role == "push button":
            # The caption itself, or with its accelerator ("取消(C)"); not "关闭预览".
            for c in CLOSERS:
                if (text == c or text.startswith(c + "(")) and c not in buttons:
                    buttons[c] = n
        elif role == "menu item" and text in ("退出", "关闭"):
            items[text] = n
    for c in CLOSERS:
        if c in buttons:
            return press(r, buttons[c])
    for n in items.values():
        return press(r, n)
    w.key(9)  # Escape
    return True


def close_new(r, base, controls_by_name):
    """Closes every window that was not there before; the names of those that stay."""
    tried = set()
    for _ in range(5):
        new = new_windows(r, base)
        if not new:
            return []
        role, name, node = new[-1]
        # A window still there after its button was pressed is asked with Escape next.
        close_window(r, node, name, controls_by_name, escape=name in tried)
        tried.add(name)
        end = time.time() + 3
        while time.time() < end and any(t[2] == node for t in new_windows(r, base)):
            time.sleep(0.15)
    return [t[1] or t[0] for t in new_windows(r, base)]


def controls(r):
    """(kind, caption, node) of every menu item (submenus included), toolbar button and tab of the
    main window."""
    found = []
    r.menus = []
    for n in pruned(r.main):
        try:
            role, name = n.getRoleName(), (n.name or "").strip()
        except Exception:
            continue
        if not name:
            continue
        if role in ("menu item", "check menu item", "radio menu item"):
            # A menu bar's entries and submenu titles hold items; the items are the controls.
            try:
                if n.parent.getRoleName() == "menu bar" or n.childCount > 0:
                    r.menus.append(n)
                    continue
            except Exception:
                continue
            found.append(("menu", name, n))
        elif role == "page tab":
            found.append(("tab", name, n))
        elif role in ("push button", "toggle button") and n.parent and n.parent.getRoleName() == "tool bar":
            found.append(("toolbar", name, n))
    # Tabs last: they change what the window shows below the bars.
    return [c for c in found if c[0] != "tab"] + [c for c in found if c[0] == "tab"]


def caption(node):
    try:
        return (node.name or "").strip()
    except Exception:
        return ""


def availability(node, kind):
    """"ok", "hidden" (a toolbar button the site's settings hide) or "greyed"."""
    import pyatspi
    try:
        st = node.getState()
    except Exception:
        return "gone"
    if st.contains(pyatspi.STATE_DEFUNCT):
        return "gone"
    # The items of a closed menu are never visible; a toolbar's buttons are, unless hidden.
    if kind == "toolbar" and not st.contains(pyatspi.STATE_VISIBLE):
        return "hidden"
    return "ok" if st.contains(pyatspi.STATE_ENABLED) else "greyed"


build, base_dir, site, root, shots, svc = w.setup("/tmp/walk-controls")
check = w.Checks()
results = {"acted": [], "silent": [], "stuck": [], "crash": [], "toggle": [], "off": []}
started = time.time()
try:
    r = w.Run(build, site, shots)
    try:
        r.login()
        w.register(r, "李明华", 47)
        r.main = r.find("frame", contains="-----")
        r.shot("01-examination-open")
        base = [(t[2], (t[0], t[1])) for t in top_windows(r)]
        listed = controls(r)
        by_name = {}
        for kind, name, node in listed:
            by_name.setdefault(name, node)
        print("controls found:", len(listed), "in %.0f s" % (time.time() - started), flush=True)

        # The menu's "保存病人" and the toolbar's are one action with one state.
        menu_save = next(n for k, name, n in listed if k == "menu" and name == "保存病人")
        bar_save = next(n for k, name, n in listed if k == "toolbar" and name == "保存病人")
        states = [(w.enabled(menu_save), w.enabled(bar_save))]
        r.s.type_into(w.field_after(r, "内镜所见:"), "胃窦黏膜充血。")
        time.sleep(0.5)
        states.append((w.enabled(menu_save), w.enabled(bar_save)))
        press(r, menu_save)
        end = time.time() + WAIT
        while time.time() < end and w.enabled(bar_save):
            time.sleep(0.1)
        states.append((w.enabled(menu_save), w.enabled(bar_save)))
        print("保存病人 (menu, toolbar) at the start, after typing, after the menu's save:", states)
        check("the menu's 保存病人 and the toolbar's share their state", all(a == b for a, b in states))
        check("typing the findings enables 保存病人, the menu's save turns both off",
              states[1:] == [(True, True), (False, False)])

        events = Events()
        selected_tabs = []
        import pyatspi
        for kind, name, node in listed:
            try:
                if kind == "tab" and node.getState().contains(pyatspi.STATE_SELECTED):
                    selected_tabs.append(node)
            except Exception:
                pass
        # A menu built again (the examination types) can leave its old items in the tree: of the
        # controls with one caption the first usable one is pressed.
        usable = {}
        for kind, name, node in listed:
            if availability(node, kind) == "ok":
                usable.setdefault((kind, name), node)
        done = set()
        for kind, name, node in listed:
            if (kind, name) in done or name in SKIP:
                continue
            done.add((kind, name))
            node = usable.get((kind, name), node)
            state = availability(node, kind)
            if state == "gone" and kind == "menu":
                # Items of a menu made again after the listing: looked up in the menus once more.
                for menu in r.menus:
                    fresh = [n for n in pruned(menu) if caption(n) == name and availability(n, kind) == "ok"]
                    if fresh:
                        node, state = fresh[0], "ok"
                        break
            if state != "ok":
                results["off"].append("%s:%s (%s)" % (kind, name, state))
                print("%-7s %-8s %s" % (state, kind, name), flush=True)
                continue
            presses = 2 if name in TOGGLES else 1
            for attempt in range(presses):
                before = own_state(node)
                events.clear()
                t0 = time.time()
                if not press(r, node):
                    print("gone    %-8s %s" % (kind, name), flush=True)
                    break
                opened, changed, crashed = wait_answer(r, events, base, node, before)
                if crashed:
                    results["crash"].append(name)
                    break
                label = name + (" (again)" if attempt else "")
                if not changed and before and before[1] and own_state(node) == before and attempt == 0:
                    # The chosen item of its group or the tab shown, chosen again: nothing to change.
                    print("chosen  %-8s %s (already the chosen one)" % (kind, name), flush=True)
                    results["acted"].append("%s:%s (chosen)" % (kind, label))
                    break
                if opened:
                    r.shot("opened-%03d-%s" % (len(results["acted"]), name.replace("/", "_")))
                    stuck = close_new(r, base, by_name)
                    if stuck:
                        results["stuck"].append("%s -> %s" % (label, ", ".join(stuck)))
                        r.shot("stuck-%s" % name.replace("/", "_"))
                (results["acted"] if changed else results["silent"]).append("%s:%s" % (kind, label))
                if attempt and not changed:
                    results["toggle"].append(name)
                print("%-7s %-8s %s%s  %.1f s" % ("acted" if changed else "SILENT", kind, label,
                                                  " (opened %s)" % ", ".join(t[1] or t[0] for t in opened)
                                                  if opened else "", time.time() - t0), flush=True)
            if results["crash"]:
                r.shot("crash-" + name.replace("/", "_"))
                break
        for tab in selected_tabs:
            press(r, tab)
        time.sleep(0.5)
        r.shot("99-after-all")
        check("the program still runs", r.s.proc.poll() is None)
    finally:
        r.close(wait=False)
finally:
    w.stop(svc)

print("walk took %.0f s" % (time.time() - started))
for k in ("acted", "off", "silent", "stuck", "crash", "toggle"):
    print("%s (%d): %s" % (k, len(results[k]), "; ".join(results[k])))
check("no control crashed the program", not results["crash"])
check("every window a control opened could be closed", not results["stuck"])
check("every control acted or spoke", not results["silent"])
check("every view switched on switches off again", not results["toggle"])
sys.exit(0 if check.ok else 1)
