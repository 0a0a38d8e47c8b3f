"""The mails the desk writes, by the event that brings them: to the customer when a request waits, is approved
(the licence in the text and attached as licence.txt) or is denied (the reason for the customer; a note staff
wrote for themselves never comes here), and to staff when a request waits. Each text is a template filled with
the vendor's name, the support contact, the order and the customer's name."""

from typing import Optional

_TEXTS = {
    "request.queued": [
        ("customer", "{vendor}: we received your request for order {order}",
         "Dear {customer},\n\nwe received the request for a seat of order {order} for another machine. Every seat "
         "of the order is taken, so our staff decide on it; we will write to you as soon as they have.\n\n"
         "Questions: {support}.\n\n{vendor}\n"),
        ("staff", "A request waits: order {order} (request {request})",
         "Request {request} for order {order} ({customer}) waits for staff: every seat of the order is taken and "
         "no transfer is left this year.\n\nThe queue is on the staff pages.\n"),
    ],
    "request.approved": [
        ("customer", "{vendor}: your licence for order {order}",
         "Dear {customer},\n\nyour request for order {order} is approved. The licence for the machine is "
         "attached (licence.txt) and stands below: paste it into the program, or save the file where the program "
         "asks for it.\n\n{licence}\n\nQuestions: {support}.\n\n{vendor}\n"),
    ],
    "request.denied": [
        ("customer", "{vendor}: your request for order {order}",
         "Dear {customer},\n\nyour request for another machine on order {order} could not be granted: "
         "{reason}\n\nQuestions: {support}.\n\n{vendor}\n"),
    ],
}


def mails_of(kind: str, values: dict, licence: Optional[str] = None) -> list:
    """(audience, mail) for each mail the event `kind` brings: audience "customer" or "staff"; a mail is a dict of
    its subject, text and, for the customer's licence, `licence` (the attachment's text)."""
    filled = {**values, "licence": licence or ""}
    mails = []
    for audience, subject, text in _TEXTS.get(kind, []):
        mail = {"subject": subject.format(**filled), "text": text.format(**filled)}
        if licence and audience == "customer":
            mail["licence"] = licence
        mails.append((audience, mail))
    return mails
