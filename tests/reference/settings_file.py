#!/usr/bin/python3
"""Reads a settings file on its own terms and prints what it holds as JSON.

XML (through xml.etree): the declaration line and the element tree as {tag, text, children}.
JSON (through json): the parsed document under "json".
"""
import json
import sys
import xml.etree.ElementTree as ET


def walk(element):
    return {"tag": element.tag, "text": element.text or "",
            "children": [walk(child) for child in element]}


def main():
    path = sys.argv[1]
    with open(path, "rb") as f:
        data = f.read()
    text = data.decode("utf-8")
    if path.endswith(".json"):
        print(json.dumps({"json": json.loads(text)}))
    else:
        print(json.dumps({"declaration": text.splitlines()[0], "root": walk(ET.fromstring(data))}))


if __name__ == "__main__":
    main()
