"""Features: the names of what a product sells beyond the program itself ("export-dxf", "plot"), which a licence
carries in its signed field `features` (comma-separated, sorted) for the program to check. A product lists the
features it sells; an order holds a subset of them, or, naming none, all of its product's."""

import re
from typing import Iterable, Optional

from .errors import DeskError

_NAME = re.compile(r"[a-z][a-z0-9_-]{0,49}\Z")
LARGEST_SET = 50


def parse_features(names: Iterable[str]) -> tuple:
    """Feature names as a person or a shop gave them (each may be a comma-separated list), sorted, each once; a
    refusal names the first that is not a feature's name."""
    if not isinstance(names, (list, tuple)) or not all(isinstance(name, str) for name in names):
        raise DeskError(400, "features: a list of names")
    found = {part.strip() for name in names for part in name.split(",") if part.strip()}
    for name in sorted(found):
        if not _NAME.match(name):
            raise DeskError(400, f"features: {name[:60]!r} is not a feature's name (1 to 50 lower-case letters, "
                                 "digits, \"-\" and \"_\", a letter first)")
    if len(found) > LARGEST_SET:
        raise DeskError(400, f"features: at most {LARGEST_SET}")
    return tuple(sorted(found))


def features_text(names: Iterable[str]) -> str:
    return ",".join(sorted(set(names)))


def features_of(text: Optional[str]) -> tuple:
    """The names of a stored comma-separated list."""
    return tuple(name for name in (text or "").split(",") if name)


def order_features(product, names: Optional[Iterable[str]]) -> Optional[str]:
    """The stored features of an order of `product`: None (all of the product's) when `names` is None, else the
    names, each one the product sells (422 for one it does not)."""
    if names is None:
        return None
    wanted = parse_features(names)
    sold = features_of(product.features)
    unknown = [name for name in wanted if name not in sold]
    if unknown:
        raise DeskError(422, f"features: {product.name!r} sells no feature {', '.join(unknown)} (it sells "
                             f"{', '.join(sold) or 'none'})")
    return features_text(wanted)


def licence_features(order, product) -> tuple:
    """What a licence for `order` carries: its own features, else its product's."""
    return features_of(order.features if order.features is not None else product.features)
