"""The editor's journal as the end-to-end tests read it: the values of its last whole record."""

import struct

from level_format import VALUE_COUNT

HEADER_BYTES = 512
SLOT_BYTES = 4608
RECORD_HEAD_BYTES = 32
VALUES = f"<{VALUE_COUNT}f"  # the level's single-precision values
VALUE_BYTES = struct.calcsize(VALUES)


MASK = 0xFFFFFFFFFFFFFFFF


def fnv1a64(data, value=0xCBF29CE484222325):
    """The checksum of the records that editors before the word sum wrote ("TVJR")."""
    for byte in data:
        value = ((value ^ byte) * 0x100000001B3) & MASK
    return value


def word_sum(data, value=0x6A09E667F3BCC908):
    """The checksum of the editor's records ("TVJW"): its little-endian 64-bit words."""
    for (word,) in struct.iter_unpack("<Q", data):
        value = ((value ^ word) * 0x9E3779B97F4A7C15) & MASK
        value ^= value >> 32
    return value


def checksum(record):
    """What the checksum of `record`, a whole slot's record, should hold."""
    payload = record[RECORD_HEAD_BYTES:]
    if record[:4] == b"TVJR":
        return fnv1a64(payload, fnv1a64(record[4:24]))
    return word_sum(payload, word_sum(record[:24]))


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
        if len(record) < RECORD_HEAD_BYTES + VALUE_BYTES or record[:4] not in (b"TVJR", b"TVJW"):
            continue
        sequence, _, length, summed = struct.unpack("<QqIQ", record[4:RECORD_HEAD_BYTES])
        payload = record[RECORD_HEAD_BYTES:]
        if length != VALUE_BYTES or checksum(record) != summed:
            continue
        if best is None or sequence > best[0]:
            best = (sequence, struct.unpack(VALUES, payload))
    return None if best is None else best[1]
