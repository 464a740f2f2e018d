#!/usr/bin/python3
"""Writes the detector packages that a simulated camera's detection service loads: the model
zoo's parameter node (class YoloCommon, one class of object type 1, person) around one of three
detectors that run on the NPU stand-in, each under the names of the selection tables.

usage: make_zoo_packages.py OUTPUT_DIR [--key-file KEY_FILE] [--names NAME,NAME,...]

  bright_square/  the bright-square detector of the nn detection road (bright shapes of 11..64
                  pixels of the 640 x 640 input on a darker picture)
  objects/        the bright-square detector down to a dim grey (shapes 25 and more above luma 60),
                  its class of object type 0 (a thing of no known kind): what the large-model
                  check of the perimeter line re-judges
  empty/          the empty detector (finds nothing)
  hog/            the stand-in's built-in HOG people detector (OpenCV's default people SVM on
                  half-size cells of the 640 x 640 input: people from about 40 input pixels tall,
                  48 pixels of a 768 x 576 picture), each person confirmed by OpenCV's Daimler
                  pedestrian SVM around it, for real video; its boxes' scores follow the two
                  SVMs' margins down to 0.25, so that the analysis's sensitivity chooses among them

Each directory holds "<name>_3516dv500_npu.nnx" for every NAME (default: od-visible-universal,
od-infrared-universal, od-thermal-universal, the universal detectors of the intrusion functions)
and the package's key beside it as "<name>_3516dv500_npu.key" (read when KEY_FILE is set in the
environment), and the CNN motion-detection packages os-cnn-md and os-cnn-md_climb, which find no
motion. OUTPUT_DIR/model.key is the Base64 key of every package: drawn for this run, or the
one of --key-file. Every package exports its three detection layers (feature export) beside
decoding them; pictures of any size are letterboxed into the network input; batch up to 4.
"""
import os
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "test"))

import make_zoo_models as zoo  # noqa: E402  (the package builders of the zoo's test packages)

detector_nets = zoo.detector_nets
nnx_pack = zoo.nnx_pack

NAMES = ("od-visible-universal", "od-infrared-universal", "od-thermal-universal")
CNNMD_NAMES = ("os-cnn-md", "os-cnn-md_climb")  # the CNN motion detection of functions 8/18, 26/2 and 26/5
HOG_NET = 640
HOG_LAYERS = [(8, 32, 64), (16, 64, 128), (32, 128, 256)]  # stride, anchor w, anchor h: standing people
# The people SVM's windows from margin -0.65 on, in clusters; a cluster's margin is its best
# window's, plus 1.5 times the pedestrian SVM's best margin around it, plus the log of its
# windows. At 2.8 (score 0.5) boxes are right about as often as a middle sensitivity wants;
# score 0.25 is where the most sensitive analysis still looks.
HOG_FLOOR = 0.25
HOG_CENTER = 2.8
HOG_CONFIRM = 1.5
HOG_SUPPORT = 1.0


def network_package(name, key, net_bytes, layers, layer_names, feats, net, threshold=0.5, obj_type=1,
                    mean=160, scale=1 / 48.0):
    params = zoo.zoo_params("YoloCommon", ["dets"], 1, [obj_type], [0], det=feats)
    body = [zoo.preproc("pre", "data", "images", net, fixed=1),
            zoo.inference(["images"], layer_names + feats, 4),
            zoo.yolo("dets", layer_names, layers, 1, 32, threshold)]
    outs = [zoo.layer_blob(n, 6, net // s) for n, (s, _, _) in zip(layer_names, layers)]
    outs += [zoo.layer_blob(n, 6, net // s) for n, (s, _, _) in zip(feats, layers)]
    cnn = zoo.container(net_bytes, [zoo.image_blob("images", net, mean, scale)], outs, (1, 2, 3, 4))
    return zoo.nodes(name, params, body), cnn


def detectors():
    names = detector_nets.layer_names()
    feats = ["feat_" + n for n in names]
    layers = [(s, detector_nets.ANCHOR, detector_nets.ANCHOR) for s in detector_nets.STRIDES]
    net = detector_nets.NET_SIZE
    yield "bright_square", lambda name, key: network_package(
        name, key, zoo.with_features(detector_nets.bright_square_onnx()), layers, names, feats, net)
    yield "objects", lambda name, key: network_package(
        name, key, zoo.with_features(detector_nets.bright_square_onnx()), layers, names, feats, net,
        obj_type=0, mean=60, scale=1 / 24.0)
    yield "empty", lambda name, key: network_package(
        name, key, zoo.with_features(detector_nets.empty_onnx()), layers, names, feats, net)

    def hog(name, key):
        lnames = ["l%d" % s for s, _, _ in HOG_LAYERS]
        hfeats = ["feat_" + n for n in lnames]
        rec = zoo.builtin("hog_people", HOG_LAYERS, 1, score_floor=HOG_FLOOR, hit_threshold=-0.65,
                          hog_cell=4, scale_step=1.1, score_gain=2.0, score_center=HOG_CENTER,
                          confirm_weight=HOG_CONFIRM, support_weight=HOG_SUPPORT)
        return network_package(name, key, rec, HOG_LAYERS, lnames, hfeats, HOG_NET, HOG_FLOOR)
    yield "hog", hog


def cnnmd_parts(name):
    """A CNN motion-detection model (YoloMd, one motion layer, a hidden state) that finds no motion."""
    n = 64
    params = zoo.zoo_params("YoloMd", ["dets"], 1, [1], [0], hid_in=["hid_in"], hid_out=["hid_out"])
    return zoo.planted_parts(name, n, [(16, 12, 12)], [], 1, params, batch=1, hidden=True)


def write(folder, name, key, key_file, node_list, cnn):
    base = os.path.join(folder, name + zoo.SUFFIX[:-4])
    zoo.write_package(base + ".nnx", key, node_list, cnn)
    shutil.copyfile(key_file, base + ".key")
    os.chmod(base + ".key", 0o600)


def main(argv):
    args = argv[1:]
    if not args or args[0].startswith("-"):
        sys.stderr.write(__doc__)
        return 2
    out = args.pop(0)
    key_in, names = None, list(NAMES)
    while args:
        opt = args.pop(0)
        if opt == "--key-file" and args:
            key_in = args.pop(0)
        elif opt == "--names" and args:
            names = [n for n in args.pop(0).split(",") if n]
        else:
            sys.stderr.write(__doc__)
            return 2
    for n in names:
        if not n or "/" in n or n.startswith("."):
            sys.stderr.write("make_zoo_packages: %r is no package name\n" % n)
            return 2
    os.makedirs(out, exist_ok=True)
    key_file = os.path.join(out, "model.key")
    if key_in:
        if os.path.abspath(key_in) != os.path.abspath(key_file):
            shutil.copyfile(key_in, key_file)
    else:
        nnx_pack.write_key(key_file)
    os.chmod(key_file, 0o600)
    key = nnx_pack.read_key(key_file)
    for folder, build in detectors():
        d = os.path.join(out, folder)
        os.makedirs(d, exist_ok=True)
        for name in names:
            write(d, name, key, key_file, *build(name, key))
        for name in CNNMD_NAMES:
            write(d, name, key, key_file, *cnnmd_parts(name))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
