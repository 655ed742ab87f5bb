"""Test helper: builds a small .deb archive with dpkg-deb, for the tests that read packages."""

import os
import subprocess


def build_deb(workdir, package, files, deb, symlinks=()):
    """Writes `deb` from `files` ({path in the package: bytes}) and `symlinks` ([(path, target)]),
    staging them under workdir/root. Returns the path of the archive."""
    root = os.path.join(workdir, "root")
    os.makedirs(os.path.join(root, "DEBIAN"))
    with open(os.path.join(root, "DEBIAN/control"), "w") as f:
        f.write("Package: %s\nVersion: 1\nArchitecture: all\nMaintainer: x <x@example.org>\nDescription: d\n"
                % package)
    for path, data in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as f:
            f.write(data)
    for path, target in symlinks:
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        os.symlink(target, full)
    os.makedirs(os.path.dirname(deb), exist_ok=True)
    subprocess.run(["dpkg-deb", "--root-owner-group", "-Zgzip", "--build", root, deb], check=True,
                   capture_output=True)
    return deb
