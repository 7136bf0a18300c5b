"""The disk's own floor under a durable write: p50 and p99 (ms) of fdatasync after a small
append, in a file beside the store (the same filesystem), for about a second."""
import os
import sys
import tempfile
import time

fd, path = tempfile.mkstemp(dir=sys.argv[1], prefix="fdatasync-")
try:
    frame = b"x" * (4096 + 24)  # one WAL frame of one page
    took = []
    end = time.monotonic() + float(sys.argv[2] if len(sys.argv) > 2 else 1.0)
    while time.monotonic() < end or len(took) < 50:
        os.write(fd, frame)
        start = time.perf_counter()
        os.fdatasync(fd)
        took.append((time.perf_counter() - start) * 1e3)
    took.sort()
    print(f"{took[len(took) // 2]:.3f} {took[min(len(took) - 1, int(len(took) * 0.99))]:.3f}")
finally:
    os.close(fd)
    os.unlink(path)
