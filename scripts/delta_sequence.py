#!/usr/bin/env python3
"""A sequence of content versions updated step by step, by delta and by whole bundles,
from nginx on 127.0.0.1: for each step the bytes sent, the requests made and the wall
time, and the check that the updated cache equals, byte for byte, a fresh full download
of the same version.

    delta_sequence.py --pack ZELK_PACK --client ZELK_DELTA_CLIENT [options]

The content (generated, the same every run): textures and sounds (incompressible),
models (compress to about half), configuration text, a map folder cut into bundles of a
fixed size, and code modules, each a bundle of its own. Bundles of 1 to 64 MiB at
--scale full (about 300 MiB in all); --scale small divides every file by 8 (about 37 MiB,
for the test suite). The steps after the first version:

    module      one code module rebuilt (three regions of it changed)
    assets      a few assets changed in three bundles
    addremove   files added to two bundles and removed from two others
    texture     one texture of the 24 MiB texture bundle recompressed (all its bytes new)
    mixed       one module, two assets, one file added and one removed

Each version is packed by the real zelk-pack into one server folder, as a team publishes.
Every update is a fresh zelk-delta-client process (--whole: a client without delta
updates, from the same cache). Requests and bytes are counted from nginx's access log
(every byte nginx sent: headers, bodies, indexes, manifests), alike for every client;
nginx serves the manifests with gzip, as the publishing guide's configuration does, and
every client asks for it.

--peers also updates the same steps with three chunking tools, their files made from the
same bundles and served by the same nginx, each with a 32 KiB average chunk: casync
(chunk store, blob index per bundle, extract seeded with the bundle's previous version),
zsync (32 KiB blocks, the ranges fetched from the bundle file itself, seeded likewise) and
zchunk (its own automatic chunking, which takes no size; the .zck of the previous version
is the source; the bundle is unpacked from the .zck after the download). Each first
fetches the version file and the signed manifest, as ours does, and updates the bundles
that changed.

--shaped also runs every client once through a relay of this script's own on 127.0.0.1
that limits the server's direction to --rate-mbit (20) and delays it by --delay-ms (40,
the added round trip), the way a traffic shaper on the server's side of the link would.

--rss-gib N updates one bundle of N GiB by delta (one 4 MiB file in it changed) and shows
the client's peak resident memory.

Prints one table per measure, each figure beside its baseline, the ratio and the target,
with "yes"/"no". Exits 1 when an update fails or a cache differs from the fresh download
(missed performance targets only show as "no"; --check-bytes makes a delta step that
sent more than its whole-bundle update fail too), 2 for a usage error.
"""

import argparse
import asyncio
import filecmp
import hashlib
import json
import os
import random
import shutil
import socket
import statistics
import subprocess
import sys
import threading
import time
import zipfile

MiB = 1 << 20
KiB = 1 << 10
PACKAGE = "DefaultPackage"
AVG_CHUNK = 32 * KiB

# --- content ---------------------------------------------------------------------------

WORDS = [b"spawn ", b"enemy ", b"health=", b"12 ", b"0.5 ", b"zone ", b"level ", b"\n", b"loot ", b"drop=3 "]


