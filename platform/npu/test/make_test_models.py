#!/usr/bin/python3
"""Builds the NPU stand-in's test models: small ONNX networks with weights chosen so that the
outputs are known, wrapped in the stand-in's model container (platform/npu/svp_acl_model.h).

usage: make_test_models.py OUTPUT_DIR
"""
import os
import struct
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

FLOAT, FLOAT16, INT8, INT32, UINT8, INT16 = 0, 1, 2, 3, 4, 6
FEATURE, IMAGE, TASK, WORK, BATCH = 0, 1, 2, 3, 4
NCHW, NHWC, ND = 0, 1, 2


def blob(name, direction, kind, dtype=FLOAT, fmt=NCHW, image_format=0, dims=(), stride=0, size=0,
         mean=(0.0, 0.0, 0.0), scale=(1.0, 1.0, 1.0)):
    d = list(dims) + [0] * (8 - len(dims))
    return struct.pack("<64sIIIIII8qQQ3f3f", name.encode(), direction, kind, dtype, fmt, image_format, len(dims),
                       *d, stride, size, *mean, *scale)


def container(blobs, network, batches=(1,), net_type=0, aicpu=0):
    b = list(batches) + [0] * (8 - len(batches))
    head = struct.pack("<8sIIIII8QQ", b"KVNPUMDL", 1, len(blobs), net_type, aicpu, len(batches), *b, len(network))
    return head + b"".join(blobs) + network


def onnx_bytes(nodes, inputs, outputs, inits):
    graph = helper.make_graph(nodes, "kv_test", inputs, outputs, inits)
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 11)])
    model.ir_version = 6
    onnx.checker.check_model(model)
    return model.SerializeToString()


def common_inputs():
    return [blob("svp_acl_mbatch_shape_data", 0, BATCH, size=64),
            blob("task_buf", 0, TASK, size=4096),
            blob("work_buf", 0, WORK, size=8192)]


def gray_net():
    # data: gray 8 x 16 picture, rows padded to 32 bytes; input stage (x - 10) * 0.5.
    # prob = 2 * stage + 1 = x - 9 (float rows padded to 128 bytes); avg = mean of prob.
    w = numpy_helper.from_array(np.full((1, 1, 1, 1), 2.0, np.float32), "w")
    bias = numpy_helper.from_array(np.array([1.0], np.float32), "b")
    nodes = [helper.make_node("Conv", ["data", "w", "b"], ["prob"], kernel_shape=[1, 1]),
             helper.make_node("GlobalAveragePool", ["prob"], ["avg"])]
    net = onnx_bytes(nodes, [helper.make_tensor_value_info("data", TensorProto.FLOAT, ["N", 1, 8, 16])],
                     [helper.make_tensor_value_info("prob", TensorProto.FLOAT, ["N", 1, 8, 16]),
                      helper.make_tensor_value_info("avg", TensorProto.FLOAT, ["N", 1, 1, 1])], [w, bias])
    blobs = [blob("data", 0, IMAGE, UINT8, NCHW, 4, (1, 1, 8, 16), 32, mean=(10, 10, 10), scale=(0.5, 0.5, 0.5))]
    blobs += common_inputs()
    blobs += [blob("prob", 1, FEATURE, FLOAT, NCHW, 0, (1, 1, 8, 16), 128),
              blob("avg", 1, FEATURE, FLOAT, NCHW, 0, (1, 1, 1, 1), 16)]
    return container(blobs, net, batches=(1, 2, 4))


def color_net():
    # data: NV21 8 x 16 picture; the network keeps the red channel of the converted RGB.
    w = numpy_helper.from_array(np.array([1.0, 0.0, 0.0], np.float32).reshape(1, 3, 1, 1), "w")
    nodes = [helper.make_node("Conv", ["data", "w"], ["red"], kernel_shape=[1, 1])]
    net = onnx_bytes(nodes, [helper.make_tensor_value_info("data", TensorProto.FLOAT, ["N", 3, 8, 16])],
                     [helper.make_tensor_value_info("red", TensorProto.FLOAT, ["N", 1, 8, 16])], [w])
    blobs = [blob("data", 0, IMAGE, UINT8, NCHW, 262, (1, 3, 8, 16), 16)] + common_inputs()
    blobs += [blob("red", 1, FEATURE, FLOAT, NCHW, 0, (1, 1, 8, 16), 64)]
    return container(blobs, net)


