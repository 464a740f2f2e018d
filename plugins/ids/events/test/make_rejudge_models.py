#!/usr/bin/python3
"""Writes the re-judging plugins' test models and side files: small networks with known outputs,
shaped like the real heads, on the NPU stand-in, packed under a key drawn for this build, with
package names of the IDS plug-in's platform (type 74, "_3519dv500_npu.nnx").

usage: make_rejudge_models.py OUTPUT_DIR

OUTPUT_DIR gets
  model.key            the packages' key (handed to the zoo through its key setting)
  clip_image           ClipImage: 768 values, the projection P(c) of the crop's mean colour c
                       (channels normalised by (x - 160) / 48), normalised to length 1
  clip_text            the zoo's ClipText test network, with vocab.txt
  oc_*                 the zoo's classification networks, oc_normal_visible replaced by one group:
                       type 1 for a bright crop, type 2 for a dark one, the score |m| as confidence;
                       oc_machineshop_visible (scene sub-function 7) replaced by a classifier of
                       CLIP features: the dot products with the features of the greys of
                       FEATURE_CLASSES, each grey a class
  od-visible-universal the zoo's bright-square YOLO detector (the second detector)
  prompt_manager.json  person, motor vehicle, animal and a false-alarm group (person, sub type 1),
                       text features P(colour) of the colours in COLOURS
  all_array.bin, all_text.txt  the base features of LABELS, rows P(colour)
  numpy_prompts.json, numpy_expected.json  3 main x 2 sub types x 4 random unit prompts (seed 7),
                       an object = prompt 5 + noise 0.05, and the groups numpy ranks for it
  event_plugin_<alg>.json  the plugin configuration of each plugin class
"""
import json
import os
import sys

import numpy as np
from onnx import TensorProto, helper

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..", "..", "..")
sys.path.insert(0, os.path.join(ROOT, "plugins", "common", "zoo", "test"))
sys.path.insert(0, os.path.join(ROOT, "plugins", "common", "nn", "tools"))
sys.path.insert(0, os.path.join(ROOT, "platform", "npu", "test"))

import detector_nets  # noqa: E402
import make_test_models as npu  # noqa: E402
import make_zoo_models as zoo  # noqa: E402
import nnx_pack  # noqa: E402

SUFFIX = "_3519dv500_npu.nnx"
DIMS = 768
CLIP_NET = 16

# The projection: a fixed seeded matrix over the three normalised channel means plus an offset.
_rng = np.random.default_rng(20240223)
PROJ_W = _rng.standard_normal((DIMS, 3)).astype(np.float32)
PROJ_B = (0.5 * _rng.standard_normal(DIMS)).astype(np.float32)


def grey_rgb(y):
    """The RGB value the stand-in's NV12 conversion gives a grey of luma y (chroma 128)."""
    return [min(255.0, max(0.0, 1.164 * (y - 16)))] * 3


def project(rgb):
    m = (np.asarray(rgb, np.float32) - 160.0) / 48.0
    v = PROJ_W @ m + PROJ_B
    return v / np.linalg.norm(v)


# Lumas of the test pictures' boxes: what each colour stands for.
COLOURS = {"person": 220, "vehicle": 40, "animal": 128, "shadow": 90}
# The base feature labels and the luma of the crop each row stands for.
LABELS = [("人", 220), ("机动车", 40), ("非机动车", 170), ("猫", 128), ("垃圾桶", 90)]


def clip_image_package(path, key):
    b = zoo.Net()
    mean = b.op("GlobalAveragePool", ["images"])
    w = PROJ_W.reshape(DIMS, 3, 1, 1)
    raw = b.op("Conv", [mean, b.const(w), b.const(PROJ_B)], kernel_shape=[1, 1])
    # Length 1: the square sum through a ones convolution, its inverse square root applied.
    sq = b.op("Mul", [raw, raw])
    total = b.op("Conv", [sq, b.const(np.ones((1, DIMS, 1, 1), np.float32)), b.const(np.zeros((1,)))],
                 kernel_shape=[1, 1])
    inv = b.op("Reciprocal", [b.op("Sqrt", [total])])
    spread = b.op("Conv", [inv, b.const(np.ones((DIMS, 1, 1, 1), np.float32)), b.const(np.zeros((DIMS,)))],
                  kernel_shape=[1, 1])
    b.op("Mul", [raw, spread], out="emb")
    net = npu.onnx_bytes(b.nodes, [zoo.image_info("images", CLIP_NET)],
                         [helper.make_tensor_value_info("emb", TensorProto.FLOAT, ["N", DIMS, 1, 1])], b.inits)
    params = zoo.zoo_params("ClipImage", ["emb"], 0, [], [], pad_mode=0, output_mode=0, softmax=0, business_resverd=0)
    body = [zoo.preproc("pre", "data", "images", CLIP_NET), zoo.inference(["images"], ["emb"], 4)]
    cnn = zoo.container(net, [zoo.image_blob("images", CLIP_NET)],
                        [npu.blob("emb", 1, npu.FEATURE, npu.FLOAT, npu.NCHW, 0, (1, DIMS, 1, 1), 4)], (1, 2, 3, 4))
    zoo.write_package(path, key, zoo.nodes("clip_image", params, body), cnn)


