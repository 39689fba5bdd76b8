#!/usr/bin/env python3
"""A stand-in for the npm registry on 127.0.0.1: it offers the packages of the given lock files,
their tarballs taken from npm download caches (content-addressed by the lock file's integrity), so
an install can run where there is no network. Prints its port on the first line, then serves until
it is ended.

Usage: npm_registry.py --lock <package-lock.json>... --cache <npm cache folder>..."""

import argparse
import base64
import http.server
import json
import os
import sys
import urllib.parse


def locked_packages(lock_files):
    """name -> (version, integrity, dependencies) of every package in the lock files."""
    packages = {}
    for lock_file in lock_files:
        with open(lock_file, encoding="utf-8") as f:
            lock = json.load(f)
        for path, entry in lock["packages"].items():
            if path.startswith("node_modules/"):
                name = path[len("node_modules/"):]
                packages[name] = (entry["version"], entry["integrity"], entry.get("dependencies", {}))
    return packages


def cached_content(caches, integrity):
    algorithm, digest = integrity.split("-", 1)
    hexdigest = base64.b64decode(digest).hex()
    for cache in caches:
        path = os.path.join(cache, "_cacache", "content-v2", algorithm, hexdigest[:2], hexdigest[2:4], hexdigest[4:])
        if os.path.isfile(path):
            with open(path, "rb") as f:
                return f.read()
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--lock", action="append", required=True)
    parser.add_argument("--cache", action="append", required=True)
    arguments = parser.parse_args()
    packages = locked_packages(arguments.lock)
    caches = arguments.cache

    class Registry(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            path = urllib.parse.unquote(self.path.split("?", 1)[0]).lstrip("/")
            body = None
            if path.startswith("-/tarball/"):
                name = path[len("-/tarball/"):]
                if name in packages:
                    body = cached_content(caches, packages[name][1])
                kind = "application/octet-stream"
            elif path in packages:
                version, integrity, dependencies = packages[path]
                tarball = "http://127.0.0.1:%d/-/tarball/%s" % (self.server.server_port, urllib.parse.quote(path, safe=""))
                body = json.dumps({"name": path, "dist-tags": {"latest": version},
                                   "versions": {version: {"name": path, "version": version, "dependencies": dependencies,
                                                          "dist": {"tarball": tarball, "integrity": integrity}}}}).encode()
                kind = "application/json"
            if body is None:
                self.send_error(404)
                return
            self.send_response(200)
            self.send_header("Content-Type", kind)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Registry)
    print(server.server_port, flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
