"""A table's bill worked through: an order taken with modifiers and a note, a discount, a void,
an equal split with a tip and cash change, and the bill closed."""

STEPS = []
