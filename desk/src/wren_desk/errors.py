"""What the desk refuses, and how it says so."""


class DeskError(Exception):
    """A request the desk refuses, with the HTTP status that says so and what to tell the caller."""

    def __init__(self, status: int, message: str, **details):
        super().__init__(message)
        self.status = status
        self.message = message
        self.details = details