def make_bytes(kind, size, seed):
    rng = random.Random(seed)
    if kind == "random":
        return rng.randbytes(size)
    words = rng.choices(WORDS, k=size // 3 + 16)  # words of 3 bytes or more
    data = bytearray(b"".join(words)[:size])
    if kind == "code":  # every fifth byte random: compresses to about half, as machine code does
        data[::5] = rng.randbytes(len(range(0, len(data), 5)))
    return bytes(data)


class Content:
    """The files of the game by path (relative to the content folder) with the code modules
    apart (name -> bytes). Writes only what changed since the last write."""

    def __init__(self, scale):
        self.scale = scale
        self.files = {}
        self.modules = {}
        self.revision = 0
        d = scale

        def add(folder, count, kind, size, ext):
            for i in range(count):
                path = f"{folder}/{folder.lower()}{i:03d}{ext}"
                self.files[path] = make_bytes(kind, size // d, path)

        add("Tex", 12, "random", 2 * MiB, ".png")          # 24 MiB bundle
        add("World", 32, "random", 2 * MiB, ".png")        # 64 MiB bundle
        add("Audio", 12, "random", 4 * MiB, ".ogg")        # 48 MiB bundle
        add("Models", 64, "code", 512 * KiB, ".mesh")      # 32 MiB raw
        add("Cfg", 200, "text", 40 * KiB, ".txt")          # 8 MiB raw
        add("Ui", 16, "code", 64 * KiB, ".ui")             # 1 MiB raw
        add("Maps", 48, "random", 2 * MiB, ".map")         # 96 MiB in bundles of 16 MiB
        for name, size in (("Hotfix", 2 * MiB), ("Game", 8 * MiB), ("UiCode", 4 * MiB), ("Net", 1 * MiB),
                           ("Ai", 3 * MiB)):
            self.modules[name] = make_bytes("code", size // d, "module " + name)
        self.written = {}

    def bundle_rules(self):
        return f"Maps size {16 * MiB // self.scale}\n* folder\n"

    def total_bytes(self):
        return sum(map(len, self.files.values())) + sum(map(len, self.modules.values()))

    # The edits of the steps.
    def rebuild_module(self, name, step):
        data = bytearray(self.modules[name])
        for region in (0.2, 0.5, 0.8):  # three functions rebuilt: a few KB each, one grows
            at = int(len(data) * region)
            n = 3000 if region != 0.5 else 1500
            new = make_bytes("code", n + (700 if region == 0.5 else 0), f"{name} {step} {region}")
            data[at:at + n] = new
        self.modules[name] = bytes(data)

    def change_asset(self, path, step):
        old = self.files[path]
        kind = "text" if path.endswith(".txt") else "code" if path.endswith((".mesh", ".ui")) else "random"
        self.files[path] = make_bytes(kind, len(old), f"{path} changed {step}")

    def recompress_texture(self, path, step):
        old = self.files[path]
        self.files[path] = make_bytes("random", len(old) - len(old) // 50, f"{path} recompressed {step}")

    def add_file(self, path, kind, size, step):
        self.files[path] = make_bytes(kind, size // self.scale, f"{path} added {step}")

    def remove_file(self, path):
        del self.files[path]

    def write(self, root):
        """Brings the folder `root` to the content: (content folder, module files)."""
        content = os.path.join(root, "content")
        modules = os.path.join(root, "modules")
        wanted = {os.path.join(content, p): b for p, b in self.files.items()}
        wanted.update({os.path.join(modules, n + ".dll"): b for n, b in self.modules.items()})
        for path in list(self.written):
            if path not in wanted:
                os.remove(path)
                del self.written[path]
        for path, data in wanted.items():
            digest = hashlib.sha256(data).digest()
            if self.written.get(path) != digest:
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "wb") as f:
                    f.write(data)
                self.written[path] = digest
        return content, {n: os.path.join(modules, n + ".dll") for n in self.modules}


STEPS = ["module", "assets", "addremove", "texture", "mixed"]


def apply_step(c, step):
    if step == "module":
        c.rebuild_module("Game", step)
    elif step == "assets":
        c.change_asset("Cfg/cfg017.txt", step)
        c.change_asset("Models/models031.mesh", step)
        c.change_asset("Ui/ui004.ui", step)
    elif step == "addremove":
        c.add_file("World/world900.png", "random", 2 * MiB, step)
        c.add_file("World/world901.png", "random", 1 * MiB, step)
        c.add_file("Cfg/cfg900.txt", "text", 40 * KiB, step)
        c.add_file("Cfg/cfg901.txt", "text", 40 * KiB, step)
        c.remove_file("Audio/audio005.ogg")
        c.remove_file("Maps/maps040.map")
        c.remove_file("Cfg/cfg100.txt")
    elif step == "texture":
        c.recompress_texture("Tex/tex007.png", step)
    elif step == "mixed":
        c.rebuild_module("Hotfix", step)
        c.change_asset("Cfg/cfg050.txt", step)
        c.change_asset("Models/models002.mesh", step)
        c.add_file("Ui/ui900.ui", "code", 64 * KiB, step)
        c.remove_file("Models/models060.mesh")
    else:
        raise ValueError(step)


# --- nginx -------------------------------------------------------------------------------

def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Nginx:
    """nginx on 127.0.0.1 serving `root`, each request a line of its access log."""

    def __init__(self, root, folder):
        binary = next((b for b in ("/usr/sbin/nginx", "/usr/bin/nginx", "/usr/local/sbin/nginx")
                       if os.access(b, os.X_OK)), None)
        if binary is None:
            raise RuntimeError("nginx is not installed (scripts/setup.sh installs it)")
        self.port = free_port()
        os.makedirs(os.path.join(folder, "tmp"), exist_ok=True)
        self.log = os.path.join(folder, "access.log")
        conf = os.path.join(folder, "nginx.conf")
        temp = "".join(f"  {k}_temp_path {folder}/tmp/{k};\n" for k in ("client_body", "proxy", "fastcgi", "uwsgi", "scgi"))
        with open(conf, "w") as f:
            f.write(f"""daemon off;
master_process off;
worker_processes 1;
pid {folder}/nginx.pid;
error_log {folder}/error.log warn;
events {{ worker_connections 4096; }}
http {{
  log_format counted '$bytes_sent $status $request_method $uri $msec $request_time $connection $http_range';
  access_log {self.log} counted;
  default_type application/octet-stream;
  sendfile on;
  tcp_nopush on;
  keepalive_requests 100000;
{temp}  server {{
    listen 127.0.0.1:{self.port};
    root {root};
    location / {{ }}
    # Manifests as the publishing guide serves them: gzip on the wire (a 40 KB manifest is
    # under 4 KB), bundles and chunk indexes as they are (compressed, or hashes).
    location ~ \\.json$ {{
      gzip on;
      gzip_types application/octet-stream;
    }}
  }}
}}
""")
        self.proc = subprocess.Popen([binary, "-c", conf, "-p", folder, "-e", os.path.join(folder, "error.log")],
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline:
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=0.2).close()
                return
            except OSError:
                if self.proc.poll() is not None:
                    break
                time.sleep(0.01)
        self.stop()
        raise RuntimeError(f"nginx did not start; see {folder}/error.log")

    def mark(self):
        return os.path.getsize(self.log) if os.path.exists(self.log) else 0

    def since(self, mark):
        """(requests, bytes sent) of the log's lines after `mark`."""
        requests = sent = 0
        with open(self.log, "rb") as f:
            f.seek(mark)
            for line in f:
                fields = line.split()
                if fields:
                    requests += 1
                    sent += int(fields[0])
        return requests, sent

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


# --- the shaping relay -----------------------------------------------------------------------

class ShapedRelay:
    """A TCP relay on 127.0.0.1 in front of `port`: what the server sends goes through one
    shared link of `rate` bytes per second and arrives `delay` seconds later; the requests
    pass at once. Runs its own event loop on a thread until stop()."""

    def __init__(self, port, rate, delay):
        self.target, self.rate, self.delay = port, rate, delay
        self.free_at = 0.0
        self.loop = asyncio.new_event_loop()
        ready = threading.Event()
        self.port = None

        async def start():
            server = await asyncio.start_server(self.serve, "127.0.0.1", 0)
            self.port = server.sockets[0].getsockname()[1]
            self.server = server
            ready.set()

        self.thread = threading.Thread(target=lambda: (self.loop.run_until_complete(start()), self.loop.run_forever()),
                                       daemon=True)
        self.thread.start()
        if not ready.wait(5):
            raise RuntimeError("the relay did not start")

    def slot(self, n):
        now = self.loop.time()
        start = max(now, self.free_at)
        self.free_at = start + n / self.rate
        return self.free_at + self.delay

    async def pipe(self, reader, writer, shaped):
        queue = asyncio.Queue(maxsize=256)

        async def send():
            while True:
                when, data = await queue.get()
                wait = when - self.loop.time()
                if wait > 0:
                    await asyncio.sleep(wait)
                if data is None:
                    break
                writer.write(data)
                await writer.drain()
            writer.close()

        sender = asyncio.ensure_future(send())
        try:
            while True:
                data = await reader.read(16 * KiB)
                if not data:
                    break
                await queue.put((self.slot(len(data)) if shaped else 0.0, data))
        except (ConnectionError, OSError):
            pass
        await queue.put((self.slot(0) if shaped else 0.0, None))
        try:
            await sender
        except (ConnectionError, OSError):
            pass

    async def serve(self, client_reader, client_writer):
        try:
            server_reader, server_writer = await asyncio.open_connection("127.0.0.1", self.target)
        except OSError:
            client_writer.close()
            return
        await asyncio.gather(self.pipe(client_reader, server_writer, False),
                             self.pipe(server_reader, client_writer, True), return_exceptions=True)

    def stop(self):
        self.loop.call_soon_threadsafe(self.loop.stop)
        self.thread.join(5)


# --- helpers -------------------------------------------------------------------------------

def run(cmd, **kw):
    r = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, **kw)
    if r.returncode != 0:
        raise RuntimeError(f"{' '.join(cmd)} failed ({r.returncode}): {r.stderr.strip()[-2000:]} {r.stdout.strip()[-500:]}")
    return r.stdout


def sha256_file(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        while True:
            b = f.read(4 * MiB)
            if not b:
                return h.hexdigest()
            h.update(b)


def copy_tree(src, dst):
    if os.path.exists(dst):
        shutil.rmtree(dst)
    subprocess.run(["cp", "-a", "--reflink=auto", src, dst], check=True)


def manifest_of(www, version):
    with open(os.path.join(www, "game", f"{PACKAGE}_{version}.json")) as f:
        return json.load(f)


def bundles_of(manifest):
    """{bundle name without its hash: (file name, sha256, size)}"""
    out = {}
    for b in manifest["bundles"]:
        name = b["name"].rsplit("_", 1)[0]
        out[name] = (b["name"], b["sha256"], b["size"])
    return out


def zip_entries(path):
    with zipfile.ZipFile(path) as z:
        return {(i.filename, i.CRC, i.file_size): i.compress_size + 30 + len(i.filename.encode()) for i in z.infolist()}


def changed_asset_bytes(www, before, after):
    """The compressed bytes (with their local headers) of the entries of `after`'s bundles
    that `before`'s bundles do not hold: the cost of an asset-level update."""
    old = set()
    for _, (file, _, _) in bundles_of(before).items():
        old.update(zip_entries(os.path.join(www, "game", file)).keys())
    total = 0
    for _, (file, _, _) in bundles_of(after).items():
        for key, size in zip_entries(os.path.join(www, "game", file)).items():
            if key not in old:
                total += size
    return total


# --- the clients ---------------------------------------------------------------------------

class Measure:
    def __init__(self, sent, requests, seconds, extra=None):
        self.sent, self.requests, self.seconds, self.extra = sent, requests, seconds, extra or {}


class Runner:
    def __init__(self, args, work, nginx, public_key):
        self.args, self.work, self.nginx, self.key = args, work, nginx, public_key
        self.www = os.path.join(work, "www")

    def timed(self, cmd, cwd=None):
        mark = self.nginx.mark()
        start = time.monotonic()
        out = run(cmd, cwd=cwd)
        seconds = time.monotonic() - start
        requests, sent = self.nginx.since(mark)
        return out, Measure(sent, requests, seconds)

    def ours(self, cache, port, whole=False):
        cmd = [self.args.client, "--host", f"http://127.0.0.1:{port}/game", "--cache", cache, "--public-key", self.key]
        if whole:
            cmd.append("--whole")
        out, m = self.timed(cmd)
        result = json.loads(out.strip().splitlines()[-1])
        if not result.get("ok"):
            raise RuntimeError(f"update failed: {result.get('error')}")
        m.extra = result
        return m


def same_cache(one, two, bundles, version):
    """Why the caches differ in the version's files, or None."""
    files = lambda c: os.path.join(c, PACKAGE, "files")
    for sha in bundles:
        a, b = os.path.join(files(one), sha), os.path.join(files(two), sha)
        if not os.path.exists(a) or not os.path.exists(b) or not filecmp.cmp(a, b, shallow=False):
            return f"bundle {sha} differs"
    for name in (f"{version}.json", f"{version}.json.sig"):
        a, b = (os.path.join(c, PACKAGE, "manifests", name) for c in (one, two))
        if os.path.exists(a) != os.path.exists(b) or (os.path.exists(a) and not filecmp.cmp(a, b, shallow=False)):
            return f"manifest file {name} differs"
    return None


class Peers:
    """casync, zsync and zchunk: their files made per version, their caches per step."""

    def __init__(self, runner):
        self.r = runner
        self.www = runner.www
        for tool in ("casync", "zsyncmake", "zsync", "zck", "zckdl", "unzck"):
            if shutil.which(tool) is None:
                raise RuntimeError(f"{tool} is not installed (scripts/setup.sh --bench installs it)")

    def publish(self, version, manifest):
        for name, (file, _, _) in bundles_of(manifest).items():
            bundle = os.path.join(self.www, "game", file)
            for tool in ("casync", "zsync", "zck"):
                os.makedirs(os.path.join(self.www, tool, version), exist_ok=True)
            caibx = os.path.join(self.www, "casync", version, name + ".caibx")
            if not os.path.exists(caibx):
                run(["casync", "make", "--store=" + os.path.join(self.www, "casync", "store"),
                     f"--chunk-size={AVG_CHUNK // 8}:{AVG_CHUNK}:{AVG_CHUNK * 4}", caibx, bundle])
            zs = os.path.join(self.www, "zsync", version, name + ".zsync")
            if not os.path.exists(zs):
                run(["zsyncmake", "-b", str(AVG_CHUNK), "-u", f"../../game/{file}", "-o", zs, bundle])
            zck = os.path.join(self.www, "zck", version, name + ".zck")
            if not os.path.exists(zck):
                run(["zck", "-o", zck, bundle])

    def fill(self, folder, version, manifest):
        """A peer cache holding `version` (copied from the server: a first download)."""
        os.makedirs(folder, exist_ok=True)
        for name, (file, _, _) in bundles_of(manifest).items():
            shutil.copyfile(os.path.join(self.www, "game", file), os.path.join(folder, name))
            shutil.copyfile(os.path.join(self.www, "zck", version, name + ".zck"), os.path.join(folder, name + ".zck"))

    def update(self, tool, folder, out, version, before, after, port):
        """Updates the peer cache `folder` (at `before`) into `out` for `after`, fetching
        only the changed bundles; one Measure for all of them."""
        os.makedirs(out, exist_ok=True)
        base = f"http://127.0.0.1:{port}"
        old = bundles_of(before)
        # What changed is read from the same version file and signed manifest ours reads.
        game = f"{base}/game/{PACKAGE}"
        _, total = self.r.timed(["curl", "-sSf", "--compressed", "-o", "/dev/null", "-o", "/dev/null", "-o", "/dev/null",
                                 f"{game}.version", f"{game}_{version}.json", f"{game}_{version}.json.sig"])
        for name, (file, sha, _) in bundles_of(after).items():
            target = os.path.join(out, name)
            if name in old and old[name][1] == sha:
                continue
            seed = os.path.join(folder, name) if name in old else None
            if tool == "casync":
                cmd = ["casync", "extract", f"--store={base}/casync/store", f"{base}/casync/{version}/{name}.caibx", target]
                if seed:
                    cmd.insert(2, f"--seed={seed}")
                _, m = self.r.timed(cmd)
            elif tool == "zsync":
                cmd = ["zsync", "-q", "-o", target, f"{base}/zsync/{version}/{name}.zsync"]
                if seed:
                    cmd[2:2] = ["-i", seed]
                _, m = self.r.timed(cmd, cwd=out)
            else:
                zck = target + ".zck"
                cmd = ["zckdl", "-q", f"{base}/zck/{version}/{name}.zck"]
                if seed:
                    cmd[2:2] = ["-s", seed + ".zck"]
                _, m = self.r.timed(cmd, cwd=out)
                start = time.monotonic()
                run(["unzck", zck], cwd=out)
                m.seconds += time.monotonic() - start
            if sha256_file(target) != sha:
                raise RuntimeError(f"{tool} made {name} with other bytes than the bundle")
            total.sent += m.sent
            total.requests += m.requests
            total.seconds += m.seconds
        return total


# --- the report ----------------------------------------------------------------------------

def human(n):
    for scale, unit in ((1 << 30, "GiB"), (MiB, "MiB"), (KiB, "KiB")):
        if abs(n) >= scale:
            return f"{n / scale:.4g} {unit}"
    return f"{n} B"


def seconds(s):
    return f"{s * 1000:.0f} ms" if s < 10 else f"{s:.1f} s"


def table(title, rows):
    head = ("step", "ours", "baseline", "", "ratio", "target", "met")
    lines = [head] + rows
    widths = [max(len(str(r[i])) for r in lines) for i in range(len(head))]
    print(f"\n{title}")
    for k, r in enumerate(lines):
        print(" | ".join(str(c).ljust(w) for c, w in zip(r, widths)).rstrip())
        if k == 0:
            print("-+-".join("-" * w for w in widths))


def row(step, ours, base, base_name, show, target, limit):
    ratio = ours / base if base else float("inf")
    met = "-" if limit is None else ("yes" if ratio <= limit else "no")
    return (step, show(ours), show(base), base_name, f"{ratio:.3g}" if ratio < 1e9 else "-", target, met)


# --- main ----------------------------------------------------------------------------------

def main(argv):
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--pack", required=True, help="the zelk-pack binary")
    p.add_argument("--client", required=True, help="the zelk-delta-client binary")
    p.add_argument("--scale", choices=("small", "full"), default="small")
    p.add_argument("--work", default=None, help="scratch folder (default: a new one under /tmp); emptied first")
    p.add_argument("--keep", action="store_true", help="keep the scratch folder (removed at the end otherwise)")
    p.add_argument("--repeat", type=int, default=1, help="paired runs per step on loopback (medians shown)")
    p.add_argument("--peers", action="store_true", help="also casync, zsync and zchunk")
    p.add_argument("--shaped", action="store_true", help="also through the shaping relay")
    p.add_argument("--rate-mbit", type=float, default=20.0)
    p.add_argument("--delay-ms", type=float, default=40.0)
    p.add_argument("--rss-gib", type=float, default=0, help="peak memory of a delta update of one bundle this large")
    p.add_argument("--check-bytes", action="store_true", help="fail when a delta step sends more than whole bundles")
    p.add_argument("--json", default=None, help="also write the figures here")
    args = p.parse_args(argv)
    scale = 8 if args.scale == "small" else 1

    work = args.work or os.path.join("/tmp", f"zelk-delta-seq-{os.getpid()}")
    own_work = not args.keep
    if os.path.exists(work):
        shutil.rmtree(work)
    os.makedirs(work)
    failures = []
    figures = {"steps": []}
    nginx = None
    relay = None
    try:
        www = os.path.join(work, "www")
        os.makedirs(os.path.join(www, "game"))
        run([args.pack, "keygen", "--out", os.path.join(work, "keys")])
        private = os.path.join(work, "keys", "content-signing.key")
        public = os.path.join(work, "keys", "content-signing.pub")
        nginx = Nginx(www, os.path.join(work, "nginx"))
        runner = Runner(args, work, nginx, public)
        peers = Peers(runner) if args.peers else None
        if args.shaped:
            relay = ShapedRelay(nginx.port, args.rate_mbit * 1e6 / 8, args.delay_ms / 1000)
        rules = os.path.join(work, "bundle-rules")

        content = Content(scale)
        with open(rules, "w") as f:
            f.write(content.bundle_rules())

        def publish(version):
            folder, modules = content.write(os.path.join(work, "src"))
            cmd = [args.pack, "pack", "--content", folder, "--out", os.path.join(www, "game"), "--version", version,
                   "--key", private, "--bundle-rules", rules]
            for name, file in modules.items():
                cmd += ["--metadata", f"{name}={file}"]
            start = time.monotonic()
            out = run(cmd)
            m = manifest_of(www, version)
            if peers:
                peers.publish(version, m)
            return m, time.monotonic() - start, out

        first, took, _ = publish("v1")
        sizes = sorted(b[2] for b in bundles_of(first).values())
        print(f"content: {human(content.total_bytes())} in {len(sizes)} bundles of {human(sizes[0])} to "
              f"{human(sizes[-1])}, packed in {took:.1f} s; nginx on 127.0.0.1:{nginx.port}"
              + (f"; relay {args.rate_mbit:g} Mbit/s + {args.delay_ms:g} ms on 127.0.0.1:{relay.port}" if relay else ""))
        chain = os.path.join(work, "cache")
        runner.ours(chain, nginx.port)
        peer_chain = os.path.join(work, "peer-cache")
        if peers:
            peers.fill(peer_chain, "v1", first)

        before = first
        for number, step in enumerate(STEPS, 2):
            version = f"v{number}"
            apply_step(content, step)
            after, took, pack_out = publish(version)
            changed = [n for n, b in bundles_of(after).items() if bundles_of(before).get(n, (0, 0))[1] != b[1]]
            asset_bytes = changed_asset_bytes(www, before, after)
            whole_bundle_bytes = sum(bundles_of(after)[n][2] for n in changed)
            game = os.path.join(www, "game", PACKAGE)
            manifest_bytes = sum(os.path.getsize(f) for f in (f"{game}.version", f"{game}_{version}.json",
                                                               f"{game}_{version}.json.sig"))
            record = {"step": step, "version": version, "changed_bundles": len(changed), "asset_bytes": asset_bytes,
                      "manifest_bytes": manifest_bytes,
                      "changed_bundle_bytes": whole_bundle_bytes, "runs": {}}
            # Paired on loopback: whole, then ours, from copies of the same cache.
            runs = {"ours": [], "whole": []}
            for rep in range(args.repeat):
                for kind in ("whole", "ours"):
                    cache = os.path.join(work, f"cache-{kind}")
                    copy_tree(chain, cache)
                    runs[kind].append(runner.ours(cache, nginx.port, whole=kind == "whole"))
            fresh = os.path.join(work, "cache-fresh")
            if os.path.exists(fresh):
                shutil.rmtree(fresh)
            full = runner.ours(fresh, nginx.port)
            for kind in ("ours", "whole"):
                why = same_cache(os.path.join(work, f"cache-{kind}"), fresh, full.extra["bundles"], version)
                if why:
                    failures.append(f"{step}: the {kind} update's cache differs from a fresh download: {why}")
            if args.check_bytes and runs["ours"][-1].sent > runs["whole"][-1].sent:
                failures.append(f"{step}: the delta update sent more than the whole-bundle update")
            for kind, ms in runs.items():
                record["runs"][kind] = {"sent": ms[-1].sent, "requests": ms[-1].requests,
                                        "seconds": statistics.median(m.seconds for m in ms),
                                        "seconds_range": [min(m.seconds for m in ms), max(m.seconds for m in ms)],
                                        "vmhwm_kib": max(m.extra.get("vmhwm_kib", 0) for m in ms)}
            if peers:
                for tool in ("casync", "zsync", "zchunk"):
                    out = os.path.join(work, f"peer-{tool}")
                    if os.path.exists(out):
                        shutil.rmtree(out)
                    m = peers.update(tool, peer_chain, out, version, before, after, nginx.port)
                    record["runs"][tool] = {"sent": m.sent, "requests": m.requests, "seconds": m.seconds}
            if relay:
                for kind in ("whole", "ours"):
                    cache = os.path.join(work, f"cache-{kind}")
                    copy_tree(chain, cache)
                    m = runner.ours(cache, relay.port, whole=kind == "whole")
                    record["runs"][kind]["shaped_seconds"] = m.seconds
                if peers:
                    for tool in ("casync", "zsync", "zchunk"):
                        out = os.path.join(work, f"peer-{tool}")
                        shutil.rmtree(out)
                        m = peers.update(tool, peer_chain, out, version, before, after, relay.port)
                        record["runs"][tool]["shaped_seconds"] = m.seconds
            # The chain moves on with the delta-updated cache; the peers' with their own.
            shutil.rmtree(chain)
            os.rename(os.path.join(work, "cache-ours"), chain)
            if peers:
                for name in changed:
                    shutil.copyfile(os.path.join(work, "peer-zsync", name), os.path.join(peer_chain, name))
                    shutil.copyfile(os.path.join(www, "zck", version, name + ".zck"),
                                    os.path.join(peer_chain, name + ".zck"))
            o, w = record["runs"]["ours"], record["runs"]["whole"]
            print(f"{step:9} {version}: {len(changed)} bundle(s) changed ({human(whole_bundle_bytes)}), changed assets "
                  f"{human(asset_bytes)} compressed; ours {human(o['sent'])} in {o['requests']} requests, "
                  f"{seconds(o['seconds'])}; whole bundles {human(w['sent'])} in {w['requests']}, {seconds(w['seconds'])}"
                  f"; caches {'identical' if not any(f.startswith(step + ':') for f in failures) else 'DIFFER'}",
                  flush=True)
            figures["steps"].append(record)
            before = after

        report(figures, args, peers is not None, relay is not None)

        if args.rss_gib > 0:
            figures["rss"] = peak_memory(args, work, private, public, nginx)
    except RuntimeError as e:
        failures.append(str(e))
    finally:
        if relay:
            relay.stop()
        if nginx:
            nginx.stop()
        if own_work:
            shutil.rmtree(work, ignore_errors=True)
    if args.json:
        with open(args.json, "w") as f:
            json.dump(figures, f, indent=1)
    for f in failures:
        print(f"delta_sequence: {f}", file=sys.stderr)
    return 1 if failures else 0


def report(figures, args, peers, shaped):
    steps = figures["steps"]
    few = ("module", "assets")
    rows = []
    for s in steps:
        o = s["runs"]["ours"]
        rows.append(row(s["step"], o["sent"], s["asset_bytes"], "changed assets, compressed", human, "<=1.1", 1.1))
        rows.append(row(s["step"], o["sent"], s["asset_bytes"] + s["manifest_bytes"],
                        "the same + version, manifest, signature", human, "-", None))
        if s["step"] in few:
            rows.append(row(s["step"], o["sent"], s["runs"]["whole"]["sent"], "whole bundles", human, "<1/10", 0.1))
        else:
            rows.append(row(s["step"], o["sent"], s["runs"]["whole"]["sent"], "whole bundles", human, "-", None))
        if peers:
            for tool in ("casync", "zsync", "zchunk"):
                rows.append(row(s["step"], o["sent"], s["runs"][tool]["sent"], tool, human, "<1", 0.999999))
    table("bytes sent per step (everything nginx sent: headers, indexes, manifests)", rows)

    rows = []
    count = lambda n: str(n)
    for s in steps:
        o = s["runs"]["ours"]
        rows.append(row(s["step"], o["requests"], s["runs"]["whole"]["requests"], "whole bundles", count, "-", None))
        if peers:
            rows.append(row(s["step"], o["requests"], s["runs"]["casync"]["requests"], "casync", count, "<1", 0.999999))
            for tool in ("zsync", "zchunk"):
                rows.append(row(s["step"], o["requests"], s["runs"][tool]["requests"], tool, count, "-", None))
    table("requests per step (nginx's access log)", rows)

    rows = []
    for s in steps:
        o = s["runs"]["ours"]
        w = s["runs"]["whole"]
        rows.append(row(s["step"], o["seconds"], w["seconds"], "whole bundles", seconds, "<=1", 1.0))
        if peers:
            for tool in ("casync", "zsync", "zchunk"):
                rows.append(row(s["step"], o["seconds"], s["runs"][tool]["seconds"], tool, seconds, "-", None))
    table(f"wall time per step on loopback (a fresh client process; medians of {args.repeat}, "
          + ", ".join(f"{s['step']} {seconds(s['runs']['ours']['seconds_range'][0])}-"
                      f"{seconds(s['runs']['ours']['seconds_range'][1])}" for s in steps) + ")", rows)

    if shaped:
        rate = args.rate_mbit * 1e6 / 8
        rtt = args.delay_ms / 1000
        rows = []
        for s in steps:
            o = s["runs"]["ours"]
            budget = o["sent"] / rate + rtt * s["changed_bundles"]
            s["shaped_budget"] = budget
            rows.append(row(s["step"], o["shaped_seconds"], budget, "delta bytes at the rate + 1 RTT per bundle",
                            seconds, "<=1.2", 1.2))
            rows.append(row(s["step"], o["shaped_seconds"], s["runs"]["whole"]["shaped_seconds"], "whole bundles",
                            seconds, "-", None))
            if peers:
                for tool in ("casync", "zsync", "zchunk"):
                    rows.append(row(s["step"], o["shaped_seconds"], s["runs"][tool]["shaped_seconds"], tool, seconds,
                                    "-", None))
        table(f"wall time per step through {args.rate_mbit:g} Mbit/s + {args.delay_ms:g} ms", rows)


def peak_memory(args, work, private, public, nginx):
    """A delta update of one bundle of args.rss_gib GiB in a fresh client process: its peak
    resident memory against 64 MiB."""
    folder = os.path.join(work, "big", "Big")
    os.makedirs(folder)
    files = int(args.rss_gib * 256)
    for i in range(files):
        with open(os.path.join(folder, f"b{i:04d}.bin"), "wb") as f:
            f.write(random.Random(i).randbytes(4 * MiB))
    out = os.path.join(work, "www", "big")
    cache = os.path.join(work, "cache-big")
    for version in ("v1", "v2"):
        if version == "v2":
            with open(os.path.join(folder, "b0100.bin"), "wb") as f:
                f.write(random.Random("changed").randbytes(4 * MiB))
        run([args.pack, "pack", "--content", os.path.dirname(folder), "--out", out, "--version", version, "--key", private])
        cmd = [args.client, "--host", f"http://127.0.0.1:{nginx.port}/big", "--cache", cache, "--public-key", public]
        result = json.loads(run(cmd).strip().splitlines()[-1])
        if not result.get("ok"):
            raise RuntimeError(f"the {version} update of the big bundle failed: {result.get('error')}")
    peak = result["vmhwm_kib"] * KiB
    limit = 64 * MiB
    print(f"\npeak resident memory of a delta update of one {args.rss_gib:g} GiB bundle (4 MiB of it changed, "
          f"{human(result['transferred'])} fetched): {human(peak)} | target < {human(limit)} | "
          f"met: {'yes' if peak < limit else 'no'}")
    shutil.rmtree(os.path.join(work, "big"))
    return {"peak_bytes": peak, "transferred": result["transferred"]}


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