def feature_net():
    # feat: 5 floats in a row padded to 32 bytes; out = 3 * feat - 1, int16 rows padded to 32 bytes.
    a = numpy_helper.from_array(np.array(3.0, np.float32), "a")
    c = numpy_helper.from_array(np.array(1.0, np.float32), "c")
    nodes = [helper.make_node("Mul", ["feat", "a"], ["m"]), helper.make_node("Sub", ["m", "c"], ["out"])]
    net = onnx_bytes(nodes, [helper.make_tensor_value_info("feat", TensorProto.FLOAT, ["N", 5])],
                     [helper.make_tensor_value_info("out", TensorProto.FLOAT, ["N", 5])], [a, c])
    blobs = [blob("feat", 0, FEATURE, FLOAT, ND, 260, (1, 5), 32)] + common_inputs()
    blobs += [blob("out", 1, FEATURE, INT16, ND, 0, (1, 5), 32)]
    return container(blobs, net, batches=(1, 2))


def layout_net():
    # data: packed RGB 16 x 16 picture, NHWC dims, rows of 48 bytes padded to 64; avg: the mean of
    # each colour channel, 3 floats in a row padded to 64 bytes.
    nodes = [helper.make_node("GlobalAveragePool", ["data"], ["pool"]),
             helper.make_node("Flatten", ["pool"], ["avg"], axis=1)]
    net = onnx_bytes(nodes, [helper.make_tensor_value_info("data", TensorProto.FLOAT, ["N", 3, 16, 16])],
                     [helper.make_tensor_value_info("avg", TensorProto.FLOAT, ["N", 3])], [])
    blobs = [blob("data", 0, IMAGE, UINT8, NHWC, 3, (1, 16, 16, 3), 64)] + common_inputs()
    blobs += [blob("avg", 1, FEATURE, FLOAT, ND, 0, (1, 3), 64)]
    return container(blobs, net)


def two_inputs_net():
    # Two feature inputs, a (5 floats) and b (3 floats), rows padded to 32 bytes; sa = 2 * a and
    # sb = b + 1, rows padded to 32 bytes, and the one-dimensional total = the sum of a.
    two = numpy_helper.from_array(np.array(2.0, np.float32), "two")
    one = numpy_helper.from_array(np.array(1.0, np.float32), "one")
    nodes = [helper.make_node("Mul", ["a", "two"], ["sa"]), helper.make_node("Add", ["b", "one"], ["sb"]),
             helper.make_node("ReduceSum", ["a"], ["total"], axes=[1], keepdims=0)]
    net = onnx_bytes(nodes, [helper.make_tensor_value_info("a", TensorProto.FLOAT, ["N", 5]),
                             helper.make_tensor_value_info("b", TensorProto.FLOAT, ["N", 3])],
                     [helper.make_tensor_value_info("sa", TensorProto.FLOAT, ["N", 5]),
                      helper.make_tensor_value_info("sb", TensorProto.FLOAT, ["N", 3]),
                      helper.make_tensor_value_info("total", TensorProto.FLOAT, ["N"])], [two, one])
    blobs = [blob("a", 0, FEATURE, FLOAT, ND, 260, (1, 5), 32),
             blob("b", 0, FEATURE, FLOAT, ND, 260, (1, 3), 32)] + common_inputs()
    blobs += [blob("sa", 1, FEATURE, FLOAT, ND, 0, (1, 5), 32),
              blob("sb", 1, FEATURE, FLOAT, ND, 0, (1, 3), 32),
              blob("total", 1, FEATURE, FLOAT, ND, 0, (1,), 4)]
    return container(blobs, net, batches=(1, 2, 4))


