#!/usr/bin/python3
"""Builds the test packages of the framework's node classes, under a model key drawn for this
build (model.key beside them):
  bright_square.nnx, bright_square_padded.nnx, bright_square_b1.nnx, empty_detector.nnx
      the detectors of tools/detector_nets.py (batch 4; the padded one with layer rows padded so
      that steps differ from sizes; b1 with batch 1)
  shape_nodes.nnx with shape_nodes.<blob>.f32
      feat -> feat_net (y = 3 feat - 1) -> permute (0 2 3 1) -> p, flatten (2, 3) -> flat_net
      (g = f + 0.5), split -> s, q_net (an int8 input: y through a data-convert node, q = y) and
      r_net (an fp32 input equal to y's matrix: the engine reads y itself, r = 2 y); the input
      and the expected outputs, computed here with NumPy, as little-endian float32 files
  zvcnn.nnx         an inference node of the "zvcnn" engine (tests bring a fake factory of it)
  declared_transpose.nnx   a model that declares a Transpose node of its own
  register_scale2.nnx, register_unknown.nnx   an inference node and a Register node
  two_stage.nnx     score, delta and feature maps into Proposal, then RoiAlign
  infer_*.nnx       inference nodes over the stand-in's gray network, one setting changed each
  infer_y_input.nnx a pre-processing node with a luma output in front of the gray network

usage: make_node_packages.py OUTPUT_DIR
"""
import json
import os
import sys

import numpy as np
from onnx import TensorProto, helper, numpy_helper

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tools"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "..", "platform", "npu", "test"))

import detector_nets  # noqa: E402
import make_test_models as npu  # noqa: E402
import nnx_pack  # noqa: E402


def package(key, nodes, cnn=(), version=detector_nets.VERSION):
    sections = [nnx_pack.version_config(json.dumps(version)),
                nnx_pack.net_config(json.dumps(nodes, indent=1))]
    sections += [nnx_pack.cnn(name, data) for name, data in cnn]
    return nnx_pack.build_package(key, sections)


def detector(key, alg, network, padded=False, batch=4):
    nodes = detector_nets.package_nodes(alg, batch=batch)
    return package(key, nodes, [("net", detector_nets.container(network, padded=padded))])


def feature_net(inp, out, in_dims, out_dims, in_type, body, inits):
    """A network of feature tensors: dense fp32 rows except where in_type says otherwise."""
    elem = {npu.FLOAT: 4, npu.INT8: 1}
    net = npu.onnx_bytes(body, [helper.make_tensor_value_info(inp, TensorProto.FLOAT,
                                                              ["N"] + list(in_dims[1:]))],
                         [helper.make_tensor_value_info(out, TensorProto.FLOAT,
                                                        ["N"] + list(out_dims[1:]))], inits)
    blobs = [npu.blob(inp, 0, npu.FEATURE, in_type, npu.NCHW, 260, in_dims,
                      in_dims[-1] * elem[in_type])]
    blobs += npu.common_inputs()
    blobs += [npu.blob(out, 1, npu.FEATURE, npu.FLOAT, npu.NCHW, 0, out_dims, out_dims[-1] * 4)]
    return npu.container(blobs, net, batches=(1,))


def scalar(name, value):
    return numpy_helper.from_array(np.array(value, np.float32), name)


def shape_nodes(key, out):
    dims = (1, 2, 3, 4)
    feat = np.random.RandomState(31).randint(-5, 6, size=dims).astype(np.float32)
    y = 3 * feat - 1
    expected = {"feat": feat, "p": y.transpose(0, 2, 3, 1), "g": y.reshape(1, 2, 12) + 0.5,
                "s": y, "q": y, "r": 2 * y}
    for name, a in expected.items():
        np.ascontiguousarray(a, "<f4").tofile(os.path.join(out, "shape_nodes.%s.f32" % name))
    nets = {
        "feat_net": feature_net("feat", "y", dims, dims, npu.FLOAT,
                                [helper.make_node("Mul", ["feat", "three"], ["m"]),
                                 helper.make_node("Sub", ["m", "one"], ["y"])],
                                [scalar("three", 3.0), scalar("one", 1.0)]),
        "flat_net": feature_net("f", "g", (1, 2, 12), (1, 2, 12), npu.FLOAT,
                                [helper.make_node("Add", ["f", "half"], ["g"])],
                                [scalar("half", 0.5)]),
        "q_net": feature_net("y", "q", dims, dims, npu.INT8,
                             [helper.make_node("Mul", ["y", "unit"], ["q"])],
                             [scalar("unit", 1.0)]),
        "r_net": feature_net("y", "r", dims, dims, npu.FLOAT,
                             [helper.make_node("Mul", ["y", "two"], ["r"])],
                             [scalar("two", 2.0)]),
    }

    def infer(name, bottom, top, net_in, net_out):
        return {"type": "Inference", "name": name, "bottom": [bottom], "top": [top],
                "param": {"cnn_engine": "npu", "batchsize": 1,
                          "map_input_name": ["%s:%s" % (bottom, net_in)],
                          "map_output_name": ["%s:%s" % (top, net_out)]}}

    nodes = [
        {"type": "ToolConfig", "name": "tool",
         "param": {"alg_name": "shape_nodes", "alg_version": "1.0.0"}},
        infer("feat_net", "feat", "y", "feat", "y"),
        {"type": "Permute", "name": "perm", "bottom": ["y"], "top": ["p"],
         "param": {"order": [0, 2, 3, 1]}},
        {"type": "Flatten", "name": "flat", "bottom": ["y"], "top": ["f"],
         "param": {"axis": 2, "end_axis": 3}},
        infer("flat_net", "f", "g", "f", "g"),
        {"type": "Split", "name": "split", "bottom": ["y"], "top": ["s"]},
        infer("q_net", "y", "q", "y", "q"),
        infer("r_net", "y", "r", "y", "r"),
    ]
    return package(key, nodes, list(nets.items()))


