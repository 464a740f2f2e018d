#!/usr/bin/python3
"""Writes the model zoo's test packages: small networks with known outputs, shaped like the real
detection heads, on the NPU stand-in, each in a package whose parameter node carries the zoo's
class parameters ("/param/alg_type", classes, blobs).

usage: make_zoo_models.py OUTPUT_DIR

OUTPUT_DIR gets model.key (drawn for this build) and "<name>_3516dv500_npu.nnx" packages:
  od-visible-universal   YoloCommon over the bright-square detector (640 x 640, batch 4), with
                         its three layers also exported as detection feature layers
  od-visible-indoor      YoloCommon over the empty detector (finds nothing)
  planted                YoloCommon whose layers decode to planted boxes (centre, clipped,
                         outside, a class mapped to another type, a class mapped to -1)
  many150, many801       150 and 801 planted boxes (801: rider fusion switched on)
  recurrent              YoloMd: motion layer (planted box A) and detection layer (box B), a
                         hidden state hid_out = hid_in + 1
  recurrent_mmd          the same network as YoloMMd (one hidden state per camera)
  recurrent_mmd_plain    YoloMMd without hidden-state blobs
  recurrent_mmd_mismatch YoloMMd whose hidden-state output (1 x 1 x 8) is wider than its input
  recurrent_narrow_out   YoloMd whose hidden-state output (1 x 1 x 2) is narrower than its input
  recurrent_unpaired     YoloMd whose parameters name two hidden-state outputs for one input
  change                 YoloChange: two pictures, objectness from |current - reference| per cell
  os-cnn-md              YoloMd with one motion layer (a planted box) and a hidden state, batch 1
  json_mode              parameters in json_mode_3516dv500_npu.json beside the package
  keyfile                written under a second key, stored in keyfile_3516dv500_npu.key
  unknown_class          "/param/alg_type" names no registered class
  two_constants          two parameter nodes, the zoo's named "balg_ox"
  two_node_features      two detection nodes with their layers as features
  short_lists            two bottoms with one-entry per-layer lists (refused)
  hog                    the stand-in's built-in HOG people detector in YOLO tensors
  planted_builtin        the stand-in's built-in planted-box detector (boxes in planted_boxes.txt)
  oc_*                   classification packages under the selection tables' names: scores that are
                         a known function of the crop's mean (m, the network's normalised input),
                         see oc_packages
  clip_text, clip_image   the CLIP encoders (see clip_packages); clip_text_u8 with a byte input
  world                  YoloWorld with a text-feature input (see world_package)
  world_strict           the same without "/param/ignore_check"
  world_base             the same without "/param/classes/obj_index": classes k give types 0 + k
  detr                   Detr: four queries of constant logits and boxes (see detr_package)
  concept                ConceptDetr with a class-feature input (see concept_package)
  os_sem                 OsSem: a class map from the pixel colour (see sem_package)
  os_sem_batch2          the same with a batch of 2
  os_sem_no_class_num    the same without "/param/classes/num"
  os_sem_narrow          the same with a map of 16 rows by 8 columns
  os_sem_int16           the same whose engine gives the map in 16-bit integers
  yolo_seg, yolo_seg_wide, yolo_seg_201, yolo_seg_200, yolo_seg_wide_off, yolo_seg_short, yolo_seg_nomask
                         YoloSeg with disc prototypes (see seg_packages)
and bright_square.onnx, the bright-square network alone (for the benchmark's OpenCV peer).
"""
import json
import math
import os
import struct
import sys

import numpy as np
from onnx import TensorProto, helper, numpy_helper

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..", "..", "..")
sys.path.insert(0, os.path.join(ROOT, "plugins", "common", "nn", "tools"))
sys.path.insert(0, os.path.join(ROOT, "platform", "npu", "test"))

import detector_nets  # noqa: E402
import make_test_models as npu  # noqa: E402
import nnx_pack  # noqa: E402

SUFFIX = "_3516dv500_npu.nnx"
VERSION = {"version_cfg_file": "1.0.0", "version_engines": ["npu:1.0.0"]}
MODEL_VERSION = "V1.2.3.240101"  # 13 characters

# ---- encoding of boxes into YOLO v5 layers (smooth logistic) --------------------------------------


def logit(p):
    return math.log(p / (1.0 - p))


