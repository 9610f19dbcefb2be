"""Checks a JSON document against one of duvid's schema files.

    python3 /usr/share/duvidsetup/schema/validate.py SCHEMA DOCUMENT

SCHEMA is the name of a file beside this one (msr-show.schema.json) or a
path to it; DOCUMENT a file, or - for standard input. Prints "ok" and exits
0 when the document follows the schema, else prints where and why it does
not and exits 1 (2 when a file cannot be read). The references between the
files resolve by their $id, each its own file name, so this works wherever
the folder is, with jsonschema 4.10 (Debian 12) and with 4.18 and later.
"""
import json
import os
import sys

import jsonschema


def main(argv):
    if len(argv) != 3:
        print(__doc__.strip().split("\n\n")[1], file=sys.stderr)
        return 2
    schema_arg, document_arg = argv[1], argv[2]
    directory = os.path.dirname(os.path.abspath(schema_arg)) if os.sep in schema_arg else \
        os.path.dirname(os.path.abspath(__file__))
    name = os.path.basename(schema_arg)
    try:
        schemas = {}
        for each in os.listdir(directory):
            if each.endswith(".schema.json"):
                with open(os.path.join(directory, each), encoding="utf-8") as f:
                    schemas[each] = json.load(f)
        if document_arg == "-":
            document = json.load(sys.stdin)
        else:
            with open(document_arg, encoding="utf-8") as f:
                document = json.load(f)
    except (OSError, ValueError) as e:
        print("cannot read: %s" % e, file=sys.stderr)
        return 2
    if name not in schemas:
        print("no schema %s in %s" % (name, directory), file=sys.stderr)
        return 2
    cls = jsonschema.Draft202012Validator
    try:
        from referencing import Registry, Resource
        registry = Registry().with_resources(
            (each, Resource.from_contents(schema)) for each, schema in schemas.items())
        validator = cls(schemas[name], registry=registry)
    except ImportError:  # jsonschema before 4.18
        resolver = jsonschema.RefResolver(name, schemas[name], store=dict(schemas))
        validator = cls(schemas[name], resolver=resolver)
    errors = sorted(validator.iter_errors(document), key=lambda e: list(e.absolute_path))
    if not errors:
        print("ok")
        return 0
    for e in errors:
        where = "/".join(str(p) for p in e.absolute_path) or "(the document)"
        print("%s: %s" % (where, e.message))
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
