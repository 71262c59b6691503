#!/usr/bin/python3
"""Shared steps of the walks through the workstation under Xvfb: lay out a demo site with the file
service beside it, start the program with a private runtime folder (the single-copy lock and the
configuration folder live there), log in, dump what the accessibility tree shows, and stop
everything again.
The a11y driver's folder is given by SCOPEDESK_A11Y (default /work/shared/tools)."""
import os, shutil, signal, sqlite3, subprocess, sys, tempfile, time
import xml.etree.ElementTree as ET

sys.path.insert(0, os.environ.get("SCOPEDESK_A11Y", "/work/shared/tools"))
from a11y import Session  # noqa: E402

# A port of the walks' own, so that a demo elsewhere on this machine keeps its service.
PORT = int(os.environ.get("SCOPEDESK_WALK_PORT", "18418"))


def free_port():
    """A port nothing on this machine listens on now (for a PostgreSQL cluster of a walk's own)."""
    import random, socket
    for _ in range(200):
        port = random.randint(56001, 64000)
        with socket.socket() as s:
            try:
                s.bind(("127.0.0.1", port))
                return port
            except OSError:
                continue
    raise RuntimeError("no free port")


class PgCluster:
    """A PostgreSQL cluster of a walk's own (tools/pg-cluster) on a free port; the server runs as
    its own user, so its folder is in /tmp, not below a folder only we may enter."""

    def __init__(self, name):
        self.port = free_port()
        self.folder = "/tmp/%s-pg-%d" % (name, self.port)
        shutil.rmtree(self.folder, ignore_errors=True)
        self.tool = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "pg-cluster")

    def site_argument(self, dbname="sdwalk"):
        """lay_out_site's extra arguments for a site on this cluster."""
        return ["--pg", "127.0.0.1:%d:postgres:%s" % (self.port, dbname)]

    def __call__(self, cmd):
        """start or stop."""
        subprocess.run([self.tool, cmd, self.folder, str(self.port)], check=True, stdout=subprocess.DEVNULL)

    def psql(self, sql, dbname="sdwalk"):
        """The first column of the answer, as text (one line a row)."""
        out = subprocess.run(["psql", "-h", "127.0.0.1", "-p", str(self.port), "-U", "postgres", "-d", dbname,
                              "-Atc", sql], capture_output=True, text=True, check=True)
        return out.stdout.strip()

    def remove(self):
        shutil.rmtree(self.folder, ignore_errors=True)


def lay_out_site(build, base, extra=()):
    """A fresh demo site in base/site and its service root in base/service (the demo site types the
    name at registration: its new-patient inputs are open); extra are further arguments of the site
    tool (--pg host:port:user:dbname for a PostgreSQL site)."""
    if os.path.exists(base):
        shutil.rmtree(base)
    os.makedirs(base)
    site, root = os.path.join(base, "site"), os.path.join(base, "service")
    subprocess.run([os.path.join(build, "bin", "scopedesk-site"), "--demo", "--password", "demo",
                    "--service-root", root] + list(extra) + [site], check=True, stdout=subprocess.DEVNULL)
    app_ini = os.path.join(site, "Ferrylink", "conf", "app.ini")
    with open(app_ini, encoding="utf-8") as f:
        text = f.read()
    with open(app_ini, "w", encoding="utf-8") as f:
        f.write(text.replace("127.0.0.1:18123", "127.0.0.1:%d" % PORT))
    return site, root


def start_service(build, site, root):
    os.makedirs(os.path.join(site, "log"), exist_ok=True)
    log = open(os.path.join(site, "log", "fileservice.log"), "ab")
    p = subprocess.Popen([os.path.join(build, "bin", "scopedesk-fileservice"), "--listen", "127.0.0.1",
                          "--port", str(PORT), "--root", root], stdout=log, stderr=log)
    time.sleep(0.4)
    if p.poll() is not None:
        raise RuntimeError("the file service did not start")
    return p


