#!/usr/bin/python3
"""A file system that stops answering, as a network mount whose server has
gone away does, for running a program against a file on it.

Usage: hung_fuse.py MOUNT_POINT MODE PROGRAM [ARGUMENT...]

In a mount namespace of its own (run it under `unshare -m --propagation
private`), it mounts a FUSE file system on MOUNT_POINT that holds one file,
picture.bmp, of 1 MB, then execs PROGRAM, so that the pid is the program's. A
child process keeps the file system's end and answers its requests up to a
point: with MODE "lookup" it answers nothing after the mount's first
handshake, so even looking the file up waits for good; with "read" it
answers everything but reads, so the file is found and opened and a read of
it waits for good. The file system goes with the last process of the
namespace.
"""

import ctypes
import os
import struct
import sys

FILE_NAME = b"picture.bmp"
FILE_SIZE = 1024 * 1024
FILE_NODE = 2
ROOT_NODE = 1

LOOKUP, FORGET, GETATTR, OPEN, READ, RELEASE, FLUSH, INIT, INTERRUPT, BATCH_FORGET = 1, 2, 3, 14, 15, 18, 25, 26, 36, 42
NO_REPLY = {FORGET, INTERRUPT, BATCH_FORGET}
ENOENT, ENOSYS = 2, 38

IN_HEADER = struct.Struct("<IIQQIIIHH")
OUT_HEADER = struct.Struct("<IiQ")


def attributes(node):
    """fuse_attr: ino, size, blocks, a/m/ctime, their nanoseconds, mode, nlink, uid, gid, rdev, blksize, flags."""
    if node == ROOT_NODE:
        return struct.pack("<QQQQQQIIIIIIIIII", node, 0, 0, 0, 0, 0, 0, 0, 0, 0o040755, 2, 0, 0, 0, 4096, 0)
    return struct.pack("<QQQQQQIIIIIIIIII", node, FILE_SIZE, FILE_SIZE // 512, 0, 0, 0, 0, 0, 0, 0o100644, 1,
                       0, 0, 0, 4096, 0)


def serve(fd, mode):
    initialised = False
    while True:
        try:
            request = os.read(fd, 1 << 20)
        except OSError:
            return  # unmounted
        _, opcode, unique, node, *_ = IN_HEADER.unpack_from(request)
        body = request[IN_HEADER.size:]
        if opcode in NO_REPLY:
            continue
        if opcode == INIT:
            major, minor, readahead, _ = struct.unpack_from("<IIII", body)
            # fuse_init_out for protocol 7.31: no flags asked for.
            reply = struct.pack("<IIIIHHIIHHI7I", 7, 31, readahead, 0, 16, 12, 65536, 1, 16, 0, 0, *[0] * 7)
            initialised = True
        elif not initialised or mode == "lookup" or opcode == READ:
            continue  # never answered
        elif opcode == LOOKUP:
            if node != ROOT_NODE or body.rstrip(b"\0") != FILE_NAME:
                os.write(fd, OUT_HEADER.pack(OUT_HEADER.size, -ENOENT, unique))
                continue
            reply = struct.pack("<QQQQII", FILE_NODE, 0, 3600, 3600, 0, 0) + attributes(FILE_NODE)
        elif opcode == GETATTR:
            reply = struct.pack("<QII", 3600, 0, 0) + attributes(node)
        elif opcode == OPEN:
            reply = struct.pack("<QIi", 0, 0, 0)
        elif opcode in (RELEASE, FLUSH):
            reply = b""
        else:
            os.write(fd, OUT_HEADER.pack(OUT_HEADER.size, -ENOSYS, unique))
            continue
        os.write(fd, OUT_HEADER.pack(OUT_HEADER.size + len(reply), 0, unique) + reply)


def main():
    point, mode, program = sys.argv[1], sys.argv[2], sys.argv[3:]
    if mode not in ("lookup", "read"):
        sys.exit(f"hung_fuse.py: no mode {mode!r}")
    os.makedirs(point, exist_ok=True)
    fd = os.open("/dev/fuse", os.O_RDWR | os.O_CLOEXEC)
    libc = ctypes.CDLL(None, use_errno=True)
    options = f"fd={fd},rootmode=40000,user_id={os.getuid()},group_id={os.getgid()}".encode()
    if libc.mount(b"hung-fuse", point.encode(), b"fuse", 0, options) != 0:
        sys.exit(f"hung_fuse.py: mount: {os.strerror(ctypes.get_errno())}")
    if os.fork() == 0:
        serve(fd, mode)
        os._exit(0)
    os.close(fd)
    os.execv(program[0], program)


if __name__ == "__main__":
    main()
