"""What the channels' writers and judges share: the release's facts from
the files that own them, and a check's cases, run as git's test-lib runs
them (all of them, each named, a count at the end)."""

import configparser
import datetime
import hashlib
import pathlib
import subprocess
import sys
import xml.etree.ElementTree as ET

REPO = pathlib.Path(__file__).resolve().parent.parent


class Refused(Exception):
    pass


def need(ok, why):
    if not ok:
        raise Refused(why)


def config(*fact):
    """A fact of release.toml, as scripts/release-config prints it."""
    return subprocess.run([str(REPO / "scripts/release-config"), *fact], check=True,
                          stdout=subprocess.PIPE, text=True).stdout.strip()


def changelog(repo, field):
    return subprocess.run(["dpkg-parsechangelog", "-l", str(repo / "debian/changelog"),
                           "-S", field], check=True, stdout=subprocess.PIPE,
                          text=True).stdout.strip()


def release_date(repo):
    stamp = int(changelog(repo, "Timestamp"))
    return datetime.datetime.fromtimestamp(stamp, datetime.timezone.utc).strftime("%Y-%m-%d")


def metainfo(repo):
    """The program's name, summary, description, licence and publisher from
    its metainfo, and its keywords from its desktop entry."""
    root = ET.parse(repo / "data/org.tonegrid.Tonegrid.metainfo.xml.in").getroot()
    desktop = configparser.ConfigParser(interpolation=None)
    desktop.read(repo / "data/org.tonegrid.Tonegrid.desktop")
    return {
        "name": root.findtext("name"),
        "summary": root.findtext("summary"),
        "description": "\n\n".join(" ".join("".join(p.itertext()).split())
                                   for p in root.findall("description/p")),
        "license": root.findtext("project_license"),
        "publisher": root.findtext("developer_name"),
        "keywords": [k for k in desktop["Desktop Entry"]["Keywords"].split(";") if k],
    }


def msi_property(msi, name):
    table = subprocess.run(["msiinfo", "export", str(msi), "Property"], check=True,
                           stdout=subprocess.PIPE, text=True).stdout
    return dict(line.rstrip("\r").split("\t", 1) for line in table.splitlines()
                if "\t" in line).get(name)


def sums(rel):
    """The release's SHA256SUMS: file name -> SHA-256."""
    return {name: sum_ for sum_, name in
            (line.split() for line in (rel / "SHA256SUMS").read_text().splitlines())}


def sha256(path):
    return hashlib.sha256(path.read_bytes()).hexdigest()


def site_file(site, home, url):
    need(url.startswith(home), f"{url} is not on the site {home}")
    path = site / url[len(home):]
    need(path.is_file(), f"{url} names no file of the site")
    return path


def versions(folder):
    """The release folders in FOLDER, oldest first."""
    return sorted((f for f in folder.iterdir() if f.is_dir()),
                  key=lambda f: [int(n) for n in f.name.split(".")])


class Cases:
    """A check's cases: each runs, is named ok or not ok with what it saw,
    and done() prints the count and exits 1 if any failed."""

    def __init__(self, me):
        self.me, self.passed, self.failed = me, [], []

    def case(self, name, fn, *args, after=()):
        try:
            for a in after:
                need(a in self.passed, f"cannot run, as '{a}' did not pass")
            fn(*args)
        except (Refused, OSError, KeyError, ValueError, TypeError,
                subprocess.SubprocessError) as e:
            self.failed.append(name)
            print(f"{self.me}: not ok {len(self.passed) + len(self.failed)} - {name}: {e}")
            return
        self.passed.append(name)
        print(f"{self.me}: ok {len(self.passed) + len(self.failed)} - {name}")

    def refuses(self, what, fn, *args, after=()):
        """A case that passes when fn refuses, as a rule refuses a broken file."""
        def refused():
            try:
                fn(*args)
            except Refused as e:
                print(f"{self.me}: refuses {what}: {e}")
                return
            raise Refused(f"takes it with {what}")
        self.case(f"refuses {what}", refused, after=after)

    def done(self):
        print(f"{self.me}: {len(self.passed)} passed, {len(self.failed)} failed")
        sys.exit(1 if self.failed else 0)