def detector_package(path, key):
    layer_names = detector_nets.layer_names()
    layers = [(s, detector_nets.ANCHOR, detector_nets.ANCHOR) for s in detector_nets.STRIDES]
    params = zoo.zoo_params("YoloCommon", ["dets"], 1, [1], [0])
    body = [zoo.preproc("pre", "data", "images", detector_nets.NET_SIZE, fixed=1),
            zoo.inference(["images"], layer_names, 4), zoo.yolo("dets", layer_names, layers, 1)]
    cnn = zoo.container(detector_nets.bright_square_onnx(), [zoo.image_blob("images", detector_nets.NET_SIZE)],
                        [zoo.layer_blob(n, 6, detector_nets.NET_SIZE // s)
                         for n, s in zip(layer_names, detector_nets.STRIDES)], (1, 2, 3, 4))
    zoo.write_package(path, key, zoo.nodes("od-visible-universal", params, body), cnn)


def feature_list(lumas):
    return [[float(x) for x in project(grey_rgb(y))] for y in lumas]


# The feature classifier's classes: the grey whose CLIP feature each class stands for, its type.
# Type 3 is no verdict of the re-judging plugins (it leaves the decision to another judge);
# 65537 and 65538 are their true- and false-alarm classes.
FEATURE_CLASSES = [(40, 3), (128, 65537), (220, 65538)]


def feature_classifier_package(path, key, name):
    """OcFeaCls over the CLIP feature ([1, 1, 1, DIMS]): scores [1, classes, 1, 1], the feature's
    dot products with the rows P(grey) of FEATURE_CLASSES (about 1 for the own grey's crop)."""
    n = len(FEATURE_CLASSES)
    b = zoo.Net()
    w = np.asarray(feature_list([y for y, _ in FEATURE_CLASSES]), np.float32).reshape(n, 1, 1, DIMS)
    b.op("Conv", ["feat", b.const(w), b.const(np.zeros((n,)))], out="cls", kernel_shape=[1, DIMS])
    inputs = [helper.make_tensor_value_info("feat", TensorProto.FLOAT, [1, 1, 1, DIMS])]
    outs = [helper.make_tensor_value_info("cls", TensorProto.FLOAT, [1, n, 1, 1])]
    net = npu.onnx_bytes(b.nodes, inputs, outs, b.inits)
    node = zoo.inference(["feat"], ["cls"], 1)
    node["param"]["bottom_no_check"] = ["feat:1"]
    params = zoo.zoo_params("OcFeaCls", ["cls"], n, [t for _, t in FEATURE_CLASSES], [0] * n, pad_mode=0,
                            output_mode=0, softmax=0, business_resverd=0)
    cnn = zoo.container(net, [npu.blob("feat", 0, npu.FEATURE, npu.FLOAT, npu.NCHW, 260, (1, 1, 1, DIMS), 4 * DIMS)],
                        [npu.blob("cls", 1, npu.FEATURE, npu.FLOAT, npu.NCHW, 0, (1, n, 1, 1), 4)], (1,))
    zoo.write_package(path, key, zoo.nodes(name, params, [node]), cnn)


def prompt_file():
    def node(prompts, lumas):
        return {"prompts": prompts, "features": feature_list(lumas)}

    person = {"Key": 1, "Label": "人", **node(["a person", "a walking person"], [COLOURS["person"], 225]),
              "Attribute": [{"AttrName": "false_alarm",
                             "AttrMap": [{"Key": 1, **node(["a shadow", "a dark shape"], [COLOURS["shadow"], 85])}]}]}
    vehicle = {"Key": 2, "Label": "机动车", **node(["a car", "a truck"], [COLOURS["vehicle"], 35])}
    animal = {"Key": 4, "Label": "动物", **node(["a cat", "a dog"], [COLOURS["animal"], 132])}
    return {"Version": "V1.0.0", "Solution": "kestravo-test", "FeatureDim": DIMS,
            "ObjTypeMap": [person, vehicle, animal]}


def numpy_fixture(out):
    """3 main x 2 sub types x 4 random unit prompts, an object near prompt 5, the numpy ranking."""
    rng = np.random.default_rng(7)
    feats = rng.standard_normal((24, DIMS))
    feats /= np.linalg.norm(feats, axis=1, keepdims=True)
    feats = feats.astype(np.float32)
    obj = (feats[5] + 0.05 * rng.standard_normal(DIMS)).astype(np.float32)
    entries = []
    k = 0
    for main in (1, 2, 3):
        entry = {"Key": main, "Label": "main%d" % main, "prompts": [], "features": [],
                 "Attribute": [{"AttrName": "kind", "AttrMap": []}]}
        for sub in (0, 1):
            prompts = ["p%d" % (k + j) for j in range(4)]
            rows = [[float(x) for x in feats[k + j]] for j in range(4)]
            if sub == 0:
                entry["prompts"], entry["features"] = prompts, rows
            else:
                entry["Attribute"][0]["AttrMap"].append({"Key": sub, "prompts": prompts, "features": rows})
            k += 4
        entries.append(entry)
    with open(os.path.join(out, "numpy_prompts.json"), "w") as f:
        json.dump({"FeatureDim": DIMS, "ObjTypeMap": entries}, f)
    scores = (feats.astype(np.float64) @ obj.astype(np.float64)) / (
        np.linalg.norm(feats.astype(np.float64), axis=1) * np.linalg.norm(obj.astype(np.float64)))
    groups = []
    for g in range(6):
        best = np.sort(scores[4 * g:4 * g + 4])[::-1][:3]
        groups.append({"main": 1 + g // 2, "sub": g % 2, "average": float(best.mean())})
    groups.sort(key=lambda x: -x["average"])
    with open(os.path.join(out, "numpy_expected.json"), "w") as f:
        json.dump({"object": [float(x) for x in obj], "groups": groups,
                   "scores": [float(s) for s in scores]}, f)


def plugin_files(out):
    base = {"oc_thresh": 0.8, "size_filter": {"filter_mode": 0, "filter_method": 0,
                                              "filter_rect": [[0, 0], [0, 0]]}}
    for alg, extra in (("RejudgeClip", {"func_type": 1}), ("RejudgeClipV2", {"func_type": 1}),
                       ("RejudgeOcClip", {"func_type": 1}), ("RejudgeDoubleOcClip", {"func_type": 1}),
                       ("RejudgeOc", {"func_type": 1}), ("RejudgeOd", {"func_type": 1}),
                       ("RejudgeOdClip", {"func_type": 1}), ("TextAlarm", {"func_type": 1}),
                       ("MoreAccu", {"func_type": 1}), ("MoreAccuTest", {"func_type": 1})):
        param = dict(base)
        param.update(extra)
        with open(os.path.join(out, "event_plugin_%s.json" % alg), "w") as f:
            json.dump({"alg_type": alg, "param": param}, f, ensure_ascii=False, indent=4)


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    out = argv[1]
    os.makedirs(out, exist_ok=True)
    key_file = os.path.join(out, "model.key")
    nnx_pack.write_key(key_file)
    key = nnx_pack.read_key(key_file)
    zoo.SUFFIX = SUFFIX
    zoo.clip_packages(out, key)
    zoo.oc_packages(out, key)
    clip_image_package(os.path.join(out, "clip_image" + SUFFIX), key)
    # The classifier the re-judging plugins' scene selects: one group of scores [m, -m] over the
    # types 1 (person, a bright crop) and 2 (motor vehicle, a dark one); the confidence is the score.
    zoo.oc_picture_package(os.path.join(out, "oc_normal_visible" + SUFFIX), key, "oc_normal_visible",
                           zoo.zoo_params("OcCommon", ["cls"], 2, [1, 2], [0, 0], pad_mode=0, output_mode=0,
                                          softmax=1, business_resverd=0),
                           [("cls", [1, -1], [0, 0])])
    feature_classifier_package(os.path.join(out, "oc_machineshop_visible" + SUFFIX), key, "oc_machineshop_visible")
    detector_package(os.path.join(out, "od-visible-universal" + SUFFIX), key)
    with open(os.path.join(out, "prompt_manager.json"), "w") as f:
        json.dump(prompt_file(), f, ensure_ascii=False)
    with open(os.path.join(out, "all_array.bin"), "wb") as f:
        f.write(np.asarray(feature_list([y for _, y in LABELS]), "<f4").tobytes())
    with open(os.path.join(out, "all_text.txt"), "w", encoding="utf-8") as f:
        f.write("[" + ", ".join("'%s'" % n for n, _ in LABELS) + "]\n")
    # The text encoder's vocabulary, beside the model.
    with open(os.path.join(out, "vocab.txt"), "w", encoding="utf-8") as f:
        pieces = ["[PAD]", "[UNK]", "[CLS]", "a", "person", "car", "cat", "dog", "shadow"]
        pieces += ["filler%d" % i for i in range(len(pieces), 102)] + ["[SEP]"]
        f.write("\n".join(pieces) + "\n")
    numpy_fixture(out)
    plugin_files(out)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
