#!/usr/bin/env python3
"""The login token the account server checks: md5 hex of the md5 hex of the password (UTF-8).

Usage: account_token.py <password>; prints the token."""

import hashlib
import sys


def md5_hex(text):
    return hashlib.md5(text.encode("utf-8")).hexdigest()


print(md5_hex(md5_hex(sys.argv[1])))
