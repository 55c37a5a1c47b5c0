"""Files the tests put beside the program, made here rather than kept as
binaries: settings, sounds (WAVE, MIDI) and pictures, whole or built to
hold a decoder up."""

import array
import io
import math
import struct
import wave
import zlib


# -- settings files -----------------------------------------------------------

# No sound, no warnings, three beeps and a snooze of a minute; the test fills
# in TONLY (the taskbar-only mode).
QUIET_INI = "[TAPBELL]\nALARM=0\nALING=0\nBEEPS=3\nTWAIT=1\nTONLY={taskbar}\nWPATH=\nMPATH=\n"


# -- sounds -------------------------------------------------------------------

def tone_wave(seconds, hertz=440.0, rate=22050):
    """A 16-bit mono WAVE file of a steady tone."""
    samples = array.array("h", (int(12000 * math.sin(2 * math.pi * hertz * i / rate))
                                for i in range(int(seconds * rate))))
    out = io.BytesIO()
    with wave.open(out, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(samples.tobytes())
    return out.getvalue()


def patched(data, offset, replacement):
    """data with the bytes at offset replaced."""
    return data[:offset] + replacement + data[offset + len(replacement):]


def midi_file(tracks, fmt=1, division=480, declared=None):
    """A Standard MIDI File of these tracks (each the bytes of its events)."""
    header = b"MThd" + struct.pack(">IHHH", 6, fmt, len(tracks) if declared is None else declared, division)
    return header + b"".join(b"MTrk" + struct.pack(">I", len(track)) + track for track in tracks)


# A piano chord held for two beats at 120 bpm, and the end of the track.
CHORD_TRACK = bytes([0x00, 0xC0, 0x00, 0x00, 0x90, 60, 110, 0x00, 0x90, 64, 110, 0x00, 0x90, 67, 110,
                     0x87, 0x40, 0x80, 60, 0, 0x00, 0x80, 64, 0, 0x00, 0x80, 67, 0, 0x00, 0xFF, 0x2F, 0x00])
CHORD = midi_file([CHORD_TRACK], fmt=0)


# -- pictures -----------------------------------------------------------------

def huffman_table(table_class, symbols, length):
    """A DHT segment giving each symbol a code of `length` bits."""
    counts = [0] * 16
    counts[length - 1] = len(symbols)
    body = bytes([table_class << 4]) + bytes(counts) + bytes(symbols)
    return b"\xff\xc4" + struct.pack(">H", 2 + len(body)) + body


class BitWriter:
    def __init__(self):
        self.bits = []

    def put(self, value, count):
        self.bits += [(value >> (count - 1 - i)) & 1 for i in range(count)]

    def bytes(self):
        bits = self.bits + [1] * (-len(self.bits) % 8)  # padded with ones
        out = bytearray()
        for i in range(0, len(bits), 8):
            byte = int("".join(map(str, bits[i:i + 8])), 2)
            out += b"\xff\x00" if byte == 0xFF else bytes([byte])
        return bytes(out)


def many_scan_jpeg(size, scans):
    """A grey progressive JPEG of size x size pixels, all of one grey, that
    sends its AC coefficients again and again, `scans` times: a few bytes a
    scan (one run of empty blocks over the whole picture), but a JPEG decoder
    goes through every block of the picture at each."""
    blocks = (size // 8) ** 2
    out = b"\xff\xd8"
    out += b"\xff\xdb\x00\x43\x00" + bytes([1] * 64)
    out += b"\xff\xc2\x00\x0b\x08" + struct.pack(">HH", size, size) + b"\x01\x01\x11\x00"
    out += huffman_table(0, [0], 1)  # DC: difference 0, code "0"
    eob_runs = [r << 4 for r in range(15)]  # EOB0 ... EOB14: runs of 2^r blocks and more
    out += huffman_table(1, eob_runs, 4)  # AC: code r (4 bits) for EOBr
    # The DC scan: a zero difference for every block.
    out += b"\xff\xda\x00\x08\x01\x01\x00\x00\x00\x00"
    out += bytes(blocks // 8) + (b"\x7f" if blocks % 8 else b"")
    runs = BitWriter()
    left = blocks
    while left:
        run = min(left, 32767)
        r = run.bit_length() - 1
        runs.put(r, 4)
        runs.put(run - (1 << r), r)
        left -= run
    ac_scan = b"\xff\xda\x00\x08\x01\x01\x00\x01\x3f\x00" + runs.bytes()
    return out + ac_scan * scans + b"\xff\xd9"


def solid_bmp(width, height, bgr):
    """A 24-bit Windows bitmap of one colour."""
    row = bytes(bgr) * width
    row += bytes(-len(row) % 4)
    data_size = len(row) * height
    header = b"BM" + struct.pack("<IHHI", 54 + data_size, 0, 0, 54)
    header += struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, data_size, 2835, 2835, 0, 0)
    return header + row * height


def small_png():
    """A 1 x 1 PNG picture, which Qt would read as well as a bitmap."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 1, 1, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(b"\x00\x00\xff\x00")) + chunk(b"IEND", b""))
