#!/usr/bin/python3
"""Writes the tracker's test networks on the NPU stand-in, under a model key drawn for this build.

usage: make_tracker_models.py OUTPUT_DIR

OUTPUT_DIR gets model.key and:
  qaf_face_3516dv500_npu.nnx      crop -> "preproc" (grey 16 x 8) -> net -> "prob": one class, the
                                  crop's mean brightness / 255; "param_cfg" holds VERSION and LABEL_MAP
  bad_labels/qaf_face_...         the same with 33 labels (refused)
  max_labels/qaf_face_...         the same with 32 labels, the most there is room for (accepted)
  bad_version/qaf_face_...        the same with a number for VERSION (refused)
  bad_label_type/qaf_face_...     the same with a text for LABEL_MAP (refused)
  bare_cfg/qaf_face_...           the same with an empty "param_cfg" (accepted)
  mot_reid_ped_3516dv500_npu.nnx  crop -> "data_preporcess" (grey 16 x 8) -> net -> "float_feature":
                                  two values, the mean of the crop's left and right halves minus 128,
                                  so a bright left half and a dark left half point opposite ways and
                                  a bright right half is orthogonal to a bright left one.
"""
import json
import os
import sys

import numpy as np
from onnx import TensorProto, helper, numpy_helper

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..", "..", "..")
sys.path.insert(0, os.path.join(ROOT, "plugins", "common", "nn", "tools"))
sys.path.insert(0, os.path.join(ROOT, "platform", "npu", "test"))

import make_test_models as npu  # noqa: E402
import nnx_pack  # noqa: E402

SUFFIX = "_3516dv500_npu.nnx"
VERSION = {"version_cfg_file": "1.0.0", "version_engines": ["npu:1.0.0"]}


def halves_net():
    # images: grey 8 x 16, input stage (x - 128); one 8 x 8 averaging kernel at stride 8.
    w = numpy_helper.from_array(np.full((1, 1, 8, 8), 1.0 / 64.0, np.float32), "w")
    nodes = [helper.make_node("Conv", ["images", "w"], ["float_feature"], kernel_shape=[8, 8],
                              strides=[8, 8])]
    net = npu.onnx_bytes(nodes,
                         [helper.make_tensor_value_info("images", TensorProto.FLOAT, ["N", 1, 8, 16])],
                         [helper.make_tensor_value_info("float_feature", TensorProto.FLOAT,
                                                        ["N", 1, 1, 2])], [w])
    blobs = [npu.blob("images", 0, npu.IMAGE, npu.UINT8, npu.NCHW, 4, (1, 1, 8, 16), 32,
                      mean=(128, 128, 128), scale=(1.0, 1.0, 1.0))]
    blobs += npu.common_inputs()
    blobs += [npu.blob("float_feature", 1, npu.FEATURE, npu.FLOAT, npu.NCHW, 0, (1, 1, 1, 2), 16)]
    return npu.container(blobs, net, batches=(1, 2, 3, 4))


def brightness_net():
    w = numpy_helper.from_array(np.full((1, 1, 8, 16), 1.0 / (128.0 * 255.0), np.float32), "w")
    nodes = [helper.make_node("Conv", ["images", "w"], ["prob"], kernel_shape=[8, 16])]
    net = npu.onnx_bytes(nodes,
                         [helper.make_tensor_value_info("images", TensorProto.FLOAT, ["N", 1, 8, 16])],
                         [helper.make_tensor_value_info("prob", TensorProto.FLOAT, ["N", 1, 1, 1])], [w])
    blobs = [npu.blob("images", 0, npu.IMAGE, npu.UINT8, npu.NCHW, 4, (1, 1, 8, 16), 32,
                      mean=(0, 0, 0), scale=(1.0, 1.0, 1.0))]
    blobs += npu.common_inputs()
    blobs += [npu.blob("prob", 1, npu.FEATURE, npu.FLOAT, npu.NCHW, 0, (1, 1, 1, 1), 16)]
    return npu.container(blobs, net, batches=(1, 2, 3, 4))


def qaf_nodes(cfg):
    return [{"type": "ToolConfig", "name": "tool",
             "param": {"alg_name": "qaf_face", "alg_version": "1.0.0"}},
            {"type": "Constants", "name": "param_cfg",
             "param": cfg},
            {"type": "Preproc", "name": "preproc", "bottom": ["data"], "top": ["images"],
             "param": {"resize_mode": "billier", "fixed_scale": 0, "fill_color": [128, 128, 128],
                       "csc_mode": "default", "color_space": "y", "resize_width": 16,
                       "resize_height": 8}},
            {"type": "Inference", "name": "net", "bottom": ["images"], "top": ["prob"],
             "param": {"cnn_engine": "npu", "batchsize": 4, "map_input_name": ["images:images"],
                       "map_output_name": ["prob:prob"]}}]


def reid_nodes():
    return [{"type": "ToolConfig", "name": "tool",
             "param": {"alg_name": "mot_reid_ped", "alg_version": "1.0.0"}},
            {"type": "Preproc", "name": "data_preporcess", "bottom": ["data"], "top": ["images"],
             "param": {"resize_mode": "billier", "fixed_scale": 0, "fill_color": [128, 128, 128],
                       "csc_mode": "default", "color_space": "y", "resize_width": 16,
                       "resize_height": 8}},
            {"type": "Inference", "name": "net", "bottom": ["images"], "top": ["float_feature"],
             "param": {"cnn_engine": "npu", "batchsize": 4, "map_input_name": ["images:images"],
                       "map_output_name": ["float_feature:float_feature"]}}]


def main(argv):
    out = argv[1]
    os.makedirs(out, exist_ok=True)
    key_file = os.path.join(out, "model.key")
    nnx_pack.write_key(key_file)
    key = nnx_pack.read_key(key_file)
    sections = [nnx_pack.version_config(json.dumps(VERSION)),
                nnx_pack.net_config(json.dumps(reid_nodes(), indent=1)),
                nnx_pack.cnn("net", halves_net())]
    with open(os.path.join(out, "mot_reid_ped" + SUFFIX), "wb") as f:
        f.write(nnx_pack.build_package(key, sections))
    def labelled(labels, version="qaf-test-1"):
        return {"VERSION": version, "LABEL_MAP": labels}

    for folder, cfg in ((out, labelled([0])),
                        (os.path.join(out, "bad_labels"), labelled(list(range(33)))),
                        (os.path.join(out, "max_labels"), labelled(list(range(32)))),
                        (os.path.join(out, "bad_version"), labelled([0], 7)),
                        (os.path.join(out, "bad_label_type"), labelled("0 1")),
                        (os.path.join(out, "bare_cfg"), {})):
        os.makedirs(folder, exist_ok=True)
        sections = [nnx_pack.version_config(json.dumps(VERSION)),
                    nnx_pack.net_config(json.dumps(qaf_nodes(cfg), indent=1)),
                    nnx_pack.cnn("net", brightness_net())]
        with open(os.path.join(folder, "qaf_face" + SUFFIX), "wb") as f:
            f.write(nnx_pack.build_package(key, sections))


if __name__ == "__main__":
    main(sys.argv)