def zvcnn(key):
    nodes = [{"type": "ToolConfig", "name": "tool",
              "param": {"alg_name": "zvcnn", "alg_version": "1.0.0"}},
             {"type": "Inference", "name": "net", "bottom": ["feat"], "top": ["nhwc", "plain"],
              "top_data_type": ["fp32", "fp32"],
              "param": {"cnn_engine": "zvcnn", "batchsize": 2, "map_input_name": ["feat:feat"],
                        "map_output_name": ["nhwc:nhwc", "plain:plain"],
                        "blobname_dim0_diff": ["plain"], "model_priority": 3}}]
    version = {"version_cfg_file": "1.0.0", "version_engines": ["zvcnn:0.0.0"]}
    return package(key, nodes, [("net", b"fake engine data")], version=version)


def inference_variants(key):
    """Inference nodes over the stand-in's gray network, one setting changed in each."""
    def one(param=None, version="1.0.0", engine="npu", top=("prob", "avg"), **keys):
        p = {"cnn_engine": engine, "batchsize": 2, "map_input_name": ["data:data"],
             "map_output_name": ["prob:prob", "avg:avg"]}
        p.update(param or {})
        node = {"type": "Inference", "name": "net", "bottom": ["data"], "top": list(top),
                "param": p}
        node.update(keys)
        nodes = [{"type": "ToolConfig", "name": "tool",
                  "param": {"alg_name": "infer", "alg_version": "1.0.0"}}, node]
        ver = {"version_cfg_file": "1.0.0", "version_engines": ["%s:%s" % (engine, version)]}
        return package(key, nodes, [("net", npu.gray_net())], version=ver)

    return {
        "infer_npu1.nnx": one(engine="npu1"),
        "infer_vp.nnx": one(engine="vp", version="latest"),
        "infer_gpu.nnx": one(run_device="gpu"),
        "infer_default_device.nnx": one(run_device="default"),
        "infer_ver12.nnx": one(version="1.2"),
        "infer_ver16.nnx": one(version="1.6.0"),
        "infer_ver11.nnx": one(version="1.1.0"),
        "infer_ver20.nnx": one(version="2.0.0"),
        "infer_latest.nnx": one(version="latest-build"),
        "infer_roi.nnx": one({"net_type": "roi", "max_roi_frame_cnt": 0}),
        "infer_lstm.nnx": one({"net_type": "lstm", "recurrent_tmax": 0}),
        "infer_lstm5.nnx": one({"net_type": "lstm", "recurrent_tmax": 5}),
        "infer_roi7.nnx": one({"net_type": "roi", "max_roi_frame_cnt": 7}),
        "infer_uint16.nnx": one({"infer_type": "uint16"}),
        "infer_uint8.nnx": one({"infer_type": "uint8"}),
        "infer_fp16.nnx": one({"infer_type": "fp16"}),
        "infer_no_top.nnx": one(top=()),
        "infer_two_blobs.nnx": one({"map_input_name": ["data:data", "data:avg"]}),
        "infer_lost_top.nnx": one({"map_output_name": ["prob:prob", "avg:nothing"]}),
        "infer_types.nnx": one(bottom_data_type=["uint8", "fp32"],
                               top_data_type=["int32_q12", "fp32", "int8"]),
        "infer_y_input.nnx": package(key, [
            {"type": "ToolConfig", "name": "tool",
             "param": {"alg_name": "infer_y", "alg_version": "1.0.0"}},
            {"type": "Preproc", "name": "pre", "bottom": ["img"], "top": ["data"],
             "param": {"resize_mode": "billier", "fixed_scale": 0, "fill_color": [0, 0, 0],
                       "csc_mode": "default", "color_space": "y", "resize_width": 16,
                       "resize_height": 8}},
            {"type": "Inference", "name": "net", "bottom": ["data"], "top": ["prob", "avg"],
             "param": {"cnn_engine": "npu", "batchsize": 2, "map_input_name": ["data:data"],
                       "map_output_name": ["prob:prob", "avg:avg"]}}],
            [("net", npu.gray_net())],
            version={"version_cfg_file": "1.0.0", "version_engines": ["npu:1.0.0"]}),
    }


