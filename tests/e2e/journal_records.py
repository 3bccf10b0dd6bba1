"""The editor's journal as the end-to-end tests read it: the values of its last whole record."""

import struct

from level_format import VALUE_COUNT

HEADER_BYTES = 512
SLOT_BYTES = 4608
RECORD_HEAD_BYTES = 32
VALUES = f"<{VALUE_COUNT}f"  # the level's single-precision values
VALUE_BYTES = struct.calcsize(VALUES)


def fnv1a64(data, value=0xCBF29CE484222325):
    for byte in data:
        value = ((value ^ byte) * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
    return value


def last_values(path):
    """The level's values in the newest record of the journal at `path` whose checksum holds;
    None when there is no such record or no file."""
    try:
        with open(path, "rb") as source:
            data = source.read()
    except OSError:
        return None
    best = None
    for offset in (HEADER_BYTES, HEADER_BYTES + SLOT_BYTES):
        record = data[offset:offset + RECORD_HEAD_BYTES + VALUE_BYTES]
        if len(record) < RECORD_HEAD_BYTES + VALUE_BYTES or record[:4] != b"TVJR":
            continue
        sequence, _, length, checksum = struct.unpack("<QqIQ", record[4:RECORD_HEAD_BYTES])
        payload = record[RECORD_HEAD_BYTES:]
        if length != VALUE_BYTES or fnv1a64(payload, fnv1a64(record[4:24])) != checksum:
            continue
        if best is None or sequence > best[0]:
            best = (sequence, struct.unpack(VALUES, payload))
    return None if best is None else best[1]
