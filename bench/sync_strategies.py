#!/usr/bin/env python3
"""The ways to make an unpacked bundle durable, side by side, on fresh ext4
and XFS loop images: one syncfs of the whole file system, one fsync a file
after the other, and a pool of threads fsyncing the files at once. Each run
first writes the files as the install engine does (write, then write-back
started with sync_file_range every megabyte), then times the sync alone.
Then the writing and the sync together: a pool after the writing, against
helper threads that sync each file as soon as it is written. Also the same
5 MB sync beside 2 GB that another program wrote and left unsynced on the
same file system.

    sudo bench/sync_strategies.py [repetitions] [--large]

Needs root (loop mounts), mkfs.ext4 and mkfs.xfs (xfsprogs), and about 5 GB
free under /work (4 GB more with --large). Not a test: it prints figures.
"""
import ctypes
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

libc = ctypes.CDLL("libc.so.6", use_errno=True)
libc.sync_file_range.argtypes = [ctypes.c_int, ctypes.c_longlong, ctypes.c_longlong, ctypes.c_uint]
SYNC_FILE_RANGE_WRITE = 2

# files of a bundle: (count, KiB each)
SHAPES = {
    "3 x 15 MB, ~1,300 files": [(400, 4), (30, 100), (3, 2500), (1, 4000)],
    "3 x 500 MB, ~9,000 files": [(2800, 8), (150, 300), (45, 9000), (1, 40000)],
    "1 x 5 MB, 100 files": [(100, 50)],
}
BLOB = os.urandom(1 << 20)


def write_bundle(root, shape, index, written=None):
    """Writes one bundle as the engine does; returns files and folders.
    Each file is handed to written as soon as it is closed."""
    files, folders = [], []
    top = os.path.join(root, f"bundle{index}")
    for part, (count, kib) in enumerate(shape):
        folder = os.path.join(top, f"part{part}")
        os.makedirs(folder)
        folders.append(folder)
        for n in range(count):
            path = os.path.join(folder, f"f{n}")
            fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644)
            left, flushed, done = kib * 1024, 0, 0
            while left > 0:
                chunk = min(left, len(BLOB))
                os.write(fd, BLOB[:chunk])
                left -= chunk
                done += chunk
                if done - flushed >= 1 << 20:
                    libc.sync_file_range(fd, flushed, done - flushed, SYNC_FILE_RANGE_WRITE)
                    flushed = done
            libc.sync_file_range(fd, flushed, done - flushed, SYNC_FILE_RANGE_WRITE)
            os.close(fd)
            files.append(path)
            if written:
                written(path)
    folders.append(top)
    return files, folders


def fsync_path(path):
    fd = os.open(path, os.O_RDONLY | os.O_NOFOLLOW)
    try:
        os.fsync(fd)
    finally:
        os.close(fd)


def sync_pool(paths, threads):
    it = iter(paths)
    lock = threading.Lock()

    def work():
        while True:
            with lock:
                path = next(it, None)
            if path is None:
                return
            fsync_path(path)

    pool = [threading.Thread(target=work) for _ in range(threads - 1)]
    for t in pool:
        t.start()
    work()
    for t in pool:
        t.join()


class SyncWhileWriting:
    """Up to `threads` helpers fsync each file as soon as it is written,
    while the writing goes on; the folders at the end."""

    def __init__(self, threads):
        self.queue, self.closing, self.helpers, self.spare = [], False, [], 0
        self.threads, self.cond = threads, threading.Condition()

    def help(self):
        with self.cond:
            while True:
                self.cond.wait_for(lambda: self.queue or self.closing)
                if not self.queue:
                    return
                path = self.queue.pop(0)
                self.spare -= 1
                self.cond.release()
                try:
                    fsync_path(path)
                finally:
                    self.cond.acquire()
                    self.spare += 1

    def add(self, path):
        with self.cond:
            self.queue.append(path)
            while len(self.queue) > self.spare and len(self.helpers) < self.threads:
                self.helpers.append(threading.Thread(target=self.help))
                self.helpers[-1].start()
                self.spare += 1
            self.cond.notify()

    def finish(self, folders):
        for f in folders:
            self.add(f)
        with self.cond:
            self.closing = True
            self.cond.notify_all()
        for t in self.helpers:
            t.join()


def strategies(mount):
    def syncfs(paths):
        fd = os.open(mount, os.O_RDONLY)
        libc.syncfs(fd)
        os.close(fd)

    out = [("syncfs (whole file system)", syncfs), ("fsync each, one thread", lambda p: sync_pool(p, 1))]
    for n in (8, 16, 32, 64):
        out.append((f"fsync each, {n} threads", lambda p, n=n: sync_pool(p, n)))
    return out


