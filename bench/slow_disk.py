#!/usr/bin/env python3
"""A slow disk: a FUSE pass-through of ROOT at MOUNTPOINT whose fsync and fdatasync (and the
sync of a directory) sleep SECONDS each, as on an SD card or a distant NFS server. Runs in
the foreground until it is unmounted (fusermount -u MOUNTPOINT, or umount as root). Needs
python3-fusepy and /dev/fuse.

Also a context manager for the measuring scripts: `with mounted(seconds) as folder:`.

Usage: bench/slow_disk.py ROOT MOUNTPOINT SECONDS"""

import contextlib
import errno
import os
import shutil
import subprocess
import sys
import tempfile
import time


def fuse_module():
    """fusepy, by the name Debian gives it (fusepy) or its own (fuse)."""
    try:
        import fusepy
        return fusepy
    except ImportError:
        import fuse
        return fuse


def passthrough(root, seconds):
    fuse = fuse_module()

    class SlowSyncs(fuse.Operations):
        """Every call on ROOT as it is, but the syncs."""

        def __init__(self):
            self.root = root

        def _path(self, path):
            return os.path.join(self.root, path.lstrip("/"))

        def access(self, path, mode):
            if not os.access(self._path(path), mode):
                raise fuse.FuseOSError(errno.EACCES)

        def getattr(self, path, fh=None):
            status = os.lstat(self._path(path)) if fh is None else os.fstat(fh)
            return {key: getattr(status, key) for key in (
                "st_atime", "st_ctime", "st_gid", "st_mode", "st_mtime", "st_nlink", "st_size",
                "st_uid", "st_ino", "st_dev")}

        def readdir(self, path, fh):
            return [".", ".."] + os.listdir(self._path(path))

        def readlink(self, path):
            return os.readlink(self._path(path))

        def statfs(self, path):
            status = os.statvfs(self._path(path))
            return {key: getattr(status, key) for key in (
                "f_bavail", "f_bfree", "f_blocks", "f_bsize", "f_favail", "f_ffree", "f_files",
                "f_flag", "f_frsize", "f_namemax")}

        def chmod(self, path, mode):
            os.chmod(self._path(path), mode)

        def chown(self, path, uid, gid):
            os.chown(self._path(path), uid, gid)

        def mkdir(self, path, mode):
            os.mkdir(self._path(path), mode)

        def rmdir(self, path):
            os.rmdir(self._path(path))

        def unlink(self, path):
            os.unlink(self._path(path))

        def symlink(self, target, source):
            os.symlink(source, self._path(target))

        def link(self, target, source):
            os.link(self._path(source), self._path(target))

        def rename(self, old, new):
            os.rename(self._path(old), self._path(new))

        def utimens(self, path, times=None):
            os.utime(self._path(path), times)

        def open(self, path, flags):
            return os.open(self._path(path), flags)

        def create(self, path, mode, fi=None):
            return os.open(self._path(path), os.O_WRONLY | os.O_CREAT | os.O_EXCL, mode)

        def read(self, path, length, offset, fh):
            return os.pread(fh, length, offset)

        def write(self, path, data, offset, fh):
            return os.pwrite(fh, data, offset)

        def truncate(self, path, length, fh=None):
            if fh is None:
                os.truncate(self._path(path), length)
            else:
                os.ftruncate(fh, length)

        def flush(self, path, fh):
            return 0

        def release(self, path, fh):
            os.close(fh)

        def fsync(self, path, datasync, fh):
            time.sleep(seconds)
            (os.fdatasync if datasync else os.fsync)(fh)

        def fsyncdir(self, path, datasync, fh):
            time.sleep(seconds)

    return SlowSyncs()


def fuse_python():
    """A Python that has fusepy: this one, or the system's, where the Debian package puts it
    when this one is another (a virtual environment, pyenv); None when neither has it."""
    for python in dict.fromkeys([sys.executable, "/usr/bin/python3"]):
        if os.path.exists(python) and subprocess.run(
                [python, "-c", "import importlib.util as u, sys; "
                 "sys.exit(not (u.find_spec('fusepy') or u.find_spec('fuse')))"], stdout=subprocess.DEVNULL,
                stderr=subprocess.DEVNULL).returncode == 0:
            return python
    return None


def unmount_command():
    """What unmounts a FUSE file system here: fusermount for any user, umount for root."""
    for program in ("fusermount", "fusermount3"):
        if shutil.which(program):
            return [program, "-u"]
    return ["umount"] if os.geteuid() == 0 and shutil.which("umount") else None


def available():
    """Why a slow disk cannot be mounted here; None when it can."""
    if not os.path.exists("/dev/fuse"):
        return "no /dev/fuse"
    if unmount_command() is None:
        return "no fusermount, and not root for umount"
    if fuse_python() is None:
        return "no python3-fusepy"
    return None


@contextlib.contextmanager
def mounted(seconds):
    """A folder on a slow disk whose syncs take `seconds`, unmounted and removed afterwards."""
    work = tempfile.mkdtemp(prefix="torvik-slow-")
    root, mountpoint = os.path.join(work, "root"), os.path.join(work, "mount")
    os.mkdir(root)
    os.mkdir(mountpoint)
    server = subprocess.Popen([fuse_python(), os.path.abspath(__file__), root, mountpoint,
                               str(seconds)], stderr=subprocess.PIPE)
    try:
        deadline = time.monotonic() + 10
        while not os.path.ismount(mountpoint):
            if server.poll() is not None or time.monotonic() > deadline:
                raise RuntimeError("the slow disk did not mount: "
                                   + server.stderr.read().decode(errors="replace"))
            time.sleep(0.02)
        yield mountpoint
    finally:
        subprocess.run([*unmount_command(), mountpoint], stderr=subprocess.DEVNULL)
        try:
            server.wait(timeout=10)
        except subprocess.TimeoutExpired:
            server.kill()
            server.wait()
        shutil.rmtree(work, ignore_errors=True)


def main():
    if len(sys.argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    fuse = fuse_module()
    root, mountpoint, seconds = sys.argv[1], sys.argv[2], float(sys.argv[3])
    fuse.FUSE(passthrough(os.path.realpath(root), seconds), mountpoint, foreground=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
