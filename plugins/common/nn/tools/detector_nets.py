#!/usr/bin/python3
"""Small detector networks for the NPU stand-in, with weights chosen so that their outputs are
known: a "bright-square detector" whose three layers, in the YOLO v5 layer layout, mark bright
shapes on a darker background, and an "empty detector" of the same form whose scores never pass a
threshold. Each comes as the stand-in's model container (platform/npu/svp_acl_model.h) and as the
node list of a model package around it (pre-processing, inference, YOLO decoding).

The bright-square network, on a 640 x 640 NV12 input that the stand-in converts to RGB with
(x - 160) / 48 per channel:
  mask    = clamp(mean of the channels, 0, 1): 1 on bright pixels (luma above about 210), 0 on grey
  P       = 4 x 4 average of the mask (160 x 160 cells of 4 pixels)
  per layer of stride s (8, 16, 32) and cell (r, c), over a 104-pixel window centred on the cell:
    the mass M0 and the first and second moments of P, giving the centroid offset (dx, dy) from
    the cell centre and the variances; a rectangle of width w has variance w^2 / 12
  channels: tx, ty with 2 sigmoid(t) - 0.5 = 0.5 + d / s (the v5 centre), tw, th with
    32 (2 sigmoid(t))^2 = sqrt(12 variance) (one anchor of 32 x 32), the objectness
    10 (0.6 - max(|dx|, |dy|) / s) - 30 (1 - min(M0 / 8, 1)) and the class logit 2.
The objectness is positive only in the cells nearest to a shape's centroid, so every shape gives a
few records of the same box, which the decoder's suppression merges into one. Shapes must be at
least about 11 x 11 and at most 64 x 64 pixels of the network input, and about 110 pixels apart.
"""
import numpy as np
from onnx import TensorProto, helper, numpy_helper

import make_test_models as npu  # platform/npu/test

NET_SIZE = 640
STRIDES = (8, 16, 32)
ANCHOR = 32.0
CLASS_LOGIT = 2.0


class _Builder:
    def __init__(self):
        self.nodes, self.inits, self.count = [], [], 0

    def name(self, prefix):
        self.count += 1
        return "%s_%d" % (prefix, self.count)

    def const(self, value, shape=None):
        n = self.name("c")
        a = np.array(value, np.float32)
        if shape is not None:
            a = a.reshape(shape)
        self.inits.append(numpy_helper.from_array(a, n))
        return n

    def op(self, kind, inputs, out=None, **attrs):
        out = out or self.name(kind.lower())
        self.nodes.append(helper.make_node(kind, inputs, [out], **attrs))
        return out

    def scale(self, x, a):
        return self.op("Mul", [x, self.const(a)])

    def shift(self, x, b):
        return self.op("Add", [x, self.const(b)])

    def relu(self, x):
        return self.op("Relu", [x])

    def clamp(self, x, lo, hi):
        # lo + relu(x - lo) - relu(x - hi)
        return self.shift(self.op("Sub", [self.relu(self.shift(x, -lo)),
                                          self.relu(self.shift(x, -hi))]), lo)

    def logit(self, p):
        return self.op("Sub", [self.op("Log", [p]),
                               self.op("Log", [self.shift(self.scale(p, -1.0), 1.0)])])

    def conv(self, x, weights, **attrs):
        w = self.name("w")
        self.inits.append(numpy_helper.from_array(np.asarray(weights, np.float32), w))
        k = list(np.asarray(weights).shape[2:])
        return self.op("Conv", [x, w], kernel_shape=k, **attrs)


def _layer_outputs(b, pool, stride):
    """The six v5 channels of one layer from the 160 x 160 cell map."""
    window = 26  # cells: 104 pixels
    step = stride // 4
    pad = 13 - step // 2  # centres the window on the layer's cell
    j = (np.arange(window) - (window - 1) / 2.0) * 4.0
    kernels = {"m0": np.ones((window, window)), "mx": np.tile(j, (window, 1)),
               "my": np.tile(j[:, None], (1, window)), "mxx": np.tile(j * j, (window, 1)),
               "myy": np.tile((j * j)[:, None], (1, window))}
    m = {k: b.conv(pool, v.reshape(1, 1, window, window), strides=[step, step],
                   pads=[pad, pad, pad, pad]) for k, v in kernels.items()}
    inv = b.op("Pow", [b.shift(m["m0"], 1e-3), b.const(-1.0)])
    dx = b.op("Mul", [m["mx"], inv])
    dy = b.op("Mul", [m["my"], inv])

    def size_logit(second, first):
        var = b.relu(b.op("Sub", [b.op("Mul", [second, inv]), b.op("Mul", [first, first])]))
        # sqrt(w / anchor) / 2 with w = sqrt(12 var): a fourth root, as two square roots.
        root = b.op("Sqrt", [b.op("Sqrt", [b.shift(b.scale(var, 12.0), 1e-6)])])
        return b.logit(b.clamp(b.scale(root, 1.0 / (2.0 * np.sqrt(ANCHOR))), 0.01, 0.99))

    tx = b.logit(b.clamp(b.shift(b.scale(dx, 1.0 / (2 * stride)), 0.5), 0.01, 0.99))
    ty = b.logit(b.clamp(b.shift(b.scale(dy, 1.0 / (2 * stride)), 0.5), 0.01, 0.99))
    tw = size_logit(m["mxx"], dx)
    th = size_logit(m["myy"], dy)
    ax, ay = b.op("Abs", [dx]), b.op("Abs", [dy])
    far = b.scale(b.op("Add", [b.op("Add", [ax, ay]), b.op("Abs", [b.op("Sub", [ax, ay])])]),
                  0.5 / stride)  # max(|dx|, |dy|) / s
    mass = b.clamp(b.scale(m["m0"], 1.0 / 8.0), 0.0, 1.0)
    obj = b.op("Add", [b.scale(b.shift(b.scale(far, -1.0), 0.6), 10.0),
                       b.scale(b.shift(mass, -1.0), 30.0)])
    cls = b.shift(b.scale(m["m0"], 0.0), CLASS_LOGIT)
    return [tx, ty, tw, th, obj, cls]


