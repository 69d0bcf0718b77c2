"""The Solomon instances kept in the repository for the tests, and their published optima."""
import csv
import os

DATA = os.path.join(os.path.dirname(__file__), "..", "data", "solomon")


def instance_path(name, customers=25):
    """The file of one instance; a missing file fails the test that asks for it."""
    return os.path.join(DATA, str(customers), name + ".txt")


def published_optimum(name, customers):
    with open(os.path.join(DATA, "solomon_optima.csv")) as handle:
        for row in csv.DictReader(handle):
            if row["instance"] == name and int(row["customers"]) == customers:
                return float(row["optimum"])
    raise KeyError(name)