def service_log(site):
    """What the file service of the walk logged (one line per request)."""
    with open(os.path.join(site, "log", "fileservice.log"), encoding="utf-8") as f:
        return f.read()


def stop(p):
    if p and p.poll() is None:
        p.send_signal(signal.SIGTERM)
        try:
            p.wait(10)
        except subprocess.TimeoutExpired:
            p.kill()


class SizedSession(Session):
    """A session whose Xvfb screen has the given size ("1366x768"); the driver's own session always
    starts a screen of 1920x1080. Like that one, without a window manager."""

    def __init__(self, size):
        r, wfd = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(wfd), "-screen", "0", size + "x24"],
                                     pass_fds=(wfd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(wfd)
        disp = os.read(r, 16).decode().strip()
        os.close(r)
        self.env = dict(os.environ, DISPLAY=":" + disp, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                        QT_ACCESSIBILITY="1", NO_AT_BRIDGE="0")
        self.env.pop("QT_QPA_PLATFORM", None)
        out = subprocess.run(["dbus-launch", "--sh-syntax"], env=self.env, capture_output=True, text=True).stdout
        for part in out.replace("\n", "").split(";"):
            if "=" in part and not part.strip().startswith("export"):
                k, v = part.strip().split("=", 1)
                self.env[k] = v.strip("'")
        self.dbus_pid = int(self.env.get("DBUS_SESSION_BUS_PID", "0"))
        os.environ.update({k: self.env[k] for k in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS")})
        self.bus = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"], env=self.env,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(1.5)
        import pyatspi
        self.pyatspi = pyatspi
        self.proc = None


def new_session(tries=5, screen=None):
    """An a11y session whose Xvfb is up; a display number raced for by another Xvfb starting at the
    same moment makes ours end at once, so try again. screen: its size ("1366x768"), else the
    driver's 1920x1080."""
    for _ in range(tries):
        s = SizedSession(screen) if screen else Session()
        time.sleep(0.5)
        if s.xvfb.poll() is None and os.path.exists("/tmp/.X11-unix/X" + s.env["DISPLAY"].lstrip(":")):
            return s
        s.close()
    raise RuntimeError("Xvfb did not stay up")


class Run:
    """One start of the workstation in its own session."""

    def __init__(self, build, site, out, program="scopedesk", file_limit_blocks=None, env=None, screen=None):
        self.out, self.program = out, program
        # Further environment of the program only (a faked clock, say); the session keeps its own.
        self.extra_env = dict(env or {})
        # A file-size limit (ulimit -f, in blocks of 512 bytes) for the program; None: none.
        self.file_limit_blocks = file_limit_blocks
        os.makedirs(out, exist_ok=True)
        self.runtime = tempfile.mkdtemp(prefix="sd-walk-rt-")
        os.chmod(self.runtime, 0o700)
        # The user's configuration folder too (the registration hand-over store lives there).
        self.config = os.path.join(self.runtime, "config")
        self.s = new_session(screen=screen)
        try:
            self._start(build, site, out)
        except Exception:
            self.close(wait=False)
            raise

    def _start(self, build, site, out):
        self.build, self.site = build, site
        self.launch()

    def launch(self):
        """Starts the program (again) in this session; the accessibility bus stays, since the
        driver binds to one bus per process."""
        build, site, out = self.build, self.site, self.out
        # The program's own output goes to a log beside the screenshots.
        self.log = os.path.join(out, "scopedesk-%d.log" % time.time_ns())
        limit = "ulimit -f %d; " % self.file_limit_blocks if self.file_limit_blocks else ""
        env = {"SCOPEDESK_HOME": site, "LANG": "zh_CN.UTF-8", "XDG_RUNTIME_DIR": self.runtime,
               "XDG_CONFIG_HOME": self.config}
        env.update(self.extra_env)
        self.s.start(["sh", "-c", limit + 'exec "$0" >"$1" 2>&1', os.path.join(build, "bin", self.program), self.log],
                     env)
        try:
            self.app = self.s.app("scopedesk", 60)
        except TimeoutError:
            with open(self.log, encoding="utf-8", errors="replace") as f:
                print("the program did not show up; Xvfb %s; its output:\n%s" % (
                    "running" if self.s.xvfb.poll() is None else "ended", f.read()))
            raise

    def shot(self, name):
        path = os.path.join(self.out, name + ".png")
        self.s.screenshot(path)
        print("screenshot", path)
        return path

    def login(self):
        dlg = self.s.find(self.app, "dialog", "用户登录", timeout=40)
        self.s.type_into(self.s.find(dlg, "password text"), "demo")
        self.s.press(self.s.find(dlg, "push button", "验证"))
        time.sleep(4)
        # The first showing ends with the room in the window's caption; a loaded machine needs longer.
        self.s.find(self.app, "frame", contains="-----", timeout=40)
        time.sleep(0.5)

    def find(self, role=None, name=None, root=None, **kw):
        n = self.s.find(root or self.app, role, name, **kw)
        if n is None:
            raise LookupError("no %s %r" % (role, name))
        return n

    def press(self, role, name, root=None, **kw):
        self.s.press(self.find(role, name, root, **kw))

    def dump(self, path=None, root=None):
        """Role, name and text of every node, indented, for finding controls by hand."""
        lines = []

        def rec(n, depth):
            try:
                role, name = n.getRoleName(), n.name or ""
                text = ""
                try:
                    t = n.queryText()
                    text = t.getText(0, min(t.characterCount, 80))
                except Exception:
                    pass
                lines.append("  " * depth + "%s %r %r" % (role, name, text))
                for i in range(n.childCount):
                    rec(n.getChildAtIndex(i), depth + 1)
            except Exception:
                pass

        rec(root or self.app, 0)
        if path:
            with open(path, "w", encoding="utf-8") as f:
                f.write("\n".join(lines))
        return lines

    def text_of(self, node):
        t = node.queryText()
        return t.getText(0, t.characterCount)

    def wait_end(self, timeout=20):
        """True when the program ended by itself within the time."""
        try:
            self.s.proc.wait(timeout)
            return True
        except subprocess.TimeoutExpired:
            return False

    def close(self, wait=True):
        """Ends the program as the operator does (the window's close), then the session."""
        p = self.s.proc
        if wait and p and p.poll() is None:
            try:
                p.wait(15)
            except subprocess.TimeoutExpired:
                pass
        # The bus launcher's own bus daemon outlives it: end it by its id.
        kids = []
        if self.s.bus:
            try:
                with open("/proc/%d/task/%d/children" % (self.s.bus.pid, self.s.bus.pid)) as f:
                    kids = [int(k) for k in f.read().split()]
            except OSError:
                pass
        self.s.close()
        for k in kids:
            try:
                os.kill(k, signal.SIGTERM)
            except OSError:
                pass
        shutil.rmtree(self.runtime, ignore_errors=True)


# pyatspi is imported only once a session has set the display and the bus.
def click(x, y, button=1):
    import pyatspi
    pyatspi.Registry.generateMouseEvent(x, y, "b%dc" % button)


def key(code):
    import pyatspi
    pyatspi.Registry.generateKeyboardEvent(code, None, pyatspi.KEY_PRESSRELEASE)


def centre(node):
    import pyatspi
    e = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return e.x + e.width // 2, e.y + e.height // 2


def click_node(node, button=1, double=False):
    import pyatspi
    x, y = centre(node)
    pyatspi.Registry.generateMouseEvent(x, y, "b%d%s" % (button, "d" if double else "c"))


def field_after(run, label, root=None):
    """The control laid out right after a caption (a label and its field share one parent)."""
    lab = run.find("label", label, root)
    parent = lab.parent
    for i in range(parent.childCount):
        if parent.getChildAtIndex(i) == lab:
            return parent.getChildAtIndex(i + 1)
    raise LookupError("nothing after " + label)


def enabled(node):
    import pyatspi
    return node.getState().contains(pyatspi.STATE_ENABLED)


def save_if_changed(r):
    """Presses "保存病人" when something is there to save (the action is greyed until a field, a
    marker or a print tile changed); true when it pressed."""
    button = r.find("push button", "保存病人")
    if not enabled(button):
        return False
    r.s.press(button)
    return True


def find_prefix(run, role, prefix, root=None, timeout=10):
    """A control whose name starts with the text (message box buttons carry their accelerator)."""
    end = time.time() + timeout
    while time.time() < end:
        for n in run.s.walk(root or run.app):
            try:
                if n.getRoleName() == role and (n.name or "").startswith(prefix):
                    return n
            except Exception:
                continue
        time.sleep(0.3)
    raise LookupError("no %s starting with %r" % (role, prefix))


def register(run, name, age=None, exam_type=None):
    """"新病人", the examination type (when given), the name (and age) typed, "确定"."""
    run.press("push button", "新病人")
    dlg = run.find("dialog", "增加病人资料")
    if exam_type:
        run.s.type_into(run.find("text", None, field_after(run, "检查类型*", dlg)), exam_type)
        time.sleep(0.5)
    run.s.type_into(run.find("text", "姓名", dlg), name)
    if age is not None:
        run.s.type_into(run.find("text", "年龄", dlg), str(age))
    run.press("push button", "确定", dlg)
    time.sleep(3)


def files_below(folder):
    out = []
    for d, _, fs in os.walk(folder):
        out += [os.path.relpath(os.path.join(d, f), folder) for f in fs]
    return sorted(out)


class Checks:
    def __init__(self):
        self.ok = True

    def __call__(self, what, cond):
        print(("ok   " if cond else "FAIL ") + what)
        self.ok = self.ok and bool(cond)
        return cond


def drag(x0, y0, x1, y1, steps=12):
    """A left-button drag, in small moves, as a hand would draw."""
    import pyatspi
    reg = pyatspi.Registry
    reg.generateMouseEvent(x0, y0, "abs")
    time.sleep(0.2)
    reg.generateMouseEvent(x0, y0, "b1p")
    time.sleep(0.2)
    for i in range(1, steps + 1):
        reg.generateMouseEvent(x0 + (x1 - x0) * i // steps, y0 + (y1 - y0) * i // steps, "abs")
        time.sleep(0.05)
    reg.generateMouseEvent(x1, y1, "b1r")
    time.sleep(0.4)


def showing(node):
    """Windows made once and kept (hidden) stay in the tree: ask whether it is on screen."""
    import pyatspi
    try:
        return node is not None and node.getState().contains(pyatspi.STATE_SHOWING)
    except Exception:
        return False


def listed(r, name):
    """Whether a table on screen holds the name (the cells of a table on a page behind still count
    as showing, so the table is asked)."""
    for t in r.s.walk(r.app):
        try:
            if t.getRoleName() == "table" and showing(t) and any(
                    c.getRoleName() == "table cell" and c.name == name for c in r.s.walk(t)):
                return True
        except Exception:  # noqa: BLE001
            continue
    return False


def crops_differ(a, b, geometry):
    """The number of pixels that differ between the same region of two screenshots."""
    out = subprocess.run(["compare", "-metric", "AE", "-extract", geometry, a, b, "null:"],
                         capture_output=True, text=True)
    try:
        return int(float(out.stderr.split()[0]))
    except (ValueError, IndexError):
        return -1


def setup(default_base):
    """The command line of every walk ([build] [work folder]), a fresh site and its file service.
    Returns build, base, site, service root, screenshot folder and the service's process."""
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    base = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else default_base)
    site, root = lay_out_site(build, base)
    return build, base, site, root, os.path.join(base, "shots"), start_service(build, site, root)


def insert_template(run, branch, template):
    """A branch of "典型模板", then a template of the list below it (it fills the memos)."""
    click_node(run.find("table cell", branch))
    time.sleep(1.5)
    click_node(run.find("list item", template))
    time.sleep(1.5)


def write_examination(run, name, age):
    """A patient registered, a still captured, the findings and diagnosis from the template
    "慢性浅表性胃炎" and "保存病人"; the screenshot "01-written"."""
    register(run, name, age)
    run.press("push button", "采集图像")
    time.sleep(3)
    insert_template(run, "胃", "慢性浅表性胃炎")
    run.press("push button", "保存病人")
    time.sleep(2)
    run.shot("01-written")


def print_report(run, pdf, shots_before=None):
    """Opens the report preview, prints to the PDF file pdf through the print dialog and waits for
    it; shots_before names the screenshot of the preview (none when empty)."""
    run.press("push button", "打印预览")
    time.sleep(5)
    pv = run.find("dialog", "报告预览")
    if shots_before:
        run.shot(shots_before)
    return fill_print_dialog(run, pv, pdf)


def fill_print_dialog(run, window, pdf):
    """"打印" of a preview window, the PDF file pdf typed into the print dialog; returns the dialog."""
    run.press("push button", "打印", window)
    time.sleep(3)
    dlg = run.find("dialog", "打印")
    run.s.type_into(run.find("text", "输出文件(F)：", dlg), pdf)
    return dlg


def play_recording(r, path):
    """"回放", the recording's double click in the playback list, then "暂停" on its picture."""
    r.press("push button", "回放")
    time.sleep(2)
    click_node(r.find(None, os.path.basename(path), timeout=10), double=True)
    time.sleep(3)
    r.press("push button", "暂停")
    time.sleep(1)


def trigger(r, name):
    """A menu item's action; one that opens a modal dialog answers only when it closes."""
    item = r.find("menu item", name)
    try:
        item.queryAction().doAction(0)
    except Exception as e:  # noqa: BLE001
        if "reply" not in str(e):
            raise
    time.sleep(2)


def menu(run, title, entry):
    """A menu of the menu bar opened as a hand does (its opening handler runs), then its entry."""
    head = run.s.find(run.app, "menu", title, timeout=2) or find_prefix(run, "menu item", title)
    run.s.press(head)
    time.sleep(1)
    run.s.press(find_prefix(run, "menu item", entry))
    time.sleep(2)


def close_message(run, surely=False):
    """A message box, when one shows (or surely: in any case), closed with Return (its default
    button); true when one was closed."""
    box = run.s.find(run.app, "alert", timeout=3)
    if box is None and not surely:
        return False
    key(36)
    time.sleep(1)
    return True


def showing_dialog(r, name, timeout=15):
    """The dialog of that title once it shows."""
    end = time.time() + timeout
    while time.time() < end:
        for n in r.s.walk(r.app):
            try:
                if n.getRoleName() == "dialog" and n.name == name and showing(n):
                    return n
            except Exception:  # noqa: BLE001
                continue
        time.sleep(0.3)
    raise LookupError("no dialog " + name)


def site_query(site, sql, args=()):
    """The rows of a statement on the site's SQLite database."""
    db = sqlite3.connect(os.path.join(site, "data", "scopedesk.db"))
    try:
        return db.execute(sql, args).fetchall()
    finally:
        db.close()


def exam_row(db_file, name, columns):
    """Columns of the newest examination of the patient of that name (SQLite site)."""
    import sqlite3
    db = sqlite3.connect(db_file)
    try:
        return db.execute("SELECT %s FROM 检查信息 s JOIN 病人信息 p ON p.pid = s.pid WHERE p.姓名 = ? "
                          "ORDER BY s.StudyId DESC LIMIT 1" % columns, (name,)).fetchone()
    finally:
        db.close()


def exam_folder(site, name):
    """The local folder of the patient's latest examination."""
    rel = exam_row(os.path.join(site, "data", "scopedesk.db"), name, "s.ImageDir")[0]
    return os.path.join(site, "images", *[p for p in rel.split("\\") if p])


def grid_cells(xml_file):
    """(row, col) -> text of a saved grid table."""
    return {(int(c.get("row")), int(c.get("col"))): c.text or "" for c in ET.parse(xml_file).iter("cell")}


def showing_in(r, root, role, name=None):
    """The first control below root of that role (and name) that is on screen."""
    for n in r.s.walk(root):
        try:
            if n.getRoleName() == role and (name is None or n.name == name) and showing(n):
                return n
        except Exception:  # noqa: BLE001
            continue
    raise LookupError("no showing %s %r" % (role, name))


def menu_entry(r, caption, fallback_xy, settle=4):
    """Presses the entry of the menu on screen (a hidden menu may hold an entry of the same name);
    clicks fallback_xy only when no such entry is exposed."""
    try:
        item = showing_in(r, r.app, "menu item", caption)
    except LookupError:
        item = None
    if item is not None:
        r.s.press(item)
    else:
        click(*fallback_xy)
    time.sleep(settle)


def fill_cell(r, root, row, col, text):
    """Clicks the cell of the grid sheet showing below root and types text into "单元格内容"."""
    table = showing_in(r, root, "table", "表格")
    click_node(table.queryTable().getAccessibleAt(row, col))
    time.sleep(0.5)
    r.s.type_into(showing_in(r, root, "text", "单元格内容"), text)
    time.sleep(0.3)


def alert_answer(r, prefix="OK", timeout=10):
    """Closes the message box on screen (its button starting with prefix, else 确定 or OK) and
    returns its texts; None when none showed within the time."""
    end = time.time() + timeout
    while time.time() < end:
        for d in r.s.walk(r.app):
            try:
                # Message boxes are alerts; some carry their window's own caption.
                if d.getRoleName() == "alert" and showing(d):
                    text = " ".join(n.name for n in r.s.walk(d) if n.getRoleName() == "label" and n.name)
                    for p in (prefix, "确定", "OK"):
                        try:
                            r.s.press(find_prefix(r, "push button", p, root=d, timeout=1))
                            time.sleep(0.8)
                            return text
                        except LookupError:
                            continue
            except Exception:  # noqa: BLE001
                continue
        time.sleep(0.3)
    return None


def shown_name(r):
    """The name the main window shows."""
    return r.text_of(field_after(r, "姓名:"))


def choose_row(r, name):
    """A click on the patient's cell of the day list (the showing one): the row the mark buttons act on."""
    cells = [n for n in r.s.walk(r.app) if n.getRoleName() == "table cell" and n.name == name and showing(n)]
    click_node(cells[0])
    time.sleep(0.8)


def open_by_double_click(r, name):
    """A double click on the patient's cell of the day list (the showing one); true once the main
    window shows the patient."""
    for _ in range(3):
        cells = [n for n in r.s.walk(r.app) if n.getRoleName() == "table cell" and n.name == name and showing(n)]
        if cells:
            click_node(cells[0], double=True)
            time.sleep(3)
            if shown_name(r) == name:
                return True
    return False


def capture_still(r, shot=None, settle=4):
    """Presses the capture button and gives the still time to be saved and sent."""
    r.press("push button", "采集图像")
    time.sleep(settle)
    if shot:
        r.shot(shot)


def last_exam_folders(site, root):
    """The newest examination's number, its folder's elements, its local folder and its folder on
    the file service's root."""
    db = sqlite3.connect(os.path.join(site, "data", "scopedesk.db"))
    try:
        accnu, folder = db.execute("SELECT 档案号, ImageDir FROM 检查信息 ORDER BY StudyID DESC").fetchone()
    finally:
        db.close()
    parts = folder.strip("\\").split("\\")
    return accnu, parts, os.path.join(site, "images", *parts), os.path.join(root, *parts)


def save_and_quit(r):
    """Saves the examination in hand and ends the program through its own button; true once it
    has ended."""
    if save_if_changed(r):
        time.sleep(2)
    r.press("push button", "退出")
    time.sleep(1)
    r.s.press(find_prefix(r, "push button", "是"))
    return r.wait_end()


def open_from_records(r, accnu, shot=None):
    """Finds today's examinations on the page "检查记录" and opens the one numbered accnu by a
    double click on its row; returns the search's count line."""
    r.press("page tab", "检查记录")
    time.sleep(0.5)
    r.press("push button", "刷新")
    time.sleep(1.5)
    if shot:
        r.shot(shot)
    found = [n for n in r.s.texts(r.app) if n.startswith("共检索到了")]
    hit = r.find("table cell", accnu, r.find("table", "检查记录列表"))
    click_node(hit)
    time.sleep(0.3)
    click_node(hit, double=True)
    time.sleep(5)
    return found[0] if found else None


def answer_box(r, prefix="确定", skip=("增加病人资料",)):
    """Closes a message box on screen; windows kept hidden in the tree with their own buttons (the
    patient form's "确定") are passed over, as are the windows named in skip."""
    for d in r.s.walk(r.app):
        try:
            if d.getRoleName() not in ("alert", "dialog") or not showing(d) or d.name in skip:
                continue
            r.s.press(find_prefix(r, "push button", prefix, root=d, timeout=2))
            time.sleep(0.8)
            return
        except LookupError:
            continue


# ---- a full disk: the site on a small tmpfs of its own (needs root) ----

def move_site_to_tmpfs(site, spare_kb=16384):
    """The site's own folder becomes a tmpfs a little larger than the site, at the same path."""
    used = int(subprocess.run(["du", "-sk", site], capture_output=True, text=True, check=True).stdout.split()[0])
    keep = site + ".disk"
    os.rename(site, keep)
    os.makedirs(site)
    subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%dk" % (used + spare_kb), "tmpfs", site], check=True)
    subprocess.run(["cp", "-a", keep + "/.", site], check=True)
    shutil.rmtree(keep)


def move_site_back_to_disk(site):
    """The site comes back to the disk, for looking at afterwards."""
    keep = site + ".disk"
    os.makedirs(keep)
    subprocess.run(["cp", "-a", site + "/.", keep], check=False)
    subprocess.run(["umount", "-l", site], check=False)
    os.rmdir(site)
    os.rename(keep, site)


def leave_tmpfs(site, filler="filler"):
    """At a walk's end: the filler file gone and the site back on the disk."""
    if os.path.exists(os.path.join(site, filler)):
        os.remove(os.path.join(site, filler))
    move_site_back_to_disk(site)


def fill_up(site, leave, name):
    """Writes the site's tmpfs full with the file `name`, then gives back `leave` bytes."""
    fd = os.open(os.path.join(site, name), os.O_WRONLY | os.O_CREAT | os.O_TRUNC)
    try:
        for size in (1 << 20, 1 << 16, 4096, 512, 1):
            while True:
                try:
                    if os.write(fd, b"\0" * size) < size:
                        break
                except OSError:
                    break
        os.ftruncate(fd, max(0, os.fstat(fd).st_size - leave))
    finally:
        os.close(fd)
    st = os.statvfs(site)
    print("free on the site's tmpfs: %d bytes" % (st.f_bavail * st.f_frsize))


def no_space(text):
    """The system's reason for a full disk, in English or in the Chinese locale's words."""
    return "No space left on device" in text or "设备上没有空间" in text or "没有剩余空间" in text


def alert_text(r, skip=(), timeout=15):
    """The labels of the message box on screen and the box, or (None, None); windows whose title
    starts with one of skip are no message box."""
    end = time.time() + timeout
    while time.time() < end:
        for d in r.s.walk(r.app):
            try:
                if d.getRoleName() in ("alert", "dialog") and showing(d) and not d.name.startswith(tuple(skip)):
                    labels = [n.name for n in r.s.walk(d) if n.getRoleName() == "label" and n.name]
                    if labels:
                        return " ".join(labels), d
            except Exception:  # noqa: BLE001
                continue
        time.sleep(0.3)
    return None, None


def answer(r, box, *prefixes):
    """Presses the message box's button that starts with one of the texts."""
    buttons = [n for n in r.s.walk(box) if n.getRoleName() == "push button"]
    r.s.press(next(b for b in buttons if (b.name or "").startswith(prefixes)))
    time.sleep(1)
