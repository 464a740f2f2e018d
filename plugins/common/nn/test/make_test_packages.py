#!/usr/bin/python3
"""Builds the framework's test packages with the package writer (tools/nnx_pack.py), under a
model key drawn for this build (model.key beside the packages, Base64).

usage: make_test_packages.py OUTPUT_DIR [--big] [--zero-key]
  --big also writes big.nnx, a package with a 20 MB CNN data block, for the benchmarks.
  --zero-key uses the all-zero key instead of a drawn one (seeds of the package fuzz target).
"""
import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tools"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "..", "platform", "npu", "test"))

import nnx_pack  # noqa: E402
import make_test_models  # noqa: E402

GRAY = make_test_models.gray_net()


def tool(name):
    return {"type": "ToolConfig", "name": "tool", "param": {"alg_name": name, "alg_version": "1.0.0"}}


def custom(name, bottom, top, kind="copy", **extra):
    node = {"type": "Custom", "name": name, "bottom": bottom, "top": top,
            "param": {"custom_type": kind}}
    node.update(extra)
    return node


PREPROC_PARAM = {"resize_mode": "bilinear", "fixed_scale": 0, "fill_color": [0, 0, 0],
                 "csc_mode": "default", "color_space": "y", "resize_width": 16, "resize_height": 8}

CONSTANTS = {"type": "Constants", "name": "param_cfg",
             "param": {"VERSION": "v3", "LABEL_MAP": ["person", "car"], "SCALES": [0.5, 2],
                       "COUNT": 3, "IDS": [1, 2, 3], "RATIO": 0.25, "MIXED": [1, "a"]}}

VERSION = {"version_cfg_file": "1.20.3", "version_engines": ["npu:1.0.2", "dsp:2.1"]}


def chain_nodes(name="chain", npu=1, data="data", score="score", post="post", batch=2):
    # data (gray 16 x 8 pictures) -> pre -> net (the gray network on the NPU) -> post.
    return [tool(name), CONSTANTS,
            {"type": "Preproc", "name": "pre", "bottom": [data], "top": ["pre_out"],
             "param": PREPROC_PARAM},
            {"type": "Inference", "name": "net", "bottom": ["pre_out"], "top": ["prob", "avg"],
             "param": {"cnn_engine": "npu", "batchsize": batch, "map_input_name": ["pre_out:data"],
                       "map_output_name": ["prob:prob", "avg:avg"], "test_npu": npu}},
            custom(post, ["prob"], [score], "sum")]


def convert_nodes(top_origin=None, net_types=("uint8", "uint8"), cs_unset=("data",)):
    # An inference input whose declared type differs from the network's and whose colour space is
    # not set, an inference output, and a producer whose output one consumer holds apart; with
    # `top_origin`, outputs that keep the network's layout.
    net = {"type": "Inference", "name": "net", "bottom": ["data", "aux"], "top": ["feat", "side"],
           "bottom_data_type": ["fp32", "uint8"], "top_data_type": ["int16", "int8"],
           "param": {"cnn_engine": "npu", "batchsize": 1,
                     "map_input_name": ["data:data", "aux:aux"],
                     "map_output_name": ["feat:feat", "side:side"],
                     "test_net_types": list(net_types), "test_cs_unset": list(cs_unset),
                     "test_own_inputs": 1}}
    if top_origin is not None:
        net["param"]["top_origin"] = top_origin
    return [tool("convert"), net,
            custom("fan", ["feat"], ["y"]),
            custom("c1", ["y"], ["z1"], "own_bottom"),
            custom("c2", ["y"], ["z2"])]


def shapes_nodes():
    return [tool("shapes"),
            {"type": "Preproc", "name": "p", "bottom": ["data"], "top": ["data"],
             "param": PREPROC_PARAM},
            custom("a", ["data", "extra"], ["x"]),
            custom("a2", ["extra"], ["w"]),
            {"type": "Split", "name": "s", "bottom": ["x"], "top": ["s1", "s2"]},
            custom("b", ["s1"], ["y"])]


