#!/usr/bin/env python3
"""Writes WaveNet captures in the shapes public captures use, with seeded random weights, for speed
comparisons where no public file of that shape is at hand (their sound is noise, their cost is real).

  bench_captures.py OUTDIR     -> OUTDIR/<name>.nam for every shape below
"""
import json
import os
import random
import sys

DILATIONS = [1, 2, 4, 8, 16, 32, 64, 128, 256, 512]

# name: [(channels, head size)] per array, gated
SHAPES = {
    # both arrays at 16 channels, as many community captures are trained
    "community_16ch": ([(16, 16), (16, 1)], False),
    # a wide one: 24 channels, then 12
    "wide_24ch": ([(24, 12), (12, 1)], False),
    # the A1 standard shape with gated layers (older trainer option)
    "gated_standard": ([(16, 8), (8, 1)], True),
}


def array(inputs, channels, head, gated, last):
    return {"input_size": inputs, "condition_size": 1, "head_size": head, "channels": channels,
            "kernel_size": 3, "dilations": DILATIONS, "activation": "Tanh", "gated": gated,
            "head_bias": last}


def weight_count(arrays):
    n = 1  # head scale
    for a in arrays:
        c, conv_out = a["channels"], a["channels"] * (2 if a["gated"] else 1)
        n += a["input_size"] * c
        for _ in a["dilations"]:
            n += a["kernel_size"] * c * conv_out + conv_out  # dilated convolution
            n += conv_out                                    # input mixin
            n += c * c + c                                   # layer 1x1
        n += c * a["head_size"] + (a["head_size"] if a["head_bias"] else 0)
    return n


def capture(shape, gated, seed):
    arrays, inputs = [], 1
    for i, (channels, head) in enumerate(shape):
        arrays.append(array(inputs, channels, head, gated, i + 1 == len(shape)))
        inputs = channels
    rng = random.Random(seed)
    # Small weights keep the residual stream bounded over twenty layers.
    weights = [rng.uniform(-0.15, 0.15) for _ in range(weight_count(arrays))]
    return {"version": "0.5.4", "architecture": "WaveNet", "sample_rate": 48000,
            "config": {"layers": arrays, "head": None, "head_scale": 0.02}, "weights": weights}


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    os.makedirs(sys.argv[1], exist_ok=True)
    for seed, (name, (shape, gated)) in enumerate(SHAPES.items(), start=1):
        with open(os.path.join(sys.argv[1], name + ".nam"), "w") as f:
            json.dump(capture(shape, gated, seed), f)


if __name__ == "__main__":
    main()
