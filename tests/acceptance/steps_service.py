"""Guest calls and bill requests, the network dropping during service, and the day closed."""

STEPS = []