def nv12_pad_net():
    # data: NV12 8 x 16 picture, rows padded to 32 bytes; the network keeps the red channel of the
    # converted RGB.
    w = numpy_helper.from_array(np.array([1.0, 0.0, 0.0], np.float32).reshape(1, 3, 1, 1), "w")
    nodes = [helper.make_node("Conv", ["data", "w"], ["red"], kernel_shape=[1, 1])]
    net = onnx_bytes(nodes, [helper.make_tensor_value_info("data", TensorProto.FLOAT, ["N", 3, 8, 16])],
                     [helper.make_tensor_value_info("red", TensorProto.FLOAT, ["N", 1, 8, 16])], [w])
    blobs = [blob("data", 0, IMAGE, UINT8, NCHW, 1, (1, 3, 8, 16), 32)] + common_inputs()
    blobs += [blob("red", 1, FEATURE, FLOAT, NCHW, 0, (1, 1, 8, 16), 64)]
    return container(blobs, net, batches=(1, 2, 4))


def recurrent_net():
    # A recurrent model: "lstm_indicator" [50, 1] floats, rows padded to 64 bytes, filled by the
    # engine; out = 2 * lstm_indicator.
    two = numpy_helper.from_array(np.array(2.0, np.float32), "two")
    nodes = [helper.make_node("Mul", ["lstm_indicator", "two"], ["out"])]
    net = onnx_bytes(nodes, [helper.make_tensor_value_info("lstm_indicator", TensorProto.FLOAT, [50, 1])],
                     [helper.make_tensor_value_info("out", TensorProto.FLOAT, [50, 1])], [two])
    blobs = [blob("lstm_indicator", 0, FEATURE, FLOAT, ND, 260, (50, 1), 64)] + common_inputs()
    blobs += [blob("out", 1, FEATURE, FLOAT, ND, 0, (50, 1), 64)]
    return container(blobs, net, batches=(1,), net_type=2)


def short_tensor_net():
    # gray_net whose weight declares 64 x 64 elements but holds one: a network that would make the
    # importer read past the tensor's bytes.
    w = numpy_helper.from_array(np.full((1, 1, 1, 1), 2.0, np.float32), "w")
    del w.dims[:]
    w.dims.extend([1, 1, 64, 64])
    nodes = [helper.make_node("Conv", ["data", "w"], ["prob"], kernel_shape=[1, 1])]
    graph = helper.make_graph(nodes, "kv_test",
                              [helper.make_tensor_value_info("data", TensorProto.FLOAT, ["N", 1, 8, 16])],
                              [helper.make_tensor_value_info("prob", TensorProto.FLOAT, ["N", 1, 8, 16])], [w])
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 11)])
    model.ir_version = 6
    blobs = [blob("data", 0, IMAGE, UINT8, NCHW, 4, (1, 1, 8, 16), 32)] + common_inputs()
    blobs += [blob("prob", 1, FEATURE, FLOAT, NCHW, 0, (1, 1, 8, 16), 128)]
    return container(blobs, model.SerializeToString())


def probe_net():
    # out = feat through "LoopProbe", a layer of the test's own (domain "kv.test") that runs an
    # OpenCV parallel loop in its forward pass: the test sees which threads the loop ran on.
    nodes = [helper.make_node("LoopProbe", ["feat"], ["out"], domain="kv.test")]
    graph = helper.make_graph(nodes, "kv_test", [helper.make_tensor_value_info("feat", TensorProto.FLOAT, ["N", 5])],
                              [helper.make_tensor_value_info("out", TensorProto.FLOAT, ["N", 5])], [])
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 11), helper.make_opsetid("kv.test", 1)])
    model.ir_version = 6
    onnx.checker.check_model(model)
    blobs = [blob("feat", 0, FEATURE, FLOAT, ND, 260, (1, 5), 32)] + common_inputs()
    blobs += [blob("out", 1, FEATURE, FLOAT, ND, 0, (1, 5), 32)]
    return container(blobs, model.SerializeToString())


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    models = {"gray_net.kvm": gray_net(), "color_net.kvm": color_net(), "feature_net.kvm": feature_net(),
              "layout_net.kvm": layout_net(), "recurrent_net.kvm": recurrent_net(),
              "short_tensor_net.kvm": short_tensor_net(), "probe_net.kvm": probe_net(),
              "two_inputs_net.kvm": two_inputs_net(), "nv12_pad_net.kvm": nv12_pad_net()}
    for name, data in models.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
    # The same gray model cut short inside its network.
    with open(os.path.join(out, "short_net.kvm"), "wb") as f:
        f.write(models["gray_net.kvm"][:-20])


if __name__ == "__main__":
    main()