def declared_transpose(key):
    nodes = [{"type": "ToolConfig", "name": "tool",
              "param": {"alg_name": "declared", "alg_version": "1.0.0"}},
             {"type": "Transpose", "name": "t1", "bottom": ["a"], "top": ["b"]}]
    return package(key, nodes)


def register_nets(key):
    """feat -> feat_net (y = 3 feat - 1) -> Register "scale2" -> z; and a Register node that names
    an op table nobody registers."""
    dims = (1, 2, 3, 4)
    net = feature_net("feat", "y", dims, dims, npu.FLOAT,
                      [helper.make_node("Mul", ["feat", "three"], ["m"]),
                       helper.make_node("Sub", ["m", "one"], ["y"])],
                      [scalar("three", 3.0), scalar("one", 1.0)])

    def nodes(op):
        return [{"type": "ToolConfig", "name": "tool",
                 "param": {"alg_name": "register", "alg_version": "1.0.0"}},
                {"type": "Inference", "name": "feat_net", "bottom": ["feat"], "top": ["y"],
                 "param": {"cnn_engine": "npu", "batchsize": 1, "map_input_name": ["feat:feat"],
                           "map_output_name": ["y:y"]}},
                {"type": "Register", "name": "scale", "bottom": ["y"], "top": ["z"],
                 "param": {"register_name": op}}]

    return {"register_scale2.nnx": package(key, nodes("scale2"), [("feat_net", net)]),
            "register_unknown.nnx": package(key, nodes("nosuch"), [("feat_net", net)])}


def two_stage(key):
    """score, delta and feature maps each through an inference node (y = x), then Proposal (its
    image information made by the op) and RoiAlign over the feature map."""
    maps = {"score": (1, 6, 6, 8), "delta": (1, 12, 6, 8), "fmap": (1, 2, 6, 8)}
    nets, nodes = [], [{"type": "ToolConfig", "name": "tool",
                        "param": {"alg_name": "two_stage", "alg_version": "1.0.0"}}]
    for name, dims in maps.items():
        net = name + "_net"
        nets.append((net, feature_net(name + "_in", name, dims, dims, npu.FLOAT,
                                      [helper.make_node("Mul", [name + "_in", "one"], [name])],
                                      [scalar("one", 1.0)])))
        nodes.append({"type": "Inference", "name": net, "bottom": [name + "_in"], "top": [name],
                      "param": {"cnn_engine": "npu", "batchsize": 1,
                                "map_input_name": ["%s_in:%s_in" % (name, name)],
                                "map_output_name": ["%s:%s" % (name, name)]}})
    nodes.append({"type": "Proposal", "name": "proposal", "bottom": ["delta", "score", "im_info"],
                  "top": ["rois"],
                  "param": {"ratio": [0.5, 1.0, 2.0], "scale": [8], "feat_stride": 16,
                            "base_size": 16, "min_size": 4, "pre_nms_topn": 100,
                            "post_nms_topn": 20, "nms_thresh": 0.7}})
    nodes.append({"type": "RoiAlign", "name": "roi_align", "bottom": ["fmap", "rois"],
                  "top": ["pooled"],
                  "param": {"pooled_w": 3, "pooled_h": 3, "spatial_scale": 0.0625,
                            "sampling_ratio": 2}})
    return package(key, nodes, nets)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    key_file = os.path.join(out, "model.key")
    nnx_pack.write_key(key_file)
    key = nnx_pack.read_key(key_file)
    bright = detector_nets.bright_square_onnx()
    packages = {
        "bright_square.nnx": detector(key, "bright_square", bright),
        "bright_square_padded.nnx": detector(key, "bright_square_padded", bright, padded=True),
        "bright_square_b1.nnx": detector(key, "bright_square_b1", bright, batch=1),
        "empty_detector.nnx": detector(key, "empty_detector", detector_nets.empty_onnx()),
        "shape_nodes.nnx": shape_nodes(key, out),
        "zvcnn.nnx": zvcnn(key),
        "declared_transpose.nnx": declared_transpose(key),
    }
    packages.update(inference_variants(key))
    packages.update(register_nets(key))
    packages["two_stage.nnx"] = two_stage(key)
    for name, data in packages.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
    # The bright-square network alone, for benchmarks that run it beside the framework.
    with open(os.path.join(out, "bright_square.onnx"), "wb") as f:
        f.write(bright)


if __name__ == "__main__":
    main()
