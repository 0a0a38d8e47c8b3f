"""What the desk keeps of the secrets it hands out (order keys, API tokens): their SHA-256, never the secret."""

import hashlib


def key_hash(key: str) -> str:
    # Any text has a hash, a lone surrogate too (a JSON string may hold one): one that is no key matches nothing.
    return hashlib.sha256(key.encode("utf-8", "surrogatepass")).hexdigest()
