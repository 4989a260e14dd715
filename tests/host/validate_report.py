#!/usr/bin/env python3
"""Validates zephmat reports against the report's JSON Schema.

Usage: validate_report.py SCHEMA REPORT...
Prints every violation as FILE: JSON-PATH: MESSAGE and exits 1 when there is
any (2 when the schema itself is not a valid JSON Schema).
"""
import json
import sys

import jsonschema


def main(argv):
    if len(argv) < 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    with open(argv[1], encoding="utf-8") as handle:
        schema = json.load(handle)
    try:
        jsonschema.Draft202012Validator.check_schema(schema)
    except jsonschema.exceptions.SchemaError as error:
        print(f"{argv[1]}: not a valid schema: {error.message}", file=sys.stderr)
        return 2
    validator = jsonschema.Draft202012Validator(schema)
    failed = False
    for path in argv[2:]:
        with open(path, encoding="utf-8") as handle:
            report = json.load(handle)
        for error in sorted(validator.iter_errors(report), key=lambda e: list(e.path)):
            failed = True
            where = "$" + "".join(f"[{p!r}]" if isinstance(p, str) else f"[{p}]" for p in error.path)
            print(f"{path}: {where}: {error.message}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
