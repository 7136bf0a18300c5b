#!/usr/bin/env python3
"""Clicks every button of every screen with the real pointer, in a real window.

The game runs under its own X server (xvfb-run) with `buttons watch`: each time its screen
settles, and after each click or key, it writes to the trace the buttons a player can see,
with their rectangles in window pixels. A walk then plays the screens greedily: on the
screen it is on, it moves the pointer (xdotool) onto the next button it has not clicked
there and clicks; when every button of a screen is done it waits for the screen to move on
by itself (a run ending, a video's countdown) and else presses Escape. Each click must show
its effect in the trace (a sound, a popup, a scene, an address, ...) or change the buttons
on screen; a click that does nothing fails, naming the screen and the button. At the end
every screen on the list below must have been reached.

Five walks run side by side, each in its own X server and window size, each leaving out
what another one covers: settings and collection; ranking (with its day switch) and free
coins; a run from the lobby, then the day's course from it; a run flown by the autopilot to a
new record; the player's best run watched from the ranking.

usage: window_clicks.py DORVIK WORK [--walk NAME]
"""
import json
import os
import subprocess
import sys
import time

BIN, WORK = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])

# Trace events that show a click did something a player notices.
EFFECTS = {
    "sfx", "popup_open", "popup_close", "scene", "menu_open", "url", "quit", "share",
    "clipboard", "mail", "vibrate", "ad", "reward", "notice", "run_start", "music",
    "achievement",
}

# Screens the walks together must reach (named after the top-most popup or menu).
MUST_REACH = [
    "SceneLobby/Menu_Main", "SceneLobby/Menu_Character", "SceneLobby/Menu_Ranking",
    "SceneLobby/Popup_Option", "SceneLobby/Popup_Language", "SceneLobby/Popup_Comfort",
    "SceneLobby/Popup_Privacy",
    "SceneLobby/Popup_ChangeName", "SceneLobby/Popup_Coupon", "SceneLobby/Popup_CPI",
    "SceneLobby/Popup_Achievements", "SceneLobby/NoticePopup", "SceneLobby/HouseVideo",
    "SceneGame/HUD", "SceneGame/Popup_Pause", "SceneGame/Popup_GameResult",
]

# What names a screen, the top-most first: an advert's card, a message box, a popup, a menu.
RANKS = {"HouseInterstitial": 4, "HouseVideo": 4, "NoticePopup": 3, "Popup_": 2, "Menu_": 1}

# Buttons that leave their screen go last, so the rest of the screen is clicked first; of
# them, those that go back a step before those that go further (out of a run, quitting).
STAYING_LEAVERS = ("close", "back", "cancel", "no", "continue", "resume")
LEAVERS = ("main", "retry", "out", "home", "yes")

# Buttons that answer only after several clicks: clicked up to this many times.
REPEATS = {"btn_mod": 10}  # the settings' hidden button shows the reset after ten taps

MAIN = "SceneLobby/Menu_Main"
MOVES = {"popup_open", "popup_close", "menu_open", "scene", "game_over"}