def run_on(fs, image_gb, shape_names, reps, work):
    image = os.path.join(work, f"{fs}.img")
    mount = os.path.join(work, f"{fs}.mnt")
    os.makedirs(mount, exist_ok=True)
    with open(image, "wb") as f:
        f.truncate(image_gb << 30)
    mkfs = ["mkfs.ext4", "-q", "-F", image] if fs == "ext4" else ["mkfs.xfs", "-q", "-f", image]
    subprocess.run(mkfs, check=True)
    # Direct I/O, so that a flush of the loop device is one of the disk
    # under it, not an fsync of everything written to the image file.
    loop = subprocess.run(["losetup", "--direct-io=on", "--show", "-f", image], check=True, capture_output=True,
                          text=True).stdout.strip()
    subprocess.run(["mount", loop, mount], check=True)
    try:
        for shape_name in shape_names:
            shape = SHAPES[shape_name]
            count = 1 if shape_name.startswith("1 x") else 3
            print(f"{fs}, {shape_name}: sync time after the unpack, median of {reps} (min-max), s")
            for name, sync in strategies(mount):
                times = []
                for _ in range(reps):
                    root = os.path.join(mount, "home")
                    shutil.rmtree(root, ignore_errors=True)
                    os.sync()
                    os.makedirs(root)
                    files, folders = [], []
                    for i in range(count):
                        f, d = write_bundle(root, shape, i)
                        files += f
                        folders += d
                    start = time.monotonic()
                    sync(files + folders[::-1])
                    times.append(time.monotonic() - start)
                print(f"  {name:30s} {statistics.median(times):7.3f} ({min(times):.3f}-{max(times):.3f})")
            shutil.rmtree(os.path.join(mount, "home"), ignore_errors=True)
            os.sync()

        # The unpack and the sync together: the pool after the unpack, or
        # helpers that sync each file while the unpack goes on.
        for shape_name in shape_names:
            shape = SHAPES[shape_name]
            count = 1 if shape_name.startswith("1 x") else 3
            print(f"{fs}, {shape_name}: writing and sync, median of {reps} (min-max), s")
            ways = [("32 threads after the writing", None)] + [(f"{n} threads while writing", n) for n in (2, 4, 8, 16, 32)]
            for name, threads in ways:
                times = []
                for _ in range(reps):
                    root = os.path.join(mount, "home")
                    shutil.rmtree(root, ignore_errors=True)
                    os.sync()
                    os.makedirs(root)
                    start = time.monotonic()
                    files, folders = [], []
                    synced = SyncWhileWriting(threads) if threads else None
                    for i in range(count):
                        f, d = write_bundle(root, shape, i, synced.add if synced else None)
                        files += f
                        folders += d
                    if synced:
                        synced.finish(folders[::-1])
                    else:
                        sync_pool(files + folders[::-1], 32)
                    times.append(time.monotonic() - start)
                print(f"  {name:30s} {statistics.median(times):7.3f} ({min(times):.3f}-{max(times):.3f})")
            shutil.rmtree(os.path.join(mount, "home"), ignore_errors=True)
            os.sync()

        # Beside another program's 2 GB, written and left unsynced.
        print(f"{fs}, 5 MB of 100 files beside 2 GB of another program's unsynced data, median of {reps}, s")
        for name, sync in strategies(mount):
            if "8 threads" in name or "64" in name:
                continue
            times = []
            for _ in range(reps):
                root = os.path.join(mount, "home")
                shutil.rmtree(root, ignore_errors=True)
                other = os.path.join(mount, "other.bin")
                if os.path.exists(other):
                    os.unlink(other)
                os.sync()
                with open(other, "wb") as f:
                    for _ in range(2048):
                        f.write(BLOB)
                os.makedirs(root)
                files, folders = write_bundle(root, SHAPES["1 x 5 MB, 100 files"], 0)
                start = time.monotonic()
                sync(files + folders[::-1])
                times.append(time.monotonic() - start)
            print(f"  {name:30s} {statistics.median(times):7.3f} ({min(times):.3f}-{max(times):.3f})")
    finally:
        subprocess.run(["umount", mount], check=False)
        subprocess.run(["losetup", "-d", loop], check=False)
        os.unlink(image)


def main():
    reps = int(sys.argv[1]) if len(sys.argv) > 1 and sys.argv[1].isdigit() else 3
    large = "--large" in sys.argv
    shapes = ["3 x 15 MB, ~1,300 files"] + (["3 x 500 MB, ~9,000 files"] if large else [])
    work = tempfile.mkdtemp(prefix="ot-sync-bench.", dir="/work")
    try:
        for fs in ("ext4", "xfs"):
            run_on(fs, 8 if large else 4, shapes, reps, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