def _graph(b, outputs):
    out_info = [helper.make_tensor_value_info(n, TensorProto.FLOAT,
                                              ["N", 6, NET_SIZE // s, NET_SIZE // s])
                for n, s in zip(outputs, STRIDES)]
    return npu.onnx_bytes(b.nodes, [helper.make_tensor_value_info(
        "images", TensorProto.FLOAT, ["N", 3, NET_SIZE, NET_SIZE])], out_info, b.inits)


def layer_names():
    return ["out%d" % s for s in STRIDES]


def bright_square_onnx():
    b = _Builder()
    lum = b.conv("images", np.full((1, 3, 1, 1), 1.0 / 3.0))
    mask = b.clamp(lum, 0.0, 1.0)
    pool = b.op("AveragePool", [mask], kernel_shape=[4, 4], strides=[4, 4])
    for name, stride in zip(layer_names(), STRIDES):
        b.op("Concat", _layer_outputs(b, pool, stride), out=name, axis=1)
    return _graph(b, layer_names())


def empty_onnx():
    # Every cell: centre and size logits 0, objectness -20, class logit -20.
    b = _Builder()
    for name, stride in zip(layer_names(), STRIDES):
        w = np.zeros((6, 3, 1, 1), np.float32)
        bias = b.const([0, 0, 0, 0, -20.0, -20.0])
        wn = b.name("w")
        b.inits.append(numpy_helper.from_array(w, wn))
        b.op("Conv", ["images", wn, bias], out=name, kernel_shape=[1, 1], strides=[stride, stride])
    return _graph(b, layer_names())


def container(network, padded=False, batches=(1, 2, 4)):
    """The stand-in's model around a detector: an NV12 input, three fp32 layers whose rows are
    padded to a further 16 floats when `padded`."""
    blobs = [npu.blob("images", 0, npu.IMAGE, npu.UINT8, npu.NCHW, 1, (1, 3, NET_SIZE, NET_SIZE),
                      NET_SIZE, mean=(160, 160, 160), scale=(1 / 48.0,) * 3)]
    blobs += npu.common_inputs()
    for name, stride in zip(layer_names(), STRIDES):
        cells = NET_SIZE // stride
        row = 4 * (cells + (16 if padded else 0))
        blobs.append(npu.blob(name, 1, npu.FEATURE, npu.FLOAT, npu.NCHW, 0, (1, 6, cells, cells),
                              row))
    return npu.container(blobs, network, batches=batches)


def package_nodes(alg_name, batch=4, threshold=0.5, max_objects=16, net_name="net"):
    """Pre-processing (NV12 letterbox into 640 x 640), the network and the YOLO decoding; the
    input blob is "data", the detections "dets"."""
    return [
        {"type": "ToolConfig", "name": "tool",
         "param": {"alg_name": alg_name, "alg_version": "1.0.0"}},
        {"type": "Preproc", "name": "pre", "bottom": ["data"], "top": ["images"],
         "param": {"resize_mode": "billier", "fixed_scale": 1, "fill_color": [128, 128, 128],
                   "csc_mode": "default", "color_space": "nv12", "resize_width": NET_SIZE,
                   "resize_height": NET_SIZE}},
        {"type": "Inference", "name": net_name, "bottom": ["images"], "top": layer_names(),
         "param": {"cnn_engine": "npu", "batchsize": batch,
                   "map_input_name": ["images:images"],
                   "map_output_name": ["%s:%s" % (n, n) for n in layer_names()]}},
        {"type": "Yolo", "name": "yolo", "bottom": layer_names(), "top": ["dets"],
         "param": {"yolo_type": "v5", "activate_type": "smooth_logistic", "nms": 0.45,
                   "multi_objects": 0, "batch_group_size": 1, "max_object_num": max_objects,
                   "classes": {"num": 1, "activation_thresh": [threshold],
                               "nms_thresh": [0.45]},
                   "anchors": {"num": len(STRIDES),
                               "boxes": [[ANCHOR, ANCHOR] for _ in STRIDES]}}},
    ]


VERSION = {"version_cfg_file": "1.0.0", "version_engines": ["npu:1.0.0"]}
