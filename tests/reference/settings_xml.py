#!/usr/bin/python3
"""Reads a settings XML file with Python's own parser.

Usage: settings_xml.py FILE
Prints the root element's name, then one line "name<TAB>text" per child element, in file order.
"""
import sys
import xml.etree.ElementTree as ET


def main():
    root = ET.parse(sys.argv[1]).getroot()
    print(root.tag)
    for child in root:
        print("%s\t%s" % (child.tag, child.text or ""))


if __name__ == "__main__":
    main()
