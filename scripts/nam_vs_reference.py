#!/usr/bin/env python3
"""Paired CPU-time comparison of nam-render --raw with a reference NAM runner on the same captures.

  nam_vs_reference.py --ref NAMREF --render NAM-RENDER [--pairs 5] [--seconds 30] [--block 64]
                      [--env NAME=VALUE ...] MODEL.nam ...

NAMREF takes `MODEL IN.f32 OUT.f32 --sr 48000 --block B` (raw float32 mono). Both programs play the
same input (the shared test input repeated to the length asked for); each pair runs them one after the
other, alternating which goes first. The figure is the process CPU time (user + system) of each run; the
table gives the medians per model, the median of the pairs' ratios (drifts of the machine's load cancel
within a pair) and the largest difference between the two outputs.
--env sets a variable for nam-render only (VESH_NAM_KERNELS=avx2, say).
"""
import argparse
import array
import os
import statistics
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
INPUT = os.path.join(HERE, "..", "..", "shared", "testdata", "nam", "input_48k.f32")


def cpu_seconds(cmd, env):
    proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env)
    _, status, usage = os.wait4(proc.pid, 0)
    err = proc.stderr.read().decode(errors="replace")
    proc.stderr.close()
    if status != 0:
        sys.exit(f"{cmd[0]} failed: {err}")
    return usage.ru_utime + usage.ru_stime


def write_wav(path, samples, rate=48000):
    data = samples.tobytes()
    fmt = struct.pack("<HHIIHH", 3, 1, rate, rate * 4, 4, 32)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + len(data)) + b"WAVE")
        f.write(b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + data)


def read_wav(path):
    raw = open(path, "rb").read()
    at = 12
    while at + 8 <= len(raw):
        tag, size = raw[at:at + 4], struct.unpack("<I", raw[at + 4:at + 8])[0]
        if tag == b"data":
            out = array.array("f")
            out.frombytes(raw[at + 8:at + 8 + size])
            return out
        at += 8 + size + (size & 1)
    sys.exit(f"{path}: no data chunk")


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--ref", required=True)
    ap.add_argument("--render", required=True)
    ap.add_argument("--pairs", type=int, default=5)
    ap.add_argument("--seconds", type=int, default=30)
    ap.add_argument("--block", type=int, default=64)
    ap.add_argument("--env", action="append", default=[])
    ap.add_argument("models", nargs="+")
    args = ap.parse_args()

    base = array.array("f")
    base.frombytes(open(INPUT, "rb").read())
    signal = array.array("f")
    while len(signal) < 48000 * args.seconds:
        signal.extend(base)
    del signal[48000 * args.seconds:]
    env = dict(os.environ)
    for e in args.env:
        k, _, v = e.partition("=")
        env[k] = v

    with tempfile.TemporaryDirectory() as tmp:
        f32, wav = os.path.join(tmp, "in.f32"), os.path.join(tmp, "in.wav")
        open(f32, "wb").write(signal.tobytes())
        write_wav(wav, signal)
        rows = []
        for model in args.models:
            ref_out, our_out = os.path.join(tmp, "ref.f32"), os.path.join(tmp, "ours.wav")
            ref_cmd = [args.ref, model, f32, ref_out, "--sr", "48000", "--block", str(args.block)]
            our_cmd = [args.render, "--raw", "--block", str(args.block), model, wav, our_out]
            ours, ref = [], []
            for p in range(args.pairs):
                order = [(our_cmd, env, ours), (ref_cmd, dict(os.environ), ref)]
                for cmd, e, into in order if p % 2 == 0 else reversed(order):
                    into.append(cpu_seconds(cmd, e))
            a, b = read_wav(our_out), array.array("f")
            b.frombytes(open(ref_out, "rb").read())
            diff = max(abs(x - y) for x, y in zip(a, b))
            mo, mr = statistics.median(ours), statistics.median(ref)
            ratios = [o / r for o, r in zip(ours, ref)]
            rows.append((os.path.basename(model), mo / args.seconds, mr / args.seconds, statistics.median(ratios), diff,
                         " ".join(f"{q:.2f}" for q in ratios)))
    print(f"{'model':40} {'ours s/s':>9} {'ref s/s':>9} {'ratio':>6} {'max diff':>9}  pair ratios")
    for name, o, r, q, d, pairs in rows:
        print(f"{name:40} {o:9.4f} {r:9.4f} {q:6.2f} {d:9.2e}  {pairs}")


if __name__ == "__main__":
    main()
