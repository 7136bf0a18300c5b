#!/usr/bin/env python3
"""Rasterises the cross-promotion icons (assets/art/cpi/*.svg) with rsvg-convert, as the
asset pipeline does, and stores them in the default title content
(assets/backend/title.json) under content "cpi/<name>.png", where the server and the
embedded service hand them out as /content/cpi/<name>.png. Run it after changing an icon."""
import base64
import json
import pathlib
import subprocess
import sys

root = pathlib.Path(__file__).resolve().parents[2]
title_path = root / "assets" / "backend" / "title.json"
title = json.loads(title_path.read_text())
content = title.setdefault("content", {})
for key in [k for k in content if k.startswith("cpi/")]:
    del content[key]
for svg in sorted((root / "assets" / "art" / "cpi").glob("*.svg")):
    png = subprocess.run(["rsvg-convert", "--format=png", "--width=128", "--height=128", str(svg)],
                         check=True, capture_output=True).stdout
    content[f"cpi/{svg.stem}.png"] = {"content_type": "image/png",
                                      "base64": base64.b64encode(png).decode()}
    print(f"cpi/{svg.stem}.png: {len(png)} bytes", file=sys.stderr)
title_path.write_text(json.dumps(title, indent=2, ensure_ascii=False) + "\n")
