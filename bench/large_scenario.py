#!/usr/bin/env python3
"""Writes the fake business's demo scenario grown to the snapshot benchmark's size: 200 tables
over four rooms and 2 000 products over twenty categories.

    bench/large_scenario.py tests/fake_cloud/scenarios/demo.json build/bench-large.json
"""
import copy
import json
import sys


def grow(demo):
    out = copy.deepcopy(demo)
    rooms = []
    for r in range(4):
        tables = []
        for t in range(50):
            tables.append({"id": f"t-b{r}-{t}", "label": f"{r + 1}{t + 1:02d}", "capacity": 4,
                           "shape": "ROUND" if t % 5 == 0 else "SQUARE",
                           "x_half": 2 + (t % 10) * 5, "y_half": 2 + (t // 10) * 5, "width": 2, "height": 2})
        rooms.append({"id": f"r-b{r}", "name": f"Salon {r + 1}", "plan_width": 26, "plan_height": 14,
                      "tables": tables})
    out["rooms"] = rooms
    menu = out["menu"]
    template = menu["categories"][0]["products"][0]
    categories = []
    for c in range(20):
        products = []
        for p in range(100):
            product = copy.deepcopy(template)
            product["id"] = f"p-b{c}-{p}"
            product["name"] = f"Ürün {c + 1}.{p + 1}"
            products.append(product)
        category = copy.deepcopy(menu["categories"][0])
        category["id"] = f"c-b{c}"
        category["name"] = f"Kategori {c + 1}"
        category["products"] = products
        categories.append(category)
    menu["categories"] = categories
    out["orders"] = []
    out["guest_requests"] = []
    return out


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    with open(sys.argv[1], encoding="utf-8") as f:
        demo = json.load(f)
    with open(sys.argv[2], "w", encoding="utf-8") as f:
        json.dump(grow(demo), f, ensure_ascii=False)


if __name__ == "__main__":
    main()
