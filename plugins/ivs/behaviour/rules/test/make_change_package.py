#!/usr/bin/python3
"""Writes the scene-change module's test detector: a two-picture network whose cells report what
changed against the background, under the object-surveillance shortcut model's name, with its key
and the tracker's settings beside it.

usage: make_change_package.py OUTPUT_DIR TRACKER_CONFIG

Each 32-pixel cell of the 640 x 640 network input is one box; its objectness grows with the mean
|current - background| of the cell, and the class says whether the cell became brighter (class 0:
change type 89, sub-type 2, something put down) or darker (class 1: sub-type 3, something taken
away) than the background.
"""
import os
import shutil
import sys

import numpy as np
from onnx import TensorProto, helper

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..", "..", "..", "..")
sys.path.insert(0, os.path.join(ROOT, "plugins", "common", "zoo", "test"))

import make_zoo_models as zoo  # noqa: E402

NET = 640
CELL = 32


def change_net():
    b = zoo.Net()
    diff = b.op("Sub", ["images", "refs"])
    third = b.const(np.full((1, 3, 1, 1), 1.0 / 3.0))
    signed = b.op("AveragePool", [b.op("Conv", [diff, third], kernel_shape=[1, 1])],
                  kernel_shape=[CELL, CELL], strides=[CELL, CELL])
    size = b.op("AveragePool", [b.op("Conv", [b.op("Abs", [diff]), third], kernel_shape=[1, 1])],
                kernel_shape=[CELL, CELL], strides=[CELL, CELL])
    zero = b.op("Mul", [size, b.const(0.0)])
    obj = b.op("Add", [b.op("Mul", [size, b.const(40.0)]), b.const(-20.0)])
    brighter = b.op("Mul", [signed, b.const(40.0)])
    darker = b.op("Mul", [signed, b.const(-40.0)])
    b.op("Concat", [zero, zero, zero, zero, obj, brighter, darker], out="out", axis=1)
    g = NET // CELL
    return zoo.npu.onnx_bytes(b.nodes, [zoo.image_info("images", NET), zoo.image_info("refs", NET)],
                              [helper.make_tensor_value_info("out", TensorProto.FLOAT, ["N", 7, g, g])],
                              b.inits)


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    out = argv[1]
    os.makedirs(out, exist_ok=True)
    key_file = os.path.join(out, "model.key")
    zoo.nnx_pack.write_key(key_file)
    key = zoo.nnx_pack.read_key(key_file)
    params = zoo.zoo_params("YoloChange", ["dets"], 2, [89, 89], [2, 3])
    body = [zoo.preproc("pre", "data", "images", NET), zoo.preproc("pre_bg", "bg", "refs", NET),
            zoo.inference(["images", "refs"], ["out"], 4),
            zoo.yolo("dets", ["out"], [(CELL, CELL, CELL)], 2, max_objects=32)]
    cnn = zoo.container(change_net(), [zoo.image_blob("images", NET), zoo.image_blob("refs", NET)],
                        [zoo.layer_blob("out", 7, NET // CELL)], (1, 2, 3, 4))
    name = "od-visible-article-shortcut"
    zoo.write_package(os.path.join(out, name + zoo.SUFFIX), key, zoo.nodes(name, params, body), cnn)
    shutil.copyfile(argv[2], os.path.join(out, "mot_init_config.json"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
