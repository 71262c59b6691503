#!/usr/bin/python3
"""Walk: with an examination open, press every menu item, toolbar button and tab of the main window,
close whatever each opens, and report each control that crashed the program, opened a window that
would not close, or neither acted nor spoke (nothing in the accessibility tree changed).
Usage (from the worktree, after tools/build):
    /usr/bin/python3 tools/walks/walk_controls.py [build] [work folder]
The work folder (default /tmp/walk-controls) gets the site, the service root and the screenshots."""
import os, sys, time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import walklib as w  # noqa: E402

# Controls that end the session or hide the controls that follow; each is pressed by its own walk.
SKIP = {"退出", "退出(&X)", "重新注册工作站到服务器", "隐藏菜单和工具栏", "取得修改病例权限"}
# Buttons that close what a control opened, tried in this order.
CLOSERS = ("取消", "关闭", "退出", "返回", "否", "确定", "OK", "Cancel", "Close")
SETTLE = float(os.environ.get("WALK_SETTLE", "1.2"))


def top_windows(r):
    out = []
    for i in range(r.app.childCount):
        try:
            c = r.app.getChildAtIndex(i)
            if c.getState().contains(__import__("pyatspi").STATE_SHOWING):
                out.append((c.getRoleName(), c.name or "", c))
        except Exception:
            continue
    return out


def snapshot(r):
    """What the operator can see, as the accessibility tree tells it: every showing node's role,
    name, text and checked/enabled state."""
    import pyatspi
    seen = []
    for n in r.s.walk(r.app):
        try:
            st = n.getState()
            if not st.contains(pyatspi.STATE_SHOWING):
                continue
            text = ""
            try:
                t = n.queryText()
                text = t.getText(0, min(t.characterCount, 60))
            except Exception:
                pass
            seen.append((n.getRoleName(), n.name or "", text, st.contains(pyatspi.STATE_CHECKED),
                         st.contains(pyatspi.STATE_ENABLED)))
        except Exception:
            continue
    return seen


def close_new(r, before):
    """Closes every top-level window that was not there before; the names of those that stay."""
    stubborn = []
    for _ in range(4):
        new = [t for t in top_windows(r) if (t[0], t[1]) not in before]
        if not new:
            return []
        for role, name, node in new:
            closed = False
            for caption in CLOSERS:
                try:
                    b = w.find_prefix(r, "push button", caption, root=node, timeout=0.3)
                except LookupError:
                    continue
                r.s.press(b)
                closed = True
                break
            if not closed:
                w.key(9)  # Escape
            time.sleep(SETTLE)
        stubborn = [t[1] or t[0] for t in top_windows(r) if (t[0], t[1]) not in before]
    return stubborn


def controls(r):
    """(kind, caption, node) of every menu item (submenus opened), toolbar button and tab."""
    found = []
    for n in r.s.walk(r.app):
        try:
            role, name = n.getRoleName(), (n.name or "").strip()
        except Exception:
            continue
        if not name:
            continue
        if role in ("menu item", "check menu item", "radio menu item"):
            found.append(("menu", name, n))
        elif role == "page tab":
            found.append(("tab", name, n))
        elif role in ("push button", "toggle button") and n.parent and n.parent.getRoleName() == "tool bar":
            found.append(("toolbar", name, n))
    return found


build, base, site, root, shots, svc = w.setup("/tmp/walk-controls")
check = w.Checks()
results = {"acted": [], "silent": [], "stuck": [], "crash": []}
try:
    r = w.Run(build, site, shots)
    try:
        r.login()
        w.register(r, "李明华", 47)
        r.shot("01-examination-open")
        base_windows = {(t[0], t[1]) for t in top_windows(r)}
        listed = controls(r)
        print("controls found:", len(listed), flush=True)
        done = set()
        for kind, name, node in listed:
            key = (kind, name)
            if key in done or name in SKIP:
                continue
            done.add(key)
            before = snapshot(r)
            try:
                r.s.press(node)
            except Exception as e:  # a node gone with a window that closed
                print("skip %s %r: %s" % (kind, name, e))
                continue
            time.sleep(SETTLE)
            if r.s.proc.poll() is not None:
                results["crash"].append(name)
                r.shot("crash-" + name.replace("/", "_"))
                break
            opened = [t for t in top_windows(r) if (t[0], t[1]) not in base_windows]
            changed = bool(opened) or snapshot(r) != before
            if opened:
                r.shot("opened-%02d" % len(results["acted"]))
                stuck = close_new(r, base_windows)
                if stuck:
                    results["stuck"].append("%s -> %s" % (name, ", ".join(stuck)))
            (results["acted"] if changed else results["silent"]).append("%s:%s" % (kind, name))
            print("%-6s %-8s %s%s" % ("acted" if changed else "SILENT", kind, name,
                                      " (opened %s)" % ", ".join(t[1] or t[0] for t in opened) if opened else ""),
                  flush=True)
        r.shot("99-after-all")
    finally:
        r.close(wait=False)
finally:
    w.stop(svc)

for k in ("acted", "silent", "stuck", "crash"):
    print("%s (%d): %s" % (k, len(results[k]), "; ".join(results[k])))
check("no control crashed the program", not results["crash"])
check("every window a control opened could be closed", not results["stuck"])
check("every control acted or spoke", not results["silent"])
sys.exit(0 if check.ok else 1)
