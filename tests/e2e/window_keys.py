"""Real keys in a real window (Xvfb and xdotool): the welcome box, the main menu and a popup
by the keyboard alone, read back from the trace. Checks that the window's keys (arrows, Tab,
Shift+Tab, Return, Escape) reach the focus as a player's would, and that a click hides it.

    python3 window_keys.py BIN WORK        (runs itself under xvfb-run)
"""
import json
import os
import subprocess
import sys
import time

BIN, WORK = sys.argv[1], sys.argv[2]


def xdo(*args):
    subprocess.run(["xdotool", *map(str, args)], check=True, stdout=subprocess.DEVNULL)


def drive():
    trace = os.path.join(WORK, "trace.jsonl")
    env = dict(os.environ)
    env.pop("SDL_VIDEODRIVER", None)
    env["ASAN_OPTIONS"] = "detect_leaks=0"  # the X server's GL driver keeps its own
    env["SDL_AUDIODRIVER"] = "dummy"
    proc = subprocess.Popen([BIN, "--seed", "5", "--trace", trace, "--data-dir",
                             os.path.join(WORK, "data"), "--quit-after", "120"], env=env,
                            stdout=open(os.path.join(WORK, "out.log"), "w"),
                            stderr=subprocess.STDOUT)
    events = []

    def read():
        if os.path.exists(trace):
            with open(trace) as f:
                events[:] = [json.loads(l) for l in f if l.strip()]

    def wait_for(pred, what, timeout=20):
        end = time.monotonic() + timeout
        while time.monotonic() < end and proc.poll() is None:
            read()
            for e in events:
                if pred(e):
                    return e
            time.sleep(0.05)
        raise AssertionError(f"never saw {what}; last events: {events[-5:]}")

    def focus_count():
        read()
        return sum(e["ev"] == "focus" for e in events)

    def last_focus():
        read()
        return next((e["path"] for e in reversed(events) if e["ev"] == "focus"), "")

    def key(name, moves=True):
        before = focus_count()
        # A real key press (XTEST) to the window that has the focus; a chord as a hand does
        # it: the modifier held down first, let go last.
        *mods, last = name.split("+")
        for m in mods:
            xdo("keydown", m)
            time.sleep(0.05)
        xdo("key", last)
        for m in reversed(mods):
            time.sleep(0.05)
            xdo("keyup", m)
        if moves:
            end = time.monotonic() + 10
            while focus_count() == before and time.monotonic() < end:
                time.sleep(0.05)
            assert focus_count() > before, f"{name} moved no focus"
        else:
            time.sleep(0.5)
        return last_focus()

    try:
        wait_for(lambda e: e["ev"] == "notice", "the welcome box")
        out = ""
        end = time.monotonic() + 30
        while not out and time.monotonic() < end:
            out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Dorvik$"],
                                 capture_output=True, text=True).stdout.split()
            time.sleep(0.1)
        assert out, "the window never showed"
        window = out[-1]
        xdo("windowfocus", "--sync", window)  # there is no window manager to activate it
        time.sleep(1.5)  # past the box's opening
        assert key("Down").endswith("NoticePopup/panel/buttonOk"), last_focus()
        key("Return")  # the box closes; the focus comes to the menu
        assert "Menu_Main/" in last_focus(), last_focus()
        first = last_focus()
        second = key("Tab")
        assert second != first
        back = key("shift+Tab")
        assert back == first, f"Shift+Tab went from {second} to {back}, not back to {first}"
        # To the settings (top right, before everything in reading order) and open them.
        for _ in range(8):
            if last_focus().endswith("Menu_Main/btn_option"):
                break
            key("shift+Tab")
        assert last_focus().endswith("Menu_Main/btn_option"), last_focus()
        n = len(events)
        key("Return")
        wait_for(lambda e: e["ev"] == "popup_open" and e["name"] == "Popup_Option",
                 "the settings open by Return")
        assert "Popup_Option/" in last_focus(), "the popup did not take the focus"
        key("Escape")
        wait_for(lambda e: e["ev"] == "popup_close" and e["name"] == "Popup_Option",
                 "Escape closing the settings")
        assert last_focus().endswith("Menu_Main/btn_option"), "the focus did not come back"
        # A click hides the ring: the next arrow only shows it again, where it was.
        xdo("mousemove", "--window", window, 20, 400)
        xdo("click", "1")
        time.sleep(0.5)
        before = focus_count()
        key("Down", moves=False)
        assert focus_count() == before, "the first key after a click moved the focus"
        print("window_keys: the window's keys reach the focus")
    finally:
        proc.terminate()
        try:
            proc.wait(10)
        except subprocess.TimeoutExpired:
            proc.kill()


if __name__ == "__main__":
    if "--inside" in sys.argv:
        try:
            drive()
        except AssertionError as e:
            print(f"FAIL: {e}")
            sys.exit(1)
    else:
        os.makedirs(WORK, exist_ok=True)
        sys.exit(subprocess.call(
            ["xvfb-run", "-a", "-n", str(300 + os.getpid() % 50), "-s", "-screen 0 1600x1300x24",
             sys.executable, os.path.abspath(__file__), BIN, WORK, "--inside"]))
