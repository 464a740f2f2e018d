#!/usr/bin/python3
"""Writes the detector model packages that run on the NPU stand-in (detector_nets.py):
bright_square.nnx (finds bright shapes on a darker picture) and empty_detector.nnx (finds
nothing), with the Base64 model key in model.key beside them.

usage: make_detector_packages.py OUTPUT_DIR [--key-file KEY_FILE]
  Without --key-file a key is drawn and written to OUTPUT_DIR/model.key; with it the packages are
  written under that key (which is copied to OUTPUT_DIR/model.key).

Both packages take NV12 pictures of any size in their input blob "data" (letterboxed into the
640 x 640 network input) and give YOLO records (76 bytes each, class 0) in "dets"; their network
batch is 4 and each image keeps at most 16 records.
"""
import json
import os
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "..", "platform", "npu", "test"))

import detector_nets  # noqa: E402
import nnx_pack  # noqa: E402


def package(key, alg_name, network):
    sections = [nnx_pack.version_config(json.dumps(detector_nets.VERSION)),
                nnx_pack.net_config(json.dumps(detector_nets.package_nodes(alg_name), indent=1)),
                nnx_pack.cnn("net", detector_nets.container(network))]
    return nnx_pack.build_package(key, sections)


def main(argv):
    if len(argv) not in (2, 4) or (len(argv) == 4 and argv[2] != "--key-file"):
        sys.stderr.write(__doc__)
        return 2
    out = argv[1]
    os.makedirs(out, exist_ok=True)
    key_file = os.path.join(out, "model.key")
    if len(argv) == 4:
        if os.path.abspath(argv[3]) != os.path.abspath(key_file):
            shutil.copyfile(argv[3], key_file)
    else:
        nnx_pack.write_key(key_file)
    key = nnx_pack.read_key(key_file)
    for name, alg, net in (("bright_square.nnx", "bright_square", detector_nets.bright_square_onnx()),
                           ("empty_detector.nnx", "empty_detector", detector_nets.empty_onnx())):
        with open(os.path.join(out, name), "wb") as f:
            f.write(package(key, alg, net))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
