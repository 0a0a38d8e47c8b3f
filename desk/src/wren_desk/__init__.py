"""wren-desk: the place a vendor runs licensing. Orders and their seats, the machines that hold them and the
licences they were given, over the `wren` package, so that every rule of codes and licences stays libwren's."""

__all__ = ["__version__"]
__version__ = "2.0.0.0"