def encode(boxes, net, layers, classes, placed=None):
    """boxes: (cx, cy, w, h, score, cls) in network pixels; layers: (stride, anchor_w, anchor_h).
    Returns one [1, 5 + classes, G, G] array per layer; placed (a list) gets each box's (layer,
    cell index row * G + column)."""
    outs = []
    for stride, _, _ in layers:
        g = net // stride
        a = np.zeros((1, 5 + classes, g, g), np.float32)
        a[0, 4] = -20.0
        a[0, 5:] = -20.0
        outs.append(a)
    for box in boxes:
        cx, cy, w, h, score, cls = box[:6]
        only = box[6] if len(box) > 6 else None  # a layer the box must go to
        best = None
        for li, (stride, aw, ah) in enumerate(layers):
            if only is not None and li != only:
                continue
            g = net // stride
            c = min(int(cx // stride), g - 1)
            r = min(int(cy // stride), g - 1)
            sx = ((cx / stride - c - 0.5) / 2.0) + 0.5
            sy = ((cy / stride - r - 0.5) / 2.0) + 0.5
            sw, sh = math.sqrt(w / aw) / 2.0, math.sqrt(h / ah) / 2.0
            if not all(0.01 < v < 0.99 for v in (sx, sy, sw, sh)):
                continue
            cost = abs(math.log(w / aw)) + abs(math.log(h / ah))
            if best is None or cost < best[0]:
                best = (cost, li, c, r, sx, sy, sw, sh)
        if best is None:
            raise ValueError("box %r fits no layer" % ((cx, cy, w, h),))
        _, li, c, r, sx, sy, sw, sh = best
        if placed is not None:
            placed.append((li, r * (net // layers[li][0]) + c))
        a = outs[li]
        a[0, 0:5, r, c] = [logit(sx), logit(sy), logit(sw), logit(sh), logit(score)]
        a[0, 5 + cls, r, c] = 20.0
    return outs


# ---- networks ---------------------------------------------------------------------------------


class Net:
    def __init__(self):
        self.nodes, self.inits, self.n = [], [], 0

    def name(self, p):
        self.n += 1
        return "%s_%d" % (p, self.n)

    def const(self, a):
        n = self.name("c")
        self.inits.append(numpy_helper.from_array(np.asarray(a, np.float32), n))
        return n

    def const64(self, a):
        n = self.name("c")
        self.inits.append(numpy_helper.from_array(np.asarray(a, np.int64), n))
        return n

    def op(self, kind, inputs, out=None, **attrs):
        out = out or self.name(kind.lower())
        self.nodes.append(helper.make_node(kind, inputs, [out], **attrs))
        return out

    def ones(self, x):
        """[N, 1, 1, 1] ones that follow the batch of x."""
        gap = self.op("GlobalAveragePool", [x])
        return self.op("Conv", [gap, self.const(np.zeros((1, 3, 1, 1))), self.const(np.ones((1,)))],
                       kernel_shape=[1, 1])

    def pattern(self, ones, a, out):
        """[N, C, H, W] copies of the constant a ([1, C, H, W]): a transposed convolution of the
        ones by a (OpenCV's DNN broadcasts no batch over an added constant)."""
        _, c, h, w = a.shape
        return self.op("ConvTranspose", [ones, self.const(a.reshape(1, c, h, w))], out=out, kernel_shape=[h, w])


def image_info(name, net, channels=3):
    return helper.make_tensor_value_info(name, TensorProto.FLOAT, ["N", channels, net, net])


def planted_net(net, layers, boxes, classes, names, hidden=False, hid_out_width=4):
    """Layers that hold the encoded boxes whatever the picture (a constant added to zeros of the
    input's batch); with hidden, hid_out = hid_in + 1 (repeated to hid_out_width, 4 or 8)."""
    b = Net()
    outs = []
    ones = b.ones("images")
    for (stride, _, _), const, name in zip(layers, encode(boxes, net, layers, classes), names):
        b.pattern(ones, const, name)
        outs.append(helper.make_tensor_value_info(name, TensorProto.FLOAT, ["N", 5 + classes, net // stride,
                                                                            net // stride]))
    inputs = [image_info("images", net)]
    if hidden:
        if hid_out_width == 4:
            b.op("Add", ["hid_in", b.const(1.0)], out="hid_out")
        elif hid_out_width < 4:
            plus = b.op("Add", ["hid_in", b.const(1.0)])
            b.op("Slice", [plus, b.const64([0]), b.const64([hid_out_width]), b.const64([3])], out="hid_out")
        else:
            plus = b.op("Add", ["hid_in", b.const(1.0)])
            b.op("Concat", [plus, plus], out="hid_out", axis=3)
        inputs.append(helper.make_tensor_value_info("hid_in", TensorProto.FLOAT, ["N", 1, 1, 4]))
        outs.append(helper.make_tensor_value_info("hid_out", TensorProto.FLOAT,
                                                  ["N", 1, 1, hid_out_width]))
    return npu.onnx_bytes(b.nodes, inputs, outs, b.inits)


def change_net(net, stride):
    """One layer: every cell a box of the cell's size, its objectness 40 x mean |current - reference|
    - 20 over the cell (the inputs are (x - 160) / 48)."""
    b = Net()
    diff = b.op("Abs", [b.op("Sub", ["images", "refs"])])
    mean = b.op("Conv", [diff, b.const(np.full((1, 3, 1, 1), 1.0 / 3.0))], kernel_shape=[1, 1])
    cell = b.op("AveragePool", [mean], kernel_shape=[stride, stride], strides=[stride, stride])
    zero = b.op("Mul", [cell, b.const(0.0)])
    obj = b.op("Add", [b.op("Mul", [cell, b.const(40.0)]), b.const(-20.0)])
    cls = b.op("Add", [zero, b.const(20.0)])
    b.op("Concat", [zero, zero, zero, zero, obj, cls], out="out", axis=1)
    g = net // stride
    return npu.onnx_bytes(b.nodes, [image_info("images", net), image_info("refs", net)],
                          [helper.make_tensor_value_info("out", TensorProto.FLOAT, ["N", 6, g, g])], b.inits)


def with_features(onnx_bytes, layers=None):
    """A detector network of detector_nets (or with the given layers) with each layer also given
    out under the name "feat_<layer>"."""
    import onnx
    model = onnx.load_from_string(onnx_bytes)
    g = model.graph
    for name in layers or detector_nets.layer_names():
        g.node.append(helper.make_node("Identity", [name], ["feat_" + name]))
        out = [o for o in g.output if o.name == name][0]
        dims = [d.dim_param or d.dim_value for d in out.type.tensor_type.shape.dim]
        g.output.append(helper.make_tensor_value_info("feat_" + name, TensorProto.FLOAT, dims))
    onnx.checker.check_model(model)
    return model.SerializeToString()


# ---- containers -------------------------------------------------------------------------------


def image_blob(name, net, mean=160, scale=1 / 48.0):
    return npu.blob(name, 0, npu.IMAGE, npu.UINT8, npu.NCHW, 1, (1, 3, net, net), net,
                    mean=(mean,) * 3, scale=(scale,) * 3)


def layer_blob(name, channels, g):
    return npu.blob(name, 1, npu.FEATURE, npu.FLOAT, npu.NCHW, 0, (1, channels, g, g), 4 * g)


def hid_blobs(out_width=4):
    return (npu.blob("hid_in", 0, npu.FEATURE, npu.FLOAT, npu.NCHW, 260, (1, 1, 1, 4), 16),
            npu.blob("hid_out", 1, npu.FEATURE, npu.FLOAT, npu.NCHW, 0, (1, 1, 1, out_width),
                     4 * out_width))


def container(net_bytes, inputs, outputs, batches):
    return npu.container(list(inputs) + npu.common_inputs() + list(outputs), net_bytes, batches=batches)


# The stand-in's built-in detector record (platform/npu/svp_acl_model.h).
def builtin(detector, layers, classes, class_index=0, boxes=(), score_floor=0.3, hit_threshold=0.0,
            hog_cell=0, scale_step=0.0, score_gain=0.0, score_center=0.0, confirm_weight=0.0,
            support_weight=0.0):
    anchors_per_layer = [1] * len(layers) + [0] * (8 - len(layers))
    anchors = []
    for li in range(8):
        for ai in range(8):
            if li < len(layers) and ai == 0:
                anchors += [float(layers[li][1]), float(layers[li][2])]
            else:
                anchors += [0.0, 0.0]
    rec = struct.pack("<8s32sIIIII8I128fffIIfffff", b"KVNPUDET", detector.encode(), 7, 1, classes,
                      class_index, len(layers), *anchors_per_layer, *anchors, score_floor,
                      hit_threshold, len(boxes), hog_cell, scale_step, score_gain, score_center,
                      confirm_weight, support_weight)
    for cx, cy, w, h, score, cls in boxes:
        rec += struct.pack("<5fi", cx, cy, w, h, score, cls)
    return rec


# ---- packages ---------------------------------------------------------------------------------


def zoo_params(alg, bottoms, classes, obj_type, sub_type, **extra):
    p = {"alg_type": alg, "version": MODEL_VERSION, "description": "kestravo test model " + alg,
         "bottom": bottoms, "top": bottoms,
         "classes": {"num": classes, "obj_type": obj_type, "sub_type": sub_type}}
    p.update(extra)
    return p


def preproc(name, bottom, top, net, fixed=0):
    return {"type": "Preproc", "name": name, "bottom": [bottom], "top": [top],
            "param": {"resize_mode": "billier", "fixed_scale": fixed, "fill_color": [128, 128, 128],
                      "csc_mode": "default", "color_space": "nv12", "resize_width": net,
                      "resize_height": net}}


def inference(bottoms, tops, batch):
    node = {"type": "Inference", "name": "net", "bottom": bottoms, "top": tops,
            "param": {"cnn_engine": "npu", "batchsize": batch,
                      "map_input_name": ["%s:%s" % (n, n) for n in bottoms],
                      "map_output_name": ["%s:%s" % (n, n) for n in tops]}}
    if "hid_in" in bottoms:
        # The hidden state is the engine's whole input, not one sample per picture.
        node["param"]["bottom_no_check"] = ["hid_in:1"]
    return node


def yolo(name, bottoms, layers, classes, max_objects=16, threshold=0.5):
    return {"type": "Yolo", "name": name, "bottom": bottoms, "top": [name],
            "param": {"yolo_type": "v5", "activate_type": "smooth_logistic", "nms": 0.45,
                      "multi_objects": 0, "batch_group_size": 1, "max_object_num": max_objects,
                      "classes": {"num": classes, "activation_thresh": [threshold] * classes,
                                  "nms_thresh": [0.45] * classes},
                      "anchors": {"num": len(layers), "boxes": [[aw, ah] for _, aw, ah in layers]}}}


def nodes(alg_name, params, body, constants="param_cfg", extra_constants=()):
    out = [{"type": "ToolConfig", "name": "tool", "param": {"alg_name": alg_name, "alg_version": "1.0.0"}}]
    # Further parameter nodes come first: the zoo's own node is found by its name, not its place.
    out += list(extra_constants)
    if params is not None:
        out.append({"type": "Constants", "name": constants, "param": params})
    return out + body


def write_package(path, key, node_list, cnn):
    sections = [nnx_pack.version_config(json.dumps(VERSION)),
                nnx_pack.net_config(json.dumps(node_list, indent=1)), nnx_pack.cnn("net", cnn)]
    with open(path, "wb") as f:
        f.write(nnx_pack.build_package(key, sections))


def planted_parts(name, net, layers, boxes, classes, params, batch=4, max_objects=16, hidden=False,
                  body_nodes=None, constants="param_cfg", extra_constants=(), hid_out_width=4):
    """The node list and container of a package whose layers hold planted boxes whatever the
    picture (with hidden, a hidden state hid_out = hid_in + 1)."""
    names = ["l%d" % s for s, _, _ in layers]
    net_bytes = planted_net(net, layers, boxes, classes, names, hidden, hid_out_width)
    ins = [image_blob("images", net)]
    outs = [layer_blob(n, 5 + classes, net // s) for n, (s, _, _) in zip(names, layers)]
    tops = list(names)
    inf_bottoms = ["images"]
    if hidden:
        hi, ho = hid_blobs(hid_out_width)
        ins.append(hi)
        outs.append(ho)
        tops.append("hid_out")
        inf_bottoms.append("hid_in")
    body = [preproc("pre", "data", "images", net), inference(inf_bottoms, tops, batch)]
    body += body_nodes(names) if body_nodes else [yolo("dets", names, layers, classes, max_objects)]
    return (nodes(name, params, body, constants, extra_constants),
            container(net_bytes, ins, outs, (batch,) if batch == 1 else tuple(range(1, batch + 1))))


PLANT_NET = 64
PLANT_LAYERS = [(8, 4, 4), (16, 12, 12), (32, 32, 32)]
MANY_NET = 640
MANY_LAYERS = [(8, 16, 16), (16, 64, 64), (32, 128, 128)]


def planted_boxes():
    n = PLANT_NET
    return [(0.5 * n, 0.5 * n, 0.2 * n, 0.4 * n, 0.9, 0),   # centre
            (0.95 * n, 0.2 * n, 0.2 * n, 0.2 * n, 0.9, 0),  # clipped at the right edge
            (1.02 * n, 0.8 * n, 0.02 * n, 0.1 * n, 0.9, 0),  # beyond the right edge
            (0.15 * n, 0.8 * n, 0.1 * n, 0.2 * n, 0.9, 1),  # class 1 -> type 2, sub type 5
            (0.8 * n, 0.8 * n, 0.1 * n, 0.2 * n, 0.9, 2),   # class 2 -> type -1 (dropped)
            (0.15 * n, 0.2 * n, 0.1 * n, 0.1 * n, 0.9, 3)]  # class 3 (non-motor) -> person


def grid_boxes(count, size, spacing, net):
    per_row = net // spacing
    return [((i % per_row) * spacing + spacing / 2.0, (i // per_row) * spacing + spacing / 2.0, size,
             size, 0.9, 0) for i in range(count)]


# ---- classification -------------------------------------------------------------------------

OC_NET = 16


def oc_mean(b):
    """[N, 1, 1, 1]: m, the mean of the crop's normalised channels."""
    gap = b.op("GlobalAveragePool", ["images"])
    return b.op("Conv", [gap, b.const(np.full((1, 3, 1, 1), 1.0 / 3.0)), b.const(np.zeros((1,)))],
                kernel_shape=[1, 1])


def oc_head(b, m, weights, biases, out):
    """[N, C, 1, 1] scores w_c * m + b_c."""
    w = np.asarray(weights, np.float32).reshape(-1, 1, 1, 1)
    return b.op("Conv", [m, b.const(w), b.const(np.asarray(biases, np.float32))], out=out, kernel_shape=[1, 1])


def oc_picture_package(path, key, name, params, heads, batch=4, hidden=False):
    """heads: (blob, weights, biases) over m; with hidden, hid_out = hid_in + 1 and a head "cls"
    [hid - 0.5, 0] (batch 1) instead."""
    b = Net()
    m = oc_mean(b)
    outs, blobs, tops = [], [], []
    for blob, w, bias in heads:
        oc_head(b, m, w, bias, blob)
        outs.append(helper.make_tensor_value_info(blob, TensorProto.FLOAT, ["N", len(w), 1, 1]))
        blobs.append(npu.blob(blob, 1, npu.FEATURE, npu.FLOAT, npu.NCHW, 0, (1, len(w), 1, 1), 4))
        tops.append(blob)
    inputs = [image_info("images", OC_NET)]
    ins = [image_blob("images", OC_NET)]
    inf_bottoms = ["images"]
    if hidden:
        b.op("Add", ["hid_in", b.const(1.0)], out="hid_out")
        h = b.op("Conv", ["hid_in", b.const(np.full((1, 1, 1, 4), 0.25)), b.const(np.array([-0.5]))],
                 kernel_shape=[1, 4])
        zero = b.op("Mul", [m, b.const(0.0)])
        b.op("Concat", [b.op("Add", [h, zero]), zero], out="cls", axis=1)
        outs.append(helper.make_tensor_value_info("cls", TensorProto.FLOAT, ["N", 2, 1, 1]))
        blobs.append(npu.blob("cls", 1, npu.FEATURE, npu.FLOAT, npu.NCHW, 0, (1, 2, 1, 1), 4))
        tops.append("cls")
        inputs.append(helper.make_tensor_value_info("hid_in", TensorProto.FLOAT, ["N", 1, 1, 4]))
        outs.append(helper.make_tensor_value_info("hid_out", TensorProto.FLOAT, ["N", 1, 1, 4]))
        hi, ho = hid_blobs()
        ins.append(hi)
        blobs.append(ho)
        tops.append("hid_out")
        inf_bottoms.append("hid_in")
    net_bytes = npu.onnx_bytes(b.nodes, inputs, outs, b.inits)
    body = [preproc("pre", "data", "images", OC_NET), inference(inf_bottoms, tops, batch)]
    cnn = container(net_bytes, ins, blobs, (batch,) if batch == 1 else tuple(range(1, batch + 1)))
    write_package(path, key, nodes(name, params, body), cnn)


def oc_spatial_feature_package(path, key, name, params):
    """OcFeature with one bottom "feat" [N, 2, 3, 5] whose value (c, r, x) is 100 c + 10 r + x,
    rows padded to 8 floats."""
    b = Net()
    # Zeros of the bottom's shape from the 16 x 16 picture, then the values added.
    zero = b.op("Conv", ["images", b.const(np.zeros((2, 3, 14, 12), np.float32)), b.const(np.zeros((2,), np.float32))],
                kernel_shape=[14, 12])
    values = np.array([[[[100 * c + 10 * r + x for x in range(5)] for r in range(3)] for c in range(2)]],
                      np.float32)
    b.op("Add", [zero, b.const(values)], out="feat")
    outs = [helper.make_tensor_value_info("feat", TensorProto.FLOAT, ["N", 2, 3, 5])]
    blobs = [npu.blob("feat", 1, npu.FEATURE, npu.FLOAT, npu.NCHW, 0, (1, 2, 3, 5), 32)]
    net_bytes = npu.onnx_bytes(b.nodes, [image_info("images", OC_NET)], outs, b.inits)
    body = [preproc("pre", "data", "images", OC_NET), inference(["images"], ["feat"], 4)]
    cnn = container(net_bytes, [image_blob("images", OC_NET)], blobs, (1, 2, 3, 4))
    write_package(path, key, nodes(name, params, body), cnn)


def oc_padded_feature_package(path, key, name, params):
    """OcFeature with one bottom "feat" [N, 4, 1, 1] = [0, 10, 20, 30] whose rows of one value
    are padded to 4 floats."""
    b = Net()
    oc_head(b, oc_mean(b), [0, 0, 0, 0], [0, 10, 20, 30], "feat")
    outs = [helper.make_tensor_value_info("feat", TensorProto.FLOAT, ["N", 4, 1, 1])]
    blobs = [npu.blob("feat", 1, npu.FEATURE, npu.FLOAT, npu.NCHW, 0, (1, 4, 1, 1), 16)]
    net_bytes = npu.onnx_bytes(b.nodes, [image_info("images", OC_NET)], outs, b.inits)
    body = [preproc("pre", "data", "images", OC_NET), inference(["images"], ["feat"], 4)]
    cnn = container(net_bytes, [image_blob("images", OC_NET)], blobs, (1, 2, 3, 4))
    write_package(path, key, nodes(name, params, body), cnn)


def oc_feature_input_package(path, key, name, params, width=4):
    """OcFeaCls: the scores are the given feature vector ([1, 1, 1, width])."""
    b = Net()
    b.op("Add", ["feat", b.const(0.0)], out="cls")
    inputs = [helper.make_tensor_value_info("feat", TensorProto.FLOAT, [1, 1, 1, width])]
    outs = [helper.make_tensor_value_info("cls", TensorProto.FLOAT, [1, 1, 1, width])]
    net_bytes = npu.onnx_bytes(b.nodes, inputs, outs, b.inits)
    node = inference(["feat"], ["cls"], 1)
    node["param"]["bottom_no_check"] = ["feat:1"]
    cnn = container(net_bytes, [npu.blob("feat", 0, npu.FEATURE, npu.FLOAT, npu.NCHW, 260, (1, 1, 1, width), 4 * width)],
                    [npu.blob("cls", 1, npu.FEATURE, npu.FLOAT, npu.NCHW, 0, (1, 1, 1, width), 4 * width)], (1,))
    write_package(path, key, nodes(name, params, [node]), cnn)


# The person re-identification feature: value c is FEAT_W[c] * m + FEAT_B[c].
FEAT_W = [((c % 7) - 3) / 3.0 for c in range(128)]
FEAT_B = [((c * 5) % 11) / 10.0 for c in range(128)]


def oc_packages(out, key):
    """The classification packages (m is the crop's mean after (x - 160) / 48; bright 255 gives
    about 1.98, grey 128 about -0.67):
      oc_normal_visible   OcCommon, groups "cls_a" [m, -m] (types 1, 2, sub types 0, 9) and "cls_b" [0, m, -m]
                          (types 10, 11, 12, sub types 5, 6, 7), attribute types 64 and 65
      oc_indoor_visible   OcCommon, one group of constant scores [1, 1, 3, 0.5, 3] (a tie between
                          classes 2 and 4) with business_resverd 1
      oc_normal_thermal   OCRNN (batch 1): hidden state +1 per run, "cls" = [hid - 0.5, 0]
      oc_machineshop_visible  OcFeaCls over a 4-value feature vector (types 1..4)
      oc_attr_ped         OcAttr: "ped_a" [m, -m, 0] (type 64), "ped_b" [-m, m, 0, 0.5] (65), oc_type 7
      oc_attr_ped_one     OcAttr: "ped_a" only
      oc_attr_ped_wide    OcAttr: groups of 20, 20 and 2 classes
      oc_attr_ped_six     OcAttr: six groups of 2 classes
      oc_attr_preid       OcFeature: "feat" of 128 values FEAT_W * m + FEAT_B
      oc_attr_vcc         OcAttr: "vcc_a" [m, -m] (type 128)
      oc_attr_vcc_v2      oc_attr_vcc with the version text "V1.2.3.250202"
      oc_attr_vreid       OcFeature as oc_attr_preid
      oc_wupin_visible    OcFeature of 512 values: FEAT_W and FEAT_B repeated four times
      oc_wide             OcCommon with a 33-class bottom (refused at Create)
      oc_short_types      OcCommon whose type lists are shorter than its classes (refused)
      oc_short_groups     OcCommon with two bottoms and one pre_class_num entry (refused)
      oc_short_attr       the same with one attr_type entry (refused)
      oc_attr_full        OcAttr with one bottom of 32 classes (a full group record), class 31 best
      oc_spatial_feature  OcFeature over a [N, 2, 3, 5] bottom with padded rows
      oc_padded_feature   OcFeature over a [N, 4, 1, 1] bottom [0, 10, 20, 30], rows padded to 4 floats
      oc_indoor_infrared  as oc_indoor_visible with business_resverd 2 (no exchange)
      oc_pad_visible      OcCommon as oc_indoor_visible's group, its regions enlarged (pad_mode 1,
                          width x 2, height x 1.5)"""
    p = lambda name: os.path.join(out, name + SUFFIX)  # noqa: E731

    def params(alg, bottoms, obj_type, sub_type, **extra):
        q = zoo_params(alg, bottoms, len(obj_type), obj_type, sub_type, pad_mode=0, output_mode=0, softmax=0,
                       business_resverd=0)
        q.update(extra)
        return q

    oc_picture_package(p("oc_normal_visible"), key, "oc_normal_visible",
                       params("OcCommon", ["cls_a", "cls_b"], [1, 2, 10, 11, 12], [0, 9, 5, 6, 7],
                              pre_class_num=[0, 2], attr_type=[64, 65]),
                       [("cls_a", [1, -1], [0, 0]), ("cls_b", [0, 1, -1], [0, 0, 0])])
    oc_picture_package(p("oc_indoor_visible"), key, "oc_indoor_visible",
                       params("OcCommon", ["cls"], [1, 2, 3, 4, 5], [10, 20, 30, 40, 50], business_resverd=1),
                       [("cls", [0, 0, 0, 0, 0], [1, 1, 3, 0.5, 3])])
    oc_picture_package(p("oc_indoor_infrared"), key, "oc_indoor_infrared",
                       params("OcCommon", ["cls"], [1, 2, 3, 4, 5], [10, 20, 30, 40, 50], business_resverd=2),
                       [("cls", [0, 0, 0, 0, 0], [1, 1, 3, 0.5, 3])])
    oc_picture_package(p("oc_normal_thermal"), key, "oc_normal_thermal",
                       params("OCRNN", ["cls"], [1, 2], [0, 0], hid_in=["hid_in"], hid_out=["hid_out"]),
                       [], batch=1, hidden=True)
    oc_feature_input_package(p("oc_machineshop_visible"), key, "oc_machineshop_visible",
                             params("OcFeaCls", ["cls"], [1, 2, 3, 4], [0, 0, 0, 0]))
    oc_picture_package(p("oc_attr_ped"), key, "oc_attr_ped",
                       params("OcAttr", ["ped_a", "ped_b"], [0, 1, 2, 0, 1, 2, 3], [0] * 7, pre_class_num=[0, 3],
                              attr_type=[64, 65], oc_type=7),
                       [("ped_a", [1, -1, 0], [0, 0, 0]), ("ped_b", [-1, 1, 0, 0], [0, 0, 0, 0.5])])
    oc_picture_package(p("oc_attr_ped_one"), key, "oc_attr_ped_one",
                       params("OcAttr", ["ped_a"], [0, 1, 2], [0] * 3, pre_class_num=[0], attr_type=[64], oc_type=7),
                       [("ped_a", [1, -1, 0], [0, 0, 0])])
    # Person classifiers whose groups do not all fit the retrieval record: three groups of 20, 20
    # and 2 classes (90 values for a room of 88), and six groups of 2 classes (a room of 5).
    wide = [20, 20, 2]
    oc_picture_package(p("oc_attr_ped_wide"), key, "oc_attr_ped_wide",
                       params("OcAttr", ["g0", "g1", "g2"], list(range(42)), [0] * 42, pre_class_num=[0, 20, 40],
                              attr_type=[64, 65, 66], oc_type=7),
                       [("g%d" % i, [1] + [0] * (k - 1), [0] * k) for i, k in enumerate(wide)])
    oc_picture_package(p("oc_attr_ped_six"), key, "oc_attr_ped_six",
                       params("OcAttr", ["g%d" % i for i in range(6)], list(range(12)), [0] * 12,
                              pre_class_num=[0, 2, 4, 6, 8, 10], attr_type=list(range(64, 70)), oc_type=7),
                       [("g%d" % i, [1, -1], [0, 0]) for i in range(6)])
    for name in ("oc_attr_preid", "oc_attr_vreid"):
        oc_picture_package(p(name), key, name, params("OcFeature", ["feat"], [0], [0]),
                           [("feat", FEAT_W, FEAT_B)])
    oc_picture_package(p("oc_wupin_visible"), key, "oc_wupin_visible", params("OcFeature", ["feat"], [0], [0]),
                       [("feat", FEAT_W * 4, FEAT_B * 4)])
    oc_picture_package(p("oc_attr_vcc"), key, "oc_attr_vcc",
                       params("OcAttr", ["vcc_a"], [0, 1], [0, 0], pre_class_num=[0], attr_type=[128]),
                       [("vcc_a", [1, -1], [0, 0])])
    oc_picture_package(p("oc_attr_vcc_v2"), key, "oc_attr_vcc_v2",
                       params("OcAttr", ["vcc_a"], [0, 1], [0, 0], pre_class_num=[0], attr_type=[128],
                              version="V1.2.3.250202"),
                       [("vcc_a", [1, -1], [0, 0])])
    oc_picture_package(p("oc_wide"), key, "oc_wide", params("OcCommon", ["cls"], list(range(33)), [0] * 33),
                       [("cls", [0] * 33, [0] * 33)])
    oc_picture_package(p("oc_short_types"), key, "oc_short_types", params("OcCommon", ["cls"], [1], [0]),
                       [("cls", [1, -1], [0, 0])])
    for name, pre, attr in (("oc_short_groups", [0], [64, 65]), ("oc_short_attr", [0, 2], [64])):
        oc_picture_package(p(name), key, name,
                           params("OcCommon", ["cls_a", "cls_b"], [1, 2, 10, 11, 12], [0, 9, 5, 6, 7],
                                  pre_class_num=pre, attr_type=attr),
                           [("cls_a", [1, -1], [0, 0]), ("cls_b", [0, 1, -1], [0, 0, 0])])
    oc_picture_package(p("oc_attr_full"), key, "oc_attr_full",
                       params("OcAttr", ["full"], list(range(100, 132)), list(range(32)), pre_class_num=[0],
                              attr_type=[66]),
                       [("full", [0] * 32, [0] * 31 + [1])])
    oc_spatial_feature_package(p("oc_spatial_feature"), key, "oc_spatial_feature",
                               params("OcFeature", ["feat"], [0], [0]))
    oc_padded_feature_package(p("oc_padded_feature"), key, "oc_padded_feature",
                              params("OcFeature", ["feat"], [0], [0]))
    pad = params("OcCommon", ["cls"], [1, 2, 3, 4, 5], [10, 20, 30, 40, 50])
    pad.update(pad_mode=1, pad_w_scale=2.0, pad_h_scale=1.5)
    oc_picture_package(p("oc_pad_visible"), key, "oc_pad_visible", pad,
                       [("cls", [0, 0, 0, 0, 0], [1, 1, 3, 0.5, 3])])


def clip_packages(out, key):
    """clip_text: ClipText over a 512-id text input (batch 2): "emb" = its first four ids;
    clip_image: ClipImage: "emb" [m, 2m, -m, 1] of the region's mean."""
    p = lambda name: os.path.join(out, name + SUFFIX)  # noqa: E731
    b = Net()
    w = np.zeros((4, 1, 1, 512), np.float32)
    for k in range(4):
        w[k, 0, 0, k] = 1.0
    b.op("Conv", ["text", b.const(w), b.const(np.zeros((4,)))], out="emb", kernel_shape=[1, 512])
    net_bytes = npu.onnx_bytes(b.nodes, [helper.make_tensor_value_info("text", TensorProto.FLOAT, ["N", 1, 1, 512])],
                               [helper.make_tensor_value_info("emb", TensorProto.FLOAT, ["N", 4, 1, 1])], b.inits)
    cnn = container(net_bytes, [npu.blob("text", 0, npu.FEATURE, npu.FLOAT, npu.NCHW, 260, (1, 1, 1, 512), 2048)],
                    [npu.blob("emb", 1, npu.FEATURE, npu.FLOAT, npu.NCHW, 0, (1, 4, 1, 1), 4)], (1, 2))
    params = zoo_params("ClipText", ["emb"], 0, [], [])
    write_package(p("clip_text"), key, nodes("clip_text", params, [inference(["text"], ["emb"], 2)]), cnn)
    # The same network whose engine takes its text input as bytes: not an id input.
    cnn = container(net_bytes, [npu.blob("text", 0, npu.FEATURE, npu.UINT8, npu.NCHW, 260, (1, 1, 1, 512), 512)],
                    [npu.blob("emb", 1, npu.FEATURE, npu.FLOAT, npu.NCHW, 0, (1, 4, 1, 1), 4)], (1, 2))
    write_package(p("clip_text_u8"), key, nodes("clip_text_u8", params, [inference(["text"], ["emb"], 2)]), cnn)
    # The image embedding as a map of 2 channels of 1 x 2 whose rows the engine pads to 16 bytes:
    # channel 0 [m, 2m], channel 1 [-m, 1].
    b = Net()
    m = oc_mean(b)
    left = oc_head(b, m, [1, -1], [0, 0], b.name("left"))
    right = oc_head(b, m, [2, 0], [0, 1], b.name("right"))
    b.op("Concat", [left, right], out="emb", axis=3)
    net_bytes = npu.onnx_bytes(b.nodes, [image_info("images", OC_NET)],
                               [helper.make_tensor_value_info("emb", TensorProto.FLOAT, ["N", 2, 1, 2])], b.inits)
    body = [preproc("pre", "data", "images", OC_NET), inference(["images"], ["emb"], 4)]
    cnn = container(net_bytes, [image_blob("images", OC_NET)],
                    [npu.blob("emb", 1, npu.FEATURE, npu.FLOAT, npu.NCHW, 0, (1, 2, 1, 2), 16)], (1, 2, 3, 4))
    write_package(p("clip_image"), key, nodes("clip_image", zoo_params("ClipImage", ["emb"], 0, [], []), body), cnn)


def world_package(out, key, name="world", ignore_check=1, obj_index=True):
    """world: YoloWorld over one planted layer (stride 16 of 64) plus its text-feature input "txt"
    [1, 10, 4, 4] (added to the layer); classes 0, 2 and 4 planted, obj_index [4, 0].
    world_strict: the same without "/param/ignore_check" (its two types do not match five classes);
    world_base: the same without "/param/classes/obj_index" and "/param/class_base"."""
    n, layer = PLANT_NET, (16, 12, 12)
    boxes = [(0.25 * n, 0.25 * n, 0.2 * n, 0.2 * n, 0.9, 4), (0.75 * n, 0.75 * n, 0.2 * n, 0.2 * n, 0.9, 0),
             (0.25 * n, 0.75 * n, 0.2 * n, 0.2 * n, 0.9, 2)]
    g = n // layer[0]
    b = Net()
    ones = b.ones("images")
    b.pattern(ones, encode(boxes, n, [layer], 5)[0], "pl")
    b.op("Add", ["pl", "txt"], out="l16")
    net_bytes = npu.onnx_bytes(b.nodes, [image_info("images", n), helper.make_tensor_value_info("txt", TensorProto.FLOAT, [1, 10, g, g])],
                               [helper.make_tensor_value_info("l16", TensorProto.FLOAT, ["N", 10, g, g])], b.inits)
    inf = inference(["images", "txt"], ["l16"], 1)
    inf["param"]["bottom_no_check"] = ["txt:1"]
    body = [preproc("pre", "data", "images", n), inf, yolo("dets", ["l16"], [layer], 5)]
    params = zoo_params("YoloWorld", ["dets"], 5, [1, 2], [0, 7], **({"ignore_check": 1} if ignore_check else {}))
    if obj_index:
        params["classes"]["obj_index"] = [4, 0]
    cnn = container(net_bytes, [image_blob("images", n), npu.blob("txt", 0, npu.FEATURE, npu.FLOAT, npu.NCHW, 260, (1, 10, g, g), 4 * g)],
                    [layer_blob("l16", 10, g)], (1,))
    write_package(os.path.join(out, name + SUFFIX), key, nodes(name, params, body), cnn)


def detr_package(out, key):
    """detr: Detr with constant outputs "logits" [N, 1, 4, 3] and "boxes" [N, 1, 4, 4] (64 x 64):
    query 0 class 1 (p 0.88) at (0.25, 0.25, 0.2, 0.2); query 1 class 2 (p 0.73) nearly on it;
    query 2 class 0 (p 0.95) at (0.75, 0.75, 0.6, 0.6), past the input; query 3 below threshold."""
    n, q, c = PLANT_NET, 4, 3
    logits = np.full((1, 1, q, c), -5.0, np.float32)
    logits[0, 0, 0, 1] = 2.0
    logits[0, 0, 1, 2] = 1.0
    logits[0, 0, 2, 0] = 3.0
    boxes = np.array([[0.25, 0.25, 0.2, 0.2], [0.26, 0.25, 0.2, 0.2], [0.75, 0.75, 0.6, 0.6], [0.5, 0.5, 0.1, 0.1]],
                     np.float32).reshape(1, 1, q, 4)
    b = Net()
    ones = b.ones("images")
    b.pattern(ones, logits, "logits")
    b.pattern(ones, boxes, "boxes")
    net_bytes = npu.onnx_bytes(b.nodes, [image_info("images", n)],
                               [helper.make_tensor_value_info("logits", TensorProto.FLOAT, ["N", 1, q, c]),
                                helper.make_tensor_value_info("boxes", TensorProto.FLOAT, ["N", 1, q, 4])], b.inits)
    body = [preproc("pre", "data", "images", n), inference(["images"], ["logits", "boxes"], 1)]
    params = zoo_params("Detr", ["logits", "boxes"], c, [5, 6, 7], [0, 1, 2])
    params["classes"]["activation_thresh"] = [0.5]
    params["classes"]["nms_thresh"] = [0.5]
    cnn = container(net_bytes, [image_blob("images", n)],
                    [npu.blob("logits", 1, npu.FEATURE, npu.FLOAT, npu.NCHW, 0, (1, 1, q, c), 4 * c),
                     npu.blob("boxes", 1, npu.FEATURE, npu.FLOAT, npu.NCHW, 0, (1, 1, q, 4), 16)], (1,))
    write_package(os.path.join(out, "detr" + SUFFIX), key, nodes("detr", params, body), cnn)


def concept_package(out, key):
    """concept: ConceptDetr (64 x 64) with the class-feature input "feat" [1, 1, 8, 2]; "logits"
    [N, 1, 2, 8] = L + feat transposed (query q, column k: L[q, k] + feat[k, q]), L -5 except
    L[0, 5] = 10; boxes query 0 (0.25, 0.25, 0.2, 0.2), query 1 (0.5, 0.5, 1, 1) scaled by 0.5 + feat[0, 1]."""
    n, q, c, d = PLANT_NET, 2, 8, 2
    base = np.full((1, 1, q, c), -5.0, np.float32)
    base[0, 0, 0, 5] = 10.0
    boxes = np.array([[0.25, 0.25, 0.2, 0.2], [0.5, 0.5, 1.0, 1.0]], np.float32).reshape(1, 1, q, 4)
    b = Net()
    ones = b.ones("images")
    b.pattern(ones, base, "base")
    b.op("Transpose", ["feat"], out="featT", perm=[0, 1, 3, 2])
    b.op("Add", ["base", "featT"], out="logits")
    b.pattern(ones, boxes, "boxes")
    net_bytes = npu.onnx_bytes(b.nodes, [image_info("images", n), helper.make_tensor_value_info("feat", TensorProto.FLOAT, [1, 1, c, d])],
                               [helper.make_tensor_value_info("logits", TensorProto.FLOAT, ["N", 1, q, c]),
                                helper.make_tensor_value_info("boxes", TensorProto.FLOAT, ["N", 1, q, 4])], b.inits)
    inf = inference(["images", "feat"], ["logits", "boxes"], 1)
    inf["param"]["bottom_no_check"] = ["feat:1"]
    body = [preproc("pre", "data", "images", n), inf]
    params = zoo_params("ConceptDetr", ["logits", "boxes"], c, [], [], ignore_check=1)
    params["classes"]["activation_thresh"] = [0.5]
    params["classes"]["nms_thresh"] = [0.5]
    cnn = container(net_bytes, [image_blob("images", n), npu.blob("feat", 0, npu.FEATURE, npu.FLOAT, npu.NCHW, 260, (1, 1, c, d), 4 * d)],
                    [npu.blob("logits", 1, npu.FEATURE, npu.FLOAT, npu.NCHW, 0, (1, 1, q, c), 4 * c),
                     npu.blob("boxes", 1, npu.FEATURE, npu.FLOAT, npu.NCHW, 0, (1, 1, q, 4), 16)], (1,))
    write_package(os.path.join(out, "concept" + SUFFIX), key, nodes("concept", params, body), cnn)


def sem_package(out, key, name="os_sem", batch=1, class_num=True, width=16, int16=False):
    """os_sem: OsSem, a class map [N, 3, 16, 16] from the pixel colour: class 0 bright, 1 dark, 2 never
    (os_sem_batch2: the same with a batch of 2; os_sem_no_class_num: without the class count;
    os_sem_narrow: a map of 16 rows by 8 columns, every second column; os_sem_int16: the map in
    16-bit integers)."""
    b = Net()
    w = np.zeros((3, 3, 1, 1), np.float32)
    w[0, :, 0, 0] = 1.0 / 3
    w[1, :, 0, 0] = -1.0 / 3
    b.op("Conv", ["images", b.const(w), b.const(np.array([0, 0, -5], np.float32))], out="map", kernel_shape=[1, 1],
         strides=[1, 16 // width])
    net_bytes = npu.onnx_bytes(b.nodes, [image_info("images", 16)],
                               [helper.make_tensor_value_info("map", TensorProto.FLOAT, ["N", 3, 16, width])],
                               b.inits)
    params = zoo_params("OsSem", ["map"], 3, [0, 1, 2], [0, 0, 0])
    if not class_num:
        del params["classes"]["num"]
    body = [preproc("pre", "data", "images", 16), inference(["images"], ["map"], batch)]
    if int16:
        body[1]["top_data_type"] = ["int16"]
    cnn = container(net_bytes, [image_blob("images", 16)],
                    [npu.blob("map", 1, npu.FEATURE, npu.INT16 if int16 else npu.FLOAT, npu.NCHW, 0,
                              (1, 3, 16, width), (2 if int16 else 4) * width)],
                    (batch,) if batch == 1 else tuple(range(1, batch + 1)))
    write_package(os.path.join(out, name + SUFFIX), key, nodes(name, params, body), cnn)


def seg_packages(out, key):
    """YoloSeg (64 x 64, batch 1) over three planted layers l8, l16, l32 (84 cells, also given out
    as det_l8, det_l16, det_l32, the "detect" blobs) plus the mask
    coefficients "masksc" [N, 2, 84, 1] and prototypes "maskkp" [N, 2, H, W] covering the input:
    A (32, 32) 24 x 24 class 0 (type 0), score 0.9, coefficients (1, 0): prototype 0 a disc of
    radius 10 (input pixels) round its centre; B (16, 48) 16 x 16 class 1 (type 5, sub type 3),
    score 0.85, coefficients (0, 1): prototype 1 a disc of radius 6; C (48, 16) 16 x 16 class 1,
    score 0.95, coefficients zero (no outline). Disc logits +8 inside, -8 outside.
      yolo_seg        prototypes 64 x 64, max_od_num 20
      yolo_seg_wide   prototypes 160 x 96 (W x H), the elevator step on (business_logic 1)
      yolo_seg_201    as yolo_seg with max_od_num 201
      yolo_seg_wide_off as yolo_seg_wide with the elevator step off
      yolo_seg_short  as yolo_seg with "/param/detect" naming only the first layer
      yolo_seg_200    as yolo_seg with max_od_num 200 and no "/param/business_logic" (step off)
      yolo_seg_nomask as yolo_seg without "/param/masksc" (refused)
      yolo_seg_keep   as yolo_seg with a pre-processing that keeps the picture's aspect ratio"""
    n, classes = PLANT_NET, 2
    names = ["l%d" % s for s, _, _ in PLANT_LAYERS]
    cells = sum((n // s) ** 2 for s, _, _ in PLANT_LAYERS)
    first = [sum((n // s) ** 2 for s, _, _ in PLANT_LAYERS[:i]) for i in range(len(PLANT_LAYERS))]
    boxes = [(48, 16, 16, 16, 0.95, 1), (32, 32, 24, 24, 0.9, 0), (16, 48, 16, 16, 0.85, 1)]
    coefs = [(0.0, 0.0), (1.0, 0.0), (0.0, 1.0)]
    discs = [(32, 32, 10.0), (16, 48, 6.0)]
    for name, (pw, ph), max_od, business in (("yolo_seg", (64, 64), 20, 0), ("yolo_seg_wide", (160, 96), 20, 1),
                                             ("yolo_seg_201", (64, 64), 201, 0), ("yolo_seg_nomask", (64, 64), 20, 0),
                                             ("yolo_seg_200", (64, 64), 200, 0), ("yolo_seg_wide_off", (160, 96), 20, 0),
                                             ("yolo_seg_short", (64, 64), 20, 0), ("yolo_seg_keep", (64, 64), 20, 0)):
        placed = []
        layers = encode(boxes, n, PLANT_LAYERS, classes, placed)
        sc = np.zeros((1, 2, cells, 1), np.float32)
        for (li, cell), cf in zip(placed, coefs):
            sc[0, :, first[li] + cell, 0] = cf
        kp = np.full((1, 2, ph, pw), -8.0, np.float32)
        ys, xs = np.mgrid[0:ph, 0:pw]
        for k, (cx, cy, r) in enumerate(discs):
            nx, ny = (xs + 0.5) * n / pw, (ys + 0.5) * n / ph  # cell centres in input pixels
            kp[0, k][(nx - cx) ** 2 + (ny - cy) ** 2 <= r * r] = 8.0
        b = Net()
        ones = b.ones("images")
        for const, lname in zip(layers, names):
            b.pattern(ones, const, lname)
        dets = ["det_" + ln for ln in names]  # the layers also given out, for their cell counts
        for ln, dn in zip(names, dets):
            b.op("Identity", [ln], out=dn)
        b.pattern(ones, sc, "masksc")
        b.pattern(ones, kp, "maskkp")
        outs = [helper.make_tensor_value_info(ln, TensorProto.FLOAT, ["N", 5 + classes, n // s, n // s])
                for ln, (s, _, _) in zip(names, PLANT_LAYERS)]
        outs += [helper.make_tensor_value_info(dn, TensorProto.FLOAT, ["N", 5 + classes, n // s, n // s])
                 for dn, (s, _, _) in zip(dets, PLANT_LAYERS)]
        outs += [helper.make_tensor_value_info("masksc", TensorProto.FLOAT, ["N", 2, cells, 1]),
                 helper.make_tensor_value_info("maskkp", TensorProto.FLOAT, ["N", 2, ph, pw])]
        net_bytes = npu.onnx_bytes(b.nodes, [image_info("images", n)], outs, b.inits)
        params = zoo_params("YoloSeg", ["dets"], classes, [0, 5], [0, 3], max_od_num=max_od, detect=dets,
                            masksc=["masksc"], maskkp=["maskkp"], business_logic=business)
        if name == "yolo_seg_nomask":
            del params["masksc"]
        if name == "yolo_seg_short":
            params["detect"] = dets[:1]
        if name == "yolo_seg_200":
            del params["business_logic"]
        body = [preproc("pre", "data", "images", n, fixed=1 if name == "yolo_seg_keep" else 0),
                inference(["images"], names + dets + ["masksc", "maskkp"], 1),
                yolo("dets", names, PLANT_LAYERS, classes)]
        cnn = container(net_bytes, [image_blob("images", n)],
                        [layer_blob(ln, 5 + classes, n // s) for ln, (s, _, _) in zip(names + dets, PLANT_LAYERS * 2)] +
                        [npu.blob("masksc", 1, npu.FEATURE, npu.FLOAT, npu.NCHW, 0, (1, 2, cells, 1), 4),
                         npu.blob("maskkp", 1, npu.FEATURE, npu.FLOAT, npu.NCHW, 0, (1, 2, ph, pw), 4 * pw)], (1,))
        write_package(os.path.join(out, name + SUFFIX), key, nodes(name, params, body), cnn)


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    out = argv[1]
    os.makedirs(out, exist_ok=True)
    key_file = os.path.join(out, "model.key")
    nnx_pack.write_key(key_file)
    key = nnx_pack.read_key(key_file)
    p = lambda name: os.path.join(out, name + SUFFIX)  # noqa: E731
    layer_names = detector_nets.layer_names()
    bs_layers = [(s, detector_nets.ANCHOR, detector_nets.ANCHOR) for s in detector_nets.STRIDES]

    # The bright-square and empty detectors under selection-table names.
    feats = ["feat_" + n for n in layer_names]
    for name, net_bytes, extra in (("od-visible-universal", with_features(detector_nets.bright_square_onnx()), feats),
                                   ("od-visible-indoor", detector_nets.empty_onnx(), [])):
        params = zoo_params("YoloCommon", ["dets"], 1, [1], [0], det=extra)
        if not extra:
            del params["det"]
        body = [preproc("pre", "data", "images", detector_nets.NET_SIZE, fixed=1),
                inference(["images"], layer_names + extra, 4),
                yolo("dets", layer_names, bs_layers, 1)]
        cnn = container(net_bytes, [image_blob("images", detector_nets.NET_SIZE)],
                        [layer_blob(n, 6, detector_nets.NET_SIZE // s) for n, s in
                         zip(layer_names, detector_nets.STRIDES)] +
                        [layer_blob(n, 6, detector_nets.NET_SIZE // s) for n, s in
                         zip(extra, detector_nets.STRIDES)], (1, 2, 3, 4))
        write_package(p(name), key, nodes(name, params, body), cnn)
    with open(os.path.join(out, "bright_square.onnx"), "wb") as f:
        f.write(detector_nets.bright_square_onnx())

    def planted_package(name, *args, **kwargs):
        write_package(p(name), key, *planted_parts(name, *args, **kwargs))

    planted_package("planted", PLANT_NET, PLANT_LAYERS, planted_boxes(), 4,
                    zoo_params("YoloCommon", ["dets"], 4, [1, 2, -1, 3], [0, 5, 0, 0]))
    for name, extra in (("planted_unchecked", {"ignore_check": 1}), ("planted_mismatch", {})):
        planted_package(name, PLANT_NET, PLANT_LAYERS, planted_boxes(), 4,
                        zoo_params("YoloCommon", ["dets"], 4, [1, 2, 3], [0, 5, 0], **extra))
    planted_package("many150", MANY_NET, MANY_LAYERS, grid_boxes(150, 10, 40, MANY_NET), 1,
                    zoo_params("YoloCommon", ["dets"], 1, [1], [0]), max_objects=200)
    planted_package("many801", MANY_NET, MANY_LAYERS, grid_boxes(801, 6, 16, MANY_NET), 1,
                    zoo_params("YoloCommon", ["dets"], 1, [1], [0], business_logic=2), max_objects=900)

    # Recurrent: layer 0 (bottom "motion", box A, class 0) and layer 1 (bottom "dets", box B,
    # class 1) from two decoding nodes.
    n = PLANT_NET
    rec_layers = [(16, 12, 12), (32, 32, 32)]
    box_a = (0.25 * n, 0.25 * n, 0.2 * n, 0.2 * n, 0.9, 0, 0)
    box_b = (0.75 * n, 0.75 * n, 0.3 * n, 0.3 * n, 0.9, 1, 1)

    def two_heads(names):
        return [yolo("motion", [names[0]], [rec_layers[0]], 2), yolo("dets", [names[1]], [rec_layers[1]], 2)]

    rec_params = zoo_params("YoloMd", ["motion", "dets"], 2, [1, 2], [0, 0], pre_class_num=[0, 0],
                            pre_layer_num=[0, 1], max_object_num_scale=[0.5, 0.5], hid_in=["hid_in"],
                            hid_out=["hid_out"])
    planted_package("recurrent", n, rec_layers, [box_a, box_b], 2, rec_params, hidden=True,
                    body_nodes=two_heads)
    planted_package("recurrent_od", n, rec_layers, [box_a, box_b], 2, dict(rec_params, alg_type="YoloOdMd"),
                    hidden=True, body_nodes=two_heads)
    planted_package("recurrent_mmd", n, rec_layers, [box_a, box_b], 2, dict(rec_params, alg_type="YoloMMd"),
                    hidden=True, body_nodes=two_heads)
    plain = {k: v for k, v in rec_params.items() if k not in ("hid_in", "hid_out")}
    planted_package("recurrent_mmd_plain", n, rec_layers, [box_a, box_b], 2, dict(plain, alg_type="YoloMMd"),
                    body_nodes=two_heads)
    planted_package("recurrent_mmd_mismatch", n, rec_layers, [box_a, box_b], 2,
                    dict(rec_params, alg_type="YoloMMd"), hidden=True, body_nodes=two_heads, hid_out_width=8)
    planted_package("recurrent_narrow_out", n, rec_layers, [box_a, box_b], 2, rec_params, hidden=True,
                    body_nodes=two_heads, hid_out_width=2)
    planted_package("recurrent_unpaired", n, rec_layers, [box_a, box_b], 2,
                    dict(rec_params, hid_out=["hid_out", "hid_out"]), hidden=True, body_nodes=two_heads)
    # Two detection nodes of two classes each, their layers exported as features: the second
    # node's classes are types 5 and 6.
    two_node_params = zoo_params("YoloCommon", ["motion", "dets"], 4, [1, 2, 5, 6], [0, 0, 7, 8],
                                 pre_class_num=[0, 2], pre_layer_num=[0, 1],
                                 max_object_num_scale=[0.5, 0.5], det=["feat_l16", "feat_l32"])
    rec_names = ["l%d" % s for s, _, _ in rec_layers]
    rec_feats = ["feat_" + x for x in rec_names]
    two_node_net = with_features(planted_net(n, rec_layers, [box_a, box_b], 2, rec_names, False, 4),
                                 rec_names)
    two_node_body = [preproc("pre", "data", "images", n), inference(["images"], rec_names + rec_feats, 4)]
    # The second node's threshold is no whole percent: the export truncates it.
    two_node_body += [yolo("motion", [rec_names[0]], [rec_layers[0]], 2),
                      yolo("dets", [rec_names[1]], [rec_layers[1]], 2, threshold=0.456)]
    write_package(p("two_node_features"), key, nodes("two_node_features", two_node_params, two_node_body),
                  container(two_node_net, [image_blob("images", n)],
                            [layer_blob(x, 7, n // s) for x, (s, _, _) in zip(rec_names + rec_feats, rec_layers * 2)],
                            (1, 2, 3, 4)))
    short = dict(rec_params, alg_type="YoloCommon", pre_class_num=[0], pre_layer_num=[0],
                 max_object_num_scale=[1.0])
    planted_package("short_lists", n, rec_layers, [box_a, box_b], 2, short, body_nodes=two_heads)
    md_params = zoo_params("YoloMd", ["dets"], 1, [1], [0], hid_in=["hid_in"], hid_out=["hid_out"])
    planted_package("os-cnn-md", n, [(16, 12, 12)], [(0.25 * n, 0.25 * n, 0.2 * n, 0.2 * n, 0.9, 0)], 1,
                    md_params, batch=1, hidden=True)

    # Parameter sources, keys and classes.
    common = zoo_params("YoloCommon", ["dets"], 4, [1, 2, -1, 3], [0, 5, 0, 0], long_text="x" * 200,
                        long_texts=["y" * 200, "z"], scales=[0.5, 0.25])
    planted_package("json_mode", PLANT_NET, PLANT_LAYERS, planted_boxes(), 4, None)
    with open(os.path.join(out, "json_mode_3516dv500_npu.json"), "w") as f:
        json.dump({"param": common}, f)
    planted_package("unknown_class", PLANT_NET, PLANT_LAYERS, planted_boxes(), 4,
                    dict(common, alg_type="NoSuchClass"))
    planted_package("two_constants", PLANT_NET, PLANT_LAYERS, planted_boxes(), 4, common, constants="balg_ox",
                    extra_constants=[{"type": "Constants", "name": "extra", "param": {"alg_type": "NoSuchClass"}}])
    key2_file = os.path.join(out, "keyfile_3516dv500_npu.key")
    nnx_pack.write_key(key2_file)
    key2 = nnx_pack.read_key(key2_file)
    saved = key
    key = key2
    planted_package("keyfile", PLANT_NET, PLANT_LAYERS, planted_boxes(), 4, common)
    key = saved

    # Two pictures.
    cs = 16
    change_params = zoo_params("YoloChange", ["dets"], 1, [1], [0])
    body = [preproc("pre", "data", "images", n), preproc("pre_bg", "bg", "refs", n),
            inference(["images", "refs"], ["out"], 4), yolo("dets", ["out"], [(cs, cs, cs)], 1)]
    cnn = container(change_net(n, cs), [image_blob("images", n), image_blob("refs", n)],
                    [layer_blob("out", 6, n // cs)], (1, 2, 3, 4))
    write_package(p("change"), key, nodes("change", change_params, body), cnn)

    # The stand-in's built-in detectors, in YOLO tensors of the HOG package's variant.
    for name, rec, net, layers in (
            ("hog", builtin("hog_people", MANY_LAYERS, 1, score_floor=0.5), MANY_NET, MANY_LAYERS),
            ("planted_builtin", builtin("planted", PLANT_LAYERS, 4, boxes=planted_boxes()), PLANT_NET,
             PLANT_LAYERS)):
        classes = 4 if name == "planted_builtin" else 1
        lnames = ["l%d" % s for s, _, _ in layers]
        params = common if name == "planted_builtin" else zoo_params("YoloCommon", ["dets"], 1, [1], [0])
        body = [preproc("pre", "data", "images", net, fixed=1 if name == "hog" else 0),
                inference(["images"], lnames, 4), yolo("dets", lnames, layers, classes, 32)]
        cnn = container(rec, [image_blob("images", net)],
                        [layer_blob(ln, 5 + classes, net // s) for ln, (s, _, _) in zip(lnames, layers)],
                        (1, 2, 3, 4))
        write_package(p(name), key, nodes(name, params, body), cnn)
    with open(os.path.join(out, "planted_boxes.txt"), "w") as f:
        for b in planted_boxes():
            f.write("%r %r %r %r %r %d\n" % b)
    oc_packages(out, key)
    clip_packages(out, key)
    world_package(out, key)
    world_package(out, key, "world_strict", ignore_check=0)
    world_package(out, key, "world_base", obj_index=False)
    detr_package(out, key)
    concept_package(out, key)
    sem_package(out, key)
    sem_package(out, key, "os_sem_batch2", 2)
    sem_package(out, key, "os_sem_no_class_num", class_num=False)
    sem_package(out, key, "os_sem_narrow", width=8)
    sem_package(out, key, "os_sem_int16", int16=True)
    seg_packages(out, key)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