def walk_plans():
    """Each walk: the games it plays one after the other (in one X server), each with its
    flags, script lines, window size, the buttons it leaves to other walks (path endings),
    how long it waits in the lobby for buttons to come, and whether it ends back in the
    lobby after a run."""
    game = {"flags": [], "script": [], "size": None, "left_out": set(), "lobby_wait": 0,
            "run_wait": 8, "ends_after_run": False, "best_run": False}
    # A run the autopilot flies to a new record (a fresh record: any score is one); the
    # result's two buttons, one in each game.
    record = dict(game, flags=["--start-scene", "SceneGame", "--autopilot"],
                  script=["10 autopilot off"], size=(600, 900), ends_after_run=True, run_wait=14,
                  left_out={"UI/btn_jump", "HUD/btn_pause", "HouseBanner", "btn_main_best",
                            "btn_continue"})
    watch = dict(game, best_run=True, ends_after_run=True, run_wait=4,
                 left_out={"Menu_Main/btn_start", "Menu_Main/btn_character", "Menu_Main/btn_cpi",
                           "Menu_Main/btn_option", "Menu_Main/btn_achievement", "HouseBanner",
                           "btn_detail", "Menu_Ranking/btn_change_name", "Menu_Ranking/btn_main",
                           "Menu_Ranking/btn_option", "UI/btn_jump", "btn_out"})
    return {
        # Settings, language, achievements, the quit question.
        "settings": [dict(game, left_out={"Menu_Main/btn_ranking", "Menu_Main/btn_cpi",
                                          "Menu_Main/btn_start", "Menu_Main/btn_character",
                                          "Menu_Main/btn_daily"})],
        # Ranking, privacy, name; free coins, the promoted games, coupon, the video; landscape.
        "online": [dict(game, size=(800, 600),
                        left_out={"btn_option", "Menu_Main/btn_character",
                                  "Menu_Main/btn_achievement", "Menu_Main/btn_start",
                                  "Menu_Main/btn_daily", "HouseBanner"})],
        # The collection (its settings and free coins only opened); then a run from the
        # lobby's start button (it shows after a countdown): the play screen, pause, result.
        # Then the day's course from its button beside the start, back to the lobby.
        "run": [dict(game, left_out={"Menu_Main/btn_option", "Menu_Main/btn_achievement",
                                     "Menu_Main/btn_ranking", "Menu_Main/btn_cpi",
                                     "Menu_Main/btn_daily", "Popup_Option", "Popup_CPI",
                                     "HouseBanner"},
                     lobby_wait=8, ends_after_run=True),
                dict(game, left_out={"Menu_Main/btn_option", "Menu_Main/btn_achievement",
                                     "Menu_Main/btn_ranking", "Menu_Main/btn_cpi",
                                     "Menu_Main/btn_character", "Menu_Main/btn_start",
                                     "Popup_Option", "Popup_CPI", "HouseBanner", "UI/btn_jump",
                                     "HUD/btn_pause", "btn_retry", "btn_continue",
                                     "btn_retry_best", "btn_main_best"},
                     lobby_wait=8, ends_after_run=True)],
        # The first retries after the record and leaves the next run through pause; the
        # second goes back to the lobby from the record.
        "record": [record, dict(record, left_out=record["left_out"] - {"btn_main_best"}
                                | {"btn_retry_best"})],
        # A best run made beforehand, watched from the player's row in the list (nothing flies
        # a watched run by a touch): the first game leaves it by back at once; the second pauses it,
        # continues and watches it to its end, which returns to the ranking.
        "watch": [watch, dict(watch, run_wait=25, left_out=watch["left_out"] | {"btn_watch_back"})],
    }


def xdo(*args):
    subprocess.run(["xdotool", *map(str, args)], check=True, stdout=subprocess.DEVNULL)