def diamond_nodes():
    return [tool("diamond"),
            {"type": "Preproc", "name": "a", "bottom": ["in"], "top": ["x"], "param": PREPROC_PARAM},
            custom("b", ["x"], ["y1"]), custom("c", ["x"], ["y2"]),
            custom("d", ["y1", "y2"], ["out"])]


def cycle_nodes():
    return [tool("cycle"), custom("a", ["in", "z"], ["x"]), custom("b", ["x"], ["y"]),
            custom("c", ["y"], ["z", "out"])]


def line_nodes(count):
    nodes = [tool("line")]
    for k in range(count):
        nodes.append(custom("n%d" % k, ["b%d" % k], ["b%d" % (k + 1)]))
    return nodes


def package(key, nodes, version=VERSION, cnn=(), **options):
    sections = []
    if version is not None:
        sections.append(nnx_pack.version_config(json.dumps(version)))
    if nodes is not None:
        sections.append(nnx_pack.net_config(json.dumps(nodes, indent=1)))
    for name, data in cnn:
        sections.append(nnx_pack.cnn(name, data))
    sections.extend(options.pop("extra", []))
    return nnx_pack.build_package(key, sections, **options)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    key_file = os.path.join(out, "model.key")
    if "--zero-key" in sys.argv[2:]:
        with open(key_file, "wb") as f:
            f.write(nnx_pack.base64.b64encode(bytes(nnx_pack.KEY_SIZE)))
    else:
        nnx_pack.write_key(key_file)
    key = nnx_pack.read_key(key_file)
    net = [("net", GRAY)]
    packages = {
        "chain.nnx": package(key, chain_nodes(), cnn=net),
        "chain_moved.nnx": package(key, chain_nodes(), cnn=net, order="reverse", gap=333),
        # Two pre-processing nodes reach the inference node through a Custom node, so neither
        # output is the inference input itself.
        "chain_pre_through_custom.nnx": package(key, [
            tool("chain_pre_through_custom"),
            {"type": "Preproc", "name": "pre", "bottom": ["data"], "top": ["p1"],
             "param": PREPROC_PARAM},
            {"type": "Preproc", "name": "pre0", "bottom": ["raw"], "top": ["q1"],
             "param": PREPROC_PARAM},
            custom("mix", ["p1", "q1"], ["pre_out"])] + chain_nodes()[3:], cnn=net),
        "chain_ext.nnx": package(key, chain_nodes(), cnn=net,
                                 extra=[nnx_pack.ext(b"free text, never read")]),
        "chain_junk.nnx": package(key, chain_nodes(), cnn=net, junk_version_bytes=True),
        "chain2.nnx": package(key, chain_nodes("chain2"), cnn=net),
        "chain_cpu.nnx": package(key, chain_nodes("chain_cpu", npu=0), cnn=net),
        # Names past the short-string buffer of the standard library.
        "chain_long_names.nnx": package(key, chain_nodes("chain_long", npu=0,
                                                         data="camera_picture_of_the_frame",
                                                         score="summed_class_probabilities",
                                                         post="probability_summation_node"),
                                        cnn=net),
        "empty.nnx": nnx_pack.build_package(key, []),
        "convert.nnx": package(key, convert_nodes(), cnn=net),
        "convert_origin.nnx": package(key, convert_nodes(top_origin=["side"]), cnn=net),
        # Two inputs without colour space, one of them of the network's own type; outputs of two
        # inference nodes; and a graph output that a Split node writes as well.
        "convert_two_nets.nnx": package(key, [
            tool("convert_two_nets"),
            {"type": "Inference", "name": "net", "bottom": ["data", "aux"],
             "top": ["feat", "side", "extra"], "bottom_data_type": ["fp32", "uint8"],
             "top_data_type": ["int16", "int8", "int8"],
             "param": {"cnn_engine": "npu", "batchsize": 1,
                       "map_input_name": ["data:data", "aux:aux"],
                       "map_output_name": ["feat:feat", "side:side", "extra:extra"],
                       "test_net_types": ["uint8", "uint8"], "test_cs_unset": ["data", "aux"],
                       "test_own_inputs": 1}},
            custom("fan", ["feat"], ["y"]),
            {"type": "Inference", "name": "net2", "bottom": ["y"], "top": ["late"],
             "top_data_type": ["int16"],
             "param": {"cnn_engine": "npu", "batchsize": 1, "map_input_name": ["y:y"],
                       "map_output_name": ["late:late"]}},
            {"type": "Split", "name": "s", "bottom": ["y"], "top": ["side", "s2"]}],
            cnn=net + [("net2", GRAY)]),
        "shapes.nnx": package(key, shapes_nodes()),
        "diamond.nnx": package(key, diamond_nodes()),
        # What the net tells the nodes it builds: an STN node the colour space of the
        # pre-processing before it, a YOLO node its Algutils listener, and a Custom node the
        # colour space of a pre-processing output that is not its input.
        "exchange.nnx": package(key, [
            tool("exchange"),
            {"type": "Preproc", "name": "pre", "bottom": ["data"], "top": ["px"],
             "param": PREPROC_PARAM},
            {"type": "STN", "name": "stn", "bottom": ["px", "th"], "top": ["warped"]},
            custom("a", ["px"], ["y"]),
            {"type": "Yolo", "name": "yolo", "bottom": ["y"], "top": ["dets"],
             "param": {"yolo_type": "v5", "nms": 0.45, "activate_type": "logistic",
                       "multi_objects": 0, "batch_group_size": 0, "max_object_num": 4,
                       "classes": {"num": 1, "activation_thresh": [0.5]},
                       "anchors": {"num": 1, "boxes": [[10, 13]]}}},
            {"type": "Algutils", "name": "alg", "bottom": ["dets"], "top": ["soft"],
             "param": {"alg_type": "softmax", "axis": 1}}]),
        "custom_told.nnx": package(key, [
            tool("custom_told"),
            {"type": "Preproc", "name": "pre", "bottom": ["data"], "top": ["px"],
             "param": PREPROC_PARAM},
            custom("a", ["px"], ["y"], "PlateGrayEdge"),
            custom("c", ["y"], ["z"], "PlateGrayEdge")]),
        "pass_through_side.nnx": package(key, [tool("side"),
                                              {"type": "Preproc", "name": "p", "bottom": ["data"],
                                               "top": ["data", "side"], "param": PREPROC_PARAM},
                                              custom("a", ["data"], ["y"])]),
        "cycle.nnx": package(key, cycle_nodes()),
        "yoloseg.nnx": package(key, [
            tool("yoloseg"),
            {"type": "Preproc", "name": "pre", "bottom": ["data"], "top": ["px"],
             "param": PREPROC_PARAM},
            custom("a", ["px"], ["y"]),
            {"type": "Algutils", "name": "seg", "bottom": ["y"], "top": ["masks"],
             "param": {"alg_type": "matmul_with_yoloseg"}}]),
        "name_of_150.nnx": package(key, [tool("n" * 150), custom("a", ["data"], ["x"])]),
        "long_name.nnx": package(key, [tool("a_model_name_of_24_chars"), custom("a", ["data"], ["x"])]),
        "chain_batch0.nnx": package(key, chain_nodes(batch=0), cnn=net),
        "two_pre.nnx": package(key, [tool("two_pre"),
                                     {"type": "Preproc", "name": "p1", "bottom": ["data"],
                                      "top": ["x1"], "param": PREPROC_PARAM},
                                     {"type": "Preproc", "name": "p2", "bottom": ["data"],
                                      "top": ["x2"], "param": PREPROC_PARAM},
                                     custom("c", ["x1", "x2"], ["out"])]),
        "convert_unknown_type.nnx": package(key, convert_nodes(net_types=["uint8"],
                                                                cs_unset=["data", "aux"]), cnn=net),
        "two_producers.nnx": package(key, [tool("two_producers"), custom("a", ["in"], ["z"]),
                                           custom("b", ["in"], ["z"])]),
        "in_place.nnx": package(key, [tool("in_place"), custom("a", ["data"], ["x"]),
                                      custom("b", ["x"], ["x"]), custom("d", ["q"], ["q"])]),
        "line64.nnx": package(key, line_nodes(64)),
        "line65.nnx": package(key, line_nodes(65)),
        "empty_net.nnx": package(key, []),
        "dup_names.nnx": package(key, [tool("dup"), custom("same", ["a"], ["b"]),
                                       custom("same", ["b"], ["c"])]),
        "dataconvert.nnx": package(key, [{"type": "DataConvert", "name": "dc"}]),
        "detr.nnx": package(key, [tool("detr"), {
            "type": "Detr", "name": "head", "bottom": ["cls", "box", "score"], "top": ["dets"],
            "param": {"nms": 0.5, "batch_group_size": 0, "max_object_num": 10,
                      "classes": {"num": 3, "activation_thresh": [0.5]}}}]),
        "split_never.nnx": package(key, [tool("never"), custom("a", ["data"], ["x"]),
                                         {"type": "Split", "name": "s", "bottom": ["x"],
                                          "top": ["s1", "s2"]}]),
        "no_version.nnx": package(key, chain_nodes(), version=None, cnn=net),
        "engines_none.nnx": package(key, [tool("v")], version={"version_cfg_file": "1.2.0"}),
        "engines_bad.nnx": package(key, [tool("v")],
                                   version={"version_cfg_file": "1.2.0", "version_engines": ["npu:"]}),
        "missing_cnn.nnx": package(key, chain_nodes()),
        "engines_twice.nnx": package(key, [tool("v")], version={
            "version_cfg_file": "1.2.0", "version_engines": ["npu:1.0.2", "dsp:2.1", "npu:2.0"]}),
        "nameless.nnx": package(key, [tool("nameless"), {
            k: v for k, v in custom("x", ["a"], ["b"]).items() if k != "name"}]),
        "escape.nnx": package(key, [tool("escape"), custom("a", ["data"], ["x/../../../escape"])]),
        "cnn_escape.nnx": package(key, [tool("cnn")], cnn=[("../../escape", b"\x01\x02")]),
    }
    # Outside JSON in a package: numbers beyond the double range, nesting 1000 deep, wrong types.
    deep = "[" * 1000 + "]" * 1000
    tool_text = '{"type": "ToolConfig", "name": "tool", "param": {"alg_name": "j", "alg_version": "1.0.0"%s}}'
    version_text = json.dumps(VERSION)
    raw = {
        "json_net_overflow.nnx": (version_text, "[" + tool_text % ', "x": 1e999' + "]"),
        "json_version_overflow.nnx": ('{"version_cfg_file": 66e666}', "[" + tool_text % "" + "]"),
        "json_net_deep_value.nnx": (version_text, "[" + tool_text % (', "x": ' + deep) + "]"),
        "json_net_deep.nnx": (version_text, deep),
        "json_version_deep.nnx": ('{"version_engines": %s}' % deep, "[" + tool_text % "" + "]"),
        "json_net_wrong_type.nnx": (version_text, json.dumps([tool("w"), {
            "type": "Detr", "name": "head", "bottom": ["cls"], "top": ["dets"],
            "param": {"nms": "high", "batch_group_size": 0, "max_object_num": 1e300,
                      "classes": {"num": 3, "activation_thresh": [0.5]}}}])),
    }
    for name, (version, net) in raw.items():
        packages[name] = nnx_pack.build_package(
            key, [nnx_pack.version_config(version), nnx_pack.net_config(net)])
    for text in ("1.48.0", "1.49.0", "2.0.0", "1.0", "1.2.3.4"):
        packages["ver_%s.nnx" % text.replace(".", "_")] = package(
            key, [tool("v")], version={"version_cfg_file": text, "version_engines": ["npu:1.0.2"]})
    if "--big" in sys.argv[2:]:
        packages["big.nnx"] = package(key, [tool("big")],
                                      cnn=[("big", os.urandom(20 * 1024 * 1024))])
    for name, data in packages.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
