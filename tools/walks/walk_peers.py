#!/usr/bin/python3
"""The walk with talking peers, as a new user on the demo site: a calling server and a door screen
that answer every text (scopedesk-fakepeer --ack), ten patients called with "顺呼" from the queue
window; then a health-check service that answers with 1.2 GB, and its debug return entry.
Usage (from the worktree, after tools/build):
    SCOPEDESK_WALK_PORT=18446 /usr/bin/python3 tools/walks/walk_peers.py [build] [output folder]
Prints what each peer received (one line per arrival) and the messages the workstation showed."""
import os, sqlite3, subprocess, sys, time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import walklib  # noqa: E402

build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
out = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else "/tmp/walk-peers")
base = out + "-site"
site, root = walklib.lay_out_site(build, base)
# Well away from the walk ports of other checkouts (the next numbers up).
calling, door, health = walklib.PORT + 1000, walklib.PORT + 2000, walklib.PORT + 3000

# The peers on ports of this walk, and the returns switched on, as the settings dialog would.
def set_keys(text, section, keys):
    lines = "".join("%s=%s\n" % kv for kv in keys.items())
    head = "[%s]\n" % section
    return text.replace(head, head + lines, 1) if head in text else text + "\n" + head + lines


ini = os.path.join(site, "VQset.ini")
text = open(ini, encoding="utf-8").read()
text = set_keys(text, "登记", {"叫号屏ip": "127.0.0.1", "叫号屏port": calling})
text = set_keys(text, "RoomScreen", {"I_RoomScreenPort": door})
text = set_keys(text, "His", {"B_TiJian_Return": 1})
text = set_keys(text, "PACS", {"AfterPrint_SendData": 1})
open(ini, "w", encoding="utf-8").write(text)
db = [os.path.join(dp, f) for dp, _, fs in os.walk(site) for f in fs if f.endswith((".db", ".sqlite"))][0]
con = sqlite3.connect(db)
con.execute("UPDATE ServerConfig SET cValues = ? WHERE cName = 'exPort接口地址'",
            ("http://127.0.0.1:%d/TiJianService.asmx?WSDL" % health,))
con.commit()
con.close()

os.makedirs(out, exist_ok=True)
peer_logs = {"calling server": os.path.join(out, "calling.txt"), "door screen": os.path.join(out, "door.txt")}
procs = [
    subprocess.Popen([os.path.join(build, "bin", "scopedesk-fakepeer"), str(calling), "--ack"],
                     stdout=open(peer_logs["calling server"], "w")),
    subprocess.Popen([os.path.join(build, "bin", "scopedesk-fakepeer"), str(door), "--ack"],
                     stdout=open(peer_logs["door screen"], "w")),
    subprocess.Popen([os.path.join(build, "bin", "scopedesk-healthcheck-sim"), "--port", str(health), "--huge",
                      "--records", os.path.join(out, "TiJianCalls.jsonl")], stdout=subprocess.DEVNULL),
    walklib.start_service(build, site, root),
]
run = None
try:
    run = walklib.Run(build, site, out)
    run.login()
    # A foot-switch port another program holds on this machine is reported once at start: dismiss.
    box = run.s.find(run.app, "push button", "确定", timeout=3)
    if box is not None and walklib.showing(box):
        print("start-up message:", [t for t in run.s.texts(run.app) if "无法" in t][:2])
        run.s.press(box)
        time.sleep(1)
    run.s.press(run.find("push button", "登记列表"))
    queue = run.find(None, "工作列表", timeout=20)
    time.sleep(2)
    run.shot("01-queue")
    # Ten patients, each chosen in the list and called; the door screen shows the called one first.
    called = []
    for number in ["A%03d" % n for n in range(1, 13)]:
        if len(called) == 10:
            break
        cell = run.s.find(queue, "table cell", number, timeout=2)
        if cell is None or not walklib.showing(cell):
            continue
        walklib.click_node(cell)
        time.sleep(0.5)
        run.s.press(run.find("push button", "呼叫指定病人", root=queue))
        time.sleep(1.5)
        called.append(number)
        if len(called) == 1:
            run.shot("02-after-call-1")
    while len(called) < 10:  # the rest from the front of the lists
        run.s.press(run.find("push button", "顺呼", root=queue))
        time.sleep(1.5)
        called.append("顺呼")
    print("called:", called)
    run.shot("03-after-ten-calls")
    run.s.press(run.find("push button", "退出", root=queue))
    time.sleep(1)

    item = run.find("menu item", "体检回传Webservices调用测试")
    try:
        item.queryAction().doAction(0)
    except Exception as e:  # the action runs a dialog: the bus may not wait for its reply
        if "reply" not in str(e):
            raise
    time.sleep(12)
    run.shot("04-oversize-answer")
    print("messages:", [t for t in run.s.texts(run.app) if "回传" in t or "应答" in t][:4])
finally:
    if run:
        run.close()
    for p in procs:
        walklib.stop(p)

for name, path in peer_logs.items():
    lines = [l.rstrip() for l in open(path, encoding="utf-8", errors="replace") if l.startswith("received")]
    print("%s: %d arrivals" % (name, len(lines)))
    for l in lines:
        print("   ", l)
