"""Deterministic hashing: every choice the maps make comes from here."""


def hash32(*values):
    h = 0x9E3779B9
    for v in values:
        h ^= v & 0xFFFFFFFF
        h = (h * 0x85EBCA6B) & 0xFFFFFFFF
        h ^= h >> 13
        h = (h * 0xC2B2AE35) & 0xFFFFFFFF
        h ^= h >> 16
    return h


def unit(*values):
    """A uniform number in [0, 1) for the values."""
    return hash32(*values) / 4294967296.0
