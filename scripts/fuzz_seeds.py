#!/usr/bin/env python3
"""Writes the fuzz targets' seed corpus into fuzz/corpus/<target>/.

Seeds come from three places: small entries of the generated pack (extracted with
corvana-pack), the damaged bitmaps kept for the tests (tests/data/bad-input), and hand-made files that reach every branch a
reader has: every bit depth and compression the BMP check accepts, WAV layouts the mixer
plays, and an animation that uses every command.

usage: fuzz_seeds.py BUILD_DIR   (BUILD_DIR holds corvana-pack and Corvana.dat)
"""
import os
import struct
import subprocess
import sys
import tempfile
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CORPUS = os.path.join(ROOT, "fuzz", "corpus")
BAD_INPUT = os.path.join(ROOT, "tests", "data", "bad-input")
MAX_ENTRY = 6 * 1024  # keeps the whole corpus to a few hundred KB


def save(target, name, data):
    folder = os.path.join(CORPUS, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def pack(files):
    head = struct.pack("<I", len(files))
    offset = 4 + 88 * len(files)
    body = b""
    for name, data in files:
        head += name.encode()[:79].ljust(80, b"\0") + struct.pack("<ii", offset, len(data))
        offset += len(data)
        body += data
    return head + body


def bmp(width, height, bits, compression=0, info=40, pixels=None, masks=None):
    colours = 1 << bits if bits <= 8 else 0
    stride = ((width * bits + 31) // 32) * 4
    if pixels is None:
        pixels = bytes((i * 7 + 3) & 0xFF for i in range(stride * abs(height)))
    if info == 12:
        header = struct.pack("<IHHHH", 12, width, abs(height), 1, bits)
        palette = b"".join(struct.pack("<BBB", i, 255 - i, i // 2) for i in range(colours))
    else:
        header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, compression,
                             len(pixels), 2835, 2835, colours, 0)
        if info > 40:
            extra = struct.pack("<IIII", *(masks or (0xF800, 0x07E0, 0x001F, 0)))
            header = struct.pack("<I", info) + header[4:] + extra
            header = header.ljust(info, b"\0")
        palette = b"".join(struct.pack("<BBBB", i, 255 - i, i // 2, 0) for i in range(colours))
        if compression == 3 and info == 40:
            palette = struct.pack("<III", *(masks or (0xF800, 0x07E0, 0x001F))[:3])
    offset = 14 + len(header) + len(palette)
    file_header = b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset)
    return file_header + header + palette + pixels


def wav(channels, bits, rate, samples, tag=1):
    block = channels * bits // 8
    data = bytes((i * 29) & 0xFF for i in range(samples * block))
    return (b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVEfmt " +
            struct.pack("<IHHIIHH", 16, tag, channels, rate, rate * block, block, bits) +
            b"data" + struct.pack("<I", len(data)) + data)


def uan_every_command():
    words = lambda ws: struct.pack("<%dH" % len(ws), *ws)
    out = struct.pack("<iii", 8, 6, 0)
    name = lambda n: n.encode().ljust(256, b"\0")
    out += struct.pack("<i", 3) + name("sfx/a.wav")
    out += struct.pack("<i", 3) + name("sfx/b.wav")
    out += struct.pack("<iii", 4, 0, 0)  # play sound 0 once
    # frame: skip 1, copy 3 pixels, down 2 lines, copy 8, end
    frame = words([1, 3, 0x7C00, 0x03E0, 0x001F, 0x10000 - 2, 0, 8] + [0x1234] * 8 + [0x8000])
    out += struct.pack("<ii", 1, len(frame)) + frame
    out += struct.pack("<ii", 2, 250)  # pause
    out += struct.pack("<iii", 4, 1, 1)  # play sound 1 looping
    frame2 = words([0x8000])
    out += struct.pack("<ii", 1, len(frame2)) + frame2
    out += struct.pack("<ii", 5, 1)  # stop sound 1
    out += struct.pack("<i", 0)
    return out


def journal(records, version=b"1.0.0", fmt=1, digest=0x1234, seed=7):
    return (b"CVREPLAY" + struct.pack("<HB", fmt, len(version)) + version +
            struct.pack("<QI", digest, seed) + records)


def checked_journal(blocks, settings=b"", version=b"1.0.0", fmt=3, digest=0x1234, seed=7):
    """A journal of the checked formats: the header and its CRC-32, then each block of records
    as its length, the records and the CRC-32 of its number, length and records."""
    header = journal(settings, version, fmt, digest, seed)
    out = header + struct.pack("<I", zlib.crc32(header))
    for number, records in enumerate(blocks):
        prefix = struct.pack("<II", number, len(records))
        out += struct.pack("<I", len(records)) + records
        out += struct.pack("<I", zlib.crc32(records, zlib.crc32(prefix)))
    return out


def journal_seeds():
    """Replay journals: the smallest golden replay whole and cut, and hand-made records."""
    golden = os.path.join(ROOT, "tests", "data", "replays", "exit-no-then-yes.cvr")
    if os.path.exists(golden):
        data = open(golden, "rb").read()
        save("journal", "golden-exit-no-then-yes", data[:MAX_ENTRY])
        save("journal", "golden-cut-half", data[:len(data) // 2])
    keys = b"K" + struct.pack("<H", 2) + bytes([0x01, 0x80, 0xC8, 0x80])
    frame = b"H" + struct.pack("<Q", 0x0123456789ABCDEF)
    runs = b"S" + struct.pack("<I", 3) + b"F" + struct.pack("<I", 2)
    end = b"E" + struct.pack("<QQ", 6, 1)
    save("journal", "gen-every-record", journal(keys + runs + frame + end))
    save("journal", "gen-no-end", journal(keys + frame + runs))
    save("journal", "gen-header-only", journal(b""))
    save("journal", "gen-other-format", journal(keys, fmt=9))
    match_settings = bytes([5, 0, 0, 5, 0, 4])  # length, then the settings
    save("journal", "gen-match", journal(match_settings + keys + frame + end, fmt=2))
    # The checked formats: whole, stopped, a block that fails its check, a record running past
    # its block, a cut block, and a match journal.
    stop = b"T" + bytes([143]) + b"E" + struct.pack("<QQ", 6, 1)
    blocks = [keys + runs, frame, end]
    save("journal", "gen-checked-every-record", checked_journal(blocks))
    save("journal", "gen-checked-stopped", checked_journal([keys + runs + frame, stop]))
    bad = bytearray(checked_journal(blocks))
    bad[-12] ^= 0x01
    save("journal", "gen-checked-bad-check", bytes(bad))
    save("journal", "gen-checked-record-past-block", checked_journal([keys + runs[:3], runs[3:]]))
    save("journal", "gen-checked-cut", checked_journal(blocks)[:-7])
    save("journal", "gen-checked-match", checked_journal([keys, frame + b"E" + struct.pack("<QQ", 1, 1)],
                                    match_settings, fmt=4))
    # A run whose menu started from settings of its own: settings in a checked run header.
    save("journal", "gen-checked-run-settings", checked_journal(blocks, match_settings, fmt=5))


def net_message(kind, *fields):
    """One network message: its type byte, then the fields packed by (format, value) pairs."""
    out = bytes([kind])
    for fmt, value in fields:
        out += struct.pack("<" + fmt, value) if fmt != "b" else bytes([len(value)]) + value
    return out


def net_run(side_and_clock, messages):
    """A fuzz input of the net target: a side and clock byte, then length-prefixed packets."""
    return bytes([side_and_clock]) + b"".join(bytes([len(m)]) + m for m in messages)


def net_seeds():
    hello = net_message(1, ("H", 1), ("B", 1), ("b", b"1.0"), ("Q", 0xABCDEF), ("I", 42),
                        ("b", bytes([3, 1, 2])))
    refusal = net_message(2, ("B", 3), ("b", b"different data packs"))
    inputs = lambda first, samples: net_message(3, ("I", first), ("b", bytes(samples)))
    state = lambda frame, value: net_message(4, ("I", frame), ("Q", value))
    ping, pong, goodbye = net_message(6, ("I", 7)), net_message(7, ("I", 0)), net_message(5, ("B", 1))
    # A peer that plays along: its first samples, then one per poll with the state each frame;
    # it pauses at poll 10 and goes on at poll 20 (bit 7).
    play = [inputs(0, [0, 0]), ping]
    for poll in range(2, 40):
        play += [inputs(poll, [poll & 0x7F | (0x80 if poll in (10, 20) else 0)]),
                 state(poll - 2, 0)]
    seeds = {
        "play-left": net_run(0x08, play),
        "play-right": net_run(0x4D, play),
        "greeting-mid-match": net_run(0x02, [inputs(0, [1, 2, 3]), hello]),
        "refusal": net_run(0x03, [inputs(0, [5]), refusal]),
        "goodbye": net_run(0x10, [inputs(0, [0, 0, 1]), pong, goodbye]),
        "reordered-and-copied": net_run(0x06, [inputs(3, [4]), inputs(1, [2, 3]), inputs(0, [1]),
                                               inputs(1, [2]), state(0, 9), state(0, 9)]),
        "silent": net_run(0xFF, [ping] * 20),
        "damaged": net_run(0x01, [inputs(0, []), b"\xee\x01", b""]),
        "seat-and-rejoin": net_run(0x4D, [inputs(0, [0, 0]), net_message(13, *[("B", 7)] * 16),
                                          net_message(14, ("I", 42), *[("B", 9)] * 16, ("B", 1))]),
    }
    for name, data in seeds.items():
        save("net", "gen-" + name, data)


def rendezvous(kind, *fields, pad=0):
    """One rendezvous datagram: the magic, the protocol, its type, then its fields."""
    out = bytes([0x0E, 0xC7, 2, kind])
    for fmt, value in fields:
        out += value if fmt == "b" else struct.pack("<" + fmt, value)
    return out.ljust(pad, b"\0")


def rendezvous_run(side_and_clock, datagrams):
    """A fuzz input of the rendezvous target: datagrams after a routing and a length byte."""
    return bytes([side_and_clock]) + b"".join(bytes([route, len(d)]) + d for route, d in datagrams)


def rendezvous_seeds():
    server, peer, local, stranger = 0, 1, 2, 3
    to_server = 4
    host_ep = (("I", 0xCB007102), ("H", 40000))
    local_ep = (("I", 0x0A000102), ("H", 40001))
    hello = rendezvous(1, ("Q", 5), pad=64)
    cookie = rendezvous(2, ("Q", 5), ("Q", 99))
    register = rendezvous(3, ("Q", 99), ("Q", 5), *local_ep)
    registered = rendezvous(4, ("Q", 5), ("Q", 77), ("b", b"KXTMRW"), *host_ep)
    join = rendezvous(5, ("Q", 99), ("Q", 6), ("b", b"KXTMRW"), *local_ep)
    wait = rendezvous(6, ("Q", 77), pad=16)
    waiting = rendezvous(7, ("Q", 77))
    paired = rendezvous(8, ("Q", 0), ("Q", 77), ("Q", 1234), *host_ep, *local_ep, ("B", 0))
    paired_watcher = rendezvous(8, ("Q", 0), ("Q", 78), ("Q", 1235), *host_ep, *local_ep,
                                ("B", 1))
    relay_request = rendezvous(9, ("Q", 77), pad=16)
    relay_ready = rendezvous(10, ("Q", 1234), ("H", 0))
    relay_ready_port = rendezvous(10, ("Q", 1235), ("H", 40003))
    refused = lambda reason: rendezvous(11, ("Q", 5), ("B", reason))
    punch = lambda side: rendezvous(12, ("Q", 1234), ("B", side))
    ack = lambda side: rendezvous(13, ("Q", 1234), ("B", side))
    leave = rendezvous(14, ("Q", 77), pad=16)
    watch = rendezvous(15, ("Q", 99), ("Q", 7), ("b", b"KXTMRW"), *local_ep)
    enet = bytes([0x00, 0x00, 0x81, 0x23, 0x01, 0x02])
    seeds = {
        "host-direct": rendezvous_run(0x03, [(server, cookie), (server, registered),
                                             (server, waiting), (server, paired),
                                             (peer, punch(0)), (peer, ack(0))]),
        "host-relay": rendezvous_run(0x05, [(server, cookie), (server, registered),
                                            (server, paired), (server, relay_ready),
                                            (peer, enet)]),
        "join-local": rendezvous_run(0x02, [(server, cookie), (server, paired), (local, punch(1))]),
        "join-refused": rendezvous_run(0x04, [(server, cookie), (server, refused(5)),
                                              (server, cookie), (server, refused(1))]),
        "server-rooms": rendezvous_run(0x40, [(peer | to_server, hello),
                                              (peer | to_server, register),
                                              (stranger | to_server, join),
                                              (peer | to_server, wait),
                                              (stranger | to_server, relay_request),
                                              (stranger | to_server, enet),
                                              (peer | to_server, leave)]),
        "server-watchers": rendezvous_run(0x40, [(peer | to_server, hello),
                                                 (peer | to_server, register),
                                                 (stranger | to_server, join),
                                                 (local | to_server, watch),
                                                 (peer | to_server, wait),
                                                 (local | to_server, relay_request),
                                                 (local | to_server, enet)]),
        "host-watcher-relay": rendezvous_run(0x05, [(server, cookie), (server, registered),
                                                    (server, paired), (server, paired_watcher),
                                                    (server, relay_ready_port), (peer, enet)]),
        "damaged": rendezvous_run(0x01, [(server, cookie[:-1]), (to_server, hello[:10]),
                                         (server, b"\x0e\xc7\x01\x01"), (peer, b"")]),
    }
    for name, data in seeds.items():
        save("rendezvous", "gen-" + name, data)


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build")
    with tempfile.TemporaryDirectory() as tmp:
        subprocess.run([os.path.join(build, "corvana-pack"), "extract",
                        os.path.join(build, "Corvana.dat"), tmp], check=True,
                       stdout=subprocess.DEVNULL)
        entries = []
        for dirpath, _, names in os.walk(tmp):
            for n in names:
                path = os.path.join(dirpath, n)
                entries.append((os.path.relpath(path, tmp), open(path, "rb").read()))
    entries.sort(key=lambda e: (len(e[1]), e[0]))

    journal_seeds()
    small = lambda ext: [e for e in entries if e[0].endswith(ext) and len(e[1]) <= MAX_ENTRY]
    for name, data in small(".bmp")[:12]:
        save("pack_bmp", "pack-" + name.replace("/", "-"), data)
    for name, data in small(".wav")[:4]:
        save("wav", "pack-" + name.replace("/", "-"), data)
    for name, data in small(".uan")[:2]:
        save("uan", "pack-" + name.replace("/", "-"), data)
    # A real sound's header with its data cut short and the size fixed to match.
    wavs = [e for e in entries if e[0].endswith(".wav")]
    if wavs:
        head = bytearray(wavs[0][1][:44 + 256])
        struct.pack_into("<I", head, 40, len(head) - 44)
        save("wav", "pack-cut-" + wavs[0][0].replace("/", "-"), bytes(head))

    for f in sorted(os.listdir(os.path.join(BAD_INPUT, "bmp"))):
        data = open(os.path.join(BAD_INPUT, "bmp", f), "rb").read()
        save("pack_bmp", "bad-" + f, data)
        save("pack", "bad-" + f, pack([("gfx/bad.bmp", data)]))

    shapes = [(1, 0, 40), (4, 0, 40), (4, 2, 40), (8, 0, 40), (8, 1, 40), (16, 0, 40),
              (16, 3, 40), (24, 0, 40), (32, 0, 40), (32, 3, 40), (24, 0, 12), (8, 0, 12),
              (16, 3, 108), (32, 3, 124)]
    for bits, compression, info in shapes:
        if compression in (1, 2):  # RLE: a literal run, an encoded run, end of line, end
            pixels = bytes([0, 4, 0x12, 0x34, 0x56, 0x78, 3, 0x21, 0, 0, 2, 0x11, 0, 1])
            data = bmp(7, 3, bits, compression, info, pixels)
        else:
            data = bmp(7, 3, bits, compression, info,
                       masks=(0x00FF0000, 0x0000FF00, 0x000000FF, 0) if bits == 32 else None)
        save("pack_bmp", "gen-%dbit-c%d-h%d.bmp" % (bits, compression, info), data)
    save("pack_bmp", "gen-topdown-24bit.bmp", bmp(5, -4, 24))

    for channels, bits, rate in [(1, 8, 11025), (2, 8, 22050), (1, 16, 22050), (2, 16, 44100)]:
        save("wav", "gen-%dch-%dbit-%d.wav" % (channels, bits, rate), wav(channels, bits, rate, 40))
    save("wav", "gen-empty-data.wav", wav(1, 8, 11025, 0))

    save("uan", "gen-every-command.uan", uan_every_command())

    save("pack", "gen-empty.dat", pack([]))
    tiny = [e for e in entries if len(e[1]) <= 1024][:3]
    save("pack", "gen-small-entries.dat", pack(tiny + [("empty", b"")]))
    save("pack", "gen-every-command.dat", pack([("a.uan", uan_every_command()),
                                                ("sfx/a.wav", wav(1, 8, 11025, 16))]))

    net_seeds()
    rendezvous_seeds()

    # A joiner's kept seat: whole, and cut or changed where a reader could go wrong.
    seat = (b"corvana seat 1\nhost 127.0.0.1:28461\nmatch 4242\n"
            b"secret 000102030405060708090a0b0c0d0e0f\n")
    save("seat", "gen-whole", seat)
    save("seat", "gen-cut", seat[:40])
    save("seat", "gen-match-too-large", seat.replace(b"4242", b"99999999999"))
    save("seat", "gen-secret-upper-case", seat.replace(b"0a0b", b"0A0B"))

    # The catalogue target: the name of an entry the game loads, a NUL, its new bytes.
    loaded = {n for n, _ in entries}
    for name, data in [("gfx/firegradient.bmp", bmp(8, 2, 24)),
                       ("gfx/firegradient.bmp", open(os.path.join(BAD_INPUT, "bmp",
                                                     sorted(os.listdir(os.path.join(BAD_INPUT, "bmp")))[0]), "rb").read()),
                       ] + [(n, d) for n, d in small(".bmp")[:2]] + [(n, wav(2, 16, 22050, 20))
                                                                      for n, _ in wavs[:2]]:
        if name in loaded:
            save("catalogue", "seed-%s-%d" % (name.replace("/", "-"), len(data)),
                 name.encode() + b"\0" + data)


if __name__ == "__main__":
    main()