class Game:
    """One start of the game in a window, read through its trace."""

    def __init__(self, name, extra=(), script=(), best_run=False):
        self.name = name
        self.dir = os.path.join(WORK, name)
        os.makedirs(self.dir, exist_ok=True)
        if best_run:  # a headless run from the lobby: a best run kept and on the board
            data = os.path.join(self.dir, "data")
            os.makedirs(data, exist_ok=True)
            with open(os.path.join(data, "prefs.json"), "w") as f:
                json.dump({"REAL_SAVE": json.dumps({"save_version": 1, "is_privacy": True})}, f)
            with open(os.path.join(self.dir, "best.script"), "w") as f:
                f.write("2 tap buttonOk\n6.5 tap Menu_Main/btn_start\n8 autopilot on\n"
                        "16 autopilot off\n22 tap btn_main_best\n26 quit\n")
            subprocess.run([BIN, "--headless", "--seed", "5", "--script",
                            os.path.join(self.dir, "best.script"), "--data-dir", data],
                           check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.trace_path = os.path.join(self.dir, "trace.jsonl")
        shots = os.path.join(self.dir, "shots")
        os.makedirs(shots, exist_ok=True)
        with open(os.path.join(self.dir, "run.script"), "w") as f:
            f.write(f"0 buttons watch {shots}\n")
            for line in script:
                f.write(line + "\n")
        env = dict(os.environ)
        env.pop("SDL_VIDEODRIVER", None)
        env["ASAN_OPTIONS"] = "detect_leaks=0"  # the X server's GL driver keeps its own
        env["SDL_AUDIODRIVER"] = "dummy"
        env["BROWSER"] = "true"  # an address the game opens goes nowhere
        env["XDG_PICTURES_DIR"] = os.path.join(self.dir, "pictures")  # shared pictures
        self.proc = subprocess.Popen(
            [BIN, "--seed", "5", "--script", os.path.join(self.dir, "run.script"),
             "--trace", self.trace_path, "--data-dir", os.path.join(self.dir, "data"),
             "--quit-after", "240", *extra],
            env=env, stdout=open(os.path.join(self.dir, "out.log"), "w"),
            stderr=subprocess.STDOUT)
        self.events = []
        self._buf = b""
        self._f = None
        self.window = None
        self.screen = None  # the last buttons event
        self.scene = "?"

    def read(self):
        if self._f is None:
            if not os.path.exists(self.trace_path):
                return
            self._f = open(self.trace_path, "rb")
        self._buf += self._f.read()
        *lines, self._buf = self._buf.split(b"\n")
        for line in lines:
            if line.strip():
                e = json.loads(line)
                self.events.append(e)
                if e["ev"] == "buttons":
                    self.screen = e
                    e["scene"] = self.scene
                elif e["ev"] == "scene":
                    self.scene = e.get("name", "?")

    def alive(self):
        return self.proc.poll() is None

    def next_screen(self, timeout):
        """The first buttons event from now on (the game writes one once it is still after
        an input); None when none came."""
        start = len(self.events)
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            self.read()
            for e in self.events[start:]:
                if e["ev"] == "buttons":
                    return e
            if not self.alive():
                self.read()
                return next((e for e in self.events[start:] if e["ev"] == "buttons"), None)
            time.sleep(0.02)
        return None

    def find_window(self):
        # By its title, else by its process (a search can fail while another window comes or
        # goes); what xdotool said last goes into the failure.
        end = time.monotonic() + 30
        said = ""
        while time.monotonic() < end and self.alive():
            for how in (["--name", "^Dorvik$"], ["--pid", str(self.proc.pid)]):
                found = subprocess.run(["xdotool", "search", "--onlyvisible", *how],
                                       capture_output=True, text=True)
                out = found.stdout.split()
                if out:
                    self.window = out[-1]
                    return
                said = found.stderr.strip() or said
            time.sleep(0.1)
        state = "running" if self.alive() else f"exited with {self.proc.poll()}"
        raise RuntimeError(f"the game's window never showed (the game {state}; xdotool: "
                           f"{said or 'no window'})")

    def click(self, x, y):
        # A player's click: the pointer comes to rest on the button, presses, lets go.
        xdo("mousemove", "--window", self.window, x, y)
        time.sleep(0.03)
        xdo("mousedown", "1")
        time.sleep(0.06)
        xdo("mouseup", "1")

    def key(self, name):
        xdo("key", name)

    def stop(self):
        if self.alive():
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


def screen_name(screen):
    best = None
    for b in screen["buttons"]:
        for p in b["path"].split("/"):
            rank = RANKS.get(p, RANKS.get(p.split("_")[0] + "_"))
            if rank is not None and (best is None or rank > best[0]):
                best = (rank, p)
    if best is None:
        best = (0, "HUD" if screen["scene"] == "SceneGame" else "screen")
    return f"{screen['scene']}/{best[1]}"


def notice_text(game):
    return next((":" + e["text"] for e in reversed(game.events) if e["ev"] == "notice"), "")


def order(path):
    """Leaving buttons last; before them a list's entries after the rest (focusing an entry
    brings buttons of its own, which are clicked while they show)."""
    name = path.split("/")[-1].lower()
    if any(w in name for w in LEAVERS):
        return 3
    if any(w in name for w in STAYING_LEAVERS):
        return 2
    return 1 if "/table/" in path else 0


def quiet_by_design(name, b, screen):
    """A click that rightly does nothing a trace shows; the reason, else None."""
    if name == "SceneLobby/Menu_Character" and "/character_" in b["path"]:
        if abs(b["x"] + b["w"] / 2 - screen["w"] / 2) < screen["w"] * 0.05:
            return "the centred character: a click centres it again"
    return None


def walk(name, plan, deadline):
    left_out, ends_after_run, size = plan["left_out"], plan["ends_after_run"], plan["size"]
    game = Game(name, plan["flags"], plan["script"], plan["best_run"])
    log_lines, failures, reached, quiet = [], [], {}, []
    t0 = time.monotonic()

    def log(msg):
        log_lines.append(msg)

    try:
        game.find_window()
        if size:
            time.sleep(0.5)
            game.find_window()  # the one that stayed
            xdo("windowsize", game.window, *size)
        done, backs, ran = set(), {}, False
        while time.monotonic() < deadline and game.alive():
            scr = game.screen
            if scr is None:
                game.next_screen(15)
                if game.screen is None:
                    raise RuntimeError("the game never showed a settled screen")
                continue
            ran = ran or scr["scene"] == "SceneGame"
            if ends_after_run and ran and scr["scene"] == "SceneLobby":
                break
            sname = screen_name(scr)
            # One message box shows many messages: each is its own screen; so is each run.
            key = sname
            if sname.endswith("/NoticePopup"):
                key += notice_text(game)
            elif sname in ("SceneGame/HUD", "SceneGame/Popup_Pause"):
                key += f"#{sum(e['ev'] == 'scene' for e in game.events)}"
            if scr["buttons"]:
                reached.setdefault(sname, scr.get("shot"))
            todo = [b for b in scr["buttons"] if (key, b["path"]) not in done
                    and not any(b["path"].endswith(s) or f"/{s}/" in b["path"] for s in left_out)]
            todo.sort(key=lambda b: order(b["path"]))
            if todo:
                b = todo[0]
                done.add((key, b["path"]))
                short = "/".join(b["path"].split("/")[-2:])
                effects, changed, after = set(), False, None
                for _ in range(REPEATS.get(b["path"].split("/")[-1], 1)):
                    mark = len(game.events)
                    game.click(b["cx"], b["cy"])
                    after = game.next_screen(6)
                    effects |= {e["ev"] for e in game.events[mark:] if e["ev"] in EFFECTS}
                    changed = after is not None and (
                        [x["path"] for x in after["buttons"]] != [x["path"] for x in scr["buttons"]]
                        or after["disabled"] != scr["disabled"])
                    if effects or changed or not game.alive():
                        break
                if effects or changed:
                    log(f"  ok  {sname}: {short} -> {','.join(sorted(effects)) or 'screen changed'}")
                elif (why := quiet_by_design(sname, b, scr)) is not None:
                    quiet.append(f"{sname}: {short} ({why})")
                    log(f"  quiet by design  {sname}: {short}: {why}")
                elif game.alive():
                    failures.append(f"{sname}: button {b['path']} at ({b['cx']},{b['cy']}) of a "
                                    f"{scr['w']}x{scr['h']} window: a real click had no effect")
                    log(f"  NO EFFECT  {sname}: {short}")
                if after is None and game.alive():
                    game.screen = None  # never still (a run in flight): take what comes next
                continue
            # Every button here is done: let the screen move on by itself, else go back.
            patience = (17 if not scr["buttons"] else plan["run_wait"] if scr["scene"] == "SceneGame"
                        else plan["lobby_wait"] if sname == MAIN else 0)
            mark = len(game.events)
            if patience and game.next_screen(patience) is not None:
                continue
            # Something opened just now and is still coming in: it gets its time.
            if any(e["ev"] in MOVES for e in game.events[mark:]) and game.next_screen(4) is not None:
                continue
            backs[sname] = backs.get(sname, 0) + 1
            if backs[sname] > 3:
                log(f"  stuck on {sname}: every button done and the back key does not leave it")
                break
            log(f"  back key on {sname}")
            game.key("Escape")
            if game.next_screen(6) is None and game.alive():
                game.screen = None
        if game.alive() and time.monotonic() >= deadline:
            failures.append(f"{name}: out of time on {screen_name(game.screen or scr)}")
    except RuntimeError as e:
        failures.append(f"{name}: {e}")
    finally:
        game.stop()
    log(f"  ({name}: {time.monotonic() - t0:.1f} s)")
    return {"log": log_lines, "failures": failures, "reached": reached, "quiet": quiet}


def main():
    if "--walk" in sys.argv:
        name = sys.argv[sys.argv.index("--walk") + 1]
        deadline = time.monotonic() + 150  # about 60 s; the rest for a slow machine
        result = {"log": [], "failures": [], "reached": {}, "quiet": []}
        for i, plan in enumerate(walk_plans()[name]):
            r = walk(f"{name}{i or ''}", plan, deadline)
            for k in ("log", "failures", "quiet"):
                result[k] += r[k]
            for k, v in r["reached"].items():
                result["reached"].setdefault(k, v)
        with open(os.path.join(WORK, name, "result.json"), "w") as f:
            json.dump(result, f)
        return

    t0 = time.monotonic()
    procs = {}
    for i, name in enumerate(walk_plans()):
        os.makedirs(os.path.join(WORK, name), exist_ok=True)
        # Each walk its own X server (its own pointer), numbered apart from other tests'.
        procs[name] = subprocess.Popen(
            ["xvfb-run", "-a", "-n", str(140 + 20 * i + os.getpid() % 10), "-s",
             "-screen 0 1600x1300x24", sys.executable, os.path.abspath(__file__), BIN, WORK,
             "--walk", name],
            stdout=open(os.path.join(WORK, name, "walk.log"), "w"), stderr=subprocess.STDOUT)
    failures, reached, quiet = [], {}, []
    for name, p in procs.items():
        p.wait()
        try:
            with open(os.path.join(WORK, name, "result.json")) as f:
                r = json.load(f)
        except OSError:
            failures.append(f"walk {name} ended without a result (see {WORK}/{name}/walk.log)")
            continue
        print(f"walk {name}:")
        for line in r["log"]:
            print(line)
        failures += r["failures"]
        quiet += r["quiet"]
        for screen, shot in r["reached"].items():
            reached.setdefault(screen, shot)
    for must in MUST_REACH:
        if must not in reached:
            failures.append(f"{must}: never reached by clicking")
    print(f"screens reached: {', '.join(sorted(reached))}")
    print(f"pictures of them: {WORK}/*/shots/")
    print(f"took {time.monotonic() - t0:.1f} s")
    if failures:
        for f in failures:
            print("FAIL: " + f)
        sys.exit(1)
    print("window_clicks: every button answered a real click")


if __name__ == "__main__":
    main()
